/*
 * Edits made to a live pattern are checked here from three sides: the pattern state, the
 * parameters shown to the host, and the change messages sent. A test writes a known state through
 * withState, calls one editing method on the processor, then compares steps, normalised parameter
 * values and the indices collected in host.changed. Clearing, randomising and resetting work on a
 * whole processor, while the LaneComplexity tests call a static function on a bare lane. The
 * helpers at the top fill lanes with values unlike the defaults, so a step that was reset can be
 * told from one left alone.
 */
#include "processor/LiveStateEditFixture.h"

#include <cmath>

namespace
{
using tamzo::test::LiveStateEditTest;
using tamzo::test::Wrapper;
using LanePattern = PLOVEKAudioProcessor::LanePattern;
using StepData = PLOVEKAudioProcessor::StepData;

// The empty subclasses only give each group of tests its own suite name; setup and helpers come
// from the shared fixture.
class ClearBar : public LiveStateEditTest {};
class RandomisePattern : public LiveStateEditTest {};
class ResetPattern : public LiveStateEditTest {};

// Neighbouring seeds start juce::Random with nearly equal first draws; spread them first.
juce::int64 spreadSeed (juce::int64 n)
{
    // The mixing runs on unsigned values, where overflow wraps and right shifts bring in zeros;
    // the same steps on a signed type would not guarantee that.
    auto z = (juce::uint64) n + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (juce::int64) (z ^ (z >> 31));
}

bool isDefaultStep (const StepData& s)
{
    // Exact float comparison is intended: a reset step holds the default constants themselves, not
    // the result of a calculation.
    return ! s.active && s.velocity == 0.8f && s.pitch == 0.5f && s.rollGlueLength == 1 && s.rollDivision == 1
           && s.rollTiming == StepData::RollTiming::straight;
}

// The values go into all steps of the lane, also those past laneLength, so tests can see what an
// edit does beyond the active length. The roll fields are not touched.
void fillEveryStep (PLOVEKAudioProcessor& p, int laneLength)
{
    for (auto& lane : p.pattern.lanes)
    {
        lane.activeLength = laneLength;
        for (auto& step : lane.steps)
        {
            step.active = true;
            step.velocity = 0.5f;
            step.pitch = 0.3f;
        }
    }
}

// How likely the generator sets a step of a lane at a position in the bar.
float expectedDensity (int lane, int e)
{
    // The order of the tests matters: a strong position is matched first, then the weaker pattern,
    // then the rest. For lane 0, position 4 gives 0.90, position 6 gives 0.25 because 6 % 4 is 2,
    // and position 5 gives 0.08. An unknown lane returns -1, which makes the tolerance in the
    // density test NaN and so fails the comparison.
    switch (lane)
    {
        case 0: return (e == 0 || e == 4 || e == 8 || e == 12) ? 0.90f : (e % 4 == 2 ? 0.25f : 0.08f);
        case 1: return (e == 4 || e == 12) ? 0.92f : (e % 8 == 6 ? 0.22f : 0.06f);
        case 2: return e % 2 == 0 ? 0.75f : 0.38f;
        case 3: return (e == 3 || e == 7 || e == 11 || e == 15) ? 0.26f : 0.04f;
        case 4: return (e == 4 || e == 12) ? 0.55f : 0.07f;
        case 5: return (e == 10 || e == 14) ? 0.30f : 0.05f;
        case 6: return (e == 6 || e == 12) ? 0.28f : 0.05f;
        case 7: return (e == 7 || e == 14) ? 0.24f : 0.04f;
        case 8: return e == 0 ? 0.24f : 0.03f;
        default: return -1.0f;
    }
}
} // namespace

