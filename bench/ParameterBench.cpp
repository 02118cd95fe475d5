#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
struct BenchProcessor
{
    std::unique_ptr<PLOVEKAudioProcessor> processor = std::make_unique<PLOVEKAudioProcessor>();
};

// The budget of one 512-sample block at 44.1 kHz, against which the audio thread's share is reported.
constexpr double blockBudgetNs = 512.0 / 44100.0 * 1.0e9;

void reportPerBinding (benchmark::State& state, size_t bindings)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) bindings);
    state.counters["ns_per_binding"] = benchmark::Counter ((double) state.iterations() * (double) bindings,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                           benchmark::Counter::kIs1000);
}
} // namespace

// Worst case for the audio thread: every one of the 2,086 bindings marked in one block.
static void ApplyEveryBinding (benchmark::State& state)
{
    BenchProcessor bench;
    auto& p = *bench.processor;

    double totalNs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        p.applyAllAutomationBindingsToState();
        totalNs += (double) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
    }

    reportPerBinding (state, p.automationBindings.size());
    state.counters["share_of_512_block"] = totalNs / (double) state.iterations() / blockBudgetNs;
}
BENCHMARK (ApplyEveryBinding)->Unit (benchmark::kMicrosecond);

// A preset load that changes nothing: every binding is read under the lock and compared.
static void SyncUnchangedState (benchmark::State& state)
{
    BenchProcessor bench;
    auto& p = *bench.processor;

    for (auto _ : state)
        p.syncAutomationParametersFromState (false);

    reportPerBinding (state, p.automationBindings.size());
}
BENCHMARK (SyncUnchangedState)->Unit (benchmark::kMicrosecond);

// A preset load that changes every step of every lane, pushed with host notification.
static void SyncChangedPattern (benchmark::State& state)
{
    BenchProcessor bench;
    auto& p = *bench.processor;
    bool flip = false;

    for (auto _ : state)
    {
        flip = ! flip;
        {
            const juce::SpinLock::ScopedLockType lock (p.stateLock);
            for (auto& lane : p.pattern.lanes)
                for (auto& step : lane.steps)
                {
                    step.active = flip;
                    step.velocity = flip ? 0.3f : 0.7f;
                    step.pitch = flip ? 0.2f : 0.6f;
                }
        }
        p.syncAutomationParametersFromState (true);
    }

    reportPerBinding (state, p.automationBindings.size());
}
BENCHMARK (SyncChangedPattern)->Unit (benchmark::kMicrosecond);

// One grid edit: a lane compared step by step and only its changed step pushed in a gesture.
static void SyncOneChangedStep (benchmark::State& state)
{
    BenchProcessor bench;
    auto& p = *bench.processor;
    int step = 0;

    for (auto _ : state)
    {
        PLOVEKAudioProcessor::LanePattern before, after;
        {
            const juce::SpinLock::ScopedLockType lock (p.stateLock);
            before = p.pattern.lanes[2];
            p.pattern.lanes[2].steps[(size_t) step].velocity = before.steps[(size_t) step].velocity > 0.5f ? 0.25f : 0.75f;
            after = p.pattern.lanes[2];
        }
        p.syncChangedLaneAutomationParametersFromState (2, before, after);
        step = (step + 1) % 56;
    }
}
BENCHMARK (SyncOneChangedStep)->Unit (benchmark::kMicrosecond);
