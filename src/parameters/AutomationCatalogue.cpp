#include "processor/PluginProcessor.h"

void PLOVEKAudioProcessor::initialiseAutomationParameters()
{
}
