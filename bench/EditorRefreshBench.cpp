#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// A library scan that finds nothing, so that the figures are the editor's own.
PresetMetadataIndex::BuildFunction quietScan()
{
    return [] (PLOVEKAudioProcessor& processor, bool, int generation, const std::function<bool()>&,
               const std::function<void (tamzo::presets::StartupIdentity)>&)
    { return buildPresetMetadataSnapshot (processor, false, generation, {}, {}); };
}

void reportShareOfTick (benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double ms = 1000.0 * elapsed.count() / (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    state.counters["ms_per_call"] = ms;
    state.counters["share_of_33ms_tick"] = ms / 33.0;
}
} // namespace

// The editor timer's tick with nothing changing: the meter, the refresh flag, the bar lamps and the
// preview deadline are read and compared, and nothing is written. Without a window the editor does not
// count as showing, so this calls what the tick of a showing editor does (the bar lamps, which draw
// only on screen, are skipped).
static void EditorIdleTick (benchmark::State& state)
{
    PLOVEKAudioProcessor processor;
    PLOVEKAudioProcessorEditor editor (processor, quietScan());
    editor.panelSwitcher.onChange ((int) state.range (0));

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        editor.followAudio();
        benchmark::ClobberMemory();
    }
    reportShareOfTick (state, start);
    state.SetLabel (state.range (0) == 0 ? "SOUNDS view" : "SEQUENCER view");
}
BENCHMARK (EditorIdleTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The whole refresh a library load asks for: header, both panels (the hidden one only marked), the
// preset menu and a layout pass.
static void EditorFullRefresh (benchmark::State& state)
{
    PLOVEKAudioProcessor processor;
    PLOVEKAudioProcessorEditor editor (processor, quietScan());
    editor.panelSwitcher.onChange ((int) state.range (0));

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        editor.refreshFromProcessorState (EditorRefreshFlags::refreshAll);
        benchmark::ClobberMemory();
    }
    reportShareOfTick (state, start);
    state.SetLabel (state.range (0) == 0 ? "SOUNDS view" : "SEQUENCER view");
}
BENCHMARK (EditorFullRefresh)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
