/*
 * Plays whole hits and judges the samples that come out: when a voice ends, whether the sound
 * depends on block size, offset or seed, and how pitch, pan, velocity, choke and spectrum follow
 * the settings. Most tests go through renderHit, which starts the hit itself and reports the
 * output and the sample at which the voice ended; others call trigger and render directly to
 * control the order. Where two renders must match sample for sample, both voices get the same
 * seed, because the noise is drawn from each voice's own generator. envelopeEndFor predicts the
 * end from copies of the envelopes taken right after a trigger.
 */
#include "VoiceTestSupport.h"

#include <cmath>

namespace
{
using tamzo::DrumSynthVoice;
using tamzo::test::makePreparedVoice;
using tamzo::test::renderHit;

constexpr double rate = 44100.0;

// Indexed by voice type, so the order has to follow the type numbers.
const char* const voiceNames[] = { "kick", "snare", "closed hat", "open hat", "clap", "tom 1", "tom 2", "tom 3", "crash" };

// Number of samples until the amplitude envelopes that carry the output are at zero for good,
// from their state right after the trigger: a decay to a sustain of zero, or the gate's note-off
// and then the release from wherever they stood.
int envelopeEndFor (const DrumSynthVoice& voice)
{
    // Copies, so that running them to the end leaves the voice's own envelopes where the trigger
    // put them.
    auto amp = voice.ampEnvelope;
    auto noiseAmp = voice.noiseAmpEnvelope;
    // In the two-branch form the noise envelope carries output of its own and has to finish too;
    // otherwise the amplitude envelope decides alone.
    const auto both = voice.usesTwoBranchForm();

    // There is no upper bound: the loop relies on a decay to zero or on the gate's note-off to
    // bring the envelopes down.
    for (int i = 0;; ++i)
    {
        const auto a = amp.getNextSample();
        const auto n = noiseAmp.getNextSample();
        // The note-off follows the last sample inside the gate. With 100 gate samples, samples 0
        // to 99 are read first and sample 100 is the first of the release.
        if (i == voice.gateSamplesLeft - 1)
        {
            amp.noteOff();
            noiseAmp.noteOff();
        }
        // Returns a count, not an index: an envelope that first reads zero at index 500 gives 501.
        if (a == 0.0f && ! (both && n != 0.0f))
            return i + 1;
    }
}

TEST (VoiceRender, EveryDefaultVoiceSoundsDecaysAndEnds)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        SCOPED_TRACE (voiceNames[type]);
        auto voice = makePreparedVoice (type);
        const auto settings = tamzo::makeDefaultVoiceState (type);

        // This trigger serves envelopeEndFor, which needs envelopes that have just been started.
        // renderHit below starts the hit again with the same settings, so the predicted end still
        // applies.
        voice->trigger (settings, {}, type, 1.0f, 0.5f, {}, 0.0);
        const auto envelopeEnd = envelopeEndFor (*voice);

        const auto hit = renderHit (*voice, settings, type, 7.0);
        for (auto s : hit.left)
            ASSERT_TRUE (std::isfinite (s));

        const auto peak = tamzo::test::peakOf (hit.left);
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 1.0f);
        // The first 2205 samples are 50 ms at 44100 Hz, so a voice that came in late would fail
        // here even if its peak were fine.
        EXPECT_GT (tamzo::test::rmsOf (hit.left, 0, 2205), 0.002);

        // Decays: 10 ms windows after 300 ms stay below 5 % of the loudest window.
        double loudest = 0.0, late = 0.0;
        for (size_t from = 0; from + 441 <= hit.left.size(); from += 441)
        {
            const auto level = tamzo::test::rmsOf (hit.left, from, from + 441);
            loudest = std::max (loudest, level);
            if (from >= 13230)
                late = std::max (late, level);
        }
        EXPECT_LT (late, 0.05 * loudest);

        // Ends as soon as its amplitude envelope is at zero for good: the rest would be exact silence.
        ASSERT_GT (hit.endSample, 0) << "still sounding after 7 s";
        EXPECT_FALSE (voice->active);
        EXPECT_GE (hit.endSample, envelopeEnd);
        // The allowance covers rendering in blocks. EndsOnTheSampleItsAmplitudeEnvelopesReachZero
        // below renders single samples and accepts no slack.
        EXPECT_LT (hit.endSample, envelopeEnd + 256);
    }
}

