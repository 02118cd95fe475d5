/*
 * Checks what a trigger call derives from settings, velocity, pitch, kit dynamics and texture,
 * mostly by reading the voice's fields straight afterwards. A typical test prepares a voice,
 * changes a few default settings, triggers and compares against the mapping written out as a
 * formula. Voices are often triggered repeatedly without a reset, so these tests also rely on a
 * new trigger replacing the values of the previous one. Audio is rendered only in the two texture
 * tests.
 */
#include "VoiceTestSupport.h"

#include <cmath>

namespace
{
using tamzo::DrumSynthVoice;
using tamzo::DrumVoiceState;
using tamzo::KitDynamicState;

// Fires a hit with the type's default settings, no texture and a texture rate of 0, so that
// velocity, step pitch and dynamics are the only variables.
void triggerDefault (DrumSynthVoice& voice, int type, float velocity = 1.0f, float pitch = 0.5f, KitDynamicState dynamics = {})
{
    voice.trigger (tamzo::makeDefaultVoiceState (type), dynamics, type, velocity, pitch, {}, 0.0);
}

// One pitch expectation. Both pitch inputs are neutral at 0.5, and semitones is their combined
// transposition.
struct PitchCase
{
    int type;
    float pitch;
    float masterPitch;
    float semitones;
};

TEST (VoiceTrigger, StepAndMasterPitchTransposeByTheTypesRange)
{
    // The step range depends on the type, for example 12 semitones either way for type 0 but 2.5
    // for types 2, 3 and 8, while the master adds up to 12 either way. The two sum: type 1 with
    // both at 1 gives 5 + 12 = 17. Inputs are clamped to 0..1 first, so pitch 2 and master -1 on
    // type 2 give 2.5 - 12 = -9.5.
    const PitchCase cases[] = {
        { 0, 0.0f, 0.5f, -12.0f }, { 0, 1.0f, 0.5f, 12.0f }, { 1, 0.0f, 0.5f, -5.0f }, { 1, 1.0f, 0.5f, 5.0f },
        { 2, 1.0f, 0.5f, 2.5f },   { 3, 0.0f, 0.5f, -2.5f }, { 8, 1.0f, 0.5f, 2.5f },  { 4, 0.0f, 0.5f, -4.0f },
        { 5, 1.0f, 0.5f, 8.0f },   { 7, 0.0f, 0.5f, -8.0f }, { 0, 0.5f, 0.0f, -12.0f }, { 6, 0.5f, 1.0f, 12.0f },
        { 1, 1.0f, 1.0f, 17.0f },  { 2, 2.0f, -1.0f, -9.5f }, { 0, 0.5f, 0.5f, 0.0f },
    };

    auto voice = tamzo::test::makePreparedVoice (0);
    for (const auto& c : cases)
    {
        auto settings = tamzo::makeDefaultVoiceState (c.type);
        settings.masterPitch = c.masterPitch;
        voice->trigger (settings, {}, c.type, 1.0f, c.pitch, {}, 0.0);
        // Converts the frequency ratio back to semitones: a ratio of 2 reads 12 and 0.5 reads -12.
        EXPECT_NEAR (12.0f * std::log2 (voice->pitchRatio), c.semitones, 1.0e-4f) << "type " << c.type << " pitch " << c.pitch;
    }
}

TEST (VoiceTrigger, ToneRatioMovesFiltersAndShortensDecays)
{
    auto voice = tamzo::test::makePreparedVoice (2);
    auto settings = tamzo::makeDefaultVoiceState (2);
    // Full master pitch is one octave up, but the tone ratio follows it by 1.18 octaves, about
    // 2.27.
    settings.masterPitch = 1.0f;
    voice->trigger (settings, {}, 2, 1.0f, 0.5f, {}, 0.0);

    EXPECT_NEAR (voice->toneRatio, std::exp2 (1.18f), 1.0e-4f);
    // Decays shrink by 0.28 of the tone shift in octaves, so a hit raised this far lasts about 0.8
    // of its normal time.
    EXPECT_NEAR (voice->timeScale, std::exp2 (-1.18f * 0.28f), 1.0e-4f);
    // The tone ratio multiplies the unshifted cutoff: about 5950 rises to about 13480.
    EXPECT_NEAR (voice->filterBaseCutoff, 80.0f * std::pow (150.0f, 0.86f) * std::exp2 (1.18f), 0.05f);

    // Kick and toms never stretch their decays.
    auto kick = tamzo::test::makePreparedVoice (0);
    auto kickSettings = tamzo::makeDefaultVoiceState (0);
    // An octave down halves the pitch ratio, which would show up in timeScale if this type
    // stretched at all.
    kickSettings.masterPitch = 0.0f;
    kick->trigger (kickSettings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    EXPECT_EQ (kick->timeScale, 1.0f);
    // The trim compensates in the other direction: half the pitch gives about 1.057.
    EXPECT_NEAR (kick->outputTrim, std::pow (0.5f, -0.08f), 1.0e-5f);
}

TEST (VoiceTrigger, KickAndTomsSnapToTheNearestSemitoneWhenQuantised)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto settings = tamzo::makeDefaultVoiceState (0);
    settings.osc1Frequency = 0.5f;
    // A quantise value of 0 turns snapping on and 1 turns it off. Here the raw 289.1 Hz lies about
    // a quarter of a semitone below D4, so it moves up to 293.66 Hz.
    settings.osc1Quant = 0;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    EXPECT_NEAR (voice->oscFrequencies[0], 293.66f, 0.01f);

    settings.osc1Quant = 1;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    EXPECT_NEAR (voice->oscFrequencies[0], 289.1f, 0.05f);

    // The same settings are reused with a tom type, so the expected raw frequency equals the
    // kick's.
    voice->trigger (settings, {}, 6, 1.0f, 0.5f, {}, 0.0);
    EXPECT_NEAR (voice->oscFrequencies[0], 289.1f, 0.05f);

    // Snapping is switched on again here, so the unchanged 289.1 Hz comes from the type and not
    // from the setting.
    settings.osc1Quant = 0;
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    EXPECT_NEAR (voice->oscFrequencies[0], 289.1f, 0.05f) << "the snare is never snapped";

    // The second oscillator has its own quantise setting and lands in index 1.
    settings.osc2Quant = 0;
    settings.osc2Frequency = 0.0f;
    voice->trigger (settings, {}, 7, 1.0f, 0.5f, {}, 0.0);
    EXPECT_NEAR (voice->oscFrequencies[1], 32.703f, 0.01f) << "32 Hz snaps to C1";
}

TEST (VoiceTrigger, VelocityAndVolumeSetTheLevel)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    // The expected gain is the velocity times the default level of 0.75, with the velocity clamped
    // to 0..1.25. A velocity of 3 therefore gives 1.25 * 0.75 = 0.9375, and a negative one gives
    // silence.
    const struct
    {
        float velocity, expected;
    } cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.375f }, { 1.0f, 0.75f }, { 1.25f, 0.9375f }, { 3.0f, 0.9375f }, { -1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        triggerDefault (*voice, 0, c.velocity);
        EXPECT_FLOAT_EQ (voice->outputGain, c.expected) << c.velocity;
    }
}

