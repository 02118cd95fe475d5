/*
 * Records which library assets the live patch, kit, nine drums and sequence came from, as ids,
 * files and content hashes. A patch load resets all origins, then records its kit and sequence,
 * and the kit in turn records a drum per lane. A restored host state takes the same path once a
 * complete index is published; until then it waits as the pending state, and adopting an index
 * replays it. The origins are unlocked message-thread data, so their three ids are copied under
 * managerMutex for the host state writer after each change.
 */
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/ContentHash.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"

namespace
{
namespace ids = StateTreeIds;
using PresetFileType = TamzoPresetManager::PresetFileType;

// The first match wins. A child without an index reads as -1, so it matches no lane from 0 to 8.
juce::ValueTree childWithIndex (const juce::ValueTree& tree, const juce::Identifier& type, int index)
{
    for (const auto& child : tree)
        if (child.hasType (type) && tamzo::state::varToInt (child.getProperty (ids::index, -1)) == index)
            return child;
    return {};
}

bool isFactorySource (const juce::ValueTree& tree)
{
    return tree[ids::presetSource].toString().startsWithIgnoreCase ("factory");
}

// The id of the one asset whose part equals the host state's part; empty when none or several
// (with different ids) do.
juce::String findUniqueAssetIdByContent (const juce::ValueTree& host, PresetFileType kind,
                                         const std::map<juce::String, TamzoPresetManager::LibraryAssetIndex::Asset>& assets,
                                         const juce::Identifier& idKey)
{
    // Both sides are cut to the same kind of snapshot before hashing, so the host state's other
    // parts do not take part in the comparison.
    const auto target = tamzo::presets::contentHash (tamzo::presets::buildSnapshotForPresetType (host, kind));

    juce::String candidate;
    for (const auto& [key, asset] : assets)
    {
        // Entries whose tree is empty or carries no id are passed over before the costlier hash is
        // made.
        const auto id = asset.state[idKey].toString().trim();
        if (id.isEmpty()
            || tamzo::presets::contentHash (tamzo::presets::buildSnapshotForPresetType (asset.state, kind)) != target)
            continue;

        // Equal content under one id still counts as one asset: "a", "a" gives "a", but "a", "b"
        // is ambiguous and gives an empty id.
        if (candidate.isEmpty())
            candidate = id;
        else if (candidate != id)
            return {};
    }
    return candidate;
}
} // namespace

void TamzoPresetManager::publishWorkingOriginIds() const
{
    // The origins are read before locking, since only the copy is shared between threads; the
    // mutex covers just the swap.
    HostStateIds copy { workingOrigins.patch.assetId, workingOrigins.kit.assetId, workingOrigins.sequence.assetId };
    const std::lock_guard<std::mutex> lock (managerMutex);
    workingOriginIds = std::move (copy);
}

TamzoPresetManager::HostStateIds TamzoPresetManager::getHostStateIds() const
{
    const std::lock_guard<std::mutex> lock (managerMutex);
    // One filled id is enough to answer from the origins alone. The two sources are never mixed:
    // with only a kit origin, the other two ids come back empty even if a pending state has them.
    if (workingOriginIds.presetId.isNotEmpty() || workingOriginIds.linkedKitId.isNotEmpty()
        || workingOriginIds.linkedSequenceId.isNotEmpty())
        return workingOriginIds;

    return { pendingHostState[ids::presetId].toString(), pendingHostState[ids::linkedKitId].toString(),
             pendingHostState[ids::linkedSequenceId].toString() };
}

