/*
 * Tests the voice's envelopes at three depths: stepped one value at a time, compared with
 * juce::ADSR over scripted events, and heard through the level of a rendered hit. A last test
 * checks which envelope settings make the voice use its two-branch form. Expected stage lengths
 * are seconds times the sample rate, so times, rates and event positions have to be changed
 * together. An envelope taken from a prepared voice must go through startEnvelope before it is
 * stepped.
 */
#include "VoiceTestSupport.h"

#include <limits>
#include <vector>

namespace
{
using tamzo::DrumSynthVoice;

// Steps are counted from 1, and -1 means that the event did not occur within the trace.
struct EnvelopeTrace
{
    int peakSample = -1;         // first step that reached 1
    int sustainSample = -1;      // first step at the sustain level after the peak
    int endSample = -1;          // first step that gave 0 after the note-off
};

// Steps the envelope like the voice does, one value per output sample, and gives the
// note-off after noteOffAfter steps.
EnvelopeTrace traceEnvelope (tamzo::VoiceEnvelope& envelope, float sustain, int noteOffAfter, int maxSteps)
{
    EnvelopeTrace trace;
    for (int i = 1; i <= maxSteps; ++i)
    {
        const auto value = envelope.getNextSample();
        if (trace.peakSample < 0 && value >= 1.0f)
            trace.peakSample = i;
        // The exact comparison relies on the decay landing on the sustain value itself. The peak
        // step is excluded, since at a sustain of 1 it would match as well.
        if (trace.peakSample > 0 && trace.sustainSample < 0 && i > trace.peakSample && value == sustain)
            trace.sustainSample = i;
        if (i > noteOffAfter && trace.endSample < 0 && value == 0.0f)
            trace.endSample = i;
        // Given after the step has been read, so the first release value is step noteOffAfter + 1
        // and endSample - noteOffAfter is the number of release steps.
        if (i == noteOffAfter)
            envelope.noteOff();
    }
    return trace;
}

TEST (VoiceEnvelopes, StagesLastTheirTimesAtTheVoiceRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto voice = tamzo::test::makePreparedVoice (0, rate);
        const juce::ADSR::Parameters p { 0.01f, 0.05f, 0.3f, 0.02f };
        DrumSynthVoice::startEnvelope (voice->ampEnvelope, p);

        const auto attack = (int) std::lround (0.01 * rate);
        const auto decay = (int) std::lround (0.05 * rate);
        const auto release = (int) std::lround (0.02 * rate);
        // Leaves 1000 steps of sustain before the note-off. At 44100 Hz the attack takes 441 steps
        // and the decay 2205, so the note-off comes after step 3646.
        const auto noteOff = attack + decay + 1000;

        const auto trace = traceEnvelope (voice->ampEnvelope, 0.3f, noteOff, noteOff + 2 * release);
        // One step of slack allows for rounding in the repeatedly added float increments.
        EXPECT_NEAR (trace.peakSample, attack, 1) << rate;
        EXPECT_NEAR (trace.sustainSample - trace.peakSample, decay, 1) << rate;
        EXPECT_NEAR (trace.endSample - noteOff, release, 1) << rate;
        EXPECT_FALSE (voice->ampEnvelope.isActive());
    }
}

TEST (VoiceEnvelopes, NoteOffDuringAttackReleasesFromThereOverTheReleaseTime)
{
    auto voice = tamzo::test::makePreparedVoice (0, 48000.0);
    DrumSynthVoice::startEnvelope (voice->filterEnvelope, { 0.1f, 0.1f, 0.5f, 0.01f });

    // The attack needs 4800 steps, so the note-off at 2400 comes near level 0.5. The release must
    // still take its full 0.01 s, 480 steps, from that lower level.
    const auto trace = traceEnvelope (voice->filterEnvelope, 0.5f, 2400, 4000);
    EXPECT_EQ (trace.peakSample, -1) << "never reached the top";
    EXPECT_NEAR (trace.endSample - 2400, 480, 1);
}