TEST (VoiceTrigger, KitDynamicsLiftHardHitsAndSoftenGentleOnes)
{
    KitDynamicState dynamics;
    // Only the switch is set; the weights keep their defaults, which the factors 1.23 and 0.77
    // below depend on.
    dynamics.dynamicEnabled = true;

    auto voice = tamzo::test::makePreparedVoice (0);
    triggerDefault (*voice, 0, 1.0f, 0.5f, dynamics);
    EXPECT_NEAR (voice->outputGain, 0.75f * 1.23f, 1.0e-5f);
    // Kept for comparison with the softer hit, because the next trigger replaces the envelope
    // parameters.
    const auto hardAttack = voice->envelopeParameters[0].attack;
    const auto hardDecay = voice->envelopeParameters[0].decay;

    triggerDefault (*voice, 0, 0.5f, 0.5f, dynamics);
    // The dynamics factor comes on top of the velocity scaling: 0.5 * 0.75 = 0.375, then times
    // 0.77 gives about 0.289.
    EXPECT_NEAR (voice->outputGain, 0.375f * 0.77f, 1.0e-5f);
    EXPECT_GT (voice->envelopeParameters[0].decay, 0.0f);
    EXPECT_LT (voice->envelopeParameters[0].decay, hardDecay) << "harder hits decay longer";
    EXPECT_GE (voice->envelopeParameters[0].attack, hardAttack);

    // Velocity above 1 counts as 1 for the dynamics, not for the level.
    triggerDefault (*voice, 0, 1.25f, 0.5f, dynamics);
    // The level uses the full 1.25, while the boost stays at the 1.23 of a velocity of 1, so the
    // gain reaches about 1.153.
    EXPECT_NEAR (voice->outputGain, 0.9375f * 1.23f, 1.0e-5f);

    // The filter envelopes are not reshaped.
    triggerDefault (*voice, 0, 0.5f, 0.5f, {});
    // The baseline uses the same velocity without dynamics, so a difference could come only from
    // the dynamics.
    const auto plainFilterDecay = voice->envelopeParameters[2].decay;
    triggerDefault (*voice, 0, 0.5f, 0.5f, dynamics);
    EXPECT_EQ (voice->envelopeParameters[2].decay, plainFilterDecay);

    // A weight of 0 switches the dynamics off for the group.
    dynamics.dynamicWeightKick = 0.0f;
    // The switch is still on, so the return to the plain 0.75 is due to the weight alone.
    triggerDefault (*voice, 0, 1.0f, 0.5f, dynamics);
    EXPECT_FLOAT_EQ (voice->outputGain, 0.75f);
}

