#include "processor/PatternRender.h"
#include "support/BlockRunner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
using Processor = PLOVEKAudioProcessor;
using tamzo::test::BlockRunner;
using tamzo::test::editLiveState;
using tamzo::test::RecordedTrigger;

enum class Transport
{
    internal,
    host
};

const char* nameOf (Transport t)
{
    return t == Transport::internal ? "internal transport" : "host transport";
}

// Drives a processor from its internal transport or from a host whose position follows the
// samples played, block by block, and keeps every trigger.
class TimedRun
{
public:
    TimedRun (double sampleRate, double bpm, Transport transportToUse)
        : rate (sampleRate), tempo (bpm), transport (transportToUse)
    {
        processor = tamzo::test::makeProcessor();
        processor->prepareToPlay (rate, 512);
        editLiveState (*processor, [&] (Processor& p)
        {
            p.pattern = tamzo::test::makeEmptyPattern();
            p.internalTempoBpm = tempo;
            p.internalTimeSignatureNumerator = 4;
            p.internalTimeSignatureDenominator = 4;
            p.sequencerMode = 0;
            p.swing = 0.5f;
        });
        runner = std::make_unique<BlockRunner> (*processor);

        if (transport == Transport::host)
        {
            host.info.setIsPlaying (true);
            host.info.setBpm (tempo);
            host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            host.info.setPpqPosition (0.0);
            processor->setPlayHead (&host);
        }
        else
        {
            processor->setInternalTransportPlaying (true);
        }
    }

    ~TimedRun()
    {
        processor->setPlayHead (nullptr);
    }

    // Starts again from the first sample with a freshly prepared engine: cheaper than a new
    // processor, and the same for the clock.
    void restart()
    {
        if (transport == Transport::internal)
            processor->setInternalTransportPlaying (false);
        processor->prepareToPlay (rate, 512);
        runner = std::make_unique<BlockRunner> (*processor);
        triggers.clear();
        hostPpq = 0.0;
        if (transport == Transport::internal)
            processor->setInternalTransportPlaying (true);
    }

    double samplesPerStep() const { return tamzo::sequencer::samplesPerStepFor (tamzo::sequencer::makeBarGrid (4, 4), tempo, rate); }

    // Plays up to the given sample in blocks of blockSize, the last one shorter when needed.
    void playUntil (long long sample, int blockSize)
    {
        while (runner->samplesRun() < sample)
            block ((int) std::min<long long> (blockSize, sample - runner->samplesRun()));
    }

    void block (int size)
    {
        if (transport == Transport::host)
            host.info.setPpqPosition (hostPpq);
        const auto hits = runner->runBlock (size);
        triggers.insert (triggers.end(), hits.begin(), hits.end());
        hostPpq += size / rate * tempo / 60.0;
    }

    std::vector<RecordedTrigger> sortedTriggers() const
    {
        auto sorted = triggers;
        std::sort (sorted.begin(), sorted.end(), [] (const RecordedTrigger& a, const RecordedTrigger& b)
                   { return std::tie (a.position, a.voice, a.step) < std::tie (b.position, b.voice, b.step); });
        return sorted;
    }

    const double rate, tempo;
    const Transport transport;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<BlockRunner> runner;
    tamzo::test::FakePlayHead host;
    double hostPpq = 0.0;
    std::vector<RecordedTrigger> triggers;
};

bool sameHitWithinOneSample (const RecordedTrigger& live, const Processor::TriggerEvent& exported)
{
    return live.voice == exported.voice && live.step == exported.step && std::abs (live.position - exported.sampleOffset) <= 1
        && live.velocity == exported.velocity && live.pitch == exported.pitch;
}

class SequencerTiming : public tamzo::test::ProcessorTest
{
};
} // namespace

