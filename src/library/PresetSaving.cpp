#include "library/AssetFiles.h"
#include "library/DependencyIndex.h"
#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/ContentHash.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

namespace
{
namespace ids = StateTreeIds;
namespace presets = tamzo::presets;
using PresetFileType = TamzoPresetManager::PresetFileType;
using AssetOrigin = TamzoPresetManager::AssetOrigin;

const juce::Identifier drumRefType { "DrumRef" };
const juce::Identifier kitContentHashKey { "kitContentHash" };
const juce::Identifier sequenceContentHashKey { "sequenceContentHash" };
const juce::Identifier contentHashKey { "contentHash" };

constexpr int userFormatVersion = 2;

int indexOf (const juce::ValueTree& child)
{
    return tamzo::state::varToInt (child.getProperty (ids::index, -1));
}

// A file an asset can be written over: a path naming a regular file.
bool isExistingFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && tamzo::files::isRegularFile (file);
}

// A new asset's name: the given one trimmed, "Untitled" when nothing is left.
juce::String nameOrUntitled (const juce::String& name)
{
    const auto trimmed = name.trim();
    return trimmed.isNotEmpty() ? trimmed : juce::String ("Untitled");
}

juce::String partHash (const juce::ValueTree& state, PresetFileType type)
{
    return presets::contentHash (presets::buildSnapshotForPresetType (state, type));
}
} // namespace

juce::Result TamzoPresetManager::savePatchCopyOnWrite (const juce::File& file, const juce::String& name,
                                                       const juce::String& category) const
{
    if (auto folders = ensureUserPresetDirectoryExists(); folders.failed())
        return folders;

    const auto target = tamzo::files::hasExtension (file, { ".tamzopreset" }) ? file : file.withFileExtension (".tamzopreset");
    auto patch = processor.captureCurrentStateSnapshot();

    const auto& patchOrigin = workingOrigins.patch;
    const bool sameFile = isExistingFile (patchOrigin.file) && tamzo::files::isSameFile (patchOrigin.file, target);

    const auto kitHash = partHash (patch, PresetFileType::Kit);
    const auto sequenceHash = partHash (patch, PresetFileType::Sequence);

    // Kit: written only when it changed or its file is gone; in place only while no other patch
    // links it. Saving to another file leaves the old patch file linking the kit, so that one counts.
    const auto& kitOrigin = workingOrigins.kit;
    auto kitId = kitOrigin.assetId;
    auto kitFile = kitOrigin.file;
    const bool kitChanged = currentKitDiffersFromOrigin();
    const bool kitFileMissing = ! kitOrigin.isFactory && ! isExistingFile (kitOrigin.file);

    if (kitChanged || kitFileMissing)
    {
        const auto dependencies = buildDependencyIndex();
        const bool inPlace = ! kitFileMissing && ! kitOrigin.isFactory && kitId.isNotEmpty()
                             && dependencies.otherPatchCountForKit (kitId, sameFile ? patchOrigin.assetId : juce::String()) == 0;

        auto kitName = kitOrigin.name;
        if (! inPlace)
        {
            kitName = nameOrUntitled (name);
            kitId = presets::makeAssetId (presets::AssetKind::Kit);
            kitFile = makeUniqueAssetFile (PresetFileType::Kit, kitName, -1);
        }

        juce::ValueTree writtenKit;
        if (auto result = writeKitGraph (patch, kitName, kitId, kitFile, writtenKit, false); result.failed())
            return result;
        upsertPublishedLibraryAsset (PresetFileType::Kit, kitId, writtenKit, kitFile);
    }

    // Sequence: never written over by a patch save, so no other patch's sequence can change here.
    const auto& sequenceOrigin = workingOrigins.sequence;
    auto sequenceId = sequenceOrigin.assetId;
    const bool sequenceChanged = sequenceOrigin.contentHash.isEmpty() || sequenceOrigin.contentHash != sequenceHash;
    const bool sequenceFileMissing = ! sequenceOrigin.isFactory && ! isExistingFile (sequenceOrigin.file);

    if (sequenceId.isEmpty() || sequenceChanged || sequenceFileMissing)
    {
        sequenceId = presets::makeAssetId (presets::AssetKind::Sequence);
        const auto sequenceName = nameOrUntitled (name);
        juce::ValueTree writtenSequence;
        if (auto result = writeSequenceAsset (patch, sequenceName, sequenceId,
                                              makeUniqueAssetFile (PresetFileType::Sequence, sequenceName, -1),
                                              writtenSequence);
            result.failed())
            return result;
    }

    presets::applyPresetMetadata (patch, PresetFileType::Patch, name, category, "user");
    patch.setProperty (ids::presetFormatVersion, userFormatVersion, nullptr);
    patch.setProperty (ids::presetId,
                       sameFile && patchOrigin.assetId.isNotEmpty() ? patchOrigin.assetId
                                                                    : presets::makeAssetId (presets::AssetKind::Patch),
                       nullptr);
    patch.setProperty (ids::linkedKitId, kitId, nullptr);
    patch.setProperty (ids::linkedSequenceId, sequenceId, nullptr);
    patch.setProperty (kitContentHashKey, kitHash, nullptr);
    patch.setProperty (sequenceContentHashKey, sequenceHash, nullptr);
    patch.setProperty (contentHashKey, presets::contentHash (patch), nullptr);

    if (auto result = presets::writeXmlAtomically (patch, target); result.failed())
        return result;

    rememberPatchOrigins (patch, resolvePatchState (patch), target, false, nullptr);
    return juce::Result::ok();
}

bool TamzoPresetManager::currentKitDiffersFromOrigin() const
{
    const auto& kitOrigin = workingOrigins.kit;
    if (kitOrigin.assetId.isEmpty())
        return true;

    // Another asset on a lane is a change even when it happens to sound the same.
    for (const auto& child : kitOrigin.state)
    {
        if (! child.hasType (drumRefType))
            continue;
        const auto lane = indexOf (child);
        if (juce::isPositiveAndBelow (lane, 9) && child[ids::drumId].toString() != workingOrigins.drums[(size_t) lane].assetId)
            return true;
    }

    return partHash (processor.captureCurrentStateSnapshot(), PresetFileType::Kit) != kitOrigin.contentHash;
}

juce::Result TamzoPresetManager::persistCurrentPatchKitReference (const juce::ValueTree& kit) const
{
    const auto patchFile = workingOrigins.patch.file;
    if (! isExistingFile (patchFile))
        return juce::Result::ok();

    const auto xml = tamzo::state::parseStateXmlFile (patchFile);
    if (xml == nullptr)
        return juce::Result::fail ("Could not read the current Patch.");

    auto patch = tamzo::state::stateTreeFromXml (*xml);
    if (! patch.isValid())
        return juce::Result::fail ("Could not read the current Patch.");

    patch.setProperty (ids::linkedKitId, kit[ids::kitId].toString(), nullptr);
    patch = presets::mergeSnapshotForPresetType (patch, resolveKitState (kit), PresetFileType::Kit);
    patch.setProperty (kitContentHashKey, kit[contentHashKey].toString(), nullptr);
    patch.setProperty (contentHashKey, presets::contentHash (patch), nullptr);
    return presets::writeXmlAtomically (patch, patchFile);
}