// edit changes the default state of the given type before the hit. It is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct EndCase
{
    const char* what;
    int type;
    void (*edit) (tamzo::DrumVoiceState&);
};

// The two-branch cases lengthen one side only, snare noise and tom oscillators in turn, so a voice
// that ended with the shorter envelope would be caught. The hat case does the reverse: its longer
// noise envelope must not delay the end. No end times are listed, because envelopeEndFor works
// them out.
const EndCase endCases[] = {
    { "kick: a sustain of zero ends it where the decay ends", 0, [] (tamzo::DrumVoiceState&) {} },
    { "snare with a sustain: ends when the release does", 1,
      [] (tamzo::DrumVoiceState& s) { s.ampAdsr.sustain = s.noiseAmpAdsr.sustain = 0.5f; s.ampAdsr.release = s.noiseAmpAdsr.release = 0.2f; } },
    { "two-branch snare waits for its longer noise side", 1, [] (tamzo::DrumVoiceState& s) { s.noiseAmpAdsr.decay = 0.5f; } },
    { "two-branch tom waits for its longer oscillator side", 6,
      [] (tamzo::DrumVoiceState& s) { s.ampAdsr.decay = 0.4f; s.noiseAmpAdsr.decay = 0.05f; } },
    { "a hat is one branch: its noise envelope does not keep it alive", 2, [] (tamzo::DrumVoiceState& s) { s.noiseAmpAdsr.decay = 0.6f; } },
    { "crash with its sustain and a long release", 8, [] (tamzo::DrumVoiceState& s) { s.ampAdsr.release = s.noiseAmpAdsr.release = 0.5f; } },
};

// Rendered one sample at a time, a voice ends on the very sample its amplitude envelopes reach
// zero for good (what it played until then is compared with the older rule in the equivalence
// tests).
TEST (VoiceRender, EndsOnTheSampleItsAmplitudeEnvelopesReachZero)
{
    for (const auto& c : endCases)
    {
        SCOPED_TRACE (c.what);
        auto settings = tamzo::makeDefaultVoiceState (c.type);
        c.edit (settings);

        auto voice = makePreparedVoice (c.type);
        voice->trigger (settings, {}, c.type, 1.0f, 0.5f, {}, 0.0);
        const auto expectedEnd = envelopeEndFor (*voice);

        // The last argument is the block size. With blocks of one sample the end cannot be rounded
        // up to a block boundary, so it is compared for equality.
        const auto hit = renderHit (*voice, settings, c.type, 3.0, 1.0f, 0.5f, 1);
        EXPECT_EQ (hit.endSample, expectedEnd);
    }
}

// After the filters a crush hold may still be giving out its last value when the envelopes go
// idle: the voice plays it out, then ends.
TEST (VoiceRender, PostCrushHoldIsPlayedOutBeforeTheEnd)
{
    auto settings = tamzo::makeDefaultVoiceState (3);
    settings.dirtCrust = 1.0f;
    // With this placement the crush comes after the filters, where a held value can outlast the
    // envelope that produced it.
    settings.dirtPlacement = 1;

    auto voice = makePreparedVoice (3);
    voice->trigger (settings, {}, 3, 1.0f, 0.5f, {}, 0.0);
    const auto envelopeEnd = envelopeEndFor (*voice);
    const auto hit = renderHit (*voice, settings, 3, 2.0, 1.0f, 0.5f, 1);

    int lastSound = 0;
    for (int i = 0; i < (int) hit.left.size(); ++i)
        if (hit.left[(size_t) i] != 0.0f)
            lastSound = i;

    EXPECT_GE (hit.endSample, envelopeEnd);
    // A held value lasts at most holdLength samples, so the end may come that much later plus one
    // sample to notice the silence. With a hold of 4 that is at most 5 samples past the envelope.
    EXPECT_LE (hit.endSample, envelopeEnd + voice->holdLength + 1);
    EXPECT_LT (lastSound, hit.endSample);
}

