#include "processor/PluginProcessor.h"

// Stand-ins for the binding synchronisation, so that the edit entry points link before the
// parameter bindings are part of this build. The bindings' own definitions replace this file.

void PLOVEKAudioProcessor::syncAutomationBindingRangeFromState (AutomationBindingRange)
{
}

void PLOVEKAudioProcessor::syncChangedLaneAutomationParametersFromState (int, const LanePattern&, const LanePattern&)
{
}

void PLOVEKAudioProcessor::applyAllAutomationBindingsToState()
{
}
