/*
 * Feeds blocks to the processor's audio callback and checks the trigger events, the MIDI left in
 * the buffer, the samples and peaks, and how parameter changes and edited state reach the audio
 * side. The fixture starts with an empty pattern and a stopped transport, so hits come from the
 * MIDI notes and pad auditions a test supplies. BlockRunner returns triggers with positions
 * counted over the whole run, while processor->triggerEvents holds offsets within the last block.
 * The MasterStage tests call the engine functions directly, without a processor. Tests of the
 * state hand-over hold stateLock on their own thread while a block runs, which works because the
 * callback does not wait for it.
 */
#include "parameters/ParameterNotification.h"
#include "processor/VoiceRendering.h"
#include "support/BlockRunner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Processor = PLOVEKAudioProcessor;
using tamzo::test::BlockRunner;
using tamzo::test::editLiveState;

// Samples are compared with this bound without a tolerance, so the clamp in the engine has to use
// this very float or a smaller one.
constexpr float ceiling = 0.9772372f;

class AudioCallback : public tamzo::test::ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = tamzo::test::makeProcessor();
        processor->prepareToPlay (44100.0, 512);
        // Replaces whatever pattern the processor starts with; otherwise its own hits could mix
        // with those a test counts.
        editLiveState (*processor, [] (Processor& p)
        {
            p.pattern = tamzo::test::makeEmptyPattern();
            p.transportPlaying = false;
        });
    }

    // In mode 1 mapped notes trigger voices and other messages stay in the buffer; in mode 0 the
    // block empties the buffer and ignores the notes.
    void setMidiMode()
    {
        processor->setSequencerMode (1);
    }

    std::unique_ptr<Processor> processor;
};

//==============================================================================
struct MidiCase
{
    const char* what;
    std::vector<int> bytes;
    // A value of -1 selects no lane, because it is compared with lane indices from 0 to 8.
    int mutedLane = -1;
    int soloLane = -1;
    int expectedVoice = -1;   // -1: no trigger
    // Tells whether the message is still in the buffer after the block. It is not the opposite of
    // a trigger: a note dropped by mute or solo does neither.
    bool passesThrough = false;
};

TEST_F (AudioCallback, MidiNotesTriggerTheirVoicesAndEverythingElsePassesThrough)
{
    // The status bytes vary the channel, from 0x90 for channel 1 to 0x9f for channel 16, to show
    // that it does not affect the mapping. Voice numbers do not follow note order: 45, 43 and 41
    // give voices 5, 6 and 7. Mute and solo act on mapped note-ons, while a note-off still passes
    // on a muted lane.
    const MidiCase cases[] = {
        { "kick, channel 1", { 0x90, 36, 100 }, -1, -1, 0, false },
        { "snare, channel 10", { 0x99, 38, 100 }, -1, -1, 1, false },
        { "clap", { 0x90, 39, 100 }, -1, -1, 4, false },
        { "tom 3", { 0x93, 41, 100 }, -1, -1, 7, false },
        { "closed hat", { 0x90, 42, 100 }, -1, -1, 2, false },
        { "tom 2", { 0x9f, 43, 100 }, -1, -1, 6, false },
        { "tom 1", { 0x90, 45, 100 }, -1, -1, 5, false },
        { "open hat", { 0x90, 46, 100 }, -1, -1, 3, false },
        { "crash", { 0x90, 49, 100 }, -1, -1, 8, false },
        { "unmapped note 37", { 0x90, 37, 100 }, -1, -1, -1, true },
        { "unmapped note 60", { 0x90, 60, 100 }, -1, -1, -1, true },
        { "note-off of a mapped note", { 0x80, 36, 64 }, -1, -1, -1, true },
        { "note-on with velocity 0", { 0x90, 36, 0 }, -1, -1, -1, true },
        { "controller", { 0xb0, 7, 100 }, -1, -1, -1, true },
        { "muted lane drops the note", { 0x90, 36, 100 }, 0, -1, -1, false },
        { "another lane soloed drops the note", { 0x90, 36, 100 }, -1, 1, -1, false },
        { "the soloed lane plays", { 0x90, 38, 100 }, -1, 1, 1, false },
        { "muted lane keeps its note-offs", { 0x80, 36, 0 }, 0, -1, -1, true },
    };

    setMidiMode();
    BlockRunner runner (*processor);

    for (const auto& c : cases)
    {
        // Both flags are rewritten on all nine lanes, so a mute or solo from the previous case
        // cannot leak into this one.
        editLiveState (*processor, [&] (Processor& p)
        {
            for (int lane = 0; lane < 9; ++lane)
            {
                p.pattern.lanes[(size_t) lane].muted = lane == c.mutedLane;
                p.pattern.lanes[(size_t) lane].solo = lane == c.soloLane;
            }
        });

        std::vector<juce::uint8> bytes (c.bytes.begin(), c.bytes.end());
        juce::MidiBuffer midi;
        midi.addEvent (bytes.data(), (int) bytes.size(), 123);

        // The block edits midi in place, which is why the same buffer is inspected below.
        const auto triggers = runner.runBlock (512, midi);

        if (c.expectedVoice >= 0)
        {
            ASSERT_EQ (triggers.size(), 1u) << c.what;
            EXPECT_EQ (processor->triggerEvents[0].voice, c.expectedVoice) << c.what;
            // Step -1 marks a hit that does not come from a pattern step; pad auditions carry it
            // too.
            EXPECT_EQ (processor->triggerEvents[0].step, -1) << c.what;
            EXPECT_EQ (processor->triggerEvents[0].sampleOffset, 123) << c.what;
            EXPECT_FLOAT_EQ (processor->triggerEvents[0].velocity, 100.0f / 127.0f) << c.what;
            // The pitch stays at 0.5 whatever note arrived, since the note number just selects the
            // voice.
            EXPECT_FLOAT_EQ (processor->triggerEvents[0].pitch, 0.5f) << c.what;
        }
        else
        {
            EXPECT_TRUE (triggers.empty()) << c.what;
        }

        EXPECT_EQ (midi.getNumEvents(), c.passesThrough ? 1 : 0) << c.what;
        // Has nothing to visit when the message was used or dropped; the count above covers that
        // case.
        for (const auto metadata : midi)
        {
            EXPECT_EQ (metadata.samplePosition, 123) << c.what;
            EXPECT_EQ (metadata.numBytes, (int) bytes.size()) << c.what;
            EXPECT_EQ (std::memcmp (metadata.data, bytes.data(), bytes.size()), 0) << c.what;
        }
    }
}

