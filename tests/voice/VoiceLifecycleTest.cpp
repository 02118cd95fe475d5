/*
 * Pins down the values a voice is built with, those that reset clears or leaves alone, and what
 * prepare sets. For reset, a freshly built voice supplies the expected values, scribble overwrites
 * a prepared voice, and a copy taken before the reset shows what has to survive. The remaining
 * tests follow the noise tables: which voice types own one, how prepare refills it, and that a
 * copied voice does not share it. prepare has to come before any check of rate, quiet limit or
 * noise, since a constructed voice starts at 44100 Hz with a limit of 64 and a silent FM table.
 */
#include "VoiceTestSupport.h"

namespace
{
using tamzo::DrumSynthVoice;

bool filterHistoryIsClear (const juce::IIRFilter& filter)
{
    auto copy = filter;
    return copy.processSingleSampleRaw (0.0f) == 0.0f && copy.processSingleSampleRaw (0.0f) == 0.0f;
}

bool filterHistoryIsClear (const juce::SingleThreadedIIRFilter& filter)
{
    auto copy = filter;
    return copy.processSingleSampleRaw (0.0f) == 0.0f && copy.processSingleSampleRaw (0.0f) == 0.0f;
}

// Works on a copy because getNextSample advances the envelope. Both conditions count: an envelope
// can be active while its output happens to be 0.
bool envelopeIsIdleAtZero (const tamzo::VoiceEnvelope& envelope)
{
    auto copy = envelope;
    return ! copy.isActive() && copy.getNextSample() == 0.0f;
}

// Puts a value other than the built one into every member, as a long life of hits would.
void scribble (DrumSynthVoice& v)
{
    const auto ringing = juce::IIRCoefficients::makeLowPass (v.sampleRate, 300.0, 1.0);
    // Generic over the filter type, since the voice's filters need not share one class. The
    // impulse after the new coefficients leaves each filter ringing.
    auto excite = [&] (auto& filter)
    {
        filter.setCoefficients (ringing);
        filter.processSingleSampleRaw (1.0f);
    };

    // Each value below has to differ from the built one, or the comparison with a fresh voice
    // would pass even if reset skipped the member. bodyDecay, for instance, is built as 0.9995 and
    // gets 0.99. A new member of the voice needs a line here and a check in the reset test.
    v.state.osc1Frequency = 0.99f;
    excite (v.oscFilter);
    for (auto& f : v.clapFilters)
        excite (f);
    for (auto& f : v.metalFilters)
        excite (f);
    excite (v.noiseFmFilter);
    excite (v.noiseFilter);
    // Marked valid with distinctive keys, so the reset test can tell a cleared flag from cleared
    // keys: valid must turn false while the cutoff of 1234 stays.
    v.oscFilterCache = { 2, 1234.0f, 0.9f, true };
    v.noiseFilterCache = { 1, 4321.0f, 0.8f, true };

    // Starting the envelope and taking one sample moves it off zero. At 48000 Hz an attack of 0.01
    // s is 480 samples, so the level is then about 1/480.
    for (auto* e : { &v.ampEnvelope, &v.noiseAmpEnvelope, &v.filterEnvelope, &v.noiseFilterEnvelope })
    {
        DrumSynthVoice::startEnvelope (*e, { 0.01f, 0.2f, 0.5f, 0.1f });
        e->getNextSample();
    }
    // One of the parameter sets is enough to show that reset keeps them; its release of 0.6 is
    // looked up afterwards.
    v.envelopeParameters[2] = { 0.3f, 0.4f, 0.5f, 0.6f };

    v.osc1Phase = 0.3f;
    v.osc2Phase = 0.4f;
    v.metalPhases.fill (0.6f);
    v.bodyLevel = 0.7f;
    v.bodyDecay = 0.99f;
    v.pinkState = 0.2f;
    v.tapNoiseTable.ownTable().fill (0.25f);
    v.tapNoiseTableReady = true;
    v.tapPositions = { 100.0f, 200.0f };
    v.tapRates = { 0.9f, 1.4f };
    v.tapSmoothed = 0.1f;
    v.crushHold[0] = { 0.5f, 3 };
    v.crushHold[1] = { -0.5f, 4 };
    v.noiseFmPosition = 17.0f;
    v.noiseFmLevel = 0.5f;
    v.noiseFmDecay = 0.999f;
    v.noiseFmSmoothed = 0.3f;
    v.gateSamplesLeft = 55;
    v.punchLevel = 0.5f;
    v.punchDecay = 0.998f;
    v.punchDepth = 1.2f;
    v.dirtPath = tamzo::dirt::Path::fuzzDrive;
    v.fuzzInputGain = 3.0f;
    v.driveMix = 0.5f;
    v.silentRun = 12;
    v.quietRun = 40;
    v.crushEnabled = true;
    v.holdEnabled = true;
    v.crushLevels = 238.0f;
    v.holdLength = 4;
    v.oscFrequencies = { 100.0f, 200.0f };
    v.filterBaseCutoff = 900.0f;
    v.snareBaseCutoffs = { 700.0f, 800.0f };
    v.outputTrim = 0.95f;
    v.outputGain = 0.6f;
    v.pitchRatio = 1.5f;
    v.toneRatio = 1.4f;
    v.timeScale = 0.8f;
    v.metalDetune = { 0.93f, 0.97f, 1.02f, 1.05f };
    for (auto& e : v.metalEnvelopes)
        e = { 0.4, 0.999 };
    v.elapsedSeconds = 0.25f;
    v.sweepElapsed = 0.01f;
    v.sweepDuration = 0.03f;
    v.sweepSemitones = 12.0f;
    v.sweepCurve = 0.2f;
    v.panLeft = 1.0f;
    v.panRight = 0.0f;
    // The buffer length agrees with textureLength below, and the position of 3 lies inside its 10
    // samples.
    v.texture = std::make_shared<juce::AudioBuffer<float>> (1, 10);
    v.textureSampleRate = 22050.0;
    v.texturePosition = 3.0;
    v.textureIncrement = 0.5;
    v.textureLength = 10;
    v.textureGain = 0.7f;
    v.gateReleased = true;
    v.sweepActive = true;
    v.active = true;
    v.chokeActive = true;
    v.chokeGain = 0.4f;
    v.chokeStep = 0.01f;
    v.voiceType = 3;
    v.metalTriggerCount = 9;
}

TEST (VoiceLifecycle, ConstructionBuildsASilentInactiveVoice)
{
    auto v = std::make_unique<DrumSynthVoice>();

    EXPECT_EQ (v->sampleRate, 44100.0);
    EXPECT_EQ (v->quietLimit, 64);
    EXPECT_FALSE (v->active);
    // JUCE builds its coefficients as zeros, so a filter lets nothing through until its first
    // design.
    EXPECT_EQ (v->oscFilter.getCoefficients().coefficients[0], 0.0f);
    EXPECT_EQ (v->oscFilterCache.mode, -1);
    // updateFilterForMode accepts negative modes too, so the mode of -1 is no sure sign of an
    // empty cache; the flag is what forces the first design.
    EXPECT_FALSE (v->oscFilterCache.valid);
    EXPECT_EQ (v->noiseFilterCache.cutoff, 0.0f);
    // These are the defaults of JUCE's ADSR parameters: a sustain of 1 and 0.1 s for the other
    // stages.
    for (const auto& p : v->envelopeParameters)
    {
        EXPECT_EQ (p.attack, 0.1f);
        EXPECT_EQ (p.decay, 0.1f);
        EXPECT_EQ (p.sustain, 1.0f);
        EXPECT_EQ (p.release, 0.1f);
    }
    EXPECT_EQ (v->bodyDecay, 0.9995f);
    EXPECT_EQ (v->tapRates[0], 1.0f);
    EXPECT_EQ (v->crushLevels, 1.0f);
    EXPECT_EQ (v->holdLength, 1);
    EXPECT_EQ (v->dirtPath, tamzo::dirt::Path::none);
    EXPECT_EQ (v->fuzzInputGain, 1.0f);
    EXPECT_EQ (v->fuzzMix, 0.0f);
    EXPECT_EQ (v->driveMakeup, 1.0f);
    EXPECT_EQ (v->filterBaseCutoff, 80.0f);
    EXPECT_EQ (v->snareBaseCutoffs[1], 80.0f);
    EXPECT_EQ (v->outputGain, 1.0f);
    EXPECT_EQ (v->sweepCurve, 0.5f);
    // Centre pan under an equal-power law: cos 45° = 0.7071 on both sides, so the squares add up
    // to 1.
    EXPECT_NEAR (v->panLeft, 0.7071f, 1.0e-4f);
    EXPECT_NEAR (v->panRight, 0.7071f, 1.0e-4f);
    EXPECT_EQ (v->metalEnvelopes[3].coefficient, 1.0);
    EXPECT_EQ (v->chokeGain, 1.0f);
    EXPECT_EQ (v->textureIncrement, 1.0);
    EXPECT_EQ (v->texture, nullptr);
    for (auto s : v->fmNoiseTable.table())
        ASSERT_EQ (s, 0.0f);
}

TEST (VoiceLifecycle, ResetReturnsRunningStateToItsBuiltValues)
{
    const auto fresh = std::make_unique<DrumSynthVoice>();
    // 48000 Hz differs from the built rate of 44100, so a reset that put the rate back would be
    // noticed. Voice type 1 owns both noise tables, which lets one voice cover the two of them.
    auto v = tamzo::test::makePreparedVoice (1, 48000.0);
    scribble (*v);
    // The noise table and the generator hold random content with no fixed expected value, so their
    // survival can be judged only against a copy taken before the reset.
    const auto before = std::make_unique<DrumSynthVoice> (*v);

    v->reset();

    // Cleared: histories, caches' validity, envelopes and every running value.
    EXPECT_TRUE (filterHistoryIsClear (v->oscFilter));
    EXPECT_TRUE (filterHistoryIsClear (v->noiseFilter));
    for (const auto& f : v->clapFilters)
        EXPECT_TRUE (filterHistoryIsClear (f));
    for (const auto& f : v->metalFilters)
        EXPECT_TRUE (filterHistoryIsClear (f));
    EXPECT_TRUE (filterHistoryIsClear (v->noiseFmFilter));
    EXPECT_FALSE (v->oscFilterCache.valid);
    EXPECT_FALSE (v->noiseFilterCache.valid);
    for (const auto* e : { &v->ampEnvelope, &v->noiseAmpEnvelope, &v->filterEnvelope, &v->noiseFilterEnvelope })
        EXPECT_TRUE (envelopeIsIdleAtZero (*e));

    EXPECT_EQ (v->osc1Phase, fresh->osc1Phase);
    EXPECT_EQ (v->osc2Phase, fresh->osc2Phase);
    EXPECT_EQ (v->metalPhases, fresh->metalPhases);
    EXPECT_EQ (v->bodyLevel, fresh->bodyLevel);
    EXPECT_EQ (v->bodyDecay, fresh->bodyDecay);
    EXPECT_EQ (v->pinkState, fresh->pinkState);
    // Compares contents, not addresses. The fresh voice reads the shared silent table, so this
    // holds only if nothing of the 0.25 fill can still be read.
    EXPECT_EQ (v->tapNoiseTable.table(), fresh->tapNoiseTable.table());
    EXPECT_EQ (v->tapNoiseTableReady, fresh->tapNoiseTableReady);
    EXPECT_EQ (v->tapPositions, fresh->tapPositions);
    EXPECT_EQ (v->tapRates, fresh->tapRates);
    EXPECT_EQ (v->tapSmoothed, fresh->tapSmoothed);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (v->crushHold[i].heldSample, 0.0f);
        EXPECT_EQ (v->crushHold[i].holdCounter, 0);
    }
    EXPECT_EQ (v->noiseFmPosition, fresh->noiseFmPosition);
    EXPECT_EQ (v->noiseFmLevel, fresh->noiseFmLevel);
    EXPECT_EQ (v->noiseFmDecay, fresh->noiseFmDecay);
    EXPECT_EQ (v->noiseFmSmoothed, fresh->noiseFmSmoothed);
    EXPECT_EQ (v->gateSamplesLeft, fresh->gateSamplesLeft);
    EXPECT_EQ (v->punchLevel, fresh->punchLevel);
    EXPECT_EQ (v->punchDecay, fresh->punchDecay);
    EXPECT_EQ (v->punchDepth, fresh->punchDepth);
    EXPECT_EQ (v->silentRun, fresh->silentRun);
    EXPECT_EQ (v->quietRun, fresh->quietRun);
    EXPECT_EQ (v->toneRatio, fresh->toneRatio);
    EXPECT_EQ (v->timeScale, fresh->timeScale);
    EXPECT_EQ (v->metalDetune, fresh->metalDetune);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (v->metalEnvelopes[i].level, fresh->metalEnvelopes[i].level);
        EXPECT_EQ (v->metalEnvelopes[i].coefficient, fresh->metalEnvelopes[i].coefficient);
    }
    EXPECT_EQ (v->elapsedSeconds, fresh->elapsedSeconds);
    EXPECT_EQ (v->sweepElapsed, fresh->sweepElapsed);
    EXPECT_EQ (v->sweepDuration, fresh->sweepDuration);
    EXPECT_EQ (v->sweepSemitones, fresh->sweepSemitones);
    EXPECT_EQ (v->sweepCurve, fresh->sweepCurve);
    EXPECT_EQ (v->texture, nullptr);
    EXPECT_EQ (v->textureSampleRate, fresh->textureSampleRate);
    EXPECT_EQ (v->texturePosition, fresh->texturePosition);
    EXPECT_EQ (v->textureIncrement, fresh->textureIncrement);
    EXPECT_EQ (v->textureLength, fresh->textureLength);
    EXPECT_EQ (v->textureGain, fresh->textureGain);
    EXPECT_EQ (v->gateReleased, fresh->gateReleased);
    EXPECT_EQ (v->sweepActive, fresh->sweepActive);
    EXPECT_EQ (v->active, fresh->active);
    EXPECT_EQ (v->chokeActive, fresh->chokeActive);
    EXPECT_EQ (v->chokeGain, fresh->chokeGain);
    EXPECT_EQ (v->chokeStep, fresh->chokeStep);

    // Left alone: the settings, tables, generator, per-trigger values and identities.
    EXPECT_EQ (v->sampleRate, 48000.0);
    EXPECT_EQ (v->state.osc1Frequency, 0.99f);
    EXPECT_EQ (v->fmNoiseTable.table(), before->fmNoiseTable.table());
    // Drawing a number advances the generator, so both draws are made on copies. Equal results
    // mean that reset neither reseeded the generator nor drew from it.
    auto randomNow = v->random, randomBefore = before->random;
    EXPECT_EQ (randomNow.nextInt(), randomBefore.nextInt());
    EXPECT_EQ (v->envelopeParameters[2].release, 0.6f);
    // The coefficients stay although the cache is now invalid; the next updateFilterForMode call
    // replaces them whatever it is asked for.
    EXPECT_EQ (v->oscFilter.getCoefficients().coefficients[0], before->oscFilter.getCoefficients().coefficients[0]);
    EXPECT_EQ (v->oscFilterCache.cutoff, 1234.0f);
    EXPECT_EQ (v->dirtPath, tamzo::dirt::Path::fuzzDrive);
    EXPECT_EQ (v->fuzzInputGain, 3.0f);
    EXPECT_EQ (v->driveMix, 0.5f);
    EXPECT_TRUE (v->crushEnabled);
    EXPECT_TRUE (v->holdEnabled);
    EXPECT_EQ (v->crushLevels, 238.0f);
    EXPECT_EQ (v->holdLength, 4);
    // A fifth of a second at 48000 Hz, as prepare set it.
    EXPECT_EQ (v->quietLimit, 9600);
    EXPECT_EQ (v->oscFrequencies[1], 200.0f);
    EXPECT_EQ (v->filterBaseCutoff, 900.0f);
    EXPECT_EQ (v->snareBaseCutoffs[0], 700.0f);
    EXPECT_EQ (v->outputTrim, 0.95f);
    EXPECT_EQ (v->outputGain, 0.6f);
    EXPECT_EQ (v->pitchRatio, 1.5f);
    EXPECT_EQ (v->panLeft, 1.0f);
    EXPECT_EQ (v->voiceType, 3);
    // The detuning of the metal voices follows from this count. If reset cleared it, the hits
    // after a reset would run through the same detunings again.
    EXPECT_EQ (v->metalTriggerCount, 9);
}

