#include "processor/PluginProcessor.h"
#include "ui/sequencer/SequencerExport.h"

#include <benchmark/benchmark.h>

namespace
{
// A processor with the busiest two bars an export will meet: every lane on every step, rolls and
// glued steps on each lane, the dirt stage pushed on every voice.
struct BusyPatternProcessor
{
    BusyPatternProcessor()
    {
        processor = std::make_unique<PLOVEKAudioProcessor>();

        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        auto& pattern = processor->pattern;
        pattern.patternBars = 2;
        for (int lane = 0; lane < 9; ++lane)
        {
            auto& l = pattern.lanes[(size_t) lane];
            l.activeLength = 32;
            l.muted = false;
            l.solo = false;
            for (int s = 0; s < 32; ++s)
            {
                auto& step = l.steps[(size_t) s];
                step = {};
                step.active = true;
                step.velocity = 0.6f + 0.05f * (float) (s % 8);
                // Every fourth step of a lane rolls, at a division and glue that differ by lane.
                if ((s + lane) % 4 == 0)
                {
                    constexpr int divisions[] = { 2, 3, 4, 6, 8, 16 };
                    step.rollDivision = divisions[(s / 4 + lane) % 6];
                    step.rollGlueLength = 1 + (lane % 3);
                    step.rollTiming = (s / 4) % 2 == 0 ? tamzo::StepData::RollTiming::straight : tamzo::StepData::RollTiming::swing;
                }
            }
        }
        for (auto& voice : processor->voiceStates)
        {
            voice.dirtCrust = 0.8f;
            voice.dirtFuzz = 0.6f;
            voice.dirtDrive = 0.7f;
            voice.dirtPlacement = 1;
        }
        processor->swing = 0.7f;
    }

    std::unique_ptr<PLOVEKAudioProcessor> processor;
};

constexpr double renderRate = 44100.0;
constexpr double renderBpm = 120.0;
} // namespace

// Real-time factor: seconds of exported audio per second of the rendering thread's CPU time, so
// that a machine busy with other work does not shift the figure.
static void RenderBusyPatternMix (benchmark::State& state)
{
    BusyPatternProcessor fixture;
    double audioSeconds = 0.0;
    for (auto _ : state)
    {
        auto mix = fixture.processor->renderPatternToBuffer (renderRate, renderBpm, { 4, 4 }, -1);
        benchmark::DoNotOptimize (mix.getReadPointer (0));
        audioSeconds += mix.getNumSamples() / renderRate;
    }
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (RenderBusyPatternMix)->Unit (benchmark::kMillisecond);

// The stem export renders the pass once per lane: nine buffers of the same length.
static void RenderBusyPatternNineStems (benchmark::State& state)
{
    BusyPatternProcessor fixture;
    double audioSeconds = 0.0;
    for (auto _ : state)
    {
        for (int lane = 0; lane < 9; ++lane)
        {
            auto stem = fixture.processor->renderPatternToBuffer (renderRate, renderBpm, { 4, 4 }, lane);
            benchmark::DoNotOptimize (stem.getReadPointer (0));
            if (lane == 0)
                audioSeconds += stem.getNumSamples() / renderRate;
        }
    }
    // Per second of the exported pattern, all nine stems together.
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (RenderBusyPatternNineStems)->Unit (benchmark::kMillisecond);

// A whole stems export as the window runs it: nine renders, each written as a 24-bit WAV beside its
// target and moved into place. The time per iteration is how long the window stays blocked.
static void ExportBusyPatternStems (benchmark::State& state)
{
    BusyPatternProcessor fixture;
    const auto folder = juce::File::createTempFile ("tamzo-stems-bench");
    folder.createDirectory();
    PLOVEKAudioProcessor::Pattern pattern;
    {
        const juce::SpinLock::ScopedLockType lock (fixture.processor->stateLock);
        pattern = fixture.processor->pattern;
    }
    for (auto _ : state)
    {
        const auto result = tamzo::exporting::exportStems (
            pattern, [&] (int lane) { return fixture.processor->renderPatternToBuffer (renderRate, renderBpm, { 4, 4 }, lane); },
            folder, "Bench");
        if (result.error.isNotEmpty())
            state.SkipWithError (result.error.toRawUTF8());
    }
    folder.deleteRecursively();
}
BENCHMARK (ExportBusyPatternStems)->Unit (benchmark::kMillisecond)->UseRealTime();
