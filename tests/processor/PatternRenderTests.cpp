/*
 * Rendering a pattern offline is tested at two levels. eventsFor collects the trigger events
 * alone, which allows exact checks of sample offsets, mutes, solos, wrapping, swing and rolls. The
 * other tests put a state into a processor with setLiveState, call renderPatternToBuffer for the
 * mix (lane -1) or one lane's stem, and compare samples. The last test renders while a second
 * thread runs processBlock on the same processor, and uses a second processor as the undisturbed
 * reference.
 */
#include "processor/PatternRender.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <thread>

namespace
{
using Processor = PLOVEKAudioProcessor;
using Events = std::vector<Processor::TriggerEvent>;

// Swing 0.5 plays straight; 0 pulls the swung steps early.
constexpr float straight = 0.5f;

Processor::Pattern emptyPattern (int bars = 1)
{
    Processor::Pattern pattern;
    // Steps are reset explicitly, so a test starts from silence whatever a new pattern contains;
    // the lanes keep their default lengths.
    for (auto& lane : pattern.lanes)
        for (auto& step : lane.steps)
            step = {};
    pattern.patternBars = bars;
    return pattern;
}

// Every voice without its noise sources: two renders of the same hits give the same samples,
// whatever each voice's own random generator does. The clap is made of noise and stays out.
std::array<Processor::DrumVoiceState, 9> deterministicKit()
{
    auto states = tamzo::makeDefaultVoiceStates();
    for (auto& s : states)
    {
        s.blendNoise = 0.0f;
        s.noiseFmAmount = 0.0f;
        s.useLegacyCymbalDSP = true;
        s.textureAmount = 0.0f;
    }
    return states;
}

// A pattern on every lane but the clap's, with a roll and a glued step.
Processor::Pattern busyPatternWithoutClap()
{
    auto pattern = tamzo::makeDefaultPattern();
    // Replacing the lane also resets its length and mix settings; the loop then switches its steps
    // off without relying on how a new lane starts out.
    pattern.lanes[4] = {};
    for (auto& step : pattern.lanes[4].steps)
        step.active = false;
    pattern.lanes[2].steps[6].rollDivision = 3;
    pattern.lanes[2].steps[6].rollGlueLength = 2;
    // This step is switched on here because the roll settings alone trigger nothing. Glued over
    // three steps from 13, it reaches the last step of a 16-step bar.
    pattern.lanes[5].steps[13].active = true;
    pattern.lanes[5].steps[13].rollDivision = 4;
    pattern.lanes[5].steps[13].rollGlueLength = 3;
    return pattern;
}

void setLiveState (Processor& p, const Processor::Pattern& pattern, const std::array<Processor::DrumVoiceState, 9>& states,
                   float masterVolume, float swing = 0.0f)
{
    // Pattern, voices, volume and swing change under one lock, so a thread that takes stateLock
    // never sees half of the new state. Swing defaults to 0, which is not the straight setting.
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    p.pattern = pattern;
    p.voiceStates = states;
    p.masterVolume = masterVolume;
    p.swing = swing;
}

// No processor or audio is involved. Tempo and sample rate are fixed at 120 BPM and 44100 Hz, so a
// 4/4 step lasts 44100 * 60 / 120 / 4 = 5512.5 samples, the figure used in the expected offsets
// below. A laneIndex of -1 collects all lanes.
Events eventsFor (const Processor::Pattern& pattern, float swing, int laneIndex, int numerator = 4, int denominator = 4)
{
    const auto grid = tamzo::sequencer::makeBarGrid (numerator, denominator);
    Events events;
    tamzo::engine::collectPatternRenderEvents (pattern, swing, grid,
                                               tamzo::sequencer::samplesPerStepFor (grid, 120.0, 44100.0), laneIndex, events);
    return events;
}

// Both buffers need two channels, and b must be at least as long as a; callers compare or fix the
// lengths first.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

class PatternRender : public tamzo::test::ProcessorTest
{
protected:
    // Each test gets a new processor, so no live state carries over from one to the next.
    void SetUp() override { processor = tamzo::test::makeProcessor(); }

    std::unique_ptr<Processor> processor;
};
} // namespace

