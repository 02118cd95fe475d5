#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Hosts create the processor on their message thread; this is what a session load waits for.
static void ProcessorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<PLOVEKAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }

}
BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMillisecond);
