/*
 * Checks how edits to voices and lanes reach the live state, the host parameters and the change
 * listeners, and which tempo and signature the timing status reports. An edit goes in as a lambda
 * handed to an update call; the tests then read the processor's state directly, while the
 * fixture's recorder and message counter show what was published. Voice edits are expected to send
 * one change message each, lane edits none. The timing tests write the internal and host values
 * themselves and compare a single status snapshot.
 */
#include "processor/LiveStateEditFixture.h"

#include <algorithm>

namespace
{
using tamzo::test::LiveStateEditTest;
using tamzo::test::Wrapper;
using LanePattern = PLOVEKAudioProcessor::LanePattern;

class VoiceEdits : public LiveStateEditTest {};
class LaneEdits : public LiveStateEditTest {};
class TimingStatus : public LiveStateEditTest {};

// Spells the values out instead of comparing with a fresh StepData, so a changed default shows up
// here. Exact float comparison is fine because the values are never computed.
bool isDefaultStep (const PLOVEKAudioProcessor::StepData& s)
{
    return ! s.active && s.velocity == 0.8f && s.pitch == 0.5f && s.rollGlueLength == 1 && s.rollDivision == 1
           && s.rollTiming == PLOVEKAudioProcessor::StepData::RollTiming::straight;
}
} // namespace

//==============================================================================
TEST_F (VoiceEdits, EditReachesTheClampedVoiceAndMetalStaysOnlyOnMetalVoices)
{
    // Requests are clamped to voices 0 to 8, so -3 edits voice 0 and 12 edits voice 8. Each case
    // writes a metal amount of 0.7, but only voices 2, 3, 4 and 8 may keep it; on the others it
    // must read 0 after the edit.
    struct Case { int requested; int edited; bool keepsMetal; };
    const Case cases[] = { { 5, 5, false }, { 3, 3, true }, { -3, 0, false }, { 12, 8, true },
                           { 2, 2, true }, { 4, 4, true }, { 1, 1, false } };

    // Nothing resets the message counter between cases, so the expected total grows along with it.
    int expectedMessages = 0;
    for (const auto& c : cases)
    {
        processor->updateDrumVoiceState (c.requested, [] (PLOVEKAudioProcessor::DrumVoiceState& v)
        {
            v.metalAmount = 0.7f;
            v.filterCutoff = 0.123f;
        });
        ++expectedMessages;

        const auto& voice = processor->voiceStates[(size_t) c.edited];
        EXPECT_EQ (voice.filterCutoff, 0.123f) << "voice " << c.requested;
        EXPECT_EQ (voice.metalAmount, c.keepsMetal ? 0.7f : 0.0f) << "voice " << c.requested;
        EXPECT_EQ (changeMessages(), expectedMessages);
    }
}

TEST_F (VoiceEdits, EditPublishesOnlyThatVoicesParameters)
{

    processor->updateDrumVoiceState (1, [] (PLOVEKAudioProcessor::DrumVoiceState& v)
    {
        v.filterCutoff = 0.2f;
        v.pitchSweepAmount = 12.0f;
        // Flipping between 0 and 1 guarantees a real change whatever the default is, and so a
        // notification.
        v.hardSync = 1 - v.hardSync;
    });

    const auto& snare = processor->voiceStates[1];
    EXPECT_FLOAT_EQ (parameterValue ("snareFilterCutoff"), 0.2f);
    EXPECT_FLOAT_EQ (parameterValue ("snarePitchSweepAmount"), 0.25f);
    EXPECT_FLOAT_EQ (parameterValue ("snareHardSync"), snare.hardSync == 0 ? 1.0f : 0.0f);

    // Three settings were written, so at least three notifications are due. More are tolerated as
    // long as each index lies in voice 1's own range.
    ASSERT_GE (host.changed.size(), 3u);
    for (auto index : host.changed)
        EXPECT_TRUE (inRange (index, processor->voiceBindingRanges[1])) << index;
    EXPECT_EQ (host.gesturesBegun.size(), host.changed.size());
    EXPECT_EQ (host.gesturesEnded.size(), host.changed.size());
}

