#include "GeneratedPresetLibrary.h"
#include "state/StateXml.h"
#include "ui/browser/PresetMetadataIndex.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

// The browser's listing of the library: the scan the metadata thread runs, the factory-only build
// the window makes while it opens, and what the message thread pays when a scan or a save is
// handed to it. Times are given per file, against the state reader's read and parse of one file,
// and against the editor's 33 ms tick.
namespace
{
using Clock = std::chrono::steady_clock;

constexpr double editorTickSeconds = 0.033;
constexpr int largeLibrary = 10000;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Reading and parsing every file of the library once, per file, with the files in the cache as a
// scan finds them: in wall time, and in the reading thread's CPU time when asked.
double readAndParseSecondsPerFile (const GeneratedPresetLibrary& library, double* cpuSecondsPerFile = nullptr)
{
    const auto& files = library.files();
    double best = 0.0, bestCpu = 0.0;
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto start = Clock::now();
        const auto cpuStart = threadCpuSeconds();
        for (const auto& file : files)
            benchmark::DoNotOptimize (tamzo::state::readStateTreeFile (file));
        const auto seconds = secondsSince (start);
        const auto cpuSeconds = threadCpuSeconds() - cpuStart;
        best = pass == 0 ? seconds : std::min (best, seconds);
        bestCpu = pass == 0 ? cpuSeconds : std::min (bestCpu, cpuSeconds);
    }
    if (cpuSecondsPerFile != nullptr)
        *cpuSecondsPerFile = bestCpu / (double) juce::jmax (1, files.size());
    return best / (double) juce::jmax (1, files.size());
}

//==============================================================================
void MetadataSnapshotFactoryOnly (benchmark::State& state)
{
    const auto processor = GeneratedPresetLibrary::makeProcessor();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        benchmark::DoNotOptimize (buildPresetMetadataSnapshot (*processor, false, 0, {}, {}));
        seconds += secondsSince (start);
    }
    state.counters["tick_share"] = seconds / (double) state.iterations() / editorTickSeconds;
}
BENCHMARK (MetadataSnapshotFactoryOnly)->Unit (benchmark::kMillisecond)->UseRealTime();

// The 1,000-preset run keeps its time per file, so that the 10,000-preset run after it can say how
// the scan grows.
std::map<int, double> scanSecondsPerRun;

void MetadataSnapshotScan (benchmark::State& state)
{
    const auto presets = (int) state.range (0);
    const ProcessorOnGeneratedLibrary on (state, presets);
    if (on.processor == nullptr)
        return;
    const auto& library = on.library;
    auto& processor = on.processor;
    const auto readAndParse = readAndParseSecondsPerFile (library);

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto snapshot = buildPresetMetadataSnapshot (*processor, true, 1, {}, {});
        seconds += secondsSince (start);
        if (snapshot == nullptr)
            state.SkipWithError ("the scan gave no snapshot");
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }

    const auto perRun = seconds / (double) state.iterations();
    const auto perFile = perRun / (double) library.files().size();
    scanSecondsPerRun[presets] = perRun;
    state.counters["files"] = (double) library.files().size();
    state.counters["per_file_us"] = 1.0e6 * perFile;
    state.counters["read_parse_us"] = 1.0e6 * readAndParse;
    state.counters["over_read_parse"] = perFile / readAndParse;
    if (presets > 1000 && scanSecondsPerRun.count (1000) != 0)
        state.counters["over_1000_library"] = perRun / scanSecondsPerRun[1000];
}
BENCHMARK (MetadataSnapshotScan)->Arg (1000)->Arg (largeLibrary)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

//==============================================================================
// The message thread's part of an accepted scan and of a published save, in its own CPU time and
// in wall time, on a small and a large library: neither should grow with the library.
struct MessageThreadCost
{
    double cpu = 0.0, wall = 0.0;

    template <typename Action>
    void add (Action&& action)
    {
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = Clock::now();
        action();
        wall += secondsSince (wallStart);
        cpu += threadCpuSeconds() - cpuStart;
    }

    void report (benchmark::State& state) const
    {
        const auto perOperation = 1.0 / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["cpu_tick_share"] = cpu * perOperation / editorTickSeconds;
        state.counters["wall_tick_share"] = wall * perOperation / editorTickSeconds;
    }
};

// Adopting the scan's library index and replacing the published snapshot.
void MetadataIndexHandOver (benchmark::State& state)
{
    const ProcessorOnGeneratedLibrary on (state, (int) state.range (0));
    if (on.processor == nullptr)
        return;
    auto& processor = on.processor;
    const auto index = makeScannedIndex (*processor);

    MessageThreadCost cost;
    for (auto _ : state)
    {
        state.PauseTiming();
        index->requestRescan();
        while (! index->isUpdatePending())
            std::this_thread::yield();
        state.ResumeTiming();

        cost.add ([&] { index->handleUpdateNowIfNeeded(); });
    }
    cost.report (state);
}
BENCHMARK (MetadataIndexHandOver)->Arg (1000)->Arg (largeLibrary)->Unit (benchmark::kMillisecond)->Iterations (3);