//==============================================================================
TEST_F (PatternRender, LengthIsOnePassPlusSixSecondsOfTail)
{
    struct Case
    {
        double bpm;
        int numerator, denominator, bars;
        int expectedLength;
    };
    // The tail is 6 * 44100 = 264600 samples on top of the pass. In 6/8 that is 12 * 5512.5 +
    // 264600 = 330750, and at 90 BPM 16 * 7350 + 264600 = 382200.
    constexpr Case cases[] = {
        { 120.0, 4, 4, 1, 352800 }, // 16 steps of 5512.5 samples: exactly 8 seconds
        { 120.0, 4, 4, 2, 441000 }, // exactly 10 seconds
        { 120.0, 6, 8, 1, 330750 }, // 12 steps
        { 120.0, 7, 4, 1, 418950 }, // 28 steps
        { 90.0, 4, 4, 1, 382200 },  // 16 steps of 7350 samples
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM " + juce::String (c.numerator) + "/" + juce::String (c.denominator)
                      + ", " + juce::String (c.bars) + " bar(s)");
        setLiveState (*processor, emptyPattern (c.bars), tamzo::makeDefaultVoiceStates(), 0.78f);

        // Tempo and meter are passed as arguments; bars, voices and volume come from the live
        // state set above.
        const auto mix = processor->renderPatternToBuffer (44100.0, c.bpm, { c.numerator, c.denominator }, -1);
        // A stem is as long as the mix even when its lane plays nothing, so stems line up when
        // laid side by side.
        const auto stem = processor->renderPatternToBuffer (44100.0, c.bpm, { c.numerator, c.denominator }, 3);
        EXPECT_EQ (mix.getNumChannels(), 2);
        EXPECT_EQ (mix.getNumSamples(), c.expectedLength);
        EXPECT_EQ (stem.getNumChannels(), 2);
        EXPECT_EQ (stem.getNumSamples(), c.expectedLength);
        EXPECT_EQ (mix.getMagnitude (0, mix.getNumSamples()), 0.0f) << "an empty pattern renders silence";
    }
}

// The mix is the sum of the stems only where nothing couples the lanes: no choke of the open hat
// (a closed-hat stem has no open hat to choke) and no clip (the master stage clamps the sum, not
// the parts). A quiet master keeps every sum well under the ceiling; the gain is linear there.
TEST_F (PatternRender, StemsAddUpToTheMix)
{
    auto kit = deterministicKit();
    kit[3].chokeEnabled = false;
    setLiveState (*processor, busyPatternWithoutClap(), kit, 0.3f);

    const auto mix = processor->renderPatternToBuffer (44100.0, 120.0, { 4, 4 }, -1);
    juce::AudioBuffer<float> sum (2, mix.getNumSamples());
    // A new juce::AudioBuffer has undefined contents, so it must be zeroed before stems are added
    // to it.
    sum.clear();
    for (int lane = 0; lane < 9; ++lane)
    {
        const auto stem = processor->renderPatternToBuffer (44100.0, 120.0, { 4, 4 }, lane);
        ASSERT_EQ (stem.getNumSamples(), mix.getNumSamples());
        for (int c = 0; c < 2; ++c)
            sum.addFrom (c, 0, stem, c, 0, stem.getNumSamples());
    }

    const auto peak = mix.getMagnitude (0, mix.getNumSamples());
    EXPECT_LT (peak, 0.9f) << "the master stage must not clip here";
    // Adding the lanes in a different order rounds differently, so the limit scales with the peak:
    // 0.5 allows 5e-6. The floor of 0.001 keeps the limit above zero for a near-silent mix.
    EXPECT_LE (maxDifference (mix, sum), 1.0e-5f * std::max (peak, 1.0e-3f));
}

TEST_F (PatternRender, MutedLaneStemIsSilent)
{
    auto pattern = busyPatternWithoutClap();
    pattern.lanes[1].muted = true;
    setLiveState (*processor, pattern, tamzo::makeDefaultVoiceStates(), 0.78f);

    // Muting takes effect when events are collected, so the lane is missing from its own stem and
    // from the mix alike.
    EXPECT_TRUE (eventsFor (pattern, straight, 1).empty());
    for (const auto& e : eventsFor (pattern, straight, -1))
        EXPECT_NE (e.voice, 1);

    const auto stem = processor->renderPatternToBuffer (44100.0, 120.0, { 4, 4 }, 1);
    // The default kit, noise included, can be held to exactly zero here, because a voice that is
    // never triggered adds nothing.
    EXPECT_EQ (stem.getMagnitude (0, stem.getNumSamples()), 0.0f);
}