//==============================================================================
TEST_F (SequencerTiming, EveryTriggerLandsOnTheSameSampleWhateverTheBlockSizeAndWhereTheExportPutsIt)
{
    constexpr double rate = 8000.0, bpm = 233.0;   // 515.02 samples a step: a short pass, many blocks
    const auto grid = tamzo::sequencer::makeBarGrid (4, 4);
    const auto samplesPerStep = tamzo::sequencer::samplesPerStepFor (grid, bpm, rate);
    const auto passEnd = (long long) std::ceil (16 * samplesPerStep);   // where global step 16 fires

    for (const auto transport : { Transport::internal, Transport::host })
        for (const auto swing : { 0.0f, 0.25f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (nameOf (transport)) + ", swing " + juce::String (swing));

            const auto pattern = tamzo::test::makePolymetricPattern();

            // Matched lane by lane: hits a sample apart may swap places between lanes.
            std::vector<Processor::TriggerEvent> exported;
            tamzo::engine::collectPatternRenderEvents (pattern, swing, grid, samplesPerStep, -1, exported);
            std::sort (exported.begin(), exported.end(), [] (const auto& a, const auto& b)
                       { return std::tie (a.voice, a.step, a.sampleOffset) < std::tie (b.voice, b.step, b.sampleOffset); });

            std::vector<RecordedTrigger> reference;
            TimedRun run (rate, bpm, transport);
            for (const auto blockSize : { 1, 7, 32, 64, 512, 4096 })
            {
                run.restart();
                editLiveState (*run.processor, [&] (Processor& p)
                {
                    p.pattern = pattern;
                    p.swing = swing;
                });

                // One pass of the global count, as the export renders it: the pattern empties where
                // the next pass would begin, and the last hits ring out after it.
                run.playUntil (passEnd, blockSize);
                editLiveState (*run.processor, [] (Processor& p)
                {
                    for (auto& lane : p.pattern.lanes)
                        for (auto& step : lane.steps)
                            step.active = false;
                });
                run.playUntil (passEnd + (long long) (2 * samplesPerStep), blockSize);

                const auto triggers = run.sortedTriggers();
                if (reference.empty())
                {
                    reference = triggers;
                    auto byLane = triggers;
                    std::sort (byLane.begin(), byLane.end(), [] (const auto& a, const auto& b)
                               { return std::tie (a.voice, a.step, a.position) < std::tie (b.voice, b.step, b.position); });
                    ASSERT_EQ (byLane.size(), exported.size());
                    for (size_t i = 0; i < byLane.size(); ++i)
                        EXPECT_TRUE (sameHitWithinOneSample (byLane[i], exported[i]))
                            << "hit " << i << ": live voice " << byLane[i].voice << " step " << byLane[i].step << " at "
                            << byLane[i].position << ", export voice " << exported[i].voice << " step "
                            << exported[i].step << " at " << exported[i].sampleOffset;
                    continue;
                }

                ASSERT_EQ (triggers.size(), reference.size()) << "block size " << blockSize;
                for (size_t i = 0; i < triggers.size(); ++i)
                    ASSERT_EQ (triggers[i], reference[i]) << "block size " << blockSize << ", trigger " << i << " at "
                                                          << reference[i].position;
            }
        }
}

TEST_F (SequencerTiming, DefaultSwingPullsTheOpenHatEarlyByTheSameSamplesInEveryBlockSize)
{
    // Swing 0 moves the open hat's odd steps 0.92 of half a step early: step 7 (grid 38588)
    // starts at 36052.
    for (const auto blockSize : { 32, 64, 512, 4096 })
    {
        TimedRun run (44100.0, 120.0, Transport::internal);
        editLiveState (*run.processor, [] (Processor& p)
        {
            p.swing = 0.0f;
            p.pattern.lanes[3].steps[7].active = true;
        });
        run.playUntil (40000, blockSize);

        ASSERT_EQ (run.triggers.size(), 1u) << "block size " << blockSize;
        EXPECT_EQ (run.triggers[0].position, 36052) << "block size " << blockSize;
        EXPECT_EQ (run.triggers[0].step, 7);
    }
}

TEST_F (SequencerTiming, HostBlocksOfAnyAlignmentLoseNoStep)
{
    struct Case
    {
        double rate, bpm;
    };
    // 2756.25 samples a step puts step starts on and between samples; 1313.87 anywhere.
    constexpr Case cases[] = { { 22050.0, 120.0 }, { 12000.0, 137.0 } };
    constexpr int blockSize = 37;

    for (const auto& c : cases)
    {
        TimedRun run (c.rate, c.bpm, Transport::host);
        editLiveState (*run.processor, [] (Processor& p)
        {
            for (int s = 0; s < 16; ++s)
                p.pattern.lanes[1].steps[(size_t) s].active = true;
        });

        for (int alignment = 0; alignment < blockSize; ++alignment)
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM, first block "
                          + juce::String (alignment));
            run.restart();

            // Global steps 0 .. 8, then half a step more.
            const auto z = run.samplesPerStep();
            if (alignment > 0)
                run.block (alignment);
            run.playUntil ((long long) (8.5 * z), blockSize);

            std::vector<long long> fired, expected;
            for (const auto& t : run.triggers)
            {
                const auto k = (long long) std::llround ((double) t.position / z);
                EXPECT_LE (std::abs ((double) t.position - (double) k * z), 1.0) << "step " << k << " at " << t.position;
                EXPECT_EQ (t.step, (int) (k % 16));
                fired.push_back (k);
            }
            for (long long k = 0; k < 9; ++k)
                expected.push_back (k);
            EXPECT_EQ (fired, expected);
        }
    }
}

