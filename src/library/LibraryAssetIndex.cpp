#include "library/LibraryFiles.h"
#include "library/TamzoPresetManager.h"

juce::ValueTree TamzoPresetManager::LibraryAssetIndex::find (PresetFileType type, const juce::String& id,
                                                             juce::File* fileOut, bool* isFactoryOut) const
{
    if (fileOut != nullptr)
        *fileOut = juce::File();
    if (isFactoryOut != nullptr)
        *isFactoryOut = false;

    const auto key = id.trim();
    if (key.isEmpty())
        return {};

    const std::map<juce::String, Asset>* assets = nullptr;
    switch (type)
    {
        case PresetFileType::Kit: assets = &kits; break;
        case PresetFileType::Drum: assets = &drums; break;
        case PresetFileType::Sequence: assets = &sequences; break;
        case PresetFileType::Patch:
        default: return {};
    }

    const auto found = assets->find (key);
    if (found == assets->end())
        return {};

    const auto& asset = found->second;

    // A user file removed, replaced or edited since the build no longer says what the entry says.
    if (! asset.isFactory
        && (asset.file.getFullPathName().isEmpty() || ! tamzo::files::isRegularFile (asset.file)
            || asset.file.getLastModificationTime().toMilliseconds() != asset.modificationTime))
        return {};

    if (fileOut != nullptr)
        *fileOut = asset.file;
    if (isFactoryOut != nullptr)
        *isFactoryOut = asset.isFactory;
    return asset.state;
}
