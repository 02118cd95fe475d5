/*
 * Drives the processor's preset preview engine block by block, without an audio device, and checks
 * which hits start at which sample. A test builds a request with one of the make helpers, hands it
 * over with startPresetPreview and then calls renderPresetPreview, mostly through the fixture's
 * run, which turns offsets within a block into positions within the preview. The starting side and
 * the rendering side share the request under previewMutex, and flags and the position through
 * atomics. Later tests put the two sides on separate threads to check a busy lock, a start that
 * races an ending preview, and memory use on the rendering thread.
 */
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <tuple>

namespace
{
using Processor = PLOVEKAudioProcessor;
using Preview = Processor::PresetPreviewState;

// Sample positions in the tests follow from this rate: at 120 BPM a sixteenth note lasts 44100 *
// 60 / 120 / 4 = 5512.5 samples, the step length used in many of them.
constexpr double rate = 44100.0;

// One preview hit, counted in samples from the start of the preview.
struct Hit
{
    std::int64_t position;
    int voice;
    int step;

    bool operator== (const Hit& o) const { return std::tie (position, voice, step) == std::tie (o.position, o.voice, o.step); }
    // Orders by position first, then voice, then step, so that sorting gives a time line and hits
    // on the same sample still have a fixed order for binary_search.
    bool operator< (const Hit& o) const { return std::tie (position, voice, step) < std::tie (o.position, o.voice, o.step); }
};

// Lets GoogleTest print a hit in readable form when a comparison fails.
std::ostream& operator<< (std::ostream& os, const Hit& h)
{
    return os << "{" << h.position << ", voice " << h.voice << ", step " << h.step << "}";
}

void clearLane (Processor::LanePattern& lane)
{
    for (auto& step : lane.steps)
        step = {};
}

// The drum preview the preset browser makes: the lane's first step once per bar, for two seconds.
Preview makeDrumPreview (int lane, double bpm, int numerator = 4, int denominator = 4)
{
    const auto grid = tamzo::sequencer::makeBarGrid (numerator, denominator);
    Preview p;
    p.valid = true;
    p.laneFilter = lane;
    p.bpm = bpm;
    p.timeSignatureNumerator = numerator;
    p.timeSignatureDenominator = denominator;
    // Has to agree with the grid and tempo set above, because the engine is given the step length
    // as a number of its own.
    p.samplesPerStep = tamzo::sequencer::samplesPerStepFor (grid, bpm, rate);
    p.lengthSamples = (int) std::lround (2.0 * rate);
    p.loopSteps = grid.stepsPerBar;

    auto& l = p.pattern.lanes[(size_t) lane];
    clearLane (l);
    l.steps[0].active = true;
    l.steps[0].velocity = 1.0f;
    l.steps[0].pitch = 0.5f;
    // The lane repeats after one bar, so its single active step comes round once per bar in any
    // time signature.
    l.activeLength = grid.stepsPerBar;
    l.muted = false;
    l.volume = 1.0f;
    l.pan = 0.5f;
    return p;
}

// The texture browser's one-shot: one hit of the selected voice within two seconds.
Preview makeTexturePreview (int voice, Processor::LoadedTextureSample texture)
{
    Preview p;
    p.valid = true;
    p.oneShot = true;
    p.laneFilter = voice;
    // samplesPerStep is not set here, so the default of the preview state applies. The roll test
    // below relies on that default being 5512.5.
    p.lengthSamples = (int) std::lround (2.0 * rate);
    p.loopSteps = 1;
    for (int lane = 0; lane < 9; ++lane)
    {
        auto& l = p.pattern.lanes[(size_t) lane];
        clearLane (l);
        // Both the mute and the cleared steps keep the other lanes silent. The chosen lane keeps
        // the length its pattern started with, while the others shrink to one step.
        l.muted = lane != voice;
        l.activeLength = lane != voice ? 1 : l.activeLength;
    }
    auto& step = p.pattern.lanes[(size_t) voice].steps[0];
    step.active = true;
    step.velocity = 1.0f;
    step.pitch = 0.5f;
    p.voiceStates[(size_t) voice].textureAmount = 1.0f;
    // The texture is taken by value and moved in, so the preview shares ownership of the buffer
    // through its shared pointer. An empty texture is allowed and gives the plain voice.
    p.textures[(size_t) voice] = std::move (texture);
    return p;
}

// A patch preview: the item's whole pattern, until stopped.
Preview makeItemPreview (const Processor::Pattern& pattern, double samplesPerStep, int loopSteps)
{
    Preview p;
    p.valid = true;
    p.pattern = pattern;
    p.samplesPerStep = samplesPerStep;
    p.loopSteps = loopSteps;
    // A length of zero means no end: such a preview runs until it is stopped, replaced or its
    // request is withdrawn.
    p.lengthSamples = 0;
    return p;
}

// Asks the sequencer helper for a result that is known in advance. Tests use it to guard checks
// with literal positions or counts, while the checks that compute their expectation with the same
// helpers run regardless.
bool sequencerRulesPresent()
{
    return tamzo::sequencer::rollHitsFor (4) == 4;
}

// Gives each test a fresh processor prepared for 44.1 kHz and blocks of 512. Several tests render
// other block sizes on purpose, up to 4096.
class PresetPreview : public tamzo::test::ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = tamzo::test::makeProcessor();
        processor->prepareToPlay (rate, 512);
        // prepareToPlay reserves the preview's list; scheduling stops at whatever it holds.
        if (processor->previewTriggerEvents.capacity() < 8064)
            processor->previewTriggerEvents.reserve (8064);
    }

    // Runs the preview engine as the callback does, in blocks of blockSize, while the preview
    // plays and at most maxSamples; collects every hit with its position in the preview.
    std::vector<Hit> run (int blockSize, std::int64_t maxSamples, std::int64_t* samplesPlayed = nullptr,
                          juce::AudioBuffer<float>* output = nullptr)
    {
        // The limit is looked at before a block, not within it, so the samples played are a whole
        // number of blocks and can pass maxSamples. With blocks of 512 and a limit of 88192, 173
        // blocks run and 88576 samples are played.
        std::vector<Hit> hits;
        juce::AudioBuffer<float> block (2, blockSize);
        std::int64_t played = 0;
        while (processor->previewActive.load() && played < maxSamples)
        {
            block.clear();
            // Has to be read before rendering, since the render call moves the position on to the
            // next block. Read afterwards, it would shift every hit by one block.
            const auto start = (std::int64_t) processor->previewPosition.load();
            processor->renderPresetPreview (block);
            // The list holds the hits of the latest block alone, so it must be collected before
            // the next render call replaces it.
            for (const auto& e : processor->previewTriggerEvents)
                hits.push_back ({ start + e.sampleOffset, e.voice, e.step });
            // Copies whole blocks only. A block that would run past the end of the output is
            // dropped, so callers size the buffer to a multiple of the block size.
            if (output != nullptr && played + blockSize <= output->getNumSamples())
                for (int c = 0; c < 2; ++c)
                    output->copyFrom (c, (int) played, block, c, 0, blockSize);
            played += blockSize;
        }
        if (samplesPlayed != nullptr)
            *samplesPlayed = played;
        return hits;
    }

    std::unique_ptr<Processor> processor;
};
} // namespace

