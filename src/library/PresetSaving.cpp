/*
 * Writes the live state back to the user library as patches, kits, sequences and drums that link
 * each other by id, copying an asset when writing over it would change someone else's sound. What
 * each part was loaded from is kept in workingOrigins, which the saves compare with the live state
 * and update once files are written. Linked files go to disk before the document that links them:
 * drum, then kit, then patch. The dependency index tells how many other kits and patches use an
 * asset, and this decides between writing in place and making a copy.
 */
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

// A kit's child that says which drum asset sits on a lane, by lane index and drum id. It stands
// beside the voice child that holds the sound itself.
const juce::Identifier drumRefType { "DrumRef" };
const juce::Identifier voiceKey { "voice" };
const juce::Identifier assetRoleKey { "assetRole" };
const juce::Identifier kitContentHashKey { "kitContentHash" };
const juce::Identifier sequenceContentHashKey { "sequenceContentHash" };
const juce::Identifier contentHashKey { "contentHash" };

// Stamped on the patch and kit documents written here.
constexpr int userFormatVersion = 2;

// Gives -1 when there is no index, which matches no lane.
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

// Hashes only the part that belongs to the type, so a changed sequence leaves the kit's hash alone
// and the two can be compared separately.
juce::String partHash (const juce::ValueTree& state, PresetFileType type)
{
    return presets::contentHash (presets::buildSnapshotForPresetType (state, type));
}

// A document read back from disk already holds a hash; it goes last again, after every key it covers.
void setContentHashLast (juce::ValueTree& document, const juce::String& hash)
{
    // Setting a property that exists keeps its place, so it has to be removed first to end up
    // last.
    document.removeProperty (contentHashKey, nullptr);
    document.setProperty (contentHashKey, hash, nullptr);
}

} // namespace

// The id prefix protects an asset even when the flag is not set, in upper or lower case: "
// Factory-12" counts as well.
bool TamzoPresetManager::AssetOrigin::isProtected() const
{
    return isFactory || assetId.trim().startsWithIgnoreCase ("factory-");
}

namespace
{
// A save writes files the user did not name (a patch's kit, drums and sequence, a kit's drums, the
// kit and patch that link a drum): a failure there says first what could not be saved, then which
// file stopped it. `kind` is "patch", "kit" or "drum".
juce::Result failedSaveOf (const char* kind, const juce::String& name, const juce::Result& step)
{
    // For kind "kit" and name "Dust" the message starts: Could not save the kit "Dust". A blank
    // name leaves out the quoted part.
    const auto what = juce::String ("the ") + kind + (name.trim().isNotEmpty() ? " \"" + name.trim() + "\"" : juce::String());
    return juce::Result::fail ("Could not save " + what + ". " + step.getErrorMessage());
}
} // namespace

