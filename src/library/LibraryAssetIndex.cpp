#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/ScannedDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

#include <algorithm>
#include <set>

namespace
{
namespace ids = StateTreeIds;
using PresetFileType = TamzoPresetManager::PresetFileType;
using Index = TamzoPresetManager::LibraryAssetIndex;
using Asset = Index::Asset;

const juce::Identifier drumRefType { "DrumRef" };

constexpr PresetFileType linkableKinds[] = { PresetFileType::Kit, PresetFileType::Drum, PresetFileType::Sequence };

const std::map<juce::String, Asset>* mapToSearch (const Index& index, PresetFileType type)
{
    switch (type)
    {
        case PresetFileType::Kit: return &index.kits;
        case PresetFileType::Drum: return &index.drums;
        case PresetFileType::Sequence: return &index.sequences;
        case PresetFileType::Patch:
        default: return nullptr;
    }
}

// Anything but a kit or a sequence is filed as a drum.
std::map<juce::String, Asset>& mapToStore (Index& index, PresetFileType type)
{
    if (type == PresetFileType::Kit)
        return index.kits;
    if (type == PresetFileType::Sequence)
        return index.sequences;
    return index.drums;
}

// The first factory entry with an id wins.
void addFactoryAsset (std::map<juce::String, Asset>& assets, const juce::String& id, const juce::ValueTree& state)
{
    if (id.isNotEmpty())
        assets.try_emplace (id, Asset { state, {}, 0, true });
}

void addFactoryAssets (Index& index, const FactoryPreset& entry)
{
    addFactoryAsset (index.kits, entry.linkedKitId, tamzo::presets::makeFactoryKitState (entry));
    addFactoryAsset (index.sequences, entry.linkedSequenceId, tamzo::presets::makeFactorySequenceState (entry));

    // Kits saved by older versions name the factory drums by an older id; both lead to one tree,
    // which carries the current id.
    for (int lane = 0; lane < 9; ++lane)
    {
        const auto drumId = tamzo::presets::makeFactoryDrumAssetId (entry.linkedKitId, lane);
        const auto drum = tamzo::presets::makeFactoryDrumState (entry, lane, drumId);
        addFactoryAsset (index.drums, drumId, drum);
        addFactoryAsset (index.drums, tamzo::presets::makeLegacyFactoryDrumAssetId (entry.name, lane), drum);
    }
}

// The factory's kits, sequences and drums, entered first by every build: made once per factory
// list and shared by every index. `cancelled` is polled once per entry; when it says so the result
// is null and `partial` holds the entries before that one.
std::shared_ptr<const Index> factoryAssetsOf (const TamzoPresetManager& manager, const std::function<bool()>& cancelled,
                                              Index& partial)
{
    const auto& factoryPresets = manager.factoryPresets;
    const auto cached = manager.factoryAssets.find<Index> (factoryPresets, 0);
    auto fresh = cached == nullptr ? std::make_shared<Index>() : nullptr;
    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        if (cancelled())
        {
            for (size_t before = 0; fresh == nullptr && before < i; ++before)
                addFactoryAssets (partial, factoryPresets[before]);
            if (fresh != nullptr)
                partial = *fresh;
            return {};
        }
        if (fresh != nullptr)
            addFactoryAssets (*fresh, factoryPresets[i]);
    }
    if (cached != nullptr)
        return cached;

    manager.factoryAssets.keep (factoryPresets, 0, fresh);
    return fresh;
}

//==============================================================================
// One user file of a build. It is read and outlined at most once; the time is taken before the text,
// so a write that races the read leaves the entry stale rather than wrongly current.
struct Candidate
{
    juce::File file;
    juce::String id;
    juce::String text;
    juce::ValueTree state;
    bool textLoaded = false;
    bool parsed = false;
    juce::int64 modificationTime = 0;
    std::optional<tamzo::files::FileStamp> stamp;   // taken before the read
    tamzo::presets::ScannedDocuments* documents = nullptr;

    void takeStamp (std::optional<tamzo::files::FileStamp> taken)
    {
        // One look at the file gives both: the stamp's time is in nanoseconds.
        stamp = taken;
        modificationTime = taken.has_value() ? taken->modifiedNanoseconds / 1000000 : 0;
    }

    void loadText()
    {
        textLoaded = true;
        takeStamp (tamzo::files::regularFileStamp (file));
        text = tamzo::state::readStateDocumentText (file);
    }

    const juce::ValueTree& parse()
    {
        if (! parsed)
        {
            parsed = true;
            if (! textLoaded && documents != nullptr)
            {
                textLoaded = true;
                std::optional<tamzo::files::FileStamp> taken;
                state = documents->outline (file, taken);
                takeStamp (taken);
                return state;
            }

            if (! textLoaded)
                loadText();
            state = tamzo::state::parseStateOutline (text);
            if (documents != nullptr)
                documents->keep (file, stamp, state);
            text = {};
        }
        return state;
    }

