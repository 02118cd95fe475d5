/*
 * Keeps the editor's idea of the current patch and its cached menu entries in line with the
 * processor. The strip is written after the patch name and factory identity have been updated, so
 * it shows settled values. The cached entries are what the patch arrows step through.
 */
#include "ui/editor/PluginEditor.h"

#include "ui/browser/LibraryIdentity.h"
#include "ui/browser/PresetMetadataIndex.h"

// The names in the header and the preset-menu entries the patch arrows step through, kept in step
// with the processor, the working origins and the metadata index.

void PLOVEKAudioProcessorEditor::refreshBrowserStrip()
{
    currentPatchParts.patchName = tamzo::ui::currentPatchDisplayName (audioProcessor, currentPatchParts.patchName);
    // Factory identification waits until the library index is ready.
    if (libraryIndexReady)
        syncCurrentCustomPresetIdentityFromProcessor();

    // Stands in when there is no metadata index; being static, it outlives the call.
    static const std::optional<tamzo::presets::StartupIdentity> noIdentity;
    tamzo::ui::writeBrowserStrip (browserStrip, currentPatchParts, audioProcessor, libraryIndexReady, selectedPadIndex,
                                  presetMetadataIndex != nullptr ? presetMetadataIndex->acceptedStartupIdentity
                                                                 : noIdentity);
}

std::vector<CustomPresetMenuComponent::PresetEntry>
    PLOVEKAudioProcessorEditor::getCustomPresetEntriesForCategory (const juce::String& category) const
{
    return tamzo::ui::presetMenuEntries (presetMetadataIndex != nullptr ? presetMetadataIndex->getSnapshot() : nullptr,
                                         factoryOnlySnapshot, audioProcessor, category);
}

void PLOVEKAudioProcessorEditor::refreshCustomPresetMenu()
{
    // Replaces both cached lists, which navigateCustomPreset() otherwise reuses without fetching
    // again.
    for (const auto* category : { "FACTORY", "USER" })
        customPresetEntriesByCategory[category] = getCustomPresetEntriesForCategory (category);
    customPresetMenu.setActiveCategory (currentCustomPresetCategory);
    resized();
}

void PLOVEKAudioProcessorEditor::syncCurrentCustomPresetIdentityFromProcessor()
{
    const auto found = tamzo::ui::identifyFactoryPatch (audioProcessor, currentCustomPresetFile,
                                                        currentPatchParts.patchName);
    // Without a match the previous index and category stay as they are.
    if (! found.has_value())
        return;
    currentFactoryPresetIndex = found->index;
    currentCustomPresetCategory = found->category;
    customPresetMenu.setActiveCategory (currentCustomPresetCategory);
}
