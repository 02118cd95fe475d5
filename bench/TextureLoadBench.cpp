#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

// What picking a texture costs the thread that loads it: a three-minute recording in each format
// a texture may have. Reported as the load's time over the time a voice takes to play what it
// keeps (0.26 s at the file's rate), and as the load's share of one 60 Hz frame of the message
// thread; both stay the same whatever the recording's length.
namespace
{
juce::File writeRecording (const juce::File& file, int seconds)
{
    constexpr double rate = 44100.0;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return {};
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 2, 16, {}, 4));
    if (writer == nullptr)
        return {};
    stream.release();

    juce::Random random (5);
    juce::AudioBuffer<float> block (2, 44100);
    for (int s = 0; s < seconds; ++s)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, 0.5f * std::sin (0.01f * (float) i) + 0.2f * (2.0f * random.nextFloat() - 1.0f));
        writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    }
    return file;
}

void LoadThreeMinuteTexture (benchmark::State& state, const char* extension)
{
    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    const auto file = writeRecording (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                          .getNonexistentChildFile ("tamzo-bench-texture", extension),
                                      180);

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        PLOVEKAudioProcessor::LoadedTextureSample sample;
        if (processor->loadTextureSample (file, "bench", sample).failed())
            state.SkipWithError ("the texture did not load");
        benchmark::DoNotOptimize (sample.buffer.get());
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    const auto perLoad = seconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["load_over_playable_time"] = perLoad / 0.26;
    state.counters["load_over_60Hz_frame"] = perLoad * 60.0;
    file.deleteFile();
}
BENCHMARK_CAPTURE (LoadThreeMinuteTexture, wav, ".wav")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (LoadThreeMinuteTexture, aiff, ".aiff")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (LoadThreeMinuteTexture, flac, ".flac")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (LoadThreeMinuteTexture, ogg, ".ogg")->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
