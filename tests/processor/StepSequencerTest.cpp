/*
 * Runs the processor block by block and compares the sample position, voice and step of the
 * triggers it gives with positions worked out from the tempo. A test edits the live state, starts
 * the transport, and lets a BlockRunner render blocks; the runner keeps counting samples over
 * successive runs, so positions are counted from its first block. Transport changes reach the
 * clock at the next block, which is why tests run one before they look at its effect. HostSync
 * adds a play head whose position the test moves itself, so that jumps, tempo changes and missing
 * positions can be played out.
 */
#include "support/BlockRunner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Processor = PLOVEKAudioProcessor;
using tamzo::test::BlockRunner;
using tamzo::test::editLiveState;
using tamzo::test::RecordedTrigger;
using RollTiming = Processor::StepData::RollTiming;

class StepSequencer : public tamzo::test::ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = makePreparedProcessor (44100.0);
    }

    // Static and independent of the fixture's member, so a test can build one processor for each
    // case or block size. The live state is set after prepareToPlay and fixes whatever the
    // expected positions depend on.
    static std::unique_ptr<Processor> makePreparedProcessor (double sampleRate)
    {
        auto p = tamzo::test::makeProcessor();
        p->prepareToPlay (sampleRate, 512);
        editLiveState (*p, [] (Processor& live)
        {
            // An empty pattern keeps lanes silent until a test activates steps.
            live.pattern = tamzo::test::makeEmptyPattern();
            live.internalTempoBpm = 120.0;
            live.internalTimeSignatureNumerator = 4;
            live.internalTimeSignatureDenominator = 4;
            // The middle of the range is no swing; values to either side are set by the tests that
            // need them.
            live.swing = 0.5f;
            live.sequencerMode = 0;
        });
        return p;
    }

    // Adds to the pattern: steps not named keep what they had, so calls for different lanes can
    // follow each other.
    void activate (int lane, std::initializer_list<int> steps, float velocity = 1.0f)
    {
        editLiveState (*processor, [&] (Processor& p)
        {
            for (auto s : steps)
            {
                p.pattern.lanes[(size_t) lane].steps[(size_t) s].active = true;
                p.pattern.lanes[(size_t) lane].steps[(size_t) s].velocity = velocity;
            }
        });
    }

    // Keeps the order of the triggers. The tests use a lane's index as the voice number.
    static std::vector<long long> positionsOf (const std::vector<RecordedTrigger>& triggers, int voice)
    {
        std::vector<long long> positions;
        for (const auto& t : triggers)
            if (t.voice == voice)
                positions.push_back (t.position);
        return positions;
    }

    std::unique_ptr<Processor> processor;
};

//==============================================================================
TEST_F (StepSequencer, FirstStepsAt120BpmIn44k)
{
    activate (0, { 0, 1, 2, 3, 4 });
    ASSERT_TRUE (processor->setInternalTransportPlaying (true));

    BlockRunner runner (*processor);
    // The run reaches past step 5 at sample 27563, which is inactive, so a trigger too many would
    // show.
    const auto triggers = runner.run (5 * 5513, 512);

    // 5512.5 samples a step: the lengths alternate between 5513 and 5512.
    EXPECT_EQ (positionsOf (triggers, 0), (std::vector<long long> { 0, 5513, 11025, 16538, 22050 }));
    for (size_t i = 0; i < triggers.size(); ++i)
    {
        // Holds because a single lane plays, which makes the index of a trigger its step.
        EXPECT_EQ (triggers[i].step, (int) i);
        EXPECT_FLOAT_EQ (triggers[i].velocity, 1.0f);
        // activate does not touch the pitch, so this is the value the empty pattern starts with.
        EXPECT_FLOAT_EQ (triggers[i].pitch, 0.5f);
    }
}

TEST_F (StepSequencer, NothingPlaysWhileStopped)
{
    activate (0, { 0, 4, 8, 12 });
    BlockRunner runner (*processor);
    // Long enough for 18 steps at this tempo, so active steps would have been heard.
    EXPECT_TRUE (runner.run (100000, 512).empty());
}

struct RollCase
{
    const char* what;
    int division;
    // Number of steps the region covers, counting the one that carries the roll.
    int glue;
    RollTiming timing;
    float swing;
    // Expected samples of the hits that belong to step 0, counted from the start.
    std::vector<long long> positions;
};