// Saves the whole live state as a patch, writing a new kit or sequence only where the loaded one
// no longer serves. The linked assets come first, so the patch is written with ids whose files are
// already in place.
juce::Result TamzoPresetManager::savePatchCopyOnWrite (const juce::File& file, const juce::String& name,
                                                       const juce::String& category) const
{
    if (auto folders = ensureUserPresetDirectoryExists(); folders.failed())
        return folders;

    const auto target = tamzo::files::hasExtension (file, { ".tamzopreset" }) ? file : file.withFileExtension (".tamzopreset");
    // The kit, the sequence and the patch are all written from this one snapshot, so they describe
    // the same moment.
    auto patch = processor.captureCurrentStateSnapshot();

    const auto& patchOrigin = workingOrigins.patch;
    // Decides two things below: whether the patch keeps its id, and whether its own link to the
    // kit is left out of the count.
    const bool sameFile = isExistingFile (patchOrigin.file) && tamzo::files::isSameFile (patchOrigin.file, target);

    const auto kitHash = partHash (patch, PresetFileType::Kit);
    const auto sequenceHash = partHash (patch, PresetFileType::Sequence);

    // Kit: written only when it changed or its file is gone; in place only while no other patch
    // links it. Saving to another file leaves the old patch file linking the kit, so that one counts.
    const auto& kitOrigin = workingOrigins.kit;
    auto kitId = kitOrigin.assetId;
    auto kitFile = kitOrigin.file;
    const bool kitChanged = currentKitDiffersFromOrigin();
    // A factory kit has no user file to lose, so it does not count as missing.
    const bool kitFileMissing = ! kitOrigin.isFactory && ! isExistingFile (kitOrigin.file);

    if (kitChanged || kitFileMissing)
    {
        // Held in a local for as long as the reference taken from it is in use.
        const auto asked = currentDependencies();
        const auto& dependencies = *asked;
        // Say only patch A links the kit. Saved over A's own file, A is left out, the count is 0
        // and the kit is written in place. Saved to a new file, nothing is left out, the count is
        // 1 and the kit is copied, so the old file of A keeps its sound.
        const bool inPlace = ! kitFileMissing && ! kitOrigin.isFactory && kitId.isNotEmpty()
                             && dependencies.otherPatchCountForKit (kitId, sameFile ? patchOrigin.assetId : juce::String()) == 0;

        auto kitName = kitOrigin.name;
        if (! inPlace)
        {
            // The copy is named after the patch being saved and not after the kit it came from; -1
            // stands for no lane.
            kitName = nameOrUntitled (name);
            kitId = presets::makeAssetId (presets::AssetKind::Kit);
            kitFile = makeUniqueAssetFile (PresetFileType::Kit, kitName, -1);
        }

        juce::ValueTree writtenKit;
        if (auto result = writeKitGraph (patch, kitName, kitId, kitFile, writtenKit, false, dependencies); result.failed())
            return failedSaveOf ("patch", name, result);
        upsertPublishedLibraryAsset (PresetFileType::Kit, kitId, writtenKit, kitFile);
    }

    // Sequence: never written over by a patch save, so no other patch's sequence can change here.
    const auto& sequenceOrigin = workingOrigins.sequence;
    auto sequenceId = sequenceOrigin.assetId;
    // An origin without a hash has nothing to compare with, so it counts as changed.
    const bool sequenceChanged = sequenceOrigin.contentHash.isEmpty() || sequenceOrigin.contentHash != sequenceHash;
    const bool sequenceFileMissing = ! sequenceOrigin.isFactory && ! isExistingFile (sequenceOrigin.file);

    if (sequenceId.isEmpty() || sequenceChanged || sequenceFileMissing)
    {
        sequenceId = presets::makeAssetId (presets::AssetKind::Sequence);
        const auto sequenceName = nameOrUntitled (name);
        juce::ValueTree writtenSequence;
        const auto sequenceFile = makeUniqueAssetFile (PresetFileType::Sequence, sequenceName, -1);
        if (auto result = writeSequenceAsset (patch, sequenceName, sequenceId, sequenceFile, writtenSequence); result.failed())
            return failedSaveOf ("patch", name, result);
        // Published like the kit, so resolving the saved patch below does not search the folder for it.
        upsertPublishedLibraryAsset (PresetFileType::Sequence, sequenceId, writtenSequence, sequenceFile);
    }

    presets::applyPresetMetadata (patch, PresetFileType::Patch, name, category, "user");
    patch.setProperty (ids::presetFormatVersion, userFormatVersion, nullptr);
    // Saving over the loaded file keeps the patch's id; any other target gets a new one, so two
    // files do not share an id.
    patch.setProperty (ids::presetId,
                       sameFile && patchOrigin.assetId.isNotEmpty() ? patchOrigin.assetId
                                                                    : presets::makeAssetId (presets::AssetKind::Patch),
                       nullptr);
    patch.setProperty (ids::linkedKitId, kitId, nullptr);
    patch.setProperty (ids::linkedSequenceId, sequenceId, nullptr);
    patch.setProperty (kitContentHashKey, kitHash, nullptr);
    patch.setProperty (sequenceContentHashKey, sequenceHash, nullptr);
    // Computed after the metadata, links and part hashes are set, so it describes the finished
    // document.
    patch.setProperty (contentHashKey, presets::contentHash (patch), nullptr);

    if (auto result = presets::writeXmlAtomically (patch, target); result.failed())
        return result;
    // Told only after a successful write, so the tracker does not learn of links that are not on
    // disk.
    dependencyTracker.rememberWrittenPatch (target, patch);

    // Recorded as a load reads the file back, so the origins match those of a later load.
    const auto stored = tamzo::state::stateTreeFromXml (*patch.createXml());
    rememberPatchOrigins (stored, resolvePatchState (stored), target, false, nullptr);
    return juce::Result::ok();
}

