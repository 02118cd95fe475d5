/*
 * Drives a change of the internal time signature on a live processor and checks what becomes of
 * the lanes, the loop, the host and the playhead. The first test runs a table: one lane set-up is
 * written through withState, changeInternalTimeSignature is called, and the results are read back
 * from the same processor. The other two cover signatures that have to be adjusted and a change
 * made while the transport runs. Each test opens the standalone wrapper before it touches the
 * processor.
 */
#include "processor/LiveStateEditFixture.h"
#include "support/BlockRunner.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
using tamzo::test::LiveStateEditTest;
using StepData = PLOVEKAudioProcessor::StepData;

class TimeSignatureChange : public LiveStateEditTest {};

struct Glue
{
    // A step of -1 means no glue, which is what an empty {} in the table gives.
    int step = -1, length = 1;
};

// One lane set-up, copied into every lane, before and after a change of metre.
struct RemapCase
{
    const char* name;
    int fromNumerator, fromDenominator, toNumerator, toDenominator, bars, length;
    std::vector<int> active;
    Glue glue;
    // Both the expected return value of the change and whether the host should hear of it.
    bool changes;
    std::vector<int> expectedActive;
    int expectedLength;
    Glue expectedGlue;
    int expectedLoop;
};

// The end is left out: range (0, 12) gives 0 to 11.
std::vector<int> range (int first, int end)
{
    std::vector<int> steps;
    for (int s = first; s < end; ++s)
        steps.push_back (s);
    return steps;
}

// Nothing is sorted, so the parts must come in ascending order to match what activeSteps returns.
std::vector<int> join (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<int> activeSteps (const PLOVEKAudioProcessor::LanePattern& lane)
{
    // Scans the whole storage rather than stopping at activeLength, so a hit left behind past the
    // end of a shortened lane shows up too.
    std::vector<int> steps;
    for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
        if (lane.steps[(size_t) s].active)
            steps.push_back (s);
    return steps;
}
} // namespace

TEST_F (TimeSignatureChange, EveryLaneMovesOntoTheNewBar)
{
    // Here a bar of 4/4 has 16 steps and a bar of 3/4 or 6/8 has 12. Going from two bars of 4/4 to
    // 6/8, steps 16 to 27 land on 12 to 23, while 12 to 15 and 28 to 31 are dropped. A glue of 4
    // on step 10 covers 10 to 13, so a bar that ends after step 11 leaves it 2.
    const std::vector<RemapCase> cases {
        { "4/4 to 3/4 drops the last beat", 4, 4, 3, 4, 1, 16, range (0, 16), {}, true, range (0, 12), 12, {}, 12 },
        { "3/4 to 4/4 keeps every step and reaches the loop", 3, 4, 4, 4, 1, 12, range (0, 12), {}, true, range (0, 12), 16, {}, 16 },
        { "two bars of 4/4 to 6/8 move bar 2 up", 4, 4, 6, 8, 2, 32, join (range (0, 16), range (16, 32)), {}, true,
          join (range (0, 12), range (12, 24)), 24, {}, 24 },
        { "a lane of 5 becomes the loop", 4, 4, 3, 4, 1, 5, { 0, 4 }, {}, true, { 0, 4 }, 12, {}, 12 },
        { "7/8 has 28 steps a bar", 4, 4, 7, 8, 1, 16, { 15 }, {}, true, { 15 }, 28, {}, 28 },
        { "a glue near the new bar end shrinks", 4, 4, 3, 4, 1, 16, { 10 }, { 10, 4 }, true, { 10 }, 12, { 10, 2 }, 12 },
        { "a long glue keeps what still fits", 4, 4, 3, 4, 1, 16, { 6 }, { 6, 8 }, true, { 6 }, 12, { 6, 6 }, 12 },
        { "the signature already set changes nothing", 4, 4, 4, 4, 1, 16, range (0, 16), {}, false, range (0, 16), 16, {}, 16 },
    };

    open (tamzo::test::Wrapper::standalone);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        withState ([&c] (PLOVEKAudioProcessor& p)
        {
            p.internalTimeSignatureNumerator = c.fromNumerator;
            p.internalTimeSignatureDenominator = c.fromDenominator;
            p.pattern.patternBars = c.bars;
            for (auto& lane : p.pattern.lanes)
            {
                // The cases share one processor, so the hits and glues of the previous case must
                // go first.
                lane.steps.fill (StepData {});
                lane.activeLength = c.length;
                for (auto s : c.active)
                    lane.steps[(size_t) s].active = true;
                if (c.glue.step >= 0)
                    lane.steps[(size_t) c.glue.step].rollGlueLength = c.glue.length;
            }
        });
        // Taken after the set-up, so that only what the change itself sends is counted.
        host.clear();
        const auto messagesBefore = changeMessages();

        EXPECT_EQ (processor->changeInternalTimeSignature (c.toNumerator, c.toDenominator), c.changes);

        const auto status = processor->getSequencerTimingStatus();
        EXPECT_EQ (status.internalTimeSignature.numerator, c.toNumerator);
        EXPECT_EQ (status.internalTimeSignature.denominator, c.toDenominator);
        for (const auto& lane : processor->pattern.lanes)
        {
            EXPECT_EQ (activeSteps (lane), c.expectedActive);
            EXPECT_EQ (lane.activeLength, c.expectedLength);
            if (c.expectedGlue.step >= 0)
            {
                EXPECT_EQ (lane.steps[(size_t) c.expectedGlue.step].rollGlueLength, c.expectedGlue.length);
            }
        }
        // The bar count is read back from the processor and combined with the new metre: two bars
        // of 6/8 give a total of 24.
        const auto total = tamzo::sequencer::totalStepsFor (tamzo::sequencer::makeBarGrid (c.toNumerator, c.toDenominator),
                                                            processor->pattern.patternBars);
        EXPECT_EQ (tamzo::sequencer::globalWrapFor (processor->pattern, total), c.expectedLoop);

        // The host hears the lanes' new lengths; an unchanged metre tells it nothing.
        EXPECT_EQ (changeMessages() - messagesBefore, c.changes ? 1 : 0);
        EXPECT_EQ (host.changed.empty(), ! c.changes);
        const auto* lengthParameter = processor->getParameters()[(int) processor->laneLengthBindingIndex[4]];
        if (c.changes)
        {
            // Lengths 1 to 56 map onto 0 to 1, so a length of 12 reads 11 / 55 = 0.2.
            EXPECT_FLOAT_EQ (lengthParameter->getValue(), (float) (c.expectedLength - 1) / 55.0f);
        }
    }
}