TEST (VoiceLifecycle, ResetDropsTheVoicesTextureReference)
{
    auto v = tamzo::test::makePreparedVoice (0);
    auto buffer = std::make_shared<const juce::AudioBuffer<float>> (1, 100);
    v->texture = buffer;
    // One reference is held by the local variable and one by the voice. If reset kept the voice's,
    // an idle voice would hold the sample memory for as long as it lived.
    EXPECT_EQ (buffer.use_count(), 2);
    v->reset();
    EXPECT_EQ (buffer.use_count(), 1);
}

// The quiet limit is a fifth of a second in samples but at least 64: 44100 Hz gives 8820, while
// 100 Hz would give 20 and is raised to 64. Rates of 0 and -48000 become 1, which keeps later
// divisions by the rate defined.
struct RateCase
{
    double rate;
    double expectedRate;
    int expectedQuietLimit;
};

TEST (VoiceLifecycle, PrepareSetsTheRateAndQuietLimit)
{
    const RateCase cases[] = {
        { 44100.0, 44100.0, 8820 }, { 48000.0, 48000.0, 9600 }, { 96000.0, 96000.0, 19200 },
        { 100.0, 100.0, 64 }, { 0.0, 1.0, 64 }, { -48000.0, 1.0, 64 },
    };

    for (const auto& c : cases)
    {
        auto v = tamzo::test::makePreparedVoice (0, c.rate);
        EXPECT_EQ (v->sampleRate, c.expectedRate) << c.rate;
        EXPECT_EQ (v->quietLimit, c.expectedQuietLimit) << c.rate;

        // The envelopes run at the same rate: an attack of 1000 samples climbs 1/1000 per sample.
        DrumSynthVoice::startEnvelope (v->ampEnvelope, { (float) (1000.0 / c.expectedRate), 0.1f, 0.0f, 0.1f });
        // The attack is computed from the expected rate because the requested one may be 0. It
        // lasts 0.0227 s at 44100 Hz and 1000 s at the substituted rate of 1, and in both cases
        // the first sample is 0.001.
        EXPECT_NEAR (v->ampEnvelope.getNextSample(), 0.001f, 1.0e-6f) << c.rate;
    }
}

