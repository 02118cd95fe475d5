/*
 * Supplies the default sound and pattern from two constant tables with one row per voice slot.
 * makeDefaultVoiceState expands a row into a full DrumVoiceState, and makeDefaultPattern turns the
 * lane rows into active steps. prepareStateUpdate starts from both results and lays the document's
 * values over them, so these tables decide what a missing key or child means. applyLaneLengthFloor
 * is used after that reading, to stretch lanes that got no length from the document.
 */
#include "state/StateTypes.h"

namespace tamzo
{
namespace
{
// Rows are filled by position, so the field order must match the columns of the table below.
// Swapping two neighbouring floats here would still compile and would quietly exchange their
// values in all rows.
struct VoiceDefaultsRow
{
    int osc1Waveform;
    float osc1Frequency;
    int osc2Waveform;
    float osc2Frequency;
    int noiseType;
    float fmAmount;
    int hardSync;
    float blendOsc1, blendOsc2, blendNoise;
    float metalAmount;
    float filterCutoff, filterRes;
    int filterMode;
    // One set of values that goes to both the oscillator filter and the noise filter of the snare
    // section.
    float snareFilterCutoff, snareFilterRes;
    int snareFilterMode;
    // The envelopes have no attack column because makeDefaultVoiceState sets every attack to 0.
    float ampDecay, ampSustain, ampRelease;
    float filterDecay, filterSustain, filterRelease;
    // The sweep amount is on a wider scale than the 0 to 1 values around it: the rows go up to 36,
    // and readVoice accepts 0 to 48.
    float pitchSweepAmount, pitchSweepDecay, pitchSweepCurve;
    int contourTarget;
    float punch;
    float dirtCrust, dirtFuzz, dirtDrive;
    int dirtPlacement;
};

// Voice order: kick, snare, closed hat, open hat, clap, tom 1, tom 2, tom 3, crash.
constexpr std::array<VoiceDefaultsRow, numVoices> voiceDefaults {{
    //  o1w  o1f   o2w  o2f  nT  fm    hs  bO1   bO2   bN    metal cut   res   fm  sCut  sRes  sM  aD    aS    aR    fD    fS    fR    swA   swD   swC   ct  punch crust fuzz  drive pl
    { 1, 0.15f, 3, 0.21f, 0, 0.07f, 1, 0.88f, 0.24f, 0.05f, 0.0f,  0.3f,  0.16f, 0, 0.62f, 0.34f, 0, 0.13f, 0.0f,  0.08f, 0.1f,  0.0f,  0.07f, 36.0f, 0.18f, 0.18f, 0, 0.56f, 0.05f, 0.12f, 0.0f,  0 },
    { 3, 0.33f, 3, 0.41f, 0, 0.12f, 1, 0.26f, 0.22f, 0.78f, 0.0f,  0.64f, 0.2f,  2, 0.64f, 0.2f,  2, 0.11f, 0.0f,  0.09f, 0.16f, 0.0f,  0.11f, 8.0f,  0.11f, 0.28f, 1, 0.46f, 0.08f, 0.16f, 0.0f,  1 },
    { 2, 0.74f, 0, 0.86f, 0, 0.08f, 0, 0.1f,  0.14f, 0.9f,  0.3f,  0.86f, 0.08f, 1, 0.62f, 0.34f, 0, 0.04f, 0.0f,  0.02f, 0.05f, 0.0f,  0.02f, 2.0f,  0.04f, 0.5f,  1, 0.26f, 0.1f,  0.0f,  0.08f, 0 },
    { 2, 0.7f,  0, 0.82f, 0, 0.08f, 0, 0.14f, 0.16f, 0.92f, 0.36f, 0.86f, 0.1f,  1, 0.62f, 0.34f, 0, 0.11f, 0.03f, 0.13f, 0.16f, 0.06f, 0.2f,  3.0f,  0.08f, 0.5f,  1, 0.24f, 0.1f,  0.0f,  0.1f,  0 },
    { 2, 0.48f, 3, 0.58f, 0, 0.03f, 1, 0.04f, 0.02f, 1.0f,  0.1f,  0.66f, 0.18f, 2, 0.62f, 0.34f, 0, 0.1f,  0.0f,  0.1f,  0.12f, 0.0f,  0.11f, 6.0f,  0.1f,  0.45f, 1, 0.3f,  0.06f, 0.0f,  0.18f, 1 },
    { 1, 0.33f, 3, 0.39f, 0, 0.08f, 1, 0.76f, 0.28f, 0.1f,  0.0f,  0.42f, 0.18f, 0, 0.62f, 0.34f, 0, 0.12f, 0.0f,  0.09f, 0.1f,  0.0f,  0.07f, 18.0f, 0.26f, 0.24f, 0, 0.4f,  0.04f, 0.11f, 0.0f,  0 },
    { 1, 0.25f, 3, 0.3f,  0, 0.08f, 1, 0.8f,  0.26f, 0.08f, 0.0f,  0.36f, 0.2f,  0, 0.62f, 0.34f, 0, 0.13f, 0.0f,  0.1f,  0.11f, 0.0f,  0.08f, 24.0f, 0.3f,  0.24f, 0, 0.38f, 0.04f, 0.12f, 0.0f,  0 },
    { 1, 0.18f, 3, 0.24f, 0, 0.09f, 1, 0.84f, 0.22f, 0.06f, 0.0f,  0.28f, 0.22f, 0, 0.62f, 0.34f, 0, 0.14f, 0.0f,  0.11f, 0.12f, 0.0f,  0.09f, 28.0f, 0.34f, 0.22f, 0, 0.36f, 0.05f, 0.13f, 0.0f,  0 },
    { 0, 0.66f, 2, 0.86f, 1, 0.1f,  0, 0.16f, 0.18f, 0.96f, 0.42f, 0.88f, 0.08f, 1, 0.62f, 0.34f, 0, 0.16f, 0.02f, 0.16f, 0.28f, 0.08f, 0.26f, 4.0f,  0.16f, 0.5f,  1, 0.18f, 0.12f, 0.0f,  0.1f,  1 },
}};

struct DefaultLaneRow
{
    int activeLength;
    int complexity;
    // The entries are step indices. They are used without a bounds check, so each must be below
    // maxStepsPerLane.
    std::initializer_list<int> fullSteps;  // velocity 1.0
    std::initializer_list<int> softSteps;  // velocity 0.78
};

const std::array<DefaultLaneRow, numVoices>& defaultLanes()
{
    // An initializer_list only points at its elements. Here they live as long as the static array
    // because the rows are initialised in place; a list copied out of a temporary row would
    // dangle. The rows follow the same voice order as voiceDefaults.
    static const std::array<DefaultLaneRow, numVoices> rows {{
        { 16, 1, { 0, 4, 8, 12 }, {} },
        { 16, 1, { 4, 12 }, {} },
        { 16, 2, { 0, 4, 8, 12 }, { 2, 6, 10, 14 } },
        { 16, 0, {}, { 7, 15 } },
        { 16, 1, { 4, 12 }, {} },
        { 12, 0, {}, { 10 } },
        { 14, 0, { 12 }, {} },
        { 16, 0, {}, { 14 } },
        { 16, 0, { 0 }, {} },
    }};
    return rows;
}
} // namespace

DrumVoiceState makeDefaultVoiceState (int voiceIndex)
{
    // An index out of range takes the nearest row: -1 gives the kick and 9 the crash.
    const auto& row = voiceDefaults[(size_t) juce::jlimit (0, numVoices - 1, voiceIndex)];

    // Fields not assigned below, such as osc2Quant or textureAmount, keep what DrumVoiceState
    // itself gives them.
    DrumVoiceState v;
    v.osc1Waveform = row.osc1Waveform;
    v.osc1Quant = 1;
    v.osc1Frequency = row.osc1Frequency;
    v.osc2Waveform = row.osc2Waveform;
    v.osc2Frequency = row.osc2Frequency;
    v.noiseType = row.noiseType;
    v.fmAmount = row.fmAmount;
    v.noiseFmAmount = 0.0f;
    v.hardSync = row.hardSync;
    v.blendOsc1 = row.blendOsc1;
    v.blendOsc2 = row.blendOsc2;
    v.blendNoise = row.blendNoise;
    v.metalAmount = row.metalAmount;
    v.filterCutoff = row.filterCutoff;
    v.filterRes = row.filterRes;
    v.filterMode = row.filterMode;
    // On a load these values last only for a slot without a voice child. readVoice replaces them
    // with the document's own values or, if those are missing, with the main filter's.
    v.snareOscFilterCutoff = v.snareNoiseFilterCutoff = row.snareFilterCutoff;
    v.snareOscFilterRes = v.snareNoiseFilterRes = row.snareFilterRes;
    v.snareOscFilterMode = v.snareNoiseFilterMode = row.snareFilterMode;

    v.ampAdsr = { 0.0f, row.ampDecay, row.ampSustain, row.ampRelease };
    // A copy, not a link: changing one envelope later leaves the other alone.
    v.noiseAmpAdsr = v.ampAdsr;
    v.filterAdsr = { 0.0f, row.filterDecay, row.filterSustain, row.filterRelease };
    v.noiseFilterAdsr = v.filterAdsr;

    v.pitchSweepAmount = row.pitchSweepAmount;
    v.pitchSweepDecay = row.pitchSweepDecay;
    v.pitchSweepCurve = row.pitchSweepCurve;
    v.contourTarget = row.contourTarget;
    v.punch = row.punch;
    v.dirtCrust = row.dirtCrust;
    v.dirtFuzz = row.dirtFuzz;
    v.dirtDrive = row.dirtDrive;
    v.dirtPlacement = row.dirtPlacement;
    return v;
}

std::array<DrumVoiceState, numVoices> makeDefaultVoiceStates()
{
    std::array<DrumVoiceState, numVoices> states;
    for (int v = 0; v < numVoices; ++v)
        states[(size_t) v] = makeDefaultVoiceState (v);
    return states;
}

Pattern makeDefaultPattern()
{
    Pattern pattern;
    for (size_t lane = 0; lane < (size_t) numVoices; ++lane)
    {
        const auto& row = defaultLanes()[lane];
        auto& target = pattern.lanes[lane];
        target.activeLength = row.activeLength;
        target.complexity = row.complexity;

        // Activates one step at neutral height with the given velocity. Were a step in both lists,
        // the soft velocity would win, as that list is written last.
        auto write = [&target] (int step, float velocity)
        {
            auto& s = target.steps[(size_t) step];
            s.active = true;
            s.velocity = velocity;
            s.pitch = 0.5f;
        };

        for (auto step : row.fullSteps)
            write (step, 1.0f);
        for (auto step : row.softSteps)
            write (step, 0.78f);
    }
    return pattern;
}

void applyLaneLengthFloor (Pattern& pattern, int stepsPerPattern, std::uint32_t laneMask)
{
    // Bit l of the mask selects lane l. A selected lane is only ever lengthened: with 16 steps per
    // pattern, a length of 12 becomes 16 and one of 20 stays. Mask bits beyond the last lane have
    // no effect. There is no upper cap here; sanitisePatternRollRegions applies it afterwards.
    for (size_t l = 0; l < pattern.lanes.size(); ++l)
        if ((laneMask & (std::uint32_t { 1 } << l)) != 0)
            pattern.lanes[l].activeLength = std::max (pattern.lanes[l].activeLength, stepsPerPattern);
}
} // namespace tamzo