TEST (VoiceEnvelopes, FullSustainSkipsTheDecay)
{
    auto voice = tamzo::test::makePreparedVoice (0, 48000.0);
    DrumSynthVoice::startEnvelope (voice->noiseAmpEnvelope, { 0.001f, 0.5f, 1.0f, 0.1f });

    // These 48 steps are the whole 1 ms attack. At a sustain of 1 the decay has no distance to
    // fall, so its 0.5 s must not hold up or alter the level.
    for (int i = 0; i < 48; ++i)
        voice->noiseAmpEnvelope.getNextSample();
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (voice->noiseAmpEnvelope.getNextSample(), 1.0f);
}

TEST (VoiceEnvelopes, NoteOffAtZeroSustainEndsAtTheNextStep)
{
    auto voice = tamzo::test::makePreparedVoice (0, 48000.0);
    DrumSynthVoice::startEnvelope (voice->noiseFilterEnvelope, { 0.001f, 0.001f, 0.0f, 0.5f });

    // Attack and decay take 48 steps each, so after 200 the envelope rests in its sustain at level
    // 0. It still counts as active there, because only the note-off ends it.
    for (int i = 0; i < 200; ++i)
        voice->noiseFilterEnvelope.getNextSample();
    ASSERT_TRUE (voice->noiseFilterEnvelope.isActive());

    voice->noiseFilterEnvelope.noteOff();
    // Nothing is left to fade, so the 0.5 s release time, 24000 steps, must not keep the envelope
    // alive.
    EXPECT_EQ (voice->noiseFilterEnvelope.getNextSample(), 0.0f);
    EXPECT_FALSE (voice->noiseFilterEnvelope.isActive());
}

TEST (VoiceEnvelopes, StartingRestartsFromZero)
{
    auto voice = tamzo::test::makePreparedVoice (0, 48000.0);
    const juce::ADSR::Parameters p { 0.01f, 0.05f, 0.8f, 0.02f };
    DrumSynthVoice::startEnvelope (voice->ampEnvelope, p);
    for (int i = 0; i < 1000; ++i)
        voice->ampEnvelope.getNextSample();

    DrumSynthVoice::startEnvelope (voice->ampEnvelope, p);
    // The 1000 steps before the restart end in the decay, at a level above 0.8. A first value of
    // one attack increment, 1 / (0.01 * 48000), therefore shows that the old level was dropped.
    EXPECT_FLOAT_EQ (voice->ampEnvelope.getNextSample(), 1.0f / 480.0f);
}

// What happens to an envelope at a sample: the trigger's restart, a note-off, a start without a
// reset, new parameters while it runs.
enum class Event
{
    restart,
    noteOff,
    noteOnWithoutReset,
    newParameters
};

struct Step
{
    // Index of the sample before which the event is applied, so that sample is the first to show
    // its effect.
    int at;
    Event event;
    // Read for newParameters only; a restart takes the parameters of the case.
    juce::ADSR::Parameters parameters {};
};

// Steps must be sorted by their sample, because playScript goes through them once with a single
// cursor. A step at or beyond length is never applied.
struct ScriptCase
{
    const char* what;
    double rate;
    juce::ADSR::Parameters parameters;
    std::vector<Step> steps;
    int length;
};

