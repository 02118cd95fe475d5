/*
 * Fixes the default values of the state types at three levels: plain member initialisers, the
 * factories for the nine voices and the pattern, and a newly made processor. The levels differ on
 * purpose in these checks, for example a bare voice has osc1Quant 0 while a factory voice has 1,
 * so a change to one level does not follow from another. Values that vary by voice sit in a table
 * read through small accessor functions, and those common to the voices are checked in a loop. The
 * pattern cases also cover the lane length floor, which the processor has already applied when it
 * is handed out.
 */
#include "state/StateTypes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::DrumVoiceState;

TEST (StateDefaults, FreshValuesCarryTheirMemberDefaults)
{
    // These are the values of a voice built without the factory. Several differ from what
    // makeDefaultVoiceStates gives: dirtCrust is 0.41 here but between 0.04 and 0.12 there, and
    // the amp attack is 0.01 here but 0 there.
    const DrumVoiceState v;
    EXPECT_FLOAT_EQ (v.dirtCrust, 0.41f);
    EXPECT_EQ (v.hardSync, 1);
    EXPECT_TRUE (v.chokeEnabled);
    EXPECT_EQ (v.osc2Waveform, 2);
    EXPECT_EQ (v.osc1Quant, 0);
    EXPECT_FLOAT_EQ (v.noiseFmAmount, 0.25f);
    EXPECT_FLOAT_EQ (v.clapSpread, 0.25f);
    EXPECT_TRUE (v.textureFilePath.isEmpty());
    EXPECT_FLOAT_EQ (v.ampAdsr.attack, 0.01f);
    EXPECT_FLOAT_EQ (v.noiseFilterAdsr.release, 0.1f);

    const tamzo::KitDynamicState k;
    EXPECT_FALSE (k.dynamicEnabled);
    // The two arrays are matched by position, so a weight added to one must be added at the same
    // place in the other and the loop bound of 8 raised. The index in the failure message tells
    // which weight is off.
    const float weights[] = { k.dynamicOverallAmount, k.dynamicWeightKick, k.dynamicWeightSnare, k.dynamicWeightToms,
                              k.dynamicWeightClosedHat, k.dynamicWeightOpenHat, k.dynamicWeightClap, k.dynamicWeightCymbalCrash };
    const float expected[] = { 0.7f, 1.0f, 1.0f, 0.95f, 0.8f, 0.68f, 0.6f, 0.4f };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (weights[i], expected[i]) << i;

    const tamzo::StepData s;
    EXPECT_FALSE (s.active);
    EXPECT_FLOAT_EQ (s.velocity, 0.8f);
    EXPECT_FLOAT_EQ (s.pitch, 0.5f);
    EXPECT_EQ (s.rollGlueLength, 1);
    EXPECT_EQ (s.rollDivision, 1);
    EXPECT_EQ (s.rollTiming, tamzo::StepData::RollTiming::straight);

    // A bare pattern has 16 steps active in each lane. The shorter lanes 5 and 6 come from
    // makeDefaultPattern, not from the member defaults.
    const tamzo::Pattern p;
    EXPECT_EQ (p.patternBars, 1);
    for (const auto& lane : p.lanes)
    {
        EXPECT_EQ (lane.activeLength, 16);
        EXPECT_EQ (lane.complexity, 0);
        EXPECT_FALSE (lane.muted);
        EXPECT_FALSE (lane.solo);
        EXPECT_FLOAT_EQ (lane.volume, 1.0f);
        EXPECT_FLOAT_EQ (lane.pan, 0.5f);
    }
}

// One row per voice field that differs between voices; columns in voice order.
struct PerVoiceRow
{
    // Used just for the failure message. It follows the written key rather than the member path,
    // so "ampDecay" stands for ampAdsr.decay.
    const char* field;
    // A plain function pointer, so the lambdas in the table must not capture anything. Integer
    // fields are cast to float to share one signature; the small numbers used here convert
    // exactly.
    float (*read) (const DrumVoiceState&);
    // Position is the voice index. A row with fewer than nine numbers still compiles and fills the
    // rest with 0, so count the columns when editing.
    std::array<float, 9> values;
};