// True when the live kit is not what its origin describes. A kit without an asset id always
// differs, which makes savePatchCopyOnWrite write a new one.
bool TamzoPresetManager::currentKitDiffersFromOrigin() const
{
    const auto& kitOrigin = workingOrigins.kit;
    if (kitOrigin.assetId.isEmpty())
        return true;

    // Another asset on a lane is a change even when it happens to sound the same.
    for (const auto& child : kitOrigin.state)
    {
        // Compares ids and not sound: if the kit names drum "a" for lane 3 but drum "b" was loaded
        // there, the kit has changed.
        if (! child.hasType (drumRefType))
            continue;
        const auto lane = indexOf (child);
        if (juce::isPositiveAndBelow (lane, 9) && child[ids::drumId].toString() != workingOrigins.drums[(size_t) lane].assetId)
            return true;
    }

    return partHash (processor.captureCurrentStateSnapshot(), PresetFileType::Kit) != kitOrigin.contentHash;
}

// Points the stored patch file at the given kit. It works on the document read from disk, not on
// the live state, so unsaved changes in other parts of the patch stay unsaved. Without a patch
// file there is nothing to relink, and that counts as success.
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
    // The patch also carries the kit's sound itself, so a new link alone is not enough: the kit
    // part is replaced with the resolved kit.
    patch = presets::mergeSnapshotForPresetType (patch, resolveKitState (kit), PresetFileType::Kit);
    // Set after the merge and before the document's own hash, which is computed over the result.
    patch.setProperty (kitContentHashKey, kit[contentHashKey].toString(), nullptr);
    setContentHashLast (patch, presets::contentHash (patch));
    auto result = presets::writeXmlAtomically (patch, patchFile);
    if (result.wasOk())
        dependencyTracker.rememberWrittenPatch (patchFile, patch);
    return result;
}

juce::Result TamzoPresetManager::saveCurrentKit (SharedAssetSaveMode mode) const
{
    return saveCurrentLinkedAsset (PresetFileType::Kit, mode);
}

juce::Result TamzoPresetManager::saveCurrentSequence (SharedAssetSaveMode mode) const
{
    return saveCurrentLinkedAsset (PresetFileType::Sequence, mode);
}