//==============================================================================
TEST_F (LaneEdits, DisplayedPageFollowsTheBarOnShow)
{
    // The offset is the start of the bar holding the displayed step, once that step is wrapped to
    // the pattern's length. With two bars of 16, -5 wraps to 27 and gives offset 16. In 6/8 a bar
    // has 12 steps: 13 lies in the second bar of two, but wraps to 1 when there is only one.
    struct Case { int numerator, denominator, bars, displayed, offset, stepsPerBar; };
    const Case cases[] = {
        { 4, 4, 1, 20, 0, 16 },   // one bar: always the first page
        { 4, 4, 2, 20, 16, 16 },
        { 4, 4, 2, 15, 0, 16 },
        { 4, 4, 2, 31, 16, 16 },
        { 4, 4, 2, 32, 0, 16 },   // wraps at the pattern's length
        { 4, 4, 2, -5, 16, 16 },  // a negative position wraps backwards
        { 6, 8, 2, 13, 12, 12 },
        { 6, 8, 1, 13, 0, 12 },
        { 7, 4, 2, 30, 28, 28 },
    };

    for (const auto& c : cases)
    {
        withState ([&] (PLOVEKAudioProcessor& p)
        {
            p.internalTimeSignatureNumerator = c.numerator;
            p.internalTimeSignatureDenominator = c.denominator;
            p.pattern.patternBars = c.bars;

            auto& lane = p.pattern.lanes[3];
            lane.activeLength = 40;
            lane.complexity = 5;
            lane.muted = true;
            for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
            {
                lane.steps[(size_t) s].active = true;
                // The velocity encodes the step's index, so the page reveals where each step came
                // from: page step 3 at offset 16 must read 0.19.
                lane.steps[(size_t) s].velocity = (float) s / 100.0f;
            }
        });
        processor->displayedStep.store (c.displayed);

        const auto page = processor->getDisplayedLanePattern (3);
        const auto label = juce::String (c.numerator) + "/" + juce::String (c.denominator) + " bars " + juce::String (c.bars)
                           + " at " + juce::String (c.displayed);

        for (int i = 0; i < tamzo::maxStepsPerLane; ++i)
        {
            const auto& step = page.steps[(size_t) i];
            if (i < c.stepsPerBar)
            {
                EXPECT_TRUE (step.active) << label << " step " << i;
                EXPECT_FLOAT_EQ (step.velocity, (float) (c.offset + i) / 100.0f) << label << " step " << i;
            }
            else
            {
                // Every step of the source lane is active, so a step leaking in from the next bar
                // would be caught here.
                EXPECT_TRUE (isDefaultStep (step)) << label << " step " << i;
            }
        }

        // What remains of the lane's 40 steps after the offset, cut to one bar: at offset 16 that
        // is 24, cut to 16; in 7/4 at offset 28 it is 12.
        EXPECT_EQ (page.activeLength, juce::jlimit (0, c.stepsPerBar, 40 - c.offset)) << label;
        EXPECT_EQ (page.complexity, 5);
        EXPECT_TRUE (page.muted);
    }
}

TEST_F (LaneEdits, DisplayedEditReceivesThePageAndWritesTheLiveLane)
{
    struct Case { int bars, displayed, expectedOffset; };
    for (const auto& c : { Case { 2, 20, 16 }, Case { 1, 20, 0 }, Case { 2, 3, 0 } })
    {
        withState ([&] (PLOVEKAudioProcessor& p)
        {
            p.internalTimeSignatureNumerator = 4;
            p.internalTimeSignatureDenominator = 4;
            p.pattern.patternBars = c.bars;
            // Cleared for each case so that the step set below must be the only active one in the
            // whole lane.
            p.pattern.lanes[2].steps.fill ({});
        });
        processor->displayedStep.store (c.displayed);

        int seenOffset = -1, seenStepsPerBar = -1;
        processor->updateDisplayedLanePattern (2, [&] (LanePattern& lane, int offset, int stepsPerBar)
        {
            seenOffset = offset;
            seenStepsPerBar = stepsPerBar;
            // The lambda is given the whole live lane and not a page copy, so it has to add the
            // offset itself.
            lane.steps[(size_t) (offset + 3)].active = true;
        });

        EXPECT_EQ (seenOffset, c.expectedOffset);
        EXPECT_EQ (seenStepsPerBar, 16);
        for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
            EXPECT_EQ (processor->pattern.lanes[2].steps[(size_t) s].active, s == c.expectedOffset + 3) << s;
    }

    EXPECT_EQ (changeMessages(), 0);
}

