/*
 * Sets up a drum voice for each hit and holds its crush, fuzz and drive shapers. prepare comes
 * first, because the times and filters of a hit are computed from the sample rate it stores; it
 * also resets the voice. A trigger stores the settings and voice type, derives gain, pitch,
 * cutoffs and decay factors, starts the envelopes and picks up the texture. The helpers for dirt,
 * cymbals and clap read those stored members, so each runs after the values it needs.
 */
#include "voice/DrumSynthVoice.h"

#include "voice/VoiceDsp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamzo
{
juce::IIRCoefficients voicedsp::makeCoefficients (int mode, double sampleRate, double cutoffHz, double q) noexcept
{
    const auto highest = sampleRate * 0.499;
    // The negated test also catches a NaN cutoff and turns it into the highest allowed one, 23952
    // Hz at a rate of 48000. JUCE's filter designs need a cutoff above 0 and no higher than half
    // the rate.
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

namespace
{
using namespace voicedsp;

// Approximately equal: apart by no more than the smallest normal float, or by one float
// epsilon relative to the larger; a value that is not finite matches only itself.
bool valuesMatch (float x, float y) noexcept
{
    // Infinity minus infinity is NaN, so the difference below would fail for two equal infinities.
    if (! std::isfinite (x) || ! std::isfinite (y))
        return x == y;

    const auto difference = std::abs (x - y);
    // The absolute bound covers values around zero, where the relative one shrinks to nothing.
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

constexpr float smallestStep = 1.1920929e-7f; // 2^-23

// What a trigger takes from the voice type; rows in voice order, the last row for any
// other type.
struct TriggerConstants
{
    float stepPitchRange;       // semitones for step pitch 0 or 1
    float toneStretch;          // how far filters follow the pitch
    float timeShrink;           // how far decays follow the pitch (0 = not at all)
    float punchFactor;
    float bodyTime;             // seconds for the body level to fall to 1/e
    float textureLimitSeconds;  // 0 where the type plays no texture
    // A pointer to the kit's weight for this group, so trigger can read it without a switch. The
    // three toms share one weight.
    float KitDynamicState::*dynamicsWeight;
};

// A time shrink of exactly 0 is tested for in trigger and keeps the decay times independent of
// pitch, as for the kick and toms.
constexpr TriggerConstants triggerConstants[] = {
    { 12.0f, 1.0f,  0.0f,  1.15f, 0.42f, 0.26f, &KitDynamicState::dynamicWeightKick },
    { 5.0f,  1.1f,  0.18f, 1.0f,  0.26f, 0.18f, &KitDynamicState::dynamicWeightSnare },
    { 2.5f,  1.18f, 0.28f, 0.65f, 0.09f, 0.0f,  &KitDynamicState::dynamicWeightClosedHat },
    { 2.5f,  1.14f, 0.24f, 0.7f,  0.34f, 0.0f,  &KitDynamicState::dynamicWeightOpenHat },
    { 4.0f,  1.24f, 0.34f, 0.92f, 0.18f, 0.0f,  &KitDynamicState::dynamicWeightClap },
    { 8.0f,  1.0f,  0.0f,  1.05f, 0.30f, 0.26f, &KitDynamicState::dynamicWeightToms },
    { 8.0f,  1.0f,  0.0f,  1.05f, 0.34f, 0.26f, &KitDynamicState::dynamicWeightToms },
    { 8.0f,  1.0f,  0.0f,  1.08f, 0.40f, 0.26f, &KitDynamicState::dynamicWeightToms },
    { 2.5f,  1.0f,  0.0f,  0.58f, 0.70f, 0.0f,  &KitDynamicState::dynamicWeightCymbalCrash },
    { 4.0f,  1.0f,  0.0f,  0.0f,  0.24f, 0.0f,  &KitDynamicState::dynamicWeightCymbalCrash },
};

float snapToSemitone (float hz) noexcept
{
    // Converts to a note number with 69 at 440 Hz, rounds it and converts back: 450 Hz is note
    // 69.39 and becomes 440 Hz. The lower bound of 1 Hz keeps the logarithm finite.
    const auto note = std::round (12.0f * std::log2 (std::max (hz, 1.0f) / 440.0f) + 69.0f);
    return 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
}

// Normalised envelope settings to seconds and a level; punch p shortens the decay and
// release and lowers the sustain.
VoiceEnvelope::Parameters envelopeParametersFor (const AdsrSettings& s, float punch, float timeScale) noexcept
{
    const auto a = unit (s.attack), d = unit (s.decay), r = unit (s.release);
    const auto punchTime = 1.0f - 0.5f * punch;

    // Squaring gives the short times most of the range: an attack of 0.5 is about 0.5 s, not 1 s.
    // The added millisecond keeps a stage from having zero length. Full punch halves decay and
    // release and leaves 35% of the sustain.
    return { (1.999f * a * a + 0.001f) * timeScale,
             (2.999f * d * d + 0.001f) * punchTime * timeScale,
             unit ((1.0f - 0.65f * punch) * s.sustain),
             (2.999f * r * r + 0.001f) * punchTime * timeScale };
}

} // namespace

DrumSynthVoice::DrumSynthVoice()
{
    random.setSeedRandomly();
}

void DrumSynthVoice::prepare (double newSampleRate, int voiceIndex)
{
    // At least 1, because decay factors and filter designs divide by the rate.
    const auto rate = std::max (newSampleRate, 1.0);
    sampleRate = rate;

    for (auto* envelope : { &ampEnvelope, &noiseAmpEnvelope, &filterEnvelope, &noiseFilterEnvelope })
        envelope->setSampleRate (rate);

    // A fifth of a second, 9600 samples at 48000, but no fewer than 64 at very low rates.
    quietLimit = std::max ((int) std::ceil (0.2 * rate), 64);
    silentRun = 0;
    quietRun = 0;

    // Only the snare and clap read the two taps: the table is built at the first hit that needs it.
    if (voiceIndex == 1 || voiceIndex == 4)
        tapNoiseTable.ownTable();

    // This zeroes the tap table but does not touch the FM noise table, so that one is filled once
    // here and outlives later resets.
    reset();

    // Only the kick, snare and toms run the noise FM; the others never read the table.
    if (voiceIndex == 0 || voiceIndex == 1 || (voiceIndex >= 5 && voiceIndex <= 7))
        buildNoiseLoopTable (fmNoiseTable.ownTable(), random);
}

// Returns the voice to rest without a hit. The sample rate, the settings of the last hit and the
// cymbal hit count stay as they are.
void DrumSynthVoice::reset()
{
    oscFilter.reset();
    noiseFilter.reset();
    // Marks the caches as describing no design; designFilter makes them valid again when it stores
    // new coefficients.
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
    if (auto* table = tapNoiseTable.ownTableIfAny())
        table->fill (0.0f);
    // The table now holds zeros, so the next hit that needs the taps has to fill it again.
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
    sweepSamples = 0;
    sweepMemoryFilled = 0;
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

void DrumSynthVoice::trigger (const DrumVoiceState& settings,
                              const KitDynamicState& dynamics,
                              int newVoiceType,
                              float velocity,
                              float pitch,
                              std::shared_ptr<const juce::AudioBuffer<float>> newTexture,
                              double newTextureSampleRate)
{
    // Stored before anything else, because setUpDirt and the later helpers read the settings and
    // type from the members, not from the arguments.
    state = settings;
    voiceType = newVoiceType;

    const auto type = voiceType;
    const auto& constants = rowFor (triggerConstants, type);
    const auto fs = sampleRate;

    setUpDirt();

    const auto hasPlayableTexture = newTexture != nullptr && newTexture->getNumChannels() > 0 && newTexture->getNumSamples() > 0;
    // A kick with every source at zero has nothing to sound. The texture counts as a source only
    // when its amount is up and the buffer holds samples.
    const auto kickHasNothingToPlay = type == 0
                                   && unit (state.blendOsc1) <= smallestStep
                                   && unit (state.blendOsc2) <= smallestStep
                                   && unit (state.blendNoise) <= smallestStep
                                   && (state.textureAmount <= smallestStep || ! hasPlayableTexture);

    // The gain lets velocity go up to 1.25.
    outputGain = unit (state.masterVolume) * limit (velocity, 0.0f, 1.25f);

    // Kit dynamics: hits above velocity 0.75 get louder with a snappier envelope,
    // softer hits quieter and duller, scaled by the amount and the group's weight.
    auto dynamicsApply = false;
    auto dynamicsOffset = 0.0f;
    if (dynamics.dynamicEnabled)
    {
        // An overall amount of 0.7 already gives a factor of 1, and a full amount about 1.43.
        const auto amount = limit (dynamics.dynamicOverallAmount * 1.4285715f, 0.0f, 1.4285715f);
        const auto strength = amount * unit (dynamics.*constants.dynamicsWeight);
        dynamicsOffset = (unit (velocity) - 0.75f) * strength;

        if (strength > 0.0001f)
        {
            dynamicsApply = true;
            // With a strength of 1, velocity 1 gives an offset of 0.25 and a gain of 1.23;
            // velocity 0.25 gives -0.5 and 0.54. The limits keep strong settings from muting soft
            // hits.
            outputGain *= limit (1.0f + 0.92f * dynamicsOffset, 0.42f, 1.45f);
        }
    }

    // Master pitch spans an octave either way, with 0.5 as the neutral point.
    const auto masterRatio = std::exp2 (2.0f * (unit (state.masterPitch) - 0.5f));
    // Step pitch is neutral at 0.5 too; at 1 it raises a kick by 12 semitones and a snare by 5.
    const auto stepOffset = limit (2.0f * (pitch - 0.5f), -1.0f, 1.0f);
    pitchRatio = masterRatio * std::exp2 (stepOffset * constants.stepPitchRange / 12.0f);

    const auto semitones = 12.0f * std::log2 (std::max (pitchRatio, 0.0001f));
    // A stretch above 1 moves the filters further than the pitch: a snare an octave up gets 2^1.1,
    // about 2.14, instead of 2.
    toneRatio = std::exp2 (constants.toneStretch * semitones / 12.0f);
    // Higher hits get shorter: a clap an octave up has a tone ratio of about 2.36, which to the
    // power of -0.34 gives 0.75 of the normal times.
    timeScale = constants.timeShrink == 0.0f ? 1.0f : limit (std::pow (toneRatio, -constants.timeShrink), 0.72f, 1.42f);

    // Exponential ranges, so equal knob steps are equal musical intervals: 38 to 2200 Hz here and
    // 32 to 3000 Hz for the second oscillator.
    auto f1 = 38.0f * std::pow (57.894737f, unit (state.osc1Frequency));
    auto f2 = 32.0f * std::pow (93.75f, unit (state.osc2Frequency));
    // Only the kick and toms snap, and the value 0 is what switches snapping on. It happens before
    // the pitch ratio is applied, so master and step pitch can still move a snapped oscillator off
    // the semitone grid.
    if (type == 0 || (type >= 5 && type <= 7))
    {
        if (state.osc1Quant == 0)
            f1 = snapToSemitone (f1);
        if (state.osc2Quant == 0)
            f2 = snapToSemitone (f2);
    }
    oscFrequencies = { f1 * pitchRatio, f2 * pitchRatio };

    // From 80 to 12000 Hz before the tone ratio, with about 980 Hz at the middle setting. The
    // ratio can push it past that range; makeCoefficients limits it to the sample rate.
    filterBaseCutoff = 80.0f * std::pow (150.0f, unit (state.filterCutoff)) * toneRatio;
    if (type == 1)
        snareBaseCutoffs = { 80.0f * std::pow (150.0f, unit (state.snareOscFilterCutoff)) * toneRatio,
                             80.0f * std::pow (150.0f, unit (state.snareNoiseFilterCutoff)) * toneRatio };
    else
        snareBaseCutoffs = { filterBaseCutoff, filterBaseCutoff };

    // Evens out loudness a little: a tone ratio of 2 is turned down to about 0.95.
    outputTrim = toneRatio == 1.0f ? 1.0f : limit (std::pow (toneRatio, -0.08f), 0.9f, 1.08f);

    // Equal-power panning: the squares of both gains add up to 1, and the centre gives each side
    // about 0.707.
    const auto panAngle = unit (state.masterPan) * juce::MathConstants<float>::halfPi;
    panLeft = std::cos (panAngle);
    panRight = std::sin (panAngle);

    bodyLevel = 1.0f;
    pinkState = 0.0f;
    osc1Phase = 0.0f;
    osc2Phase = 0.0f;
    metalPhases.fill (0.0f);
    tapPositions = { 0.0f, 0.0f };
    tapRates = { 1.0f, 1.0f };
    tapSmoothed = 0.0f;
    silentRun = 0;
    quietRun = 0;

    noiseFmFilter.reset();
    noiseFmPosition = 0.0f;
    noiseFmSmoothed = 0.0f;

    const auto& noiseFm = type == 1 ? snareNoiseFm : otherNoiseFm;
    auto fmAmount = 0.0f;
    // A negative or NaN amount fails this test and leaves the noise FM off.
    if (isTextureType (type) && state.noiseFmAmount >= 0.0f)
    {
        fmAmount = std::min (state.noiseFmAmount, 1.0f);
        noiseFmLevel = fmAmount > 0.0001f ? 1.0f : 0.0f;
        // exp(-1 / (seconds * rate)) is the factor per sample that brings a level down to 1/e
        // after that many seconds. The other decay factors of a hit are built in the same way.
        noiseFmDecay = fmAmount > 0.0001f
                         ? (float) std::exp (-1.0 / (timeScale * (noiseFm.decaySlope * fmAmount + 0.035f) * fs))
                         : 0.0f;
    }
    else
    {
        noiseFmLevel = 0.0f;
        noiseFmDecay = 0.0f;
    }

    noiseFmFilter.setCoefficients (makeCoefficients (2, fs, noiseFm.bandCentreHz + noiseFm.bandCentreSlope * fmAmount, noiseFm.bandQ));

    // Starting at a random place in the noise loop makes repeated hits differ; without an audible
    // oscillator no number is drawn.
    if (fmAmount > 0.0001f && (unit (state.blendOsc1) > 0.0f || unit (state.blendOsc2) > 0.0f))
        noiseFmPosition = (float) noiseLoopLength * draw();

    // Leaves before any envelope starts. The texture of the previous hit is released and the voice
    // marked inactive, even if that hit was still sounding.
    if (kickHasNothingToPlay)
    {
        texture.reset();
        textureSampleRate = 0.0;
        texturePosition = 0.0;
        textureIncrement = 1.0;
        textureLength = 0;
        active = false;
        return;
    }

    // The factor decides how far the punch control reaches: a closed hat stops at 0.65, while a
    // kick is at full punch from about 0.87.
    const auto punchAmount = limit (state.punch * constants.punchFactor, 0.0f, 1.0f);
    bodyDecay = (float) std::exp (-1.0 / (timeScale * (1.0f - 0.55f * punchAmount) * constants.bodyTime * fs));

    // Copies, because the dynamics bend them for this hit alone; the stored settings stay
    // unchanged for usesTwoBranchForm to compare.
    auto ampSettings = state.ampAdsr;
    auto noiseAmpSettings = state.noiseAmpAdsr;
    if (dynamicsApply)
    {
        for (auto* s : { &ampSettings, &noiseAmpSettings })
        {
            // An offset of 0.25 multiplies the attack by 0.845 and the decay by 1.215.
            s->attack = limit (s->attack * (1.0f - 0.62f * dynamicsOffset), 0.0f, 1.0f);
            s->decay = limit (s->decay * (1.0f + 0.86f * dynamicsOffset), 0.0f, 1.0f);
        }
    }

    // This array and the next run in parallel, so their orders must match. All four decays, the
    // filters' included, count towards the longest one, which sets the gate.
    const AdsrSettings* envelopeSettings[] = { &ampSettings, &noiseAmpSettings, &state.filterAdsr, &state.noiseFilterAdsr };
    VoiceEnvelope* envelopes[] = { &ampEnvelope, &noiseAmpEnvelope, &filterEnvelope, &noiseFilterEnvelope };
    auto longestDecay = 0.0f;
    for (size_t i = 0; i < 4; ++i)
    {
        envelopeParameters[i] = envelopeParametersFor (*envelopeSettings[i], punchAmount, timeScale);
        startEnvelope (*envelopes[i], envelopeParameters[i]);
        longestDecay = std::max (longestDecay, unit (envelopeSettings[i]->decay));
    }

    // Without punch or pitch scaling the gate lasts from 20 ms to 200 ms, 960 to 9600 samples at
    // 48000. At least one sample keeps it from starting at zero.
    gateSamplesLeft = std::max (1, (int) std::lround (timeScale * (1.0f - 0.45f * punchAmount) * (0.18f * longestDecay + 0.02f) * fs));

    punchLevel = punchAmount > 0.001f ? 1.0f : 0.0f;
    punchDepth = 1.3f * std::pow (punchAmount, 0.78f) + 0.18f;

    elapsedSeconds = 0.0f;
    sweepElapsed = 0.0f;
    sweepSamples = 0;

    // A negative amount counts as 0, which leaves the sweep inactive below.
    sweepSemitones = limit (state.pitchSweepAmount, 0.0f, 48.0f);
    sweepCurve = unit (state.pitchSweepCurve);
    // From 5 ms to half a second, with the short times spread over more of the control.
    sweepDuration = timeScale * (0.495f * std::pow (unit (state.pitchSweepDecay), 1.75f) + 0.005f);
    sweepActive = sweepSemitones > 0.001f && sweepDuration > 0.0005f;

    // From 12 ms down to 6 ms as punch rises. The square root makes it follow the pitch less
    // strongly than the other times, and it is held to at least 1 ms.
    const auto punchSeconds = std::sqrt (timeScale) * (0.012f - 0.006f * punchAmount);
    punchDecay = (float) std::exp (-1.0 / (fs * (punchSeconds > 0.001f ? punchSeconds : 0.001f)));

    gateReleased = false;
    chokeActive = false;
    chokeGain = 1.0f;
    chokeStep = 0.0f;
    active = true;

    // Cleared for every hit, so one without a texture cannot go on reading the sample of the hit
    // before.
    texture.reset();
    textureSampleRate = 0.0;
    texturePosition = 0.0;
    textureIncrement = 1.0;
    textureLength = 0;
    textureGain = 0.0f;

    if (isTextureType (type) && hasPlayableTexture && state.textureAmount > 0.0001f)
    {
        // A texture without a valid rate is taken to be at the voice's own rate.
        const auto rate = newTextureSampleRate > 0.0 ? newTextureSampleRate : fs;
        const auto available = newTexture->getNumSamples();
        texture = std::move (newTexture);
        textureSampleRate = rate;
        // Source frames per output sample: a 44100 Hz texture in a 48000 Hz voice advances by
        // 0.91875.
        textureIncrement = std::max (rate / fs, 0.01);
        texturePosition = 0.0;
        // Counted in source frames: a kick reads at most 0.26 s, 11466 frames at 44100 Hz, or the
        // whole sample if that is shorter.
        textureLength = (int) std::min ((double) available, (double) std::lround (constants.textureLimitSeconds * rate));
        textureGain = std::pow (unit (state.textureAmount), 0.78f);
    }

    if ((type == 1 || type == 4) && state.noiseType == 2)
    {
        // A voice prepared for another type has no room for the table (the arrays of voices are
        // indexed by type, so that never happens): its taps read silence.
        if ((type == 4 || unit (state.blendNoise) > 0.0f) && ! tapNoiseTableReady)
        {
            if (auto* table = tapNoiseTable.ownTableIfAny())
                buildNoiseLoopTable (*table, random);
            tapNoiseTableReady = true;
        }

        // Two taps a good part of the table apart, running at unrelated speeds.
        const auto r1 = draw(), r2 = draw(), r3 = draw(), r4 = draw();
        const auto length = (float) noiseLoopLength;
        tapPositions[0] = length * r1;
        tapPositions[1] = tapPositions[0] + length * (0.29f + 0.44f * r2);
        // The second tap starts 0.29 to 0.73 of the table after the first, so its position stays
        // below twice the length and one subtraction is enough.
        if (tapPositions[1] >= length)
            tapPositions[1] -= length;
        tapRates[0] = 0.78f + 0.4f * r3;
        tapRates[1] = (1.31f + 0.42f * r4) * tapRates[0];
        tapSmoothed = 0.0f;
    }

    // Has to come after the metal phases were zeroed above, because it gives them their starting
    // values, and after the tone ratio and time scale are known.
    if (isCymbalType (type))
        setUpCymbalChain();

    if (type == 4)
        setUpClapFilters();
}

float DrumSynthVoice::draw() noexcept
{
    // The cap keeps the result below 1 whatever the generator returns.
    return std::min (random.nextFloat(), 0.9999999f);
}

void DrumSynthVoice::setUpCymbalChain() noexcept
{
    // Per-hit detuning from a sine hash of the hit count, so that repeated hits of the
    // same hat never sound identical, yet the sequence does not depend on the noise.
    ++metalTriggerCount;
    // The voice type is part of the product, so closed and open hat get different values at the
    // same hit count.
    const auto h = (double) metalTriggerCount * (double) (voiceType + 3) * 12.9898;
    auto hash = [h] (double a)
    {
        const auto x = 43758.547 * std::sin (h + a);
        // Rounding down leaves the fractional part for negative values too: -3.25 gives 0.75.
        return (float) (x - std::floor (x));
    };

    metalDetune = { 0.92f + 0.16f * hash (14.86427), 0.94f + 0.12f * hash (33.64019),
                    0.95f + 0.12f * hash (55.54543), 0.93f + 0.14f * hash (75.88602) };
    metalPhases = { hash (93.87961), hash (172.11261), hash (250.34561), hash (328.57858), hash (406.81158) };

    const auto& cymbal = cymbalConstantsFor (voiceType);
    const auto isHat = voiceType != 8;
    const auto r = toneRatio;
    // The crash's filters stay where they are. On hats three filters follow the tone fully and two
    // only in part: a ratio of 2 moves those by 1.3 and 1.24.
    const float toneFactors[5] = { isHat ? r : 1.0f,
                                   isHat ? 0.9f + 0.2f * r : 1.0f,
                                   isHat ? r : 1.0f,
                                   isHat ? 0.92f + 0.16f * r : 1.0f,
                                   isHat ? r : 1.0f };
    const float detuneFactors[5] = { metalDetune[0], 1.0f, metalDetune[1], metalDetune[2], metalDetune[3] };

    for (size_t i = 0; i < metalFilters.size(); ++i)
    {
        const auto& row = cymbal.filters[i];
        // Limited last, after detuning and tone have been applied, so no combination leaves the
        // row's own range.
        const auto hz = juce::jlimit (row.lowestHz, row.highestHz, detuneFactors[i] * row.hz * toneFactors[i]);
        metalFilters[i].setCoefficients (makeCoefficients (row.mode, sampleRate, hz, row.q));
    }

    // The legacy setting skips just the envelopes, which keep their earlier values; phases,
    // detuning and filters are in place by now.
    if (state.useLegacyCymbalDSP)
        return;

    // The two middle times vary from hit to hit with the detuning and have lower bounds of 8 and
    // 15 ms, taken before the time scale is applied.
    const double seconds[4] = { cymbal.envelope0Seconds,
                                std::max (metalDetune[1] * cymbal.envelope1Seconds, 0.008f),
                                std::max (metalDetune[2] * cymbal.envelope2Seconds, 0.015f),
                                cymbal.envelope3Seconds };

    for (size_t i = 0; i < metalEnvelopes.size(); ++i)
        metalEnvelopes[i] = { 1.0, std::exp (-1.0 / (seconds[i] * timeScale * sampleRate)) };
}

void DrumSynthVoice::setUpClapFilters() noexcept
{
    const auto sn = unit (state.clapSnap);
    const auto b = unit (state.clapBody);
    // A tighter range than the tone ratio itself, so that extreme pitches do not drag every filter
    // to its limit.
    const auto rc = limit (toneRatio, 0.65f, 1.55f);

    struct Design
    {
        int mode;
        float hz, lowestHz, highestHz, q;
    };

    // The first number is makeCoefficients' mode: 0 low-pass, 1 high-pass, 2 band-pass. The
    // low-passes follow the pitch only in part. At neutral pitch with snap and body full, the
    // second row lands on 1120 + 160 - 200 = 1080 Hz.
    const Design designs[7] = {
        { 1, rc * (460.0f + 160.0f * sn), 180.0f, 9000.0f, 0.82f },
        { 2, rc * (1120.0f + 160.0f * sn - b * (140.0f + 60.0f * sn)), 420.0f, 9000.0f, 0.92f + 0.26f * sn },
        { 0, (5350.0f - 650.0f * b) * (0.86f + 0.28f * rc), 1800.0f, 11800.0f, 0.86f },
        { 1, rc * (360.0f + 120.0f * sn), 120.0f, 6000.0f, 0.76f },
        { 0, (3150.0f - 450.0f * sn) * (0.88f + 0.24f * rc), 1200.0f, 9000.0f, 0.8f },
        { 1, rc * (2800.0f + 600.0f * sn), 1200.0f, 9000.0f, 0.76f },
        { 2, rc * (4800.0f + 900.0f * sn), 2200.0f, 10800.0f, 0.54f + 0.14f * sn },
    };

    for (size_t i = 0; i < clapFilters.size(); ++i)
    {
        const auto& d = designs[i];
        clapFilters[i].setCoefficients (makeCoefficients (d.mode, sampleRate, juce::jlimit (d.lowestHz, d.highestHz, d.hz), d.q));
    }
}

// Works out what the shapers need once per hit, so that they do no curve or power calculations per
// sample. A stage that is off gets a mix of 0.
void DrumSynthVoice::setUpDirt() noexcept
{
    // Fuzz belongs to the drums with a body; hats, clap and crash ignore the setting.
    const auto fuzzActive = state.dirtFuzz > 0.001f && isTextureType (voiceType);
    if (fuzzActive)
    {
        const auto k = dirt::fuzzResponse (limit (state.dirtFuzz, 0.0f, 1.0f));
        // Hard clipping begins once the response passes 0.3, which the curve reaches at a fuzz
        // setting of about 0.19.
        const auto hard = limit ((k - 0.3f) / 0.7f, 0.0f, 1.0f);
        const auto heavy = limit ((k - 0.45f) / 0.55f, 0.0f, 1.0f);

        // The gain grows from 1 to 10; the compensation below then falls to about 0.44 to hold the
        // level.
        fuzzInputGain = 5.0f * k * k + 4.0f * k + 1.0f;
        fuzzMix = limit (0.96f * k + 0.04f, 0.0f, 1.0f);
        fuzzCompensation = 1.0f / (0.55f * heavy * heavy + 0.72f * k + 1.0f);
        fuzzAsymmetry = (0.16f * k + 0.1f) * k;
        fuzzHardBlend = hard;
        fuzzHardGain = 7.0f * hard + 1.0f;
        fuzzMakeup = 1.12f * (1.0f - 0.4f * hard) * (1.12f - 0.12f * k);
    }
    else
    {
        fuzzInputGain = 1.0f;
        fuzzMix = 0.0f;
        fuzzCompensation = 1.0f;
        fuzzAsymmetry = 0.0f;
        fuzzHardBlend = 0.0f;
        fuzzHardGain = 1.0f;
        fuzzMakeup = 1.0f;
    }

    const auto driveActive = state.dirtDrive > 0.001f;
    if (driveActive)
    {
        // Drive uses its setting directly, without the response curve of the fuzz.
        const auto d = limit (state.dirtDrive, 0.0f, 1.0f);
        const auto hard = limit ((d - 0.3f) / 0.7f, 0.0f, 1.0f);
        const auto heavy = limit ((d - 0.45f) / 0.55f, 0.0f, 1.0f);

        driveInputGain = 5.0f * d * d + 4.0f * d + 1.0f;
        driveMix = limit (0.96f * d + 0.04f, 0.0f, 1.0f);
        driveCompensation = 1.0f / (0.55f * heavy * heavy + 0.72f * d + 1.0f);
        driveAsymmetry = (0.16f * d + 0.1f) * d;
        driveMakeup = 1.34f * (1.0f - 0.08f * hard);
    }
    else
    {
        driveInputGain = 1.0f;
        driveMix = 0.0f;
        driveCompensation = 1.0f;
        driveAsymmetry = 0.0f;
        driveMakeup = 1.0f;
    }

    // The crush values other than the switch stay as they were while crush is off:
    // nothing reads them then.
    const auto crust = unit (state.dirtCrust);
    crushEnabled = crust > 0.001f;
    if (crushEnabled)
    {
        // From 15 bits down to 4. Full crush leaves 2^3 = 8 steps between 0 and 1.
        const auto bits = 15.0f - 11.0f * std::pow (crust, 0.85f);
        crushLevels = std::exp2 (bits - 1.0f);
        holdEnabled = crust > 0.35f;
        crushErrorGain = 0.55f * crust;
        crushMix = 0.92f * crust + 0.08f;
        // The length grows from 1 just above the threshold to 16 at full crush.
        if (holdEnabled)
            holdLength = 1 + (int) std::lround (15.0f * (crust - 0.35f) / 0.65f);
    }

    // A new hit must not begin by repeating a sample held from the last one.
    crushHold = {};

    // The blend is limited from below at 0, so the exact comparison holds for responses up to 0.3.
    if (fuzzActive && driveActive)
        dirtPath = fuzzHardBlend == 0.0f ? dirt::Path::lightFuzzDrive : dirt::Path::fuzzDrive;
    else if (fuzzActive)
        dirtPath = dirt::Path::fuzz;
    else if (driveActive)
        dirtPath = dirt::Path::drive;
    else
        dirtPath = dirt::Path::none;
}

float DrumSynthVoice::crushSample (float x, CrushHoldSlot& slot) const noexcept
{
    // A sample is taken and then repeated for holdLength further calls, so a length of 1 makes
    // each value last two. The counter lives in the slot, so every separate signal needs a slot of
    // its own.
    if (holdEnabled)
    {
        if (slot.holdCounter >= 1)
        {
            --slot.holdCounter;
            x = slot.heldSample;
        }
        else
        {
            slot.heldSample = x;
            slot.holdCounter = holdLength;
        }
    }
    else
    {
        slot.heldSample = x;
        slot.holdCounter = 0;
    }

    // The step error is exaggerated before it is mixed back, which is what makes the
    // coarse settings sound broken rather than merely quiet.
    const auto q = std::round (x * crushLevels) / crushLevels;
    // At full crush 0.3 rounds to 0.25, an error of -0.05; that grows to -0.0775 and the result is
    // 0.2225.
    const auto y = ((q - x) * crushErrorGain + q - x) * crushMix + x;
    return clampSignal (y, -1.2f, 1.2f);
}

template <bool withHardClip>
float DrumSynthVoice::fuzz (float x) const noexcept
{
    // Positive and negative halves get different gains, 1.26 and 0.74 at full fuzz, which adds
    // even harmonics.
    const auto g = fuzzInputGain * x * (x >= 0.0f ? 1.0f + fuzzAsymmetry : 1.0f - fuzzAsymmetry);
    // Soft saturation: the result approaches 1 or -1 without a corner.
    auto w = g / (std::abs (g) + 1.0f);

    // With a hard blend of 0 this block would leave w as it is, which is why the light form can do
    // without it.
    if constexpr (withHardClip)
    {
        const auto threshold = 1.0f - 0.42f * fuzzHardBlend;
        // Clipping at the threshold and dividing by it brings the peak back to 1, so a lower
        // threshold means a flatter top, not a quieter one.
        const auto h = clampSignal (fuzzHardGain * g, -threshold, threshold) / threshold;
        w = (h - w) * fuzzHardBlend + w;
    }

    return clampSignal ((w * fuzzCompensation * fuzzMakeup - x) * fuzzMix + x, -1.2f, 1.2f);
}

float DrumSynthVoice::fuzzSample (float x) const noexcept { return fuzz<true> (x); }
float DrumSynthVoice::lightFuzzSample (float x) const noexcept { return fuzz<false> (x); }

float DrumSynthVoice::driveSample (float x) const noexcept
{
    const auto g = driveInputGain * x * (x >= 0.0f ? 1.0f + driveAsymmetry : 1.0f - driveAsymmetry);
    // The cubic reaches 2/3 with zero slope at a gain of 1, exactly where the constant takes over,
    // so the curve has no kink.
    const auto c = std::abs (g) < 1.0f ? g - g * g * g / 3.0f : std::copysign (2.0f / 3.0f, g);
    return (c * driveCompensation * driveMakeup - x) * driveMix + x;
}

void DrumSynthVoice::designFilter (juce::SingleThreadedIIRFilter& filter,
                                   FilterUpdateCache& cache,
                                   int mode,
                                   float cutoffHz,
                                   float q) noexcept
{
    filter.setCoefficients (makeCoefficients (mode, sampleRate, cutoffHz, q));
    // The cache holds the values asked for, not the cutoff after makeCoefficients has limited it,
    // so it can be compared directly with the next request.
    cache = { mode, cutoffHz, q, true };
}

float DrumSynthVoice::getClapBurstEnvelopeValue (float timeMs, bool soft, float spread) noexcept
{
    // Works the offsets out anew on each call; a loop over samples should prepare them once and
    // call the prepared form.
    return clap::getPreparedBurstEnvelopeValue (timeMs, soft, clap::prepareBurstEnvelope (spread));
}

void DrumSynthVoice::startEnvelope (VoiceEnvelope& envelope, const VoiceEnvelope::Parameters& parameters) noexcept
{
    // The new times go in before the note starts, and the reset in between drops whatever stage
    // the last hit had reached.
    envelope.setParameters (parameters);
    envelope.reset();
    envelope.noteOn();
}

bool DrumSynthVoice::usesTwoBranchForm() const noexcept
{
    const auto hasTwoSides = voiceType == 0 || voiceType == 1 || voiceType == 4 || (voiceType >= 5 && voiceType <= 7);

    // Both sides get the same punch, dynamics and time scale, so comparing the stored settings is
    // enough to tell whether their envelopes differ. Hats and crash are excluded whatever their
    // settings.
    return hasTwoSides
        && (! adsrSettingsMatch (state.ampAdsr, state.noiseAmpAdsr)
            || ! adsrSettingsMatch (state.filterAdsr, state.noiseFilterAdsr));
}

bool DrumSynthVoice::usesSplitSnareFilters() const noexcept
{
    // Target 0 stands for the one shared filter.
    return voiceType == 1 && state.snareFilterTarget > 0;
}
} // namespace tamzo
