#include "voice/DrumSynthVoice.h"

#include "voice/VoiceDsp.h"
#include "voice/VoiceMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tamzo
{
using namespace voicedsp;

namespace
{
// What the render loop takes from the voice type; rows in voice order, the last row for any
// other type.
struct LoopConstants
{
    float envelopeBias;  // added to the filter envelope amount, so a centred amount opens the filter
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

constexpr float metalSquareRatios[5] = { 1.0f, 1.34f, 1.71f, 2.23f, 2.89f };

int filterModeFor (int setting) noexcept { return juce::jlimit (0, 2, setting); }
float filterQFor (float resonance) noexcept { return 0.35f + 0.79999995f * unit (resonance); }

// floor and round as the library computes them, written out without branches so that they
// stay inline and vectorise: below 2^23 a float has a fraction to drop, above it is whole.
[[gnu::always_inline]] inline float truncated (float x) noexcept { return std::copysign ((float) (int) limit (x, -8388608.0f, 8388608.0f), x); }

[[gnu::always_inline]] inline float floorOf (float x) noexcept
{
    const auto t = truncated (x);
    const auto f = t > x ? t - 1.0f : t;
    return std::abs (x) < 8388608.0f ? f : x;
}

[[gnu::always_inline]] inline float roundHalfAwayOf (float x) noexcept
{
    const auto t = truncated (x);
    const auto r = std::abs (x - t) >= 0.5f ? t + std::copysign (1.0f, x) : t;
    return std::abs (x) < 8388608.0f ? r : x;
}

// x / d, or x times d's reciprocal where the policy allows it.
template <typename Math>
inline float divide (float x, float d, float inverse) noexcept
{
    if constexpr (Math::reciprocals)
        return x * inverse;
    else
        return x / d;
}

inline float frac (float x) noexcept { return x - floorOf (x); }

// An envelope level (0..1) to a positive power; a level at rest stays 0.
template <typename Math>
[[gnu::always_inline]] inline float levelPower (float level, float exponent) noexcept { return level > 0.0f ? Math::levelPower (level, exponent) : 0.0f; }

template <typename Math>
inline float waveform (int shape, float phase) noexcept
{
    switch (shape)
    {
        case 0:  return 2.0f * phase - 1.0f;
        case 1:  return Math::sinTurns (phase);
        case 2:  return phase < 0.5f ? 1.0f : -1.0f;
        case 3:  return 1.0f - 4.0f * std::abs (phase - 0.5f);
        default: return 0.0f;
    }
}

// Linear interpolation in a looped table; the wrap from the last sample to the first is smooth.
inline float readTable (const NoiseLoopTable& table, float position) noexcept
{
    const auto k = juce::jlimit (0, noiseLoopLength - 1, (int) position);
    const auto a = table[(size_t) k];
    const auto b = table[(size_t) ((k + 1) & (noiseLoopLength - 1))];
    return a + (b - a) * (position - (float) k);
}

// A JUCE filter's coefficients and history in locals, stepped with JUCE's own arithmetic
// (outputs within 1e-8 of zero snap to zero, so a decaying filter reaches silence).
struct Biquad
{
    // Left unset: the banks of a voice that does not run them are never read.
    float b0, b1, b2, a1, a2;
    float z1, z2;

    void setCoefficients (const float (&c)[5]) noexcept
    {
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    juce::IIRCoefficients coefficients() const noexcept
    {
        juce::IIRCoefficients c;
        c.coefficients[0] = b0;
        c.coefficients[1] = b1;
        c.coefficients[2] = b2;
        c.coefficients[3] = a1;
        c.coefficients[4] = a2;
        return c;
    }

    // Each output waits on the one before, so the feedback products are formed from the raw
    // output while the snap test runs, and the test then picks them or the products with 0
    // (signed as the coefficient's): the same values, a few cycles sooner.
    [[gnu::always_inline]] float step (float x) noexcept
    {
        const auto raw = b0 * x + z1;
        const auto kept = std::abs (raw) > 1.0e-8f;
        const auto feedback1 = kept ? a1 * raw : a1 * 0.0f;
        const auto feedback2 = kept ? a2 * raw : a2 * 0.0f;
        z1 = b1 * x - feedback1 + z2;
        z2 = b2 * x - feedback2;
        return kept ? raw : 0.0f;
    }
};

// JUCE keeps a filter's history to itself; a pointer to the protected member, formed in a
// derived class, reads and writes it on any filter of that kind.
template <typename Mutex>
struct FilterHistory : juce::IIRFilterBase<Mutex>
{
    static float juce::IIRFilterBase<Mutex>::* first() noexcept { return &FilterHistory::v1; }
    static float juce::IIRFilterBase<Mutex>::* second() noexcept { return &FilterHistory::v2; }
};

template <typename Mutex>
Biquad loadFilter (const juce::IIRFilterBase<Mutex>& filter) noexcept
{
    Biquad b;
    b.setCoefficients (filter.getCoefficients().coefficients);
    b.z1 = filter.*FilterHistory<Mutex>::first();
    b.z2 = filter.*FilterHistory<Mutex>::second();
    return b;
}

template <typename Mutex>
void storeHistory (juce::IIRFilterBase<Mutex>& filter, const Biquad& b) noexcept
{
    filter.*FilterHistory<Mutex>::first() = b.z1;
    filter.*FilterHistory<Mutex>::second() = b.z2;
}

constexpr int chunkLength = 64;

// A filter whose cutoff follows an envelope, redesigned for every sample whose cutoff differs
// from the design in place (the cache of updateFilterForMode): an unchanged design keeps
// whatever coefficients the filter holds. The designs of a run of samples are computed together,
// one per sample from the first that needs one, which gives the same coefficients, since
// equal cutoffs give equal designs.
template <typename Math>
struct FollowingFilter
{
    Biquad filter;
    DrumSynthVoice::FilterUpdateCache cache;
    bool redesigned = false;
    voicemath::Designs<chunkLength> designs; // left unset: every entry is designed before it is read

    FollowingFilter (const Biquad& loaded, const DrumSynthVoice::FilterUpdateCache& cached) noexcept : filter (loaded), cache (cached) {}

    [[gnu::always_inline]] void run (int mode, float q, const float* cutoff, const float* x, float* y, int n, double sampleRate) noexcept
    {
        auto first = 0;
        if (cache.valid && cache.mode == mode && cache.q == q)
            while (first < n && cutoff[first] == cache.cutoff)
                ++first;

        // Stepped in a copy: y could point anywhere for all the compiler knows, so the history
        // of a filter it can reach through y would go through memory at every sample.
        auto f = filter;
        for (int i = 0; i < first; ++i)
            y[i] = f.step (x[i]);

        if (first < n)
        {
            Math::designAll (mode, sampleRate, cutoff, q, designs, first, n);
            for (int i = first; i < n; ++i)
                y[i] = stepWithDesign (f, i, x[i]);

            cache = { mode, cutoff[n - 1], q, true };
            redesigned = true;
        }
        filter = f;
    }

    // The same designs, one per sample, for a filter run beside another by runTogether.
    [[gnu::always_inline]] void designEach (int mode, float q, const float* cutoff, int n, double sampleRate) noexcept
    {
        auto first = 0;
        if (cache.valid && cache.mode == mode && cache.q == q)
            while (first < n && cutoff[first] == cache.cutoff)
                ++first;

        for (int i = 0; i < first; ++i)
        {
            designs.b0[i] = filter.b0;
            designs.b1[i] = filter.b1;
            designs.b2[i] = filter.b2;
            designs.a1[i] = filter.a1;
            designs.a2[i] = filter.a2;
        }

        if (first == n)
            return;

        Math::designAll (mode, sampleRate, cutoff, q, designs, first, n);
        cache = { mode, cutoff[n - 1], q, true };
        redesigned = true;
    }

    [[gnu::always_inline]] float stepWithDesign (Biquad& f, int i, float x) const noexcept
    {
        f.b0 = designs.b0[i];
        f.b1 = designs.b1[i];
        f.b2 = designs.b2[i];
        f.a1 = designs.a1[i];
        f.a2 = designs.a2[i];
        return f.step (x);
    }
};

// Two following filters stepped in one loop: each sample waits on the one before through a
// filter's feedback, so two filters side by side take hardly longer than one.
template <typename Math>
[[gnu::always_inline]] inline void runTogether (FollowingFilter<Math>& a, int modeA, float qA, const float* cutoffA, const float* xA, float* yA,
                                                FollowingFilter<Math>& b, int modeB, float qB, const float* cutoffB, const float* xB, float* yB,
                                                int n, double sampleRate) noexcept
{
    a.designEach (modeA, qA, cutoffA, n, sampleRate);
    b.designEach (modeB, qB, cutoffB, n, sampleRate);
    auto fa = a.filter, fb = b.filter;
    for (int i = 0; i < n; ++i)
    {
        yA[i] = a.stepWithDesign (fa, i, xA[i]);
        yB[i] = b.stepWithDesign (fb, i, xB[i]);
    }
    a.filter = fa;
    b.filter = fb;
}

// The dirt stages with the parameters of the last trigger.
template <typename Math>
struct DirtStages
{
    float fuzzInputGain, fuzzMix, fuzzCompensation, fuzzAsymmetry, fuzzHardBlend, fuzzHardGain, fuzzMakeup;
    float driveInputGain, driveMix, driveCompensation, driveAsymmetry, driveMakeup;
    bool crushEnabled, holdEnabled;
    float crushLevels, crushErrorGain, crushMix;
    int holdLength;

    float fuzzThreshold = 1.0f - 0.42f * fuzzHardBlend;
    float inverseThreshold = 1.0f / fuzzThreshold;
    float inverseLevels = 1.0f / crushLevels;

    [[gnu::always_inline]] float quantise (float x) const noexcept
    {
        const auto q = divide<Math> (roundHalfAwayOf (x * crushLevels), crushLevels, inverseLevels);
        const auto y = ((q - x) * crushErrorGain + q - x) * crushMix + x;
        return clampSignal (y, -1.2f, 1.2f);
    }

    // The sample the crush quantises: the one it holds, or a new one to hold.
    [[gnu::always_inline]] float hold (float x, DrumSynthVoice::CrushHoldSlot& slot) const noexcept
    {
        if (slot.holdCounter >= 1)
        {
            --slot.holdCounter;
            return slot.heldSample;
        }

        slot.heldSample = x;
        slot.holdCounter = holdLength;
        return x;
    }

    template <bool withHardClip>
    [[gnu::always_inline]] float fuzz (float x) const noexcept
    {
        const auto g = fuzzInputGain * x * (x >= 0.0f ? 1.0f + fuzzAsymmetry : 1.0f - fuzzAsymmetry);
        auto w = g / (std::abs (g) + 1.0f);

        if constexpr (withHardClip)
        {
            const auto h = divide<Math> (clampSignal (fuzzHardGain * g, -fuzzThreshold, fuzzThreshold), fuzzThreshold, inverseThreshold);
            w = (h - w) * fuzzHardBlend + w;
        }

        return clampSignal ((w * fuzzCompensation * fuzzMakeup - x) * fuzzMix + x, -1.2f, 1.2f);
    }

    [[gnu::always_inline]] float drive (float x) const noexcept
    {
        const auto g = driveInputGain * x * (x >= 0.0f ? 1.0f + driveAsymmetry : 1.0f - driveAsymmetry);
        const auto c = std::abs (g) < 1.0f ? g - divide<Math> (g * g * g, 3.0f, 1.0f / 3.0f) : std::copysign (2.0f / 3.0f, g);
        return (c * driveCompensation * driveMakeup - x) * driveMix + x;
    }

    template <dirt::Path path>
    [[gnu::always_inline]] float fuzzAndDrive (float x) const noexcept
    {
        if constexpr (path == dirt::Path::fuzz)
            return fuzz<true> (x);
        else if constexpr (path == dirt::Path::drive)
            return clampSignal (drive (x), -1.2f, 1.2f);
        else if constexpr (path == dirt::Path::fuzzDrive)
            return drive (fuzz<true> (x)); // the fuzz has bounded it already
        else if constexpr (path == dirt::Path::lightFuzzDrive)
            return drive (fuzz<false> (x));
        else
            return x;
    }

    // The whole stage over a run of samples: crush first, then fuzz and drive. Only the hold
    // makes the crush a recurrence. After the filters a sample that is exactly 0 skips fuzz
    // and drive.
    template <dirt::Path path, bool afterFilters>
    [[gnu::always_inline]] void shape (float* x, int n, DrumSynthVoice::CrushHoldSlot& slot) const noexcept
    {
        if (crushEnabled && holdEnabled)
        {
            // The hold alone is the recurrence; the quantiser then runs over the run as a whole.
            for (int i = 0; i < n; ++i)
                x[i] = hold (x[i], slot);
            for (int i = 0; i < n; ++i)
                x[i] = quantise (x[i]);
        }
        else if (crushEnabled)
        {
            slot = { x[n - 1], 0 };
            for (int i = 0; i < n; ++i)
                x[i] = quantise (x[i]);
        }

        if constexpr (path != dirt::Path::none)
            for (int i = 0; i < n; ++i)
                x[i] = afterFilters && x[i] == 0.0f ? x[i] : fuzzAndDrive<path> (x[i]);
    }
};

// The clap's burst envelope from its prepared offsets, as clap::getPreparedBurstEnvelopeValue
// computes it.
struct BurstShape
{
    float attackMs, fallMs, exponent;
    float amplitudes[4];
};

constexpr BurstShape softBurst { 2.9f, 34.0f, 1.08f, { 0.86f, 0.78f, 0.64f, 0.46f } };
constexpr BurstShape tightBurst { 0.85f, 9.5f, 2.35f, { 1.0f, 0.78f, 0.56f, 0.32f } };

template <typename Math>
[[gnu::always_inline]] inline float burst (const BurstShape& shape, float u) noexcept
{
    const auto rise = std::clamp (divide<Math> (u, shape.attackMs, 1.0f / shape.attackMs), 0.0f, 1.0f);
    const auto fall = std::max (0.0f, 1.0f - divide<Math> (u - shape.attackMs, shape.fallMs, 1.0f / shape.fallMs));
    const auto fallen = fall > 0.0f ? Math::levelPower (fall, shape.exponent) : 0.0f;
    return ((u < 0.0f) | (u > shape.attackMs + shape.fallMs)) ? 0.0f : (u <= shape.attackMs ? rise : fallen);
}

template <typename Math>
[[gnu::always_inline]] inline float burstEnvelope (float timeMs, const BurstShape& shape, const clap::PreparedBurstEnvelope& p) noexcept
{
    return shape.amplitudes[0] * burst<Math> (shape, timeMs - p.offset1)
         + shape.amplitudes[1] * burst<Math> (shape, timeMs - p.offset2Ms)
         + shape.amplitudes[2] * p.factor3 * burst<Math> (shape, timeMs - p.offset3Ms)
         + shape.amplitudes[3] * p.factor4 * burst<Math> (shape, timeMs - p.offset4Ms);
}

// An oscillator's waveform over a run of phases, each moved by its offset times the scale;
// one loop per shape.
template <typename Math>
[[gnu::always_inline]] inline void fillOscillator (int shape, const float* phase, const float* offset, float offsetScale, float* out, int n) noexcept
{
    switch (shape)
    {
        case 0:
            for (int i = 0; i < n; ++i)
                out[i] = 2.0f * frac (phase[i] + offsetScale * offset[i]) - 1.0f;
            break;
        case 1:
            for (int i = 0; i < n; ++i)
                out[i] = Math::sinTurns (frac (phase[i] + offsetScale * offset[i]));
            break;
        case 2:
            for (int i = 0; i < n; ++i)
                out[i] = frac (phase[i] + offsetScale * offset[i]) < 0.5f ? 1.0f : -1.0f;
            break;
        case 3:
            for (int i = 0; i < n; ++i)
                out[i] = 1.0f - 4.0f * std::abs (frac (phase[i] + offsetScale * offset[i]) - 0.5f);
            break;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = 0.0f;
            break;
    }
}

// An envelope's levels (0..1) to a power. An envelope often ends a chunk holding one level (a
// sustain, or 0 once it has ended): the power of that level is computed once and copied, since the
// same input gives the same power.
template <typename Math>
[[gnu::always_inline]] inline void levelPowers (const float* levels, float exponent, float* out, int n) noexcept
{
    auto held = n - 1;
    while (held > 0 && levels[held - 1] == levels[n - 1])
        --held;

    for (int i = 0; i <= held; ++i)
        out[i] = levelPower<Math> (unit (levels[i]), exponent);
    for (int i = held + 1; i < n; ++i)
        out[i] = out[held];
}

// The four cymbal envelopes' levels, which decay side by side.
using Doubles = double __attribute__ ((vector_size (32)));

// What stage 1 moves on at every sample besides the envelopes.
struct StageClocks
{
    float body, punch, choke, elapsed, sweepTime;
    int sweepIndex;
    bool sweepOn;
    Doubles metal;
};

// The four envelopes stepped side by side, one vector operation for the four levels and one test
// of their bounds per sample; an envelope that reaches a bound moves on by its own code.
struct EnvelopeQuad
{
    using Floats = float __attribute__ ((vector_size (16)));
    using Masks = int __attribute__ ((vector_size (16)));

    VoiceEnvelope* envelopes[4];
    Floats level {}, step {}, upper {}, lower {};

    EnvelopeQuad (VoiceEnvelope& a, VoiceEnvelope& b, VoiceEnvelope& c, VoiceEnvelope& d) noexcept : envelopes { &a, &b, &c, &d }
    {
        load();
    }

    void loadOne (int k) noexcept
    {
        const auto s = envelopes[k]->segment();
        level[k] = s.level;
        step[k] = s.step;
        upper[k] = s.upper;
        lower[k] = s.lower;
    }

    void load() noexcept
    {
        for (int k = 0; k < 4; ++k)
            loadOne (k);
    }

    void store() noexcept
    {
        for (int k = 0; k < 4; ++k)
            envelopes[k]->takeSteppedLevel (level[k]);
    }

    [[gnu::always_inline]] static bool anyEnded (Floats levels, Floats upperBounds, Floats lowerBounds) noexcept
    {
        const Masks ended = (levels >= upperBounds) | (levels <= lowerBounds);
        long long halves[2];
        std::memcpy (halves, &ended, sizeof (halves));
        return __builtin_expect ((halves[0] | halves[1]) != 0, 0);
    }

    [[gnu::always_inline]] Floats next() noexcept
    {
        level += step;
        if (anyEnded (level, upper, lower))
        {
            const Masks ended = (level >= upper) | (level <= lower);
            for (int k = 0; k < 4; ++k)
                if (ended[k] != 0)
                {
                    const auto settled = envelopes[k]->endStageAt (level[k]);
                    loadOne (k);
                    level[k] = settled;
                }
        }
        return level;
    }

    void noteOff() noexcept
    {
        store();
        for (auto* envelope : envelopes)
            envelope->noteOff();
        load();
    }
};

// Everything a chunk of samples carries from stage to stage.
struct Chunk
{
    float envA[chunkLength], envN[chunkLength], envF[chunkLength], envG[chunkLength];
    float sweepTime[chunkLength], sweep[chunkLength];
    int sweepIndex[chunkLength];
    bool sweepOn[chunkLength], quiet[chunkLength];
    float elapsed[chunkLength];
    float body[chunkLength], punch[chunkLength], choke[chunkLength];
    float e0[chunkLength], e1[chunkLength], e2[chunkLength], e3[chunkLength];
    float phaseOffset[chunkLength], frequencyOffset[chunkLength], cross[chunkLength];
    float noise[chunkLength], squares[chunkLength];
    float phase1[chunkLength], o1[chunkLength], o2[chunkLength];
    float texture[chunkLength];
    float o1x[chunkLength], o2x[chunkLength];
    float mixedNoise[chunkLength], oscMix[chunkLength];
    float oscSide[chunkLength], noiseSide[chunkLength], mono[chunkLength];
    float work[5][chunkLength];
    float gainA[chunkLength], gainN[chunkLength];
    float cutoffOsc[chunkLength], cutoffNoise[chunkLength];
    float signal[chunkLength], out[chunkLength];
};
} // namespace

template <typename Math>
[[gnu::always_inline]] inline void DrumSynthVoice::renderPaths (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! active || buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    jassert (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples());

    switch (dirtPath)
    {
        case dirt::Path::none:           renderTopology<dirt::Path::none, Math> (buffer, startSample, numSamples); break;
        case dirt::Path::fuzz:           renderTopology<dirt::Path::fuzz, Math> (buffer, startSample, numSamples); break;
        case dirt::Path::drive:          renderTopology<dirt::Path::drive, Math> (buffer, startSample, numSamples); break;
        case dirt::Path::fuzzDrive:      renderTopology<dirt::Path::fuzzDrive, Math> (buffer, startSample, numSamples); break;
        case dirt::Path::lightFuzzDrive: renderTopology<dirt::Path::lightFuzzDrive, Math> (buffer, startSample, numSamples); break;
        default: break;
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define TAMZO_WIDE_VECTORS 1
#else
 #define TAMZO_WIDE_VECTORS 0
#endif

namespace
{
// Asked once at start-up, so the audio thread only reads a flag.
const bool processorHasWideVectors = []
{
   #if TAMZO_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
   #else
    return false;
   #endif
}();
} // namespace

bool DrumSynthVoice::wideVectorsAvailable() noexcept { return processorHasWideVectors; }

void DrumSynthVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (processorHasWideVectors)
        renderWithWideVectors (buffer, startSample, numSamples);
    else
        renderWith<voicemath::Fast> (buffer, startSample, numSamples);
}

template <typename Math>
void DrumSynthVoice::renderWith (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    renderPaths<Math> (buffer, startSample, numSamples);
}

// The loop is inlined here whole and compiled again for the wider vectors. The compiler is not
// given fused multiply-adds, which would round differently.
#if TAMZO_WIDE_VECTORS
[[gnu::target ("avx2")]]
#endif
void DrumSynthVoice::renderWithWideVectors (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    renderPaths<voicemath::Fast> (buffer, startSample, numSamples);
}

template <dirt::Path path, typename Math>
[[gnu::always_inline]] inline void DrumSynthVoice::renderTopology (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Audio thread: nothing here allocates or locks. Everything that depends only on the
    // settings is worked out first; the running state lives in locals until the end.
    auto* const left = buffer.getWritePointer (0, startSample);
    auto* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    const auto type = voiceType;
    const auto& loop = rowFor (loopConstants, type);
    const auto isMetal = isMetalType (type);
    const auto isClap = type == 4;
    const auto runsCymbalChain = isCymbalType (type) && ! state.useLegacyCymbalDSP;
    const auto& noiseFm = type == 1 ? snareNoiseFm : otherNoiseFm;

    auto metal = isMetal ? unit (state.metalAmount) : 0.0f;
    const auto fmAmount = isTextureType (type) ? unit (state.noiseFmAmount) : 0.0f;
    const auto fmActive = fmAmount > 0.0001f;

    auto b1 = unit (state.blendOsc1);
    auto b2 = unit (state.blendOsc2);
    auto bn = unit (state.blendNoise);
    auto fmDepth = 900.0f * state.fmAmount;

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
        bn = limit (1.18f * bn + 0.08f, 0.0f, 1.2f);
        metal *= 0.8f;
        fmDepth *= 0.45f;
        cutoffBase = std::max (2400.0f, filterBaseCutoff);
        levelConstant = 0.5706f;
    }
    const auto levelGain = levelConstant * outputTrim;

    const auto norm = std::max (0.3f, b1 + b2 + bn);
    const auto oscBlend = unit (b1 + b2);
    const auto oscShare = unit (oscBlend / std::max (oscBlend + bn, 0.001f));
    const auto noiseShare = unit (bn / std::max (oscBlend + bn, 0.001f));
    const auto oscBlendFloor = std::max (oscBlend, 0.001f);
    const auto inverseNorm = 1.0f / norm;
    const auto inverseOscBlendFloor = 1.0f / oscBlendFloor;

    // The bias makes a centred envelope amount open the filter by a per-type share of
    // the way to 12 kHz.
    const auto envelopeAmount = 2.0f * (unit (state.filterEnvAmount) - 0.5f) + loop.envelopeBias;
    const auto envelopeSign = envelopeAmount >= 0.0f ? 1.0f : -1.0f;
    const auto envelopeDepth = std::abs (limit (envelopeAmount, -1.5f, 2.0f));
    const auto oscBase = splitFilters ? snareBaseCutoffs[0] : cutoffBase;
    const auto noiseBase = splitFilters ? snareBaseCutoffs[1] : cutoffBase;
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
    const auto hardSyncOn = state.hardSync == 0;
    const auto readsTaps = (type == 1 || isClap) && state.noiseType == 2;
    const auto whiteNoise = state.noiseType == 0;
    const auto sweepExponent = 3.0f - 2.7f * sweepCurve;
    const auto sweepDivisor = std::max (sweepDuration, 0.0005f);
    const auto placement = state.dirtPlacement;

    // The cymbal chain.
    const auto& cymbal = cymbalConstantsFor (type);
    const auto cymbalOscWeight = cymbal.oscWeightSlope * oscShare + cymbal.oscWeightOffset;
    const auto cymbalNoiseGain = cymbal.noiseBandGain * (0.92f + 0.16f * metalDetune[0]) * (1.02f * noiseShare + 0.04f);
    const auto cymbalBandGain = ((1.0f - 0.18f * metal) * 1.02f + 0.36f) * noiseShare;
    const auto cymbalSquareGain = (0.62f * metalDetune[3] + 0.18f) * metal * (0.3f * noiseShare + 0.7f);
    const auto cymbalLowGain = 1.08f * noiseShare;
    const auto cymbalSquareLowGain = cymbal.squareWeight * metal * 0.92f;
    const auto cymbalDryShare = 0.22f + 0.12f * std::max (oscShare, noiseShare);

    // The clap.
    const auto body = unit (state.clapBody);
    const auto snap = unit (state.clapSnap);
    const auto burstOffsets = clap::prepareBurstEnvelope (state.clapSpread);
    float clapGain = 0.0f, clapOscExponent = 0.0f, clapOsc1Gain = 0.0f, clapOsc2Gain = 0.0f, clapOscScale = 0.0f;
    float clapLateStartMs = 0.0f, clapLateRiseMs = 0.0f, clapBandScale = 0.0f, clapLateScale = 0.0f, clapTailScale = 0.0f;
    float clapTailMs = 0.0f, clapSnapScale = 0.0f, clapDrive = 0.0f, clapOscSaturation = 0.0f, clapNoiseSaturation = 0.0f;
    if (isClap)
    {
        const auto clapNoiseWeight = (unit (state.blendNoise) * (0.96f + 0.12f * snap) + 0.1f) * (state.noiseType == 2 ? 0.88f : 1.0f);
        clapGain = (1.0f + 0.02f * body) * (1.08f - 0.1f * snap);
        clapOscExponent = 1.18f - 0.7f * body;
        clapOsc1Gain = 0.95f * std::pow (body, 0.72f) + 0.03f;
        clapOsc2Gain = std::pow (b2, 0.55f) * (1.35f + 0.5f * snap);
        clapOscScale = (0.68f + 0.74f * body) * (0.42f - 0.17f * snap);
        clapLateStartMs = 42.0f - 18.0f * snap;
        clapLateRiseMs = 46.0f - 22.0f * snap;
        clapBandScale = clapNoiseWeight * (0.82f + 0.38f * snap);
        clapLateScale = (0.36f + 0.42f * body) * (1.34f - 0.62f * snap) * clapNoiseWeight;
        clapTailScale = 2.55f * std::pow (unit (state.textureAmount), 1.35f) * (0.94f - 0.22f * body) * (0.58f + 0.32f * snap) * 0.48f;
        clapTailMs = 72.0f - 30.0f * snap;
        clapSnapScale = std::pow (snap, 0.62f) * clapNoiseWeight * (0.24f - 0.08f * body);
        clapDrive = 1.34f + 0.36f * snap;
        clapOscSaturation = 0.28f + 0.14f * body;
        clapNoiseSaturation = 0.26f + 0.1f * body;
    }
    const auto inverseLateRiseMs = isClap ? 1.0f / clapLateRiseMs : 0.0f;
    const auto inverseTailMs = isClap ? 1.0f / clapTailMs : 0.0f;

    const DirtStages<Math> dirt { fuzzInputGain, fuzzMix, fuzzCompensation, fuzzAsymmetry, fuzzHardBlend, fuzzHardGain, fuzzMakeup,
                            driveInputGain, driveMix, driveCompensation, driveAsymmetry, driveMakeup,
                            crushEnabled, holdEnabled, crushLevels, crushErrorGain, crushMix, holdLength };

    // A texture without a channel or a sample is dropped where the loop would first read it.
    if (texture != nullptr && textureGain > 0.0001f && texturePosition < (double) textureLength
        && (texture->getNumChannels() <= 0 || texture->getNumSamples() <= 0))
    {
        texture.reset();
        textureSampleRate = 0.0;
        texturePosition = 0.0;
        textureLength = 0;
        textureGain = 0.0f;
        textureIncrement = 1.0;
    }

    const auto* textureLeft = texture != nullptr && texture->getNumChannels() > 0 ? texture->getReadPointer (0) : nullptr;
    const auto* textureRight = texture != nullptr && texture->getNumChannels() >= 2 ? texture->getReadPointer (1) : nullptr;
    const auto textureSamples = texture != nullptr ? texture->getNumSamples() : 0;
    const auto textureScale = textureGain * 1.2995346f;
    const auto playsTexture = textureLeft != nullptr && textureGain > 0.0001f;

    const auto& fmTable = fmNoiseTable.table();
    const auto& tapTable = tapNoiseTable.table();

    // The running state, in locals.
    auto amp = ampEnvelope, noiseAmp = noiseAmpEnvelope, filterEnv = filterEnvelope, noiseFilterEnv = noiseFilterEnvelope;
    auto released = gateReleased;
    auto gateLeft = gateSamplesLeft;
    auto sweepOn = sweepActive;
    auto sweepTime = sweepElapsed;
    auto sweepIndex = sweepSamples;
    const SweepShape sweepShape { secondsPerSample, sweepDivisor, sweepExponent, sweepSemitones };
    if (! (sweepShape == sweepMemoryShape))
    {
        sweepMemoryShape = sweepShape;
        sweepMemoryFilled = 0;
    }
    auto sweepFilled = sweepMemoryFilled;
    auto elapsed = elapsedSeconds;
    auto bodyNow = bodyLevel;
    auto punchNow = punchLevel;
    double metalLevels[4] = { metalEnvelopes[0].level, metalEnvelopes[1].level, metalEnvelopes[2].level, metalEnvelopes[3].level };
    auto chokeNow = chokeGain;
    auto fmPosition = noiseFmPosition;
    auto fmLevel = noiseFmLevel;
    auto fmSmoothed = noiseFmSmoothed;
    auto fmFilter = loadFilter (noiseFmFilter);
    auto seed = random.getSeed();
    auto pink = pinkState;
    float taps[2] = { tapPositions[0], tapPositions[1] };
    auto tapMix = tapSmoothed;
    float squarePhases[5] = { metalPhases[0], metalPhases[1], metalPhases[2], metalPhases[3], metalPhases[4] };
    auto phase1 = osc1Phase;
    auto phase2 = osc2Phase;
    auto texturePlace = texturePosition;
    Biquad metalBank[5], clapBank[7];
    if (runsCymbalChain)
        for (size_t k = 0; k < 5; ++k)
            metalBank[k] = loadFilter (metalFilters[k]);
    if (isClap)
        for (size_t k = 0; k < 7; ++k)
            clapBank[k] = loadFilter (clapFilters[k]);
    FollowingFilter<Math> oscSideFilter { loadFilter (oscFilter), oscFilterCache };
    FollowingFilter<Math> noiseSideFilter { loadFilter (noiseFilter), noiseFilterCache };
    auto holds = crushHold;
    auto silent = silentRun;
    auto quietCount = quietRun;
    auto stillActive = true;

    Chunk c;
    auto done = 0;

    while (done < numSamples && stillActive)
    {
        // The older end test ends a voice after a run of quiet samples; a chunk never reaches
        // past the first sample at which that run could be complete.
        auto n = std::min ({ chunkLength, numSamples - done, chunkLength - silent, quietLimit - quietCount });
        n = std::max (n, 1);

        // Stage 1, one sample after another: envelopes, gate, choke, decays and clocks.
        auto chokeEnds = false, envelopesSilent = false, anySweep = false;
        EnvelopeQuad envelopes { amp, noiseAmp, filterEnv, noiseFilterEnv };

        auto clocksNow = [&]
        {
            return StageClocks { bodyNow, punchNow, chokeNow, elapsed, sweepTime, sweepIndex, sweepOn,
                                 { metalLevels[0], metalLevels[1], metalLevels[2], metalLevels[3] } };
        };
        auto keepClocks = [&] (const StageClocks& k)
        {
            bodyNow = k.body;
            punchNow = k.punch;
            chokeNow = k.choke;
            elapsed = k.elapsed;
            sweepTime = k.sweepTime;
            sweepIndex = k.sweepIndex;
            sweepOn = k.sweepOn;
            for (size_t e = 0; e < 4; ++e)
                metalLevels[e] = k.metal[e];
        };

        // A sample's levels and clocks into the chunk, and the clocks moved on; true where the
        // sample ends the stage.
        const auto choking = chokeActive;
        const auto chokeDrop = chokeStep, bodyFactor = bodyDecay, punchFactor = punchDecay, sweepLength = sweepDuration;
        const Doubles metalFactors { metalEnvelopes[0].coefficient, metalEnvelopes[1].coefficient,
                                     metalEnvelopes[2].coefficient, metalEnvelopes[3].coefficient };
        auto advance = [&] (int i, EnvelopeQuad::Floats levels, StageClocks& k) __attribute__ ((always_inline))
        {
            c.envA[i] = levels[0];
            c.envN[i] = levels[1];
            c.envF[i] = levels[2];
            c.envG[i] = levels[3];

            c.body[i] = k.body;
            c.punch[i] = k.punch;
            c.sweepOn[i] = k.sweepOn;
            if (k.sweepOn)
            {
                c.sweepTime[i] = k.sweepTime;
                c.sweepIndex[i] = k.sweepIndex;
                anySweep = true;
            }
            if (isClap)
                c.elapsed[i] = k.elapsed;
            if (runsCymbalChain)
            {
                c.e0[i] = (float) k.metal[0];
                c.e1[i] = (float) k.metal[1];
                c.e2[i] = (float) k.metal[2];
                c.e3[i] = (float) k.metal[3];
            }

            // A finished choke fade ends the voice before this sample is heard or counted.
            if (choking)
            {
                k.choke = std::max (k.choke - chokeDrop, 0.0f);
                if (k.choke == 0.0f)
                {
                    n = i + 1;
                    chokeEnds = true;
                    return true;
                }
            }
            c.choke[i] = k.choke;

            k.body *= bodyFactor;
            k.punch *= punchFactor;
            if (runsCymbalChain)
                k.metal *= metalFactors;
            k.elapsed += secondsPerSample;
            if (k.sweepOn)
            {
                k.sweepTime += secondsPerSample;
                ++k.sweepIndex;
                if (k.sweepTime >= sweepLength)
                    k.sweepOn = false;
            }

            // An amplitude envelope at zero stays there until the next trigger: it is idle, or
            // holds a sustain of zero until a release from zero.
            if (c.envA[i] == 0.0f && (! twoBranches || c.envN[i] == 0.0f))
            {
                n = i + 1;
                envelopesSilent = true;
                return true;
            }
            return false;
        };

        for (int i = 0; i < n;)
        {
            // Most samples take no envelope to a bound and do not end the gate. Those run here on
            // copies, in a loop that calls nothing: a call anywhere in a loop makes the compiler
            // keep its running values in memory, a store and a load on every step of each.
            {
                auto level = envelopes.level;
                const auto step = envelopes.step, upper = envelopes.upper, lower = envelopes.lower;
                auto gate = gateLeft;
                auto clocks = clocksNow();
                auto ends = false;
                for (; i < n; ++i)
                {
                    const auto next = level + step;
                    if (EnvelopeQuad::anyEnded (next, upper, lower) || (! released && gate <= 1))
                        break;

                    level = next;
                    if (! released)
                        --gate;
                    if (advance (i, level, clocks))
                    {
                        ends = true;
                        break;
                    }
                }
                envelopes.level = level;
                gateLeft = gate;
                keepClocks (clocks);

                if (ends || i >= n)
                    break;
            }

            // The sample that moves an envelope on or ends the gate, with the calls that takes.
            const auto levels = envelopes.next();
            if (! released && gateLeft-- <= 1)
            {
                envelopes.noteOff();
                released = true;
            }
            auto clocks = clocksNow();
            const auto ends = advance (i, levels, clocks);
            keepClocks (clocks);
            if (ends)
                break;
            ++i;
        }
        envelopes.store();

        // The older end test's quiet samples, with the body level and sweep as they stand after
        // each sample. The body level only falls, so above the threshold at the end of the chunk
        // it was above it throughout.
        auto anyQuiet = false;
        if (! (bodyNow >= 0.0005f))
            for (int i = 0; i < n; ++i)
            {
                const auto bodyAfter = i + 1 < n ? c.body[i + 1] : bodyNow;
                const auto sweepAfter = i + 1 < n ? c.sweepOn[i + 1] : sweepOn;
                c.quiet[i] = bodyAfter < 0.0005f && c.envA[i] < 0.0005f && c.envN[i] < 0.0005f && c.envF[i] < 0.0005f
                          && c.envG[i] < 0.0005f && ! sweepAfter;
                anyQuiet = anyQuiet || c.quiet[i];
            }

        // Stage 2: the pitch sweep's factor.
        for (int i = 0; i < n; ++i)
            c.sweep[i] = 1.0f;
        // The sweep time after k samples is the same in every hit, so is the factor: the memory
        // of an earlier hit gives the very same value.
        if (anySweep)
            for (int i = 0; i < n; ++i)
                if (c.sweepOn[i])
                {
                    const auto k = c.sweepIndex[i];
                    if (k < sweepFilled)
                    {
                        c.sweep[i] = sweepMemory[(size_t) k];
                        continue;
                    }

                    const auto x = c.sweepTime[i] / sweepDivisor;
                    const auto y = x < 0.0f ? 1.0f : 1.0f - std::min (x, 1.0f);
                    c.sweep[i] = std::exp2 (std::pow (y, sweepExponent) * sweepSemitones / 12.0f);
                    if (k == sweepFilled && k < sweepMemoryLength)
                        sweepMemory[(size_t) sweepFilled++] = c.sweep[i];
                }

        // Stage 3: noise FM, band-passed looped noise that bends the oscillators' phases and
        // frequencies.
        for (int i = 0; i < n; ++i)
            c.phaseOffset[i] = c.frequencyOffset[i] = c.cross[i] = 0.0f;
        if (fmActive)
            for (int i = 0; i < n; ++i)
            {
                if (! (fmLevel > 0.00001f))
                    continue;

                const auto r = readTable (fmTable, fmPosition);
                const auto y = fmFilter.step (r);
                fmSmoothed += (y - fmSmoothed) * fmSmoothing;
                const auto v = clampSignal (fmSmoothed * fmLevel, -1.0f, 1.0f);
                const auto centre = clampSignal (0.5f * (f1 + f2) * c.sweep[i], 120.0f, 2600.0f);

                c.phaseOffset[i] = clampSignal (noiseFm.phaseOffsetScale * v * fmShaped, -noiseFm.phaseOffsetLimit, noiseFm.phaseOffsetLimit);
                c.frequencyOffset[i] = clampSignal ((centre * noiseFm.frequencySlope + noiseFm.frequencyOffset) * v * fmShaped,
                                                    -noiseFm.frequencyLimit, noiseFm.frequencyLimit);
                c.cross[i] = clampSignal (noiseFm.crossScale * v * fmShaped, -noiseFm.crossLimit, noiseFm.crossLimit);

                fmPosition += fmReadSpeed;
                while (fmPosition >= (float) noiseLoopLength)
                    fmPosition -= (float) noiseLoopLength;
                fmLevel *= noiseFmDecay;
            }

        // Stage 4: the noise, from the two looped taps or the voice's own generator.
        if (readsTaps)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto tap0 = readTable (tapTable, taps[0]);
                const auto tap1 = readTable (tapTable, taps[1]);
                for (size_t t = 0; t < 2; ++t)
                {
                    taps[t] += tapRates[t];
                    while (taps[t] >= (float) noiseLoopLength)
                        taps[t] -= (float) noiseLoopLength;
                }
                tapMix += (0.68f * tap0 + 0.32f * tap1 - tapMix) * 0.34f;
                c.noise[i] = clampSignal (1.08f * tapMix, -1.0f, 1.0f);
            }
        }

        // Otherwise the voice's own generator: juce::Random's generator and nextFloat, stepped here
        // so that the draws stay inline, and the pink filter. Both are recurrences of their own,
        // so they are stepped in the loops of the oscillator phases below, beside theirs.
        const auto drawsNoise = ! readsTaps;
        const auto pinksNoise = drawsNoise && ! whiteNoise;
        auto drawNoise = [&] (int i)
        {
            seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
            auto draw = (float) (juce::uint32) (int) (seed >> 16) / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
            if (draw == 1.0f)
                draw = 1.0f - std::numeric_limits<float>::epsilon();
            c.noise[i] = 2.0f * std::min (draw, 0.9999999f) - 1.0f;
        };
        auto pinkNoise = [&] (int i) { c.noise[i] = pink = 0.15f * c.noise[i] + 0.985f * pink; };

        // Stage 5: the square bank of the metal voices, read before its phases move.
        if (isMetal)
        {
            auto* squareStep = c.work[0];
            for (int i = 0; i < n; ++i)
                squareStep[i] = metalHz * c.sweep[i] / fs;

            // A phase below 1 moved by less than 1 is below 2, where wrapping it is taking 1
            // away: the five phases then step side by side without a branch, which the wraps,
            // several a sample, would make a guess.
            auto smallSteps = true;
            for (int i = 0; i < n; ++i)
                smallSteps = smallSteps && squareStep[i] * metalSquareRatios[4] < 1.0f;
            for (auto phase : squarePhases)
                smallSteps = smallSteps && phase < 1.0f;

            if (smallSteps)
            {
                float phases[8] = { squarePhases[0], squarePhases[1], squarePhases[2], squarePhases[3], squarePhases[4] };
                constexpr float ratios[8] = { metalSquareRatios[0], metalSquareRatios[1], metalSquareRatios[2],
                                              metalSquareRatios[3], metalSquareRatios[4] };
                for (int i = 0; i < n; ++i)
                {
                    float signs[8];
                    for (size_t k = 0; k < 8; ++k)
                        signs[k] = phases[k] < 0.5f ? 1.0f : -1.0f;
                    // Whole numbers: the sum is exact in any order.
                    const auto sum = ((signs[0] + signs[1]) + (signs[2] + signs[3])) + signs[4];
                    c.squares[i] = divide<Math> (sum, 5.0f, 0.2f);

                    for (size_t k = 0; k < 8; ++k)
                    {
                        const auto moved = phases[k] + squareStep[i] * ratios[k];
                        phases[k] = moved >= 1.0f ? moved - 1.0f : moved;
                    }
                }
                for (size_t k = 0; k < 5; ++k)
                    squarePhases[k] = phases[k];
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    auto sum = 0.0f;
                    for (auto phase : squarePhases)
                        sum += phase < 0.5f ? 1.0f : -1.0f;
                    c.squares[i] = divide<Math> (sum, 5.0f, 0.2f);

                    for (size_t k = 0; k < 5; ++k)
                    {
                        squarePhases[k] += squareStep[i] * metalSquareRatios[k];
                        if (squarePhases[k] >= 1.0f)
                            squarePhases[k] -= floorOf (squarePhases[k]);
                    }
                }
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                c.squares[i] = 0.0f;
        }

        // Stage 6: the oscillator phases. Oscillator 2 frequency-modulates oscillator 1 and
        // hard sync restarts it, so with sync on its waveform is part of one recurrence. Without
        // sync oscillator 2 runs on its own, and the increments, true divisions, are worked out
        // for the whole chunk.
        auto* increment1 = c.work[0];
        auto* increment2 = c.work[1];
        auto* phase2s = c.work[2];
        for (int i = 0; i < n; ++i)
            increment2[i] = std::max (f2 * c.sweep[i] - c.frequencyOffset[i] * noiseFm.frequencyShare2, 0.0f) / fs;

        if (hardSyncOn)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto o2 = waveform<voicemath::Exact> (osc2Shape, frac (phase2 - 0.65f * c.phaseOffset[i]));
                c.o2[i] = o2;
                c.phase1[i] = phase1;
                if (drawsNoise)
                    drawNoise (i);
                if (pinksNoise)
                    pinkNoise (i);

                phase1 += std::max (o2 * fmDepth + f1 * c.sweep[i] + c.frequencyOffset[i], 0.0f) / fs;
                phase2 += increment2[i];
                if (phase1 >= 1.0f)
                {
                    phase1 -= floorOf (phase1);
                    phase2 = 0.0f;
                }
                else if (phase2 >= 1.0f)
                {
                    phase2 -= floorOf (phase2);
                }
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                phase2s[i] = phase2;
                phase2 += increment2[i];
                if (phase2 >= 1.0f)
                    phase2 -= floorOf (phase2);
                if (drawsNoise)
                    drawNoise (i);
            }
            fillOscillator<voicemath::Exact> (osc2Shape, phase2s, c.phaseOffset, -0.65f, c.o2, n);
            for (int i = 0; i < n; ++i)
                increment1[i] = std::max (c.o2[i] * fmDepth + f1 * c.sweep[i] + c.frequencyOffset[i], 0.0f) / fs;
            for (int i = 0; i < n; ++i)
            {
                c.phase1[i] = phase1;
                phase1 += increment1[i];
                if (phase1 >= 1.0f)
                    phase1 -= floorOf (phase1);
                if (pinksNoise)
                    pinkNoise (i);
            }
        }

        // Stage 7: the texture, played once at its own speed.
        for (int i = 0; i < n; ++i)
            c.texture[i] = 0.0f;
        if (playsTexture)
            for (int i = 0; i < n && texturePlace < (double) textureLength; ++i)
            {
                const auto k = juce::jlimit (0, textureSamples - 1, (int) texturePlace);
                const auto t = textureRight != nullptr ? 0.5f * (textureLeft[k] + textureRight[k]) : textureLeft[k];
                c.texture[i] = t * textureScale;
                texturePlace += textureIncrement;
            }

        // Stage 8: oscillator waveforms, the noise FM's cross-modulation and the mix.
        fillOscillator<Math> (osc1Shape, c.phase1, c.phaseOffset, 1.0f, c.o1, n);
        if (fmActive)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto cross = c.cross[i];
                c.o1x[i] = clampSignal (c.o1[i] + Math::tanh ((cross + c.o2[i]) * cross) * noiseFm.crossGain1, -1.0f, 1.0f);
                c.o2x[i] = clampSignal (c.o2[i] - Math::tanh ((c.o1x[i] - cross) * cross) * noiseFm.crossGain2, -1.0f, 1.0f);
            }
        }
        else
        {
            std::copy (c.o1, c.o1 + n, c.o1x);
            std::copy (c.o2, c.o2 + n, c.o2x);
        }

        for (int i = 0; i < n; ++i)
        {
            c.mixedNoise[i] = clampSignal (c.noise[i] * (1.0f - 0.35f * metal) + metal * c.squares[i], -1.0f, 1.0f);
            c.oscMix[i] = c.o1x[i] * b1 + c.o2x[i] * b2;
            c.oscSide[i] = divide<Math> (c.oscMix[i], norm, inverseNorm) + c.texture[i];
            c.noiseSide[i] = divide<Math> (c.mixedNoise[i] * bn, norm, inverseNorm);
            c.mono[i] = c.noiseSide[i] + c.oscSide[i];
        }

        // Stage 9: the cymbal chain of the hats and the crash.
        if (runsCymbalChain)
        {
            auto* hiss = c.work[0];
            auto* squareLow = c.work[1];
            auto* band = c.work[2];
            auto* low = c.work[3];
            for (int i = 0; i < n; ++i)
            {
                hiss[i] = metalBank[1].step (metalBank[0].step (c.noise[i]));
                squareLow[i] = metalBank[4].step (c.squares[i]);
                band[i] = metalBank[2].step (c.mixedNoise[i]);
                low[i] = metalBank[3].step (c.mixedNoise[i]);
            }

            if (metal != 0.0f)
                for (int i = 0; i < n; ++i)
                    squareLow[i] = Math::tanh (cymbal.squareDrive * squareLow[i]);

            for (int i = 0; i < n; ++i)
            {
                const auto bright = clampSignal (band[i] * cymbalBandGain + cymbalSquareGain * squareLow[i], -1.0f, 1.0f);
                const auto lowBody = low[i] * cymbalLowGain + squareLow[i] * cymbalSquareLowGain;
                const auto sum = cymbalNoiseGain * hiss[i] * c.e0[i]
                               + (0.7f + 0.24f * c.e3[i]) * c.e1[i] * bright
                               + (0.82f + 0.24f * c.e3[i]) * c.e2[i] * lowBody
                               + (0.92f + 0.16f * c.e3[i]) * c.e1[i] * divide<Math> (c.oscMix[i], oscBlendFloor, inverseOscBlendFloor) * cymbalOscWeight;
                const auto saturated = sum + 0.16f * (Math::tanh (cymbal.saturationDrive * sum) - sum);
                c.mono[i] = saturated + (c.mono[i] - saturated) * cymbalDryShare;
            }
        }

        // Stage 10: the clap, four bursts shaping band-passed noise, in place of the plain mix.
        if (isClap)
        {
            auto* bandNoise = c.work[0];
            auto* lowNoise = c.work[1];
            auto* highNoise = c.work[2];
            for (int i = 0; i < n; ++i)
            {
                bandNoise[i] = clapBank[2].step (clapBank[1].step (clapBank[0].step (c.mixedNoise[i])));
                lowNoise[i] = clapBank[4].step (clapBank[3].step (c.mixedNoise[i]));
                highNoise[i] = clapBank[6].step (clapBank[5].step (c.noise[i]));
            }

            auto* envelope = c.work[3];
            for (int i = 0; i < n; ++i)
                envelope[i] = burstEnvelope<Math> (1000.0f * c.elapsed[i], softBurst, burstOffsets);
            if (snap != 0.0f)
                for (int i = 0; i < n; ++i)
                    envelope[i] = envelope[i] + (burstEnvelope<Math> (1000.0f * c.elapsed[i], tightBurst, burstOffsets) - envelope[i]) * snap;

            // The parts, kept in the arrays they are made from: band in bandNoise, late in
            // lowNoise, tail and snap from highNoise, the oscillators' share in oscSide.
            auto* tail = c.work[4];
            for (int i = 0; i < n; ++i)
            {
                const auto timeMs = 1000.0f * c.elapsed[i];
                const auto a = unit (c.envA[i]);
                const auto ampSoft = levelPower<Math> (a, 0.9f);
                const auto g0 = limit (divide<Math> (timeMs - clapLateStartMs, clapLateRiseMs, inverseLateRiseMs), 0.0f, 1.0f);
                const auto lateRise = g0 * g0 * (3.0f - 2.0f * g0);

                c.oscSide[i] = levelPower<Math> (a, clapOscExponent) * (c.o1x[i] * clapOsc1Gain + c.o2x[i] * clapOsc2Gain) * clapOscScale * envelope[i];
                bandNoise[i] = bandNoise[i] * envelope[i] * clapBandScale;
                lowNoise[i] = lowNoise[i] * ampSoft * lateRise * clapLateScale;
                tail[i] = limit (0.12f * envelope[i] + 0.62f * lateRise * ampSoft, 0.0f, 1.0f)
                        * Math::exp (divide<Math> (-timeMs, clapTailMs, inverseTailMs)) * highNoise[i] * clapTailScale;
                highNoise[i] = highNoise[i] * envelope[i] * clapSnapScale;
            }

            // The clap has no texture: its texture amount scales the tail, which is silent at 0.
            if (clapTailScale == 0.0f)
                std::fill (tail, tail + n, 0.0f);

            const auto* oscPart = c.oscSide;
            const auto* bandPart = bandNoise;
            const auto* latePart = lowNoise;
            const auto* snapPart = highNoise;
            if (twoBranches)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto noisePart = tail[i] + latePart[i] + bandPart[i] + snapPart[i];
                    c.noiseSide[i] = noisePart + (Math::tanh (clapDrive * noisePart) - noisePart) * clapNoiseSaturation;
                }
                for (int i = 0; i < n; ++i)
                    c.oscSide[i] = oscPart[i] + (Math::tanh (clapDrive * oscPart[i]) - oscPart[i]) * clapOscSaturation;
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto sum = bandPart[i] + oscPart[i] + snapPart[i] + latePart[i] + tail[i];
                    const auto mono = sum + (Math::tanh (clapDrive * sum) - sum) * clapOscSaturation;
                    c.mono[i] = std::abs (mono) > 0.82f ? mono * 0.85f : mono;
                }
            }
        }

        // Stage 11: filters that follow their envelopes at the full rate, then the amplitude.
        auto amplitudeGains = [&] (const float* envelope, float* gain)
        {
            levelPowers<Math> (envelope, ampExponent, gain, n);
            for (int i = 0; i < n; ++i)
                gain[i] = c.body[i] * gain[i] * ampGain;
            if (isClap)
                for (int i = 0; i < n; ++i)
                    gain[i] = limit (gain[i] * clapGain, 0.0f, 1.45f);
        };

        auto* shapedF = c.work[0];
        auto* yo = c.work[1];
        levelPowers<Math> (c.envF, 0.68f, shapedF, n);

        if (twoBranches || splitFilters)
        {
            if (placement == 0)
            {
                dirt.template shape<path, false> (c.oscSide, n, holds[0]);
                dirt.template shape<path, false> (c.noiseSide, n, holds[1]);
            }

            auto* shapedG = c.work[2];
            auto* yn = c.work[3];
            if (twoBranches)
                levelPowers<Math> (c.envG, 0.68f, shapedG, n);
            else
                std::copy (shapedF, shapedF + n, shapedG);

            for (int i = 0; i < n; ++i)
            {
                c.cutoffOsc[i] = juce::jlimit (80.0f, 12000.0f, oscBase + oscRange * shapedF[i]);
                c.cutoffNoise[i] = juce::jlimit (80.0f, 12000.0f, noiseBase + noiseRange * shapedG[i]);
            }
            runTogether (oscSideFilter, oscMode, oscQ, c.cutoffOsc, c.oscSide, yo,
                         noiseSideFilter, noiseMode, noiseQ, c.cutoffNoise, c.noiseSide, yn, n, sampleRate);

            amplitudeGains (c.envA, c.gainA);
            if (twoBranches)
            {
                amplitudeGains (c.envN, c.gainN);
                for (int i = 0; i < n; ++i)
                    c.signal[i] = yo[i] * c.gainA[i] + yn[i] * c.gainN[i];
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    c.signal[i] = (yo[i] + yn[i]) * c.gainA[i];
            }
        }
        else
        {
            if (placement == 0)
                dirt.template shape<path, false> (c.mono, n, holds[0]);

            for (int i = 0; i < n; ++i)
                c.cutoffOsc[i] = juce::jlimit (80.0f, 12000.0f, oscBase + oscRange * shapedF[i]);
            oscSideFilter.run (oscMode, oscQ, c.cutoffOsc, c.mono, yo, n, sampleRate);

            amplitudeGains (c.envA, c.gainA);
            for (int i = 0; i < n; ++i)
                c.signal[i] = yo[i] * c.gainA[i];
        }

        // Stage 12: the dirt stage's point after the filters.
        if (placement == 1)
            dirt.template shape<path, true> (c.signal, n, holds[0]);

        // Stage 13: punch, level, choke and pan into the buffer.
        const auto heard = chokeEnds ? n - 1 : n;
        for (int i = 0; i < heard; ++i)
        {
            const auto boost = 1.0f + c.punch[i] * punchDepth;
            c.out[i] = c.signal[i] * boost * levelGain * outputGain * c.choke[i];
        }
        for (int i = 0; i < heard; ++i)
            left[done + i] += panLeft * c.out[i];
        if (right != nullptr)
            for (int i = 0; i < heard; ++i)
                right[done + i] += panRight * c.out[i];

        // Stage 14: the end tests.
        if (chokeEnds)
        {
            stillActive = false;
        }
        else if (anyQuiet || silent != 0 || quietCount != 0)
        {
            for (int i = 0; i < n; ++i)
            {
                if (! anyQuiet || ! c.quiet[i])
                {
                    silent = 0;
                    quietCount = 0;
                    continue;
                }

                ++quietCount;
                if (std::abs (c.out[i]) <= 0.000001f)
                {
                    if (++silent > 63)
                        stillActive = false;
                }
                else
                {
                    silent = 0;
                }

                if (quietCount >= quietLimit)
                    stillActive = false;

                jassert (stillActive || i == n - 1);
            }
        }

        // Once the envelopes that carry the output are at zero every later sample is exactly zero,
        // unless a crush after the filters still holds a value to give out.
        if (stillActive && envelopesSilent)
        {
            const auto holdsASample = placement == 1 && crushEnabled && holdEnabled
                                   && holds[0].holdCounter > 0 && holds[0].heldSample != 0.0f;
            stillActive = holdsASample;
        }

        done += n;
    }

    // Write the running state back.
    active = stillActive;
    ampEnvelope = amp;
    noiseAmpEnvelope = noiseAmp;
    filterEnvelope = filterEnv;
    noiseFilterEnvelope = noiseFilterEnv;
    gateReleased = released;
    gateSamplesLeft = gateLeft;
    sweepActive = sweepOn;
    sweepElapsed = sweepTime;
    sweepSamples = sweepIndex;
    sweepMemoryFilled = sweepFilled;
    elapsedSeconds = elapsed;
    bodyLevel = bodyNow;
    punchLevel = punchNow;
    for (size_t k = 0; k < 4; ++k)
        metalEnvelopes[k].level = metalLevels[k];
    chokeGain = chokeNow;
    noiseFmPosition = fmPosition;
    noiseFmLevel = fmLevel;
    noiseFmSmoothed = fmSmoothed;
    storeHistory (noiseFmFilter, fmFilter);
    random.setSeed (seed);
    pinkState = pink;
    tapPositions = { taps[0], taps[1] };
    tapSmoothed = tapMix;
    for (size_t k = 0; k < 5; ++k)
        metalPhases[k] = squarePhases[k];
    osc1Phase = phase1;
    osc2Phase = phase2;
    texturePosition = texturePlace;
    if (runsCymbalChain)
        for (size_t k = 0; k < 5; ++k)
            storeHistory (metalFilters[k], metalBank[k]);
    if (isClap)
        for (size_t k = 0; k < 7; ++k)
            storeHistory (clapFilters[k], clapBank[k]);
    if (oscSideFilter.redesigned)
        oscFilter.setCoefficients (oscSideFilter.filter.coefficients());
    if (noiseSideFilter.redesigned)
        noiseFilter.setCoefficients (noiseSideFilter.filter.coefficients());
    storeHistory (oscFilter, oscSideFilter.filter);
    storeHistory (noiseFilter, noiseSideFilter.filter);
    oscFilterCache = oscSideFilter.cache;
    noiseFilterCache = noiseSideFilter.cache;
    crushHold = holds;
    silentRun = silent;
    quietRun = quietCount;
}

template void DrumSynthVoice::renderWith<voicemath::Fast> (juce::AudioBuffer<float>&, int, int);

// The same loop with the library's own functions: the equivalence tests hold it to the voice's
// original per-sample loop sample for sample.
template void DrumSynthVoice::renderWith<voicemath::Exact> (juce::AudioBuffer<float>&, int, int);
} // namespace tamzo
