/*
 * Pins the sequencer's timing arithmetic by calling its rule functions directly with literal
 * inputs; no audio is played and no processor object is built. A bar grid made from a time
 * signature is the starting value: pattern length, step length and swing timing are computed from
 * it. Wrap, glue and region rules read pattern or lane data that each case fills in itself. The
 * tests share no state, so they can run in any order.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Processor = PLOVEKAudioProcessor;
namespace seq = tamzo::sequencer;

// One time signature and the grid it must give. The inputs are signed so that zero and negative
// values can be tried too.
struct BarCase
{
    int numerator, denominator;
    int stepsPerBar;
    bool compound;
};

TEST (SequencerRules, StepsPerBarFollowTheTimeSignature)
{
    // A simple bar has four steps per numerator beat whatever the denominator: 3/4 and 3/8 both
    // give 12. A compound bar has two per eighth, so 6/8 gives 12. Results stay within 8 to 28
    // steps: 1/4 would be 4 and gives 8, 8/4 would be 32 and gives 28. 15/8 is treated as 12/8,
    // hence 24, and 6/16 is not compound although 6/8 is.
    const BarCase cases[] = {
        { 4, 4, 16, false },  { 3, 4, 12, false },  { 2, 4, 8, false },   { 2, 2, 8, false },
        { 5, 4, 20, false },  { 6, 4, 24, false },  { 7, 4, 28, false },  { 8, 4, 28, false },
        { 9, 4, 28, false },  { 12, 4, 28, false }, { 3, 8, 12, false },  { 4, 8, 16, false },
        { 6, 8, 12, true },   { 9, 8, 18, true },   { 12, 8, 24, true },  { 7, 8, 28, false },
        { 10, 8, 28, false }, { 11, 4, 28, false },
        // Out-of-range input is clamped, never rejected.
        { 4, 16, 16, false }, { 6, 16, 24, false }, { 1, 4, 8, false },   { 0, 4, 8, false },
        { -3, 8, 8, false },  { 13, 4, 28, false }, { 15, 8, 24, true },  { 4, 0, 16, false },
    };

    for (const auto& c : cases)
    {
        const auto grid = seq::makeBarGrid (c.numerator, c.denominator);
        EXPECT_EQ (grid.stepsPerBar, c.stepsPerBar) << c.numerator << "/" << c.denominator;
        EXPECT_EQ (grid.compound, c.compound) << c.numerator << "/" << c.denominator;
    }
}

TEST (SequencerRules, TwoBarsDoubleThePatternLength)
{
    const auto grid = seq::makeBarGrid (4, 4);
    EXPECT_EQ (seq::totalStepsFor (grid, 1), 16);
    EXPECT_EQ (seq::totalStepsFor (grid, 2), 32);
    // The bar count is held to one or two: 5 acts as 2, and 0 in the next check acts as 1.
    EXPECT_EQ (seq::totalStepsFor (grid, 5), 32);
    EXPECT_EQ (seq::totalStepsFor (grid, 0), 16);
}

TEST (SequencerRules, StepLengthInSamples)
{
    struct Case { int n, d; double bpm, rate, samples; };
    // Samples per quarter times quarters per step. At 120 BPM and 44100 Hz a quarter is 22050
    // samples, and a 4/4 step is a quarter of that, 5512.5. The fraction must survive, because
    // rounding here would add up to drift over later steps.
    const Case cases[] = {
        { 4, 4, 120.0, 44100.0, 5512.5 },
        { 4, 4, 120.0, 48000.0, 6000.0 },
        { 3, 4, 90.0, 44100.0, 7350.0 },
        { 6, 8, 120.0, 44100.0, 5512.5 },   // a step is an eighth split in two: 1/4 quarter
        { 7, 8, 120.0, 44100.0, 2756.25 },  // 28 steps over 3.5 quarters
        { 4, 4, 0.0, 44100.0, 661500.0 },   // tempo is at least 1 BPM
        { 4, 4, 120.0, 1.0, 1.0 },          // a step is at least one sample
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (seq::samplesPerStepFor (seq::makeBarGrid (c.n, c.d), c.bpm, c.rate), c.samples)
            << c.n << "/" << c.d << " at " << c.bpm;

    // Both signatures give 0.25: 4 quarters over 16 steps, and 3 quarters over 12.
    EXPECT_DOUBLE_EQ (seq::quartersPerStepFor (seq::makeBarGrid (4, 4)), 0.25);
    EXPECT_DOUBLE_EQ (seq::quartersPerStepFor (seq::makeBarGrid (6, 8)), 0.25);
}

TEST (SequencerRules, GlobalWrapIsTheLeastCommonMultipleCappedAt240)
{
    struct Case { int totalSteps; std::vector<int> lengths; int wrap; };
    // The wrap is the first step count at which every lane is back at its start together. Lengths
    // 16 and 12 meet after 48 steps, and adding 5 makes it 240, exactly the cap.
    const Case cases[] = {
        { 16, { 16 }, 16 },
        { 16, { 16, 12 }, 48 },
        { 16, { 16, 12, 5 }, 240 },
        { 16, { 13, 15, 16 }, 240 },          // 3120 is capped
        { 32, { 32, 12, 16 }, 96 },           // two bars with the hat at 12
        { 16, { 0, -4 }, 16 },                // lengths below 1 count as 1
        { 16, { 40 }, 16 },                   // lengths above the pattern count as the pattern
        { 24, { 7, 11, 13, 17, 19, 23 }, 240 },
    };

    for (const auto& c : cases)
    {
        Processor::Pattern pattern;
        // Lanes a case doesn't list get the full pattern length, so they add no factor of their
        // own to the common multiple.
        for (auto& lane : pattern.lanes)
            lane.activeLength = c.totalSteps;
        // Listed lengths go to the first lanes in order, so a case must not list more lengths than
        // the pattern has lanes.
        for (size_t i = 0; i < c.lengths.size(); ++i)
            pattern.lanes[i].activeLength = c.lengths[i];

        EXPECT_EQ (seq::globalWrapFor (pattern, c.totalSteps), c.wrap) << "total " << c.totalSteps;
    }
}

TEST (SequencerRules, RoundingGoesToNearestWithTiesToEven)
{
    // 5512.5 and 16537.5 are the starts of steps 1 and 3 at 120 BPM and 44100 Hz; the first tie
    // goes down to 5512, the second up to 16538. Negative ties follow the same rule, which matters
    // for shifts that move a hit early.
    const std::pair<double, int> cases[] = {
        { 0.0, 0 },    { 0.5, 0 },     { 1.5, 2 },    { 2.5, 2 },    { 3.5, 4 },
        { -0.5, 0 },   { -1.5, -2 },   { -2.5, -2 },  { 2.4999, 2 }, { 2.5001, 3 },
        { 5512.5, 5512 }, { 11025.0, 11025 }, { 16537.5, 16538 }, { -0.7, -1 },
    };

    for (const auto& [value, rounded] : cases)
        EXPECT_EQ (seq::roundHalfEven (value), rounded) << value;
}

TEST (SequencerRules, RollHitsPerDivision)
{
    // Only 1, 2, 3, 4, 6, 8 and 16 keep their own count here. Other values, zero and negatives
    // included, fall back to a single hit and not to the nearest division.
    const std::pair<int, int> cases[] = {
        { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 1 }, { 6, 6 }, { 7, 1 },
        { 8, 8 }, { 12, 1 }, { 16, 16 }, { 32, 1 }, { 0, 1 }, { -2, 1 },
    };

    for (const auto& [division, hits] : cases)
        EXPECT_EQ (seq::rollHitsFor (division), hits) << division;
}

// A lane's stored glue lengths and the effective length expected at one queried step. An effective
// length of 1 means the step stands alone.
struct GlueCase
{
    const char* what;
    std::vector<std::pair<int, int>> glued;  // step, rollGlueLength
    int step;
    int stepsPerBar;
    int laneLength;
    int expected;
};

TEST (SequencerRules, EffectiveGlueLength)
{
    // A stored length is cut by the bar line, the lane end and the next region, then lowered to an
    // allowed length. With 8 at step 0 and a region at step 7, seven steps are free, and 7 isn't
    // allowed, so the result is 6. The query at step 56 is one past the longest pattern, two bars
    // of 28 steps.
    const GlueCase cases[] = {
        { "plain step", {}, 3, 16, 16, 1 },
        { "glue of two", { { 4, 2 } }, 4, 16, 16, 2 },
        { "glue of eight fits", { { 0, 8 } }, 0, 16, 16, 8 },
        { "values outside the set mean no glue", { { 0, 5 } }, 0, 16, 16, 1 },
        { "cut at the bar line: 4 over two steps gives 2", { { 14, 4 } }, 14, 16, 16, 2 },
        { "cut at the bar line: 8 over three steps gives 3", { { 13, 8 } }, 13, 16, 16, 3 },
        { "cut at the lane end", { { 10, 8 } }, 10, 16, 12, 2 },
        { "8 lowered to 6 by a later region", { { 0, 8 }, { 7, 2 } }, 0, 16, 16, 6 },
        { "6 lowered to 4 by a later region", { { 0, 6 }, { 5, 2 } }, 0, 16, 16, 4 },
        { "4 lowered to 2 by a later region", { { 0, 4 }, { 2, 2 } }, 0, 16, 16, 2 },
        { "cut to nothing right before the next region", { { 0, 4 }, { 1, 2 } }, 0, 16, 16, 1 },
        { "a step inside an earlier region has no glue of its own", { { 0, 4 }, { 2, 2 } }, 2, 16, 16, 1 },
        { "an earlier region that ended leaves the step alone", { { 0, 2 }, { 2, 3 } }, 2, 16, 16, 3 },
        { "second bar of a two-bar lane", { { 30, 4 } }, 30, 16, 32, 2 },
        { "step past the lane end", { { 20, 2 } }, 20, 16, 16, 1 },
        { "step past the last step of a lane", { }, 56, 16, 56, 1 },
        { "bar of 12 cuts a glue of 4 at step 10", { { 10, 4 } }, 10, 12, 24, 2 },
    };

    for (const auto& c : cases)
    {
        // A fresh lane for each case keeps one case's glue out of the next.
        Processor::LanePattern lane;
        for (const auto& [step, length] : c.glued)
            lane.steps[(size_t) step].rollGlueLength = length;

        EXPECT_EQ (Processor::getEffectiveRollGlueLength (lane, c.step, c.stepsPerBar, c.laneLength), c.expected) << c.what;
    }
}

TEST (SequencerRules, RegionStartRule)
{
    Processor::LanePattern lane;
    lane.steps[2].rollGlueLength = 3;   // steps 2, 3, 4
    lane.steps[14].rollGlueLength = 4;  // cut to 14, 15 at the bar line

    // A step starts a region unless an earlier one covers it, so plain steps such as 0 and 5 count
    // as starts. Steps 16 and 17 would lie inside the stored length of 4 at step 14; they start
    // regions because the bar line cuts it.
    const std::pair<int, bool> cases[] = {
        { 0, true }, { 2, true }, { 3, false }, { 4, false }, { 5, true },
        { 14, true }, { 15, false }, { 16, true }, { 17, true },
    };

    for (const auto& [step, starts] : cases)
        EXPECT_EQ (seq::startsRegion (lane, step, 16, 32), starts) << step;
}

TEST (SequencerRules, SwingShiftByLaneWeight)
{
    const auto straight = seq::makeBarGrid (4, 4);
    const auto compound = seq::makeBarGrid (6, 8);

    struct Case { const char* what; seq::BarGrid grid; float swing; int lane; int step; double shiftInSteps; };
    // Swing 0.5 is neutral, and the distance from it sets the direction and size of the shift. A
    // straight grid moves odd steps by up to half a step times the lane's weight: the kick at full
    // swing gets 0.5 * 0.58 = 0.29. A compound grid works in groups of three and moves the middle
    // step, by 0.33 for the hat.
    const Case cases[] = {
        { "straight at 0.5", straight, 0.5f, 2, 1, 0.0 },
        { "hat, full swing, odd step", straight, 1.0f, 2, 1, 0.5 },
        { "hat, full swing, even step", straight, 1.0f, 2, 2, 0.0 },
        { "kick, full swing", straight, 1.0f, 0, 3, 0.29 },
        { "hat at 0.75", straight, 0.75f, 2, 5, 0.25 },
        { "hat at 0 moves early", straight, 0.0f, 2, 1, -0.5 },
        { "above 1 counts as 1", straight, 3.0f, 2, 1, 0.5 },
        { "below 0 counts as 0", straight, -1.0f, 2, 1, -0.5 },
        { "6/8: step 1 moves", compound, 1.0f, 2, 1, 0.33 },
        { "6/8: step 4 moves", compound, 1.0f, 2, 4, 0.33 },
        { "6/8: step 2 stays", compound, 1.0f, 2, 2, 0.0 },
        { "6/8: step 3 stays", compound, 1.0f, 2, 3, 0.0 },
    };

    for (const auto& c : cases)
    {
        // With a step of 1000 samples, a shift of 0.29 steps reads as 290 samples. The tolerance
        // below absorbs the float swing value.
        const auto timing = seq::makeSwingTiming (c.grid, 1000.0, c.swing);
        EXPECT_NEAR (seq::swingShiftFor (timing, c.lane, c.step), c.shiftInSteps * 1000.0, 1.0e-4) << c.what;
    }
}

TEST (SequencerRules, RollSwingDelaysOddHits)
{
    const auto grid = seq::makeBarGrid (4, 4);
    EXPECT_DOUBLE_EQ (seq::makeSwingTiming (grid, 1000.0, 1.0f).rollSwing, 0.15);
    // The amount isn't proportional to swing over the whole range: 0.4 already gives 0.1, where
    // 0.4 * 0.15 would be 0.06.
    EXPECT_NEAR (seq::makeSwingTiming (grid, 1000.0, 0.4f).rollSwing, 0.1, 1.0e-7);
    // Unlike step swing, roll swing has its neutral point at 0, so it can't pull hits early here.
    EXPECT_DOUBLE_EQ (seq::makeSwingTiming (grid, 1000.0, 0.0f).rollSwing, 0.0);

    EXPECT_DOUBLE_EQ (seq::rollHitTime (0, 100.0, true, 0.15), 0.0);
    // An odd hit is late by the swing fraction of one hit spacing: 100 + 0.15 * 100 = 115. The
    // delay doesn't build up, so hit 2 is back at 200 and hit 3 lands at 315.
    EXPECT_DOUBLE_EQ (seq::rollHitTime (1, 100.0, true, 0.15), 115.0);
    EXPECT_DOUBLE_EQ (seq::rollHitTime (2, 100.0, true, 0.15), 200.0);
    EXPECT_DOUBLE_EQ (seq::rollHitTime (3, 100.0, true, 0.15), 315.0);
    // With the flag off the swing amount is ignored and hits stay evenly spaced.
    EXPECT_DOUBLE_EQ (seq::rollHitTime (3, 100.0, false, 0.15), 300.0);
}
} // namespace
