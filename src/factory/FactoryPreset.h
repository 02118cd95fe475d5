#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::String presetId;
    juce::String linkedKitId;
    juce::String linkedSequenceId;
    juce::ValueTree state;
    bool isInit = false;
};

namespace tamzo
{
// The lane of a drum name: KICK 0 .. CRASH or CYMBAL 8, anything else -1.
int laneNameToIndex (const juce::String& drumName);
} // namespace tamzo
