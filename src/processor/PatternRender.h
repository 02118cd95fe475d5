#pragma once

#include "processor/PluginProcessor.h"

#include <vector>

namespace tamzo::engine
{
// The hits of one pass of a pattern, for the offline render: the global steps of one pass with
// every lane wrapped at its own length, swing and rolls as the live sequencer plays them,
// offsets counted from the start of the pass. laneIndex < 0 takes all lanes, 0..8 one.
// Appends to events, unsorted.
void collectPatternRenderEvents (const PLOVEKAudioProcessor::Pattern& pattern, float swing,
                                 const tamzo::sequencer::BarGrid& grid, double samplesPerStep, int laneIndex,
                                 std::vector<PLOVEKAudioProcessor::TriggerEvent>& events);
} // namespace tamzo::engine
