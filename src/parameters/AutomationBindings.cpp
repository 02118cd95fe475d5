#include "processor/PluginProcessor.h"

void PLOVEKAudioProcessor::syncAutomationParametersFromState (bool)
{
}
