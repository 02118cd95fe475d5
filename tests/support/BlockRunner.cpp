#include "support/BlockRunner.h"

namespace tamzo::test
{
BlockRunner::BlockRunner (PLOVEKAudioProcessor& processorToRun, int numChannels)
    : processor (processorToRun), buffer (numChannels, 4096)
{
}

std::vector<RecordedTrigger> BlockRunner::runBlock (int blockSize, juce::MidiBuffer& midi)
{
    if (buffer.getNumSamples() < blockSize)
        buffer.setSize (buffer.getNumChannels(), blockSize);

    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), blockSize);
    processor.processBlock (block, midi);

    std::vector<RecordedTrigger> triggers;
    for (const auto& event : processor.triggerEvents)
        triggers.push_back ({ position + std::clamp (event.sampleOffset, 0, blockSize),
                              event.voice, event.step, event.velocity, event.pitch });

    position += blockSize;
    return triggers;
}

std::vector<RecordedTrigger> BlockRunner::runBlock (int blockSize)
{
    emptyMidi.clear();
    return runBlock (blockSize, emptyMidi);
}

std::vector<RecordedTrigger> BlockRunner::run (long long totalSamples, int blockSize)
{
    std::vector<RecordedTrigger> all;
    for (long long done = 0; done < totalSamples;)
    {
        const auto size = (int) std::min<long long> (blockSize, totalSamples - done);
        const auto block = runBlock (size);
        all.insert (all.end(), block.begin(), block.end());
        done += size;
    }
    return all;
}

PLOVEKAudioProcessor::Pattern makeEmptyPattern (int laneLength)
{
    PLOVEKAudioProcessor::Pattern pattern;
    for (auto& lane : pattern.lanes)
        lane.activeLength = laneLength;
    return pattern;
}
} // namespace tamzo::test