// Read a row across to compare voices: metalAmount is nonzero for voices 2, 3, 4 and 8, and
// dirtFuzz for the other five, the same split the captured state uses for those two keys. A field
// that stops being the same for the nine voices should move here from the shared checks below.
const PerVoiceRow perVoiceRows[] = {
    { "osc1Waveform", [] (const DrumVoiceState& v) { return (float) v.osc1Waveform; }, { 1, 3, 2, 2, 2, 1, 1, 1, 0 } },
    { "osc1Frequency", [] (const DrumVoiceState& v) { return v.osc1Frequency; }, { 0.15f, 0.33f, 0.74f, 0.7f, 0.48f, 0.33f, 0.25f, 0.18f, 0.66f } },
    { "osc2Waveform", [] (const DrumVoiceState& v) { return (float) v.osc2Waveform; }, { 3, 3, 0, 0, 3, 3, 3, 3, 2 } },
    { "osc2Frequency", [] (const DrumVoiceState& v) { return v.osc2Frequency; }, { 0.21f, 0.41f, 0.86f, 0.82f, 0.58f, 0.39f, 0.3f, 0.24f, 0.86f } },
    { "noiseType", [] (const DrumVoiceState& v) { return (float) v.noiseType; }, { 0, 0, 0, 0, 0, 0, 0, 0, 1 } },
    { "fmAmount", [] (const DrumVoiceState& v) { return v.fmAmount; }, { 0.07f, 0.12f, 0.08f, 0.08f, 0.03f, 0.08f, 0.08f, 0.09f, 0.1f } },
    { "hardSync", [] (const DrumVoiceState& v) { return (float) v.hardSync; }, { 1, 1, 0, 0, 1, 1, 1, 1, 0 } },
    { "blendOsc1", [] (const DrumVoiceState& v) { return v.blendOsc1; }, { 0.88f, 0.26f, 0.1f, 0.14f, 0.04f, 0.76f, 0.8f, 0.84f, 0.16f } },
    { "blendOsc2", [] (const DrumVoiceState& v) { return v.blendOsc2; }, { 0.24f, 0.22f, 0.14f, 0.16f, 0.02f, 0.28f, 0.26f, 0.22f, 0.18f } },
    { "blendNoise", [] (const DrumVoiceState& v) { return v.blendNoise; }, { 0.05f, 0.78f, 0.9f, 0.92f, 1.0f, 0.1f, 0.08f, 0.06f, 0.96f } },
    { "metalAmount", [] (const DrumVoiceState& v) { return v.metalAmount; }, { 0, 0, 0.3f, 0.36f, 0.1f, 0, 0, 0, 0.42f } },
    { "filterCutoff", [] (const DrumVoiceState& v) { return v.filterCutoff; }, { 0.3f, 0.64f, 0.86f, 0.86f, 0.66f, 0.42f, 0.36f, 0.28f, 0.88f } },
    { "filterRes", [] (const DrumVoiceState& v) { return v.filterRes; }, { 0.16f, 0.2f, 0.08f, 0.1f, 0.18f, 0.18f, 0.2f, 0.22f, 0.08f } },
    { "filterMode", [] (const DrumVoiceState& v) { return (float) v.filterMode; }, { 0, 2, 1, 1, 2, 0, 0, 0, 1 } },
    { "snareOscFilterCutoff", [] (const DrumVoiceState& v) { return v.snareOscFilterCutoff; }, { 0.62f, 0.64f, 0.62f, 0.62f, 0.62f, 0.62f, 0.62f, 0.62f, 0.62f } },
    { "snareNoiseFilterRes", [] (const DrumVoiceState& v) { return v.snareNoiseFilterRes; }, { 0.34f, 0.2f, 0.34f, 0.34f, 0.34f, 0.34f, 0.34f, 0.34f, 0.34f } },
    { "snareNoiseFilterMode", [] (const DrumVoiceState& v) { return (float) v.snareNoiseFilterMode; }, { 0, 2, 0, 0, 0, 0, 0, 0, 0 } },
    { "ampDecay", [] (const DrumVoiceState& v) { return v.ampAdsr.decay; }, { 0.13f, 0.11f, 0.04f, 0.11f, 0.1f, 0.12f, 0.13f, 0.14f, 0.16f } },
    { "ampSustain", [] (const DrumVoiceState& v) { return v.ampAdsr.sustain; }, { 0, 0, 0, 0.03f, 0, 0, 0, 0, 0.02f } },
    { "ampRelease", [] (const DrumVoiceState& v) { return v.ampAdsr.release; }, { 0.08f, 0.09f, 0.02f, 0.13f, 0.1f, 0.09f, 0.1f, 0.11f, 0.16f } },
    { "filterDecay", [] (const DrumVoiceState& v) { return v.filterAdsr.decay; }, { 0.1f, 0.16f, 0.05f, 0.16f, 0.12f, 0.1f, 0.11f, 0.12f, 0.28f } },
    { "filterSustain", [] (const DrumVoiceState& v) { return v.filterAdsr.sustain; }, { 0, 0, 0, 0.06f, 0, 0, 0, 0, 0.08f } },
    { "filterRelease", [] (const DrumVoiceState& v) { return v.filterAdsr.release; }, { 0.07f, 0.11f, 0.02f, 0.2f, 0.11f, 0.07f, 0.08f, 0.09f, 0.26f } },
    { "pitchSweepAmount", [] (const DrumVoiceState& v) { return v.pitchSweepAmount; }, { 36, 8, 2, 3, 6, 18, 24, 28, 4 } },
    { "pitchSweepDecay", [] (const DrumVoiceState& v) { return v.pitchSweepDecay; }, { 0.18f, 0.11f, 0.04f, 0.08f, 0.1f, 0.26f, 0.3f, 0.34f, 0.16f } },
    { "pitchSweepCurve", [] (const DrumVoiceState& v) { return v.pitchSweepCurve; }, { 0.18f, 0.28f, 0.5f, 0.5f, 0.45f, 0.24f, 0.24f, 0.22f, 0.5f } },
    { "contourTarget", [] (const DrumVoiceState& v) { return (float) v.contourTarget; }, { 0, 1, 1, 1, 1, 0, 0, 0, 1 } },
    { "punch", [] (const DrumVoiceState& v) { return v.punch; }, { 0.56f, 0.46f, 0.26f, 0.24f, 0.3f, 0.4f, 0.38f, 0.36f, 0.18f } },
    { "dirtCrust", [] (const DrumVoiceState& v) { return v.dirtCrust; }, { 0.05f, 0.08f, 0.1f, 0.1f, 0.06f, 0.04f, 0.04f, 0.05f, 0.12f } },
    { "dirtFuzz", [] (const DrumVoiceState& v) { return v.dirtFuzz; }, { 0.12f, 0.16f, 0, 0, 0, 0.11f, 0.12f, 0.13f, 0 } },
    { "dirtDrive", [] (const DrumVoiceState& v) { return v.dirtDrive; }, { 0, 0, 0.08f, 0.1f, 0.18f, 0, 0, 0, 0.1f } },
    { "dirtPlacement", [] (const DrumVoiceState& v) { return (float) v.dirtPlacement; }, { 0, 1, 0, 0, 1, 0, 0, 0, 1 } },
};

