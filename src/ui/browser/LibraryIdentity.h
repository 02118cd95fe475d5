#pragma once

#include "library/TamzoPresetManager.h"
#include "ui/browser/CustomPresetMenuComponent.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class PLOVEKAudioProcessor;
class PresetBrowserStripComponent;

// Which library items the header names, worked out from the processor, the preset manager's working
// origins and the metadata index. Message thread only: the origins and the factory list are read
// without a lock because only that thread writes them.
namespace tamzo::ui
{
// The names shown in the strip, upper-case; "-" where a name is not known.
struct LibraryNames
{
    juce::String patchName { "-" }, kitName { "-" }, sequenceName { "-" };
    std::array<juce::String, 9> drumNames { "-", "-", "-", "-", "-", "-", "-", "-", "-" };
};

// The patch name to show: the patch origin's, else the processor's unless it is "Manual", else
// `previous`; upper-cased.
juce::String currentPatchDisplayName (PLOVEKAudioProcessor& processor, const juce::String& previous);

// Whether the live patch is the INIT patch by its origin.
bool currentPatchIsInit (const TamzoPresetManager& manager);

// Writes the four fields and the referenced-assets state of the strip, updating `names` as far as the
// library state allows. Before the library scan has delivered, the kit, drum and sequence are known
// only for INIT and for a restored state the scan saw at start-up (`startupIdentity`); else "-".
// `names.patchName` must already be current.
void writeBrowserStrip (PresetBrowserStripComponent& strip, LibraryNames& names, PLOVEKAudioProcessor& processor,
                        bool libraryIndexReady, int selectedLane,
                        const std::optional<tamzo::presets::StartupIdentity>& startupIdentity);

// The factory patch the processor's state names, when that can be told: the processor's program when
// its name matches, else the one listed entry of that name. `shownPatchName` counts as a name too.
// Nothing while `currentUserFile` is an existing file, or when the name is ambiguous or unknown.
struct FactorySelection
{
    int index = -1;
    juce::String category;
};
std::optional<FactorySelection> identifyFactoryPatch (PLOVEKAudioProcessor& processor, const juce::File& currentUserFile,
                                                      const juce::String& shownPatchName);

// The preset-menu entries of a category from the published snapshot; without one, from the
// factory-only listing, built once into `factoryOnlyCache` since the factory list never changes.
std::vector<CustomPresetMenuComponent::PresetEntry> presetMenuEntries (
    const std::shared_ptr<const PresetMetadataSnapshot>& published,
    std::shared_ptr<const PresetMetadataSnapshot>& factoryOnlyCache, PLOVEKAudioProcessor& processor,
    const juce::String& category);
} // namespace tamzo::ui
