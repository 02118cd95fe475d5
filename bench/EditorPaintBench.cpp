#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Paints the whole editor into an image, as a full repaint of the window would, in each view. The
// "frame share" counter is the part of the editor timer's 33 ms period one full paint takes.
static void EditorFullPaint (benchmark::State& state)
{
    PLOVEKAudioProcessor processor;
    PLOVEKAudioProcessorEditor editor (processor);
    if (state.range (0) != 0)
        editor.panelSwitcher.onChange (1);

    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const double msPerFrame = 1000.0 * elapsed.count() / (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["share_of_33ms_frame"] = msPerFrame / 33.0;
    state.SetLabel (state.range (0) == 0 ? "SOUNDS view" : "SEQUENCER view");
}
BENCHMARK (EditorFullPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One 30 Hz playhead tick while the pattern plays: the animation steps, then the window repaints only
// the areas the tick asked for. "share_of_33ms_frame" is the part of the tick period it takes.
static void EditorPlayheadTick (benchmark::State& state)
{
    PLOVEKAudioProcessor processor;
    PLOVEKAudioProcessorEditor editor (processor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        processor.transportPlaying = true;
    }

    juce::RectangleList<int> dirty;
    panel.grid.repaintProbe = [&] (juce::Rectangle<int> area)
    { dirty.add (area + panel.grid.getPosition() + panel.getPosition()); };

    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    int tick = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // A sixteenth at 120 BPM lasts about four ticks.
        if (tick++ % 4 == 0)
            processor.displayedStep.store ((processor.displayedStep.load() + 1) % 16);
        dirty.clear();
        panel.advancePlayheadAnimation (1.0 / 30.0);

        juce::Graphics g (frame);
        if (g.reduceClipRegion (dirty))
            editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const double msPerTick = 1000.0 * elapsed.count() / (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    state.counters["ms_per_tick"] = msPerTick;
    state.counters["share_of_33ms_frame"] = msPerTick / 33.0;
}
BENCHMARK (EditorPlayheadTick)->Unit (benchmark::kMillisecond);
