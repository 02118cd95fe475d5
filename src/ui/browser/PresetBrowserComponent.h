#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The overlay preset browser. Its rows are what the metadata snapshot lists the library in, so the
// row record stands on its own: the snapshot is built and tested without any window.
class PresetBrowserComponent
{
public:
    // One row: a patch, kit, sequence or drum of the factory list or of a user file.
    struct BrowserItem
    {
        juce::String name;
        juce::String category;          // upper-case key: a factory category, or "USER"
        juce::String id;                // presetId, kitId, drumId or sequenceId
        juce::String linkedKitId;
        juce::String linkedSequenceId;
        juce::String sourcePresetId;    // the patch it was derived from; a user file's own id
        juce::File filePath;            // empty for factory rows
        juce::ValueTree state;          // the whole patch, or for a drum only its voice
        int factoryIndex = -1;          // position in the factory list; -1 for user rows
        int sourceVoiceIndex = -1;      // a drum's lane inside `state`; -1 for other rows
        bool isUser = false;
        bool isHeader = false;          // a heading of the browser's own drum list, never selectable
    };
};
