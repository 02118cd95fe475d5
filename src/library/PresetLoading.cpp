/*
 * Puts patches, kits, sequences and drums from preset files or the factory list into the
 * processor, and cuts a single drum back out of it. A load checks the document's root type,
 * resolves its links or merges it into a snapshot of what plays now, and hands the processor one
 * complete state. Origins are recorded only after the processor accepts that state, so a refused
 * load leaves the earlier ones standing. AU presets take another way: their raw data goes to
 * restoreHostState and no origin is recorded here.
 */
#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

namespace
{
namespace ids = StateTreeIds;
namespace presets = tamzo::presets;
using PresetFileType = TamzoPresetManager::PresetFileType;

juce::Result failWithPath (const char* message, const juce::File& file)
{
    return juce::Result::fail (juce::String (message) + file.getFullPathName());
}

// The fallback stands in only for a missing property; a stored value goes through varToInt
// whatever it holds.
int intOr (const juce::ValueTree& tree, const juce::Identifier& key, int whenAbsent)
{
    return tamzo::state::varToInt (tree.getProperty (key, whenAbsent));
}

bool isHatOrCymbal (const juce::String& group)
{
    return group == "HAT" || group == "CYMBAL";
}

// The group a drum document was made for: stored, else from its lane type, else from its lane.
juce::String sourceCompatibilityGroup (const juce::ValueTree& drum)
{
    // Trimmed and upper-cased because groups are compared as exact strings: " hat " has to equal
    // "HAT".
    const auto stored = drum[ids::presetCompatibilityGroup].toString().trim().toUpperCase();
    if (stored.isNotEmpty())
        return stored;

    // A type name that gives no lane from 0 to 8 is passed over, so the stored index below still
    // gets its turn.
    if (drum.hasProperty (ids::presetSourceDrumType))
        if (const auto lane = tamzo::laneNameToIndex (drum[ids::presetSourceDrumType].toString());
            juce::isPositiveAndBelow (lane, 9))
            return presets::getDrumCompatibilityGroupForIndex (lane);

    if (drum.hasProperty (ids::presetSourceDrumIndex))
        return presets::getDrumCompatibilityGroupForIndex (intOr (drum, ids::presetSourceDrumIndex, -1));

    return {};
}
} // namespace

// The lane matters only for a drum, and notifyHost reaches only the sequence and patch branches:
// kits and drums are applied without notifying the host.
juce::Result TamzoPresetManager::loadUserPreset (const juce::File& file, PresetFileType expected, int lane,
                                                 bool notifyHost) const
{
    if (! tamzo::files::isRegularFile (file))
        return failWithPath ("Preset file does not exist: ", file);

    const auto xml = tamzo::state::parseStateXmlFile (file);
    if (xml == nullptr)
        return failWithPath ("Could not parse preset file: ", file);

    const auto tree = tamzo::state::stateTreeFromXml (*xml);
    if (! tree.hasType (ids::root))
        return failWithPath ("Preset file is not a valid TAMZO preset: ", file);

    // Compared before anything touches the processor, so a file of the wrong type leaves the
    // current sound and its origins as they were.
    const auto detected = presets::detectPresetFileType (tree, file);
    if (detected != expected)
        return juce::Result::fail ("Preset type mismatch. Expected a " + presets::presetTypeDisplayName (expected)
                                   + " file, but got a " + presets::presetTypeDisplayName (detected) + " file.");

    switch (expected)
    {
        case PresetFileType::Drum: return applyDrumState (lane, tree);
        case PresetFileType::Kit: return applyKitState (tree);

        case PresetFileType::Sequence:
        {
            // As the browser loads one: merged into what plays now.
            const auto merged = presets::mergeSnapshotForPresetType (processor.captureCurrentStateSnapshot(), tree,
                                                                     PresetFileType::Sequence);
            if (! processor.applyStateSnapshot (merged, notifyHost))
                return failWithPath ("Preset file is not a valid TAMZO preset: ", file);

            rememberLoadedAssetOrigin (PresetFileType::Sequence, tree, file, false, -1, {});
            return juce::Result::ok();
        }

        case PresetFileType::Patch:
        default:
        {
            // Lives to the end of this block, so it spans both resolving the links and recording
            // the origins.
            const FolderLookupBurst burst (*this);
            const auto resolved = resolvePatchState (tree);
            if (! processor.applyStateSnapshot (resolved, notifyHost))
                return failWithPath ("Preset file is not a valid TAMZO preset: ", file);

            // Takes both forms: the tree as stored, which still holds the links, and the resolved
            // one that now plays.
            rememberPatchOrigins (tree, resolved, file, false, nullptr);
            return juce::Result::ok();
        }
    }
}