    // The id from the root element alone, when the root is a state; otherwise from a full parse.
    // A file the record holds unchanged gives it from its recorded outline.
    void readIdEarly (const juce::Identifier& idKey)
    {
        if (documents != nullptr && documents->holds (file, tamzo::files::regularFileStamp (file)))
        {
            id = parse()[idKey].toString().trim();
            return;
        }

        loadText();
        const auto root = tamzo::state::parseStateXmlRootElement (text);
        if (root != nullptr && root->getTagName().equalsIgnoreCase (ids::root.toString()))
            id = root->getStringAttribute (idKey).trim();
        else
            id = parse()[idKey].toString().trim();
    }
};

std::vector<juce::File> listSortedByPath (const juce::File& folder, PresetFileType type)
{
    auto files = tamzo::files::listFiles (folder, tamzo::presets::presetFileExtensions (type));
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
                   const auto& pathA = a.getFullPathName();
                   const auto& pathB = b.getFullPathName();
                   const auto order = pathA.compareIgnoreCase (pathB);
                   return order != 0 ? order < 0 : pathA < pathB;
               });
    return files;
}

bool isStateWithId (const juce::ValueTree& tree, const juce::Identifier& idKey, const juce::String& id)
{
    return tree.isValid() && tree.hasType (ids::root) && id.isNotEmpty() && tree[idKey].toString() == id;
}
} // namespace

//==============================================================================
juce::ValueTree TamzoPresetManager::LibraryAssetIndex::find (PresetFileType type, const juce::String& id,
                                                             juce::File* fileOut, bool* isFactoryOut) const
{
    if (fileOut != nullptr)
        *fileOut = juce::File();
    if (isFactoryOut != nullptr)
        *isFactoryOut = false;

    const auto key = id.trim();
    const auto* assets = mapToSearch (*this, type);
    if (key.isEmpty() || assets == nullptr)
        return {};

    const auto found = assets->find (key);
    if (found == assets->end())
        return {};

    const auto& asset = found->second;

    // A user file removed, replaced or edited since the build no longer says what the entry says.
    const auto isCurrent = [&asset]
    {
        return asset.isFactory
               || (asset.file.getFullPathName().isNotEmpty()
                   && tamzo::files::regularFileModificationTime (asset.file) == std::optional (asset.modificationTime));
    };
    if (! isCurrent())
        return {};

    // A user file the build found is kept as its name and time, not its tree, and read again here.
    auto state = asset.state;
    if (! state.isValid() && ! asset.isFactory)
    {
        state = tamzo::state::readStateTreeFile (asset.file);
        if (! state.isValid() || ! state.hasType (ids::root) || state[tamzo::presets::assetIdKey (type)].toString().trim() != key
            || ! isCurrent())
            return {};
    }

    if (fileOut != nullptr)
        *fileOut = asset.file;
    if (isFactoryOut != nullptr)
        *isFactoryOut = asset.isFactory;
    return state;
}

