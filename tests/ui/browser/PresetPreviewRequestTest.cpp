/*
 * Checks the requests that two preview builders derive from a prepared state, without rendering
 * audio. Small helpers make a state with a chosen time signature, tempo and lane lengths. The
 * first two tests feed such states from case tables to the builders and compare step lengths and
 * loop lengths; the last one fills a lane with unusual settings and checks which of them a drum
 * preview overrides. The text in a table row is streamed into failures to show which case broke.
 */
#include "ui/browser/PresetPreviewRequest.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
using Prepared = PLOVEKAudioProcessor::PreparedStateUpdate;

// Stores the values as given, so out-of-range input such as a tempo of 0 reaches the builders,
// whose handling of it is under test. The pattern keeps its defaults.
Prepared preparedAt (int numerator, int denominator, double bpm)
{
    Prepared prepared;
    prepared.internalTimeSignatureNumerator = numerator;
    prepared.internalTimeSignatureDenominator = denominator;
    prepared.internalTempoBpm = bpm;
    return prepared;
}

// Listed lengths go to the lanes in order and the rest get 16, so patternOf ({ 12 }) is one lane
// of 12 among lanes of 16. The list must not hold more entries than the pattern has lanes, because
// the index is not checked.
PLOVEKAudioProcessor::Pattern patternOf (std::initializer_list<int> laneLengths, int bars = 1)
{
    PLOVEKAudioProcessor::Pattern pattern;
    pattern.patternBars = bars;
    size_t lane = 0;
    for (auto length : laneLengths)
        pattern.lanes[lane++].activeLength = length;
    for (; lane < pattern.lanes.size(); ++lane)
        pattern.lanes[lane].activeLength = 16;
    return pattern;
}
} // namespace

TEST (PresetPreviewTiming, StepsPerBarAndStepLengthFollowTheTimeSignatureAndTempo)
{
    struct Case
    {
        const char* what;
        int numerator, denominator;
        double bpm;
        int stepsPerBar;
        double samplesPerStep;
    };
    // The step length is the bar's length in samples divided by its steps, at 48 kHz. 4/4 at 120
    // BPM lasts 2 s, so 96000 / 16 = 6000; 7/8 lasts 1.75 s, so 84000 / 28 = 3000. The cap on 12/4
    // lowers the step count but not the bar's 6 s, so its steps get longer.
    const Case cases[] = {
        { "4/4 at 120", 4, 4, 120.0, 16, 6000.0 },
        { "6/8 at 120", 6, 8, 120.0, 12, 6000.0 },
        { "7/8", 7, 8, 120.0, 28, 3000.0 },
        { "12/4 caps at 28 steps", 12, 4, 120.0, 28, 12.0 * 0.5 / 28.0 * 48000.0 },
        { "a denominator of 16 counts as 4", 4, 16, 120.0, 16, 6000.0 },
        { "a numerator of 1 counts as 2", 1, 4, 120.0, 8, 6000.0 },
        { "a tempo of 0 counts as 1 BPM", 4, 4, 0.0, 16, 720000.0 },
    };

    for (const auto& c : cases)
    {
        const auto prepared = preparedAt (c.numerator, c.denominator, c.bpm);
        const auto looping = tamzo::ui::makeLoopingPreviewRequest (prepared, 48000.0);
        EXPECT_NEAR (looping.samplesPerStep, c.samplesPerStep, 1.0e-6) << c.what;
        // Limits affect the timing alone: a numerator of 1 is timed as 2 but still reported as 1.
        EXPECT_EQ (looping.timeSignatureNumerator, c.numerator) << c.what << ": kept as stored";

        const auto drum = tamzo::ui::makeDrumPreviewRequest (prepared, 1, 48000.0);
        EXPECT_EQ (drum.loopSteps, c.stepsPerBar) << c.what;
        EXPECT_EQ (drum.pattern.lanes[1].activeLength, c.stepsPerBar) << c.what;
        EXPECT_NEAR (drum.samplesPerStep, c.samplesPerStep, 1.0e-6) << c.what;
    }
}

