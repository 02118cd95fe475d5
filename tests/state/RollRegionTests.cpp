/*
 * Checks what sanitisePatternRollRegions makes of glued roll regions, roll divisions and lane
 * lengths. Each test fills a pattern with raw values, lets the function change it in place and
 * then reads the same pattern back. The table gives exact results for single rules, while the
 * random test only asks that describePatternViolation finds nothing wrong. A region that survives
 * has an allowed length, ends inside its bar and lane, and stops before the next region starts.
 */
#include "state/StateInvariants.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Serves both as input and as expected result: a step index and the glue length at that step.
struct Glue
{
    int step;
    int length;
};

struct Case
{
    const char* what;
    int stepsPerBar;
    int bars;
    // May lie outside the valid range on purpose, such as 0.
    int activeLength;
    std::vector<Glue> before;
    std::vector<Glue> after;  // every other step ends with length 1
};

// Puts the same glue into every lane, so one case checks that all lanes are treated alike. Steps
// not listed keep their default length.
tamzo::Pattern makePattern (const Case& c)
{
    tamzo::Pattern pattern;
    pattern.patternBars = c.bars;
    for (auto& lane : pattern.lanes)
    {
        lane.activeLength = c.activeLength;
        for (const auto& g : c.before)
            lane.steps[(size_t) g.step].rollGlueLength = g.length;
    }
    return pattern;
}

TEST (RollRegions, GluedRegionsStayInsideTheirBarAndLaneWithoutOverlap)
{
    // Room is counted to the nearest of bar end, lane end and next start, and the length drops to
    // the largest allowed one that fits: 8 at step 0 with a start at step 5 has room for 5, which
    // is not allowed, so it becomes 4. A start that is itself cut to 1 still ends the region
    // before it: step 15 has one step left, and the 4 at step 12 becomes 3.
    const Case cases[] = {
        { "region cut at the bar end", 16, 1, 16, { { 14, 4 } }, { { 14, 2 } } },
        { "earlier region ends where a later one starts", 16, 1, 16, { { 0, 8 }, { 4, 2 } }, { { 0, 4 }, { 4, 2 } } },
        { "later start wins at the end of the bar", 16, 1, 16, { { 12, 4 }, { 15, 2 } }, { { 12, 3 }, { 15, 1 } } },
        { "steps down through the allowed lengths", 16, 1, 16, { { 0, 8 }, { 5, 2 } }, { { 0, 4 }, { 5, 2 } } },
        { "three steps of room give three", 16, 1, 16, { { 0, 6 }, { 3, 4 } }, { { 0, 3 }, { 3, 4 } } },
        { "lengths outside the set become one", 16, 1, 16, { { 0, 5 }, { 2, 7 }, { 8, 0 }, { 9, -2 } }, {} },
        { "no region crosses into the second bar", 16, 2, 32, { { 14, 8 }, { 30, 4 } }, { { 14, 2 }, { 30, 2 } } },
        { "a region may fill the second bar's start", 16, 2, 32, { { 16, 8 } }, { { 16, 8 } } },
        { "one bar bounds the lane at the pattern", 16, 1, 32, { { 15, 2 }, { 20, 2 } }, {} },
        { "short lane bounds the regions", 16, 1, 10, { { 8, 4 }, { 12, 2 } }, { { 8, 2 } } },
        { "zero length lane keeps one step", 16, 1, 0, { { 0, 2 } }, {} },
        { "no steps per bar counts as one", 0, 1, 16, { { 0, 2 }, { 6, 3 } }, {} },
        { "seven eight gives 28 steps", 28, 1, 28, { { 20, 8 } }, { { 20, 8 } } },
        { "twelve steps per bar", 12, 2, 24, { { 10, 4 }, { 12, 3 } }, { { 10, 2 }, { 12, 3 } } },
    };

    for (const auto& c : cases)
    {
        auto pattern = makePattern (c);
        PLOVEKAudioProcessor::sanitisePatternRollRegions (pattern, c.stepsPerBar);

        for (size_t l = 0; l < pattern.lanes.size(); ++l)
        {
            // Covers all 56 steps, so a length left behind past the lane's end or the pattern's
            // end fails as well.
            std::vector<int> expected (56, 1);
            for (const auto& g : c.after)
                expected[(size_t) g.step] = g.length;

            std::vector<int> actual;
            for (const auto& step : pattern.lanes[l].steps)
                actual.push_back (step.rollGlueLength);

            EXPECT_EQ (actual, expected) << c.what;
        }

        // The lane length is limited to 1 to 56 only, not to the pattern: a lane of 32 in a single
        // bar of 16 keeps its 32.
        EXPECT_EQ (pattern.lanes[0].activeLength, juce::jlimit (1, 56, c.activeLength)) << c.what;
    }
}

TEST (RollRegions, DivisionsOutsideTheSetBecomePlainHitsAndTimingIsKept)
{
    tamzo::Pattern pattern;
    // A reference into the pattern, so the checks below see the values after the function has
    // changed them.
    auto& steps = pattern.lanes[3].steps;
    const int divisions[] = { 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 32, 0, -1 };
    for (size_t i = 0; i < std::size (divisions); ++i)
    {
        steps[i].rollDivision = divisions[i];
        steps[i].rollTiming = tamzo::StepData::RollTiming::swing;
    }
    pattern.lanes[3].activeLength = 80;

    PLOVEKAudioProcessor::sanitisePatternRollRegions (pattern, 16);

    // Pairs with divisions by position: 5, 7, 12, 32, 0 and -1 turn into 1, and the rest stay.
    const int expected[] = { 1, 2, 3, 4, 1, 6, 1, 8, 1, 16, 1, 1, 1 };
    for (size_t i = 0; i < std::size (divisions); ++i)
    {
        EXPECT_EQ (steps[i].rollDivision, expected[i]) << divisions[i];
        EXPECT_EQ (steps[i].rollTiming, tamzo::StepData::RollTiming::swing);
    }
    EXPECT_EQ (pattern.lanes[3].activeLength, 56);
}

TEST (RollRegions, DenseRandomGlueAlwaysSettlesIntoValidRegions)
{
    juce::Random random (1234);
    const int glues[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, -3 };
    // The largest entry, 28, times two bars gives 56, the most steps a lane can hold.
    const int bars[] = { 4, 6, 8, 12, 16, 20, 24, 28 };

    for (int round = 0; round < 200; ++round)
    {
        tamzo::Pattern pattern;
        pattern.patternBars = 1 + random.nextInt (2);
        const auto stepsPerBar = bars[random.nextInt ((int) std::size (bars))];
        for (auto& lane : pattern.lanes)
        {
            // Gives 0 to 59, so lengths below 1 and above 56 occur too.
            lane.activeLength = random.nextInt (60);
            for (auto& step : lane.steps)
                if (random.nextInt (3) == 0)
                    step.rollGlueLength = glues[random.nextInt ((int) std::size (glues))];
        }

        PLOVEKAudioProcessor::sanitisePatternRollRegions (pattern, stepsPerBar);
        // Lanes are only raised, never shortened: with one bar of 16, a length of 10 becomes 16.
        // This must follow the sanitising, since the point is that regions settled for the short
        // lane still hold in the longer one.
        for (auto& lane : pattern.lanes)
            lane.activeLength = std::max (lane.activeLength, std::min (56, stepsPerBar * pattern.patternBars));

        // Raising a lane afterwards never makes a settled region invalid.
        EXPECT_EQ (tamzo::test::describePatternViolation (pattern, stepsPerBar), "") << round;
    }
}
} // namespace