TEST (VoiceTrigger, EnvelopeSettingsMapToSecondsAndLevels)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto settings = tamzo::makeDefaultVoiceState (0);
    // Punch shortens decays and releases and lowers sustain, so it must be off for the bare
    // mapping to show.
    settings.punch = 0.0f;
    // The values are attack, decay, sustain and release, each 0..1. The two envelopes between them
    // hit both ends of the attack and decay ranges.
    settings.ampAdsr = { 0.0f, 1.0f, 0.5f, 0.5f };
    settings.noiseAmpAdsr = { 1.0f, 0.0f, 1.0f, 1.0f };
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);

    const auto& amp = voice->envelopeParameters[0];
    EXPECT_NEAR (amp.attack, 0.001f, 1.0e-7f);
    EXPECT_NEAR (amp.decay, 3.0f, 1.0e-5f);
    EXPECT_NEAR (amp.sustain, 0.5f, 1.0e-7f);
    // The release follows a squared curve from 0.001 s to 3 s: 0.5 becomes 0.25 of the range,
    // about 0.751 s. Sustain passes through unchanged.
    EXPECT_NEAR (amp.release, 2.999f * 0.25f + 0.001f, 1.0e-5f);
    const auto& noise = voice->envelopeParameters[1];
    EXPECT_NEAR (noise.attack, 2.0f, 1.0e-5f);
    EXPECT_NEAR (noise.decay, 0.001f, 1.0e-7f);
    EXPECT_NEAR (noise.release, 3.0f, 1.0e-5f);

    // The gate follows the longest decay setting: (0.18 * 1 + 0.02) s.
    EXPECT_EQ (voice->gateSamplesLeft, (int) std::lround (0.2 * 44100.0));
}

TEST (VoiceTrigger, FullPunchShortensAndBoostsTheKick)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto settings = tamzo::makeDefaultVoiceState (0);
    // The first trigger, without punch, supplies the baseline for the ratios checked below.
    settings.punch = 0.0f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    const auto plain = voice->envelopeParameters;
    const auto plainGate = voice->gateSamplesLeft;

    settings.punch = 1.0f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);

    // bodyDecay is a per-sample multiplier, so its time constant in samples is -1 / ln(decay);
    // dividing by the rate gives seconds. Full punch leaves 0.45 of 0.42 s, which is 0.189 s.
    const auto bodySeconds = -1.0 / std::log ((double) voice->bodyDecay) / 44100.0;
    EXPECT_NEAR (bodySeconds, 0.42 * 0.45, 1.0e-4);
    // Unlike the kit dynamics, punch reshapes the filter envelope at index 2 as well. Attack is
    // compared exactly because it must stay untouched.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (voice->envelopeParameters[i].decay, 0.5f * plain[i].decay, 1.0e-6f);
        EXPECT_NEAR (voice->envelopeParameters[i].release, 0.5f * plain[i].release, 1.0e-6f);
        EXPECT_NEAR (voice->envelopeParameters[i].sustain, 0.35f * plain[i].sustain, 1.0e-6f);
        EXPECT_EQ (voice->envelopeParameters[i].attack, plain[i].attack);
    }
    // The gate is a whole number of samples, so rounding may differ by one.
    EXPECT_NEAR (voice->gateSamplesLeft, plainGate * 0.55, 1.0);
    EXPECT_NEAR (voice->punchDepth, 1.48f, 1.0e-5f);
    EXPECT_EQ (voice->punchLevel, 1.0f);
    const auto punchSeconds = -1.0 / std::log ((double) voice->punchDecay) / 44100.0;
    // A time constant of 0.006 s means the punch falls to about 37 % after roughly 265 samples.
    EXPECT_NEAR (punchSeconds, 0.006, 1.0e-5);
}