TEST_F (AudioCallback, PassThroughKeepsOrderAndTiming)
{
    setMidiMode();

    // Positions 5 and 511 each hold a drum note followed by a message that must stay, so taking
    // out the first must not lose or move the second.
    const std::pair<juce::MidiMessage, int> input[] = {
        { juce::MidiMessage::controllerEvent (1, 1, 20), 0 },
        { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90), 5 },     // a drum note: used
        { juce::MidiMessage::noteOn (2, 37, (juce::uint8) 90), 5 },
        { juce::MidiMessage::pitchWheel (3, 9000), 64 },
        { juce::MidiMessage::createSysExMessage ("\x01\x02\x03", 3), 200 },
        { juce::MidiMessage::noteOff (1, 36), 300 },
        { juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 511 },   // a drum note: used
        { juce::MidiMessage::programChange (1, 7), 511 },
    };

    // MidiBuffer keeps insertion order for events at the same position, so the array order is also
    // the expected output order.
    juce::MidiBuffer midi;
    for (const auto& [message, position] : input)
        midi.addEvent (message, position);

    BlockRunner runner (*processor);
    runner.runBlock (512, midi);

    std::vector<std::pair<juce::MidiMessage, int>> expected;
    // Removes just the note-ons for 36 and 38. The note-off for 36 stays, which leaves six of the
    // eight messages.
    for (const auto& entry : input)
        if (! (entry.first.isNoteOn() && (entry.first.getNoteNumber() == 36 || entry.first.getNoteNumber() == 38)))
            expected.push_back (entry);

    ASSERT_EQ (midi.getNumEvents(), (int) expected.size());
    size_t i = 0;
    for (const auto metadata : midi)
    {
        const auto& [message, position] = expected[i++];
        EXPECT_EQ (metadata.samplePosition, position);
        ASSERT_EQ (metadata.numBytes, message.getRawDataSize());
        EXPECT_EQ (std::memcmp (metadata.data, message.getRawData(), (size_t) metadata.numBytes), 0);
    }

    ASSERT_EQ (processor->triggerEvents.size(), 2u);
    EXPECT_EQ (processor->triggerEvents[0].voice, 0);
    EXPECT_EQ (processor->triggerEvents[0].sampleOffset, 5);
    EXPECT_EQ (processor->triggerEvents[1].voice, 1);
    EXPECT_EQ (processor->triggerEvents[1].sampleOffset, 511);
    EXPECT_FLOAT_EQ (processor->triggerEvents[1].velocity, 1.0f);
}