//==============================================================================
TEST_F (ClearBar, ClearsOneBarOfEveryLaneAndKeepsTheRest)
{
    // first and end bound the steps that must be cleared, with end excluded.
    struct Case { int numerator, denominator, bars, bar, first, end; };
    // The bar number is clamped to 0 or 1 whatever the pattern's bar count: -2 clears bar 0 and 5
    // clears bar 1. The range follows from the meter, so in 7/4, with 28 steps to a bar, bar 1 is
    // steps 28 to 55.
    const Case cases[] = {
        { 4, 4, 1, 1, 16, 32 },  // the invisible second bar of a one-bar pattern
        { 4, 4, 1, 0, 0, 16 },
        { 4, 4, 2, -2, 0, 16 },
        { 4, 4, 2, 5, 16, 32 },
        { 6, 8, 1, 1, 12, 24 },
        { 7, 4, 2, 1, 28, 56 },
    };

    // The message count runs on through the loop because the cases share one processor; each clear
    // must add exactly one.
    int expectedMessages = 0;
    for (const auto& c : cases)
    {
        withState ([&] (PLOVEKAudioProcessor& p)
        {
            p.internalTimeSignatureNumerator = c.numerator;
            p.internalTimeSignatureDenominator = c.denominator;
            p.pattern.patternBars = c.bars;
            fillEveryStep (p, 20);
        });

        processor->clearPatternBar (c.bar);
        ++expectedMessages;

        const auto label = juce::String (c.numerator) + "/" + juce::String (c.denominator) + " bar " + juce::String (c.bar);
        EXPECT_EQ (processor->pattern.patternBars, c.bars) << label;

        for (const auto& lane : processor->pattern.lanes)
        {
            // Clearing neither changes the lane length nor stops at it: in the first case steps 20
            // to 31 are cleared although the lane is 20 long.
            EXPECT_EQ (lane.activeLength, 20) << label;
            for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
            {
                const auto& step = lane.steps[(size_t) s];
                const auto cleared = s >= c.first && s < c.end;
                // Untouched steps must still hold the very values fillEveryStep wrote, so these
                // comparisons are exact too.
                const auto kept = step.active && step.velocity == 0.5f && step.pitch == 0.3f;
                EXPECT_TRUE (cleared ? isDefaultStep (step) : kept) << label << " step " << s;
            }
        }

        EXPECT_EQ (changeMessages(), expectedMessages) << label;
    }
}

TEST_F (ClearBar, PublishesTheStepParametersOfTheClearedBar)
{

    withState ([] (PLOVEKAudioProcessor& p)
    {
        p.internalTimeSignatureNumerator = 4;
        p.internalTimeSignatureDenominator = 4;
        p.pattern.patternBars = 2;
        fillEveryStep (p, 32);
    });

    processor->clearPatternBar (1);

    const auto& parameters = processor->getParameters();
    for (size_t l = 0; l < (size_t) tamzo::numVoices; ++l)
    {
        // Each step owns three consecutive parameters, in the order active, velocity, pitch. Step
        // 16 of a lane therefore starts at offset 48 from the lane's first step parameter.
        const auto start = (int) processor->laneStepBindingStart[l];
        for (int s = 16; s < 32; ++s)
        {
            EXPECT_EQ (parameters[start + 3 * s]->getValue(), 0.0f) << "lane " << l << " step " << s;
            EXPECT_FLOAT_EQ (parameters[start + 3 * s + 1]->getValue(), 0.8f);
            EXPECT_FLOAT_EQ (parameters[start + 3 * s + 2]->getValue(), 0.5f);
        }
    }

    // The host may hear only about the cleared bar. For each lane that is 48 parameters, 16 steps
    // of three, starting 48 after the lane's first.
    for (auto index : host.changed)
    {
        bool inClearedBar = false;
        for (size_t l = 0; l < (size_t) tamzo::numVoices; ++l)
            inClearedBar = inClearedBar || inRange (index, { processor->laneStepBindingStart[l] + 3 * 16, 3 * 16 });
        EXPECT_TRUE (inClearedBar) << index;
    }
}

