#pragma once

#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "ui/browser/CustomPresetMenuComponent.h"
#include "ui/browser/PresetBrowserComponent.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class PLOVEKAudioProcessor;

// What the preset browser and the header's preset menu list: every patch, kit, sequence and drum
// the user may pick, and the preset-menu entries, sorted. Built in one pass and never changed
// afterwards, so any thread may read a snapshot it holds. Factory patch rows share the factory
// list's trees: nothing may edit those while a snapshot lives.
struct PresetMetadataSnapshot
{
    using Items = std::vector<PresetBrowserComponent::BrowserItem>;

    std::map<juce::String, Items> patchesByCategory;
    std::map<juce::String, Items> kitsByCategory;
    std::map<juce::String, Items> sequencesByCategory;
    std::map<juce::String, std::map<int, Items>> drumsByCategory;   // then by browser drum type
    std::map<juce::String, std::vector<CustomPresetMenuComponent::PresetEntry>> presetEntriesByCategory;
    int generation = 0;                                             // the scan request it answers; 0 factory-only
    std::shared_ptr<const TamzoPresetManager::LibraryAssetIndex> libraryIndex;   // empty factory-only
};

// The browser lists drums in its own order of types: kick, snare, clap, closed hat, open hat, the
// three toms, crash. Indexed by that type: its label and its lane.
inline constexpr std::array<const char*, 9> kBrowserDrumTypeLabels { "KICK", "SNARE", "CLAP", "HH", "HH OPEN",
                                                                     "TOM 1", "TOM 2", "TOM 3", "CRASH" };
inline constexpr std::array<int, 9> kBrowserDrumTypeToLane { 0, 1, 4, 2, 3, 5, 6, 7, 8 };

// The browser drum type of a lane 0..8; 0 (kick) for anything else.
int browserDrumTypeForLane (int lane);

// A slug: lower-case a-z and 0-9, every run of anything else one "-", none at either end; "item"
// when nothing is left.
juce::String makeBrowserStableId (const juce::String& text);

// A new root holding only the voice of `voiceIndex` taken from `source`: its first voice with that
// index, else its only child when that is a voice (re-indexed). No child when there is none.
juce::ValueTree extractBrowserVoiceState (const juce::ValueTree& source, int voiceIndex);

// The state a row with `stateInFile` stands for, read from its file now, as a scan now would make
// it: a patch as stored (a linking patch resolved), a kit or a sequence carrying its id, a drum's
// voice under a root carrying its id and name (without a voice when the file no longer has it).
// The ids are those the file names now, which a file replaced since the scan may have changed;
// the row's own stand only where the file names none.
// Invalid when the file is gone or no longer holds a state. Other rows give their own state.
juce::ValueTree readBrowserItemState (const TamzoPresetManager& manager, const PresetBrowserComponent::BrowserItem& item,
                                      tamzo::presets::AssetKind kind);

namespace tamzo::presets
{
// The kind's own id ("kitId", "drumId", "sequenceId") of `state`, trimmed; `fallback` when empty.
juce::String assetIdForBrowserItem (const juce::ValueTree& state, AssetKind kind, const juce::String& fallback);

// The trimmed "presetName" of `tree`; `fallback` when that is empty.
juce::String assetDisplayName (const juce::ValueTree& tree, const juce::String& fallback);
} // namespace tamzo::presets

// Factory-only (`scanLibrary` false): the factory list alone, without reading any file, cheap
// enough for the message thread. Scan (`scanLibrary` true, on the metadata scanner's thread): also
// a fresh library index and every user patch, kit, sequence and drum, and the preset menu's
// folders. `shouldCancel` is polled between files; a cancelled scan, or one whose index came back
// incomplete, gives an empty pointer. `onStartupIdentity` is passed on to the index build. Either
// function may be empty.
std::shared_ptr<PresetMetadataSnapshot> buildPresetMetadataSnapshot (
    PLOVEKAudioProcessor& processor, bool scanLibrary, int generation, const std::function<bool()>& shouldCancel,
    const std::function<void (tamzo::presets::StartupIdentity)>& onStartupIdentity);