TEST_F (PatternRender, SoloElsewhereSilencesAStemAndOneLaneRendersOnlyItself)
{
    auto pattern = tamzo::makeDefaultPattern();
    // These events are collected before the solo is set, to show that lane 3 does play and that
    // its later silence comes from the solo.
    const auto openHat = eventsFor (pattern, straight, 3);
    ASSERT_FALSE (openHat.empty());
    for (const auto& e : openHat)
        EXPECT_EQ (e.voice, 3);

    pattern.lanes[0].solo = true;
    // Asking for a lane by index does not override a solo elsewhere.
    EXPECT_TRUE (eventsFor (pattern, straight, 3).empty());
    for (const auto& e : eventsFor (pattern, straight, -1))
        EXPECT_EQ (e.voice, 0);
}

TEST_F (PatternRender, LaneShorterThanThePassWrapsAtItsOwnLength)
{
    struct Case
    {
        const char* what;
        int laneLength;
        std::vector<int> activeSteps;
        std::vector<std::pair<int, int>> globalAndLaneSteps;   // what the pass plays
    };
    // Global step g plays lane step g modulo the lane length. With length 5, lane step 3 comes at
    // 3, 8 and 13, and the pass ends at 16, before it would return at 18. A wrap restarts the
    // lane, not the pass.
    const Case cases[] = {
        { "12 steps: steps beyond the lane never play, its start comes again at 12", 12, { 0, 13 }, { { 0, 0 }, { 12, 0 } } },
        { "12 steps, a few active", 12, { 0, 5, 11, 12, 15 }, { { 0, 0 }, { 5, 5 }, { 11, 11 }, { 12, 0 } } },
        { "5 steps", 5, { 0, 3 }, { { 0, 0 }, { 3, 3 }, { 5, 0 }, { 8, 3 }, { 10, 0 }, { 13, 3 }, { 15, 0 } } },
        { "the whole pass", 16, { 0, 15 }, { { 0, 0 }, { 15, 15 } } },
    };

    for (const auto& c : cases)
    {
        auto pattern = emptyPattern();
        for (int step : c.activeSteps)
            pattern.lanes[6].steps[(size_t) step].active = true;
        pattern.lanes[6].activeLength = c.laneLength;

        std::vector<std::pair<int, int>> played;
        for (const auto& e : eventsFor (pattern, straight, -1))
        {
            // Dividing by the step length and rounding recovers the global step, as rounding moves
            // an offset by at most half a sample.
            const auto global = (int) std::lround (e.sampleOffset / 5512.5);
            // Half samples go to the even neighbour: step 3 at 16537.5 becomes 16538, step 5 at
            // 27562.5 becomes 27562.
            EXPECT_EQ (e.sampleOffset, tamzo::sequencer::roundHalfEven (global * 5512.5)) << c.what;
            played.emplace_back (global, e.step);
        }
        EXPECT_EQ (played, c.globalAndLaneSteps) << c.what;
    }
}

TEST_F (PatternRender, SwingShiftsOddStepsByTheLaneWeight)
{
    auto pattern = emptyPattern();
    // Even steps are switched on beside the odd ones to show that swing leaves them in place.
    for (int step : { 0, 1, 2, 3 })
    {
        pattern.lanes[0].steps[(size_t) step].active = true;
        pattern.lanes[2].steps[(size_t) step].active = true;
    }

    struct Expected
    {
        int voice, step, offset;
    };
    // Swing 1.0 in 4/4: the closed hat (weight 1.0) moves half a step, the kick (0.58) 0.29 of one.
    constexpr Expected expected[] = {
        { 0, 0, 0 }, { 0, 1, 7111 }, { 0, 2, 11025 }, { 0, 3, 18136 },
        { 2, 0, 0 }, { 2, 1, 8269 }, { 2, 2, 11025 }, { 2, 3, 19294 },
    };

    auto events = eventsFor (pattern, 1.0f, -1);
    ASSERT_EQ (events.size(), std::size (expected));
    // Sorting by voice and step makes the comparison independent of the order in which events are
    // collected. Each pair occurs once, so the order is unambiguous.
    std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
               { return std::tie (a.voice, a.step) < std::tie (b.voice, b.step); });
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].voice, expected[i].voice);
        EXPECT_EQ (events[i].step, expected[i].step);
        EXPECT_EQ (events[i].sampleOffset, expected[i].offset) << "voice " << expected[i].voice << " step " << expected[i].step;
    }

    for (const auto& e : eventsFor (pattern, straight, -1))
        EXPECT_EQ (e.sampleOffset, tamzo::sequencer::roundHalfEven (e.step * 5512.5)) << "swing 0.5 is straight";
}