void TamzoPresetManager::rememberLoadedAssetOrigin (PresetFileType kind, const juce::ValueTree& tree, const juce::File& file,
                                                    bool isFactory, int lane, const juce::ValueTree& canonical) const
{
    // The lane matters for a drum only; kit and sequence callers pass -1. A bad lane returns
    // before the pending state is dropped, so it changes nothing.
    if (kind == PresetFileType::Drum && ! juce::isPositiveAndBelow (lane, 9))
        return;

    {
        // A load or save supersedes a host state that still waits for the index.
        const std::lock_guard<std::mutex> lock (managerMutex);
        pendingHostState = {};
    }

    AssetOrigin origin;
    origin.name = tree[ids::presetName].toString();
    origin.file = file;
    // A deep copy, because the tree may be shared with the published index and must not change
    // along with it.
    origin.state = tree.createCopy();
    origin.isFactory = isFactory || isFactorySource (tree);

    if (kind == PresetFileType::Sequence)
    {
        // The hash describes the sequence as stored, read the way the live state was read. Taken
        // from the live state instead, a restored session's unsaved edits would count as stored.
        origin.assetId = tree[ids::sequenceId].toString();
        auto stored = canonical;
        if (! stored.isValid())
            stored = processor.canonicalSequenceStateForPersistence (
                tamzo::presets::mergeSnapshotForPresetType (processor.captureCurrentStateSnapshot(), tree, PresetFileType::Sequence));
        origin.contentHash = tamzo::presets::contentHash (tamzo::presets::buildSnapshotForPresetType (stored, PresetFileType::Sequence));
        workingOrigins.sequence = std::move (origin);
        publishWorkingOriginIds();
        return;
    }

    if (kind == PresetFileType::Drum)
    {
        origin.assetId = tree[ids::drumId].toString();
        auto voice = canonical;
        if (! voice.isValid())
        {
            // The voice may carry the index of another lane, so the copy is moved first: a voice
            // stored for lane 2 and loaded onto lane 5 gets index 5, or the lookup below would
            // miss it.
            auto onLane = tree.createCopy();
            auto first = onLane.getChildWithName (ids::voice);
            if (first.isValid())
                first.setProperty (ids::index, lane, nullptr);
            voice = childWithIndex (processor.canonicalKitStateForPersistence (onLane), ids::voice, lane);
        }
        origin.contentHash = tamzo::presets::drumContentHash (voice);
        workingOrigins.drums[(size_t) lane] = std::move (origin);
        return;
    }

    const auto kitId = tree[ids::kitId].toString();
    origin.assetId = kitId;
    // Drum references are resolved before hashing, so the hash covers the voices themselves and
    // not just the ids the kit names.
    const auto canonicalKit = canonical.isValid() ? canonical
                                                  : processor.canonicalKitStateForPersistence (resolveKitState (tree));
    origin.contentHash = tamzo::presets::contentHash (canonicalKit);
    const bool kitIsFactory = origin.isFactory;
    workingOrigins.kit = std::move (origin);
    publishWorkingOriginIds();

    // Cleared first, so a lane whose drum is not found ends with no origin instead of keeping the
    // previous kit's.
    for (auto& drum : workingOrigins.drums)
        drum = {};

    for (int drumLane = 0; drumLane < 9; ++drumLane)
    {
        juce::String drumId;
        for (const auto& child : tree)
            if (child.hasType ("DrumRef") && tamzo::state::varToInt (child.getProperty (ids::index, -1)) == drumLane)
                drumId = child[ids::drumId].toString();

        // A factory kit may name no drum for a lane; the id is then derived from the kit id and
        // the lane.
        if (drumId.isEmpty() && kitIsFactory)
            drumId = tamzo::presets::makeFactoryDrumAssetId (kitId, drumLane);

        juce::File drumFile;
        bool drumIsFactory = false;
        const auto drum = findAssetState (PresetFileType::Drum, drumId, &drumFile, &drumIsFactory);
        // Recurses one level only, since the drum branch returns early. Passing the kit's own
        // voice makes the hash describe the sound this kit gives the lane.
        if (drum.isValid())
            rememberLoadedAssetOrigin (PresetFileType::Drum, drum, drumFile, drumIsFactory, drumLane,
                                       childWithIndex (canonicalKit, ids::voice, drumLane));
    }
}

void TamzoPresetManager::rememberPatchOrigins (const juce::ValueTree& patch, const juce::ValueTree& resolved,
                                               const juce::File& file, bool isFactory, const LibraryAssetIndex* index) const
{
    {
        const std::lock_guard<std::mutex> lock (managerMutex);
        pendingHostState = {};
    }

    workingOrigins = {};
    workingOrigins.patch.assetId = patch[ids::presetId].toString();
    workingOrigins.patch.name = patch[ids::presetName].toString();
    workingOrigins.patch.file = file;
    workingOrigins.patch.isFactory = isFactory;
    // The ids come from the patch as stored, but the hash from its resolved form, so it includes
    // the content of the linked kit and sequence.
    workingOrigins.patch.contentHash = tamzo::presets::contentHash (resolved);

    // A linked asset the library does not hold is the patch's own part, under the linked id.
    auto lookUp = [&] (PresetFileType kind, const juce::Identifier& linkKey, juce::File& assetFile, bool& assetIsFactory)
    {
        const auto id = patch[linkKey].toString();
        auto asset = index != nullptr ? index->find (kind, id, &assetFile, &assetIsFactory)
                                      : findAssetState (kind, id, &assetFile, &assetIsFactory);
        if (asset.isValid())
            return asset;

        asset = tamzo::presets::buildSnapshotForPresetType (patch, kind);
        asset.setProperty (tamzo::presets::assetIdKey (kind), id, nullptr);
        const auto name = patch[ids::presetName].toString().trim();
        asset.setProperty (ids::presetName, name.isNotEmpty() ? name : juce::String ("Untitled"), nullptr);
        // The failed lookup may have written these outputs, so both are set again: no file, and
        // the patch's own factory flag.
        assetFile = juce::File();
        assetIsFactory = isFactory;
        return asset;
    };

    juce::File kitFile;
    bool kitIsFactory = false;
    const auto kit = lookUp (PresetFileType::Kit, ids::linkedKitId, kitFile, kitIsFactory);
    // This call also publishes the patch id set above; the sequence call below completes the three
    // ids.
    rememberLoadedAssetOrigin (PresetFileType::Kit, kit, kitFile, kitIsFactory, -1,
                               processor.canonicalKitStateForPersistence (resolved));

    juce::File sequenceFile;
    bool sequenceIsFactory = false;
    const auto sequence = lookUp (PresetFileType::Sequence, ids::linkedSequenceId, sequenceFile, sequenceIsFactory);
    rememberLoadedAssetOrigin (PresetFileType::Sequence, sequence, sequenceFile, sequenceIsFactory, -1,
                               processor.canonicalSequenceStateForPersistence (resolved));
}