TEST (StateDefaults, PerVoiceDefaultsMatchTheirTable)
{
    const auto states = tamzo::makeDefaultVoiceStates();
    // Makes 32 * 9 = 288 comparisons. Expectations rather than assertions are used, so one run
    // lists each wrong field together with its voice.
    for (const auto& row : perVoiceRows)
        for (size_t v = 0; v < 9; ++v)
            EXPECT_FLOAT_EQ (row.read (states[v]), row.values[v]) << row.field << " of voice " << v;
}

TEST (StateDefaults, FieldsSharedByAllVoicesAndEnvelopePairs)
{
    for (const auto& v : tamzo::makeDefaultVoiceStates())
    {
        EXPECT_EQ (v.osc1Quant, 1);
        EXPECT_EQ (v.osc2Quant, 1);
        EXPECT_FLOAT_EQ (v.noiseFmAmount, 0.0f);
        EXPECT_FLOAT_EQ (v.snareWires, 0.0f);
        EXPECT_FLOAT_EQ (v.textureAmount, 0.0f);
        EXPECT_FLOAT_EQ (v.clapSpread, 0.25f);
        EXPECT_FLOAT_EQ (v.masterVolume, 0.75f);
        EXPECT_FLOAT_EQ (v.filterEnvAmount, 0.5f);
        EXPECT_TRUE (v.chokeEnabled);
        EXPECT_FALSE (v.useLegacyCymbalDSP);
        // The bounds are the extremes of the dirtCrust row: voices 5 and 6 sit at 0.04 and voice 8
        // at 0.12. Widening that row means moving these limits too.
        EXPECT_GE (v.dirtCrust, 0.04f);
        EXPECT_LE (v.dirtCrust, 0.12f);

        // The factory sets the attack of the four envelopes to 0, replacing the member default,
        // which is 0.01 for the amp envelope.
        for (const auto* env : { &v.ampAdsr, &v.noiseAmpAdsr, &v.filterAdsr, &v.noiseFilterAdsr })
            EXPECT_FLOAT_EQ (env->attack, 0.0f);

        // The noise envelopes are compared with their partners instead of with numbers, so the
        // table needs rows for the amp and filter envelopes alone. The amp pair agrees in decay
        // and release, the filter pair in decay and sustain.
        EXPECT_FLOAT_EQ (v.noiseAmpAdsr.decay, v.ampAdsr.decay);
        EXPECT_FLOAT_EQ (v.noiseAmpAdsr.release, v.ampAdsr.release);
        EXPECT_FLOAT_EQ (v.noiseFilterAdsr.decay, v.filterAdsr.decay);
        EXPECT_FLOAT_EQ (v.noiseFilterAdsr.sustain, v.filterAdsr.sustain);
    }
}

