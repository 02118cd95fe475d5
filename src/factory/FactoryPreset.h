#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One entry of the factory list: a complete patch tree and the ids it is known by.
struct FactoryPreset
{
    juce::String name;              // the name it was registered under; the INIT entry keeps "SAMHAIN"
    juce::String category;
    juce::String presetId;
    juce::String linkedKitId;
    juce::String linkedSequenceId;
    juce::ValueTree state;
    bool isInit = false;
};

namespace tamzo
{
// The lane of a drum name: KICK 0 .. CRASH or CYMBAL 8, anything else -1. Case, spaces and
// punctuation do not count ("hh-open" and "HH Open" are both 3).
int laneNameToIndex (const juce::String& drumName);
} // namespace tamzo