//==============================================================================
TEST_F (RandomisePattern, StepDensitiesFollowTheLaneTable)
{
    // barsBefore is the bar count before the call and bars the count expected after it: 3 comes
    // down to 2. length is the resulting lane length over all bars.
    struct Case { int numerator, denominator, barsBefore, bars, length, runs; };
    const Case cases[] = {
        { 4, 4, 1, 1, 16, 300 },
        { 4, 4, 3, 2, 32, 150 },  // the second bar repeats the first bar's densities
        { 6, 8, 1, 1, 12, 200 },  // 12 steps: the kick's strong positions are 0, 4 and 8
    };

    for (const auto& c : cases)
    {
        const auto stepsPerBar = c.length / c.bars;
        // Hits are counted per lane and per position in the bar, so two bars of one run feed the
        // same counters.
        std::vector<std::vector<int>> hits (tamzo::numVoices, std::vector<int> ((size_t) stepsPerBar, 0));

        for (int run = 0; run < c.runs; ++run)
        {
            // The state is refilled before each run, with lanes longer than the result and all
            // steps active, so leftovers would show. Complexity is 0 because a higher value can
            // switch on extra steps after the draw and shift the counted densities.
            withState ([&] (PLOVEKAudioProcessor& p)
            {
                p.internalTimeSignatureNumerator = c.numerator;
                p.internalTimeSignatureDenominator = c.denominator;
                p.pattern.patternBars = c.barsBefore;
                fillEveryStep (p, 40);
                for (auto& lane : p.pattern.lanes)
                    lane.complexity = 0;
            });

            // Seeding from the run number gives the same patterns each time, so the statistical
            // check below cannot pass once and fail the next time.
            juce::Random random (spreadSeed (run));
            processor->randomisePatternUsing (random);

            ASSERT_EQ (processor->pattern.patternBars, c.bars);
            for (int l = 0; l < tamzo::numVoices; ++l)
            {
                const auto& lane = processor->pattern.lanes[(size_t) l];
                ASSERT_EQ (lane.activeLength, c.length);
                EXPECT_EQ (lane.complexity, 0);

                for (int j = 0; j < tamzo::maxStepsPerLane; ++j)
                {
                    const auto& step = lane.steps[(size_t) j];
                    // Steps past the new length were active before the call and must come back as
                    // defaults.
                    if (j >= c.length)
                    {
                        EXPECT_TRUE (isDefaultStep (step)) << "lane " << l << " step " << j;
                        continue;
                    }

                    // These ranges hold for silent steps as well, since they are checked before
                    // the active flag is looked at. The small margins absorb float rounding.
                    EXPECT_GE (step.velocity, 0.55f);
                    EXPECT_LE (step.velocity, 0.95f + 1.0e-6f);
                    EXPECT_GE (step.pitch, 0.39f - 1.0e-6f);
                    EXPECT_LE (step.pitch, 0.61f + 1.0e-6f);
                    if (step.active)
                        ++hits[(size_t) l][(size_t) (j % stepsPerBar)];
                }
            }
        }

        // Each bar of a run counts as a sample: 150 runs of two bars give 300, as many as 300 runs
        // of one bar.
        const auto samples = (double) c.runs * c.bars;
        for (int l = 0; l < tamzo::numVoices; ++l)
        {
            for (int e = 0; e < stepsPerBar; ++e)
            {
                const double p = expectedDensity (l, e);
                // The tolerance is four standard errors of a measured proportion plus 0.01. For p
                // = 0.90 and 300 samples the standard error is about 0.0173, so anything within
                // about 0.079 passes.
                const auto tolerance = 4.0 * std::sqrt (p * (1.0 - p) / samples) + 0.01;
                EXPECT_NEAR (hits[(size_t) l][(size_t) e] / samples, p, tolerance)
                    << c.numerator << "/" << c.denominator << " lane " << l << " position " << e;
            }
        }
    }

    // Unlike clearing and resetting, this call is expected to send no change message, however many
    // runs were made.
    EXPECT_EQ (changeMessages(), 0);
}

TEST_F (RandomisePattern, LaneComplexityAddsItsStepsAfterTheDraw)
{
    // Plain seeds will do here, because the expectations must hold for any draw and no densities
    // are measured.
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        withState ([] (PLOVEKAudioProcessor& p)
        {
            p.internalTimeSignatureNumerator = 4;
            p.internalTimeSignatureDenominator = 4;
            p.pattern.patternBars = 1;
            for (auto& lane : p.pattern.lanes)
                lane.complexity = 0;
            // Complexity 2 forces the kick's step 8 on, and complexity 1 forces the odd steps of
            // lane 2.
            p.pattern.lanes[0].complexity = 2;
            p.pattern.lanes[2].complexity = 1;
        });

        juce::Random random (seed);
        processor->randomisePatternUsing (random);

        const auto& kick = processor->pattern.lanes[0];
        EXPECT_TRUE (kick.steps[8].active);
        // The lift comes on top of the drawn velocity: the lowest draw is 0.55 and complexity 2
        // adds 2 * 0.03, which gives at least 0.61.
        EXPECT_GE (kick.steps[8].velocity, 0.55f + 0.06f - 1.0e-6f);

        for (int s = 1; s < 16; s += 2)
            EXPECT_TRUE (processor->pattern.lanes[2].steps[(size_t) s].active) << s;
    }
}