// When the room for passed-on messages runs out, the earliest ones are kept whole and the rest are
// dropped.
TEST_F (AudioCallback, PassThroughStopsAtItsByteLimit)
{
    setMidiMode();

    // Each system-exclusive message of 1000 bytes counts 1006 against the 65536-byte limit.
    std::vector<juce::uint8> payload (998, 0x11);
    // The 998 payload bytes gain a start and an end byte, which makes 1000. MidiBuffer stores a
    // four-byte position and a two-byte length with each event, which makes 1006.
    juce::MidiBuffer midi;
    for (int i = 0; i < 80; ++i)
        midi.addEvent (juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()), i);

    BlockRunner runner (*processor);
    runner.runBlock (512, midi);

    // Integer division gives 65: 65 * 1006 = 65390 fits, while a 66th message would reach 66396.
    // The last 15 messages are lost.
    EXPECT_EQ (midi.getNumEvents(), 65536 / 1006);
    auto expectedPosition = 0;
    for (const auto metadata : midi)
    {
        EXPECT_EQ (metadata.numBytes, 1000);
        EXPECT_EQ (metadata.samplePosition, expectedPosition++);
    }
}

// Neither this test nor SetUp selects a mode, so it depends on the processor starting in sequencer
// mode. The mapped note, the unmapped note and the controller are all swallowed.
TEST_F (AudioCallback, SeqModeEmitsNoMidi)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 20);

    BlockRunner runner (*processor);
    const auto triggers = runner.runBlock (512, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (triggers.empty());
}

TEST_F (AudioCallback, NoteBeyondTheBlockPlaysAtItsEnd)
{
    setMidiMode();
    juce::MidiBuffer midi;
    // Position 600 lies outside the block of 512. The hit is moved to 512, one past the last
    // sample, instead of being lost.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 600);

    BlockRunner runner (*processor);
    const auto triggers = runner.runBlock (512, midi);

    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers[0].position, 512);
}

TEST_F (AudioCallback, PadAuditionsPlayAtTheNextBlockStartInEveryMode)
{
    BlockRunner runner (*processor);

    for (const auto mode : { 0, 1 })
    {
        processor->setSequencerMode (mode);
        // The mute is there to be ignored: unlike a MIDI note, an audition plays on a muted lane.
        editLiveState (*processor, [] (Processor& p) { p.pattern.lanes[1].muted = true; });

        auto& request = processor->laneAuditionRequests[1];
        request.velocity.store (0.7f);
        request.pitch.store (0.25f);
        // Two increments before one block must give two hits, not one. Velocity and pitch are
        // stored once per lane, so both hits share them.
        request.pendingCount.fetch_add (1);
        request.pendingCount.fetch_add (1);

        const auto triggers = runner.runBlock (256);
        ASSERT_EQ (triggers.size(), 2u) << "mode " << mode;
        for (const auto& trigger : triggers)
        {
            EXPECT_EQ (trigger.voice, 1);
            EXPECT_EQ (trigger.step, -1);
            // samplesRun already includes the block just run, so taking off 256 gives its start: 0
            // in the first pass and 768 - 256 = 512 in the second.
            EXPECT_EQ (trigger.position, runner.samplesRun() - 256);
            EXPECT_FLOAT_EQ (trigger.velocity, 0.7f);
            EXPECT_FLOAT_EQ (trigger.pitch, 0.25f);
        }

        // The block has to use up the count, or the same hits would sound again in the next one.
        EXPECT_EQ (request.pendingCount.load(), 0);
        EXPECT_TRUE (runner.runBlock (256).empty());
    }

    // A negative count plays nothing.
    processor->laneAuditionRequests[0].pendingCount.store (-3);
    EXPECT_TRUE (runner.runBlock (64).empty());
}