//==============================================================================
TEST_F (PresetPreview, DrumPreviewEndsAfterTwoSecondsWithoutReachingItsSecondBar)
{
    // 441 divides 88200 exactly (200 blocks), so the end falls on a block edge. 512 and 4096 do
    // not divide it, so there the end falls inside the last block.
    for (int blockSize : { 1, 441, 512, 4096 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        // At 60 BPM a 4/4 bar lasts four seconds, so the preview is over halfway through its first
        // bar and the step must not be heard twice.
        processor->startPresetPreview (makeDrumPreview (1, 60.0), false);
        EXPECT_FALSE (processor->previewSuspendsSequencer.load());

        std::int64_t played = 0;
        // The limit is ten times the preview's length. It is there so that a preview which fails
        // to end cannot hang the test.
        const auto hits = run (blockSize, 10 * 88200, &played);

        // The block that reaches sample 88,200 is the last one.
        EXPECT_EQ (played, (88200 + blockSize - 1) / blockSize * blockSize);
        EXPECT_FALSE (processor->previewActive.load());
        // Reaching the end also clears the length and the request, so nothing of the finished
        // preview is left for a later block to pick up.
        EXPECT_EQ (processor->previewLengthSamples.load(), 0);
        EXPECT_FALSE (processor->previewRequest.valid);
        EXPECT_EQ (hits, (std::vector<Hit> { { 0, 1, 0 } }));
    }
}

TEST_F (PresetPreview, ItemPreviewSuspendsTheSequencerOnlyWhilePlaying)
{
    auto pattern = tamzo::makeDefaultPattern();
    // The second argument asks for the live sequencer to pause. Item previews pass true, while
    // drum and texture previews pass false and play along with it.
    processor->startPresetPreview (makeItemPreview (pattern, 5512.5, 16), true);
    EXPECT_TRUE (processor->previewActive.load());
    EXPECT_TRUE (processor->previewSuspendsSequencer.load());

    run (512, 512 * 20);
    EXPECT_TRUE (processor->previewActive.load()) << "an item preview plays until stopped";
    EXPECT_TRUE (processor->previewSuspendsSequencer.load());

    // Stopping takes effect at once, with no block rendered in between: both flags and the request
    // are checked straight after the call.
    processor->stopPresetBrowserPreview();
    EXPECT_FALSE (processor->previewActive.load());
    EXPECT_FALSE (processor->previewSuspendsSequencer.load());
    EXPECT_FALSE (processor->previewRequest.valid);

    // The earlier item preview had suspended the sequencer. A drum preview started after it must
    // not inherit that.
    processor->startPresetPreview (makeDrumPreview (0, 120.0), false);
    EXPECT_FALSE (processor->previewSuspendsSequencer.load());
}

// Runs the whole callback: needs the live sequencer, and skips in a build without it.
TEST_F (PresetPreview, ItemPreviewPausesTheLiveSequencerAndItResumesWhereItStood)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto process = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            midi.clear();
            processor->processBlock (block, midi);
        }
    };

    ASSERT_TRUE (processor->setInternalTransportPlaying (true));
    process (40); // about 3.7 steps at 120 BPM
    // Taken as the reference point. It must be above zero, or a sequencer that never ran would
    // pass the standstill check below.
    const auto reached = processor->currentStep.load();
    ASSERT_GT (reached, 0);

    processor->startPresetPreview (makeItemPreview (tamzo::makeDefaultPattern(), 5512.5, 16), true);
    // 60 blocks are 30720 samples, more than five steps at 120 BPM, so a sequencer that kept
    // running would show a different step.
    process (60);
    EXPECT_EQ (processor->currentStep.load(), reached) << "the sequencer stands still under an item preview";
    EXPECT_TRUE (processor->previewActive.load());

    processor->stopPresetBrowserPreview();
    int next = reached;
    // Goes one block at a time and stops at the first change, so a skipped step would be noticed.
    // A step takes about eleven blocks, so 40 leave ample room.
    for (int i = 0; i < 40 && next == reached; ++i)
    {
        process (1);
        next = processor->currentStep.load();
    }
    EXPECT_EQ (next, reached + 1) << "it goes on with the step after the one it had reached";
}

