/*
 * Turns the working state into drum, sequence and kit documents and puts them on disk through
 * writeXmlAtomically. Each writer fills a tree in a set order: content, user metadata, ids and any
 * role, then the content hash, then the file. What others see of the result (the library entry,
 * the `written` tree, the dependency tracker) is updated after the write has succeeded. A kit is
 * written as a graph: its lanes' drums first, then the kit that refers to them by id, so a failed
 * drum stops the kit from being written.
 */
#include "library/AssetFiles.h"
#include "library/DependencyIndex.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/ContentHash.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"

namespace
{
namespace ids = StateTreeIds;
using PresetFileType = TamzoPresetManager::PresetFileType;

const juce::Identifier drumRefType { "DrumRef" };
const juce::Identifier voiceKey { "voice" };
const juce::Identifier assetRoleKey { "assetRole" };
const juce::Identifier contentHashKey { "contentHash" };

constexpr int userFormatVersion = 2;

int indexOf (const juce::ValueTree& child)
{
    // An absent index reads as -1, which matches no lane, since lanes count from 0.
    return tamzo::state::varToInt (child.getProperty (ids::index, -1));
}

// The voice a kit holds for the lane; the last one when there are several.
juce::ValueTree laneVoice (const juce::ValueTree& kit, int lane)
{
    juce::ValueTree found;
    for (const auto& child : kit)
        if (child.hasType (ids::voice) && indexOf (child) == lane)
            found = child;
    return found;
}

// The stored kit also refers to this drum from another lane: writing it over would change that lane.
bool isSharedInsideKit (const juce::ValueTree& storedKit, const juce::String& drumId, int lane)
{
    // Without a stored kit the tree is invalid and has no children, so the answer is false. With
    // one drum named by lanes 2 and 5, asking for lane 2 finds the reference at 5 and answers
    // true.
    for (const auto& child : storedKit)
        if (child.hasType (drumRefType) && child[ids::drumId].toString() == drumId && indexOf (child) != lane)
            return true;
    return false;
}

void stampUserMetadata (juce::ValueTree& document, PresetFileType type, const juce::String& name)
{
    tamzo::presets::applyPresetMetadata (document, type, name, "User", "user");
    // Set after applyPresetMetadata, so this version stands whatever that call put there.
    document.setProperty (ids::presetFormatVersion, userFormatVersion, nullptr);
}
} // namespace

juce::Result TamzoPresetManager::writeDrumAsset (const juce::ValueTree& voice, int laneIndex, const juce::String& name,
                                                 const juce::String& drumId, const juce::File& file,
                                                 bool isLibrary) const
{
    juce::ValueTree document (ids::root);
    if (voice.isValid())
    {
        // A ValueTree is a handle to shared data and has one parent at most. Without the copy,
        // setting the index would change the caller's voice, and appending it would take it out of
        // the caller's kit.
        auto copy = voice.createCopy();
        copy.setProperty (ids::index, laneIndex, nullptr);
        document.appendChild (copy, nullptr);
    }

    stampUserMetadata (document, PresetFileType::Drum, name);
    document.setProperty (ids::drumId, drumId, nullptr);
    document.setProperty (ids::presetSourceDrumType, tamzo::presets::laneTypeCode (laneIndex), nullptr);
    document.setProperty (ids::presetSourceDrumIndex, laneIndex, nullptr);
    document.setProperty (ids::presetCompatibilityGroup, tamzo::presets::getDrumCompatibilityGroupForIndex (laneIndex), nullptr);
    document.setProperty (assetRoleKey, isLibrary ? "library" : "internal", nullptr);
    // Worked out once everything else is in the document and before the property is set, so the
    // hash does not cover itself.
    document.setProperty (contentHashKey, tamzo::presets::contentHash (document), nullptr);

    auto result = tamzo::presets::writeXmlAtomically (document, file);
    if (result.wasOk())
        upsertPublishedLibraryAsset (PresetFileType::Drum, drumId, document, file);
    return result;
}

// Unlike a drum, a sequence is not published to the library here: the caller gets the document in
// `written`, which keeps its old value when the write fails.
juce::Result TamzoPresetManager::writeSequenceAsset (const juce::ValueTree& state, const juce::String& name,
                                                     const juce::String& sequenceId, const juce::File& file,
                                                     juce::ValueTree& written) const
{
    auto document = tamzo::presets::buildSnapshotForPresetType (state, PresetFileType::Sequence);
    stampUserMetadata (document, PresetFileType::Sequence, name);
    document.setProperty (ids::sequenceId, sequenceId, nullptr);
    document.setProperty (contentHashKey, tamzo::presets::contentHash (document), nullptr);

    auto result = tamzo::presets::writeXmlAtomically (document, file);
    if (result.wasOk())
        written = document;
    return result;
}

juce::Result TamzoPresetManager::writeKitGraph (const juce::ValueTree& state, const juce::String& name,
                                                const juce::String& kitId, const juce::File& file,
                                                juce::ValueTree& written, bool libraryKit) const
{
    // The temporary shared pointer lives until the call returns, so the index behind the reference
    // stays valid and unchanged for the whole kit, even if the tracker builds a newer one
    // meanwhile.
    return writeKitGraph (state, name, kitId, file, written, libraryKit, *currentDependencies());
}

