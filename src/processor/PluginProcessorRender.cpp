#include "processor/PluginProcessor.h"

#include "processor/PatternRender.h"
#include "processor/VoiceRendering.h"

#include <algorithm>
#include <cmath>

namespace
{
// Long enough for the last hits of a pass to ring out; the same as the processor's tail.
constexpr double renderTailSeconds = 6.0;

// Export always asks for 44.1 kHz; a rate no voice could sensibly run at falls back to it.
double renderRateFor (double requested)
{
    return std::isfinite (requested) && requested >= 8000.0 && requested <= 384000.0 ? requested : 44100.0;
}
} // namespace

namespace tamzo::engine
{
void collectPatternRenderEvents (const Processor::Pattern& pattern, float swing, const tamzo::sequencer::BarGrid& grid,
                                 double samplesPerStep, int laneIndex, std::vector<Processor::TriggerEvent>& events)
{
    using namespace tamzo::sequencer;

    const auto stepsPerBar = grid.stepsPerBar;
    const auto totalSteps = totalStepsFor (grid, pattern.patternBars);
    const auto swingTiming = makeSwingTiming (grid, samplesPerStep, swing);

    bool anySolo = false;
    for (const auto& lane : pattern.lanes)
        anySolo = anySolo || lane.solo;

    // One pass of the global count, each lane wrapped at its own length as the live clock plays it.
    for (int k = 0; k < totalSteps; ++k)
    {
        for (int laneNumber = 0; laneNumber < tamzo::numVoices; ++laneNumber)
        {
            if (laneIndex >= 0 && laneNumber != laneIndex)
                continue;

            const auto& lane = pattern.lanes[(size_t) laneNumber];
            if (lane.muted || (anySolo && ! lane.solo))
                continue;

            const auto len = laneLengthFor (lane.activeLength, totalSteps);
            const auto s = laneStepPlayedAt (lane, k, stepsPerBar, len);
            if (s < 0)
                continue;

            const auto& step = lane.steps[(size_t) s];
            const auto hits = stepHitsAt (lane, laneNumber, s, k, stepsPerBar, len, samplesPerStep, swingTiming,
                                          k * samplesPerStep);

            for (int j = 0; j < hits.count; ++j)
                events.push_back ({ laneNumber, s, std::clamp (step.velocity, 0.0f, 1.0f), step.pitch,
                                    hits.offsets[(size_t) j] });
        }
    }
}
} // namespace tamzo::engine

juce::AudioBuffer<float> PLOVEKAudioProcessor::renderPatternToBuffer (double sampleRate, double bpm,
                                                                     RhythmEngine::TimeSignature timeSignature,
                                                                     int laneIndex) const
{
    // Runs on the caller's thread next to the live engine: it only copies the live state under
    // the lock, reads the published textures like any reader and plays its own nine voices.
    // Decaying tails would otherwise crawl through denormal numbers, as the callback never does.
    const juce::ScopedNoDenormals noDenormals;
    Pattern patternCopy;
    std::array<DrumVoiceState, tamzo::numVoices> statesCopy;
    KitDynamicState kitCopy;
    float masterVolumeCopy = 0.0f;
    float swingCopy = 0.0f;
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        patternCopy = pattern;
        statesCopy = voiceStates;
        kitCopy = kitDynamics;
        masterVolumeCopy = masterVolume;
        swingCopy = swing;
    }

    const auto textureSnapshot = getLoadedTextureSamples();
    const TextureSet noTextures {};
    const auto& textures = textureSnapshot != nullptr ? *textureSnapshot : noTextures;

    statesCopy[4].clapSpread = clapSpreadParameter != nullptr ? clapSpreadParameter->get() : 0.25f;

    const auto rate = renderRateFor (sampleRate);
    const auto grid = tamzo::sequencer::makeBarGrid (timeSignature.numerator, timeSignature.denominator);
    const auto totalSteps = tamzo::sequencer::totalStepsFor (grid, patternCopy.patternBars);
    const auto samplesPerStep = tamzo::sequencer::samplesPerStepFor (grid, bpm, rate);
    const auto length = std::max (1, (int) std::ceil (totalSteps * samplesPerStep + renderTailSeconds * rate));

    juce::AudioBuffer<float> result (2, length);
    result.clear();

    std::vector<TriggerEvent> events;
    events.reserve ((size_t) totalSteps * 144);
    tamzo::engine::collectPatternRenderEvents (patternCopy, swingCopy, grid, samplesPerStep, laneIndex, events);
    tamzo::engine::sortTriggerEvents (events);

    // Nine voices with their noise tables take a few megabytes: they live on the heap for the call.
    // Only a voice that is struck needs its tables built; the others stay silent either way, which
    // matters to a stem, where one lane plays.
    auto renderVoices = std::make_unique<std::array<DrumSynthVoice, tamzo::numVoices>>();
    std::array<bool, tamzo::numVoices> struck {};
    for (const auto& event : events)
        if (event.voice >= 0 && event.voice < tamzo::numVoices)
            struck[(size_t) event.voice] = true;
    for (int v = 0; v < numVoices; ++v)
        if (struck[(size_t) v])
            (*renderVoices)[(size_t) v].prepare (rate, v);

    tamzo::engine::renderVoicesWithEvents (*renderVoices, statesCopy, kitCopy, textures, events, result, length);
    tamzo::engine::applyMasterStage (result, length, masterVolumeCopy);
    return result;
}