//==============================================================================
TamzoPresetManager::LibraryAssetIndex TamzoPresetManager::buildLibraryAssetIndex (
    const std::function<bool()>& shouldCancel,
    const std::function<void (tamzo::presets::StartupIdentity)>& onStartupIdentity,
    const std::function<void (PresetFileType, const juce::File&, const juce::ValueTree&)>& onUserAsset,
    tamzo::presets::ScannedDocuments* documents) const
{
    LibraryAssetIndex index;
    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };

    juce::ValueTree pending;
    {
        const std::lock_guard<std::mutex> lock (managerMutex);
        pending = pendingHostState.createCopy();
    }

    const auto factory = factoryAssetsOf (*this, cancelled, index);
    if (factory == nullptr)
        return index;
    index.kits = factory->kits;
    index.drums = factory->drums;
    index.sequences = factory->sequences;

    const bool identityMode = onStartupIdentity != nullptr && pending.isValid()
                              && (pending[ids::linkedKitId].toString().isNotEmpty()
                                  || pending[ids::linkedSequenceId].toString().isNotEmpty());

    // With an identity to report, every file's id is read from its root element first, so the
    // linked assets are found without parsing the whole library.
    std::array<std::vector<Candidate>, std::size (linkableKinds)> candidates;
    for (size_t k = 0; k < std::size (linkableKinds); ++k)
    {
        const auto kind = linkableKinds[k];
        const auto folder = getUserPresetDirectory (kind);
        if (! tamzo::files::isFolder (folder))
            continue;

        for (const auto& file : listSortedByPath (folder, kind))
        {
            if (cancelled())
                return index;

            Candidate candidate;
            candidate.file = file;
            candidate.documents = documents;
            if (identityMode)
                candidate.readIdEarly (tamzo::presets::assetIdKey (kind));
            candidates[k].push_back (std::move (candidate));
        }
    }

    if (identityMode)
    {
        if (cancelled())
            return index;

        const auto lookUp = [&] (size_t k, const juce::String& id) -> juce::ValueTree
        {
            if (id.isEmpty())
                return {};

            const auto& idKey = tamzo::presets::assetIdKey (linkableKinds[k]);
            for (auto& candidate : candidates[k])
            {
                if (candidate.id != id)
                    continue;
                const auto& tree = candidate.parse();
                if (tree.isValid() && tree.hasType (ids::root) && tree[idKey].toString().trim() == id)
                    return tree;
            }
            return index.find (linkableKinds[k], id);
        };

        tamzo::presets::StartupIdentity identity;
        identity.presetId = pending[ids::presetId].toString();
        identity.linkedKitId = pending[ids::linkedKitId].toString();
        identity.linkedSequenceId = pending[ids::linkedSequenceId].toString();

        if (const auto kit = lookUp (0, identity.linkedKitId); isStateWithId (kit, ids::kitId, identity.linkedKitId))
        {
            identity.kitName = kit[ids::presetName].toString().trim();
            for (const auto& reference : kit)
            {
                if (! reference.hasType (drumRefType))
                    continue;
                const auto lane = tamzo::state::varToInt (reference.getProperty (ids::index, -1));
                if (! juce::isPositiveAndBelow (lane, (int) identity.drumNames.size()))
                    continue;

                const auto drumId = reference[ids::drumId].toString();
                if (const auto drum = lookUp (1, drumId); isStateWithId (drum, ids::drumId, drumId))
                    identity.drumNames[(size_t) lane] = drum[ids::presetName].toString().trim();
            }
        }

        if (const auto sequence = lookUp (2, identity.linkedSequenceId);
            isStateWithId (sequence, ids::sequenceId, identity.linkedSequenceId))
            identity.sequenceName = sequence[ids::presetName].toString().trim();

        if (cancelled())
            return index;
        onStartupIdentity (identity);
    }

    for (size_t k = 0; k < std::size (linkableKinds); ++k)
    {
        const auto kind = linkableKinds[k];
        const auto& idKey = tamzo::presets::assetIdKey (kind);
        auto& assets = mapToStore (index, kind);

        // The first path with an id wins among the user's files and replaces a factory entry.
        std::set<juce::String> seen;
        for (auto& candidate : candidates[k])
        {
            if (cancelled())
                return index;

            const auto& tree = candidate.parse();
            const auto id = tree[idKey].toString().trim();

            if (onUserAsset != nullptr)
                onUserAsset (kind, candidate.file, tree);

            // A save asking who uses a drum then need not parse the kits again.
            if (kind == PresetFileType::Kit && tree.isValid() && candidate.stamp.has_value())
                dependencyTracker.rememberKit (candidate.file, *candidate.stamp,
                                               tamzo::presets::DependencyTracker::kitLinks (tree));

            if (tree.isValid() && tree.hasType (ids::root) && id.isNotEmpty() && seen.insert (id).second)
                assets[id] = Asset { {}, candidate.file, candidate.modificationTime, false };

            // Nothing asks for it again: the build holds one document at a time.
            candidate.state = {};
        }
    }

    index.complete = true;
    return index;
}

bool TamzoPresetManager::isCurrentStartupIdentity (const tamzo::presets::StartupIdentity& identity) const
{
    const std::lock_guard<std::mutex> lock (managerMutex);
    return pendingHostState.isValid()
           && pendingHostState[ids::presetId].toString() == identity.presetId
           && pendingHostState[ids::linkedKitId].toString() == identity.linkedKitId
           && pendingHostState[ids::linkedSequenceId].toString() == identity.linkedSequenceId;
}

void TamzoPresetManager::upsertPublishedLibraryAsset (PresetFileType type, const juce::String& id,
                                                      const juce::ValueTree& state, const juce::File& file) const
{
    const auto key = id.trim();
    if (key.isEmpty() || ! state.isValid())
        return;

    Asset asset { state.createCopy(), file, tamzo::files::regularFileModificationTime (file).value_or (0), false };

    // Released after the lock: the last holder of the old index frees it, and that may be us.
    std::shared_ptr<const LibraryAssetIndex> previous;
    const std::lock_guard<std::mutex> lock (libraryIndexMutex);
    if (publishedLibraryIndex == nullptr || ! publishedLibraryIndex->complete)
        return;

    // The maps are copied, the trees shared: nobody's index changes under them.
    auto updated = std::make_shared<LibraryAssetIndex> (*publishedLibraryIndex);
    updated->complete = true;
    mapToStore (*updated, type)[key] = std::move (asset);

    previous = std::exchange (publishedLibraryIndex, std::move (updated));
}