// A tail whose envelope lingers far below hearing ends on the quiet test, long before the
// envelope itself would have finished.
TEST (VoiceRender, LingeringQuietTailEndsOnTheQuietTest)
{
    auto settings = tamzo::makeDefaultVoiceState (2);
    // A sustain of 0.0004 is about -68 dB: too quiet to matter, yet not zero, so the envelope
    // stays active through the gate and the release of 1 s. Without the quiet test the voice would
    // run on all that time.
    settings.ampAdsr = settings.noiseAmpAdsr = { 0.0f, 0.05f, 0.0004f, 1.0f };
    settings.punch = 0.0f;

    auto voice = makePreparedVoice (2);
    voice->trigger (settings, {}, 2, 1.0f, 0.5f, {}, 0.0);
    const auto envelopeEnd = envelopeEndFor (*voice);
    // Samples for a level of 1 to fall to 0.0005 when it is multiplied by bodyDecay each time: n =
    // ln 0.0005 / ln bodyDecay. A bodyDecay of 0.9995 gives about 15198.
    const auto bodySamples = (int) std::ceil (std::log (0.0005) / std::log ((double) voice->bodyDecay));
    const auto hit = renderHit (*voice, settings, 2, 4.0, 1.0f, 0.5f, 64);

    ASSERT_GT (hit.endSample, 0);
    EXPECT_GE (hit.endSample, bodySamples);
    // Once the body has faded, the quiet run still has to reach quietLimit, which is 8820 samples
    // at 44100 Hz. The further 64 are one render block.
    EXPECT_LE (hit.endSample, bodySamples + voice->quietLimit + 64);
    EXPECT_LT (hit.endSample, envelopeEnd / 2);
}

TEST (VoiceRender, HitStartsExactlyAtItsSampleOffset)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        SCOPED_TRACE (voiceNames[type]);
        const auto settings = tamzo::makeDefaultVoiceState (type);
        constexpr int length = 8192, offset = 137;

        auto reference = makePreparedVoice (type, rate, 42);
        juce::AudioBuffer<float> a (2, length);
        a.clear();
        reference->trigger (settings, {}, type, 1.0f, 0.5f, {}, 0.0);
        reference->render (a, 0, length);

        // The shared seed gives both voices the same noise. This one renders before its trigger,
        // so that idle render must not draw from the generator, or the exact comparison below
        // would fail.
        auto delayed = makePreparedVoice (type, rate, 42);
        juce::AudioBuffer<float> b (2, length + offset);
        b.clear();
        delayed->render (b, 0, offset); // not yet triggered: adds nothing
        delayed->trigger (settings, {}, type, 1.0f, 0.5f, {}, 0.0);
        delayed->render (b, offset, length);

        for (int i = 0; i < offset; ++i)
            ASSERT_EQ (b.getSample (0, i), 0.0f) << i;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (b.getSample (ch, offset + i), a.getSample (ch, i)) << "channel " << ch << " sample " << i;

        // Sound begins at once (the clap's burst envelope is 0 at the very first sample).
        EXPECT_TRUE (b.getSample (0, offset) != 0.0f || b.getSample (0, offset + 1) != 0.0f);
    }
}

TEST (VoiceRender, BlockSplitsDoNotChangeTheSound)
{
    for (const auto type : { 0, 1, 3, 4, 8 })
    {
        SCOPED_TRACE (voiceNames[type]);
        const auto settings = tamzo::makeDefaultVoiceState (type);

        auto whole = makePreparedVoice (type, rate, 9);
        auto oneByOne = makePreparedVoice (type, rate, 9);
        // 22050 samples are the whole half second in one block; the other voice gets single
        // samples. Any state that moved once per block instead of once per sample would make the
        // two differ.
        const auto a = renderHit (*whole, settings, type, 0.5, 1.0f, 0.5f, 22050);
        const auto b = renderHit (*oneByOne, settings, type, 0.5, 1.0f, 0.5f, 1);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}

TEST (VoiceRender, SameSeedRendersTheSameSamples)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        const auto settings = tamzo::makeDefaultVoiceState (type);
        auto first = makePreparedVoice (type, rate, 2024);
        auto second = makePreparedVoice (type, rate, 2024);
        // The neighbouring seed must change the output of each type, the kick and toms included,
        // which shows that noise takes part in every default sound.
        auto other = makePreparedVoice (type, rate, 2025);
        const auto a = renderHit (*first, settings, type, 0.3);
        const auto b = renderHit (*second, settings, type, 0.3);
        const auto c = renderHit (*other, settings, type, 0.3);
        EXPECT_EQ (a.left, b.left) << voiceNames[type];
        EXPECT_NE (a.left, c.left) << voiceNames[type] << ": the noise comes from the seed";
    }
}