// Hit k falls at k × glue × 5512.5 / division, rounded to the nearest sample: four hits in one
// step are 1378.125 apart, giving 1378, 2756 and 4134. With swing timing the odd hits come 0.15 of
// that distance later: 1378.125 + 206.72 gives 1585.
TEST_F (StepSequencer, RollAndGlueSpacing)
{
    // One step is 5512.5 samples; the roll sits on global step 0, which swing never moves.
    const RollCase cases[] = {
        { "plain step", 1, 1, RollTiming::straight, 0.5f, { 0 } },
        { "two hits in a step", 2, 1, RollTiming::straight, 0.5f, { 0, 2756 } },
        { "four hits in a step", 4, 1, RollTiming::straight, 0.5f, { 0, 1378, 2756, 4134 } },
        { "three hits over two glued steps", 3, 2, RollTiming::straight, 0.5f, { 0, 3675, 7350 } },
        { "two hits over four glued steps", 2, 4, RollTiming::straight, 0.5f, { 0, 11025 } },
        { "glue alone plays once", 1, 3, RollTiming::straight, 0.5f, { 0 } },
        { "swing timing at swing 1 delays odd hits by 0.15", 4, 1, RollTiming::swing, 1.0f, { 0, 1585, 2756, 4341 } },
        { "swing timing at swing 0 stays straight", 4, 1, RollTiming::swing, 0.0f, { 0, 1378, 2756, 4134 } },
        { "a division outside the set is a single hit", 5, 1, RollTiming::straight, 0.5f, { 0 } },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so neither the clock nor carried hits of the case before
        // can leak in.
        processor = makePreparedProcessor (44100.0);
        editLiveState (*processor, [&] (Processor& p)
        {
            auto& lane = p.pattern.lanes[3];
            for (int s = 0; s < 16; ++s)
                lane.steps[(size_t) s].active = true;   // later steps inside the region stay silent
            lane.steps[0].rollDivision = c.division;
            lane.steps[0].rollGlueLength = c.glue;
            lane.steps[0].rollTiming = c.timing;
            p.swing = c.swing;
        });
        processor->setInternalTransportPlaying (true);

        BlockRunner runner (*processor);
        // 26048 samples reach step 4 at 22050, the first step after the longest region, but not
        // the second round of step 0, which would add hits to the region.
        const auto triggers = runner.run (4 * 5512 + 4000, 512);

        std::vector<long long> firstRegion;
        // Hits of a roll report the step that started it, even when they sound during a later
        // glued step.
        for (const auto& t : triggers)
            if (t.step == 0)
                firstRegion.push_back (t.position);
        EXPECT_EQ (firstRegion, c.positions) << c.what;

        // The step after the region is the next to play.
        const auto regionSteps = std::max (c.glue, 1);
        // Stays at -1 when nothing follows the region, which then fails the comparison with a
        // clear value.
        auto nextStep = -1;
        for (const auto& t : triggers)
            if (t.step != 0)
            {
                nextStep = t.step;
                break;
            }
        // The glued steps are active too, so a lower number here means that one of them was not
        // silenced.
        EXPECT_EQ (nextStep, regionSteps) << c.what;
    }
}

TEST_F (StepSequencer, SwingMovesOddStepsByLaneWeight)
{
    // Two lanes with different weights in one run show that the shift is worked out for each lane
    // and not for the clock.
    activate (0, { 0, 1, 2, 3 });   // kick, weight 0.58
    activate (2, { 0, 1, 2, 3 });   // closed hat, weight 1.0
    editLiveState (*processor, [] (Processor& p) { p.swing = 1.0f; });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    const auto triggers = runner.run (4 * 5513, 512);

    // Odd steps: the hat by half a step (2756.25), the kick by 0.29 step (1598.625).
    EXPECT_EQ (positionsOf (triggers, 2), (std::vector<long long> { 0, 5513 + 2756, 11025, 16538 + 2756 }));
    EXPECT_EQ (positionsOf (triggers, 0), (std::vector<long long> { 0, 5513 + 1599, 11025, 16538 + 1599 }));
}

TEST_F (StepSequencer, SwingHalfIsStraight)
{
    // The hat has the full weight, so a shift left over at this setting would show here.
    activate (2, { 0, 1, 2, 3 });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    EXPECT_EQ (positionsOf (runner.run (4 * 5513, 512), 2), (std::vector<long long> { 0, 5513, 11025, 16538 }));
}

