/*
 * Renders one drum hit sample by sample, adding it to the caller's buffer with the oscillators,
 * noise, filters and level curves written out in a single loop. prepare has to run before a
 * trigger, because the envelopes need a sample rate before they can turn their times into steps.
 * trigger lets the base voice work out the hit and then restarts the four envelopes from the
 * parameters it left behind. renderReference picks a version of the loop for the current dirt
 * path, and that loop advances phases, noise positions, decays and counters held in the voice, so
 * a hit carries on seamlessly from block to block. The loop also decides when the hit is over and
 * clears active, after which further render calls return at once.
 */
#include "voice/reference/ReferenceVoice.h"

#include <algorithm>
#include <cmath>

namespace tamzo::test
{
namespace
{
// The three designs every filter of the voice uses: 0 low-pass, 1 high-pass,
// 2 band-pass, anything else low-pass. The designs only make sense below half the
// sample rate; at rates so low that a cutoff reaches it, the cutoff is held just
// under it so the filter stays stable instead of blowing up.
juce::IIRCoefficients makeCoefficients (int mode, double sampleRate, double cutoffHz, double q) noexcept
{
    // At 8000 Hz this is 3992 Hz, so a cutoff of 12000 Hz is designed at 3992 Hz instead.
    const auto highest = sampleRate * 0.499;
    // The negated comparison is also true for a cutoff that is not a number, which therefore
    // becomes the highest cutoff; writing it as a plain greater-than would let such a value
    // through.
    if (! (cutoffHz <= highest))
        cutoffHz = highest;
    // Zero and negative cutoffs become 1 Hz, or the highest cutoff where even that is below 1 Hz.
    if (! (cutoffHz > 0.0))
        cutoffHz = std::min (1.0, highest);

    // The design functions expect a positive cutoff no higher than half the rate, so both
    // corrections have to come before this.
    switch (mode)
    {
        case 1:  return juce::IIRCoefficients::makeHighPass (sampleRate, cutoffHz, q);
        case 2:  return juce::IIRCoefficients::makeBandPass (sampleRate, cutoffHz, q);
        default: return juce::IIRCoefficients::makeLowPass (sampleRate, cutoffHz, q);
    }
}

// Settings are limited before use; a value that is not a number counts as the low end.
inline float unit (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
inline float limit (float x, float lo, float hi) noexcept { return x > lo ? (x < hi ? x : hi) : lo; }

// Signals are limited without touching non-finite values, so they pass through to the
// processor, which clears them from the mixed block.
inline float clampSignal (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }

// Negative input wraps upwards, so -0.25 gives 0.75; the oscillators need this because the phase
// offset can pull a phase below zero. A tiny negative value can round to exactly 1.0, which
// waveform still handles.
inline float frac (float x) noexcept { return x - std::floor (x); }

// An envelope level (0..1) to a positive power. Most of a voice's life is spent with its
// envelopes at rest, so the silent case skips the call; the result is the same.
inline float levelPower (float level, float exponent) noexcept { return level > 0.0f ? std::pow (level, exponent) : 0.0f; }

// The types that noise FM applies to; for the others its amount is forced to zero in renderLoop.
inline bool isTextureType (int type) noexcept { return type == 0 || type == 1 || (type >= 5 && type <= 7); }
// The types that run the bank of five squares. Type 4, the clap, is among them but is left out of
// isCymbalType, so it gets the squares without the cymbal chain.
inline bool isMetalType (int type) noexcept { return type == 2 || type == 3 || type == 4 || type == 8; }
inline bool isCymbalType (int type) noexcept { return type == 2 || type == 3 || type == 8; }

// What the per-sample loop takes from the voice type; same row order.
struct LoopConstants
{
    float envelopeBias;  // added to the filter envelope amount, so a centred amount opens the filter
    // Sets both the curve and the height of the amplitude: 1.10 gives an exponent of 0.687 and a
    // gain of 1.096, so a higher value is louder and sags less as the envelope falls.
    float typeGain;
    float metalBaseHz;   // lowest square of the cymbal bank, 0 where there is none
};

constexpr LoopConstants loopConstants[] = {
    { 0.42f, 1.10f, 0.0f },
    { 0.92f, 1.06f, 0.0f },
    { 0.98f, 0.82f, 2850.0f },
    { 0.94f, 0.86f, 2450.0f },
    { 0.88f, 1.00f, 1520.0f },
    { 0.58f, 1.03f, 0.0f },
    { 0.54f, 1.05f, 0.0f },
    { 0.50f, 1.07f, 0.0f },
    { 1.00f, 0.78f, 1880.0f },
    { 0.80f, 1.00f, 0.0f },
};

template <typename Row, size_t size>
const Row& rowFor (const Row (&table)[size], int type) noexcept
{
    // The last row serves every type without a row of its own: with ten rows, types 0 to 8 index
    // directly, while 9, 10 and -1 all get row 9. A new type must be inserted before the last row,
    // or the fallback changes.
    return table[type >= 0 && type < (int) size - 1 ? (size_t) type : size - 1];
}

// The noise FM: the snare's is brighter and deeper than the kick's and toms'.
struct NoiseFmConstants
{
    float decaySlope;          // seconds of decay per unit of amount, plus 35 ms
    float bandCentreHz, bandCentreSlope, bandQ;
    // Above 1 in both sets, so low amounts bend gently: a snare amount of 0.5 acts as about 0.37.
    float exponent;
    float smoothingSlope;
    float readSpeedSlope, readSpeedOffset;
    // Both are in cycles of the oscillator, so a limit of 0.32 allows just under a third of a
    // cycle either way.
    float phaseOffsetScale, phaseOffsetLimit;
    float frequencySlope, frequencyOffset, frequencyLimit;
    float crossScale, crossLimit;
    float crossGain1, crossGain2;
    float frequencyShare2;
};

// At full amount the snare smooths with 0.34 + 0.12 = 0.46 and reads 17.2 + 1.3 = 18.5 table
// samples per output sample; the other set reaches 0.34 and 10.0.
constexpr NoiseFmConstants snareNoiseFm { 0.265f, 1500.0f, 5000.0f, 1.25f, 1.45f, 0.34f, 17.2f, 1.3f, 0.30f, 0.32f, 3.2f, 1350.0f, 4200.0f, 1.7f, 2.0f, 0.42f, 0.28f, 0.58f };
constexpr NoiseFmConstants otherNoiseFm { 0.185f, 650.0f, 2950.0f, 1.05f, 1.32f, 0.22f, 9.2f, 0.8f, 0.16f, 0.18f, 1.15f, 320.0f, 1600.0f, 0.65f, 0.8f, 0.18f, 0.12f, 0.34f };

// One design of the cymbal chain. The hats' designs follow the tone ratio and are
// limited; the crash's are fixed.
struct MetalFilterRow
{
    int mode;
    float hz;
    float lowestHz, highestHz;
    float q;
};

struct CymbalConstants
{
    MetalFilterRow filters[5];
    float envelope0Seconds, envelope1Seconds, envelope2Seconds, envelope3Seconds;
    float noiseBandGain;
    float saturationDrive;
    float oscWeightSlope, oscWeightOffset;
    float squareDrive;
    float squareWeight;
};

constexpr float noLimit = 1.0e9f;

// Closed hat, open hat, crash.
constexpr CymbalConstants cymbalConstants[] = {
    { { { 1, 5200.0f, 1800.0f, 11000.0f, 0.72f }, { 0, 11800.0f, 5200.0f, 11800.0f, 0.7f },  { 2, 5600.0f, 2200.0f, 9500.0f, 1.05f },
        { 0, 4300.0f, 1800.0f, 9000.0f, 0.72f },  { 0, 7800.0f, 2800.0f, 10400.0f, 0.74f } },
      0.008f, 0.05f, 0.08f, 0.0725f, 0.24f, 1.10f, 0.78f, 0.14f, 1.108f, 0.10f },
    { { { 1, 4300.0f, 1600.0f, 10200.0f, 0.72f }, { 0, 11100.0f, 5000.0f, 11100.0f, 0.72f }, { 2, 5000.0f, 2000.0f, 9000.0f, 0.92f },
        { 0, 5000.0f, 1800.0f, 9000.0f, 0.7f },   { 0, 7300.0f, 2600.0f, 10000.0f, 0.72f } },
      0.012f, 0.115f, 0.23f, 0.16675f, 0.21f, 1.16f, 0.78f, 0.14f, 1.108f, 0.10f },
    { { { 1, 3400.0f, 0.0f, noLimit, 0.7f },      { 0, 9800.0f, 0.0f, noLimit, 0.72f },      { 2, 4100.0f, 0.0f, noLimit, 0.82f },
        { 0, 4700.0f, 0.0f, noLimit, 0.68f },     { 0, 6700.0f, 0.0f, noLimit, 0.7f } },
      0.016f, 0.28f, 0.62f, 0.406f, 0.18f, 1.26f, 0.72f, 0.10f, 1.118f, 0.18f },
};

const CymbalConstants& cymbalConstantsFor (int type) noexcept
{
    // Every type other than 2 and 3 lands on the crash row, including types that are not cymbals.
    // renderLoop looks a row up for all of them but applies the results just where the cymbal
    // chain runs.
    return cymbalConstants[type == 2 ? 0 : (type == 3 ? 1 : 2)];
}

// The ratios are not whole numbers, so the squares do not fuse into one harmonic tone. With a base
// of 2850 Hz and a pitch ratio of 1 the highest runs at 8236.5 Hz.
constexpr float metalSquareRatios[5] = { 1.0f, 1.34f, 1.71f, 2.23f, 2.89f };

float waveform (int shape, float phase) noexcept
{
    // Expects a phase from 0 to 1 and returns -1 to 1. At phase 0.25 the saw gives -0.5, the sine
    // 1, the square 1 and the triangle 0; an unknown shape is silent.
    switch (shape)
    {
        case 0:  return 2.0f * phase - 1.0f;
        case 1:  return std::sin (juce::MathConstants<float>::twoPi * phase);
        case 2:  return phase < 0.5f ? 1.0f : -1.0f;
        case 3:  return 1.0f - 4.0f * std::abs (phase - 0.5f);
        default: return 0.0f;
    }
}

// Filter mode and q from a mode and resonance setting.
int filterModeFor (int setting) noexcept { return juce::jlimit (0, 2, setting); }
// Resonance 0, 0.5 and 1 give a q of about 0.35, 0.75 and 1.15, so q never reaches zero, which a
// filter design could not divide by.
float filterQFor (float resonance) noexcept { return 0.35f + 0.79999995f * unit (resonance); }

// Linear interpolation in a looped table; the wrap from the last sample to the first is smooth.
inline float readTable (const NoiseLoopTable& table, float position) noexcept
{
    // Holding the index inside the table protects the read if rounding leaves the position at the
    // very end.
    const auto k = juce::jlimit (0, noiseLoopLength - 1, (int) position);
    const auto a = table[(size_t) k];
    // The mask turns the index after the last one into 0, which works only while noiseLoopLength
    // is a power of two.
    const auto b = table[(size_t) ((k + 1) & (noiseLoopLength - 1))];
    return a + (b - a) * (position - (float) k);
}
} // namespace

// Designing a filter is costly, so it is redone only when mode, cutoff or q differs from the
// cached design. The comparison is exact: the smallest cutoff change gives a new design, and a
// cache marked invalid forces one.
void ReferenceVoice::updateReferenceFilter (juce::SingleThreadedIIRFilter& filter, FilterUpdateCache& cache,
                                            int mode, float cutoffHz, float q) noexcept
{
    if (cache.valid && cache.mode == mode && cache.cutoff == cutoffHz && cache.q == q)
        return;

    filter.setCoefficients (makeCoefficients (mode, sampleRate, cutoffHz, q));
    cache = { mode, cutoffHz, q, true };
}

void ReferenceVoice::prepare (double newSampleRate, int voiceIndex)
{
    // The base goes first because the loop below hands the envelopes the sampleRate member, not
    // the argument.
    DrumSynthVoice::prepare (newSampleRate, voiceIndex);
    for (auto& envelope : referenceEnvelopes)
    {
        envelope.setSampleRate (sampleRate);
        envelope.reset();
    }
}

void ReferenceVoice::trigger (const DrumVoiceState& settings,
                              const KitDynamicState& dynamics,
                              int newVoiceType,
                              float velocity,
                              float pitch,
                              std::shared_ptr<const juce::AudioBuffer<float>> newTexture,
                              double newTextureSampleRate)
{
    // The texture handle is moved on here, so newTexture must not be used afterwards. This call
    // also has to precede the loop below, which reads active and envelopeParameters.
    DrumSynthVoice::trigger (settings, dynamics, newVoiceType, velocity, pitch, std::move (newTexture), newTextureSampleRate);

    // A trigger that finds nothing to play leaves the envelopes as they were.
    if (! active)
        return;

    for (size_t i = 0; i < referenceEnvelopes.size(); ++i)
    {
        // The reset between the parameters and noteOn makes a retriggered voice attack from zero;
        // without it the attack would continue from the level the previous hit had reached.
        referenceEnvelopes[i].setParameters (envelopeParameters[i]);
        referenceEnvelopes[i].reset();
        referenceEnvelopes[i].noteOn();
    }
}

void ReferenceVoice::renderReference (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Returning here leaves the voice's state untouched, so an empty block does not advance the
    // hit.
    if (! active || buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    // The path is chosen once per block and becomes a template argument, so the loop does not test
    // it for each sample. A new path needs its own case here, since an unlisted one renders
    // nothing.
    switch (dirtPath)
    {
        case dirt::Path::none:           renderLoop<dirt::Path::none> (buffer, startSample, numSamples); break;
        case dirt::Path::fuzz:           renderLoop<dirt::Path::fuzz> (buffer, startSample, numSamples); break;
        case dirt::Path::drive:          renderLoop<dirt::Path::drive> (buffer, startSample, numSamples); break;
        case dirt::Path::fuzzDrive:      renderLoop<dirt::Path::fuzzDrive> (buffer, startSample, numSamples); break;
        case dirt::Path::lightFuzzDrive: renderLoop<dirt::Path::lightFuzzDrive> (buffer, startSample, numSamples); break;
        default: break;
    }
}

template <dirt::Path path>
float ReferenceVoice::fuzzAndDrive (float x) const noexcept
{
    // Where both stages run, the fuzz feeds the drive. Drive by itself has no bounded input to
    // rely on, so its result is held within 1.2 either way.
    if constexpr (path == dirt::Path::fuzz)
        return fuzzSample (x);
    else if constexpr (path == dirt::Path::drive)
        return clampSignal (driveSample (x), -1.2f, 1.2f);
    else if constexpr (path == dirt::Path::fuzzDrive)
        return driveSample (fuzzSample (x)); // the fuzz has bounded it already
    else if constexpr (path == dirt::Path::lightFuzzDrive)
        return driveSample (lightFuzzSample (x));
    else
        return x;
}

// The caller names the slot because crushing keeps a held sample between calls; two branches
// sharing one slot would overwrite each other's.
template <dirt::Path path>
float ReferenceVoice::shapeBeforeFilters (float x, CrushHoldSlot& slot) noexcept
{
    if (crushEnabled)
        x = crushSample (x, slot);
    return fuzzAndDrive<path> (x);
}

template <dirt::Path path>
float ReferenceVoice::shapeAfterFilters (float x) noexcept
{
    // After the filters there is a single signal, so slot 0 is enough. Placement is fixed for the
    // block, so this use does not mix with the one before the filters.
    if (crushEnabled)
        x = crushSample (x, crushHold[0]);
    // An exact zero skips the dirt stages and stays zero, whatever they would make of it. The
    // early end at the bottom of renderLoop counts on this.
    return x == 0.0f ? x : fuzzAndDrive<path> (x);
}

template <dirt::Path path>
void ReferenceVoice::renderLoop (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Audio thread: this loop allocates nothing and takes no lock. Everything that depends
    // only on the settings is worked out before it.
    auto* left = buffer.getWritePointer (0, startSample);
    // With a single channel just the left side is written, still scaled by panLeft.
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    const auto type = voiceType;
    const auto& loop = rowFor (loopConstants, type);
    const auto isMetal = isMetalType (type);
    const auto isClap = type == 4;
    const auto runsCymbalChain = isCymbalType (type) && ! state.useLegacyCymbalDSP;
    const auto& noiseFm = type == 1 ? snareNoiseFm : otherNoiseFm;

    // Zero for the other types, which reduces mixedNoise in the loop to the clamped noise.
    auto metal = isMetal ? unit (state.metalAmount) : 0.0f;
    const auto fmAmount = isTextureType (type) ? unit (state.noiseFmAmount) : 0.0f;
    const auto fmActive = fmAmount > 0.0001f;

    auto b1 = unit (state.blendOsc1);
    auto b2 = unit (state.blendOsc2);
    auto bn = unit (state.blendNoise);
    auto fmDepth = 900.0f * state.fmAmount;

    // With two branches, oscillators and noise each have their own amplitude and filter envelope.
    // With split filters alone they have separate filters but share one envelope of each kind.
    // With neither, one mixed signal goes through oscFilter.
    const auto twoBranches = usesTwoBranchForm();
    const auto splitFilters = usesSplitSnareFilters();
    auto oscMode = filterModeFor (state.filterMode);
    auto oscQ = filterQFor (state.filterRes);
    auto noiseMode = oscMode;
    auto noiseQ = oscQ;
    if (splitFilters)
    {
        oscMode = filterModeFor (state.snareOscFilterMode);
        oscQ = filterQFor (state.snareOscFilterRes);
        noiseMode = filterModeFor (state.snareNoiseFilterMode);
        noiseQ = filterQFor (state.snareNoiseFilterRes);
    }

    auto cutoffBase = filterBaseCutoff;
    auto levelConstant = 0.28f;
    if (isClap)
    {
        b1 *= 0.45f;
        b2 *= 0.28f;
        // The offset keeps some noise in the clap even at a blend of zero: 0 becomes 0.08, and 1
        // becomes 1.26, which is limited to 1.2.
        bn = limit (1.18f * bn + 0.08f, 0.0f, 1.2f);
        metal *= 0.8f;
        fmDepth *= 0.45f;
        cutoffBase = std::max (2400.0f, filterBaseCutoff);
        levelConstant = 0.5706f;
    }
    const auto levelGain = levelConstant * outputTrim;

    // Above 0.3 the three weights are scaled to sum to 1. The floor avoids dividing by zero and
    // keeps faint settings faint: a lone blend of 0.1 plays at about 0.33, not at full level.
    const auto norm = std::max (0.3f, b1 + b2 + bn);
    const auto oscBlend = unit (b1 + b2);
    // With blends of 0.8, 0.6 and 0.5 for noise, oscBlend is held at 1 and the shares are 2/3 and
    // 1/3. The 0.001 floor makes both shares zero when every blend is zero.
    const auto oscShare = unit (oscBlend / std::max (oscBlend + bn, 0.001f));
    const auto noiseShare = unit (bn / std::max (oscBlend + bn, 0.001f));
    const auto oscBlendFloor = std::max (oscBlend, 0.001f);

    // The bias makes a centred envelope amount open the filter by a per-type share of
    // the way to 12 kHz.
    const auto envelopeAmount = 2.0f * (unit (state.filterEnvAmount) - 0.5f) + loop.envelopeBias;
    const auto envelopeSign = envelopeAmount >= 0.0f ? 1.0f : -1.0f;
    const auto envelopeDepth = std::abs (limit (envelopeAmount, -1.5f, 2.0f));
    const auto oscBase = splitFilters ? snareBaseCutoffs[0] : cutoffBase;
    const auto noiseBase = splitFilters ? snareBaseCutoffs[1] : cutoffBase;
    // For type 0 a centred setting gives 0.42, so a base of 2000 Hz gets a range of 10000 * 0.42 =
    // 4200 Hz. A setting of 0 gives -0.58 and -5800 Hz, closing the filter. The sweep is never
    // smaller than 1600 Hz, even at zero depth.
    const auto oscRange = envelopeSign * std::max ((12000.0f - oscBase) * envelopeDepth, 1600.0f);
    const auto noiseRange = envelopeSign * std::max ((12000.0f - noiseBase) * envelopeDepth, 1600.0f);

    const auto fmShaped = fmActive ? std::pow (fmAmount, noiseFm.exponent) : 0.0f;
    const auto fmSmoothing = noiseFm.smoothingSlope * fmAmount + 0.12f;
    const auto fmReadSpeed = noiseFm.readSpeedSlope * fmAmount + noiseFm.readSpeedOffset;

    const auto ampExponent = 1.05f - 0.33f * loop.typeGain;
    const auto ampGain = 0.92f + 0.16f * loop.typeGain;
    const auto metalHz = loop.metalBaseHz * pitchRatio;

    const auto fs = (float) sampleRate;
    const auto secondsPerSample = (float) (1.0 / sampleRate);
    const auto f1 = oscFrequencies[0];
    const auto f2 = oscFrequencies[1];
    const auto osc1Shape = state.osc1Waveform;
    const auto osc2Shape = state.osc2Waveform;
    // The setting counts the other way round: zero means sync is on.
    const auto hardSyncOn = state.hardSync == 0;
    // Noise type 2 reads the taps for the snare and clap alone; on other types it falls through to
    // the pink branch, as does any type other than 0.
    const auto readsTaps = (type == 1 || isClap) && state.noiseType == 2;
    const auto whiteNoise = state.noiseType == 0;
    // A curve of 0 gives an exponent of 3 and a curve of 1 gives 0.3. Halfway through the sweep
    // that leaves 0.125 or about 0.81 of the semitones, so a low curve drops fast and a high one
    // hangs on.
    const auto sweepExponent = 3.0f - 2.7f * sweepCurve;
    // 0 puts crush and dirt before the filters and 1 after them; with any other value neither is
    // applied.
    const auto placement = state.dirtPlacement;

    // The cymbal chain.
    const auto& cymbal = cymbalConstantsFor (type);
    const auto cymbalOscWeight = cymbal.oscWeightSlope * oscShare + cymbal.oscWeightOffset;
    const auto cymbalNoiseGain = cymbal.noiseBandGain * (0.92f + 0.16f * metalDetune[0]) * (1.02f * noiseShare + 0.04f);
    // At full noise share, raising metal from 0 to 1 lowers this from 1.38 to about 1.20, while
    // the gains of the squares rise from zero.
    const auto cymbalBandGain = ((1.0f - 0.18f * metal) * 1.02f + 0.36f) * noiseShare;
    const auto cymbalSquareGain = (0.62f * metalDetune[3] + 0.18f) * metal * (0.3f * noiseShare + 0.7f);
    const auto cymbalLowGain = 1.08f * noiseShare;
    const auto cymbalSquareLowGain = cymbal.squareWeight * metal * 0.92f;
    // Between 0.22 and 0.34 of the plain mix stays in the cymbal sound.
    const auto cymbalDryShare = 0.22f + 0.12f * std::max (oscShare, noiseShare);

    // The clap.
    const auto body = unit (state.clapBody);
    const auto snap = unit (state.clapSnap);
    const auto burst = clap::prepareBurstEnvelope (state.clapSpread);
    // The prepared burst is used only for a finite spread; otherwise the loop calls the general
    // function for each sample.
    const auto burstPrepared = std::isfinite (state.clapSpread);
    const auto clapGain = (1.0f + 0.02f * body) * (1.08f - 0.1f * snap);
    // This starts from the blend setting itself, not from bn, which has already been reshaped for
    // the clap. At a blend of zero a weight of 0.1 remains, less for noise type 2.
    const auto clapNoiseWeight = (unit (state.blendNoise) * (0.96f + 0.12f * snap) + 0.1f) * (state.noiseType == 2 ? 0.88f : 1.0f);
    const auto clapOscExponent = 1.18f - 0.7f * body;
    const auto clapOsc1Gain = 0.95f * std::pow (body, 0.72f) + 0.03f;
    const auto clapOsc2Gain = std::pow (b2, 0.55f) * (1.35f + 0.5f * snap);
    const auto clapOscScale = (0.68f + 0.74f * body) * (0.42f - 0.17f * snap);
    // With no snap the late part fades in from 42 to 88 ms; with full snap it does so from 24 to
    // 48 ms.
    const auto clapLateStartMs = 42.0f - 18.0f * snap;
    const auto clapLateRiseMs = 46.0f - 22.0f * snap;
    const auto clapBandScale = clapNoiseWeight * (0.82f + 0.38f * snap);
    const auto clapLateScale = (0.36f + 0.42f * body) * (1.34f - 0.62f * snap) * clapNoiseWeight;
    const auto clapTailScale = 2.55f * std::pow (unit (state.textureAmount), 1.35f) * (0.94f - 0.22f * body) * (0.58f + 0.32f * snap) * 0.48f;
    const auto clapTailMs = 72.0f - 30.0f * snap;
    const auto clapSnapScale = std::pow (snap, 0.62f) * clapNoiseWeight * (0.24f - 0.08f * body);
    const auto clapDrive = 1.34f + 0.36f * snap;
    const auto clapOscSaturation = 0.28f + 0.14f * body;
    const auto clapNoiseSaturation = 0.26f + 0.1f * body;

    for (int i = 0; i < numSamples; ++i)
    {
        // All four advance on every sample, even where the form in use ignores some of them,
        // because the quiet test below reads them all.
        const auto envA = referenceEnvelopes[0].getNextSample();
        const auto envN = referenceEnvelopes[1].getNextSample();
        const auto envF = referenceEnvelopes[2].getNextSample();
        const auto envG = referenceEnvelopes[3].getNextSample();

        // The count is tested before it drops, and the envelope values are already taken, so a
        // gate of 3 gives three gated samples and the release starts with the fourth. A gate of 0
        // or 1 releases after the first. Once released, the count is left alone.
        if (! gateReleased && gateSamplesLeft-- <= 1)
        {
            referenceEnvelopes[0].noteOff();
            referenceEnvelopes[1].noteOff();
            referenceEnvelopes[2].noteOff();
            referenceEnvelopes[3].noteOff();
            gateReleased = true;
        }

        auto sweep = 1.0f;
        if (sweepActive)
        {
            // The floor avoids dividing by a zero duration. A sweep of 24 semitones starts at four
            // times the pitch and falls to exactly 1 at its end.
            const auto x = sweepElapsed / std::max (sweepDuration, 0.0005f);
            const auto y = x < 0.0f ? 1.0f : 1.0f - std::min (x, 1.0f);
            sweep = std::exp2 (std::pow (y, sweepExponent) * sweepSemitones / 12.0f);
        }

        // Noise FM: band-passed looped noise bends the oscillators' phases and frequencies.
        auto phaseOffset = 0.0f, frequencyOffset = 0.0f, cross = 0.0f;
        // Once the level has died away the table read and filter are skipped, and the three
        // offsets stay at zero, which leaves the oscillators unbent.
        if (fmActive && noiseFmLevel > 0.00001f)
        {
            const auto r = readTable (fmNoiseTable.table(), noiseFmPosition);
            const auto y = noiseFmFilter.processSingleSampleRaw (r);
            noiseFmSmoothed += (y - noiseFmSmoothed) * fmSmoothing;
            const auto v = clampSignal (noiseFmSmoothed * noiseFmLevel, -1.0f, 1.0f);
            const auto centre = clampSignal (0.5f * (f1 + f2) * sweep, 120.0f, 2600.0f);

            phaseOffset = clampSignal (noiseFm.phaseOffsetScale * v * fmShaped, -noiseFm.phaseOffsetLimit, noiseFm.phaseOffsetLimit);
            frequencyOffset = clampSignal ((centre * noiseFm.frequencySlope + noiseFm.frequencyOffset) * v * fmShaped,
                                           -noiseFm.frequencyLimit, noiseFm.frequencyLimit);
            cross = clampSignal (noiseFm.crossScale * v * fmShaped, -noiseFm.crossLimit, noiseFm.crossLimit);

            // The step can be many table samples and fractional, so the wrap subtracts the length
            // and keeps the remainder instead of restarting at zero.
            noiseFmPosition += fmReadSpeed;
            while (noiseFmPosition >= (float) noiseLoopLength)
                noiseFmPosition -= (float) noiseLoopLength;
            noiseFmLevel *= noiseFmDecay;
        }

        float noise;
        if (readsTaps)
        {
            const auto tap0 = readTable (tapNoiseTable.table(), tapPositions[0]);
            const auto tap1 = readTable (tapNoiseTable.table(), tapPositions[1]);
            for (size_t t = 0; t < 2; ++t)
            {
                tapPositions[t] += tapRates[t];
                while (tapPositions[t] >= (float) noiseLoopLength)
                    tapPositions[t] -= (float) noiseLoopLength;
            }
            // The tap weights sum to 1, and the smoothing moves 0.34 of the remaining distance
            // each sample, which dulls the noise.
            tapSmoothed += (0.68f * tap0 + 0.32f * tap1 - tapSmoothed) * 0.34f;
            noise = clampSignal (1.08f * tapSmoothed, -1.0f, 1.0f);
        }
        else
        {
            // White and pink both take one random number per sample, and the taps take none. An
            // extra or missing draw would shift all the noise that follows, so two renders could
            // no longer be compared sample by sample.
            const auto white = 2.0f * std::min (random.nextFloat(), 0.9999999f) - 1.0f;
            if (whiteNoise)
            {
                noise = white;
            }
            else
            {
                // A leaky sum that can go well beyond 1: a steady input of 1 would settle at 0.15
                // / 0.015 = 10. mixedNoise is clamped for this reason among others.
                pinkState = 0.15f * white + 0.985f * pinkState;
                noise = pinkState;
            }
        }

        // Both oscillators are read before their phases advance, and the second is offset the
        // opposite way at 0.65 of the strength.
        const auto o2 = waveform (osc2Shape, frac (osc2Phase - 0.65f * phaseOffset));
        const auto o1 = waveform (osc1Shape, frac (osc1Phase + phaseOffset));
        auto o1x = o1, o2x = o2;
        if (fmActive)
        {
            o1x = clampSignal (o1 + std::tanh ((cross + o2) * cross) * noiseFm.crossGain1, -1.0f, 1.0f);
            // This uses the first oscillator as already bent by the line above, so the two lines
            // cannot be swapped. With cross at zero both tanh terms vanish.
            o2x = clampSignal (o2 - std::tanh ((o1x - cross) * cross) * noiseFm.crossGain2, -1.0f, 1.0f);
        }

        auto squares = 0.0f;
        if (isMetal)
        {
            auto sum = 0.0f;
            // Five values of plus or minus 1 are averaged, giving -1 to 1 in steps of 0.4. The
            // phases are read first and advanced afterwards.
            for (auto phase : metalPhases)
                sum += phase < 0.5f ? 1.0f : -1.0f;
            squares = sum / 5.0f;

            const auto step = metalHz * sweep / fs;
            for (size_t k = 0; k < metalPhases.size(); ++k)
            {
                metalPhases[k] += step * metalSquareRatios[k];
                if (metalPhases[k] >= 1.0f)
                    metalPhases[k] -= std::floor (metalPhases[k]);
            }
        }

        // The second oscillator shifts the first one's frequency by up to fmDepth Hz. The floor
        // stops the phase running backwards: 200 Hz with a shift of -900 Hz holds the phase still
        // for that sample.
        osc1Phase += std::max (o2 * fmDepth + f1 * sweep + frequencyOffset, 0.0f) / fs;
        osc2Phase += std::max (f2 * sweep - frequencyOffset * noiseFm.frequencyShare2, 0.0f) / fs;
        if (osc1Phase >= 1.0f)
        {
            osc1Phase -= std::floor (osc1Phase);
            // Sync restarts the second oscillator at exactly 0, dropping any remainder. Between
            // restarts it still wraps by itself in the branch below.
            if (hardSyncOn)
                osc2Phase = 0.0f;
            else if (osc2Phase >= 1.0f)
                osc2Phase -= std::floor (osc2Phase);
        }
        else if (osc2Phase >= 1.0f)
        {
            osc2Phase -= std::floor (osc2Phase);
        }

        auto textureSample = 0.0f;
        // The texture plays once and does not loop. It is read at the nearest earlier sample
        // without interpolation, and two channels are averaged.
        if (texture != nullptr && textureGain > 0.0001f && texturePosition < (double) textureLength)
        {
            const auto channels = texture->getNumChannels();
            const auto length = texture->getNumSamples();
            if (channels <= 0 || length <= 0)
            {
                texture.reset();
                textureSampleRate = 0.0;
                texturePosition = 0.0;
                textureLength = 0;
                textureGain = 0.0f;
                textureIncrement = 1.0;
            }
            else
            {
                const auto k = juce::jlimit (0, length - 1, (int) texturePosition);
                textureSample = channels >= 2 ? 0.5f * (texture->getSample (0, k) + texture->getSample (1, k))
                                              : texture->getSample (0, k);
                textureSample *= textureGain * 1.2995346f;
                texturePosition += textureIncrement;
            }
        }

        const auto mixedNoise = clampSignal (noise * (1.0f - 0.35f * metal) + metal * squares, -1.0f, 1.0f);
        const auto oscMix = o1x * b1 + o2x * b2;
        // The texture joins the oscillator side after the division by norm, so the blends do not
        // change its level.
        auto oscSide = oscMix / norm + textureSample;
        auto noiseSide = mixedNoise * bn / norm;
        auto mono = noiseSide + oscSide;

        if (runsCymbalChain)
        {
            const auto e0 = (float) metalEnvelopes[0].level;
            const auto e1 = (float) metalEnvelopes[1].level;
            const auto e2 = (float) metalEnvelopes[2].level;
            const auto e3 = (float) metalEnvelopes[3].level;

            // The hiss comes from the plain noise, so the squares do not leak into it. The two
            // filters run in series.
            const auto hiss = metalFilters[1].processSingleSampleRaw (metalFilters[0].processSingleSampleRaw (noise));
            auto squareLow = metalFilters[4].processSingleSampleRaw (squares);
            // Both gains that use squareLow contain metal as a factor, so skipping the tanh at
            // zero does not change the result.
            if (metal != 0.0f)
                squareLow = std::tanh (cymbal.squareDrive * squareLow);
            const auto band = metalFilters[2].processSingleSampleRaw (mixedNoise);
            const auto low = metalFilters[3].processSingleSampleRaw (mixedNoise);

            const auto bright = clampSignal (band * cymbalBandGain + cymbalSquareGain * squareLow, -1.0f, 1.0f);
            const auto lowBody = low * cymbalLowGain + squareLow * cymbalSquareLowGain;
            // Envelope 0 shapes the hiss, 1 the bright band and the oscillators, and 2 the low
            // body, while 3 lifts the last three slightly. Dividing by the blend keeps the
            // oscillators' level independent of how far they are turned up.
            const auto sum = cymbalNoiseGain * hiss * e0
                           + (0.7f + 0.24f * e3) * e1 * bright
                           + (0.82f + 0.24f * e3) * e2 * lowBody
                           + (0.92f + 0.16f * e3) * e1 * (oscMix / oscBlendFloor) * cymbalOscWeight;
            const auto saturated = sum + 0.16f * (std::tanh (cymbal.saturationDrive * sum) - sum);
            mono = saturated + (mono - saturated) * cymbalDryShare;
        }

        if (isClap)
        {
            const auto timeMs = 1000.0f * elapsedSeconds;
            float envelope;
            if (burstPrepared && std::isfinite (timeMs))
            {
                const auto soft = clap::getPreparedBurstEnvelopeValue (timeMs, true, burst);
                // Snap fades from the soft burst to the sharp one; at zero the second evaluation
                // would have no weight and is skipped.
                envelope = snap != 0.0f ? soft + (clap::getPreparedBurstEnvelopeValue (timeMs, false, burst) - soft) * snap : soft;
            }
            else
            {
                const auto soft = getClapBurstEnvelopeValue (timeMs, true, state.clapSpread);
                envelope = snap != 0.0f ? soft + (getClapBurstEnvelopeValue (timeMs, false, state.clapSpread) - soft) * snap : soft;
            }

            const auto amp = unit (envA);
            const auto ampSoft = levelPower (amp, 0.9f);
            const auto g0 = limit ((timeMs - clapLateStartMs) / clapLateRiseMs, 0.0f, 1.0f);
            // A smooth step with no corner at either end: a quarter of the way gives about 0.16
            // and halfway gives 0.5.
            const auto lateRise = g0 * g0 * (3.0f - 2.0f * g0);

            // Three separate chains with filters of their own: three in series for the band, two
            // for the low part and two for the highs. Each filter remembers past samples, so all
            // run on every sample.
            const auto bandNoise = clapFilters[2].processSingleSampleRaw (clapFilters[1].processSingleSampleRaw (clapFilters[0].processSingleSampleRaw (mixedNoise)));
            const auto lowNoise = clapFilters[4].processSingleSampleRaw (clapFilters[3].processSingleSampleRaw (mixedNoise));
            const auto highNoise = clapFilters[6].processSingleSampleRaw (clapFilters[5].processSingleSampleRaw (noise));

            const auto oscPart = levelPower (amp, clapOscExponent) * (o1x * clapOsc1Gain + o2x * clapOsc2Gain) * clapOscScale * envelope;
            const auto bandPart = bandNoise * envelope * clapBandScale;
            const auto latePart = lowNoise * ampSoft * lateRise * clapLateScale;
            const auto tailPart = clapTailScale != 0.0f
                                    ? limit (0.12f * envelope + 0.62f * lateRise * ampSoft, 0.0f, 1.0f) * std::exp (-timeMs / clapTailMs) * highNoise * clapTailScale
                                    : 0.0f;
            const auto snapPart = highNoise * envelope * clapSnapScale;

            // Two branches are saturated apart because they are still to be filtered and levelled
            // separately; otherwise the five parts are summed and saturated together.
            if (twoBranches)
            {
                oscSide = oscPart + (std::tanh (clapDrive * oscPart) - oscPart) * clapOscSaturation;
                const auto noisePart = tailPart + latePart + bandPart + snapPart;
                noiseSide = noisePart + (std::tanh (clapDrive * noisePart) - noisePart) * clapNoiseSaturation;
            }
            else
            {
                const auto sum = bandPart + oscPart + snapPart + latePart + tailPart;
                mono = sum + (std::tanh (clapDrive * sum) - sum) * clapOscSaturation;
                // Loud samples are scaled, not cut: 0.9 becomes 0.765.
                if (std::abs (mono) > 0.82f)
                    mono *= 0.85f;
            }
        }

        // Filters follow their envelopes at the full rate; the caches make a settled
        // envelope cost nothing.
        const auto shapedF = levelPower (unit (envF), 0.68f);
        auto signal = 0.0f;
        if (twoBranches || splitFilters)
        {
            if (placement == 0)
            {
                oscSide = shapeBeforeFilters<path> (oscSide, crushHold[0]);
                noiseSide = shapeBeforeFilters<path> (noiseSide, crushHold[1]);
            }

            // Without two branches the noise filter follows the same envelope as the oscillator
            // filter.
            const auto shapedG = twoBranches ? levelPower (unit (envG), 0.68f) : shapedF;
            // With a base of 2000 Hz, a range of 4200 Hz and an envelope of 0.5, shapedF is about
            // 0.62 and the cutoff about 4620 Hz. The limits catch the results of large negative
            // ranges.
            updateReferenceFilter (oscFilter, oscFilterCache, oscMode, juce::jlimit (80.0f, 12000.0f, oscBase + oscRange * shapedF), oscQ);
            updateReferenceFilter (noiseFilter, noiseFilterCache, noiseMode, juce::jlimit (80.0f, 12000.0f, noiseBase + noiseRange * shapedG), noiseQ);
            const auto yo = oscFilter.processSingleSampleRaw (oscSide);
            const auto yn = noiseFilter.processSingleSampleRaw (noiseSide);

            auto go = bodyLevel * levelPower (unit (envA), ampExponent) * ampGain;
            if (twoBranches)
            {
                auto gn = bodyLevel * levelPower (unit (envN), ampExponent) * ampGain;
                if (isClap)
                {
                    go = limit (go * clapGain, 0.0f, 1.45f);
                    gn = limit (gn * clapGain, 0.0f, 1.45f);
                }
                signal = yo * go + yn * gn;
            }
            else
            {
                // Here both filtered signals share the oscillators' amplitude, so envN does not
                // affect the level.
                signal = (yo + yn) * go;
            }
        }
        else
        {
            if (placement == 0)
                mono = shapeBeforeFilters<path> (mono, crushHold[0]);

            updateReferenceFilter (oscFilter, oscFilterCache, oscMode, juce::jlimit (80.0f, 12000.0f, oscBase + oscRange * shapedF), oscQ);
            const auto y = oscFilter.processSingleSampleRaw (mono);

            auto go = bodyLevel * levelPower (unit (envA), ampExponent) * ampGain;
            if (isClap)
                go = limit (go * clapGain, 0.0f, 1.45f);
            signal = y * go;
        }

        if (placement == 1)
            signal = shapeAfterFilters<path> (signal);

        const auto boost = 1.0f + punchLevel * punchDepth;
        if (chokeActive)
        {
            // The gain falls in a straight line. The voice ends on the sample where it reaches
            // zero, without writing that sample or the rest of the block.
            chokeGain = std::max (chokeGain - chokeStep, 0.0f);
            if (chokeGain == 0.0f)
            {
                active = false;
                return;
            }
        }

        const auto out = signal * boost * levelGain * outputGain * chokeGain;
        // Samples are added, not stored, so voices can share a buffer; the caller has to clear it
        // first.
        left[i] += panLeft * out;
        if (right != nullptr)
            right[i] += panRight * out;

        // The decays are applied after the output, so the first sample of a hit sounds at the full
        // starting levels.
        bodyLevel *= bodyDecay;
        punchLevel *= punchDecay;
        if (runsCymbalChain)
            for (auto& e : metalEnvelopes)
                e.level *= e.coefficient;
        elapsedSeconds += secondsPerSample;
        if (sweepActive)
        {
            sweepElapsed += secondsPerSample;
            // Clearing the flag fixes the pitch factor at exactly 1 and lets the quiet test pass,
            // which a running sweep blocks.
            if (sweepElapsed >= sweepDuration)
                sweepActive = false;
        }

        const auto quiet = bodyLevel < 0.0005f && envA < 0.0005f && envN < 0.0005f && envF < 0.0005f && envG < 0.0005f && ! sweepActive;
        if (quiet)
        {
            ++quietRun;
            if (std::abs (out) <= 0.000001f)
            {
                // The 64th quiet sample in a row at or below one millionth ends the voice; a
                // single louder one restarts this count.
                if (++silentRun > 63)
                {
                    active = false;
                    return;
                }
            }
            else
            {
                silentRun = 0;
            }

            // This count ignores the output level, so it ends a voice whose output never settles,
            // such as one that is not a number, for which the test above always fails.
            if (quietRun >= quietLimit)
            {
                active = false;
                return;
            }
        }
        else
        {
            // Both runs must be unbroken, so any sample that is not quiet starts them again.
            silentRun = 0;
            quietRun = 0;
        }

        // Once the envelopes that carry the output are at zero (idle, or holding a sustain of zero)
        // every later sample is exactly zero, unless a crush after the filters still holds a value.
        const auto holdsASample = placement == 1 && crushEnabled && holdEnabled
                               && crushHold[0].holdCounter > 0 && crushHold[0].heldSample != 0.0f;
        // The comparison is with exact zero, since a merely small envelope still produces output.
        // envN matters just for two branches, the one form where it scales the signal. The current
        // sample has already been mixed in.
        if (endsWhenSilent && envA == 0.0f && (! twoBranches || envN == 0.0f) && ! holdsASample)
        {
            active = false;
            return;
        }
    }
}
} // namespace tamzo::test