// The crash is added before the kick at the same position, so arrival order would put voice 8
// ahead of voice 0. The audition joins the list at offset 0, ahead of the MIDI hits.
TEST_F (AudioCallback, EventsAreSortedByOffsetThenVoice)
{
    setMidiMode();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 49, (juce::uint8) 100), 40);  // crash
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 40);  // kick
    midi.addEvent (juce::MidiMessage::noteOn (1, 42, (juce::uint8) 100), 10);  // hat
    processor->laneAuditionRequests[4].pendingCount.store (1);                  // clap at 0

    BlockRunner runner (*processor);
    runner.runBlock (512, midi);

    const std::pair<int, int> expected[] = { { 0, 4 }, { 10, 2 }, { 40, 0 }, { 40, 8 } };
    ASSERT_EQ (processor->triggerEvents.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (processor->triggerEvents[i].sampleOffset, expected[i].first);
        EXPECT_EQ (processor->triggerEvents[i].voice, expected[i].second);
    }
}

//==============================================================================
TEST (MasterStage, GainCurve)
{
    struct Case { float volume; float gain; float tolerance; };
    // Up to 0.78 the level in dB is 62.5 * sqrt (volume / 0.78) - 60, and from there to 1 it rises
    // in a straight line from 2.5 to 4.8 dB. A quarter of 0.78 gives 31.25 - 60 = -28.75 dB, 0.89
    // lies halfway at 3.65 dB, and 0.718848 gives 62.5 * 0.96 - 60 = 0 dB. Volumes above 1 count
    // as 1; zero, negative and NaN volumes give silence.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { -1.0f, 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
        { 0.78f, std::pow (10.0f, 2.5f / 20.0f), 1.0e-5f },
        { 1.0f, std::pow (10.0f, 4.8f / 20.0f), 1.0e-5f },
        { 2.0f, std::pow (10.0f, 4.8f / 20.0f), 1.0e-5f },
        { 0.78f * 0.25f, std::pow (10.0f, (62.5f * 0.5f - 60.0f) / 20.0f), 1.0e-6f },
        { 0.89f, std::pow (10.0f, 3.65f / 20.0f), 1.0e-5f },
        { 0.718848f, 1.0f, 1.0e-4f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (tamzo::engine::masterGainFor (c.volume), c.gain, c.tolerance) << c.volume;

    // The curve never falls as the volume rises.
    auto previous = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        const auto gain = tamzo::engine::masterGainFor ((float) i / 1000.0f);
        // A NaN gain would fail here as well, because comparisons with NaN are false.
        EXPECT_GE (gain, previous) << i;
        previous = gain;
    }
}

// The odd length puts an exact zero at sample 400. The right channel is inverted and half as loud,
// so mixing up the channels or their signs would show.
juce::AudioBuffer<float> makeLoudBuffer()
{
    juce::AudioBuffer<float> buffer (2, 801);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = (float) (i - 400) / 100.0f;   // -4 .. 4
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, -value * 0.5f);
    }
    return buffer;
}

TEST (MasterStage, NoSampleLeavesTheCeilingAtAnyVolume)
{
    std::vector<float> volumes;
    for (int i = 0; i <= 200; ++i)
        volumes.push_back ((float) i / 200.0f);

    // The volume at which the gain is exactly one, found by walking the float grid: it clips
    // like every other.
    auto unityFound = false;
    // The grid above steps from 0.715 to 0.72 and so misses unity gain. nextafter visits each
    // float in this narrow range and stops at the first that gives exactly 1.
    for (auto v = 0.7185f; v < 0.7192f; v = std::nextafter (v, 1.0f))
        if (tamzo::engine::masterGainFor (v) == 1.0f)
        {
            unityFound = true;
            volumes.push_back (v);
            break;
        }
    // Without this check a change to the curve could silently take the unity case out of the test.
    EXPECT_TRUE (unityFound);

    const auto input = makeLoudBuffer();

    for (const auto volume : volumes)
    {
        // applyMasterStage works in place, so each volume needs a fresh copy and input stays
        // available for the expected value.
        auto buffer = input;
        const auto gain = tamzo::engine::masterGainFor (volume);
        tamzo::engine::applyMasterStage (buffer, buffer.getNumSamples(), volume);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (ch, i);
                ASSERT_LE (std::abs (x), ceiling) << "volume " << volume;
                // At volume 1 the gain is about 1.738: an input of 0.5 becomes about 0.869 and
                // passes unclipped, while 4 becomes about 6.95 and is held at the ceiling.
                ASSERT_FLOAT_EQ (x, std::clamp (input.getSample (ch, i) * gain, -ceiling, ceiling)) << "volume " << volume;
            }
    }
}