juce::Result TamzoPresetManager::loadBrowsablePresetFile (const juce::File& file, juce::String* name) const
{
    if (! tamzo::files::isRegularFile (file))
        return failWithPath ("Preset file does not exist: ", file);

    if (tamzo::files::hasExtension (file, { ".tamzopreset" }))
    {
        // The name goes out before the load, so a caller can name even a file that fails.
        if (name != nullptr)
        {
            *name = file.getFileNameWithoutExtension();
            if (const auto xml = tamzo::state::parseStateXmlFile (file))
                if (const auto stored = xml->getStringAttribute (ids::presetName).trim(); stored.isNotEmpty())
                    *name = stored;
        }

        return loadUserPreset (file, PresetFileType::Patch, -1, true);
    }

    if (tamzo::files::hasExtension (file, { ".aupreset" }))
    {
        // The file name is the default; the extraction gets a pointer to it and can put a stored
        // name in its place.
        auto storedName = file.getFileNameWithoutExtension();
        juce::MemoryBlock data;

        // Counted as loaded only once the state reader took the data: a file whose data is no
        // state of ours must not look loaded while the old sound plays on.
        if (! extractJuceStateFromAUPresetFile (file, data, &storedName) || data.isEmpty()
            || ! processor.restoreHostState (data.getData(), (int) data.getSize()))
            return failWithPath ("Could not parse AU preset file: ", file);

        // Unlike the patch branch above, the caller's name is set here only when the load
        // succeeded.
        if (name != nullptr)
            *name = storedName;
        return juce::Result::ok();
    }

    return failWithPath ("Unsupported preset file type: ", file);
}

juce::Result TamzoPresetManager::applyKitState (const juce::ValueTree& kit) const
{
    const auto invalid = juce::Result::fail ("Kit preset is not a valid TAMZO state.");
    if (! kit.hasType (ids::root))
        return invalid;

    const FolderLookupBurst burst (*this);
    // Links are resolved before the merge, because the merge takes the kit's part from this tree
    // and the rest from the live snapshot.
    const auto resolved = resolveKitState (kit);
    const auto merged = presets::mergeSnapshotForPresetType (processor.captureCurrentStateSnapshot(), resolved,
                                                             PresetFileType::Kit);
    if (! processor.applyStateSnapshot (merged, false))
        return invalid;

    juce::File file;
    bool isFactory = false;
    // The kit arrives as a bare tree, even from loadUserPreset, so its file and factory flag are
    // looked up by its id.
    findAssetState (PresetFileType::Kit, kit[ids::kitId].toString(), &file, &isFactory);
    rememberLoadedAssetOrigin (PresetFileType::Kit, kit, file, isFactory, -1,
                               processor.canonicalKitStateForPersistence (resolved));
    return juce::Result::ok();
}

juce::Result TamzoPresetManager::applyDrumState (int lane, const juce::ValueTree& drum) const
{
    if (! drum.hasType (ids::root))
        return juce::Result::fail ("Drum preset is not a valid TAMZO state.");

    // A ValueTree shares its data with every handle to it. Without the copy, setting the index
    // below would change the caller's document.
    auto voice = drum.getChildWithName (ids::voice).createCopy();
    if (! voice.isValid())
        return juce::Result::fail ("Drum preset does not contain a drum voice.");

    // An outside lane goes to the nearest end: -1 becomes 0 and 12 becomes 8. In extractDrumState
    // both become 8.
    lane = juce::jlimit (0, 8, lane);

    const auto sourceType = drum[ids::presetSourceDrumType].toString();
    auto sourceIndex = intOr (drum, ids::presetSourceDrumIndex, -1);
    const auto sourceGroup = sourceCompatibilityGroup (drum);
    const auto targetGroup = presets::getDrumCompatibilityGroupForIndex (lane);
    if (sourceIndex < 0)
        sourceIndex = tamzo::laneNameToIndex (sourceType);

    // Groups must be equal, except that hats and cymbals may stand in for each other: a "HAT" drum
    // fits a "CYMBAL" lane. With no group known, the drum fits only the lane it came from.
    const auto fits = sourceGroup.isNotEmpty()
                          ? (sourceGroup == targetGroup || (isHatOrCymbal (sourceGroup) && isHatOrCymbal (targetGroup)))
                          : sourceIndex == lane;
    if (! fits)
    {
        const auto label = sourceType.isNotEmpty() ? sourceType.replaceCharacter ('_', ' ')
                                                   : presets::laneTypeLabel (sourceIndex);
        return juce::Result::fail ("This preset was created for " + label + " and is not compatible with "
                                   + presets::laneTypeCode (lane) + ".");
    }

    auto state = processor.captureCurrentStateSnapshot();
    // Takes out at most one voice, the lane's own. Voices are told apart by their index property
    // and not by position, so the new one can go at the end.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasType (ids::voice) && intOr (child, ids::index, -1) == lane)
        {
            state.removeChild (i, nullptr);
            break;
        }
    }
    // The voice still carries the index of its source lane. A drum from lane 2 put on lane 5 would
    // otherwise enter the state as a second voice for lane 2.
    voice.setProperty (ids::index, lane, nullptr);
    state.appendChild (voice, nullptr);

    if (! processor.applyStateSnapshot (state, false))
        return juce::Result::fail ("Drum preset is not a valid TAMZO state.");

    juce::File file;
    bool isFactory = false;
    findAssetState (PresetFileType::Drum, drum[ids::drumId].toString(), &file, &isFactory);
    rememberLoadedAssetOrigin (PresetFileType::Drum, drum, file, isFactory, lane, {});
    return juce::Result::ok();
}

