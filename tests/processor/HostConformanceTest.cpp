// What a strict plug-in validator asks of the processor, under the conditions hosts create.
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <thread>

namespace
{
using tamzo::test::makeProcessor;

class HostConformance : public tamzo::test::ProcessorTest
{
};

juce::MemoryBlock stateOf (PLOVEKAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Outputs a host would reject: non-finite samples, and denormals that cost CPU downstream.
int countBadSamples (const juce::AudioBuffer<float>& buffer)
{
    int bad = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (ch, i);
            // Zero is let through explicitly because it also lies below FLT_MIN, the smallest
            // normal float. So 1.0e-39f counts as bad, 0.0f does not.
            if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < FLT_MIN))
                ++bad;
        }
    return bad;
}

void startInternalTransport (PLOVEKAudioProcessor& p)
{
    // The flag belongs to the state that stateLock guards. The lock ends with this function,
    // before the caller goes on to process blocks.
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    p.transportPlaying = true;
}

void setAllParametersAtRandom (PLOVEKAudioProcessor& p, juce::Random& random)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// There is nothing to compare here: the test passes when four instances in a row can be built,
// prepared, run for one block, released and destroyed.
TEST_F (HostConformance, OpensAndClosesRepeatedly)
{
    for (int round = 0; round < 4; ++round)
    {
        auto p = makeProcessor();
        p->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        p->releaseResources();
    }
}

TEST_F (HostConformance, RunsAtEveryRateAndBlockSize)
{
    auto p = makeProcessor();
    startInternalTransport (*p);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 17, 64, 512, 4096 })
        {
            p->prepareToPlay (rate, blockSize);
            juce::MidiBuffer midi;

            // Hosts send shorter, longer (twice the prepared size) and empty blocks.
            for (int length : { blockSize, blockSize * 2, 0, std::max (1, blockSize / 3) })
            {
                // Runs about 8192 samples at each length: 481 blocks of 17, one block of 8192. The
                // inner max avoids dividing by zero for the empty length, which therefore gets
                // 8192 empty blocks.
                const int blocks = std::max (1, 8192 / std::max (length, 1));
                for (int b = 0; b < blocks; ++b)
                {
                    juce::AudioBuffer<float> buffer (2, length);
                    p->processBlock (buffer, midi);
                    ASSERT_EQ (countBadSamples (buffer), 0) << rate << " Hz, block " << length;
                    // The buffer goes in empty, so an event found here was written by the
                    // processor.
                    ASSERT_TRUE (midi.isEmpty());
                }
            }
            p->releaseResources();
        }
}

TEST_F (HostConformance, RestoringItsOwnStateGivesTheSameBlob)
{
    auto first = makeProcessor();
    const auto saved = stateOf (*first);
    // Without a minimum size, two empty blobs would compare equal and the test would prove
    // nothing.
    ASSERT_GT (saved.getSize(), 8u);

    auto second = makeProcessor();
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*second), saved);

    // Restoring into the instance that made the blob must change nothing either, not just
    // restoring into a fresh one.
    first->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*first), saved);
}

// A strict validator's round trip: random values on every parameter, save at once (nothing
// settles the source first), restore into a new instance, compare every parameter and the blobs.
TEST_F (HostConformance, EveryParameterAndTheBlobComeBackAfterARandomSessionIsRestored)
{
    // The parity of the seed picks the path: 20261216 and 1234 process one block before the save,
    // while 7 saves straight after the parameter writes.
    for (const juce::int64 seed : { 20261216, 7, 1234 })
    {
        juce::Random random (seed);
        auto source = makeProcessor();
        source->prepareToPlay (44100.0, 256);
        setAllParametersAtRandom (*source, random);

        // Half the runs let the audio thread take the changes before the save.
        if (seed % 2 == 0)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            source->processBlock (buffer, midi);
        }

        const auto saved = stateOf (*source);
        auto restored = makeProcessor();
        restored->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto& a = source->getParameters();
        const auto& b = restored->getParameters();
        ASSERT_EQ (a.size(), b.size());
        int mismatches = 0;
        for (int i = 0; i < a.size(); ++i)
        {
            // A switch keeps whatever value the host wrote; hosts read it as on or off.
            const auto same = a[i]->isBoolean() ? (a[i]->getValue() >= 0.5f) == (b[i]->getValue() >= 0.5f)
                                                : a[i]->getValue() == b[i]->getValue();
            // The count goes up on every mismatch, but only the first 40 are printed. The
            // expectation after the loop therefore still reports the full total.
            if (! same && ++mismatches <= 40)
                ADD_FAILURE() << "seed " << seed << ": " << a[i]->getName (64) << " was " << a[i]->getValue()
                              << ", came back as " << b[i]->getValue();
        }
        EXPECT_EQ (mismatches, 0) << "seed " << seed;
        EXPECT_TRUE (stateOf (*restored) == saved) << "seed " << seed;
    }
}