// A voice keeps the factors of its pitch sweep for the next hit that sweeps the same way; a voice
// that forgets them before every hit plays the very same samples, whatever the rate, pitch or
// sweep settings of the hits in between.
TEST (VoiceRender, RememberedSweepPlaysTheSameSamples)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
        for (const auto type : { 0, 5 })
        {
            auto settings = tamzo::makeDefaultVoiceState (type);
            settings.pitchSweepAmount = 24.0f;
            settings.pitchSweepDecay = 0.3f;
            auto remembering = makePreparedVoice (type, sampleRate, 77);
            auto forgetting = makePreparedVoice (type, sampleRate, 77);

            struct Hit
            {
                float pitch, sweepAmount;
            };
            // The first hit fills the memory and the second can reuse it. Then the pitch changes,
            // then the sweep amount, and the last hit returns to the first settings, so factors
            // left over from other settings must not be used.
            for (const auto hit : { Hit { 0.5f, 24.0f }, Hit { 0.5f, 24.0f }, Hit { 0.9f, 24.0f }, Hit { 0.9f, 7.0f }, Hit { 0.5f, 24.0f } })
            {
                SCOPED_TRACE (testing::Message() << voiceNames[type] << " at " << sampleRate << ", pitch " << hit.pitch
                                                 << ", sweep " << hit.sweepAmount);
                settings.pitchSweepAmount = hit.sweepAmount;
                // A count of zero makes the voice work out its factors anew. The generators stay
                // in step, because both voices play the same hits in the same order.
                forgetting->sweepMemoryFilled = 0;
                const auto a = renderHit (*remembering, settings, type, 0.2, 1.0f, hit.pitch, 128);
                const auto b = renderHit (*forgetting, settings, type, 0.2, 1.0f, hit.pitch, 128);
                // Shows that the memory is really in use; otherwise the equality below would
                // compare two voices that both calculate everything.
                EXPECT_GT (remembering->sweepMemoryFilled, 100);
                EXPECT_EQ (a.left, b.left);
                EXPECT_EQ (a.right, b.right);
            }
        }
}

TEST (VoiceRender, RepeatedHatHitsDiffer)
{
    for (const auto type : { 2, 3, 8 })
    {
        auto voice = makePreparedVoice (type);
        const auto settings = tamzo::makeDefaultVoiceState (type);
        const auto first = renderHit (*voice, settings, type, 0.2);
        // Copied before the second hit overwrites the voice's detuning.
        const auto firstDetune = voice->metalDetune;
        const auto second = renderHit (*voice, settings, type, 0.2);
        EXPECT_NE (voice->metalDetune, firstDetune);

        // Same hit with the same noise but the second hit's detuning: the difference is
        // the detuning alone.
        auto replay = makePreparedVoice (type);
        // A count of 1 makes the new voice act as if one hit had gone before, so its first hit
        // takes the second detuning while its noise starts from the beginning.
        replay->metalTriggerCount = 1;
        const auto replayed = renderHit (*replay, settings, type, 0.2);
        EXPECT_EQ (replay->metalDetune, voice->metalDetune);
        EXPECT_NE (replayed.left, first.left);
        EXPECT_NE (first.left, second.left);
    }
}

// Seconds between upward zero crossings.
std::vector<double> periods (const std::vector<float>& x, size_t from, size_t to)
{
    // A run of n crossings gives n - 1 periods, and fewer than two crossings give none. Crossings
    // at samples 100 and 541 are 441 samples apart, or 0.01 s. The file's fixed rate is used, so
    // the signal has to be rendered at 44100 Hz.
    std::vector<double> result;
    int last = -1;
    // Starts one past from because it looks back at x[i - 1], and stops at the end of the signal
    // if to lies beyond it.
    for (size_t i = from + 1; i < std::min (to, x.size()); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (last >= 0)
                result.push_back ((double) ((int) i - last) / rate);
            last = (int) i;
        }
    }
    return result;
}

