/*
 * Feeds a processor with blocks of chosen sizes and collects its triggers on one continuous
 * timeline, so that runs with different block sizes can be compared. Every run ends up in the
 * single-block call, which processes, reads the trigger events and then advances the position. The
 * pattern builders supply the steps to play: an empty pattern, and a dense one with lanes of
 * unequal length.
 */
#include "support/BlockRunner.h"

namespace tamzo::test
{
BlockRunner::BlockRunner (PLOVEKAudioProcessor& processorToRun, int numChannels)
    : processor (processorToRun), buffer (numChannels, 4096)
{
}

std::vector<RecordedTrigger> BlockRunner::runBlock (int blockSize, juce::MidiBuffer& midi)
{
    // The buffer only grows, so after a short block it holds more samples than that block
    // produced.
    if (buffer.getNumSamples() < blockSize)
        buffer.setSize (buffer.getNumChannels(), blockSize);

    // A view on the same channel memory with exactly blockSize samples; the output lands in
    // `buffer` without a copy.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), blockSize);
    processor.processBlock (block, midi);

    std::vector<RecordedTrigger> triggers;
    // `position` is still the start of this block: at 4096, an offset of 100 is recorded as 4196.
    // Offsets outside the block are pulled to its edges.
    for (const auto& event : processor.triggerEvents)
        triggers.push_back ({ position + std::clamp (event.sampleOffset, 0, blockSize),
                              event.voice, event.step, event.velocity, event.pitch });

    position += blockSize;
    return triggers;
}

std::vector<RecordedTrigger> BlockRunner::runBlock (int blockSize)
{
    // processBlock takes the MIDI buffer by reference and may write to it, so it is emptied before
    // each use.
    emptyMidi.clear();
    return runBlock (blockSize, emptyMidi);
}

std::vector<RecordedTrigger> BlockRunner::run (long long totalSamples, int blockSize)
{
    std::vector<RecordedTrigger> all;
    for (long long done = 0; done < totalSamples;)
    {
        // 1000 samples in blocks of 512 run as 512 and 488. blockSize must be above 0, or the loop
        // would not advance.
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

PLOVEKAudioProcessor::Pattern makePolymetricPattern()
{
    // Lanes not given a length below keep 16 steps. The lengths 16, 12 and 5 first share a
    // multiple at 240 steps.
    auto pattern = makeEmptyPattern();
    using RollTiming = PLOVEKAudioProcessor::StepData::RollTiming;

    auto& kick = pattern.lanes[0];   // 16 steps
    for (auto s : { 0, 3, 5, 6, 8, 11, 13, 14 })
        kick.steps[(size_t) s].active = true;
    kick.steps[6].rollDivision = 3;
    kick.steps[6].rollGlueLength = 2;
    kick.steps[13].rollDivision = 2;

    auto& hat = pattern.lanes[2];    // 12 steps
    hat.activeLength = 12;
    for (int s = 0; s < 12; ++s)
    {
        hat.steps[(size_t) s].active = true;
        // Velocity climbs from 0.3 to 0.85, so every hat step has a value of its own.
        hat.steps[(size_t) s].velocity = 0.3f + 0.05f * (float) s;
    }
    hat.steps[5].rollDivision = 16;
    hat.steps[5].rollTiming = RollTiming::swing;
    hat.steps[7].rollDivision = 4;
    hat.steps[7].rollGlueLength = 2;
    hat.steps[9].rollDivision = 6;
    hat.steps[9].rollGlueLength = 3;

    auto& openHat = pattern.lanes[3];   // 16 steps, only swung ones
    // Step indices count from zero, so 15 is the last step of the lane.
    for (auto s : { 1, 7, 15 })
        openHat.steps[(size_t) s].active = true;

    auto& tom = pattern.lanes[7];    // 5 steps
    tom.activeLength = 5;
    tom.steps[0].active = true;
    tom.steps[1].active = true;
    tom.steps[1].rollDivision = 8;
    tom.steps[1].rollGlueLength = 4;   // cut to the lane's end: 4 steps fit
    tom.steps[1].rollTiming = RollTiming::swing;
    tom.steps[1].pitch = 0.8f;
    return pattern;
}
} // namespace tamzo::test
