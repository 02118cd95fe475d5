#pragma once

#include "processor/PluginProcessor.h"

#include <vector>

namespace tamzo::test
{
// A trigger as the voices hear it: at its absolute sample position since the run began.
struct RecordedTrigger
{
    long long position = 0;
    int voice = 0;
    int step = 0;
    float velocity = 0.0f;
    float pitch = 0.0f;

    bool operator== (const RecordedTrigger& other) const
    {
        return position == other.position && voice == other.voice && step == other.step
            && velocity == other.velocity && pitch == other.pitch;
    }
};

// Drives a prepared processor block by block and records the trigger events each block produced.
class BlockRunner
{
public:
    explicit BlockRunner (PLOVEKAudioProcessor& processorToRun, int numChannels = 2);

    // Runs one block of the given size with the given MIDI; returns the block's triggers.
    std::vector<RecordedTrigger> runBlock (int blockSize, juce::MidiBuffer& midi);
    std::vector<RecordedTrigger> runBlock (int blockSize);

    // Runs totalSamples in blocks of blockSize (the last one shorter) and returns every trigger.
    std::vector<RecordedTrigger> run (long long totalSamples, int blockSize);

    long long samplesRun() const { return position; }
    const juce::AudioBuffer<float>& lastBlock() const { return buffer; }

private:
    PLOVEKAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer emptyMidi;
    long long position = 0;
};

// Sets up the live state under the processor's lock.
template <typename Edit>
void editLiveState (PLOVEKAudioProcessor& processor, Edit&& edit)
{
    const juce::SpinLock::ScopedLockType lock (processor.stateLock);
    edit (processor);
}

// A pattern with nothing active, every lane at the given length, one bar.
PLOVEKAudioProcessor::Pattern makeEmptyPattern (int laneLength = 16);

// One bar whose lanes of 16, 12 and 5 steps carry rolls, swung rolls and glued steps, several
// of them on swung steps: everything that crosses block boundaries.
PLOVEKAudioProcessor::Pattern makePolymetricPattern();

// A play head that reports what the test sets.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};
} // namespace tamzo::test