//==============================================================================
// The early steps around a host's jumps: all four lanes play every step, the open hat (weight
// 0.92) pulled 2536 samples early by swing 0, the kick (0.58) 1599, the snare (0.68) 1874; the
// crash (0.60) is on step 7 only. 44.1 kHz, 120 BPM, blocks of 512.
class HostJumps : public SequencerTiming
{
protected:
    static constexpr double z = 5512.5;

    void SetUp() override
    {
        run = std::make_unique<TimedRun> (44100.0, 120.0, Transport::host);
        editLiveState (*run->processor, [] (Processor& p)
        {
            p.swing = 0.0f;
            for (int s = 0; s < 16; ++s)
                for (auto lane : { 0, 1, 3 })
                    p.pattern.lanes[(size_t) lane].steps[(size_t) s].active = true;
            p.pattern.lanes[8].steps[7].active = true;
        });
    }

    // Where the hits of global step k belong when the host's ppq 0 lies at sample origin: the
    // clock plays a step on the first sample at or after its start.
    static std::vector<std::pair<int, long long>> expectedHits (double origin, int k)
    {
        const auto grid = std::ceil (origin + k * z);
        const auto grid16 = tamzo::sequencer::makeBarGrid (4, 4);
        const auto swing = tamzo::sequencer::makeSwingTiming (grid16, z, 0.0f);
        std::vector<std::pair<int, long long>> hits;
        for (auto lane : { 0, 1, 3 })
            hits.emplace_back (lane, tamzo::sequencer::roundHalfEven (grid + tamzo::sequencer::swingShiftFor (swing, lane, k % 16)));
        if (k % 16 == 7)
            hits.emplace_back (8, tamzo::sequencer::roundHalfEven (grid + tamzo::sequencer::swingShiftFor (swing, 8, 7)));
        std::sort (hits.begin(), hits.end());
        return hits;
    }

    std::vector<std::pair<int, long long>> hitsBetween (long long from, long long to) const
    {
        std::vector<std::pair<int, long long>> hits;
        for (const auto& t : run->triggers)
            if (t.position >= from && t.position < to)
                hits.emplace_back (t.voice, t.position);
        std::sort (hits.begin(), hits.end());
        return hits;
    }

