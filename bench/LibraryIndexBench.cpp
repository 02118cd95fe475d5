#include "GeneratedLibrary.h"
#include "library/DependencyIndex.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The library's two indexes over a large user library: 200 kits, each with nine drums of its own,
// 200 sequences and, for the dependency index, 500 patches, all of the size the app writes. The
// asset index is what the metadata scanner builds at every rescan; the dependency index answers
// every question a save asks.
namespace
{
using namespace tamzo::bench;
using Type = TamzoPresetManager::PresetFileType;
using Clock = std::chrono::steady_clock;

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
// reads the kind's files until one carries the id: a kit half way through the folder, with no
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

// What one question of a save costs once the library has been listed: the folders' change reports
// read, nothing listed or parsed while no file changed.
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
