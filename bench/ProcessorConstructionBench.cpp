#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>

// Hosts create the processor on their message thread; this is what a session load waits for.
// The factory list (parsing the embedded documents, building the code-built patch) is the largest
// part of it: the list is built once more outside the timing and reported as a share.
static void ProcessorConstruction (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    double constructionSeconds = 0.0, factoryListSeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto processor = std::make_unique<PLOVEKAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
        constructionSeconds += std::chrono::duration<double> (Clock::now() - start).count();

        state.PauseTiming();
        processor->presetManager->factoryPresets.clear();
        const auto listStart = Clock::now();
        processor->presetManager->initialiseFactoryPresets();
        factoryListSeconds += std::chrono::duration<double> (Clock::now() - listStart).count();
        state.ResumeTiming();
    }

    state.counters["factory_list_share"] = constructionSeconds > 0.0 ? factoryListSeconds / constructionSeconds : 0.0;
    state.counters["factory_list_ms"] = benchmark::Counter (1000.0 * factoryListSeconds, benchmark::Counter::kAvgIterations);
    state.counters["construction_ms"] = benchmark::Counter (1000.0 * constructionSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMillisecond);

// What a processor takes in memory once it is prepared to play: the object itself, which holds the
// eighteen voices, and what it allocates on the heap (the voices' noise tables, the preset
// manager's lists, the parameters). Read from the allocator's own totals around the construction.
static void ProcessorMemory (benchmark::State& state)
{
    double heapBytes = 0.0;
    for (auto _ : state)
    {
        const auto before = mallinfo2();
        auto processor = std::make_unique<PLOVEKAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        const auto after = mallinfo2();
        benchmark::DoNotOptimize (processor.get());
        heapBytes = (double) (after.uordblks + after.hblkhd) - (double) (before.uordblks + before.hblkhd)
                  - (double) sizeof (PLOVEKAudioProcessor);
    }

    constexpr auto megabyte = 1024.0 * 1024.0;
    state.counters["object_MB"] = (double) sizeof (PLOVEKAudioProcessor) / megabyte;
    state.counters["heap_MB"] = heapBytes / megabyte;
    state.counters["total_MB"] = ((double) sizeof (PLOVEKAudioProcessor) + heapBytes) / megabyte;
}
BENCHMARK (ProcessorMemory)->Unit (benchmark::kMillisecond)->Iterations (3);