TEST (PresetPreviewTiming, TheLoopWrapsWhereEveryLaneLinesUpAgainAtMost240Steps)
{
    struct Case
    {
        const char* what;
        PLOVEKAudioProcessor::Pattern pattern;
        // The least common multiple of the lane lengths and the pattern length, capped at 240.
        // With two bars the lanes here are still 16 long, so the 32 comes from the pattern itself.
        int loopSteps;
    };
    const Case cases[] = {
        { "all lanes 16", patternOf ({}), 16 },
        { "one lane of 12", patternOf ({ 12 }), 48 },
        { "lanes of 16, 12 and 10", patternOf ({ 16, 12, 10 }), 240 },
        { "lanes of 7, 9 and 16 give 1008, capped", patternOf ({ 7, 9, 16 }), 240 },
        { "a lane of length 0 counts as 1", patternOf ({ 0 }), 16 },
        { "two bars of 16", patternOf ({}, 2), 32 },
        { "a lane longer than the pattern counts as the pattern", patternOf ({ 40 }), 16 },
    };

    for (const auto& c : cases)
    {
        auto prepared = preparedAt (4, 4, 120.0);
        prepared.pattern = c.pattern;
        const auto request = tamzo::ui::makeLoopingPreviewRequest (prepared, 44100.0);
        EXPECT_EQ (request.loopSteps, c.loopSteps) << c.what;
        EXPECT_EQ (request.lengthSamples, 0) << c.what << ": loops until stopped";
        EXPECT_EQ (request.laneFilter, -1) << c.what;
        EXPECT_TRUE (request.valid) << c.what;
    }
}

TEST (PresetPreviewTiming, ADrumPlaysItsLaneAloneFromStepZeroForTwoSeconds)
{
    // Two seconds of samples at each rate. At 120 BPM that is also exactly one 4/4 bar of 16
    // steps.
    for (auto [rate, limit] : { std::pair { 44100.0, 88200 }, std::pair { 48000.0, 96000 } })
    {
        auto prepared = preparedAt (4, 4, 120.0);
        auto& lane = prepared.pattern.lanes[2];
        // These values differ from the ones expected below, so a setting carried over from the
        // preset shows up. Step 55 lies past both the lane's length of 7 and the bar's 16 steps,
        // which proves that clearing does not stop at either.
        lane.steps[0] = { false, 0.3f, 0.9f, 4, 8, PLOVEKAudioProcessor::StepData::RollTiming::swing };
        lane.steps[5].active = true;
        lane.steps[55].active = true;
        lane.activeLength = 7;
        lane.muted = true;
        lane.volume = 0.2f;
        lane.pan = 0.0f;
        lane.complexity = 3;
        prepared.pattern.lanes[6].solo = true;
        prepared.pattern.lanes[6].steps[0].active = true;

        const auto request = tamzo::ui::makeDrumPreviewRequest (prepared, 2, rate);
        EXPECT_EQ (request.lengthSamples, limit) << rate;
        EXPECT_EQ (request.laneFilter, 2);
        EXPECT_EQ (request.loopSteps, 16);
        EXPECT_FALSE (request.oneShot);

        const auto& audition = request.pattern.lanes[2];
        EXPECT_TRUE (audition.steps[0].active);
        EXPECT_EQ (audition.steps[0].velocity, 1.0f);
        EXPECT_EQ (audition.steps[0].pitch, 0.5f);
        EXPECT_EQ (audition.steps[0].rollGlueLength, 1);
        EXPECT_EQ (audition.steps[0].rollDivision, 1);
        EXPECT_EQ (audition.steps[0].rollTiming, PLOVEKAudioProcessor::StepData::RollTiming::straight);
        for (size_t s = 1; s < audition.steps.size(); ++s)
        {
            EXPECT_FALSE (audition.steps[s].active) << s;
            EXPECT_EQ (audition.steps[s].velocity, 0.8f) << s;
        }
        EXPECT_EQ (audition.activeLength, 16);
        EXPECT_FALSE (audition.muted);
        EXPECT_EQ (audition.volume, 1.0f);
        EXPECT_EQ (audition.pan, 0.5f);
        EXPECT_EQ (audition.complexity, 3) << "its complexity stays";

        // Another lane's solo would leave the audition lane silent; the other lanes keep their steps.
        EXPECT_FALSE (request.pattern.lanes[6].solo);
        EXPECT_TRUE (request.pattern.lanes[6].steps[0].active);
    }
}