TEST (VoiceTrigger, PanIsConstantPower)
{
    auto voice = tamzo::test::makePreparedVoice (4);
    // Covers hard left, half left, centre and hard right. The centre gives about 0.707 on both
    // sides, so the squared gains still add up to 1.
    for (const auto pan : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        auto settings = tamzo::makeDefaultVoiceState (4);
        settings.masterPan = pan;
        voice->trigger (settings, {}, 4, 1.0f, 0.5f, {}, 0.0);
        EXPECT_NEAR (voice->panLeft * voice->panLeft + voice->panRight * voice->panRight, 1.0f, 1.0e-6f);
        EXPECT_NEAR (voice->panLeft, std::cos (pan * juce::MathConstants<float>::halfPi), 1.0e-6f);
    }
}

TEST (VoiceTrigger, KickWithNothingToPlayStaysSilentUnlessItHasATexture)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto settings = tamzo::makeDefaultVoiceState (0);
    // With both oscillators and the noise at zero, the trigger itself must leave the voice
    // inactive, before any rendering.
    settings.blendOsc1 = settings.blendOsc2 = settings.blendNoise = 0.0f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    EXPECT_FALSE (voice->active);

    // A full-scale sine with a period of about 126 samples, so the first 2000 output samples
    // contain many peaks to measure.
    auto texture = std::make_shared<juce::AudioBuffer<float>> (1, 2000);
    for (int i = 0; i < 2000; ++i)
        texture->setSample (0, i, std::sin (0.05f * (float) i));
    settings.textureAmount = 0.5f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, texture, 44100.0);
    // An assertion, because the render check below means nothing if the voice did not start.
    ASSERT_TRUE (voice->active);

    juce::AudioBuffer<float> out (2, 4410);
    out.clear();
    voice->render (out, 0, 4410);
    // Looks only at the first 2000 samples, the span the texture covers when played at the voice's
    // own rate.
    EXPECT_GT (out.getMagnitude (0, 0, 2000), 0.001f);
}

TEST (VoiceTrigger, TexturePlaysOnceAtItsOwnSpeed)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto settings = tamzo::makeDefaultVoiceState (0);
    settings.textureAmount = 1.0f;
    auto longTexture = std::make_shared<const juce::AudioBuffer<float>> (2, 44100);

    voice->trigger (settings, {}, 0, 1.0f, 0.5f, longTexture, 22050.0);
    // The increment is the texture's rate over the voice's, 22050 / 44100, so each output sample
    // advances half a texture sample.
    EXPECT_EQ (voice->textureIncrement, 0.5);
    // The length is capped well below the 44100 samples available, and the cap depends on the
    // type: type 1 below gets 7938.
    EXPECT_EQ (voice->textureLength, 5733);
    // Comparing the pointers shows that the voice shares the caller's buffer instead of copying
    // it.
    EXPECT_EQ (voice->texture, longTexture);

    voice->trigger (settings, {}, 1, 1.0f, 0.5f, longTexture, 0.0);
    EXPECT_EQ (voice->textureIncrement, 1.0) << "an unknown rate is the voice's";
    EXPECT_EQ (voice->textureLength, (int) std::lround (0.18 * 44100.0));

    auto shortTexture = std::make_shared<const juce::AudioBuffer<float>> (1, 10);
    voice->trigger (settings, {}, 5, 1.0f, 0.5f, shortTexture, 44100.0);
    // A texture shorter than the cap sets the length itself.
    EXPECT_EQ (voice->textureLength, 10);
    juce::AudioBuffer<float> out (2, 512);
    voice->render (out, 0, 512);
    // With an increment of 1, ten samples move the position to exactly 10, and the rest of the
    // 512-sample block must not move it on.
    EXPECT_EQ (voice->texturePosition, 10.0) << "ten samples, then nothing more";

    // Hats, clap and crash never play a texture, and an amount of zero plays none.
    voice->trigger (settings, {}, 2, 1.0f, 0.5f, longTexture, 44100.0);
    EXPECT_EQ (voice->texture, nullptr);
    settings.textureAmount = 0.0f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, longTexture, 44100.0);
    EXPECT_EQ (voice->texture, nullptr);
    // The last trigger plays no texture, so the voice must have dropped its reference, leaving the
    // test as the sole owner.
    EXPECT_EQ (longTexture.use_count(), 1);
}

