/*
 * Fills a processor's user folders with numbered preset files that link to each other by id, for
 * benchmarks that index or search them. One snapshot of the processor's state serves as the
 * template: patches, kits, drums and sequences are copied from it, given their ids and written out
 * during construction. The same id helpers name an asset and the links to it, so the two cannot
 * drift apart. A benchmark then works through the manager and may set or clear a pending host
 * state before it builds an index.
 */
#pragma once

#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"

#include <memory>
#include <mutex>

// A large user library of the size the benchmarks measure against: 200 kits, each with nine drums
// of its own (1,800 drums), 200 sequences and, when asked, user patches linking them, all of the
// size the app writes.
namespace tamzo::bench
{
using Type = TamzoPresetManager::PresetFileType;

constexpr int numKits = 200;
constexpr int numSequences = 200;
// 200 * 10 + 200 = 2,200: a kit file and nine drum files per kit, then the sequences. Patches are
// not counted, as their number is chosen per library.
constexpr int numFiles = numKits * 10 + numSequences;

inline juce::String kitId (int i) { return "user-kit-" + juce::String (i); }
inline juce::String drumId (int kit, int lane) { return "user-drum-" + juce::String (kit) + "-" + juce::String (lane); }
inline juce::String sequenceId (int i) { return "user-sequence-" + juce::String (i); }

// Zero-padded, so that the files sort in the order they are numbered.
inline juce::String fileName (const char* prefix, int i, const char* extension)
{
    // Three digits keep that order up to 999: kit 7 becomes k007.tamzokit, ahead of k010.tamzokit.
    return prefix + juce::String (i).paddedLeft ('0', 3) + extension;
}

// Straight through a stream: the library is scratch, and syncing 2,200 files would cost more than
// everything measured here.
inline void write (const juce::File& file, const juce::ValueTree& tree)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    tree.createXml()->writeTo (out);
}

// A processor whose user folders hold the generated library; the folders go with it.
struct GeneratedLibrary
{
    std::unique_ptr<PLOVEKAudioProcessor> processor = std::make_unique<PLOVEKAudioProcessor>();
    // Bound through processor, so it has to stay declared after it.
    TamzoPresetManager& manager = *processor->presetManager;

    explicit GeneratedLibrary (int numPatches = 0)
    {
        const auto state = processor->captureCurrentStateSnapshot();
        for (int p = 0; p < numPatches; ++p)
        {
            // A ValueTree is a handle to shared data; without the copy each patch would write its
            // name and links into state.
            auto patch = state.createCopy();
            patch.setProperty ("presetName", "Patch " + juce::String (p), nullptr);
            patch.setProperty ("presetId", "user-patch-" + juce::String (p), nullptr);
            // The modulo keeps each link on a kit that gets written: patch 250 links kit 50.
            patch.setProperty ("linkedKitId", kitId (p % numKits), nullptr);
            patch.setProperty ("linkedSequenceId", sequenceId (p % numSequences), nullptr);
            write (manager.getUserPresetDirectory (Type::Patch).getChildFile (fileName ("p", p, ".tamzopreset")), patch);
        }

        for (int k = 0; k < numKits; ++k)
        {
            auto kit = tamzo::presets::buildSnapshotForPresetType (state, Type::Kit);
            kit.setProperty ("presetName", "Kit " + juce::String (k), nullptr);
            kit.setProperty ("kitId", kitId (k), nullptr);
            for (int lane = 0; lane < 9; ++lane)
            {
                juce::ValueTree drum ("PLOVEKState");
                drum.setProperty ("presetName", "Drum " + juce::String (k) + "/" + juce::String (lane), nullptr);
                drum.setProperty ("drumId", drumId (k, lane), nullptr);
                // A tree can have only one parent, so the voice is copied before the drum takes
                // it.
                drum.appendChild (state.getChildWithProperty ("index", lane).createCopy(), nullptr);
                write (manager.getDrumPresetDirectory (lane).getChildFile (fileName ("d", k, ".drum")), drum);

                juce::ValueTree reference ("DrumRef");
                reference.setProperty ("index", lane, nullptr);
                reference.setProperty ("drumId", drumId (k, lane), nullptr);
                kit.appendChild (reference, nullptr);
            }
            write (manager.getUserPresetDirectory (Type::Kit).getChildFile (fileName ("k", k, ".tamzokit")), kit);
        }

        for (int s = 0; s < numSequences; ++s)
        {
            auto sequence = tamzo::presets::buildSnapshotForPresetType (state, Type::Sequence);
            sequence.setProperty ("presetName", "Sequence " + juce::String (s), nullptr);
            sequence.setProperty ("sequenceId", sequenceId (s), nullptr);
            write (manager.getUserPresetDirectory (Type::Sequence).getChildFile (fileName ("s", s, ".tamzoseq")), sequence);
        }
    }

    ~GeneratedLibrary()
    {
        manager.getUserPresetDirectory (Type::Patch).deleteRecursively();
    }

    void setPending (bool pending)
    {
        // Stays invalid when pending is false, which clears an earlier host state.
        juce::ValueTree host;
        if (pending)
        {
            host = juce::ValueTree ("PLOVEKState");
            host.setProperty ("presetId", "user-patch-1", nullptr);
            // Kit 100 and sequence 100 sit half way through their folders in name order, so a scan
            // in that order meets them neither first nor last.
            host.setProperty ("linkedKitId", kitId (numKits / 2), nullptr);
            host.setProperty ("linkedSequenceId", sequenceId (numSequences / 2), nullptr);
        }
        const std::lock_guard<std::mutex> lock (manager.managerMutex);
        manager.pendingHostState = host;
    }
};

} // namespace tamzo::bench