bool TamzoPresetManager::loadFactoryPreset (int factoryIndex, bool notifyHost) const
{
    // The casts turn a negative index into a huge one, so -1 fails the first comparison. Only
    // entries before the init patch can be loaded here; if initPresetIndex is itself -1, the list
    // size is the bound.
    if (factoryPresets.empty() || (unsigned) factoryIndex >= (unsigned) initPresetIndex
        || (size_t) factoryIndex >= factoryPresets.size())
        return false;

    const FolderLookupBurst burst (*this);
    const auto& entry = factoryPresets[(size_t) factoryIndex];
    const auto resolved = resolvePatchState (entry.state);
    if (! processor.applyStateSnapshot (resolved, notifyHost))
        return false;

    // An empty file with the factory flag set marks the origin as a built-in patch.
    rememberPatchOrigins (entry.state, resolved, {}, true, nullptr);
    return true;
}

void TamzoPresetManager::loadInitialPreset() const
{
    if (! hasInitPreset())
        return;

    // Runs in every construction: with no index yet, each of the patch's links would walk its
    // user folder again.
    const FolderLookupBurst burst (*this);
    const auto& entry = factoryPresets[(size_t) initPresetIndex];
    const auto resolved = resolvePatchState (entry.state);
    if (! processor.applyStateSnapshot (resolved, false))
        return;

    rememberPatchOrigins (entry.state, resolved, {}, true, nullptr);
    // Set after the state and origins are in place. The last argument is the number of
    // host-visible presets: with 40 of them, numbered 0 to 39, it is 40.
    processor.setCurrentPresetIdentity ("INIT", "FACTORY", "init", (int) getHostVisiblePresets().size());
}

// The reverse of applyDrumState. When no voice has the lane's index, the result is still a valid
// root but has no children, so a caller has to check for that.
juce::ValueTree TamzoPresetManager::extractDrumState (int lane) const
{
    if (! juce::isPositiveAndBelow (lane, 9))
        lane = 8;

    juce::ValueTree drum (ids::root);
    const auto live = processor.captureCurrentStateSnapshot();
    for (const auto& child : live)
    {
        if (child.hasType (ids::voice) && intOr (child, ids::index, -1) == lane)
        {
            // Copied because a child can have only one parent: appending the original would take
            // it out of the snapshot while the loop walks it.
            drum.appendChild (child.createCopy(), nullptr);
            break;
        }
    }

    // These three properties are what applyDrumState and sourceCompatibilityGroup read to decide
    // which lanes the drum fits.
    drum.setProperty (ids::presetSourceDrumType, presets::laneTypeCode (lane), nullptr);
    drum.setProperty (ids::presetSourceDrumIndex, lane, nullptr);
    drum.setProperty (ids::presetCompatibilityGroup, presets::getDrumCompatibilityGroupForIndex (lane), nullptr);
    return drum;
}

// Only builds a path. With no name given, the suggested preset name and the lane's display name
// are joined by a hyphen, then made fit for a file name.
juce::File TamzoPresetManager::getDefaultDrumPresetFile (int lane, const juce::String& name) const
{
    const auto drumName = name.isNotEmpty() ? name : getSuggestedPresetName() + "-" + presets::laneDisplayName (lane);
    return getDrumPresetDirectory (lane).getChildFile (presets::sanitisePresetFileStem (drumName) + ".drum");
}