TEST_F (PresetPreview, TextureOneShotPlaysOneHitAndEnds)
{
    // A tenth of a second of sine at 44.1 kHz. The comparison further down looks at just these
    // first 4410 samples, where the texture can be heard.
    auto texture = std::make_shared<juce::AudioBuffer<float>> (1, 4410);
    for (int i = 0; i < texture->getNumSamples(); ++i)
        texture->setSample (0, i, 0.8f * std::sin (0.07f * (float) i));

    auto preview = makeTexturePreview (0, { texture, rate, "Hits/sine.wav" });
    processor->startPresetPreview (preview, false);

    // Two seconds are 88200 samples, which take 173 blocks of 512. The buffer holds exactly those
    // 88576 samples, so run copies the last block too.
    juce::AudioBuffer<float> withTexture (2, 88576);
    withTexture.clear();
    std::int64_t played = 0;
    const auto hits = run (512, 200000, &played, &withTexture);
    EXPECT_EQ (hits, (std::vector<Hit> { { 0, 0, 0 } }));
    EXPECT_EQ (played, 88576);
    EXPECT_FALSE (processor->previewActive.load());

    // The sound itself needs the drum voices; the same preview without the texture sounds different.
    preview.textures[0] = {};
    // textureAmount is still 1 here, so the missing buffer is the one thing that differs between
    // the two renders.
    processor->startPresetPreview (preview, false);
    juce::AudioBuffer<float> without (2, 88576);
    without.clear();
    run (512, 200000, nullptr, &without);
    // Stops here if the plain voice is silent, because the difference measured below would then
    // say nothing about mixing.
    ASSERT_GT (without.getMagnitude (0, without.getNumSamples()), 0.0f);

    EXPECT_GT (withTexture.getMagnitude (0, 0, 4410), 0.0f);
    float difference = 0.0f;
    for (int i = 0; i < 4410; ++i)
        difference = std::max (difference, std::abs (withTexture.getSample (0, i) - without.getSample (0, i)));
    EXPECT_GT (difference, 0.01f) << "the texture is mixed into the hit";
}