void TamzoPresetManager::clearWorkingOriginsForHostState() const
{
    {
        const std::lock_guard<std::mutex> lock (managerMutex);
        pendingHostState = {};
    }

    workingOrigins = {};
    publishWorkingOriginIds();
}

void TamzoPresetManager::restoreWorkingOriginsForHostState (const juce::ValueTree& host) const
{
    if (! host.hasType (ids::root))
    {
        clearWorkingOriginsForHostState();
        return;
    }

    std::shared_ptr<const LibraryAssetIndex> index;
    {
        const std::lock_guard<std::mutex> lock (libraryIndexMutex);
        // Holding the pointer keeps this index alive and, as a published index never changes, it
        // can be searched without the lock even if another is published.
        index = publishedLibraryIndex;
    }

    if (index == nullptr || ! index->complete)
    {
        workingOrigins = {};
        // The pending state and the emptied ids change under one lock, so getHostStateIds switches
        // to the pending ids at once. publishWorkingOriginIds would take this same non-recursive
        // mutex again and cannot be called here.
        const std::lock_guard<std::mutex> lock (managerMutex);
        pendingHostState = host.createCopy();
        workingOriginIds = {};
        return;
    }

    auto copy = host.createCopy();
    auto kitId = copy[ids::linkedKitId].toString().trim();
    auto sequenceId = copy[ids::linkedSequenceId].toString().trim();

    if (kitId.isEmpty())
    {
        kitId = findUniqueAssetIdByContent (copy, PresetFileType::Kit, index->kits, ids::kitId);
        // Written into the copy so that resolving the patch and recording its origins both follow
        // the link found by content.
        if (kitId.isNotEmpty())
            copy.setProperty (ids::linkedKitId, kitId, nullptr);
    }

    if (sequenceId.isEmpty())
    {
        sequenceId = findUniqueAssetIdByContent (copy, PresetFileType::Sequence, index->sequences, ids::sequenceId);
        if (sequenceId.isNotEmpty())
            copy.setProperty (ids::linkedSequenceId, sequenceId, nullptr);
    }

    // One id is enough to go on; the part without one is then recorded from the host state itself,
    // under an empty id.
    if (kitId.isEmpty() && sequenceId.isEmpty())
    {
        clearWorkingOriginsForHostState();
        return;
    }

    const auto resolved = resolvePatchState (copy, *index);

    const auto presetId = copy[ids::presetId].toString().trim();
    bool isFactory = isFactorySource (copy);
    for (const auto& entry : factoryPresets)
        isFactory = isFactory || (presetId.isNotEmpty() && entry.presetId == presetId);

    // No file is given, so the patch origin of a restored host state has an id and a hash but
    // nothing on disk.
    rememberPatchOrigins (copy, resolved, {}, isFactory, index.get());
}

void TamzoPresetManager::adoptPublishedLibraryIndex (std::shared_ptr<const LibraryAssetIndex> index) const
{
    if (index == nullptr || ! index->complete)
        return;

    {
        // Published before the replay below, which reads this pointer and would otherwise put the
        // state back to waiting.
        const std::lock_guard<std::mutex> lock (libraryIndexMutex);
        publishedLibraryIndex = std::move (index);
    }

    juce::ValueTree pending;
    {
        const std::lock_guard<std::mutex> lock (managerMutex);
        // Copied so the lock is free again before the restore, which takes managerMutex itself and
        // clears the pending state.
        pending = pendingHostState.createCopy();
    }

    if (pending.isValid())
        restoreWorkingOriginsForHostState (pending);
}
