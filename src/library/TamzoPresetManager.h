#pragma once

#include "factory/FactoryPreset.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <mutex>
#include <vector>

class PLOVEKAudioProcessor;

// The preset library: folders, host presets, factory list and what the live state was loaded from.
class TamzoPresetManager
{
public:
    enum class PresetFileType
    {
        Patch = 0,
        Kit = 1,
        Drum = 2,
        Sequence = 3
    };

    struct WorkingOrigins
    {
        juce::String patchId;
        juce::String kitId;
        juce::String sequenceId;
    };

    struct HostVisiblePreset
    {
        juce::String name;
        juce::File file;
        int factoryIndex = -1;
    };

    TamzoPresetManager (PLOVEKAudioProcessor& owner, juce::ValueTree workingStateToUse);

    juce::File getUserPresetDirectory (PresetFileType type) const;
    juce::File getTextureDirectory() const;
    juce::File resolveTexturePath (const juce::String& storedPath) const;
    juce::String normaliseTexturePath (const juce::File& file) const;

    juce::Result ensureUserPresetDirectoryExists() const;
    juce::Result ensureTextureDirectoryExists() const;
    juce::Result ensureHostAUPresetDirectoryExists() const;
    juce::Result migrateNamedUserFullPresets() const;

    std::vector<HostVisiblePreset> getHostVisiblePresets() const;

    void initialiseFactoryPresets();
    bool loadFactoryPreset (int factoryIndex, bool notifyHost) const;
    bool loadUserPreset (const juce::File& file, PresetFileType type, int lane, bool notifyHost) const;
    void loadInitialPreset() const;
    void restoreWorkingOriginsForHostState (const juce::ValueTree& tree) const;

    bool hasInitPreset() const;

    PLOVEKAudioProcessor& processor;
    juce::ValueTree factoryBaseState;
    std::vector<FactoryPreset> factoryPresets;
    int initPresetIndex = 0;
    mutable WorkingOrigins workingOrigins;
    mutable std::mutex managerMutex;
    mutable juce::ValueTree workingState;

private:
    void rememberOrigins (const juce::ValueTree& tree) const;

    JUCE_DECLARE_NON_COPYABLE (TamzoPresetManager)
};

namespace tamzo::presets
{
juce::String sanitisePresetFileStem (const juce::String& name);
} // namespace tamzo::presets

namespace tamzo::textures
{
juce::File getInstalledFactoryTextureDirectoryForCommonRoot (const juce::File& root, bool forReading);
} // namespace tamzo::textures

juce::File getHostAUPresetDirectoryFor (const juce::String& vendorFolder);

// Reads the embedded plug-in state of a host preset file (an XML property list).
bool extractJuceStateFromAUPresetFile (const juce::File& file, juce::MemoryBlock& data, juce::String* name);