TEST (StateDefaults, DefaultPatternBeforeAndAfterTheLaneLengthFloor)
{
    // Read before any floor is applied, when lanes 5 and 6 still have their own lengths of 12 and
    // 14.
    auto pattern = tamzo::makeDefaultPattern();
    EXPECT_EQ (pattern.lanes[5].activeLength, 12);
    EXPECT_EQ (pattern.lanes[6].activeLength, 14);
    EXPECT_EQ (pattern.lanes[2].complexity, 2);

    struct Hit { int lane, step; float velocity; };
    // Samples at least one hit from each lane with its velocity. Both velocities in use, 1.0 and
    // 0.78, differ from the StepData default of 0.8, so a step that was switched on without
    // setting its velocity would fail.
    const Hit hits[] = { { 0, 0, 1.0f }, { 0, 12, 1.0f }, { 1, 4, 1.0f }, { 2, 2, 0.78f }, { 2, 8, 1.0f },
                         { 3, 15, 0.78f }, { 4, 12, 1.0f }, { 5, 10, 0.78f }, { 6, 12, 1.0f }, { 7, 14, 0.78f }, { 8, 0, 1.0f } };
    int active = 0;
    for (const auto& lane : pattern.lanes)
        for (const auto& step : lane.steps)
            active += step.active ? 1 : 0;
    // One term per lane in order, 22 active steps in total. Together with the sampled hits this
    // catches extra steps that the list alone would not notice.
    EXPECT_EQ (active, 4 + 2 + 8 + 2 + 2 + 1 + 1 + 1 + 1);
    for (const auto& hit : hits)
    {
        const auto& step = pattern.lanes[(size_t) hit.lane].steps[(size_t) hit.step];
        EXPECT_TRUE (step.active) << hit.lane << "/" << hit.step;
        EXPECT_FLOAT_EQ (step.velocity, hit.velocity);
        EXPECT_FLOAT_EQ (step.pitch, 0.5f);
    }
    // An inactive step keeps the default velocity of 0.8, so the factory leaves it alone.
    EXPECT_FALSE (pattern.lanes[0].steps[1].active);
    EXPECT_FLOAT_EQ (pattern.lanes[0].steps[1].velocity, 0.8f);

    // Works on a copy so that the unfloored lengths are still there for the second call. A floor
    // of 12 leaves 12 and 14 as they are, since it raises shorter lanes and never shortens a
    // longer one.
    auto threeFour = pattern;
    tamzo::applyLaneLengthFloor (threeFour, 12);
    EXPECT_EQ (threeFour.lanes[5].activeLength, 12);
    EXPECT_EQ (threeFour.lanes[6].activeLength, 14);

    // With a floor of 16, lanes 5 and 6 rise from 12 and 14, and the lanes already at 16 stay
    // there.
    tamzo::applyLaneLengthFloor (pattern, 16);
    for (const auto& lane : pattern.lanes)
        EXPECT_EQ (lane.activeLength, 16);
}

TEST (StateDefaults, ProcessorStartsFromTheDefaultsWithTheFloorApplied)
{
    // Declared before the processor so that it is destroyed after it.
    tamzo::test::TemporaryHome home;
    auto processor = tamzo::test::makeProcessor();
    // Held until the end of the test while live fields are read. It is declared after the
    // processor and therefore released before the processor is destroyed.
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    // Lanes 5 and 6 leave the factory with 12 and 14, so 16 throughout shows that the floor has
    // run during start-up.
    for (const auto& lane : processor->pattern.lanes)
        EXPECT_EQ (lane.activeLength, 16);
    EXPECT_EQ (processor->sequencerMode, 0);
    EXPECT_DOUBLE_EQ (processor->internalTempoBpm, 120.0);
    EXPECT_EQ (processor->internalTimeSignatureNumerator, 4);
    EXPECT_EQ (processor->internalTimeSignatureDenominator, 4);
    EXPECT_FLOAT_EQ (processor->masterVolume, 0.78f);
    EXPECT_FLOAT_EQ (processor->swing, 0.0f);
}
} // namespace
