#include "processor/PluginProcessor.h"

int PLOVEKAudioProcessor::getEffectiveRollGlueLength (const LanePattern&, int, int, int)
{
    return 1;
}