TEST_F (RandomisePattern, PublishesEveryLanesParameters)
{

    withState ([] (PLOVEKAudioProcessor& p)
    {
        p.internalTimeSignatureNumerator = 4;
        p.internalTimeSignatureDenominator = 4;
        p.pattern.patternBars = 2;
    });

    juce::Random random (99);
    processor->randomisePatternUsing (random);

    const auto& parameters = processor->getParameters();
    for (size_t l = 0; l < (size_t) tamzo::numVoices; ++l)
    {
        const auto& lane = processor->pattern.lanes[l];
        // Lane lengths 1 to 56 map to 0 to 1 as (length - 1) / 55. Two bars of 4/4 are 32 steps,
        // hence 31 / 55.
        EXPECT_FLOAT_EQ (parameters[(int) processor->laneLengthBindingIndex[l]]->getValue(), 31.0f / 55.0f);

        const auto start = (int) processor->laneStepBindingStart[l];
        // The loop covers the steps past 32 too, as their reset values must reach the parameters
        // like the drawn ones.
        for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
        {
            const auto& step = lane.steps[(size_t) s];
            EXPECT_EQ (parameters[start + 3 * s]->getValue(), step.active ? 1.0f : 0.0f) << "lane " << l << " step " << s;
            EXPECT_FLOAT_EQ (parameters[start + 3 * s + 1]->getValue(), step.velocity);
            EXPECT_FLOAT_EQ (parameters[start + 3 * s + 2]->getValue(), step.pitch);
        }
    }

    // Randomising may notify the host about lane parameters but about nothing outside the lanes'
    // ranges.
    for (auto index : host.changed)
    {
        bool inLanes = false;
        for (const auto& range : processor->laneBindingRanges)
            inLanes = inLanes || inRange (index, range);
        EXPECT_TRUE (inLanes) << index;
    }
}

//==============================================================================
TEST (LaneComplexity, AddsTheStepsOfItsLaneAndLiftsActiveVelocities)
{
    // added is the full set of active steps expected below step 20, as each case starts from a
    // lane with none active.
    struct Case { int lane, complexity, length; std::set<int> added; };
    // Higher complexity keeps the earlier additions: the kick gets step 8 at 2, and at 4 also 2,
    // 6, 10 and 14. Lanes 5 to 7 count back from the lane's end, so a length of 16 gives steps 14
    // and 15, and a length of 2 gives 0 and 1. Positions outside the lane are skipped.
    const Case cases[] = {
        { 0, 1, 16, {} },
        { 0, 2, 16, { 8 } },
        { 0, 4, 16, { 2, 6, 8, 10, 14 } },
        { 0, 4, 12, { 2, 6, 10 } },  // step 14 lies beyond the lane
        { 1, 2, 16, {} },
        { 1, 3, 16, { 6, 14 } },
        { 2, 1, 16, { 1, 3, 5, 7, 9, 11, 13, 15 } },
        { 2, 4, 16, { 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15 } },
        { 3, 3, 16, { 3, 11 } },
        { 4, 2, 16, { 4, 12 } },
        { 4, 5, 16, { 4, 8, 12 } },
        { 5, 3, 16, { 14 } },
        { 6, 5, 16, { 14, 15 } },
        { 7, 3, 2, { 0 } },
        { 7, 5, 2, { 0, 1 } },
        { 5, 3, 1, {} },             // L - 2 is negative
        { 5, 5, 1, { 0 } },
        { 8, 3, 16, {} },
        { 8, 4, 16, { 8 } },
        { -1, 2, 16, { 8 } },        // lanes are clamped: -1 follows the kick's rule
    };

    for (const auto& c : cases)
    {
        LanePattern lane;
        lane.activeLength = c.length;
        lane.steps[20].active = true;  // beyond every length here: left alone
        lane.steps[20].velocity = 0.1f;

        PLOVEKAudioProcessor::applyComplexityToLane (lane, c.lane, c.complexity);

        const auto label = "lane " + juce::String (c.lane) + " complexity " + juce::String (c.complexity)
                           + " length " + juce::String (c.length);
        for (int s = 0; s < 20; ++s)
        {
            const auto expected = c.added.count (s) > 0;
            EXPECT_EQ (lane.steps[(size_t) s].active, expected) << label << " step " << s;
            if (expected)
            {
                // An added step has the default velocity 0.8 plus 0.03 per complexity level, so
                // level 4 gives 0.92.
                EXPECT_FLOAT_EQ (lane.steps[(size_t) s].velocity, std::min (0.8f + 0.03f * (float) c.complexity, 1.0f)) << label;
            }
        }
        EXPECT_TRUE (lane.steps[20].active);
        EXPECT_EQ (lane.steps[20].velocity, 0.1f) << label;
    }
}