// The request has loopSteps of 1 and no end, so a looping preview would start the roll again and
// again. With oneShot set, its four hits must come once in about 20 steps of playing.
TEST_F (PresetPreview, OneShotRollPlaysItsHitsOnceHoweverLongThePreviewLasts)
{
    auto preview = makeTexturePreview (1, {});
    auto& step = preview.pattern.lanes[1].steps[0];
    step.rollDivision = 4;
    step.rollGlueLength = 2;
    // The roll reaches over two steps, so the lane needs room for them. The same length of 16 goes
    // into the glue calculation below.
    preview.pattern.lanes[1].activeLength = 16;
    preview.lengthSamples = 0;
    processor->startPresetPreview (preview, false);
    const auto hits = run (512, 20 * 5512);

    // Four hits over two steps: half a step (2756.25 samples) apart, each position rounded.
    const auto lane = preview.pattern.lanes[1];
    const auto h = tamzo::sequencer::rollHitsFor (4);
    // Uses the processor's own rule for how many steps the roll may cover, so the expectation
    // keeps to any limit the lane or bar sets.
    const auto g = Processor::getEffectiveRollGlueLength (lane, 0, 16, 16);
    std::vector<Hit> expected;
    // Ties round to the even number: the third hit lies at 2 * 2 * 5512.5 / 4 = 5512.5 and becomes
    // 5512, while the fourth, at 8268.75, becomes 8269.
    for (int j = 0; j < h; ++j)
        expected.push_back ({ tamzo::sequencer::roundHalfEven (j * g * 5512.5 / h), 1, 0 });
    EXPECT_EQ (hits, expected);

    if (sequencerRulesPresent())
    {
        EXPECT_EQ (hits, (std::vector<Hit> { { 0, 1, 0 }, { 2756, 1, 0 }, { 5512, 1, 0 }, { 8269, 1, 0 } }));
    }
}

