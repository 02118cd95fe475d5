#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;

void makeEveryLaneBusy (PLOVEKAudioProcessor& processor)
{
    const juce::SpinLock::ScopedLockType lock (processor.stateLock);
    for (auto& lane : processor.pattern.lanes)
        for (int step = 0; step < 16; ++step)
        {
            auto& s = lane.steps[(size_t) step];
            s.active = true;
            s.rollDivision = step % 4 == 0 ? 4 : 1;
        }
}

// Renders blocks of the given size with the internal transport playing and reports how many
// seconds of audio one second of processing time renders (the real-time factor).
void runProcessBlock (benchmark::State& state, bool busy)
{
    const auto blockSize = (int) state.range (0);

    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    if (busy)
        makeEveryLaneBusy (*processor);
    processor->setInternalTransportPlaying (true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ProcessBlockStartingPattern (benchmark::State& state) { runProcessBlock (state, false); }
void ProcessBlockEveryLaneBusy (benchmark::State& state) { runProcessBlock (state, true); }
} // namespace

BENCHMARK (ProcessBlockStartingPattern)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessBlockEveryLaneBusy)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
