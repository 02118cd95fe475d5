#include "processor/PluginProcessor.h"

void PLOVEKAudioProcessor::renderPresetPreview (juce::AudioBuffer<float>&)
{
}
