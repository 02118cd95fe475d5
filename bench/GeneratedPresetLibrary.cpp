/*
 * Writes a library of numbered, mutually linked presets for each requested size and hands
 * benchmarks a processor that works on it. The user folders are found through XDG_CONFIG_HOME, so
 * a Use has to be in place before a processor is made, both while the files are written and while
 * a benchmark runs. Drums, kits, sequences and patches are derived from one captured state, and
 * their links are built from the same numbers as their ids. The last helper runs a metadata scan
 * to its end on a thread that has no message loop running.
 */
#include "GeneratedPresetLibrary.h"

#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "ui/browser/PresetMetadataIndex.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <thread>

namespace
{
using Type = TamzoPresetManager::PresetFileType;

// Five digits, as in "Kit 00007". Ids and the links to them both go through here, so they match
// character for character.
juce::String numbered (const char* prefix, int i)
{
    return prefix + juce::String (i).paddedLeft ('0', 5);
}

void setConfigFolder (const juce::String& path)
{
    ::setenv ("XDG_CONFIG_HOME", path.toRawUTF8(), 1);
}

// The state of a new processor with one voice setting and one sequencer setting moved, so that no
// two documents are alike.
juce::ValueTree variedState (const juce::ValueTree& base, int i)
{
    // Document 50 gets pitch 50 % 49 - 24 = -23, tempo 130 and amount 0.5. The cycles of 49, 100
    // and 101 share no factor, so the combination first repeats after 494,900 documents.
    auto state = base.createCopy();
    for (auto voice : state)
        if (voice.hasType ("Voice"))
            voice.setProperty ("masterPitch", (double) (i % 49) - 24.0, nullptr);
    state.setProperty ("internalTempoBpm", 80.0 + (double) (i % 100), nullptr);
    state.setProperty ("dynamicOverallAmount", (double) (i % 101) / 100.0, nullptr);
    return state;
}

void stamp (juce::ValueTree& document, Type type, const juce::String& name)
{
    tamzo::presets::applyPresetMetadata (document, type, name, "User", "user");
    document.setProperty ("presetFormatVersion", 2, nullptr);
    document.setProperty ("assetRole", "library", nullptr);
}
} // namespace

GeneratedPresetLibrary& GeneratedPresetLibrary::get (int presets)
{
    // Keyed by the requested size, so a second benchmark of the same size reuses the files. The
    // entries are pointers, which keeps returned references valid as the map grows.
    static std::map<int, std::unique_ptr<GeneratedPresetLibrary>> libraries;
    auto& library = libraries[presets];
    if (library == nullptr)
        library.reset (new GeneratedPresetLibrary (presets));
    return *library;
}

