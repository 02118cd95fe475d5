#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Hosts create the processor on their message thread; this is what a session load waits for.
static void ProcessorConstruction (benchmark::State& state)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamzo-bench-home", "");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    for (auto _ : state)
    {
        auto processor = std::make_unique<PLOVEKAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }

    home.deleteRecursively();
}
BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMillisecond);