TEST_F (StepSequencer, CompoundMetresSwingEveryThirdStep)
{
    editLiveState (*processor, [] (Processor& p)
    {
        p.internalTimeSignatureNumerator = 6;
        p.internalTimeSignatureDenominator = 8;
        p.swing = 1.0f;
        // Replaces the whole pattern, so it has to come before the steps are activated. One bar of
        // 6/8 has 12 steps.
        p.pattern = tamzo::test::makeEmptyPattern (12);
        for (int s = 0; s < 6; ++s)
            p.pattern.lanes[2].steps[(size_t) s].active = true;
    });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    // Six steps hold two groups of three; the middle one of each is the one that moves.
    const auto triggers = runner.run (6 * 5513, 1024);

    // 6/8 at 120: a step is an eighth split in two, 5512.5 samples; steps 1 and 4 move by 0.33 step.
    EXPECT_EQ (positionsOf (triggers, 2),
               (std::vector<long long> { 0, 5513 + 1819, 11025, 16538, 22050 + 1819, 27563 }));
}

TEST_F (StepSequencer, MuteAndSoloDecideWhichLanesPlay)
{
    // A lane plays when it is not muted and either no lane is soloed or it is soloed itself. A
    // muted lane's solo still counts for the others, which is how the last case ends up silent.
    struct Case { const char* what; std::vector<int> muted; std::vector<int> soloed; std::vector<int> playing; };
    const Case cases[] = {
        { "all lanes", {}, {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "two muted", { 1, 4 }, {}, { 0, 2, 3, 5, 6, 7, 8 } },
        { "one soloed", {}, { 6 }, { 6 } },
        { "two soloed", {}, { 2, 8 }, { 2, 8 } },
        { "muted wins over solo", { 2 }, { 2, 8 }, { 8 } },
        { "solo on a muted lane alone silences everything", { 5 }, { 5 }, {} },
    };

    for (const auto& c : cases)
    {
        processor = makePreparedProcessor (44100.0);
        editLiveState (*processor, [&] (Processor& p)
        {
            // Each lane is active on step 0, so the voices heard in the first block are exactly
            // the lanes let through.
            for (int lane = 0; lane < 9; ++lane)
                p.pattern.lanes[(size_t) lane].steps[0].active = true;
            for (auto lane : c.muted)
                p.pattern.lanes[(size_t) lane].muted = true;
            for (auto lane : c.soloed)
                p.pattern.lanes[(size_t) lane].solo = true;
        });
        processor->setInternalTransportPlaying (true);

        BlockRunner runner (*processor);
        std::vector<int> playing;
        // One block of 512 samples ends well before step 1, so each lane can appear once at most.
        for (const auto& t : runner.run (512, 512))
            playing.push_back (t.voice);

        // The order is compared too: lanes that fire on the same sample come out in ascending
        // order.
        EXPECT_EQ (playing, c.playing) << c.what;
    }
}

TEST_F (StepSequencer, LaneShorterThanPatternWrapsAtItsOwnLength)
{
    editLiveState (*processor, [] (Processor& p)
    {
        // The lane's step is the global step modulo 5: global step 8 plays its step 3, global step
        // 10 its step 0.
        p.pattern.lanes[5].activeLength = 5;
        p.pattern.lanes[5].steps[0].active = true;
        p.pattern.lanes[5].steps[3].active = true;
        p.pattern.lanes[5].steps[12].active = true;   // beyond the lane: never plays
        p.pattern.lanes[0].steps[0].active = true;
    });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    // 220480 samples end 20 short of step 40 at 220500, so the next run starts with that step.
    const auto triggers = runner.run (40 * 5512, 4096);   // global steps 0 .. 39

    std::vector<int> globalSteps, laneSteps;
    for (const auto& t : triggers)
        if (t.voice == 5)
        {
            // A trigger lies at most half a sample after its exact time, so rounding the quotient
            // gives back the global step.
            globalSteps.push_back ((int) std::lround ((double) t.position / 5512.5));
            laneSteps.push_back (t.step);
        }

    EXPECT_EQ (globalSteps, (std::vector<int> { 0, 3, 5, 8, 10, 13, 15, 18, 20, 23, 25, 28, 30, 33, 35, 38 }));
    for (size_t i = 0; i < laneSteps.size(); ++i)
        EXPECT_EQ (laneSteps[i], i % 2 == 0 ? 0 : 3);

    // The clock does not wrap at the 16 steps of the bar: lanes of 16 and 5 steps meet again after
    // 80.
    EXPECT_EQ (processor->currentStep.load(), 39);

    // Global steps 40 .. 43: the short lane plays its steps 0 and 3 again, the kick nothing.
    std::vector<int> next;
    for (const auto& t : runner.run (4 * 5513, 4096))
        next.push_back (t.step);
    EXPECT_EQ (next, (std::vector<int> { 0, 3 }));
}

// Lanes of 32, 12 and 16 steps first meet at their least common multiple, 96, so the count runs
// from 0 to 95.
TEST_F (StepSequencer, GlobalCountWrapsWhereAllLanesMeet)
{
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern.patternBars = 2;
        for (auto& lane : p.pattern.lanes)
            lane.activeLength = 32;
        p.pattern.lanes[2].activeLength = 12;
        p.pattern.lanes[4].activeLength = 16;
        p.internalTempoBpm = 960.0;   // 689.0625 samples a step
    });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    auto maxStep = 0;
    // 102400 samples are about 148 steps, enough to pass the wrap.
    for (int block = 0; block < 200; ++block)
    {
        runner.runBlock (512);
        // Looking once a block misses no step, because a block of 512 samples is shorter than a
        // step.
        maxStep = std::max (maxStep, processor->currentStep.load());
    }

    EXPECT_EQ (maxStep, 95);
}