// The old value is read in the initialiser, before the body replaces it. The variable belongs to
// the whole process, so nested Uses must end in reverse order, as scopes do.
GeneratedPresetLibrary::Use::Use (const GeneratedPresetLibrary& library)
    : previousConfig (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
{
    setConfigFolder (library.configFolder.getFullPathName());
}

GeneratedPresetLibrary::Use::~Use()
{
    setConfigFolder (previousConfig);
}

std::unique_ptr<PLOVEKAudioProcessor> GeneratedPresetLibrary::makeProcessor()
{
    return std::make_unique<PLOVEKAudioProcessor>();
}

GeneratedPresetLibrary::GeneratedPresetLibrary (int presets)
    : total (presets),
      configFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                        .getChildFile ("library-" + juce::String (presets)))
{
    configFolder.createDirectory();
    // Must come before the processor is made, or the documents would go to the folders of the
    // previous setting. It reads configFolder, which is already initialised here.
    const Use use (*this);
    const auto processor = makeProcessor();
    const auto& manager = *processor->presetManager;
    const auto base = processor->captureCurrentStateSnapshot();

    // A quarter each, but at least nine, so that every lane has a drum: 1,000 presets give 250 of
    // each kind and 250 / 9 = 27 full sets of drums, while a request for 4 still writes 36
    // documents.
    const auto perKind = juce::jmax (9, presets / 4);
    const auto drumsPerLane = perKind / 9;

    // A failed write does not stop the generation; it clears complete, which
    // ProcessorOnGeneratedLibrary checks before it makes a processor.
    const auto write = [this] (const juce::ValueTree& document, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        if (file.replaceWithText (document.toXmlString()))
            written.add (file);
        else
            complete = false;
    };

    for (int d = 0; d < perKind; ++d)
    {
        const auto lane = d % 9;
        juce::ValueTree drum ("PLOVEKState");
        drum.appendChild (variedState (base, d).getChildWithProperty ("index", lane).createCopy(), nullptr);
        stamp (drum, Type::Drum, numbered ("Drum ", d));
        drum.setProperty ("drumId", numbered ("user-drum-", d), nullptr);
        drum.setProperty ("presetSourceDrumType", tamzo::presets::laneTypeCode (lane), nullptr);
        drum.setProperty ("presetSourceDrumIndex", lane, nullptr);
        write (drum, manager.getDrumPresetDirectory (lane).getChildFile (numbered ("Drum-", d) + ".drum"));
    }

    for (int k = 0; k < perKind; ++k)
    {
        auto kit = tamzo::presets::buildSnapshotForPresetType (variedState (base, k), Type::Kit);
        for (int lane = 0; lane < 9; ++lane)
        {
            juce::ValueTree reference ("DrumRef");
            reference.setProperty ("index", lane, nullptr);
            // Picks a full set of nine, where number % 9 is the lane again. With 27 sets, kit 30
            // uses set 3, so its lane 4 refers to drum 3 * 9 + 4 = 31, and 31 % 9 is 4.
            reference.setProperty ("drumId", numbered ("user-drum-", (k % juce::jmax (1, drumsPerLane)) * 9 + lane), nullptr);
            kit.appendChild (reference, nullptr);
        }
        stamp (kit, Type::Kit, numbered ("Kit ", k));
        kit.setProperty ("kitId", numbered ("user-kit-", k), nullptr);
        write (kit, manager.getUserPresetDirectory (Type::Kit).getChildFile (numbered ("Kit-", k) + ".tamzokit"));
    }

    for (int s = 0; s < perKind; ++s)
    {
        auto sequence = tamzo::presets::buildSnapshotForPresetType (variedState (base, s), Type::Sequence);
        stamp (sequence, Type::Sequence, numbered ("Sequence ", s));
        sequence.setProperty ("sequenceId", numbered ("user-sequence-", s), nullptr);
        write (sequence, manager.getUserPresetDirectory (Type::Sequence).getChildFile (numbered ("Sequence-", s) + ".tamzoseq"));
    }

    for (int p = 0; p < perKind; ++p)
    {
        auto patch = variedState (base, p);
        stamp (patch, Type::Patch, numbered ("Patch ", p));
        patch.setProperty ("presetId", numbered ("user-patch-", p), nullptr);
        // Every kind has perKind documents, so kit p and sequence p exist; both were cut from the
        // same varied state as this patch.
        patch.setProperty ("linkedKitId", numbered ("user-kit-", p), nullptr);
        patch.setProperty ("linkedSequenceId", numbered ("user-sequence-", p), nullptr);
        write (patch, manager.getUserPresetDirectory (Type::Patch).getChildFile (numbered ("Patch-", p) + ".tamzopreset"));
    }
}

double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

std::unique_ptr<PresetMetadataIndex> makeScannedIndex (PLOVEKAudioProcessor& processor)
{
    auto index = std::make_unique<PresetMetadataIndex> (processor);
    index->requestRescan();
    // The scan's result arrives as an asynchronous update, which is delivered by hand here. An
    // update may be handled without the snapshot being ready, so the outer loop then waits for the
    // next one. There is no timeout.
    while (! index->snapshotReady)
    {
        while (! index->isUpdatePending())
            std::this_thread::yield();
        index->handleUpdateNowIfNeeded();
    }
    return index;
}

ProcessorOnGeneratedLibrary::ProcessorOnGeneratedLibrary (benchmark::State& state, int presets)
    : library (GeneratedPresetLibrary::get (presets)), use (library)
{
    // On failure processor stays null. SkipWithError does not leave the benchmark function, so the
    // caller has to test the pointer before using it.
    if (library.isComplete())
        processor = GeneratedPresetLibrary::makeProcessor();
    else
        state.SkipWithError ("the library could not be written");
}
