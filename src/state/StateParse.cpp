#include "processor/PluginProcessor.h"

juce::Result PLOVEKAudioProcessor::prepareStateUpdate (const juce::ValueTree& tree, PreparedStateUpdate&) const
{
    if (! tree.hasType ("PLOVEKState"))
        return juce::Result::fail ("Preset state is not a valid TAMZO state.");
    return juce::Result::ok();
}

void PLOVEKAudioProcessor::sanitisePatternRollRegions (Pattern&, int)
{
}
