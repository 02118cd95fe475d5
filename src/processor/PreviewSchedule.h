#pragma once

#include "processor/PluginProcessor.h"

#include <cstdint>
#include <vector>

namespace tamzo::engine
{
// Appends the preview's hits that fall in [blockStart, blockStart + numSamples), counted in
// samples from the start of the preview, with offsets inside the block. Stops at the list's
// capacity; allocates nothing. No swing: a preview plays straight.
void schedulePreviewHits (const PLOVEKAudioProcessor::PresetPreviewState& preview, std::int64_t blockStart, int numSamples,
                          std::vector<PLOVEKAudioProcessor::TriggerEvent>& events) noexcept;
} // namespace tamzo::engine