    static std::vector<std::pair<int, long long>> merged (std::initializer_list<std::vector<std::pair<int, long long>>> parts)
    {
        std::vector<std::pair<int, long long>> all;
        for (const auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        std::sort (all.begin(), all.end());
        return all;
    }

    std::unique_ptr<TimedRun> run;
};

TEST_F (HostJumps, EarlyLanesPlayedAheadOfAStepAreNotPlayedAgainWhenItComes)
{
    // Step 7's early lanes sound in the blocks before 38588, the rest of it at its grid time.
    run->playUntil (45 * 1024, 512);
    auto expected = merged ({ expectedHits (0, 0), expectedHits (0, 1), expectedHits (0, 2), expectedHits (0, 3),
                              expectedHits (0, 4), expectedHits (0, 5), expectedHits (0, 6), expectedHits (0, 7),
                              expectedHits (0, 8) });
    expected.erase (std::remove_if (expected.begin(), expected.end(), [] (const auto& h) { return h.second >= 45 * 1024; }),
                    expected.end());
    EXPECT_EQ (hitsBetween (0, 45 * 1024), expected);
}

TEST_F (HostJumps, AJumpBackAfterEarlyLanesPlaysTheStepsAgainWhole)
{
    // To the bar's start, and (a short loop) to just before step 7 itself.
    for (const auto targetStep : { 0.0, 6.5 })
    {
        SetUp();
        SCOPED_TRACE ("back to step " + juce::String (targetStep));

        // Blocks 70 and 71 play step 7's open hat and snare ahead; at 36864 the host jumps.
        run->playUntil (36864, 512);
        auto playedAhead = expectedHits (0, 7);
        playedAhead.erase (std::remove_if (playedAhead.begin(), playedAhead.end(), [] (const auto& h) { return h.second >= 36864; }),
                           playedAhead.end());
        ASSERT_EQ (playedAhead.size(), 2u) << "the open hat and the snare";
        ASSERT_EQ (hitsBetween (36000, 36864), playedAhead);

        run->hostPpq = targetStep * 0.25;
        run->playUntil (36864 + 45056, 512);

        // After the jump: every step from the target to step 7 again, each lane once, step 7 whole.
        const auto origin = 36864.0 - targetStep * z;
        std::vector<std::pair<int, long long>> expected;
        for (auto k = (int) std::ceil (targetStep); k <= 7; ++k)
            expected = merged ({ expected, expectedHits (origin, k) });
        auto last = 0ll;
        for (const auto& h : expected)
            last = std::max (last, h.second);
        EXPECT_EQ (hitsBetween (36864, last + 1), expected);
    }
}

TEST_F (HostJumps, AJumpForwardToTheSameStepOfAnotherBarPlaysItWhole)
{
    run->playUntil (36864, 512);

    // Half a step before step 23 (step 7 of the second bar): its early lanes fall in this block,
    // where step 7's early lanes of the first bar were just played.
    run->hostPpq = 22.5 * 0.25;
    run->playUntil (36864 + 12288, 512);

    std::vector<std::pair<int, long long>> steps23And24;
    for (const auto& t : run->triggers)
        if (t.position >= 36864 && (t.step == 7 || t.step == 8))
            steps23And24.emplace_back (t.voice, t.position);
    std::sort (steps23And24.begin(), steps23And24.end());

    const auto origin = 36864.0 - 22.5 * z;   // where ppq 0 would lie
    EXPECT_EQ (steps23And24, merged ({ expectedHits (origin, 23), expectedHits (origin, 24) }));
}

TEST_F (HostJumps, ATempoChangeAfterEarlyLanesNeitherRepeatsNorLosesThem)
{
    for (const auto newTempo : { 100.0, 60.0 })   // 60 is a jump by the host-position rules
    {
        SetUp();
        SCOPED_TRACE (juce::String (newTempo) + " BPM");
        run->playUntil (36864, 512);

        run->host.info.setBpm (newTempo);
        const auto ppqAtChange = run->hostPpq;
        auto ppq = ppqAtChange;
        std::vector<RecordedTrigger> after;
        for (int b = 0; b < 40; ++b)
        {
            run->host.info.setPpqPosition (ppq);
            const auto hits = run->runner->runBlock (512);
            after.insert (after.end(), hits.begin(), hits.end());
            ppq += 512 / 44100.0 * newTempo / 60.0;
        }

        // Step 7: the open hat and the snare played ahead, the kick and the crash at their new
        // times; then step 8 with every lane.
        std::vector<std::pair<int, int>> steps;
        for (const auto& t : after)
            if (t.step <= 8)
                steps.emplace_back (t.step, t.voice);
        std::sort (steps.begin(), steps.end());
        EXPECT_EQ (steps, (std::vector<std::pair<int, int>> { { 7, 0 }, { 7, 8 }, { 8, 0 }, { 8, 1 }, { 8, 3 } }));

        // Step 7's kick at its new grid time, shifted by the new step length.
        const auto newZ = 44100.0 * 60.0 / newTempo / 4.0;
        const auto grid = 36864.0 + (7.0 - ppqAtChange / 0.25) * newZ;
        for (const auto& t : after)
        {
            if (t.step == 7 && t.voice == 0)
            {
                EXPECT_NEAR ((double) t.position, grid - 0.58 * 0.5 * newZ, 1.5);
            }
        }
    }
}

//==============================================================================
TEST_F (SequencerTiming, ARewindWithTheLockBusyWaitsForTheStateItCameWith)
{
    TimedRun run (44100.0, 120.0, Transport::internal);
    editLiveState (*run.processor, [] (Processor& p)
    {
        for (int s = 0; s < 16; ++s)
            p.pattern.lanes[0].steps[(size_t) s].active = true;
    });
    run.playUntil (2048, 512);   // step 0 fired; step 1 is at 5513

    // Reset empties the pattern and rewinds; the next block cannot get the lock.
    run.processor->resetPattern();
    run.triggers.clear();
    run.processor->stateLock.enter();
    run.block (512);
    run.processor->stateLock.exit();
    EXPECT_TRUE (run.triggers.empty()) << "the old pattern's step 0 is not played from the cache";

    run.playUntil (2 * 5513 + 2048, 512);
    EXPECT_TRUE (run.triggers.empty());
}

TEST_F (SequencerTiming, AStartWithTheLockBusyPlaysTheStateItCameWith)
{
    TimedRun run (44100.0, 120.0, Transport::internal);
    editLiveState (*run.processor, [] (Processor& p) { p.pattern.lanes[0].steps[0].active = true; });
    run.playUntil (1024, 512);
    run.processor->setInternalTransportPlaying (false);
    run.playUntil (2048, 512);

    // A new pattern and a start; the next block cannot get the lock.
    editLiveState (*run.processor, [] (Processor& p)
    {
        p.pattern.lanes[0].steps[0].active = false;
        p.pattern.lanes[1].steps[0].active = true;
    });
    run.processor->setInternalTransportPlaying (true);
    run.triggers.clear();
    run.processor->stateLock.enter();
    run.block (512);
    run.processor->stateLock.exit();
    EXPECT_TRUE (run.triggers.empty());

    run.block (512);
    ASSERT_EQ (run.triggers.size(), 1u);
    EXPECT_EQ (run.triggers[0].voice, 1);
    EXPECT_EQ (run.triggers[0].position, 2560);
}