TEST (VoiceLifecycle, OnlyKickSnareAndTomsGetANoiseFmTable)
{
    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        auto v = tamzo::test::makePreparedVoice (type);
        // An unbuilt table reads as all zeros, so a single nonzero sample proves that prepare
        // filled it.
        const auto built = std::any_of (v->fmNoiseTable.table().begin(), v->fmNoiseTable.table().end(), [] (float s) { return s != 0.0f; });
        const auto wanted = type == 0 || type == 1 || type == 5 || type == 6 || type == 7;
        EXPECT_EQ (built, wanted) << "voice " << type;
    }
}

// A voice owns only the tables its type reads; the others read the one silent table of the
// process, which is what an unbuilt table of their own gave them. A copied voice has its own copy.
TEST (VoiceLifecycle, VoicesOwnOnlyTheNoiseTablesTheirTypeReads)
{
    const auto& silent = tamzo::silentNoiseLoopTable();
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float s) { return s == 0.0f; }));

    for (int type = 0; type < tamzo::numVoices; ++type)
    {
        auto v = tamzo::test::makePreparedVoice (type);
        // Kick, snare and the three toms read the FM table; snare and clap read the tap table. The
        // snare is the one type that needs both.
        const auto readsFm = type == 0 || type == 1 || (type >= 5 && type <= 7);
        const auto readsTaps = type == 1 || type == 4;
        EXPECT_EQ (v->fmNoiseTable.ownTableIfAny() != nullptr, readsFm) << "voice " << type;
        EXPECT_EQ (v->tapNoiseTable.ownTableIfAny() != nullptr, readsTaps) << "voice " << type;
        // Comparing addresses catches a voice that owns a blank table it never reads, which a look
        // at the contents could not tell from the shared one.
        EXPECT_EQ (&v->fmNoiseTable.table() == &silent, ! readsFm) << "voice " << type;
        EXPECT_EQ (&v->tapNoiseTable.table() == &silent, ! readsTaps) << "voice " << type;
    }

    auto snare = tamzo::test::makePreparedVoice (1);
    const auto copy = std::make_unique<DrumSynthVoice> (*snare);
    // Different addresses with equal contents mean a deep copy. With a shared table, preparing one
    // voice again would change the noise of the other.
    EXPECT_NE (&copy->fmNoiseTable.table(), &snare->fmNoiseTable.table());
    EXPECT_EQ (copy->fmNoiseTable.table(), snare->fmNoiseTable.table());
}

TEST (VoiceLifecycle, EachPrepareDrawsFreshNoiseAndResetKeepsIt)
{
    auto v = tamzo::test::makePreparedVoice (5);
    // A copy is needed because the second prepare refills the voice's table in place; a reference
    // would end up compared with itself.
    const auto first = std::make_unique<DrumSynthVoice::NoiseLoopTable> (v->fmNoiseTable.table());

    v->reset();
    EXPECT_EQ (v->fmNoiseTable.table(), *first);

    v->prepare (44100.0, 5);
    // Rate and type are the same as before, so the change comes from the generator moving on:
    // prepare does not put it back to a fixed seed.
    EXPECT_NE (v->fmNoiseTable.table(), *first);
}

TEST (VoiceLifecycle, VoicesSeedTheirOwnGenerators)
{
    // Built directly and not through makePreparedVoice, which takes a seed and would hide whether
    // two voices seed themselves differently.
    auto a = std::make_unique<DrumSynthVoice>();
    auto b = std::make_unique<DrumSynthVoice>();
    a->prepare (44100.0, 0);
    b->prepare (44100.0, 0);
    EXPECT_NE (a->fmNoiseTable.table(), b->fmNoiseTable.table());
}
} // namespace