//==============================================================================
TEST_F (StepSequencer, TriggerPositionsDoNotDependOnTheBlockSize)
{
    // 1313.9 samples a step at 12 kHz: four bars.
    constexpr double rate = 12000.0;
    // 64 steps of a sixteenth at 137 BPM come to 84087.6 samples, rounded up to 84088 so that the
    // last step is whole.
    const auto totalSamples = (long long) std::ceil (64 * 60.0 / 137.0 / 4.0 * rate);

    std::vector<RecordedTrigger> reference;
    // The largest block comes first and serves as the reference. It holds several steps, 64 and 7
    // split a step over many blocks, and 1 leaves no room for an offset inside a block.
    for (const auto blockSize : { 4096, 512, 64, 7, 1 })
    {
        auto p = makePreparedProcessor (rate);
        editLiveState (*p, [] (Processor& live)
        {
            live.pattern = tamzo::test::makePolymetricPattern();
            live.swing = 0.8f;
            live.internalTempoBpm = 137.0;
        });
        p->setInternalTransportPlaying (true);

        BlockRunner runner (*p);
        const auto triggers = runner.run (totalSamples, blockSize);

        if (reference.empty())
        {
            reference = triggers;
            // Without enough triggers the comparisons below would agree on almost nothing.
            EXPECT_GT (reference.size(), 150u);
            continue;
        }

        // Must stop the test on a mismatch, since the loop indexes both lists with one count.
        ASSERT_EQ (triggers.size(), reference.size()) << "block size " << blockSize;
        for (size_t i = 0; i < triggers.size(); ++i)
            ASSERT_EQ (triggers[i], reference[i]) << "block size " << blockSize << ", trigger " << i
                                                  << " at " << reference[i].position;
    }
}

TEST_F (StepSequencer, CarriedHitLandsInALaterBlock)
{
    // Eight hits 689.0625 samples apart: the second falls 689 samples in, 177 into the second block.
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern.lanes[1].steps[0].active = true;
        // The whole roll is worked out when its step begins; hits beyond the block are kept for
        // later ones.
        p.pattern.lanes[1].steps[0].rollDivision = 8;
    });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    runner.runBlock (512);
    // Of the eight hits, the one at sample 0 has been played.
    EXPECT_EQ (processor->pendingSequencerTriggers.size(), 7u);

    const auto second = runner.runBlock (512);
    ASSERT_EQ (second.size(), 1u);
    // The offset counts from the start of its own block: 689 - 512 = 177.
    EXPECT_EQ (processor->triggerEvents[0].sampleOffset, 177);

    // Stopping drops what is still carried.
    processor->setInternalTransportPlaying (false);
    // The last hit would have come at sample 4823, so 6000 more samples cover the rest of the
    // roll.
    EXPECT_TRUE (runner.run (6000, 512).empty());
    EXPECT_TRUE (processor->pendingSequencerTriggers.empty());
}