TEST (VoiceTrigger, NoiseFmRunsOnlyForKickSnareAndToms)
{
    auto voice = tamzo::test::makePreparedVoice (1);
    const struct
    {
        int type;
        float amount;
        bool on;
    } cases[] = { { 1, 0.5f, true }, { 0, 1.0f, true }, { 7, 0.2f, true }, { 1, 0.0001f, false },
                  { 0, -0.5f, false }, { 2, 1.0f, false }, { 4, 1.0f, false }, { 8, 1.0f, false } };

    for (const auto& c : cases)
    {
        auto settings = tamzo::makeDefaultVoiceState (c.type);
        settings.noiseFmAmount = c.amount;
        voice->trigger (settings, {}, c.type, 1.0f, 0.5f, {}, 0.0);
        // Level and decay are checked together, because a hit without noise FM must leave both at
        // zero, even when the previous case had it running.
        EXPECT_EQ (voice->noiseFmLevel > 0.0f, c.on) << "type " << c.type << " amount " << c.amount;
        EXPECT_EQ (voice->noiseFmDecay > 0.0f, c.on) << "type " << c.type << " amount " << c.amount;
    }
}

TEST (VoiceTrigger, LoopNoiseTableIsBuiltOnlyWhenASnareOrClapNeedsIt)
{
    auto voice = tamzo::test::makePreparedVoice (1);
    auto settings = tamzo::makeDefaultVoiceState (1);
    // Type 2 is the noise that is read from the tap table, which is why the table can be left
    // unbuilt until a hit needs it.
    settings.noiseType = 2;

    settings.blendNoise = 0.0f;
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    EXPECT_FALSE (voice->tapNoiseTableReady);

    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    EXPECT_FALSE (voice->tapNoiseTableReady) << "the kick never uses taps";

    settings.blendNoise = 0.5f;
    // Same type and noise as the first trigger; only the audible noise blend differs, and that
    // causes the build.
    voice->trigger (settings, {}, 1, 1.0f, 0.5f, {}, 0.0);
    EXPECT_TRUE (voice->tapNoiseTableReady);
    // The two taps must run at clearly different rates, the second 1.31 to 1.73 times as fast as
    // the first.
    EXPECT_GE (voice->tapRates[1] / voice->tapRates[0], 1.31f);
    EXPECT_LE (voice->tapRates[1] / voice->tapRates[0], 1.73f);
    // The distance wraps around the 32768-sample table. Positions 30000 and 10000 differ by
    // -20000, and adding the table size gives 12768; without it fmod would return a negative
    // number.
    const auto gap = std::fmod (voice->tapPositions[1] - voice->tapPositions[0] + 32768.0f, 32768.0f);
    EXPECT_GE (gap, 0.29f * 32768.0f - 1.0f);
    EXPECT_LE (gap, 0.73f * 32768.0f + 1.0f);

    // Reset clears the flag, so the clap below has to build the table again, and does so even with
    // the noise blend at zero.
    voice->reset();
    EXPECT_FALSE (voice->tapNoiseTableReady);
    settings.blendNoise = 0.0f;
    voice->trigger (settings, {}, 4, 1.0f, 0.5f, {}, 0.0);
    EXPECT_TRUE (voice->tapNoiseTableReady) << "the clap always builds it";
}

// Recomputes the pseudo-random value expected from the voice for a hit count and type. Subtracting
// the floor keeps the fractional part in 0..1 for negative products too: -0.25 becomes 0.75. The
// offset yields independent values for the same hit, so the constants must match the voice's.
float hashFor (int count, int type, double offset)
{
    const auto h = (double) count * (double) (type + 3) * 12.9898;
    const auto x = 43758.547 * std::sin (h + offset);
    return (float) (x - std::floor (x));
}

