/*
 * Runs processBlock under an allocation counter and expects zero allocations and zero frees on the
 * calling thread: with a busy pattern, MIDI and a contended lock, with a flood of hits, and with
 * an armed editor wake signal. Patterns, MIDI and requests are set up before runCounted, so that
 * just the callback falls inside the counted scope, and its totals add up over the blocks of a
 * test. The final test checks the counter itself, since a zero proves nothing if the counter
 * misses allocations.
 */
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Processor = PLOVEKAudioProcessor;
using tamzo::test::editLiveState;

class AudioAllocation : public tamzo::test::ProcessorTest
{
protected:
    void SetUp() override
    {
        // Skipping here leaves processor null, which is fine because GoogleTest does not run the
        // body of a test skipped in SetUp.
        if (! tamzo::test::ScopedAllocationCounter::isAvailable())
            GTEST_SKIP() << "allocations cannot be counted in this build";

        processor = tamzo::test::makeProcessor();
        processor->prepareToPlay (44100.0, 512);
    }

    // Runs one block and adds whatever it allocated or freed to the totals.
    void runCounted (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        // Counting starts here and is read before the scope ends; the caller has already built the
        // buffer and the messages.
        const tamzo::test::ScopedAllocationCounter counter;
        processor->processBlock (buffer, midi);
        allocations += counter.allocations();
        frees += counter.frees();
    }

    std::unique_ptr<Processor> processor;
    long allocations = 0;
    long frees = 0;
};

// A busy pattern: every lane plays, with rolls of up to 16 hits carried across blocks.
Processor::Pattern makeBusyPattern()
{
    auto pattern = tamzo::test::makeEmptyPattern();
    for (int lane = 0; lane < 9; ++lane)
        for (int step = 0; step < 16; ++step)
        {
            auto& s = pattern.lanes[(size_t) lane].steps[(size_t) step];
            s.active = (step + lane) % 2 == 0;
            // Steps 0, 4, 8 and 12 get 16 and steps 3, 6, 9 and 15 get 3; step 12 meets both
            // conditions and the first one wins.
            s.rollDivision = step % 4 == 0 ? 16 : (step % 3 == 0 ? 3 : 1);
            s.rollGlueLength = step % 8 == 0 ? 2 : 1;
            s.rollTiming = Processor::StepData::RollTiming::swing;
        }
    pattern.lanes[5].activeLength = 12;
    pattern.lanes[6].activeLength = 5;
    return pattern;
}

TEST_F (AudioAllocation, ProcessBlockNeitherAllocatesNorFrees)
{
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern = makeBusyPattern();
        p.swing = 0.8f;
    });
    processor->setInternalTransportPlaying (true);

    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<juce::MidiBuffer> midiBlocks (64);
    for (size_t b = 0; b < midiBlocks.size(); ++b)
    {
        midiBlocks[b].ensureSize (4096);
        // For b = 40 this is note 48, on at sample 280 and off at 520 - 512 = 8, so an off can
        // precede its on.
        midiBlocks[b].addEvent (juce::MidiMessage::noteOn (1, 36 + (int) b % 14, (juce::uint8) 100), (int) (b * 7) % 512);
        midiBlocks[b].addEvent (juce::MidiMessage::noteOff (1, 36 + (int) b % 14), (int) (b * 13) % 512);
        midiBlocks[b].addEvent (juce::MidiMessage::controllerEvent (1, 74, (int) b), 100);
    }

    for (size_t b = 0; b < midiBlocks.size(); ++b)
    {
        // Halfway through the sequencer hands over to MIDI mode.
        if (b == 32)
            processor->setSequencerMode (1);

        if (b % 5 == 0)
            for (auto& request : processor->laneAuditionRequests)
                request.pendingCount.fetch_add (3);

        if (b % 7 == 0)
            processor->parameterValueChanged (0, 0.5f);

        // Every third block the GUI is in the middle of an edit.
        const auto busy = b % 3 == 1;
        // The lock is held by the same thread that runs the block, and juce::SpinLock is not
        // re-entrant. A callback that waited for it would hang here instead of failing.
        if (busy)
            processor->stateLock.enter();

        runCounted (buffer, midiBlocks[b]);

        if (busy)
            processor->stateLock.exit();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    // Guards against passing without work: in the last block, b = 63, note 43 arrives at sample
    // 441 in MIDI mode.
    EXPECT_FALSE (processor->triggerEvents.empty());
}

TEST_F (AudioAllocation, FullEventListsDropHitsInsteadOfGrowing)
{
    editLiveState (*processor, [] (Processor& p)
    {
        p.pattern = makeBusyPattern();
        // At 1000 BPM a beat lasts 2646 samples at 44100 Hz, so one block of 4096 spans about one
        // and a half beats.
        p.internalTempoBpm = 1000.0;
    });
    processor->setInternalTransportPlaying (true);

    // Far more auditions than the event list holds.
    for (auto& request : processor->laneAuditionRequests)
        request.pendingCount.store (1000);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
        runCounted (buffer, midi);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_LE (processor->triggerEvents.size(), processor->triggerEvents.capacity());
    // Pins the reserved room, so a smaller reservation fails here even if no block allocates.
    EXPECT_GE (processor->triggerEvents.capacity(), 4096u);
}

TEST_F (AudioAllocation, ABlockThatWakesASleepingEditorNeitherAllocatesNorFrees)
{
    processor->editorWake.arm (tamzo::EditorWakeSignal::everything);
    // This audition supplies the hit that has to disarm the levels flag inside the counted block.
    processor->laneAuditionRequests[0].pendingCount.store (1);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    runCounted (buffer, midi);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_FALSE (processor->editorWake.isArmed (tamzo::EditorWakeSignal::levels)) << "the hit woke the meter";
}

// Keeps the optimiser from removing allocations whose results are never used.
void* volatile escaped = nullptr;

TEST (AllocationCounter, CountsThisThreadsAllocationsInsideTheScope)
{
    if (! tamzo::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    long allocations = 0, frees = 0, otherThread = 0;
    {
        const tamzo::test::ScopedAllocationCounter counter;
        auto inside = std::make_unique<int> (1);
        escaped = inside.get();
        juce::HeapBlock<char> block (100);   // JUCE allocates with malloc
        escaped = block.get();
        inside.reset();

        std::thread other ([] { escaped = new int (3); delete (int*) escaped; });
        other.join();   // the thread's own allocations are not counted, its creation is

        // Read while block is still alive, so the one certain free is inside.reset(). Creating the
        // thread may add to both totals, hence the lower bounds.
        allocations = counter.allocations();
        frees = counter.frees();
    }

    {
        // A new scope must start from zero and not carry over the totals of the previous one.
        const tamzo::test::ScopedAllocationCounter counter;
        otherThread = counter.allocations();
    }

    EXPECT_GE (allocations, 2);
    EXPECT_GE (frees, 1);
    EXPECT_EQ (otherThread, 0);
}
} // namespace