//==============================================================================
TEST_F (StepSequencer, StartStopAndRewindReachTheClockAtTheNextBlock)
{
    activate (0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    BlockRunner runner (*processor);

    ASSERT_TRUE (processor->setInternalTransportPlaying (true));
    // 16536 samples end just before step 3 at 16538.
    runner.run (3 * 5512, 512);
    EXPECT_EQ (processor->currentStep.load(), 2);

    // Stop: nothing more fires, the playhead keeps the step it reached.
    processor->setInternalTransportPlaying (false);
    EXPECT_TRUE (runner.run (3 * 5513, 512).empty());
    EXPECT_EQ (processor->displayedStep.load(), 2);

    // Start again: global step 0 on the first sample of the next block.
    processor->setInternalTransportPlaying (true);
    auto triggers = runner.runBlock (512);
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers[0].step, 0);
    // The count already includes the block just run, so taking off 512 gives its first sample.
    EXPECT_EQ (triggers[0].position, runner.samplesRun() - 512);

    // Rewind while running: step 0 again at the start of the next block, transport still on.
    runner.run (2 * 5513, 512);
    processor->requestStepClockRewind();
    // The displayed step goes back at once, before a block has run; the clock itself follows in
    // the next one.
    EXPECT_EQ (processor->displayedStep.load(), 0);
    triggers = runner.runBlock (512);
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers[0].step, 0);
    EXPECT_EQ (triggers[0].position, runner.samplesRun() - 512);
    // Counted from the rewind, the run covers samples 512 to 6024, and step 1 at 5513 is the one
    // start in it.
    EXPECT_EQ (runner.run (5513, 512).size(), 1u);
}

TEST_F (StepSequencer, ALoopShortenedUnderTheClockGoesOnFromItsLastStep)
{
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern.patternBars = 2;
        for (auto& lane : p.pattern.lanes)
            lane.activeLength = 32;
        for (int s = 0; s < 32; ++s)
            p.pattern.lanes[0].steps[(size_t) s].active = true;
    });
    BlockRunner runner (*processor);
    ASSERT_TRUE (processor->setInternalTransportPlaying (true));
    // 115773 samples are just past the start of step 21, which does not exist in the shorter loop.
    runner.run (21 * 5513, 512);
    ASSERT_GE (processor->currentStep.load(), 20);

    // Back to one bar of 16 steps: the playhead moves at once, the clock at the next block.
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern.patternBars = 1;
        for (auto& lane : p.pattern.lanes)
            lane.activeLength = 16;
        // Called inside the same edit as the new lengths, so no block can see the short pattern
        // with the old step.
        p.clampStepClockToLoop (16);
    });
    EXPECT_EQ (processor->currentStep.load(), 15);
    EXPECT_EQ (processor->displayedStep.load(), 15);

    std::vector<int> steps;
    for (const auto& trigger : runner.run (3 * 5513, 512))
        steps.push_back (trigger.step);
    // The clock resumes by playing step 15, then wraps at the new length.
    EXPECT_EQ (steps, (std::vector<int> { 15, 0, 1 }));

    // A loop that grows leaves the clock where it is.
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern.patternBars = 2;
        for (auto& lane : p.pattern.lanes)
            lane.activeLength = 32;
        p.clampStepClockToLoop (16);
    });
    EXPECT_EQ (processor->currentStep.load(), 1);
    const auto next = runner.run (5513, 512);
    ASSERT_EQ (next.size(), 1u);
    // Had the larger loop restarted the clock, this would be step 0.
    EXPECT_EQ (next[0].step, 2);
}