TEST (MasterStage, VolumeZeroIsExactSilence)
{
    auto buffer = makeLoudBuffer();
    tamzo::engine::applyMasterStage (buffer, buffer.getNumSamples(), 0.0f);
    // Negative inputs may become negative zero, which compares equal to 0.0f and passes.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
}

TEST (MasterStage, NonFiniteSamplesAreCleared)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    juce::AudioBuffer<float> buffer (2, 6);
    const float left[] = { 0.25f, nan, inf, -inf, -0.5f, 1.0e-3f };
    const float right[] = { nan, nan, 0.1f, -inf, inf, 0.0f };
    buffer.copyFrom (0, 0, left, 6);
    buffer.copyFrom (1, 0, right, 6);

    // Samples are judged one by one: at index 4 the right channel is cleared while the left keeps
    // -0.5, and finite values must come through bit for bit.
    tamzo::engine::clearNonFiniteSamples (buffer, 6);

    const float expectedLeft[] = { 0.25f, 0.0f, 0.0f, 0.0f, -0.5f, 1.0e-3f };
    const float expectedRight[] = { 0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), expectedLeft[i]) << i;
        EXPECT_EQ (buffer.getSample (1, i), expectedRight[i]) << i;
    }
}

// Voice 2 is the closed hat and voice 3 the open hat. The choke needs a hit on voice 2, a sounding
// voice 3 and the switch in the state of voice 3, not voice 2.
TEST (MasterStage, ClosedHatChokesASoundingOpenHat)
{
    struct Case { const char* what; bool chokeEnabled; bool openHatActive; int voice; bool choked; };
    const Case cases[] = {
        { "closed hat chokes", true, true, 2, true },
        { "open hat's own switch is off", false, true, 2, false },
        { "open hat is silent", true, false, 2, false },
        { "another voice does not choke", true, true, 1, false },
    };

    for (const auto& c : cases)
    {
        std::array<Processor::DrumSynthVoice, 9> voices;
        for (int v = 0; v < 9; ++v)
            voices[(size_t) v].prepare (48000.0, v);

        std::array<Processor::DrumVoiceState, 9> states {};
        states[3].chokeEnabled = c.chokeEnabled;
        voices[3].active = c.openHatActive;
        // Starting below 1 shows that the fade begins at the gain the voice has now, without a
        // jump.
        voices[3].chokeGain = 0.6f;

        // The second event names voice 42, beyond the nine voices, and has to be skipped rather
        // than used as an index.
        const std::vector<Processor::TriggerEvent> events { { c.voice, -1, 1.0f, 0.5f, 0 }, { 42, -1, 1.0f, 0.5f, 0 } };
        juce::AudioBuffer<float> buffer (2, 1);

        // No samples rendered: the choke is seen exactly as the trigger left it.
        tamzo::engine::renderVoicesWithEvents (voices, states, {}, Processor::TextureSet {}, events, buffer, 0);

        EXPECT_EQ (voices[3].chokeActive, c.choked) << c.what;
        if (c.choked)
        {
            EXPECT_FLOAT_EQ (voices[3].chokeGain, 0.6f) << c.what;
            // 5 ms at 48000 Hz is 240 samples, so the step is 0.6 / 240 = 0.0025 per sample.
            // Dividing the current gain keeps the fade time the same whatever the starting gain.
            EXPECT_FLOAT_EQ (voices[3].chokeStep, 0.6f / 240.0f) << c.what;   // 5 ms at 48 kHz
        }
    }
}

//==============================================================================
TEST_F (AudioCallback, OutputStaysInsideTheCeilingAndPeaksFollowIt)
{
    BlockRunner runner (*processor);

    for (const auto volume : { 0.0f, 0.5f, 0.78f, 1.0f })
    {
        editLiveState (*processor, [&] (Processor& p) { p.masterVolume = volume; });
        // Voices from the previous volume may still ring. Clearing the peaks here and starting the
        // maxima at zero makes both cover the same eight blocks.
        processor->outputPeakLeft.store (0.0f);
        processor->outputPeakRight.store (0.0f);

        for (int lane = 0; lane < 9; ++lane)
            processor->laneAuditionRequests[(size_t) lane].pendingCount.store (1);

        auto maxLeft = 0.0f, maxRight = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            runner.runBlock (512);
            const auto& out = runner.lastBlock();
            for (int i = 0; i < 512; ++i)
            {
                const auto l = out.getSample (0, i), r = out.getSample (1, i);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
                ASSERT_LE (std::abs (l), ceiling);
                ASSERT_LE (std::abs (r), ceiling);
                // At volume 0 the samples must be exactly zero although nine voices were
                // triggered.
                if (volume == 0.0f)
                {
                    ASSERT_EQ (l, 0.0f);
                    ASSERT_EQ (r, 0.0f);
                }
                maxLeft = std::max (maxLeft, std::abs (l));
                maxRight = std::max (maxRight, std::abs (r));
            }
        }

        // Exact equality holds only if the peak is measured on the final, clipped samples and kept
        // across all eight blocks. exchange reads the value and resets it in one step.
        EXPECT_EQ (processor->outputPeakLeft.exchange (0.0f), maxLeft) << volume;
        EXPECT_EQ (processor->outputPeakRight.exchange (0.0f), maxRight) << volume;
    }
}

