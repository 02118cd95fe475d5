#pragma once

#include <juce_core/juce_core.h>

// The preset menu that the header's patch arrows step through. Its entries come from the metadata
// snapshot, so the entry record stands on its own.
class CustomPresetMenuComponent
{
public:
    struct PresetEntry
    {
        juce::String name;
        juce::String category;          // "FACTORY" or "USER"
        juce::File filePath;            // empty for factory entries
        int factoryIndex = -1;          // position in the factory list; -1 for user entries
        bool isUser = false;
    };
};