TEST_F (StepSequencer, PrepareToPlayRestartsTheClockAtStepZero)
{
    editLiveState (*processor, [] (Processor& p)
    {
        for (int s = 0; s < 16; ++s)
            p.pattern.lanes[0].steps[(size_t) s].active = true;
        // Sixteen hits 344.5 samples apart, so that some are still carried when the processor is
        // prepared again.
        p.pattern.lanes[0].steps[2].rollDivision = 16;
    });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    // Ends 601 samples into step 2: its hits at 0 and 344.5 have played, the others wait.
    runner.run (2 * 5513 + 600, 512);
    EXPECT_FALSE (processor->pendingSequencerTriggers.empty());

    // The carried hits were placed for the old sample rate and would be wrong at the new one.
    processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor->displayedStep.load(), 0);
    EXPECT_TRUE (processor->pendingSequencerTriggers.empty());

    // The transport still plays: step 0 on the first sample, then 6000 samples a step at 48 kHz.
    const auto triggers = runner.run (6001, 256);
    ASSERT_EQ (triggers.size(), 2u);
    EXPECT_EQ (triggers[0].step, 0);
    // The runner goes on counting from before, so the distance is compared and not the position.
    EXPECT_EQ (triggers[1].position - triggers[0].position, 6000);
}

TEST_F (StepSequencer, StopReachesTheClockEvenWhenTheLockIsBusy)
{
    activate (0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    BlockRunner runner (*processor);
    processor->setInternalTransportPlaying (true);
    runner.run (5513, 512);

    processor->setInternalTransportPlaying (false);
    // A spin lock cannot be entered twice, so a block that waited for it would never return. The
    // blocks have to go on without the lock and still learn of the stop made before it was taken.
    processor->stateLock.enter();
    const auto triggers = runner.run (3 * 5513, 512);
    processor->stateLock.exit();

    // Checked after the lock is released, so a failure cannot leave it held.
    EXPECT_TRUE (triggers.empty());
}

TEST_F (StepSequencer, ModeSwitchStopsTheTransportAndMidiModeFreezesTheClock)
{
    activate (0, { 0, 1, 2, 3 });
    BlockRunner runner (*processor);
    processor->setInternalTransportPlaying (true);
    // The clock is on step 2 by now, which makes the zero expected further down a real change.
    runner.run (2 * 5513, 512);

    processor->setSequencerMode (1);
    {
        // The two fields are plain values guarded by this lock. The scope ends before the next
        // call to the processor.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        EXPECT_EQ (processor->sequencerMode, 1);
        EXPECT_FALSE (processor->transportPlaying);
    }
    EXPECT_FALSE (processor->setInternalTransportPlaying (true));   // not in MIDI mode

    // Even with the flag forced on, MIDI mode counts nothing.
    editLiveState (*processor, [] (Processor& p) { p.transportPlaying = true; });
    EXPECT_TRUE (runner.run (4 * 5513, 512).empty());
    // The switch also took the clock back to the start, and the forced flag did not move it.
    EXPECT_EQ (processor->currentStep.load(), 0);

    processor->setSequencerMode (0);
    // Switching back stops the transport again, even though the flag was forced on in between; it
    // has to be started by hand.
    EXPECT_TRUE (runner.run (2 * 5513, 512).empty());
    EXPECT_TRUE (processor->setInternalTransportPlaying (true));
    EXPECT_EQ (runner.run (5513, 512).size(), 1u);
}

TEST_F (StepSequencer, SequencePreviewPausesTheClockAndDropsCarriedHits)
{
    editLiveState (*processor, [] (Processor& p)
    {
        for (int s = 0; s < 16; ++s)
            p.pattern.lanes[0].steps[(size_t) s].active = true;
        // Hits at 0, 1378, 2756 and 4134: three are carried past the first block.
        p.pattern.lanes[0].steps[0].rollDivision = 4;
    });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    runner.runBlock (512);
    EXPECT_FALSE (processor->pendingSequencerTriggers.empty());
    const auto stepBefore = processor->currentStep.load();

    // Set before the preview is marked active and cleared after it ends, so the preview is never
    // active here without holding the sequencer.
    processor->previewSuspendsSequencer.store (true);
    processor->previewActive.store (true);
    EXPECT_TRUE (runner.runBlock (512).empty());
    EXPECT_TRUE (processor->pendingSequencerTriggers.empty());
    // The step stays where it was: the preview pauses the clock and does not rewind it.
    EXPECT_EQ (processor->currentStep.load(), stepBefore);

    processor->previewActive.store (false);
    processor->previewSuspendsSequencer.store (false);
}

//==============================================================================
class HostSync : public StepSequencer
{
protected:
    void SetUp() override
    {
        // Has to come first, because it makes the processor that the lines below use.
        StepSequencer::SetUp();
        activate (0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        host.info.setIsPlaying (true);
        host.info.setBpm (120.0);
        host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        host.info.setPpqPosition (0.0);
        processor->setPlayHead (&host);
    }

    // The processor keeps a plain pointer to the play head, and the members of this class are
    // destroyed before those of the base. Without this the processor would outlive the play head
    // it points to.
    void TearDown() override
    {
        if (processor != nullptr)
            processor->setPlayHead (nullptr);
    }

    // Runs blocks as a host would, moving the position by each block's length.
    std::vector<RecordedTrigger> play (BlockRunner& runner, int blocks, int blockSize = 512)
    {
        std::vector<RecordedTrigger> all;
        for (int b = 0; b < blocks; ++b)
        {
            const auto block = runner.runBlock (blockSize);
            all.insert (all.end(), block.begin(), block.end());
            // The position moves after the block, so each block sees the position of its own first
            // sample: 512 samples at 120 BPM are 0.0232 quarters. A host without a position stays
            // without one. Calling the runner directly leaves the position still.
            if (const auto ppq = host.info.getPpqPosition())
                host.info.setPpqPosition (*ppq + blockSize / 44100.0 * *host.info.getBpm() / 60.0);
        }
        return all;
    }

    tamzo::test::FakePlayHead host;
};

TEST_F (HostSync, StepsFollowTheHostPosition)
{
    BlockRunner runner (*processor);
    const auto triggers = play (runner, 44);   // 22528 samples: steps 0 .. 4

    // The same positions as with the internal clock at this tempo: following the host costs no
    // sample.
    EXPECT_EQ (positionsOf (triggers, 0), (std::vector<long long> { 0, 5513, 11025, 16538, 22050 }));
    EXPECT_TRUE (processor->hostPlaying.load());
    EXPECT_TRUE (processor->hostTempoValid.load());
    EXPECT_DOUBLE_EQ (processor->hostBpm.load(), 120.0);
}

TEST_F (HostSync, StartingMidBarPlaysTheNextStepWhereTheHostSaysIt)
{
    // A step is 0.25 quarters, so 1.1 lies at 4.4 steps. Step 4 has already begun and is not
    // played late.
    host.info.setPpqPosition (1.1);   // 0.4 of the way through step 4
    BlockRunner runner (*processor);
    const auto triggers = play (runner, 20);

    ASSERT_GE (triggers.size(), 2u);
    EXPECT_EQ (triggers[0].step, 5);
    EXPECT_EQ (triggers[0].position, 3308);   // 0.6 × 5512.5 samples, rounded up to the clock's sample
    EXPECT_EQ (triggers[1].step, 6);
}

TEST_F (HostSync, ALoopJumpResyncsAtOnce)
{
    BlockRunner runner (*processor);
    // 15360 samples are 2.8 steps.
    play (runner, 30);   // about step 2 of the bar
    EXPECT_EQ (processor->displayedStep.load(), 2);

    host.info.setPpqPosition (0.0);   // the host loops back
    const auto triggers = runner.runBlock (512);
    EXPECT_EQ (processor->displayedStep.load(), 0);
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers[0].step, 0);
    // Step 0 is heard on the first sample of the block with the new position, with no block in
    // between.
    EXPECT_EQ (triggers[0].position, runner.samplesRun() - 512);
}

TEST_F (HostSync, AJumpForwardResyncs)
{
    BlockRunner runner (*processor);
    play (runner, 4);
    // 2.125 quarters are 8.5 steps.
    host.info.setPpqPosition (2.0 + 0.25 * 0.5);   // halfway through step 8
    runner.runBlock (512);
    EXPECT_EQ (processor->displayedStep.load(), 8);

    // runBlock did not move the position, so the test adds the block just played; otherwise the
    // host would seem to stand still.
    host.info.setPpqPosition (2.0 + 0.25 * 0.5 + 512 / 44100.0 * 2.0);
    // 2244 samples are left until step 9, and six blocks hold 3072.
    const auto triggers = play (runner, 6);
    ASSERT_FALSE (triggers.empty());
    EXPECT_EQ (triggers[0].step, 9);
}

TEST_F (HostSync, ATempoChangeMidBarMovesTheNextStep)
{
    BlockRunner runner (*processor);
    play (runner, 16);   // 8192 samples: step 1 has fired, ppq 0.3715
    host.info.setBpm (60.0);
    const auto triggers = play (runner, 20);

    // From ppq 0.37152 at 60 BPM the next step boundary (ppq 0.5) is 0.12848 quarters away.
    ASSERT_FALSE (triggers.empty());
    EXPECT_EQ (triggers[0].step, 2);
    // At 120 BPM a sample is 2 / 44100 quarters, and at 60 BPM a quarter lasts 44100 samples: 8192
    // + 5666 = 13858. At the old tempo step 2 would have come at 11025.
    const auto expected = 8192.0 + (0.5 - 8192.0 / 44100.0 * 2.0) * 44100.0;
    EXPECT_NEAR ((double) triggers[0].position, expected, 1.0);
    EXPECT_DOUBLE_EQ (processor->hostBpm.load(), 60.0);
}

TEST_F (HostSync, AStoppedHostTriggersNothing)
{
    host.info.setIsPlaying (false);
    BlockRunner runner (*processor);
    EXPECT_TRUE (play (runner, 50).empty());
    EXPECT_FALSE (processor->hostPlaying.load());
}

TEST_F (HostSync, HostStartSwitchesTheInternalTransportOff)
{
    host.info.setIsPlaying (false);
    // Allowed while the host is stopped, and needed so that there is a running transport to switch
    // off.
    ASSERT_TRUE (processor->setInternalTransportPlaying (true));
    BlockRunner runner (*processor);
    runner.runBlock (512);

    host.info.setIsPlaying (true);
    // The processor learns of the host's start from the play head while it renders this block.
    runner.runBlock (512);
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        EXPECT_FALSE (processor->transportPlaying);
    }
    EXPECT_FALSE (processor->setInternalTransportPlaying (true));   // the host plays

    host.info.setIsPlaying (false);
    // When the host stops, the internal transport does not come back by itself.
    EXPECT_TRUE (runner.run (3 * 5513, 512).empty());
}