TEST_F (LaneEdits, LaneIndexIsClamped)
{
    processor->updateLanePattern (-1, [] (LanePattern& lane) { lane.complexity = 7; });
    processor->updateLanePattern (20, [] (LanePattern& lane) { lane.complexity = 6; });
    processor->updateDisplayedLanePattern (-4, [] (LanePattern& lane, int, int) { lane.volume = 0.25f; });

    // The third edit also lands on lane 0, since -4 clamps to it, and must leave the complexity of
    // the first edit in place.
    EXPECT_EQ (processor->pattern.lanes[0].complexity, 7);
    EXPECT_EQ (processor->pattern.lanes[8].complexity, 6);
    EXPECT_EQ (processor->pattern.lanes[0].volume, 0.25f);
    EXPECT_EQ (processor->getDisplayedLanePattern (99).complexity, 6);
}

TEST_F (LaneEdits, LaneEditPublishesOnlyWhatChanged)
{

    // Each step owns three consecutive bindings, with on/off first and velocity second, so the
    // velocity of step 5 sits at stepStart + 16. Among the lane's settings the length comes first
    // and the complexity right after it. Binding indices double as parameter indices.
    const auto stepStart = (int) processor->laneStepBindingStart[2];
    const auto laneStart = (int) processor->laneLengthBindingIndex[2];

    // A step's velocity: that step's three bindings are looked at, only the velocity moves.
    processor->updateLanePattern (2, [] (LanePattern& lane) { lane.steps[5].velocity = 0.31f; });
    ASSERT_EQ (host.changed.size(), 1u);
    EXPECT_EQ (host.changed[0], stepStart + 3 * 5 + 1);
    EXPECT_FLOAT_EQ (processor->getParameters()[stepStart + 3 * 5 + 1]->getValue(), 0.31f);
    EXPECT_EQ (host.gesturesBegun, host.changed);

    // A roll division has no parameter: nothing is pushed.
    host.clear();
    processor->updateLanePattern (2, [] (LanePattern& lane) { lane.steps[6].rollDivision = 3; });
    EXPECT_TRUE (host.changed.empty());

    // Lane settings and a step on the shown page of the second bar.
    host.clear();
    // These direct writes publish nothing themselves, and the lane edit that follows must not
    // publish the signature or the bar count on their behalf.
    withState ([] (PLOVEKAudioProcessor& p)
    {
        p.internalTimeSignatureNumerator = 4;
        p.internalTimeSignatureDenominator = 4;
        p.pattern.patternBars = 2;
    });
    processor->displayedStep.store (20);
    processor->updateDisplayedLanePattern (2, [] (LanePattern& lane, int offset, int)
    {
        // Displayed step 20 of two 16-step bars gives offset 16, so this is step 19. Parameter ids
        // count from one, hence Step20 below. Both edits pick a value different from the present
        // one, so both must notify.
        lane.steps[(size_t) (offset + 3)].active = ! lane.steps[(size_t) (offset + 3)].active;
        lane.complexity = lane.complexity == 4 ? 5 : 4;
    });

    // Compared as a set: neither the order nor a repeated notification matters, only that no other
    // parameter was touched.
    const std::set<int> notified (host.changed.begin(), host.changed.end());
    EXPECT_EQ (notified, (std::set<int> { laneStart + 1, stepStart + 3 * 19 }));
    EXPECT_FLOAT_EQ (parameterValue ("hHLaneComplexity"), (float) processor->pattern.lanes[2].complexity / 8.0f);
    EXPECT_EQ (parameterValue ("hHStep20On"), processor->pattern.lanes[2].steps[19].active ? 1.0f : 0.0f);
    EXPECT_EQ (changeMessages(), 0);
}