TEST (VoiceRender, KickPitchFallsAfterTheHit)
{
    auto voice = makePreparedVoice (0);
    const auto hit = renderHit (*voice, tamzo::makeDefaultVoiceState (0), 0, 0.1);
    const auto p = periods (hit.left, 0, 2205);
    // Has to stop the test: front and back on an empty vector are undefined, and the loop below
    // needs several periods to say anything.
    ASSERT_GE (p.size(), 4u);
    EXPECT_GT (p.back(), 3.0 * p.front());
    // Each period has to be longer than the one before. The last is left out here and is covered
    // by the threefold check above.
    for (size_t i = 1; i + 1 < p.size(); ++i)
        EXPECT_GT (p[i], p[i - 1]) << "period " << i;
}

// A kick reduced to a held sine at its oscillator 1 frequency.
tamzo::DrumVoiceState sustainedSine()
{
    auto s = tamzo::makeDefaultVoiceState (0);
    s.blendOsc2 = 0.0f;
    s.blendNoise = 0.0f;
    s.fmAmount = 0.0f;
    s.pitchSweepAmount = 0.0f;
    s.punch = 0.0f;
    // A sustain of 1 holds the level steady, so the frequency can be measured on a constant tone.
    // The filter envelopes are held in the same way, which keeps the cutoff from moving.
    s.ampAdsr = s.noiseAmpAdsr = { 0.0f, 0.1f, 1.0f, 0.5f };
    s.filterAdsr = s.noiseFilterAdsr = { 0.0f, 0.1f, 1.0f, 0.5f };
    s.filterCutoff = 1.0f;
    return s;
}

TEST (VoiceRender, MasterPitchRaisesTheFundamental)
{
    auto settings = sustainedSine();
    double previous = 0.0;
    for (const auto masterPitch : { 0.25f, 0.5f, 0.75f, 1.0f })
    {
        settings.masterPitch = masterPitch;
        auto voice = makePreparedVoice (0);
        const auto hit = renderHit (*voice, settings, 0, 0.5);
        const auto f = tamzo::test::peakFrequency (hit.left, 2048, 16384, rate);
        // The oscillator setting runs exponentially from 38 Hz at 0 to 2200 Hz at 1, so 0.15 gives
        // about 69.9 Hz. Master pitch then shifts it by an octave either way: 0.5 leaves it alone,
        // and 1.0 doubles it to about 139.7 Hz.
        const auto expected = 38.0 * std::pow (57.894737, 0.15) * std::exp2 (2.0 * (masterPitch - 0.5));
        EXPECT_NEAR (f / expected, 1.0, 0.01) << masterPitch;
        EXPECT_GT (f, previous);
        previous = f;
    }
}

TEST (VoiceRender, HardSyncLocksOscillatorTwoToOscillatorOne)
{
    auto settings = sustainedSine();
    settings.blendOsc1 = 0.0f;
    settings.blendOsc2 = 1.0f;
    settings.osc2Waveform = 1;
    settings.osc1Frequency = 0.3f;  // about 128 Hz
    settings.osc2Frequency = 0.45f; // about 247 Hz

    const auto f1 = 38.0 * std::pow (57.894737, 0.3);
    // f2 / f1 is about 1.92, which is deliberately no whole number. A free oscillator would miss
    // the second harmonic by almost 4 %, so it cannot pass the 1 % test for the synced case.
    const auto f2 = 32.0 * std::pow (93.75, 0.45);

    // The setting is reversed from what its name suggests: 1 lets oscillator 2 run free and 0
    // locks it.
    settings.hardSync = 1;
    auto free = makePreparedVoice (0);
    EXPECT_NEAR (tamzo::test::peakFrequency (renderHit (*free, settings, 0, 0.5).left, 2048, 16384, rate) / f2, 1.0, 0.01);

    // Synced, the waveform repeats at oscillator 1's rate: its strongest partial is a
    // harmonic of f1.
    settings.hardSync = 0;
    auto synced = makePreparedVoice (0);
    const auto f = tamzo::test::peakFrequency (renderHit (*synced, settings, 0, 0.5).left, 2048, 16384, rate);
    const auto harmonic = std::round (f / f1);
    EXPECT_GE (harmonic, 1.0);
    EXPECT_NEAR (f / (harmonic * f1), 1.0, 0.01);
}