// A saved kit published into the library's snapshot.
void MetadataIndexPublishSavedAsset (benchmark::State& state)
{
    const ProcessorOnGeneratedLibrary on (state, (int) state.range (0));
    if (on.processor == nullptr)
        return;
    auto& processor = on.processor;
    const auto index = makeScannedIndex (*processor);

    juce::ValueTree kit ("PLOVEKState");
    kit.setProperty ("kitId", "user-kit-saved", nullptr);
    const auto file = processor->presetManager->getUserPresetDirectory (TamzoPresetManager::PresetFileType::Kit)
                          .getChildFile ("Saved.tamzokit");

    MessageThreadCost cost;
    int saves = 0;
    for (auto _ : state)
    {
        kit.setProperty ("presetName", "Saved " + juce::String (saves++ % 7), nullptr);
        cost.add ([&] { benchmark::DoNotOptimize (index->publishSavedAsset (kit, file, tamzo::presets::AssetKind::Kit, -1)); });
    }
    cost.report (state);
}
BENCHMARK (MetadataIndexPublishSavedAsset)->Arg (1000)->Arg (largeLibrary)->Unit (benchmark::kMillisecond)->Iterations (50);

// How long a superseded scan keeps going: from the newer request to the scan's return, in reads
// and parses of one file, with the request arriving at points spread over the whole scan. Split
// into the wait for the scan's next cancel poll and the unwinding after it, which frees whatever
// the scan had read.
void MetadataIndexSupersededScan (benchmark::State& state)
{
    const ProcessorOnGeneratedLibrary on (state, largeLibrary);
    if (on.processor == nullptr)
        return;
    const auto& library = on.library;
    auto& processor = on.processor;
    double readAndParseCpu = 0.0;
    const auto readAndParse = readAndParseSecondsPerFile (library, &readAndParseCpu);

    int pollsPerScan = 0;
    buildPresetMetadataSnapshot (*processor, true, 1, [&] { ++pollsPerScan; return false; }, {});

    std::atomic<int> scanning { 0 }, polls { 0 }, returned { 0 };
    std::atomic<Clock::rep> returnedAt { 0 }, cancelSeenAt { 0 };
    std::atomic<double> unwindCpu { 0.0 };
    PresetMetadataIndex index (*processor, [&] (PLOVEKAudioProcessor& p, bool scan, int generation,
                                                const std::function<bool()>& shouldCancel,
                                                const std::function<void (tamzo::presets::StartupIdentity)>& onIdentity)
                               {
                                   polls = 0;
                                   scanning = generation;
                                   bool seen = false;
                                   double cpuAtCancel = 0.0;
                                   auto snapshot = buildPresetMetadataSnapshot (p, scan, generation, [&]
                                                                                {
                                                                                    ++polls;
                                                                                    const auto cancel = shouldCancel();
                                                                                    if (cancel && ! std::exchange (seen, true))
                                                                                    {
                                                                                        cancelSeenAt = Clock::now().time_since_epoch().count();
                                                                                        cpuAtCancel = threadCpuSeconds();
                                                                                    }
                                                                                    return cancel;
                                                                                },
                                                                                onIdentity);
                                   unwindCpu = seen ? threadCpuSeconds() - cpuAtCancel : 0.0;
                                   returnedAt = Clock::now().time_since_epoch().count();
                                   if (! seen)
                                       cancelSeenAt = returnedAt.load();
                                   returned = generation;
                                   return snapshot;
                               });

    const auto iterations = (int) state.max_iterations;
    int generation = 0, point = 0;
    double total = 0.0, toPoll = 0.0, unwoundCpu = 0.0, longest = 0.0;
    for (auto _ : state)
    {
        const auto wanted = pollsPerScan * (2 * point++ + 1) / (2 * iterations);
        index.requestRescan();
        ++generation;
        while (scanning != generation || polls < wanted)
            std::this_thread::yield();

        const auto requestedAt = Clock::now();
        index.requestRescan();
        ++generation;
        while (returned < generation - 1)
            std::this_thread::yield();

        const auto since = [&] (Clock::rep tick)
        { return std::chrono::duration<double> (Clock::duration (tick) - requestedAt.time_since_epoch()).count(); };
        const auto seconds = since (returnedAt.load());
        state.SetIterationTime (seconds);
        total += seconds;
        toPoll += since (cancelSeenAt.load());
        unwoundCpu += unwindCpu.load();
        longest = std::max (longest, seconds);
    }

    const auto perIteration = 1.0 / (double) state.iterations() / readAndParse;
    state.counters["mean_in_files"] = total * perIteration;
    state.counters["poll_in_files"] = toPoll * perIteration;
    state.counters["unwind_in_files"] = (total - toPoll) * perIteration;
    state.counters["longest_in_files"] = longest / readAndParse;
    state.counters["unwind_cpu_in_files"] = unwoundCpu / (double) state.iterations() / readAndParseCpu;
}
BENCHMARK (MetadataIndexSupersededScan)->Unit (benchmark::kMicrosecond)->UseManualTime()->Iterations (8);
} // namespace
