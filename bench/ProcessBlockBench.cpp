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

enum class Load
{
    idle,
    startingPattern,
    everyLaneBusy
};

// Renders blocks of the given size and reports how many seconds of audio one second of
// processing time renders (the real-time factor). Idle: the transport stopped and nothing
// sounding, the cost an instrument adds to a session just by being there.
void runProcessBlock (benchmark::State& state, Load load)
{
    const auto blockSize = (int) state.range (0);

    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    if (load == Load::everyLaneBusy)
        makeEveryLaneBusy (*processor);
    if (load != Load::idle)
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

void ProcessBlockIdle (benchmark::State& state) { runProcessBlock (state, Load::idle); }
void ProcessBlockStartingPattern (benchmark::State& state) { runProcessBlock (state, Load::startingPattern); }
void ProcessBlockEveryLaneBusy (benchmark::State& state) { runProcessBlock (state, Load::everyLaneBusy); }
} // namespace

BENCHMARK (ProcessBlockIdle)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessBlockStartingPattern)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessBlockEveryLaneBusy)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