TEST_F (PatternRender, RollHitsSpreadOverTheirRegionAndRingIntoTheTail)
{
    auto pattern = emptyPattern();
    auto& step = pattern.lanes[7].steps[14];
    step.active = true;
    step.rollDivision = 4;
    step.rollGlueLength = 2;
    step.velocity = 1.7f;

    const auto events = eventsFor (pattern, straight, -1);
    // The hit count and the effective glue length come from the engine's own helpers, so this test
    // checks the spacing and not those two numbers.
    const auto h = tamzo::sequencer::rollHitsFor (4);
    const auto g = Processor::getEffectiveRollGlueLength (pattern.lanes[7], 14, 16, 16);
    ASSERT_EQ ((int) events.size(), h);
    for (int j = 0; j < h; ++j)
    {
        // Step 14 starts at 14 * 5512.5 = 77175, and hit j follows after j / h of the glued
        // region. With a glue of 2 the region ends at 88200, the end of the pass, so the last hit
        // sounds on into the tail.
        EXPECT_EQ (events[(size_t) j].sampleOffset, 77175 + tamzo::sequencer::roundHalfEven (j * g * 5512.5 / h));
        EXPECT_EQ (events[(size_t) j].velocity, 1.0f) << "velocities are clamped";
    }
}

//==============================================================================
// The live side needs the audio callback to make sound; in a build without it both sides are
// silent and the test still checks that they agree and that the render leaves the state alone.
TEST_F (PatternRender, RenderingWhileTheLiveEnginePlaysChangesNeither)
{
    auto pattern = busyPatternWithoutClap();
    const auto kit = deterministicKit();

    // 400 blocks are 102400 samples. At 120 BPM in 4/4 that is more than the 88200 of one bar, so
    // the live engine also passes the pattern's wrap.
    constexpr int blockSize = 256, numBlocks = 400;
    // This processor gets the same setup but never renders while it plays, which makes it the
    // reference for both comparisons.
    auto quiet = tamzo::test::makeProcessor();
    for (auto* p : { processor.get(), quiet.get() })
    {
        // One block first, so that whatever the construction left pending is applied before
        // the state under test is set.
        p->prepareToPlay (44100.0, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        p->processBlock (block, midi);

        setLiveState (*p, pattern, kit, 0.5f);
        ASSERT_TRUE (p->setInternalTransportPlaying (true));
    }

    // The idle render is taken before any of the compared blocks are played.
    const auto idleRender = quiet->renderPatternToBuffer (44100.0, 120.0, { 4, 4 }, -1);

    auto play = [] (Processor& p, juce::AudioBuffer<float>& out, std::atomic<int>& blocksDone)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            // The counter is raised after the block has been copied, so the main thread can tell
            // how far playback has come without touching the output buffer.
            ++blocksDone;
        }
    };

    juce::AudioBuffer<float> reference (2, blockSize * numBlocks), live (2, blockSize * numBlocks);
    std::atomic<int> referenceBlocks { 0 }, liveBlocks { 0 };
    play (*quiet, reference, referenceBlocks);

    // The thread uses live and liveBlocks by reference, so it has to be joined before they go out
    // of scope or live is read.
    std::thread audio ([&] { play (*processor, live, liveBlocks); });
    // From its first block on, the callback has its own copy of the state to fall back on.
    while (liveBlocks.load() == 0)
        std::this_thread::yield();
    std::vector<juce::AudioBuffer<float>> renders;
    // The do loop makes at least one render even if playback has already finished, and stops at
    // four so that a long playback does not pile up buffers.
    do
        renders.push_back (processor->renderPatternToBuffer (44100.0, 120.0, { 4, 4 }, -1));
    while (liveBlocks.load() < numBlocks && renders.size() < 4);
    audio.join();

    // A difference of exactly zero can be asked for because deterministicKit takes the random
    // noise out of the voices.
    EXPECT_EQ (maxDifference (live, reference), 0.0f) << "the live output does not notice the render";
    for (const auto& render : renders)
    {
        ASSERT_EQ (render.getNumSamples(), idleRender.getNumSamples());
        EXPECT_EQ (maxDifference (render, idleRender), 0.0f) << "the render does not notice the live engine";
    }

    // The lock is taken after the last render: juce::SpinLock is not re-entrant, so a call that
    // needs stateLock would spin forever from here on.
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_TRUE (processor->transportPlaying);
    EXPECT_EQ (processor->masterVolume, 0.5f);
    for (int lane = 0; lane < 9; ++lane)
        for (int s = 0; s < 56; ++s)
            EXPECT_EQ (processor->pattern.lanes[(size_t) lane].steps[(size_t) s].active,
                       pattern.lanes[(size_t) lane].steps[(size_t) s].active);
}