TEST (VoiceTrigger, CymbalHitsAreDetunedByTheHitCount)
{
    for (const auto type : { 2, 3, 8 })
    {
        // A new voice for each type, so that the count starts from zero and the first hit is
        // number 1.
        auto voice = tamzo::test::makePreparedVoice (type);
        std::array<float, 4> previous {};
        for (int hit = 1; hit <= 3; ++hit)
        {
            triggerDefault (*voice, type);
            EXPECT_EQ (voice->metalTriggerCount, hit);
            // The hash is scaled into a narrow band around 1, here 0.92 to 1.08; the other three
            // use slightly different bands and offsets.
            EXPECT_NEAR (voice->metalDetune[0], 0.92f + 0.16f * hashFor (hit, type, 14.86427), 1.0e-5f);
            EXPECT_NEAR (voice->metalDetune[1], 0.94f + 0.12f * hashFor (hit, type, 33.64019), 1.0e-5f);
            EXPECT_NEAR (voice->metalDetune[2], 0.95f + 0.12f * hashFor (hit, type, 55.54543), 1.0e-5f);
            EXPECT_NEAR (voice->metalDetune[3], 0.93f + 0.14f * hashFor (hit, type, 75.88602), 1.0e-5f);
            EXPECT_NEAR (voice->metalPhases[4], hashFor (hit, type, 406.81158), 1.0e-5f);
            // On the first pass previous is all zeros, so this comparison becomes meaningful from
            // the second hit on.
            EXPECT_NE (voice->metalDetune, previous);
            previous = voice->metalDetune;
        }

        voice->reset();
        triggerDefault (*voice, type);
        // Three hits came before the reset, so the next one is the fourth and gets a new detune
        // rather than repeating the first.
        EXPECT_EQ (voice->metalTriggerCount, 4) << "reset keeps the count";
    }
}

TEST (VoiceTrigger, LegacyCymbalsDesignTheFiltersButKeepTheEnvelopes)
{
    auto voice = tamzo::test::makePreparedVoice (2);
    auto settings = tamzo::makeDefaultVoiceState (2);
    settings.useLegacyCymbalDSP = true;
    voice->trigger (settings, {}, 2, 1.0f, 0.5f, {}, 0.0);

    // A non-zero first coefficient shows that the filter was designed although the legacy path is
    // selected.
    EXPECT_NE (voice->metalFilters[0].getCoefficients().coefficients[0], 0.0f);
    for (const auto& e : voice->metalEnvelopes)
    {
        // A level of 0 with a multiplier of 1 is an envelope at rest: it stays at zero however
        // long it runs.
        EXPECT_EQ (e.level, 0.0);
        EXPECT_EQ (e.coefficient, 1.0);
    }

    settings.useLegacyCymbalDSP = false;
    voice->trigger (settings, {}, 2, 1.0f, 0.5f, {}, 0.0);
    EXPECT_EQ (voice->metalEnvelopes[0].level, 1.0);
    // Turns the per-sample coefficient back into seconds. The expected 0.0725 s is scaled by the
    // voice's own timeScale, so the check holds whatever the default tuning makes of it.
    EXPECT_NEAR (-1.0 / std::log (voice->metalEnvelopes[3].coefficient) / 44100.0, 0.0725 * voice->timeScale, 1.0e-6);
}

TEST (VoiceTrigger, PitchSweepTimesFollowTheSettings)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto settings = tamzo::makeDefaultVoiceState (0);
    settings.pitchSweepAmount = 60.0f;
    settings.pitchSweepDecay = 1.0f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    // The amount is limited to 48 semitones, so the 60 set above is cut.
    EXPECT_EQ (voice->sweepSemitones, 48.0f);
    // A decay setting of 1 gives a sweep of half a second.
    EXPECT_NEAR (voice->sweepDuration, 0.5f, 1.0e-6f);
    EXPECT_TRUE (voice->sweepActive);

    // The decay setting stays at 1, so a zero amount alone must be enough to turn off the sweep
    // left on by the previous hit.
    settings.pitchSweepAmount = 0.0f;
    voice->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    EXPECT_FALSE (voice->sweepActive);
}
} // namespace