// Walks the lanes in order, keeps, overwrites or forks each lane's drum, and adds a reference to
// the outcome. The first failure returns at once: drums written for earlier lanes stay on disk,
// while the kit file and `written` are untouched.
juce::Result TamzoPresetManager::writeKitGraph (const juce::ValueTree& state, const juce::String& name,
                                                const juce::String& kitId, const juce::File& file,
                                                juce::ValueTree& written, bool libraryKit,
                                                const tamzo::presets::DependencyIndex& dependencies) const
{
    auto kit = tamzo::presets::buildSnapshotForPresetType (state, PresetFileType::Kit);
    const auto baseName = tamzo::presets::normaliseDerivedDrumBaseName (name);
    const auto storedKit = findAssetState (PresetFileType::Kit, kitId);

    for (int lane = 0; lane < (int) workingOrigins.drums.size(); ++lane)
    {
        const auto label = tamzo::presets::laneTypeLabel (lane);
        const auto voice = laneVoice (kit, lane);
        if (! voice.isValid())
            return juce::Result::fail ("Kit has no " + label + " voice.");

        const auto& origin = workingOrigins.drums[(size_t) lane];
        juce::File storedFile;
        bool storedIsFactory = false;
        const auto storedDrum = findAssetState (PresetFileType::Drum, origin.assetId, &storedFile, &storedIsFactory);

        // Unchanged when the stored drum sounds like the lane, or when neither the lane nor the
        // stored drum moved since the load (the stored form may differ from the live one).
        const auto newHash = tamzo::presets::drumContentHash (voice);
        const auto storedHash = tamzo::presets::drumContentHash (storedDrum);
        // Example for the second case: the stored drum hashes to S and the live lane to L. If the
        // origin recorded L at load and its kept state still hashes to S, neither side has moved,
        // so S differing from L is no edit.
        const bool unchanged = storedDrum.isValid()
                               && (storedHash == newHash
                                   || (origin.contentHash == newHash
                                       && storedHash == tamzo::presets::drumContentHash (origin.state)));

        // Overwriting is for a user drum whose file exists and which nobody else uses. If kits A
        // and B name the drum, saving A counts one other kit and forks; saving under a new id C
        // counts both.
        const bool mayWriteOver = storedDrum.isValid() && ! storedIsFactory
                                  && storedFile.getFullPathName().isNotEmpty() && storedFile.existsAsFile()
                                  && ! origin.assetId.trim().startsWithIgnoreCase ("factory-")
                                  && ! isSharedInsideKit (storedKit, origin.assetId, lane)
                                  && dependencies.otherKitCountForDrum (origin.assetId, kitId) == 0;

        // An unchanged lane keeps its id even when the drum is a factory one, since nothing is
        // written to it.
        const auto drumId = unchanged || mayWriteOver ? origin.assetId
                                                      : tamzo::presets::makeAssetId (tamzo::presets::AssetKind::Drum);
        if (! unchanged)
        {
            juce::Result result = juce::Result::ok();
            if (mayWriteOver)
            {
                // An overwritten drum keeps its name, file and role. A stored drum with no role
                // counts as a library one.
                const bool wasInternal = storedDrum[assetRoleKey].toString() == "internal";
                result = writeDrumAsset (voice, lane, origin.name, drumId, storedFile, ! wasInternal);
            }
            else
            {
                // A base name "Deep" and a label "Kick" give "Deep Kick". The fork gets a file of
                // its own and the internal role.
                const auto forkName = baseName + " " + label;
                result = writeDrumAsset (voice, lane, forkName, drumId,
                                         makeUniqueAssetFile (PresetFileType::Drum, forkName, lane), false);
            }

            if (result.failed())
                return result;
        }

        juce::ValueTree reference (drumRefType);
        reference.setProperty (ids::index, lane, nullptr);
        reference.setProperty (voiceKey, tamzo::presets::laneTypeCode (lane), nullptr);
        reference.setProperty (ids::drumId, drumId, nullptr);
        kit.appendChild (reference, nullptr);
    }

    stampUserMetadata (kit, PresetFileType::Kit, name);
    kit.setProperty (ids::kitId, kitId, nullptr);

    // A library save always wins; otherwise the stored role is kept. A stored kit without a role
    // becomes "library", and a kit not stored before becomes "internal".
    auto role = storedKit[assetRoleKey].toString();
    if (libraryKit)
        role = "library";
    else if (role.isEmpty())
        role = storedKit.isValid() ? "library" : "internal";
    kit.setProperty (assetRoleKey, role, nullptr);

    // Only the sound enters the kit's hash: not the references, ids or metadata.
    kit.setProperty (contentHashKey,
                     tamzo::presets::contentHash (tamzo::presets::buildSnapshotForPresetType (kit, PresetFileType::Kit)),
                     nullptr);

    auto result = tamzo::presets::writeXmlAtomically (kit, file);
    if (result.wasOk())
    {
        // Done after the ids and references are in the tree, because the tracker reads its links
        // from them instead of reading the file back.
        dependencyTracker.rememberWrittenKit (file, kit);
        written = kit;
    }
    return result;
}