TEST (VoiceRender, PanMovesEnergyAsThePanLawSays)
{
    // Negative means not measured yet. The first pan position sets the total energy that the
    // others must keep.
    double total = -1.0;
    for (const auto pan : { 0.0f, 0.2f, 0.5f, 0.85f, 1.0f })
    {
        auto settings = tamzo::makeDefaultVoiceState (1);
        settings.masterPan = pan;
        // The same seed for each position gives the snare the same noise, without which the totals
        // could not be compared this closely.
        auto voice = makePreparedVoice (1, rate, 5);
        const auto hit = renderHit (*voice, settings, 1, 0.3);
        const auto left = tamzo::test::energyOf (hit.left), right = tamzo::test::energyOf (hit.right);
        const auto angle = pan * juce::MathConstants<double>::halfPi;

        // The left channel has gain cos (angle), so its energy share is the square. Pan 0.2 is 18°
        // and gives 0.9045; pan 0.5 gives one half.
        EXPECT_NEAR (left / (left + right), std::cos (angle) * std::cos (angle), 1.0e-4) << pan;
        if (total < 0.0)
            total = left + right;
        EXPECT_NEAR ((left + right) / total, 1.0, 1.0e-4) << pan;
    }
}

TEST (VoiceRender, VelocityScalesTheLevel)
{
    const auto settings = tamzo::makeDefaultVoiceState (5);
    auto full = makePreparedVoice (5, rate, 3);
    const auto reference = renderHit (*full, settings, 5, 0.3, 1.0f);
    const auto referencePeak = tamzo::test::peakOf (reference.left);

    for (const auto velocity : { 0.0f, 0.25f, 0.5f, 1.25f, 2.0f })
    {
        auto voice = makePreparedVoice (5, rate, 3);
        const auto hit = renderHit (*voice, settings, 5, 0.3, velocity);
        // The level follows velocity in proportion up to 1.25 and is held there, so 2.0 must peak
        // no higher than 1.25 does. Velocity 0 must give silence.
        const auto expected = std::min (velocity, 1.25f);
        EXPECT_NEAR (tamzo::test::peakOf (hit.left), referencePeak * expected, 1.0e-5f * referencePeak) << velocity;
    }
}

