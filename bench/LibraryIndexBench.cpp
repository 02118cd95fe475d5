#include "library/DependencyIndex.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The library's two indexes over a large user library: 200 kits, each with nine drums of its own,
// 200 sequences and, for the dependency index, 500 patches, all of the size the app writes. The
// asset index is what the metadata scanner builds at every rescan; the dependency index is built
// afresh for every question a save asks.
namespace
{
using Type = TamzoPresetManager::PresetFileType;
using Clock = std::chrono::steady_clock;

constexpr int numKits = 200;
constexpr int numSequences = 200;
constexpr int numFiles = numKits * 10 + numSequences;

juce::String kitId (int i) { return "user-kit-" + juce::String (i); }
juce::String drumId (int kit, int lane) { return "user-drum-" + juce::String (kit) + "-" + juce::String (lane); }
juce::String sequenceId (int i) { return "user-sequence-" + juce::String (i); }

// Zero-padded, so that the files sort in the order they are numbered.
juce::String fileName (const char* prefix, int i, const char* extension)
{
    return prefix + juce::String (i).paddedLeft ('0', 3) + extension;
}

// Straight through a stream: the library is scratch, and syncing 2,200 files would cost more than
// everything measured here.
void write (const juce::File& file, const juce::ValueTree& tree)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    tree.createXml()->writeTo (out);
}

// A processor whose user folders hold the generated library; the folders go with it.
struct GeneratedLibrary
{
    std::unique_ptr<PLOVEKAudioProcessor> processor = std::make_unique<PLOVEKAudioProcessor>();
    TamzoPresetManager& manager = *processor->presetManager;

    explicit GeneratedLibrary (int numPatches = 0)
    {
        const auto state = processor->captureCurrentStateSnapshot();
        for (int p = 0; p < numPatches; ++p)
        {
            auto patch = state.createCopy();
            patch.setProperty ("presetName", "Patch " + juce::String (p), nullptr);
            patch.setProperty ("presetId", "user-patch-" + juce::String (p), nullptr);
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
        juce::ValueTree host;
        if (pending)
        {
            host = juce::ValueTree ("PLOVEKState");
            host.setProperty ("presetId", "user-patch-1", nullptr);
            host.setProperty ("linkedKitId", kitId (numKits / 2), nullptr);
            host.setProperty ("linkedSequenceId", sequenceId (numSequences / 2), nullptr);
        }
        const std::lock_guard<std::mutex> lock (manager.managerMutex);
        manager.pendingHostState = host;
    }
};

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// A rescan without a pending host state: every file read and parsed once.
void LibraryIndexBuild (benchmark::State& state)
{
    GeneratedLibrary library;
    library.setPending (false);
    for (auto _ : state)
    {
        auto index = library.manager.buildLibraryAssetIndex ({}, {}, {});
        benchmark::DoNotOptimize (index.complete);
    }
    state.counters["files_per_second"] = benchmark::Counter ((double) numFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (LibraryIndexBuild)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

// The first scan after a session restore: the names of the restored patch's kit, drums and
// sequence arrive part way through; the share says how far.
void LibraryIndexStartupIdentity (benchmark::State& state)
{
    GeneratedLibrary library;
    library.setPending (true);
    double identitySeconds = 0, buildSeconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto index = library.manager.buildLibraryAssetIndex (
            {}, [&] (tamzo::presets::StartupIdentity) { identitySeconds += secondsSince (start); }, {});
        buildSeconds += secondsSince (start);
        benchmark::DoNotOptimize (index.complete);
    }
    state.counters["identity_share"] = identitySeconds / buildSeconds;
    state.counters["files_per_second"] = benchmark::Counter ((double) numFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (LibraryIndexStartupIdentity)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

// What resolving a link costs through the index and through the folder search it replaces, which
// parses the kind's files until one carries the id: a kit half way through the folder, with no
// index published.
void LibraryIndexLookupAgainstFolderSearch (benchmark::State& state)
{
    GeneratedLibrary library;
    library.setPending (false);
    const auto index = library.manager.buildLibraryAssetIndex ({}, {}, {});
    const auto wanted = kitId (numKits / 2);

    constexpr int lookupsPerSearch = 1000;
    double indexSeconds = 0, folderSeconds = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int i = 0; i < lookupsPerSearch; ++i)
            benchmark::DoNotOptimize (index.find (Type::Kit, wanted));
        indexSeconds += secondsSince (start) / lookupsPerSearch;

        start = Clock::now();
        benchmark::DoNotOptimize (library.manager.findAssetState (Type::Kit, wanted));
        folderSeconds += secondsSince (start);
    }
    state.counters["index_lookup_us"] = 1.0e6 * indexSeconds / (double) state.iterations();
    state.counters["folder_search_us"] = 1.0e6 * folderSeconds / (double) state.iterations();
    state.counters["folder_over_index"] = folderSeconds / indexSeconds;
}
BENCHMARK (LibraryIndexLookupAgainstFolderSearch)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

// What one question of a save costs: every user patch and kit parsed.
void DependencyIndexBuild (benchmark::State& state)
{
    constexpr int numPatches = 500;
    GeneratedLibrary library (numPatches);
    for (auto _ : state)
    {
        auto index = library.manager.buildDependencyIndex();
        benchmark::DoNotOptimize (index.kitsByDrum.size());
    }
    state.counters["files_per_second"] = benchmark::Counter ((double) (numPatches + numKits),
                                                             benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (DependencyIndexBuild)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);
