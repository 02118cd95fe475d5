#include "voice/DrumSynthVoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamzo
{
namespace
{
// JUCE's approximately-equal test with its default tolerance.
bool valuesMatch (float x, float y) noexcept
{
    if (! std::isfinite (x) || ! std::isfinite (y))
        return x == y;

    const auto difference = std::abs (x - y);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::max (std::abs (x), std::abs (y)) * std::numeric_limits<float>::epsilon();
}

bool adsrSettingsMatch (const AdsrSettings& a, const AdsrSettings& b) noexcept
{
    return valuesMatch (a.attack, b.attack)
        && valuesMatch (a.decay, b.decay)
        && valuesMatch (a.sustain, b.sustain)
        && valuesMatch (a.release, b.release);
}

// The three designs every filter of the voice uses: 0 low-pass, 1 high-pass,
// 2 band-pass, anything else low-pass. The designs only make sense below half the
// sample rate; at rates so low that a cutoff reaches it, the cutoff is held just
// under it so the filter stays stable instead of blowing up.
juce::IIRCoefficients makeCoefficients (int mode, double sampleRate, double cutoffHz, double q) noexcept
{
    const auto highest = sampleRate * 0.499;
    if (! (cutoffHz <= highest))
        cutoffHz = highest;
    if (! (cutoffHz > 0.0))
        cutoffHz = std::min (1.0, highest);

    switch (mode)
    {
        case 1:  return juce::IIRCoefficients::makeHighPass (sampleRate, cutoffHz, q);
        case 2:  return juce::IIRCoefficients::makeBandPass (sampleRate, cutoffHz, q);
        default: return juce::IIRCoefficients::makeLowPass (sampleRate, cutoffHz, q);
    }
}
} // namespace

DrumSynthVoice::DrumSynthVoice()
{
    random.setSeedRandomly();
}

void DrumSynthVoice::prepare (double newSampleRate, int voiceIndex)
{
    const auto rate = std::max (newSampleRate, 1.0);
    sampleRate = rate;

    for (auto* envelope : { &ampEnvelope, &noiseAmpEnvelope, &filterEnvelope, &noiseFilterEnvelope })
        envelope->setSampleRate (rate);

    quietLimit = std::max ((int) std::ceil (0.2 * rate), 64);
    silentRun = 0;
    quietRun = 0;

    reset();

    // Only the kick, snare and toms run the noise FM; the others never read the table.
    if (voiceIndex == 0 || voiceIndex == 1 || (voiceIndex >= 5 && voiceIndex <= 7))
        buildNoiseLoopTable (fmNoiseTable, random);
}

void DrumSynthVoice::reset()
{
    oscFilter.reset();
    noiseFilter.reset();
    oscFilterCache.valid = false;
    noiseFilterCache.valid = false;

    for (auto& filter : clapFilters)
        filter.reset();
    for (auto& filter : metalFilters)
        filter.reset();
    noiseFmFilter.reset();

    for (auto* envelope : { &ampEnvelope, &noiseAmpEnvelope, &filterEnvelope, &noiseFilterEnvelope })
        envelope->reset();

    osc1Phase = 0.0f;
    osc2Phase = 0.0f;
    metalPhases.fill (0.0f);
    bodyLevel = 0.0f;
    bodyDecay = 0.9995f;

    pinkState = 0.0f;
    tapNoiseTable.fill (0.0f);
    tapNoiseTableReady = false;
    tapPositions = { 0.0f, 0.0f };
    tapRates = { 1.0f, 1.0f };
    tapSmoothed = 0.0f;
    crushHold = {};

    noiseFmPosition = 0.0f;
    noiseFmLevel = 0.0f;
    noiseFmDecay = 0.0f;
    noiseFmSmoothed = 0.0f;
    gateSamplesLeft = 0;
    punchLevel = 0.0f;
    punchDecay = 0.0f;
    punchDepth = 0.0f;

    toneRatio = 1.0f;
    timeScale = 1.0f;
    metalDetune = { 1.0f, 1.0f, 1.0f, 1.0f };
    metalEnvelopes = {};

    elapsedSeconds = 0.0f;
    sweepElapsed = 0.0f;
    sweepDuration = 0.0f;
    sweepSemitones = 0.0f;
    sweepCurve = 0.5f;

    texture.reset();
    textureSampleRate = 0.0;
    texturePosition = 0.0;
    textureIncrement = 1.0;
    textureLength = 0;
    textureGain = 0.0f;

    gateReleased = false;
    sweepActive = false;
    active = false;
    chokeActive = false;
    chokeGain = 1.0f;
    chokeStep = 0.0f;
    silentRun = 0;
    quietRun = 0;
}

void DrumSynthVoice::trigger (const DrumVoiceState& settings, const KitDynamicState&, int type, float, float,
                              std::shared_ptr<const juce::AudioBuffer<float>>, double)
{
    state = settings;
    voiceType = type;
}

void DrumSynthVoice::render (juce::AudioBuffer<float>&, int, int)
{
}

void DrumSynthVoice::updateFilterForMode (juce::SingleThreadedIIRFilter& filter,
                                          FilterUpdateCache& cache,
                                          int mode,
                                          float cutoffHz,
                                          float q) noexcept
{
    if (cache.valid && cache.mode == mode && cache.cutoff == cutoffHz && cache.q == q)
        return;

    filter.setCoefficients (makeCoefficients (mode, sampleRate, cutoffHz, q));
    cache = { mode, cutoffHz, q, true };
}

float DrumSynthVoice::getClapBurstEnvelopeValue (float timeMs, bool soft, float spread) noexcept
{
    return clap::getPreparedBurstEnvelopeValue (timeMs, soft, clap::prepareBurstEnvelope (spread));
}

void DrumSynthVoice::startEnvelope (juce::ADSR& envelope, const juce::ADSR::Parameters& parameters) noexcept
{
    envelope.setParameters (parameters);
    envelope.reset();
    envelope.noteOn();
}

bool DrumSynthVoice::usesTwoBranchForm() const noexcept
{
    const auto hasTwoSides = voiceType == 0 || voiceType == 1 || voiceType == 4 || (voiceType >= 5 && voiceType <= 7);

    return hasTwoSides
        && (! adsrSettingsMatch (state.ampAdsr, state.noiseAmpAdsr)
            || ! adsrSettingsMatch (state.filterAdsr, state.noiseFilterAdsr));
}

bool DrumSynthVoice::usesSplitSnareFilters() const noexcept
{
    return voiceType == 1 && state.snareFilterTarget > 0;
}
} // namespace tamzo