TEST_F (HostSync, StoppedHostStillSetsTempoAndMetreOfTheInternalTransport)
{
    host.info.setIsPlaying (false);
    host.info.setBpm (60.0);
    host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 6, 8 });
    processor->setInternalTransportPlaying (true);

    BlockRunner runner (*processor);
    // Ends right before the fourth step at sample 33075. The processor's own 4/4 at 120 BPM would
    // have given twice as many triggers.
    const auto triggers = runner.run (3 * 11025, 512);

    // 6/8 at 60 BPM: 12 steps over three quarters, 11025 samples a step.
    EXPECT_EQ (positionsOf (triggers, 0), (std::vector<long long> { 0, 11025, 22050 }));
    EXPECT_TRUE (processor->hostTimeSignatureValid.load());
    EXPECT_EQ (processor->hostTimeSignatureNumerator.load(), 6);
    EXPECT_EQ (processor->hostTimeSignatureDenominator.load(), 8);
}

TEST_F (HostSync, HostTimeSignatureIsClampedByTheStepRules)
{
    host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 15, 16 });
    BlockRunner runner (*processor);
    runner.runBlock (64);
    // Both numbers change: 15 comes down to 12 and 16 to 4.
    EXPECT_EQ (processor->hostTimeSignatureNumerator.load(), 12);
    EXPECT_EQ (processor->hostTimeSignatureDenominator.load(), 4);
}

TEST_F (HostSync, PlayingWithoutAPositionCountsOnFromWhereItWas)
{
    // The host still says that it plays, so the clock runs from its own count with the host's
    // tempo.
    host.info.setPpqPosition (juce::nullopt);
    BlockRunner runner (*processor);
    const auto triggers = play (runner, 22);   // 11264 samples

    std::vector<int> steps;
    for (const auto& t : triggers)
        steps.push_back (t.step);
    EXPECT_EQ (steps, (std::vector<int> { 0, 1, 2 }));
}

TEST_F (HostSync, NoPositionFallsBackToTheInternalClock)
{
    // The play head is still attached but reports nothing, so the playing flag set in SetUp has no
    // effect.
    host.hasPosition = false;
    BlockRunner runner (*processor);
    EXPECT_TRUE (runner.run (3 * 5513, 512).empty());
    EXPECT_FALSE (processor->hostPlaying.load());

    processor->setInternalTransportPlaying (true);
    // With no host in charge the internal transport may start, and it plays steps 0, 1 and 2.
    EXPECT_EQ (runner.run (3 * 5512, 512).size(), 3u);
}
} // namespace
