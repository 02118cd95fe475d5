/*
 * Runs a browser over a generated library and times five of its operations separately, in CPU time
 * of the calling thread. The processor, scanned index, browser and target image are built once
 * before the loop, so their cost stays out of the figures. Each iteration opens on patches, moves
 * to drums for the filter change, then closes so that the next one opens again.
 */
#include "GeneratedPresetLibrary.h"
#include "ui/browser/PresetBrowserComponent.h"
#include "ui/browser/PresetMetadataIndex.h"

#include <benchmark/benchmark.h>

// What the preset browser costs the message thread on a large library: opening, a refresh after
// the library changed, a category change, a drum filter change and one paint of the window-sized
// browser, each against the editor's 33 ms tick.
namespace
{
using Tab = PresetBrowserComponent::BrowserTab;

constexpr double editorTickSeconds = 0.033;

template <typename Action>
double secondsFor (Action&& action)
{
    // CPU time leaves out waiting and work done on other threads, so these sums can differ from
    // the wall time the benchmark itself reports.
    const auto start = threadCpuSeconds();
    action();
    return threadCpuSeconds() - start;
}

void PresetBrowserOnLargeLibrary (benchmark::State& state)
{
    const ProcessorOnGeneratedLibrary on (state, (int) state.range (0));
    if (on.processor == nullptr)
        return;
    auto& processor = on.processor;
    const std::shared_ptr<PresetMetadataIndex> index = makeScannedIndex (*processor);

    PresetBrowserComponent browser (*processor);
    browser.metadataIndex = index;
    browser.setSize (1126, 744);
    browser.tabStates[(size_t) Tab::patches].category = "USER";
    browser.tabStates[(size_t) Tab::drums].category = "USER";
    juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);

    double open = 0.0, refresh = 0.0, category = 0.0, filter = 0.0, paint = 0.0;
    bool user = true;
    for (auto _ : state)
    {
        open += secondsFor ([&] { browser.open (Tab::patches, 2, { 20, 60, 208, 20 }); });
        refresh += secondsFor ([&] { browser.refreshContent(); });
        // The flag flips before it is read: the first iteration selects FACTORY, the second USER,
        // so 20 iterations time ten changes each way.
        category += secondsFor ([&] { browser.selectCategory ((user = ! user) ? "USER" : "FACTORY"); });
        paint += secondsFor ([&]
                             {
                                 juce::Graphics g (image);
                                 browser.paint (g);
                             });

        state.PauseTiming();
        browser.selectTab (Tab::drums);
        state.ResumeTiming();
        filter += secondsFor ([&] { browser.selectDrumFilterMode (PresetBrowserComponent::DrumFilterMode::compatibleType); });
        state.PauseTiming();
        // Put back untimed, so that the next iteration's timed call changes the mode again.
        browser.selectDrumFilterMode (PresetBrowserComponent::DrumFilterMode::laneType);
        browser.close();
        state.ResumeTiming();
    }

    // Mean per call as a fraction of a tick: 0.066 s over 20 iterations is 0.0033 s each, a share
    // of 0.1.
    const auto share = [&] (double seconds) { return seconds / (double) state.iterations() / editorTickSeconds; };
    state.counters["open_tick_share"] = share (open);
    state.counters["refresh_tick_share"] = share (refresh);
    state.counters["category_tick_share"] = share (category);
    state.counters["filter_tick_share"] = share (filter);
    state.counters["paint_tick_share"] = share (paint);
    state.counters["user_patches"] = (double) browser.patchItems["USER"].size();
}
BENCHMARK (PresetBrowserOnLargeLibrary)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (20);
} // namespace