// Nothing plays in this block, so its own level must not overwrite a higher peak that has not been
// collected yet.
TEST_F (AudioCallback, PeaksOnlyRiseUntilTheGuiTakesThem)
{
    processor->outputPeakLeft.store (0.5f);
    processor->outputPeakRight.store (0.25f);

    BlockRunner runner (*processor);
    runner.runBlock (128);

    EXPECT_GE (processor->outputPeakLeft.load(), 0.5f);
    EXPECT_GE (processor->outputPeakRight.load(), 0.25f);
}

// With no hits the output must be silent, so any trace of the 0.5 input would show that it was
// mixed in or left in place.
TEST_F (AudioCallback, InputAudioIsReplaced)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

//==============================================================================
// A binding table of the test's own, so that the parameter hand-over can be watched.
struct RecordingBindings
{
    // Swaps out the processor's tables, so it has to be created before the changes a test wants to
    // see.
    explicit RecordingBindings (Processor& p, int count)
    {
        p.automationBindings.clear();
        p.stateFollowingBindings.clear();
        for (int i = 0; i < count; ++i)
        {
            Processor::AutomationBinding binding;
            // The callback holds a pointer to this object, so the object must stay where it is and
            // outlive the last block that applies parameters.
            binding.applyToState = [this, i] { applied.push_back (i); };
            p.automationBindings.push_back (std::move (binding));
        }

        // The bit words were sized for the real table; the test's table fits in the first one.
        p.pendingParameterWordCount = std::max<size_t> (p.pendingParameterWordCount, 1);
        // Clears changes recorded before the swap, whose bits would otherwise run the test's
        // bindings.
        for (size_t w = 0; w < p.pendingParameterWordCount; ++w)
            p.pendingParameterBits[w].store (0);
        p.parameterApplyPending.store (false);
        p.guiRefreshPending.store (false);
    }

    // Binding indices in the order they were applied, with repeats kept, so a double application
    // would be seen.
    std::vector<int> applied;
};

TEST_F (AudioCallback, HostParameterChangesAreAppliedAtTheNextBlock)
{
    RecordingBindings bindings (*processor, 10);
    BlockRunner runner (*processor);

    processor->parameterValueChanged (7, 0.3f);
    processor->parameterValueChanged (2, 0.9f);
    processor->parameterValueChanged (7, 0.4f);
    processor->parameterValueChanged (99, 0.4f);   // no binding: only the flags
    EXPECT_TRUE (processor->parameterApplyPending.load());
    // Lowered again after the notifications, so that the check below shows the block itself
    // raising it once it has applied the values.
    processor->guiRefreshPending.store (false);

    runner.runBlock (64);
    // Index 7 changed twice but is applied once, and 2 comes before 7 although it changed later:
    // pending bits are handled in index order, not in order of arrival.
    EXPECT_EQ (bindings.applied, (std::vector<int> { 2, 7 }));
    EXPECT_TRUE (processor->guiRefreshPending.load());
    EXPECT_FALSE (processor->parameterApplyPending.load());

    runner.runBlock (64);
    // The size still being 2 shows that the first block cleared the bits it applied.
    EXPECT_EQ (bindings.applied.size(), 2u);
}

TEST_F (AudioCallback, ABusyLockPostponesParameterChangesByOneBlock)
{
    RecordingBindings bindings (*processor, 4);
    BlockRunner runner (*processor);

    processor->parameterValueChanged (3, 1.0f);

    processor->stateLock.enter();
    runner.runBlock (64);
    processor->stateLock.exit();
    EXPECT_TRUE (bindings.applied.empty());
    // The flag has to survive the skipped block, because it is what makes the next one look for
    // pending changes.
    EXPECT_TRUE (processor->parameterApplyPending.load());

    runner.runBlock (64);
    EXPECT_EQ (bindings.applied, (std::vector<int> { 3 }));
}

