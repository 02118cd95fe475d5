#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
using LanePattern = PLOVEKAudioProcessor::LanePattern;
using Pattern = PLOVEKAudioProcessor::Pattern;

// The lane length in the new grid: whole bars stay whole bars, the part of the last bar keeps its
// steps as far as the new bar has room for them.
int remappedLength (int activeLength, int oldSteps, int newSteps)
{
    const auto length = std::clamp (activeLength, 1, tamzo::maxStepsPerLane);
    const auto wholeBars = (length - 1) / oldSteps;
    const auto rest = (length - 1) % oldSteps + 1;
    return std::clamp (wholeBars * newSteps + std::min (rest, newSteps), 1, tamzo::maxStepsPerLane);
}

// The roll rules of one lane, as the whole-pattern pass applies them to every lane.
void sanitiseLaneRollRegions (LanePattern& lane, int patternBars, int stepsPerBar)
{
    Pattern single;
    single.patternBars = patternBars;
    single.lanes[0] = lane;
    PLOVEKAudioProcessor::sanitisePatternRollRegions (single, stepsPerBar);
    lane = single.lanes[0];
}
} // namespace

void PLOVEKAudioProcessor::remapPatternToBarLength (Pattern& pattern, int oldStepsPerBar, int newStepsPerBar)
{
    const auto oldSteps = std::clamp (oldStepsPerBar, 1, 28);
    const auto newSteps = std::clamp (newStepsPerBar, 1, 28);
    const auto kept = std::min (oldSteps, newSteps);

    for (auto& lane : pattern.lanes)
    {
        std::array<StepData, tamzo::maxStepsPerLane> steps {};
        for (int s = 0; s < kept; ++s)
        {
            steps[(size_t) s] = lane.steps[(size_t) s];
            steps[(size_t) (newSteps + s)] = lane.steps[(size_t) (oldSteps + s)];
        }
        lane.steps = steps;
        lane.activeLength = remappedLength (lane.activeLength, oldSteps, newSteps);
        sanitiseLaneRollRegions (lane, pattern.patternBars, newSteps);
    }

    // No lane is shorter than the loop after a change of metre.
    pattern.patternBars = pattern.patternBars >= 2 ? 2 : 1;
    const auto total = newSteps * pattern.patternBars;
    for (auto& lane : pattern.lanes)
        lane.activeLength = std::max (lane.activeLength, total);

    sanitisePatternRollRegions (pattern, newSteps);
}

bool PLOVEKAudioProcessor::changeInternalTimeSignature (int numerator, int denominator)
{
    const auto wanted = tamzo::sequencer::makeBarGrid (numerator, denominator);

    {
        // The remap, the signature and the clock move together, so the audio thread never
        // plays a half-remapped pattern.
        const juce::SpinLock::ScopedLockType lock (stateLock);
        const auto current = tamzo::sequencer::makeBarGrid (internalTimeSignatureNumerator, internalTimeSignatureDenominator);
        if (wanted.numerator == internalTimeSignatureNumerator && wanted.denominator == internalTimeSignatureDenominator
            && wanted.stepsPerBar == current.stepsPerBar)
            return false;

        remapPatternToBarLength (pattern, current.stepsPerBar, wanted.stepsPerBar);
        internalTimeSignatureNumerator = wanted.numerator;
        internalTimeSignatureDenominator = wanted.denominator;

        clampStepClockToLoop (wanted.stepsPerBar);
    }

    for (const auto& range : laneBindingRanges)
        syncAutomationBindingRangeFromState (range);

    sendChangeMessage();
    return true;
}