// Each event has to fall in the stage its case is named after, and nothing checks that it does. In
// "retrigger in release", for example, the release begins at 3000 and lasts 0.2 * 96000 = 19200
// samples, so the restart at 9000 interrupts it. A changed time or rate can move an event into
// another stage while the test still passes.
const ScriptCase scriptCases[] = {
    { "note-off in sustain", 44100.0, { 0.01f, 0.05f, 0.3f, 0.02f }, { { 3000, Event::noteOff } }, 5000 },
    { "note-off in attack", 48000.0, { 0.1f, 0.1f, 0.5f, 0.01f }, { { 2400, Event::noteOff } }, 4000 },
    { "note-off in decay", 44100.0, { 0.002f, 0.3f, 0.25f, 0.05f }, { { 2000, Event::noteOff } }, 6000 },
    { "second note-off in release", 44100.0, { 0.002f, 0.01f, 0.6f, 0.05f }, { { 1000, Event::noteOff }, { 1500, Event::noteOff } }, 5000 },
    { "retrigger in decay", 44100.0, { 0.004f, 0.2f, 0.1f, 0.03f }, { { 900, Event::restart }, { 3000, Event::noteOff } }, 6000 },
    { "retrigger in release", 96000.0, { 0.001f, 0.02f, 0.7f, 0.2f }, { { 3000, Event::noteOff }, { 9000, Event::restart }, { 12000, Event::noteOff } }, 40000 },
    { "note-on without reset in release", 44100.0, { 0.01f, 0.02f, 0.5f, 0.1f }, { { 2000, Event::noteOff }, { 2500, Event::noteOnWithoutReset } }, 6000 },
    { "zero attack", 44100.0, { 0.0f, 0.05f, 0.4f, 0.02f }, { { 4000, Event::noteOff } }, 6000 },
    { "zero decay", 44100.0, { 0.003f, 0.0f, 0.4f, 0.02f }, { { 1000, Event::noteOff } }, 3000 },
    { "zero attack and decay", 44100.0, { 0.0f, 0.0f, 0.4f, 0.02f }, { { 500, Event::noteOff } }, 2000 },
    { "zero release", 44100.0, { 0.003f, 0.01f, 0.4f, 0.0f }, { { 1000, Event::noteOff } }, 2000 },
    { "full sustain", 48000.0, { 0.001f, 0.5f, 1.0f, 0.1f }, { { 3000, Event::noteOff } }, 9000 },
    { "zero sustain, note-off after the decay", 48000.0, { 0.001f, 0.001f, 0.0f, 0.5f }, { { 200, Event::noteOff } }, 400 },
    { "one-sample stages", 44100.0, { 1.0f / 44100.0f, 1.0f / 44100.0f, 0.5f, 1.0f / 44100.0f }, { { 3, Event::noteOff }, { 5, Event::restart }, { 6, Event::noteOff } }, 20 },
    { "note-off at the first sample", 44100.0, { 0.01f, 0.05f, 0.3f, 0.02f }, { { 0, Event::noteOff } }, 2000 },
    { "note-off while idle", 44100.0, { 0.001f, 0.001f, 0.0f, 0.0f }, { { 300, Event::noteOff }, { 400, Event::noteOff } }, 600 },
    { "lowest sample rate", 1.0, { 3.0f, 2.0f, 0.5f, 1.5f }, { { 6, Event::noteOff } }, 12 },
    { "decay cut short by new parameters", 44100.0, { 0.001f, 0.5f, 0.2f, 0.1f }, { { 3000, Event::newParameters, { 0.001f, 0.0f, 0.2f, 0.1f } } }, 4000 },
    { "release cut short by new parameters", 44100.0, { 0.001f, 0.1f, 0.5f, 0.2f }, { { 500, Event::noteOff }, { 900, Event::newParameters, { 0.001f, 0.1f, 0.0f, 0.2f } } }, 2000 },
    { "sustain moved by new parameters", 44100.0, { 0.001f, 0.01f, 0.5f, 0.2f }, { { 2000, Event::newParameters, { 0.001f, 0.01f, 0.25f, 0.2f } }, { 2500, Event::noteOff } }, 9000 },
    { "denormal sustain", 44100.0, { 0.001f, 0.002f, 1.0e-39f, 0.01f }, { { 1000, Event::noteOff } }, 2000 },
    { "smallest normal sustain", 44100.0, { 0.001f, 0.002f, std::numeric_limits<float>::min(), 0.01f }, { { 1000, Event::noteOff } }, 2000 },
};

template <typename Envelope>
void apply (Envelope& envelope, const Step& step, const juce::ADSR::Parameters& start)
{
    switch (step.event)
    {
        // The parameters come first because noteOn picks its first stage from them. The reset is
        // what brings the level to zero: noteOn alone starts the attack from the current level,
        // which is the case noteOnWithoutReset covers.
        case Event::restart:            envelope.setParameters (start); envelope.reset(); envelope.noteOn(); break;
        case Event::noteOff:            envelope.noteOff(); break;
        case Event::noteOnWithoutReset: envelope.noteOn(); break;
        case Event::newParameters:      envelope.setParameters (step.parameters); break;
    }
}