TEST_F (AudioCallback, EchoOfTheProcessorsOwnPushIsIgnored)
{
    RecordingBindings bindings (*processor, 4);

    // The record names the processor, the parameter index and the value being pushed; a callback
    // matching all three is taken for an echo.
    presetParameterNotification = { processor.get(), 1, 0.5f };
    // Near 0.5 neighbouring floats are about 6.0e-8 apart, so this sum rounds to the next float.
    // The match therefore needs a small tolerance, not exact equality.
    processor->parameterValueChanged (1, 0.5f + 5.0e-8f);
    EXPECT_FALSE (processor->parameterApplyPending.load());
    EXPECT_FALSE (processor->guiRefreshPending.load());

    // A different value, a different parameter or a different processor is a real change.
    processor->parameterValueChanged (1, 0.6f);
    // exchange lowers the flag for the next check but leaves the pending bit of the parameter set,
    // which the end of this test relies on.
    EXPECT_TRUE (processor->parameterApplyPending.exchange (false));
    processor->parameterValueChanged (2, 0.5f);
    EXPECT_TRUE (processor->parameterApplyPending.exchange (false));
    presetParameterNotification = { nullptr, 1, 0.5f };
    processor->parameterValueChanged (1, 0.5f);
    EXPECT_TRUE (processor->parameterApplyPending.exchange (false));

    // The record belongs to the thread that pushes: the same change from another thread counts.
    presetParameterNotification = { processor.get(), 1, 0.5f };
    // The record is filled in on the test's thread, so the new thread sees its own empty one and
    // the change counts as real.
    std::thread other ([&] { processor->parameterValueChanged (1, 0.5f); });
    other.join();
    EXPECT_TRUE (processor->parameterApplyPending.exchange (false));
    // Cleared so that later changes on this thread, in this test or another, are not mistaken for
    // an echo.
    presetParameterNotification = {};

    BlockRunner runner (*processor);
    // The exchanges above lowered the flag, so it is raised by hand. The bits for 1 and 2 are
    // still set, and parameter 1 is applied once despite three real changes.
    processor->parameterApplyPending.store (true);
    runner.runBlock (32);
    EXPECT_EQ (bindings.applied, (std::vector<int> { 1, 2 }));
}

TEST_F (AudioCallback, ABusyLockRendersTheLastStateItGot)
{
    BlockRunner runner (*processor);
    editLiveState (*processor, [] (Processor& p) { p.sequencerMode = 1; });
    runner.runBlock (64);   // the cache now holds MIDI mode

    processor->stateLock.enter();
    // Written directly because the test already holds the lock. The block cannot take it and must
    // go on using mode 1 from its cache.
    processor->sequencerMode = 0;   // an edit in progress on the GUI's side
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 3);
    const auto triggers = runner.runBlock (64, midi);
    processor->stateLock.exit();

    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers[0].voice, 0);

    // The previous block used up the note, so it is added again. With the lock free, the block
    // picks up mode 0, ignores the note and empties the buffer.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 3);
    EXPECT_TRUE (runner.runBlock (64, midi).empty());
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (AudioCallback, ClapSpreadComesFromItsParameterOrDefaultsInTheBlockOnly)
{
    editLiveState (*processor, [] (Processor& p) { p.voiceStates[4].clapSpread = 0.9f; });
    processor->laneAuditionRequests[4].pendingCount.store (1);
    BlockRunner runner (*processor);
    runner.runBlock (64);

    // The fallback of 0.25 applies when the processor has no such parameter. In both cases the 0.9
    // in the live state must not reach the voice.
    const auto expected = processor->clapSpreadParameter != nullptr ? processor->clapSpreadParameter->get() : 0.25f;
    EXPECT_FLOAT_EQ (processor->voices[4].state.clapSpread, expected);

    // The spread is replaced in the block's own copy, so both the live state and the cache still
    // hold 0.9; writing it back would change state the user edited.
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_FLOAT_EQ (processor->voiceStates[4].clapSpread, 0.9f);
    EXPECT_FLOAT_EQ (processor->audioStateCache.voiceStates[4].clapSpread, 0.9f);
}
} // namespace
