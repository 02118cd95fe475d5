#include "processor/PluginProcessor.h"
#include <cmath>

int PLOVEKAudioProcessor::getEffectiveRollGlueLength (const LanePattern&, int, int, int)
{
    return 1;
}

namespace tamzo::sequencer
{
int rollHitsFor (int) noexcept { return 1; }
bool startsRegion (const LanePattern&, int, int, int) noexcept { return true; }
int roundHalfEven (double value) noexcept { return (int) std::nearbyint (value); }
} // namespace tamzo::sequencer