TEST_F (HostConformance, AutomationFromAnotherThreadWhileAudioRuns)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 128);
    startInternalTransport (*p);

    std::atomic<bool> done { false };
    std::atomic<int> badSamples { 0 };
    std::atomic<int> blocks { 0 };

    // From here to the join nothing may leave the test early, since destroying a joinable
    // std::thread ends the program. The thread therefore only counts bad samples, and the
    // expectation waits until it has been joined.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 3);
            p->processBlock (buffer, midi);
            badSamples += countBadSamples (buffer);
            ++blocks;
        }
    });

    juce::Random random (7);
    const auto& parameters = p->getParameters();
    for (int round = 0; round < 3; ++round)
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());

    // The parameter writes can finish before the audio thread has done much, so the test holds on
    // until 200 blocks have been processed, those that ran during the writes included.
    while (blocks.load() < 200)
        std::this_thread::yield();
    done = true;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
}

TEST_F (HostConformance, RandomAutomationNeverProducesBadSamples)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 480);
    startInternalTransport (*p);

    juce::Random random (99);
    juce::AudioBuffer<float> buffer (2, 480);
    for (int block = 0; block < 400; ++block)
    {
        // Each random setting stays for 20 blocks of 480 samples, 0.2 s at 48 kHz, so slower
        // effects of a jump get time to show. The 400 blocks cover 20 settings.
        if (block % 20 == 0)
            setAllParametersAtRandom (*p, random);

        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        ASSERT_EQ (countBadSamples (buffer), 0) << "block " << block;
    }
}

TEST_F (HostConformance, RandomAutomationNeitherAllocatesNorFreesOnTheAudioThread)
{
    if (! tamzo::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    startInternalTransport (*p);

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    long allocations = 0, frees = 0;

    for (int block = 0; block < 300; ++block)
    {
        if (block % 10 == 0)
            setAllParametersAtRandom (*p, random);

        midi.clear();
        // The note moves one sample later with each block and wraps after 256, so block 255 has it
        // on the last sample and block 256 on the first again.
        midi.addEvent (juce::MidiMessage::noteOn (1, 42, (juce::uint8) 90), block % 256);

        // Counting starts only after the parameters and the note have been written, because those
        // steps may allocate. The counter lives for one iteration, and its totals are added up
        // outside the processor.
        const tamzo::test::ScopedAllocationCounter counter;
        p->processBlock (buffer, midi);
        allocations += counter.allocations();
        frees += counter.frees();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

TEST_F (HostConformance, EveryParameterConvertsToTextAndBack)
{
    auto p = makeProcessor();
    for (auto* parameter : p->getParameters())
    {
        for (float v : { 0.0f, 0.25f, 0.5f, 0.999f, 1.0f })
        {
            const auto text = parameter->getText (v, 1024);
            const auto back = parameter->getValueForText (text);
            // Only the range is checked, not that v comes back: the text may be rounded, and a
            // switch or a choice has fewer values than the five tried here.
            EXPECT_TRUE (back >= 0.0f && back <= 1.0f) << parameter->getName (64) << " '" << text << "'";
        }
        // The results are ignored on purpose; text without a usable value only has to be survived.
        parameter->getValueForText ("");
        parameter->getValueForText ("not a value");
    }
}

TEST_F (HostConformance, ClapSpreadTextRules)
{
    auto p = makeProcessor();
    int found = 0;
    for (auto* parameter : p->getParameters())
    {
        if (! parameter->getName (64).endsWith ("Clap Spread"))
            continue;
        // Counted so that a renamed parameter cannot turn the loop into a test of nothing; nine
        // matches are required below.
        ++found;
        EXPECT_EQ (parameter->getText (0.25f, 1024), "25%");
        EXPECT_FLOAT_EQ (parameter->getValueForText ("42%"), 0.42f);
        // A minus sign is disregarded, so "-30" reads as 30 percent. Numbers above 100 stop at
        // 1.0, and text without a number gives 0.
        EXPECT_FLOAT_EQ (parameter->getValueForText ("-30"), 0.3f);
        EXPECT_FLOAT_EQ (parameter->getValueForText ("150"), 1.0f);
        EXPECT_FLOAT_EQ (parameter->getValueForText ("none"), 0.0f);
    }
    EXPECT_EQ (found, 9);
}

TEST_F (HostConformance, ParameterIdsSurviveThirtyOneBitHashing)
{
    auto p = makeProcessor();
    std::set<juce::uint32> hashes;
    std::set<juce::String> ids;
    for (auto* parameter : p->getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr);
        ids.insert (withId->paramID);
        // insert reports false when the hash is already in the set. The mask drops the top bit, so
        // two ids whose hashes differ only there would fail as well.
        EXPECT_TRUE (hashes.insert ((juce::uint32) withId->paramID.hashCode() & 0x7fffffffu).second) << withId->paramID;
    }
    // Pins the number of distinct ids, so adding or removing a parameter means changing this
    // figure deliberately.
    EXPECT_EQ (ids.size(), 2086u);
}
} // namespace