// Plays one pattern with block sizes 1, 64 and 4096 and expects identical lists. The lanes mix
// plain steps, rolls, different lengths and a mute, so that hits fall on, near and across block
// edges.
TEST_F (PresetPreview, TriggersDoNotDependOnTheBlockSize)
{
    Processor::Pattern pattern;
    for (auto& lane : pattern.lanes)
        clearLane (lane);
    auto set = [&] (int lane, int step, int division = 1, int glue = 1)
    {
        auto& s = pattern.lanes[(size_t) lane].steps[(size_t) step];
        s.active = true;
        // Steps run from 0 to 15, which keeps the velocity between 0.25 and 1.0.
        s.velocity = 0.25f + 0.05f * (float) step;
        s.rollDivision = division;
        s.rollGlueLength = glue;
    };
    for (int step : { 0, 4, 12 })
        set (0, step);
    set (0, 8, 16, 8);            // a roll over eight steps: its hits cross many blocks
    set (1, 4, 3, 2);
    set (1, 12);
    for (int step = 0; step < 12; step += 2)
        set (2, step);
    // The lane lengths in use are 16, 12 and 5, which line up again after 240 steps. That is the
    // loopSteps given to the preview below.
    pattern.lanes[2].activeLength = 12;
    set (3, 1, 4, 3);
    pattern.lanes[3].activeLength = 5;
    set (4, 0);
    pattern.lanes[4].muted = true;
    set (8, 15, 6, 2);            // cut at the bar line

    std::vector<std::vector<Hit>> runs;
    for (int blockSize : { 1, 64, 4096 })
    {
        processor->startPresetPreview (makeItemPreview (pattern, 441.3, 240), true);
        // 12288 samples are a multiple of all three block sizes, so the runs cover the same span
        // and their lists can be compared directly.
        runs.push_back (run (blockSize, 3 * 4096));
    }

    ASSERT_FALSE (runs[0].empty());
    // Compared before any sorting, so the order in which hits are reported has to match as well as
    // their positions.
    EXPECT_EQ (runs[0], runs[1]);
    EXPECT_EQ (runs[0], runs[2]);

    auto sorted = runs[0];
    std::sort (sorted.begin(), sorted.end());
    // Lanes 0 and 2 both start at sample 0, and the lower voice sorts first.
    EXPECT_EQ (sorted.front(), (Hit { 0, 0, 0 }));
    EXPECT_TRUE (std::binary_search (sorted.begin(), sorted.end(), Hit { 1765, 0, 4 })) << "step 4 starts at round (4 x 441.3)";
    for (const auto& hit : sorted)
        EXPECT_NE (hit.voice, 4) << "a muted lane stays silent";

    if (sequencerRulesPresent())
    {
        // Sixteen hits 220.65 samples apart each time lane 0 reaches its step 8 (every 16 steps),
        // as far as they fall inside the samples played.
        long expectedRollHits = 0;
        // Within 12288 samples the roll starts at steps 8 and 24, at samples 3530 and 10591. The
        // first fits with all 16 hits, and the second gets 8 in before the end, so 24 are
        // expected.
        for (int y = 8; y * 441.3 < 3 * 4096; y += 16)
            for (int j = 0; j < 16; ++j)
                if (tamzo::sequencer::roundHalfEven (y * 441.3) + tamzo::sequencer::roundHalfEven (j * 8 * 441.3 / 16) < 3 * 4096)
                    ++expectedRollHits;
        // The hits of a roll carry the step the roll started on, so voice and step are enough to
        // pick them out.
        const auto rollHits = std::count_if (sorted.begin(), sorted.end(), [] (const Hit& h) { return h.voice == 0 && h.step == 8; });
        EXPECT_EQ (rollHits, expectedRollHits) << "the eight-step roll plays all its hits, across blocks";
        EXPECT_GT (expectedRollHits, 16);
    }
}

TEST_F (PresetPreview, PlaysStraightWhateverTheSwing)
{
    Processor::Pattern pattern;
    for (auto& lane : pattern.lanes)
        clearLane (lane);
    for (int step = 0; step < 16; ++step)
        pattern.lanes[2].steps[(size_t) step].active = true;
    pattern.lanes[2].steps[5].rollDivision = 4;
    pattern.lanes[2].steps[5].rollGlueLength = 2;
    // Roll timing and the processor's global swing are two separate sources of swing. Both are
    // turned on for the first run, and neither may move a hit.
    pattern.lanes[2].steps[5].rollTiming = Processor::StepData::RollTiming::swing;
    {
        // The swing is part of the processor's shared state, so it is written under stateLock. The
        // scope gives the lock back before the preview starts.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->swing = 1.0f;
    }

    processor->startPresetPreview (makeItemPreview (pattern, 5512.5, 16), true);
    const auto swung = run (512, 16 * 5512);

    pattern.lanes[2].steps[5].rollTiming = Processor::StepData::RollTiming::straight;
    processor->startPresetPreview (makeItemPreview (pattern, 5512.5, 16), true);
    const auto straight = run (512, 16 * 5512);

    EXPECT_EQ (swung, straight);
    for (const auto& hit : straight)
    {
        // Step 5 is left out because its roll has several hits. The run lasts 88576 samples, so
        // hits from 88200 on belong to the second pass, where the formula no longer fits.
        if (hit.step != 5 && hit.position < 88200)
        {
            // Half samples round to even here too: step 1 at 5512.5 gives 5512, and step 3 at
            // 16537.5 gives 16538.
            EXPECT_EQ (hit.position, tamzo::sequencer::roundHalfEven (hit.step * 5512.5)) << hit;
        }
    }
}