// Levels of the script, one per sample, with the activity after every event and at the end
// appended as 1 or 0. The envelope is copied now and then, as the render loop takes it into
// locals for a chunk and writes it back.
template <typename Envelope>
std::vector<float> playScript (const ScriptCase& c)
{
    Envelope envelope;
    // Needed before the parameters, whose times are turned into increments per sample with this
    // rate.
    envelope.setSampleRate (c.rate);
    apply (envelope, { 0, Event::restart }, c.parameters);

    std::vector<float> levels;
    std::vector<float> activity;
    auto next = c.steps.begin();
    for (int i = 0; i < c.length; ++i)
    {
        // A loop rather than a single test, so that several steps at one sample are applied in
        // their listed order.
        while (next != c.steps.end() && next->at == i)
        {
            apply (envelope, *next++, c.parameters);
            activity.push_back (envelope.isActive() ? 1.0f : 0.0f);
        }

        if (i % 64 == 0)
        {
            // The copy has to carry the complete running state, or the levels after it would drift
            // from the expected ones.
            const auto local = envelope;
            envelope = local;
        }
        levels.push_back (envelope.getNextSample());
    }
    activity.push_back (envelope.isActive() ? 1.0f : 0.0f);
    // Putting the flags behind the levels lets one comparison cover both. A case of length 5000
    // with one step gives 5002 values: a mismatch at index 5000 is the activity after that step,
    // and one at 5001 the activity at the end.
    levels.insert (levels.end(), activity.begin(), activity.end());
    return levels;
}

// The voice's envelopes give juce::ADSR's levels to the last bit through every stage, note-off,
// restart and change of parameters, with denormals kept and flushed as the audio thread does.
TEST (VoiceEnvelopes, LevelsAreTheFrameworkEnvelopesSampleForSample)
{
    for (const auto flush : { false, true })
    {
        // Held by pointer so that the flushing mode covers the whole pass when wanted, and ends
        // with it.
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flush)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (const auto& c : scriptCases)
        {
            SCOPED_TRACE (c.what);
            const auto expected = playScript<juce::ADSR> (c);
            const auto levels = playScript<tamzo::VoiceEnvelope> (c);
            ASSERT_EQ (levels.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ (levels[i], expected[i]) << "sample " << i << (flush ? ", denormals flushed" : "");
        }
    }
}

// Amplitude of a 2.2 kHz sine (20 samples a cycle) in windows of one cycle.
std::vector<float> windowPeaks (const std::vector<float>& x, size_t window)
{
    std::vector<float> peaks;
    // A last window that is not full is dropped. The window must not be 0, or the loop would never
    // advance.
    for (size_t from = 0; from + window <= x.size(); from += window)
        peaks.push_back (tamzo::test::peakOf (x, from, from + window));
    return peaks;
}