TEST (LaneComplexity, VelocitiesOfActiveStepsStayBetweenPointThreeAndOne)
{
    LanePattern lane;
    lane.activeLength = 16;
    lane.steps[3].active = true;
    lane.steps[3].velocity = 0.1f;
    lane.steps[4].velocity = 0.1f;  // inactive: not lifted

    // Complexity 0 adds no step and no lift, yet still raises an active step to the floor of 0.3.
    PLOVEKAudioProcessor::applyComplexityToLane (lane, 8, 0);
    EXPECT_FLOAT_EQ (lane.steps[3].velocity, 0.3f);
    EXPECT_FLOAT_EQ (lane.steps[4].velocity, 0.1f);

    lane.steps[3].velocity = 0.9f;
    // 0.9 + 8 * 0.03 would be 1.14, so the upper limit applies. Level 8 is also past the 4 at
    // which lane 8 gains its step 8.
    PLOVEKAudioProcessor::applyComplexityToLane (lane, 8, 8);
    EXPECT_FLOAT_EQ (lane.steps[3].velocity, 1.0f);
    EXPECT_TRUE (lane.steps[8].active);
    EXPECT_FLOAT_EQ (lane.steps[8].velocity, 1.0f);  // 0.8 + 0.24, capped
}

//==============================================================================
namespace
{
// Each value differs from what a reset leaves behind, so a forgotten field shows up. The 6/8 meter
// has 12 steps to a bar instead of 16, which lets the lane length reveal which meter the reset
// used. The clock is put in the middle of a run, with different step numbers in its counters.
void makeEverythingNonDefault (PLOVEKAudioProcessor& p)
{
    p.internalTimeSignatureNumerator = 6;
    p.internalTimeSignatureDenominator = 8;
    p.internalTempoBpm = 99.0;
    p.pattern.patternBars = 2;
    fillEveryStep (p, 40);
    for (auto& lane : p.pattern.lanes)
    {
        lane.complexity = 3;
        lane.muted = true;
        lane.solo = true;
        lane.volume = 0.3f;
        lane.pan = 0.1f;
    }

    p.transportPlaying = true;
    p.stepClockPrimed = true;
    p.nextStepIndex = 5;
    p.samplesUntilNextStep = 100.0;
    p.currentStep.store (7);
    p.displayedStep.store (13);
}

// The lane length is a parameter because it is the one lane value that depends on the meter: one
// bar of 4/4 is 16 steps, one of 6/8 is 12.
void expectEmptyLanes (const PLOVEKAudioProcessor& p, int length)
{
    EXPECT_EQ (p.pattern.patternBars, 1);
    for (const auto& lane : p.pattern.lanes)
    {
        EXPECT_EQ (lane.activeLength, length);
        EXPECT_EQ (lane.complexity, 0);
        EXPECT_FALSE (lane.muted);
        EXPECT_FALSE (lane.solo);
        EXPECT_EQ (lane.volume, 1.0f);
        EXPECT_EQ (lane.pan, 0.5f);
        for (const auto& step : lane.steps)
            EXPECT_TRUE (isDefaultStep (step));
    }
}

// Call this after prepareToPlay and the reset, since it runs a real audio block and so moves the
// clock on.
void expectRewoundClock (PLOVEKAudioProcessor& p)
{
    EXPECT_EQ (p.currentStep.load(), 0);
    EXPECT_EQ (p.displayedStep.load(), 0);
    EXPECT_TRUE (p.transportPlaying);  // a running transport keeps running from step 0

    // The audio thread takes the rewind at its next block: global step 0 fires on its first sample.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.currentStep.load(), 0);
    // The block's 64 samples are far shorter than a step, which is 5512.5 samples at 120 BPM and
    // longer at 99, so exactly one step has fired.
    EXPECT_EQ (p.nextStepIndex, 1);
    EXPECT_TRUE (p.stepClockPrimed);
}
} // namespace