//==============================================================================
TEST_F (TimingStatus, FollowsTheHostOnlyWhenHostedAndReported)
{
    // Tempo and signature are judged separately, so one can come from the host while the other
    // stays internal. A host signature is also limited: 13/3 becomes 12/4 and 1/16 becomes 2/4. In
    // this table 6/8 and 9/8 have two steps per eighth and swing in threes; the rest have four
    // steps per numerator count, held at 28 for 12/4. Standalone ignores the host values even when
    // they are marked valid.
    struct Case
    {
        Wrapper wrapper;
        bool tempoValid, signatureValid;
        int hostNumerator, hostDenominator;
        int expectNumerator, expectDenominator, expectSteps, expectSwingGroup;
        double expectBpm;
    };

    // Internal: 6/8 at 100 BPM. Host: 90 BPM and the given signature.
    const Case cases[] = {
        { Wrapper::plugin, false, false, 7, 8, 6, 8, 12, 3, 100.0 },
        { Wrapper::plugin, true, true, 7, 8, 7, 8, 28, 2, 90.0 },
        { Wrapper::plugin, true, false, 7, 8, 6, 8, 12, 3, 90.0 },
        { Wrapper::plugin, false, true, 9, 8, 9, 8, 18, 3, 100.0 },
        { Wrapper::plugin, false, true, 13, 3, 12, 4, 28, 2, 100.0 },
        { Wrapper::plugin, false, true, 1, 16, 2, 4, 8, 2, 100.0 },
        { Wrapper::plugin, false, true, 3, 2, 3, 2, 12, 2, 100.0 },
        { Wrapper::standalone, true, true, 7, 8, 6, 8, 12, 3, 100.0 },
    };

    for (const auto& c : cases)
    {
        // The wrapper is fixed when the processor is created, so each case needs a new one; open
        // closes the previous one first.
        open (c.wrapper);
        withState ([] (PLOVEKAudioProcessor& p)
        {
            p.internalTempoBpm = 100.0;
            p.internalTimeSignatureNumerator = 6;
            p.internalTimeSignatureDenominator = 8;
        });
        processor->hostTempoValid.store (c.tempoValid);
        processor->hostBpm.store (90.0);
        processor->hostTimeSignatureValid.store (c.signatureValid);
        processor->hostTimeSignatureNumerator.store (c.hostNumerator);
        processor->hostTimeSignatureDenominator.store (c.hostDenominator);

        const auto status = processor->getSequencerTimingStatus();
        const auto label = juce::String (c.wrapper == Wrapper::standalone ? "standalone " : "plugin ")
                           + juce::String (c.hostNumerator) + "/" + juce::String (c.hostDenominator);

        EXPECT_EQ (status.pluginHosted, c.wrapper == Wrapper::plugin) << label;
        // The validity flags are passed on as stored, even in the standalone case where the host
        // values go unused.
        EXPECT_EQ (status.hostTempoValid, c.tempoValid) << label;
        EXPECT_EQ (status.hostTimeSignatureValid, c.signatureValid) << label;
        EXPECT_EQ (status.internalBpm, 100.0) << label;
        EXPECT_EQ (status.internalTimeSignature.numerator, 6) << label;
        EXPECT_EQ (status.internalTimeSignature.denominator, 8) << label;
        EXPECT_EQ (status.bpm, c.expectBpm) << label;
        EXPECT_EQ (status.timeSignature.numerator, c.expectNumerator) << label;
        EXPECT_EQ (status.timeSignature.denominator, c.expectDenominator) << label;
        EXPECT_EQ (status.stepsPerBar, c.expectSteps) << label;
        EXPECT_EQ (status.swingGroupSize, c.expectSwingGroup) << label;
    }
}

// An internal 1/16 is reported unchanged, whereas the same signature from the host becomes 2/4 in
// the test above. Only the bar length is held to a minimum: four steps per count would give 4, and
// 8 is expected. No host signature is set here, so the internal one is in effect.
TEST_F (TimingStatus, StoredInternalSignatureIsReportedAsStored)
{
    withState ([] (PLOVEKAudioProcessor& p)
    {
        p.internalTimeSignatureNumerator = 1;
        p.internalTimeSignatureDenominator = 16;
    });

    const auto status = processor->getSequencerTimingStatus();
    EXPECT_EQ (status.internalTimeSignature.numerator, 1);
    EXPECT_EQ (status.internalTimeSignature.denominator, 16);
    EXPECT_EQ (status.timeSignature.numerator, 1);
    EXPECT_EQ (status.timeSignature.denominator, 16);
    EXPECT_EQ (status.stepsPerBar, 8);
    EXPECT_EQ (status.swingGroupSize, 2);
}