TEST (VoiceRender, ClosedHatChokeSilencesTheOpenHatWithinTheChokeTime)
{
    auto voice = makePreparedVoice (3);
    voice->trigger (tamzo::makeDefaultVoiceState (3), {}, 3, 1.0f, 0.5f, {}, 0.0);

    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    // Lets the hat sound for 10 ms first, so the choke acts on a voice in full flow.
    voice->render (buffer, 0, 441);
    ASSERT_TRUE (voice->active);

    // As the processor applies it when the closed hat starts.
    voice->chokeActive = true;
    voice->chokeGain = juce::jlimit (0.0f, 1.0f, voice->chokeGain);
    // Divides the present gain by the fade length, so the fade takes 5 ms whatever gain it starts
    // from. At 44100 Hz that is 220.5 samples and a step of about 0.0045. The lower limit of 1
    // keeps the step from exceeding the gain at very low rates.
    voice->chokeStep = voice->chokeGain / std::max (1.0f, 0.005f * (float) rate);

    voice->render (buffer, 441, 4096 - 441);
    EXPECT_FALSE (voice->active);

    const auto chokeSamples = (int) std::ceil (0.005 * rate);
    int lastSound = 0;
    for (int i = 0; i < 4096; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            lastSound = i;
    // The fade has 221 samples at most, so the last sound lies no later than sample 662. The next
    // line wants sound past sample 551, which rules out a voice that simply stops.
    EXPECT_LE (lastSound, 441 + chokeSamples);
    EXPECT_GT (lastSound, 441 + chokeSamples / 2) << "a fade, not a cut";
}

TEST (VoiceRender, CymbalsAreBrightAndDrumsAreLow)
{
    const struct
    {
        int type;
        double splitHz;
        // Says which side of splitHz must hold at least nine tenths of the energy. Snare and clap
        // are not listed.
        bool energyAbove;
    } cases[] = { { 2, 3000.0, true }, { 3, 3000.0, true }, { 8, 3000.0, true },
                  { 0, 400.0, false }, { 5, 400.0, false }, { 6, 400.0, false }, { 7, 400.0, false } };

    for (const auto& c : cases)
    {
        auto voice = makePreparedVoice (c.type);
        const auto hit = renderHit (*voice, tamzo::makeDefaultVoiceState (c.type), c.type, 0.5);
        const auto above = tamzo::test::energyShareAbove (hit.left, rate, c.splitHz);
        // For the low drums the share is turned round: a kick with 0.05 of its energy above 400 Hz
        // counts as 0.95.
        EXPECT_GT (c.energyAbove ? above : 1.0 - above, 0.9) << voiceNames[c.type];
    }
}

TEST (VoiceRender, RendersOnlyWhereItMay)
{
    auto voice = makePreparedVoice (1);

    // Cleared before use, so any magnitude found later was written by render. The third channel is
    // there to show that a stereo voice leaves further channels alone.
    juce::AudioBuffer<float> buffer (3, 512);
    buffer.clear();
    voice->render (buffer, 0, 512);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "inactive voice";

    voice->trigger (tamzo::makeDefaultVoiceState (1), {}, 1, 1.0f, 0.5f, {}, 0.0);
    voice->render (buffer, 0, 0);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "no samples";

    // The voice is active by now, so render must cope with a buffer that has no channel to write
    // to.
    juce::AudioBuffer<float> noChannels;
    voice->render (noChannels, 0, 0);

    // Covers samples 100 to 399; the checks below look on both sides of that range.
    voice->render (buffer, 100, 300);
    EXPECT_GT (buffer.getMagnitude (0, 100, 300), 0.0f);
    EXPECT_GT (buffer.getMagnitude (1, 100, 300), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 512), 0.0f) << "third channel untouched";
    EXPECT_EQ (buffer.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 400, 112), 0.0f);
}

TEST (VoiceRender, RenderAddsToWhatIsThere)
{
    const auto settings = tamzo::makeDefaultVoiceState (0);
    auto a = makePreparedVoice (0, rate, 8);
    auto b = makePreparedVoice (0, rate, 8);

    // The same hit goes into an empty buffer and a filled one. Had render overwritten its target,
    // the 0.25 would be missing from the second.
    juce::AudioBuffer<float> clean (1, 1024), busy (1, 1024);
    clean.clear();
    for (int i = 0; i < 1024; ++i)
        busy.setSample (0, i, 0.25f);

    a->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    b->trigger (settings, {}, 0, 1.0f, 0.5f, {}, 0.0);
    a->render (clean, 0, 1024);
    b->render (busy, 0, 1024);

    // A mono buffer takes only the left share.
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ (busy.getSample (0, i), 0.25f + clean.getSample (0, i));
}

TEST (VoiceRender, OddSampleRatesStayFinite)
{
    for (const auto sampleRate : { 0.0, 1.0, 8000.0, 22050.0, 192000.0 })
    {
        for (int type = 0; type < tamzo::numVoices; ++type)
        {
            auto voice = makePreparedVoice (type, sampleRate);
            // Divides by the voice's own rate because prepare turns 0 into 1, while dividing by
            // the requested 0 would not give a usable length. The result is 4096 samples at each
            // rate: 4096 s at 1 Hz, but about 21 ms at 192000 Hz.
            const auto hit = renderHit (*voice, tamzo::makeDefaultVoiceState (type), type, 4096.0 / voice->sampleRate);
            for (auto s : hit.left)
                ASSERT_TRUE (std::isfinite (s)) << sampleRate << " " << voiceNames[type];
        }
    }
}
} // namespace
