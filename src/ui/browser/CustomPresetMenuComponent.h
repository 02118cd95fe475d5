#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset menu that the header's patch arrows step through. It is never shown: it holds which
// category (FACTORY or USER) the current patch belongs to. Its entries come from the metadata
// snapshot, so the entry record stands on its own.
class CustomPresetMenuComponent : public juce::Component
{
public:
    CustomPresetMenuComponent();

    struct PresetEntry
    {
        juce::String name;
        juce::String category;          // "FACTORY" or "USER"
        juce::File filePath;            // empty for factory entries
        int factoryIndex = -1;          // position in the factory list; -1 for user entries
        bool isUser = false;
    };

    // Upper-cased and trimmed; anything but one of the categories leaves the active one as it is.
    void setActiveCategory (juce::String category);

    const juce::StringArray categoryNames { "FACTORY", "USER" };
    juce::String activeCategory { "FACTORY" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPresetMenuComponent)
};