// Saves the loaded kit or sequence on its own, then links the current patch to it if a copy was
// made or the save was meant to stay local. UpdateShared writes over an existing, unprotected file
// even when other patches link it.
juce::Result TamzoPresetManager::saveCurrentLinkedAsset (PresetFileType type, SharedAssetSaveMode mode) const
{
    const bool isKit = type == PresetFileType::Kit;
    const auto origin = isKit ? workingOrigins.kit : workingOrigins.sequence;
    if (origin.assetId.isEmpty())
        return juce::Result::fail (isKit ? "The current Kit has no saved library origin. Use Save As first."
                                         : "The current Sequence has no saved library origin. Use Save As first.");

    // A separate save keeps the change to the current patch, which is pointed at what is written.
    const bool separate = mode != SharedAssetSaveMode::UpdateShared || origin.isProtected();
    const auto snapshot = processor.captureCurrentStateSnapshot();

    auto id = origin.assetId;
    auto name = origin.name;
    auto file = origin.file;

    // A sequence save of its own is always a new sequence; a kit is copied only when the change
    // would otherwise reach another patch.
    bool fork = ! isExistingFile (origin.file);
    // For a kit, a separate save still writes in place if nothing changed or no other patch links
    // it. A changed kit that two other patches link is copied, and those two keep the old one.
    if (! isKit)
        fork = fork || separate;
    else if (separate && ! fork)
        fork = origin.isProtected()
               || (currentKitDiffersFromOrigin()
                   && currentDependencies()->otherPatchCountForKit (origin.assetId, workingOrigins.patch.assetId) > 0);

    if (fork)
    {
        name = workingOrigins.patch.name;
        if (name.isEmpty())
        {
            // The lock covers only the copying of the name and is released before any file is
            // touched.
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            name = processor.presetName;
        }
        name = nameOrUntitled (name);
        id = presets::makeAssetId (isKit ? presets::AssetKind::Kit : presets::AssetKind::Sequence);
        file = makeUniqueAssetFile (type, name, -1);
    }

    juce::ValueTree written;
    const auto result = isKit ? writeKitGraph (snapshot, name, id, file, written, true)
                              : writeSequenceAsset (snapshot, name, id, file, written);
    if (result.failed())
        return isKit ? failedSaveOf ("kit", name, result) : result;

    // Published under the id just written, before the origin is replaced and the patch is
    // relinked.
    upsertPublishedLibraryAsset (type, id, written, file);
    rememberLoadedAssetOrigin (type, written, file, false, -1, {});

    // A copy made because the file was gone is linked too: the patch's old link names nothing now.
    if (! separate && ! fork)
        return juce::Result::ok();
    // A kit changes only the kit part of the stored patch, while a sequence goes through
    // savePatchCopyOnWrite below, which saves the rest of the live state with it.
    if (isKit)
    {
        const auto relinked = persistCurrentPatchKitReference (written);
        return relinked.wasOk() ? relinked : failedSaveOf ("kit", name, relinked);
    }

    // Copied: the save replaces the origins it would otherwise be reading.
    const auto patch = workingOrigins.patch;
    if (! isExistingFile (patch.file))
        return juce::Result::ok();
    return savePatchCopyOnWrite (patch.file, patch.name, "User");
}

// Tells whether writing over the lane's drum would be heard elsewhere. A lane without an asset id
// is answered before the dependency index is asked for.
bool TamzoPresetManager::currentDrumIsShared (int lane) const
{
    lane = juce::jlimit (0, 8, lane);
    if (workingOrigins.drums[(size_t) lane].assetId.isEmpty())
        return false;
    return drumIsShared (lane, *currentDependencies());
}

bool TamzoPresetManager::drumIsShared (int lane, const presets::DependencyIndex& dependencies) const
{
    const auto& drumId = workingOrigins.drums[(size_t) lane].assetId;
    const auto& kitOrigin = workingOrigins.kit;
    if (drumId.isEmpty())
        return false;

    // The second test covers the indirect case: the drum may sit in this kit alone, yet each other
    // patch that links the kit plays it too.
    if (dependencies.otherKitCountForDrum (drumId, kitOrigin.assetId) > 0
        || dependencies.otherPatchCountForKit (kitOrigin.assetId, workingOrigins.patch.assetId) > 0)
        return true;

    // One kit can use a drum twice. With the same id on lanes 2 and 5, saving lane 2 in place
    // would also change lane 5.
    for (const auto& child : kitOrigin.state)
        if (child.hasType (drumRefType) && child[ids::drumId].toString() == drumId && indexOf (child) != lane)
            return true;
    return false;
}

