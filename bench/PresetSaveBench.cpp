#include "GeneratedLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>

// What a large library adds to one patch save: the save builds the dependency index twice (for the
// kit and for its drums), which parses every user patch and kit, and finds the sequence it has just
// written by searching the sequence folder. One save in a library of 500 patches, 200 kits and
// 1,800 drums, against the same save in an empty library.
namespace
{
using namespace tamzo::bench;
using Clock = std::chrono::steady_clock;

// Named to sort after every generated file, so the sequence search reads the whole folder.
juce::File patchFile (const TamzoPresetManager& manager)
{
    return manager.getUserPresetDirectory (Type::Patch).getChildFile ("Zone.tamzopreset");
}

// The patch being worked on: a factory patch with its kick edited, saved once (which forks its kit),
// with the library published as the metadata scanner would.
void startWorking (PLOVEKAudioProcessor& processor)
{
    auto& manager = *processor.presetManager;
    manager.loadFactoryPreset (0, false);
    processor.updateDrumVoiceState (0, [] (auto& voice) { voice.masterPitch = 0.2f; });
    manager.savePatchCopyOnWrite (patchFile (manager), "Zone", "USER");
    manager.adoptPublishedLibraryIndex (
        std::make_shared<TamzoPresetManager::LibraryAssetIndex> (manager.buildLibraryAssetIndex ({}, {}, {})));
}

// Saves as the user makes them: the kick and one step edited since the last save, saved over the
// patch's own file, so the kit and the kick are written in place and a new sequence is written.
// The sequence goes again after each save, so the library keeps its size.
double secondsPerSave (PLOVEKAudioProcessor& processor, int saves)
{
    auto& manager = *processor.presetManager;
    double seconds = 0;
    for (int i = 0; i < saves; ++i)
    {
        processor.updateDrumVoiceState (0, [] (auto& voice) { voice.masterPitch = voice.masterPitch > 0.5f ? 0.3f : 0.7f; });
        processor.updateLanePattern (3, [] (auto& lane) { lane.steps[1].active = ! lane.steps[1].active; });

        const auto start = Clock::now();
        const auto result = manager.savePatchCopyOnWrite (patchFile (manager), "Zone", "USER");
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
        if (result.failed())
            return -1.0;

        manager.workingOrigins.sequence.file.deleteFile();
    }
    return seconds / saves;
}

void PatchSaveInLargeLibraryAgainstEmpty (benchmark::State& state)
{
    constexpr int emptySaves = 20;
    double emptySeconds = 0;
    {
        auto processor = std::make_unique<PLOVEKAudioProcessor>();
        startWorking (*processor);
        emptySeconds = secondsPerSave (*processor, emptySaves);
        processor->presetManager->getUserPresetDirectory (Type::Patch).deleteRecursively();
    }

    GeneratedLibrary library (500);
    startWorking (*library.processor);

    double largeSeconds = 0;
    for (auto _ : state)
    {
        const auto seconds = secondsPerSave (*library.processor, 1);
        if (seconds < 0 || emptySeconds < 0)
        {
            state.SkipWithError ("a save failed");
            return;
        }
        largeSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto large = largeSeconds / (double) state.iterations();
    state.counters["empty_save_ms"] = 1.0e3 * emptySeconds;
    state.counters["large_save_ms"] = 1.0e3 * large;
    state.counters["large_over_empty"] = large / emptySeconds;
}
BENCHMARK (PatchSaveInLargeLibraryAgainstEmpty)->Unit (benchmark::kMillisecond)->UseManualTime()->MinTime (3.0);
} // namespace