TEST_F (ResetPattern, StandaloneGoesBackToFourFourAtOneTwenty)
{
    open (Wrapper::standalone);
    processor->prepareToPlay (44100.0, 64);
    withState (makeEverythingNonDefault);

    processor->resetPattern();

    EXPECT_EQ (processor->internalTimeSignatureNumerator, 4);
    EXPECT_EQ (processor->internalTimeSignatureDenominator, 4);
    EXPECT_EQ (processor->internalTempoBpm, 120.0);
    expectEmptyLanes (*processor, 16);
    expectRewoundClock (*processor);
    // The reset touches meter, tempo, lanes and clock but reports them in a single message.
    EXPECT_EQ (changeMessages(), 1);
}

TEST_F (ResetPattern, HostedKeepsTheInternalMeterAndTempo)
{
    // There is no call to open here: the fixture's processor already behaves as a hosted plugin.
    // The host owns meter and tempo then, so the reset sizes the lanes by the 6/8 it finds.
    processor->prepareToPlay (44100.0, 64);
    withState (makeEverythingNonDefault);

    processor->resetPattern();

    EXPECT_EQ (processor->internalTimeSignatureNumerator, 6);
    EXPECT_EQ (processor->internalTimeSignatureDenominator, 8);
    EXPECT_EQ (processor->internalTempoBpm, 99.0);
    expectEmptyLanes (*processor, 12);
    expectRewoundClock (*processor);
    EXPECT_EQ (changeMessages(), 1);
}

TEST_F (ResetPattern, PublishesTheTempoOnlyInTheStandaloneApp)
{
    for (auto wrapper : { Wrapper::standalone, Wrapper::plugin })
    {
        open (wrapper);

        // The tempo parameter shows 99, as does the state, before the reset.
        auto* tempo = processor->getParameters()[(int) processor->internalTempoBindingIndex];
        // The tempo parameter maps 40 to 240 BPM onto 0 to 1, so 99 BPM is 0.295.
        tempo->setValueNotifyingHost ((99.0f - 40.0f) / 200.0f);
        withState (makeEverythingNonDefault);
        // Clearing must come after the setup, or the notification from setting the tempo above
        // could be taken for one sent by the reset.
        host.clear();

        processor->resetPattern();

        const auto tempoNotified = std::find (host.changed.begin(), host.changed.end(),
                                              (int) processor->internalTempoBindingIndex) != host.changed.end();
        const auto standalone = wrapper == Wrapper::standalone;
        EXPECT_EQ (tempoNotified, standalone);
        // Standalone ends at 120 BPM, (120 - 40) / 200 = 0.4; hosted keeps the value set above.
        EXPECT_FLOAT_EQ (tempo->getValue(), standalone ? 0.4f : (99.0f - 40.0f) / 200.0f);

        const auto& parameters = processor->getParameters();
        const auto length = standalone ? 16 : 12;
        for (size_t l = 0; l < (size_t) tamzo::numVoices; ++l)
        {
            // The published length is 15 / 55 in standalone and 11 / 55 when hosted.
            EXPECT_FLOAT_EQ (parameters[(int) processor->laneLengthBindingIndex[l]]->getValue(), (float) (length - 1) / 55.0f);
            const auto start = (int) processor->laneStepBindingStart[l];
            for (int s = 0; s < tamzo::maxStepsPerLane; ++s)
                EXPECT_EQ (parameters[start + 3 * s]->getValue(), 0.0f);
        }

        for (auto index : host.changed)
        {
            // The tempo index is acceptable only in the standalone app; otherwise the index must
            // lie in one of the lanes' ranges.
            bool expected = index == (int) processor->internalTempoBindingIndex && standalone;
            for (const auto& range : processor->laneBindingRanges)
                expected = expected || inRange (index, range);
            EXPECT_TRUE (expected) << index;
        }
    }
}