TEST_F (PresetPreview, BusyRequestKeepsTimeButStartsNoHit)
{
    // With 256 samples per step, a block of 512 holds two steps, so an empty hit list points to
    // the busy lock and not to a gap between steps.
    processor->startPresetPreview (makeItemPreview (tamzo::makeDefaultPattern(), 256.0, 16), true);
    juce::AudioBuffer<float> block (2, 512);
    processor->renderPresetPreview (block);
    ASSERT_FALSE (processor->previewTriggerEvents.empty());

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // The lock must be held by another thread, because juce::CriticalSection can be entered again
    // by its owner and the render call on this thread would get in.
    std::thread gui ([&]
    {
        const juce::ScopedLock lock (processor->previewMutex);
        {
            std::lock_guard<std::mutex> g (m);
            held = true;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> g (m);
        // Waiting gives up m but keeps previewMutex, which is what holds the request busy until
        // release is set.
        cv.wait (g, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> g (m);
        // The predicate also covers a notify that came before this wait began, so the handshake
        // cannot miss it.
        cv.wait (g, [&] { return held; });
    }

    // Rendering must return although the lock is taken. If it waited, the test would hang, since
    // release is set further down on this same thread.
    processor->renderPresetPreview (block);
    EXPECT_TRUE (processor->previewTriggerEvents.empty()) << "no hit starts while the request is busy";
    EXPECT_EQ (processor->previewPosition.load(), 1024) << "time goes on";
    EXPECT_TRUE (processor->previewActive.load());

    {
        std::lock_guard<std::mutex> g (m);
        release = true;
    }
    cv.notify_all();
    gui.join();

    // The next block finds the hits that belong to it, in their places.
    processor->renderPresetPreview (block);
    // The assertions that can leave the test early stand before the thread starts or after it is
    // joined. Returning with a joinable thread would end the program.
    ASSERT_FALSE (processor->previewTriggerEvents.empty());
    for (const auto& e : processor->previewTriggerEvents)
        EXPECT_EQ ((1024 + e.sampleOffset) % 256, 0);
}

// Blocks that cannot read a request that was never played yet do not eat into it: a one-shot
// whose start met a busy block would otherwise lose its only hit.
TEST_F (PresetPreview, NewRequestStartsAtTheFirstBlockThatReadsIt)
{
    processor->startPresetPreview (makeDrumPreview (0, 120.0), false);
    // Leaves the old preview at sample 2048, so a new request that took over the old position
    // would be noticed.
    run (512, 4 * 512);

    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    std::thread gui ([&]
    {
        const juce::ScopedLock lock (processor->previewMutex);
        // Starts the preview while already holding the lock, so there is no moment at which a
        // block could read the new request before the busy phase begins.
        processor->startPresetPreview (makeTexturePreview (6, {}), false);
        {
            std::lock_guard<std::mutex> g (m);
            started = true;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [&] { return started; });
    }

    juce::AudioBuffer<float> block (2, 512);
    // These two blocks cannot read the request. Unlike a preview that is already playing, a
    // request not yet picked up must not move on in time meanwhile.
    for (int i = 0; i < 2; ++i)
    {
        processor->renderPresetPreview (block);
        EXPECT_TRUE (processor->previewTriggerEvents.empty());
    }

    {
        std::lock_guard<std::mutex> g (m);
        release = true;
    }
    cv.notify_all();
    gui.join();

    processor->renderPresetPreview (block);
    ASSERT_EQ (processor->previewTriggerEvents.size(), 1u);
    EXPECT_EQ (processor->previewTriggerEvents[0].voice, 6);
    EXPECT_EQ (processor->previewTriggerEvents[0].sampleOffset, 0);
    // One block has counted, not three: the position would be 1536 if the two busy blocks had been
    // included.
    EXPECT_EQ (processor->previewPosition.load(), 512);
}

TEST_F (PresetPreview, StartingAgainRestartsFromTheBeginning)
{
    processor->startPresetPreview (makeDrumPreview (0, 120.0), false);
    run (512, 20 * 512);
    ASSERT_GT (processor->previewPosition.load(), 0);

    processor->startPresetPreview (makeDrumPreview (5, 120.0), false);
    EXPECT_EQ (processor->previewPosition.load(), 0);
    // The start leaves this mark for the rendering side, and the first block that reads the
    // request clears it again.
    EXPECT_TRUE (processor->previewResetRequested.load());

    juce::AudioBuffer<float> block (2, 512);
    processor->renderPresetPreview (block);
    EXPECT_FALSE (processor->previewResetRequested.load());
    ASSERT_EQ (processor->previewTriggerEvents.size(), 1u);
    EXPECT_EQ (processor->previewTriggerEvents[0].voice, 5);
    EXPECT_EQ (processor->previewTriggerEvents[0].sampleOffset, 0);
}

TEST_F (PresetPreview, WithdrawnOrInvalidRequestEndsOnTheNextBlock)
{
    auto preview = makeDrumPreview (0, 120.0);
    // Whatever the start does with a request marked invalid, the preview has to be inactive after
    // one block.
    preview.valid = false;
    processor->startPresetPreview (preview, false);
    juce::AudioBuffer<float> block (2, 64);
    processor->renderPresetPreview (block);
    EXPECT_FALSE (processor->previewActive.load());

    processor->startPresetPreview (makeItemPreview (tamzo::makeDefaultPattern(), 5512.5, 16), true);
    processor->renderPresetPreview (block);
    {
        // As if the stop came between the callback's check of the flag and its call.
        const juce::ScopedLock lock (processor->previewMutex);
        // Changes the request alone and leaves previewActive set, so it is the render call that
        // has to notice and clear both flags. Otherwise the live sequencer would stay paused.
        processor->previewRequest.valid = false;
    }
    processor->renderPresetPreview (block);
    EXPECT_FALSE (processor->previewActive.load());
    EXPECT_FALSE (processor->previewSuspendsSequencer.load());
}

TEST_F (PresetPreview, AStepLengthThatIsNoLengthStartsNothing)
{
    // NaN needs its own case: comparisons such as x <= 0 are false for it, so a plain range check
    // lets it through.
    for (const auto samplesPerStep : { 0.0, -5512.5, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (samplesPerStep);
        EXPECT_FALSE (processor->startPresetPreview (makeItemPreview (tamzo::makeDefaultPattern(), samplesPerStep, 16), true));
        EXPECT_FALSE (processor->previewActive.load());
        EXPECT_FALSE (processor->previewSuspendsSequencer.load());
        EXPECT_FALSE (processor->previewRequest.valid);
    }

    // The same request with a usable length is accepted, which shows that the length was the
    // reason for the refusals.
    EXPECT_TRUE (processor->startPresetPreview (makeItemPreview (tamzo::makeDefaultPattern(), 5512.5, 16), true));
}

TEST_F (PresetPreview, APreviewKeepsItsTimingPastTheRangeOfAnInt)
{
    Processor::Pattern pattern;
    for (auto& lane : pattern.lanes)
        clearLane (lane);
    for (int step = 0; step < 16; ++step)
        pattern.lanes[1].steps[(size_t) step].active = true;
    processor->startPresetPreview (makeItemPreview (pattern, 256.0, 16), true);
    // Plays one block first, so the request has been picked up and its reset is done before the
    // position is moved by hand.
    run (512, 512);

    // As after 13.5 hours at 44.1 kHz.
    constexpr std::int64_t lateStart = (std::int64_t { 1 } << 31) - 1024;
    processor->previewPosition.store (lateStart);
    // The start lies 1024 samples below 2^31, so two blocks of 512 are played before the position
    // passes the int range and six after it. 4096 samples at 256 per step give 16 hits.
    const auto hits = run (512, 8 * 512);

    EXPECT_GT (processor->previewPosition.load(), (std::int64_t) std::numeric_limits<int>::max());
    ASSERT_EQ (hits.size(), 16u);
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ (hits[i].position, lateStart + 256 * (std::int64_t) i);
}

// The block that ends a preview and a new request racing it: the request always plays.
TEST_F (PresetPreview, AStartWhileThePreviousPreviewEndsIsKept)
{
    constexpr int blockSize = 4096, starts = 400;
    std::atomic<bool> stop { false };
    std::atomic<int> newHits { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        while (! stop.load())
        {
            // Mirrors the callback, which renders a preview only while one is active. Yielding
            // lets the starting thread run in between.
            if (! processor->previewActive.load())
            {
                std::this_thread::yield();
                continue;
            }
            block.clear();
            processor->renderPresetPreview (block);
            for (const auto& e : processor->previewTriggerEvents)
                if (e.voice == 5)
                    ++newHits;
        }
    });

    // The first preview lasts one block; the second starts once that block has begun.
    auto ending = makeTexturePreview (0, {});
    ending.lengthSamples = blockSize;
    const auto next = makeTexturePreview (5, {});

    auto missed = 0;
    for (int i = 0; i < starts; ++i)
    {
        processor->startPresetPreview (ending, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        // Waits for the position to pass the one-block preview, so the next start lands close to
        // its end. The deadline keeps a stuck preview from hanging the loop.
        while (processor->previewPosition.load() < blockSize && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        processor->startPresetPreview (next, false);
        const auto heardBy = std::chrono::steady_clock::now() + std::chrono::milliseconds (250);
        // Before start i, i - missed hits have been heard, so one more is awaited. With i = 10 and
        // one miss, nine were heard and the wait ends at the tenth.
        while (newHits.load() <= i - missed && std::chrono::steady_clock::now() < heardBy)
            std::this_thread::yield();
        // The miss is counted only when no new hit came, because && skips the increment otherwise.
        // Giving up after 21 misses bounds the run time, as each costs a quarter of a second.
        if (newHits.load() <= i - missed && ++missed > 20)
            break;
    }

    stop = true;
    audio.join();
    EXPECT_EQ (missed, 0) << "of " << starts << " starts";
}

//==============================================================================
TEST_F (PresetPreview, ControlFromAnotherThreadNeverAllocatesOrFreesOnTheAudioThread)
{
    std::atomic<bool> stop { false };
    std::atomic<long> allocations { 0 }, frees { 0 }, blocks { 0 };
    std::atomic<int> created { 0 }, freed { 0 }, freedOnAudioThread { 0 };
    std::atomic<std::thread::id> audioThread {};

    // Makes a texture whose deleter counts the release and notes whether it ran on the audio
    // thread. It holds references to the counters above, so the textures must be gone before those
    // are.
    auto makeTexture = [&] (float value)
    {
        ++created;
        auto* buffer = new juce::AudioBuffer<float> (1, 256);
        buffer->clear();
        buffer->setSample (0, 0, value);
        return std::shared_ptr<juce::AudioBuffer<float>> (buffer, [&] (juce::AudioBuffer<float>* b)
        {
            if (std::this_thread::get_id() == audioThread.load())
                ++freedOnAudioThread;
            ++freed;
            delete b;
        });
    };

    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        // Allocated before counting starts, so the loop measures the processor's work and not the
        // test's own buffer.
        juce::AudioBuffer<float> block (2, 128);
        while (! stop.load())
        {
            {
                const tamzo::test::ScopedAllocationCounter check;
                block.clear();
                // Held until the end of the scope, after both counts have been read. A texture
                // buffer whose last owner is this copy would show up in freedOnAudioThread
                // instead.
                const auto textures = processor->getLoadedTextureSamples();
                if (processor->previewActive.load())
                    processor->renderPresetPreview (block);
                allocations += check.allocations();
                frees += check.frees();
            }
            ++blocks;
        }
    });

    // Takes four actions in turn: a texture preview, an item preview with a texture, a stop, and
    // newly published live textures with a drum preview. Three of the four make a texture, 450 in
    // total.
    for (int i = 0; i < 600; ++i)
    {
        switch (i % 4)
        {
            case 0: processor->startPresetPreview (makeTexturePreview (0, { makeTexture ((float) i), rate, "Hits/t" + juce::String (i) + ".wav" }), false); break;
            case 1:
            {
                auto item = makeItemPreview (tamzo::makeDefaultPattern(), 64.0, 16);
                item.voiceStates[5].textureFilePath = "Toms/t" + juce::String (i) + ".wav";
                item.textures[5] = { makeTexture ((float) i), rate, item.voiceStates[5].textureFilePath };
                processor->startPresetPreview (item, true);
                break;
            }
            case 2: processor->stopPresetBrowserPreview(); break;
            default:
            {
                Processor::TextureSet set;
                set[1] = { makeTexture ((float) i), rate, "Hits/s" + juce::String (i) + ".wav" };
                processor->publishLoadedTextureSamples (std::move (set));
                processor->startPresetPreview (makeDrumPreview (1, 300.0), false);
                break;
            }
        }
        // A short pause now and then lets the audio thread meet different stages, while the starts
        // in between follow each other without a gap.
        if (i % 8 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    audio.join();

    // Without a single rendered block, the zero counts below would prove nothing.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
    EXPECT_EQ (freedOnAudioThread.load(), 0);

    // The processor belongs to the fixture and would outlive this function's counters, which the
    // deleters still refer to. Resetting it here releases the remaining textures while the
    // counters exist.
    processor.reset();
    EXPECT_EQ (freed.load(), created.load()) << "nothing is kept once the processor is gone";
}