// Saves one lane's drum, then makes the kit name it and the current patch link that kit. Depending
// on who else uses them, the drum, the kit, both or neither are written as copies.
juce::Result TamzoPresetManager::saveCurrentDrum (int lane, SharedAssetSaveMode mode) const
{
    lane = juce::jlimit (0, 8, lane);
    // A reference into workingOrigins, so it shows the new origin once rememberLoadedAssetOrigin
    // has run below. The copy in `before` is what a failure goes back to.
    auto& drumOrigin = workingOrigins.drums[(size_t) lane];
    if (drumOrigin.assetId.isEmpty())
        return juce::Result::fail ("The current Drum has no saved library origin. Use Save As first.");

    const bool drumProtected = drumOrigin.isProtected();
    // A protected drum cannot be updated for everyone, so the whole save, including the later
    // choice for the kit, is handled as a local one.
    if (drumProtected)
        mode = SharedAssetSaveMode::KeepLocal;

    const auto extracted = extractDrumState (lane);
    // extractDrumState returns a valid root even when the lane has no voice, so the children have
    // to be counted too.
    if (! extracted.isValid() || extracted.getNumChildren() == 0)
        return juce::Result::fail ("Could not capture the selected Drum.");

    const auto before = drumOrigin;
    auto id = drumOrigin.assetId;
    const auto name = drumOrigin.name;
    auto file = drumOrigin.file;

    const auto& kitOrigin = workingOrigins.kit;
    const auto asked = currentDependencies();
    const auto& dependencies = *asked;
    const bool kitNeedsCopy = kitOrigin.isProtected()
                              || dependencies.otherPatchCountForKit (kitOrigin.assetId, workingOrigins.patch.assetId) > 0;

    // Unchanged when the stored drum sounds like the lane, or when neither moved since the load
    // (the stored form may differ from the live one).
    const auto currentHash = presets::drumContentHash (extracted);
    const auto storedHash = presets::drumContentHash (findAssetState (PresetFileType::Drum, drumOrigin.assetId));
    const bool unchanged = currentHash == storedHash
                           || (currentHash == drumOrigin.contentHash && storedHash == presets::drumContentHash (drumOrigin.state));

    // A changed drum that another kit uses is copied under KeepLocal and written over under
    // UpdateShared. A protected drum or a missing file leads to a copy in either mode.
    bool fork = false;
    if (drumProtected || ! isExistingFile (drumOrigin.file))
        fork = true;
    else if (mode == SharedAssetSaveMode::UpdateShared || unchanged)
        fork = false;
    else
        fork = kitNeedsCopy || drumIsShared (lane, dependencies);

    if (fork)
    {
        id = presets::makeAssetId (presets::AssetKind::Drum);
        file = makeUniqueAssetFile (PresetFileType::Drum, name, lane);
    }

    if (auto result = writeDrumAsset (extracted.getChild (0), lane, name, id, file, true); result.failed())
        return result;

    // Read back so that the origin holds the document in the form a later load will see.
    const auto xml = tamzo::state::parseStateXmlFile (file);
    const auto saved = xml != nullptr ? tamzo::state::stateTreeFromXml (*xml) : juce::ValueTree();
    if (! saved.isValid())
        return juce::Result::fail ("The saved Drum could not be read back.");

    rememberLoadedAssetOrigin (PresetFileType::Drum, saved, file, false, lane, {});
    // Without a kit origin there is no document that could name the drum, so the save ends here.
    if (kitOrigin.assetId.isEmpty())
        return juce::Result::ok();

    // The kit is pointed at the saved drum unless it already names it on this lane.
    auto kit = kitOrigin.state.createCopy();
    // Read through the reference, so this is already the id of the drum just saved and not the one
    // loaded before.
    const auto& savedId = drumOrigin.assetId;
    juce::String referenced;
    bool hasReference = false;
    for (const auto& child : kit)
    {
        if (child.hasType (drumRefType) && indexOf (child) == lane)
        {
            referenced = child[ids::drumId].toString();
            hasReference = true;
        }
    }

    // A drum written in place keeps its id, so a kit that already names it needs no change. A
    // copied drum has a new id and makes the kit name it.
    const bool rewire = ! hasReference || referenced != savedId;
    auto kitId = kitOrigin.assetId;
    auto kitFile = kitOrigin.file;

    if (rewire)
    {
        // Runs from the end because removing a child shifts those after it. Voice and reference
        // both go, so the lane does not end up with two of either.
        for (int i = kit.getNumChildren(); --i >= 0;)
        {
            const auto child = kit.getChild (i);
            if ((child.hasType (drumRefType) || child.hasType (ids::voice)) && indexOf (child) == lane)
                kit.removeChild (i, nullptr);
        }

        if (const auto voice = drumOrigin.state.getChildWithName (ids::voice); voice.isValid())
        {
            auto copy = voice.createCopy();
            copy.setProperty (ids::index, lane, nullptr);
            kit.appendChild (copy, nullptr);
        }

        juce::ValueTree reference (drumRefType);
        reference.setProperty (ids::index, lane, nullptr);
        reference.setProperty (voiceKey, presets::laneTypeCode (lane), nullptr);
        reference.setProperty (ids::drumId, savedId, nullptr);
        kit.appendChild (reference, nullptr);

        // Under KeepLocal, a kit that another patch links is copied and this lane's change stays
        // with the current patch. A kit without a user file is copied in either mode, as there is
        // nothing to write over.
        if ((mode == SharedAssetSaveMode::KeepLocal && kitNeedsCopy) || ! isExistingFile (kitOrigin.file))
        {
            kitId = presets::makeAssetId (presets::AssetKind::Kit);
            kitFile = makeUniqueAssetFile (PresetFileType::Kit, kitOrigin.name, -1);
            kit.setProperty (assetRoleKey, "internal", nullptr);
        }

        presets::applyPresetMetadata (kit, PresetFileType::Kit, kitOrigin.name, "User", "user");
        kit.setProperty (ids::kitId, kitId, nullptr);
        kit.setProperty (ids::presetFormatVersion, userFormatVersion, nullptr);
        // Taken from the resolved kit and set once the id and metadata are in, so it stays the
        // last key.
        setContentHashLast (kit, partHash (resolveKitState (kit), PresetFileType::Kit));

        // The drum stays saved; only the lane's origin goes back to what the kit still names.
        auto result = presets::writeXmlAtomically (kit, kitFile);
        // The patch is relinked only after the kit is on disk and published, so it is not pointed
        // at a kit that could not be written.
        if (result.wasOk())
        {
            dependencyTracker.rememberWrittenKit (kitFile, kit);
            upsertPublishedLibraryAsset (PresetFileType::Kit, kitId, kit, kitFile);
            result = persistCurrentPatchKitReference (kit);
        }
        if (result.failed())
        {
            // Puts the lane's origin back to the drum the kit still names; otherwise the next save
            // would take the link for done.
            drumOrigin = before;
            return failedSaveOf ("drum", name, result);
        }
    }

    // Updated even when the kit was not rewired, because a drum written in place changes what the
    // kit resolves to. With the old hash, currentKitDiffersFromOrigin would go on reporting a
    // change.
    auto& kitToUpdate = workingOrigins.kit;
    kitToUpdate.assetId = kitId;
    kitToUpdate.file = kitFile;
    kitToUpdate.state = kit;
    // A rewired kit has been written to a user file, even if it was loaded as a factory one.
    if (rewire)
        kitToUpdate.isFactory = false;
    kitToUpdate.contentHash = presets::contentHash (processor.canonicalKitStateForPersistence (resolveKitState (kit)));
    // Comes last, when the drum and kit origins both hold their final ids.
    publishWorkingOriginIds();
    return juce::Result::ok();
}
