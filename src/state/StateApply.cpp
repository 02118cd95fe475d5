#include "processor/PluginProcessor.h"

bool PLOVEKAudioProcessor::applyStateSnapshot (const juce::ValueTree& tree, bool)
{
    PreparedStateUpdate update;
    return prepareStateUpdate (tree, update).wasOk();
}

juce::ValueTree PLOVEKAudioProcessor::canonicalKitStateForPersistence (const juce::ValueTree& tree) const
{
    return tree.createCopy();
}

void PLOVEKAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void PLOVEKAudioProcessor::setStateInformation (const void*, int)
{
}
