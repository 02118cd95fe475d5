/*
 * Turns a prepared state update into a preview request, either for a whole pattern or for one drum
 * hit. Both builders start from the same helper, which copies the sound, pattern and tempo and
 * works out the step length; they then differ in how they set the loop and which lanes may sound.
 * No state is kept between calls.
 */
#include "ui/browser/PresetPreviewRequest.h"

#include "processor/SequencerTiming.h"

namespace tamzo::ui
{
namespace
{
PLOVEKAudioProcessor::PresetPreviewState requestFrom (const PLOVEKAudioProcessor::PreparedStateUpdate& prepared,
                                                     double sampleRate)
{
    PLOVEKAudioProcessor::PresetPreviewState request;
    request.valid = true;
    request.voiceStates = prepared.voiceStates;
    request.kitDynamics = prepared.kitDynamics;
    request.pattern = prepared.pattern;
    request.textures = prepared.textures;
    request.bpm = prepared.internalTempoBpm;
    request.timeSignatureNumerator = prepared.internalTimeSignatureNumerator;
    request.timeSignatureDenominator = prepared.internalTimeSignatureDenominator;
    // Needs the tempo and time signature already copied into the request, since the step length is
    // worked out from them and the sample rate.
    const auto grid = tamzo::sequencer::makeBarGrid (request.timeSignatureNumerator, request.timeSignatureDenominator);
    request.samplesPerStep = tamzo::sequencer::samplesPerStepFor (grid, request.bpm, sampleRate);
    return request;
}
} // namespace

// Takes the wrap of the pattern over its total steps (bars times this signature's grid) and clamps
// it, so a wrap of 0 still gives a loop of 1 step.
int previewLoopSteps (const PLOVEKAudioProcessor::Pattern& pattern, int numerator, int denominator)
{
    const auto grid = tamzo::sequencer::makeBarGrid (numerator, denominator);
    const auto wrap = tamzo::sequencer::globalWrapFor (pattern, tamzo::sequencer::totalStepsFor (grid, pattern.patternBars));
    return juce::jlimit (1, tamzo::sequencer::maxGlobalWrap, wrap);
}

PLOVEKAudioProcessor::PresetPreviewState makeLoopingPreviewRequest (const PLOVEKAudioProcessor::PreparedStateUpdate& prepared,
                                                                   double sampleRate)
{
    auto request = requestFrom (prepared, sampleRate);
    // Reads the pattern and signature back from the request, so the helper must have filled it
    // first.
    request.loopSteps = previewLoopSteps (request.pattern, request.timeSignatureNumerator, request.timeSignatureDenominator);
    return request;
}

PLOVEKAudioProcessor::PresetPreviewState makeDrumPreviewRequest (const PLOVEKAudioProcessor::PreparedStateUpdate& prepared,
                                                                int lane, double sampleRate)
{
    auto request = requestFrom (prepared, sampleRate);
    // An out-of-range lane is clamped rather than rejected: -1 auditions lane 0. The same index
    // serves the pattern edit and the lane filter.
    const auto target = juce::jlimit (0, tamzo::numVoices - 1, lane);
    const auto stepsPerBar = tamzo::sequencer::makeBarGrid (request.timeSignatureNumerator,
                                                            request.timeSignatureDenominator).stepsPerBar;

    // Only the audition lane plays; a solo elsewhere in the live pattern would silence it.
    for (auto& other : request.pattern.lanes)
        other.solo = false;

    auto& audition = request.pattern.lanes[(size_t) target];
    // Clears every step, including those past the new active length, so none of the pattern's own
    // hits remain in this lane.
    for (auto& step : audition.steps)
        step = PLOVEKAudioProcessor::StepData {};
    audition.activeLength = stepsPerBar;
    // The lane's own mute, volume and pan are overridden too, so the pattern's mix cannot silence
    // or shift the hit.
    audition.muted = false;
    audition.volume = 1.0f;
    audition.pan = 0.5f;
    audition.steps[0].active = true;
    audition.steps[0].velocity = 1.0f;
    audition.steps[0].pitch = 0.5f;

    request.laneFilter = target;
    request.loopSteps = stepsPerBar;
    // Two seconds whatever the tempo: 96000 samples at 48 kHz.
    request.lengthSamples = juce::roundToInt (2.0 * sampleRate);
    return request;
}
} // namespace tamzo::ui
