#include "ui/sound/WaveformModel.h"

#include <gtest/gtest.h>

using tamzo::sound::makeWaveformModel;

TEST (WaveformModel, TheSignatureTellsDrumsApartAndIgnoresChangesBelowItsResolution)
{
    const tamzo::DrumVoiceState s;
    const auto kick = makeWaveformModel (0, s);
    EXPECT_NE (kick.signature, makeWaveformModel (1, s).signature);
    EXPECT_EQ (kick.seed, kick.signature);
    EXPECT_EQ (kick.signature, makeWaveformModel (0, s).signature);

    auto nudged = s;
    nudged.filterCutoff += 0.0003f; // 0.62 -> 0.6203: still 620 thousandths
    EXPECT_EQ (makeWaveformModel (0, nudged).signature, kick.signature);
    nudged.filterCutoff = 0.63f;
    EXPECT_NE (makeWaveformModel (0, nudged).signature, kick.signature);
    auto shape = s;
    shape.osc1Waveform = 3; // hashed as stored, with no float field of its own
    EXPECT_NE (makeWaveformModel (0, shape).signature, kick.signature);
}

TEST (WaveformModel, FieldsFollowTheVoiceItsFilterAndItsSweep)
{
    tamzo::DrumVoiceState s;
    s.filterCutoff = 0.1f;
    s.snareOscFilterCutoff = 0.4f;
    s.snareOscFilterMode = 1;
    s.snareNoiseFilterCutoff = 0.8f;
    s.snareNoiseFilterRes = 0.9f;
    s.snareNoiseFilterMode = 5;
    s.filterEnvAmount = 0.3f;

    struct Case
    {
        int voice, target;
        float cutoff;
        int mode;
    };
    for (const Case c : { Case { 1, 0, 0.1f, 0 }, Case { 1, 1, 0.4f, 1 }, Case { 1, 2, 0.8f, 2 }, Case { 0, 1, 0.1f, 0 } })
    {
        s.snareFilterTarget = c.target;
        const auto m = makeWaveformModel (c.voice, s);
        EXPECT_FLOAT_EQ (m.filterCutoff, c.cutoff) << c.voice << " " << c.target;
        EXPECT_EQ (m.filterMode, c.mode) << c.voice << " " << c.target;
        EXPECT_FLOAT_EQ (m.filterEnvAmount, 0.3f);
    }

    // A downward sweep lowers the pitch but sweeps as much as an upward one.
    auto up = s, down = s;
    up.pitchSweepAmount = 12.0f;
    down.pitchSweepAmount = -12.0f;
    const auto still = makeWaveformModel (0, s), rising = makeWaveformModel (0, up), falling = makeWaveformModel (0, down);
    EXPECT_LT (falling.pitch, still.pitch);
    EXPECT_GT (falling.sweep, still.sweep);
    EXPECT_FLOAT_EQ (falling.sweep, rising.sweep);

    // Noise types beyond loop count towards the noise field but are stored as loop.
    auto loud = s;
    loud.noiseType = 4;
    s.noiseType = 2;
    const auto m4 = makeWaveformModel (0, loud), m2 = makeWaveformModel (0, s);
    EXPECT_EQ (m4.noiseType, 2);
    EXPECT_NEAR (m4.noise - m2.noise, 0.11f, 1e-5f);

    // A worked value: the kick's transient from its base and the stage mixes.
    tamzo::DrumVoiceState k;
    k.ampAdsr.attack = 0.5f;
    k.noiseAmpAdsr.attack = 0.0f;
    k.punch = 0.5f;
    k.clapSnap = 0.0f;
    const float shortness = 1.0f - 0.5f * 0.72f;
    EXPECT_NEAR (makeWaveformModel (0, k).transient, (0.32f + 0.82f * shortness) * (0.92f * 0.58f + 0.5f * 0.26f), 1e-6f);
}

TEST (WaveformModel, AnIndexOutsideTheDrumsTakesTheNeutralRowAndIsHashedAsItIs)
{
    const tamzo::DrumVoiceState s;
    const auto outside = makeWaveformModel (12, s);
    EXPECT_EQ (outside.drumIndex, 12);
    EXPECT_NE (outside.signature, makeWaveformModel (8, s).signature);
    // The neutral body base 0.6 against the crash's 0.22.
    EXPECT_NEAR (outside.body - makeWaveformModel (8, s).body, (0.6f - 0.22f) * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ (outside.clap, s.clapBody * 0.2f + s.clapSpread * 0.16f);
}