TEST (VoiceEnvelopes, RenderedHitFollowsAttackDecayGateAndRelease)
{
    auto settings = tamzo::makeDefaultVoiceState (0);
    // Only the first oscillator is left, with no noise, modulation, sweep or punch, so the peak of
    // each cycle follows the amplitude envelope.
    settings.osc1Frequency = 1.0f;
    settings.blendOsc1 = 1.0f;
    settings.blendOsc2 = settings.blendNoise = 0.0f;
    settings.fmAmount = settings.noiseFmAmount = 0.0f;
    settings.pitchSweepAmount = 0.0f;
    settings.punch = 0.0f;
    settings.filterCutoff = 1.0f;
    settings.ampAdsr = settings.noiseAmpAdsr = settings.filterAdsr = settings.noiseFilterAdsr = { 0.0f, 0.05f, 0.5f, 0.1f };

    constexpr double rate = 44100.0;
    auto voice = tamzo::test::makePreparedVoice (0, rate);
    const auto hit = tamzo::test::renderHit (*voice, settings, 0, 0.2);

    // A time setting s from 0 to 1 stands for 2.999 * s * s + 0.001 seconds. Here that makes an
    // attack of about 44 samples, a decay of 375 and a release of 1367. The gate closes at sample
    // 1279, well after attack and decay have ended near 419.
    const auto attack = 0.001 * rate;
    const auto decay = (2.999 * 0.05 * 0.05 + 0.001) * rate;
    const auto gate = std::round ((0.18 * 0.05 + 0.02) * rate);
    const auto release = (2.999 * 0.1 * 0.1 + 0.001) * rate;

    // The loudest cycle is the first after the attack.
    const auto peaks = windowPeaks (hit.left, 20);
    const auto loudest = (size_t) (std::max_element (peaks.begin(), peaks.end()) - peaks.begin());
    EXPECT_NEAR ((double) loudest * 20.0, attack, 20.0);

    // The decay levels off at the sustain once its time has passed.
    size_t plateau = loudest + 1;
    // During the decay a cycle loses over 2 % of its peak, so a drop of less than 0.5 % marks the
    // level part.
    while (plateau + 1 < peaks.size() && peaks[plateau + 1] < 0.995f * peaks[plateau])
        ++plateau;
    EXPECT_NEAR ((double) plateau * 20.0, attack + decay, 40.0);

    // After the gate the release takes the sustain level to exact silence.
    int lastSound = 0;
    for (int i = 0; i < (int) hit.left.size(); ++i)
        if (hit.left[(size_t) i] != 0.0f)
            lastSound = i;
    EXPECT_NEAR (lastSound, gate + release, 3.0);
    // The gate falls in window 63, and going back two windows gives samples 1220 to 1239, which
    // lie wholly before the release.
    EXPECT_GT (peaks[(size_t) (gate / 20.0) - 2], 0.9f * peaks[plateau]) << "sustain holds until the gate";
}

struct FormCase
{
    const char* what;
    int voiceType;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*edit) (tamzo::DrumVoiceState&);
    bool twoBranches;
};

// Two branches are expected when the noise envelopes differ from the main ones by more than
// rounding, except for voice types 2 and 8. Infinities need care, as subtracting two equal ones
// gives not-a-number, yet they must count as equal. A not-a-number setting counts as different
// even from itself.
const FormCase formCases[] = {
    { "equal settings", 0, [] (tamzo::DrumVoiceState&) {}, false },
    { "rounding noise only", 0, [] (tamzo::DrumVoiceState& s) { s.noiseAmpAdsr.decay = std::nextafter (s.ampAdsr.decay, 1.0f); }, false },
    { "denormal difference", 5, [] (tamzo::DrumVoiceState& s) { s.ampAdsr.sustain = 0.0f; s.noiseAmpAdsr.sustain = 1.0e-39f; }, false },
    { "equal infinities", 1, [] (tamzo::DrumVoiceState& s) { s.filterAdsr.release = s.noiseFilterAdsr.release = std::numeric_limits<float>::infinity(); }, false },
    { "amplitude decays differ", 0, [] (tamzo::DrumVoiceState& s) { s.noiseAmpAdsr.decay = 0.11f; }, true },
    { "filter releases differ", 4, [] (tamzo::DrumVoiceState& s) { s.noiseFilterAdsr.release = 0.5f; }, true },
    { "not-a-number never matches", 7, [] (tamzo::DrumVoiceState& s) { s.ampAdsr.attack = s.noiseAmpAdsr.attack = std::numeric_limits<float>::quiet_NaN(); }, true },
    { "hats always use one branch", 2, [] (tamzo::DrumVoiceState& s) { s.noiseAmpAdsr.decay = 0.9f; }, false },
    { "crash always uses one branch", 8, [] (tamzo::DrumVoiceState& s) { s.noiseFilterAdsr.decay = 0.9f; }, false },
};

TEST (VoiceEnvelopes, EnvelopeSettingsDecideTheRenderingForm)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    for (const auto& c : formCases)
    {
        voice->voiceType = c.voiceType;
        // One voice serves all the cases, so the state is cleared to keep an earlier edit from
        // leaking into the next case.
        voice->state = {};
        c.edit (voice->state);
        EXPECT_EQ (voice->usesTwoBranchForm(), c.twoBranches) << c.what;
    }
}
} // namespace