TEST_F (TimeSignatureChange, SignaturesOutsideTheRulesAreNormalised)
{
    open (tamzo::test::Wrapper::standalone);
    // A numerator of 1 is raised to 2 and 13 is cut to 12, while 5/16 keeps its 5 and gets 4 as
    // denominator.
    for (auto [numerator, denominator, expectedNumerator, expectedDenominator] :
         { std::tuple { 1, 4, 2, 4 }, std::tuple { 13, 8, 12, 8 }, std::tuple { 5, 16, 5, 4 } })
    {
        processor->changeInternalTimeSignature (numerator, denominator);
        const auto status = processor->getSequencerTimingStatus();
        EXPECT_EQ (status.internalTimeSignature.numerator, expectedNumerator) << numerator << "/" << denominator;
        EXPECT_EQ (status.internalTimeSignature.denominator, expectedDenominator) << numerator << "/" << denominator;
    }
}

TEST_F (TimeSignatureChange, APlayheadPastTheShorterLoopMovesToItsLastStepAndGoesOn)
{
    open (tamzo::test::Wrapper::standalone);
    processor->prepareToPlay (44100.0, 512);
    withState ([] (PLOVEKAudioProcessor& p)
    {
        p.internalTempoBpm = 120.0;
        p.swing = 0.5f;
        p.pattern.patternBars = 2;
        for (auto& lane : p.pattern.lanes)
        {
            lane.steps.fill (StepData {});
            lane.activeLength = 32;
        }
        // Hits go into lane 0 alone; the other lanes are just as long but silent.
        for (auto& step : p.pattern.lanes[0].steps)
            step.active = true;
    });
    ASSERT_TRUE (processor->setInternalTransportPlaying (true));

    // 5512.5 samples a step: step 29 of the two-bar loop has just played.
    tamzo::test::BlockRunner runner (*processor);
    // This is 161848 samples, past the start of step 29 at 159862.5 and short of step 30 at
    // 165375.
    runner.run (29 * 5512 + 2000, 512);
    ASSERT_EQ (processor->currentStep.load(), 29);

    // 6/8 makes the loop 24 steps: the playhead shows the last of them at once.
    ASSERT_TRUE (processor->changeInternalTimeSignature (6, 8));
    // No block has run since the change, so the displayed step has to be moved by the change
    // itself.
    EXPECT_EQ (processor->displayedStep.load(), 23);

    // About three steps of audio, enough to leave step 23 and come round to step 0.
    const auto triggers = runner.run (3 * 5513, 512);
    ASSERT_FALSE (triggers.empty());
    for (const auto& trigger : triggers)
        EXPECT_LT (trigger.step, 24);
    EXPECT_TRUE (std::any_of (triggers.begin(), triggers.end(), [] (const auto& t) { return t.step == 0; }))
        << "the loop goes on from its start";
    EXPECT_LT (processor->currentStep.load(), 24);
}
