/*
 * Turns the ids that patches and kits store into the documents they name, and builds full states
 * from them. A lookup asks the published index, then the user's folder, then the factory presets,
 * and the first valid answer ends it. Resolving a patch merges the linked kit, its lanes filled
 * through its drum references, and then the linked sequence into a copy, so a link that leads
 * nowhere leaves the patch's own content standing. While a FolderLookupBurst lives, folder lookups
 * on its thread for its manager share one listing per kind.
 */
#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

namespace
{
namespace ids = StateTreeIds;
using PresetFileType = TamzoPresetManager::PresetFileType;

const juce::Identifier drumRefType { "DrumRef" };

int indexOf (const juce::ValueTree& child)
{
    // A missing index reads as -1, which is no lane, so such a child is neither followed as a
    // reference nor removed as a voice.
    return tamzo::state::varToInt (child.getProperty (ids::index, -1));
}

// Each DrumRef of `kit` (lanes 0..8, in order) puts the last voice of its drum onto its lane of
// `target`: every voice of that lane goes, the drum's voice is appended. Drums that cannot be
// found, or hold no voice, leave the lane as it was; a later reference to a lane wins.
template <typename FindDrum>
void putDrumsIntoLanes (juce::ValueTree& target, const juce::ValueTree& kit, FindDrum&& findDrum)
{
    // `target` must not be `kit` itself: its children are removed and appended while those of
    // `kit` are being iterated.
    for (const auto& reference : kit)
    {
        if (! reference.hasType (drumRefType))
            continue;

        const auto lane = indexOf (reference);
        if (! juce::isPositiveAndBelow (lane, 9))
            continue;

        const auto drum = findDrum (reference[ids::drumId].toString());
        juce::ValueTree voice;
        for (const auto& child : drum)
            if (child.hasType (ids::voice))
                voice = child;
        if (! voice.isValid())
            continue;

        // A ValueTree is a reference to shared data and a child has one parent, so the found drum
        // is copied before it is changed and moved. The new index makes a drum saved on lane 5 and
        // referenced at lane 7 a voice of lane 7.
        voice = voice.createCopy();
        voice.setProperty (ids::index, lane, nullptr);

        // Runs backwards, so that a removal does not shift the children still to be looked at.
        for (int i = target.getNumChildren(); --i >= 0;)
        {
            const auto child = target.getChild (i);
            if (child.hasType (ids::voice) && indexOf (child) == lane)
                target.removeChild (i, nullptr);
        }
        target.appendChild (voice, nullptr);
    }
}

juce::ValueTree findInFactoryList (const std::vector<FactoryPreset>& factory, PresetFileType type, const juce::String& id)
{
    for (const auto& entry : factory)
    {
        if (type == PresetFileType::Kit && entry.linkedKitId == id)
            return tamzo::presets::makeFactoryKitState (entry);

        if (type == PresetFileType::Sequence && entry.linkedSequenceId == id)
            return tamzo::presets::makeFactorySequenceState (entry);

        // Kits may hold either form of a factory drum id, so each lane is tried under both. The
        // state is built with the id that was asked for, so a document found by its older id also
        // carries that one.
        if (type == PresetFileType::Drum)
            for (int lane = 0; lane < 9; ++lane)
                if (id == tamzo::presets::makeFactoryDrumAssetId (entry.linkedKitId, lane)
                    || id == tamzo::presets::makeLegacyFactoryDrumAssetId (entry.name, lane))
                    return tamzo::presets::makeFactoryDrumState (entry, lane, id);
    }
    return {};
}

std::vector<juce::File> sortedUserFiles (const juce::File& folder, PresetFileType type)
{
    // Sorted as the index build sorts, so both settle on the same file when two share an id.
    auto files = tamzo::files::listFiles (folder, tamzo::presets::presetFileExtensions (type));
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

// The whole document, when its id is the one asked for.
juce::ValueTree readIfCarrying (const juce::File& file, const juce::Identifier& key, const juce::String& id)
{
    auto tree = tamzo::state::parseStateTree (tamzo::state::readStateDocumentText (file));
    return tree.isValid() && tree[key].toString() == id ? tree : juce::ValueTree();
}
} // namespace

// What one burst remembers. A kind is listed once, at its first lookup, and not again, so a file
// added to the folder later in the burst is not found through it.
struct TamzoPresetManager::FolderLookupBurst::Listing
{
    const TamzoPresetManager* manager = nullptr;
    Listing* outer = nullptr;

    // By kind, once its folder was listed: the files by the id their root element carries, each
    // id's files in the order the folder search takes them.
    std::array<std::optional<std::map<juce::String, std::vector<juce::File>>>, 4> filesById;

    const std::vector<juce::File>& filesCarrying (PresetFileType type, const juce::File& folder, const juce::String& id)
    {
        auto& byId = filesById[(size_t) type];
        if (! byId.has_value())
        {
            // Made before the loop, so that a folder without a single usable file also counts as
            // listed and is not read again.
            byId.emplace();
            const auto key = tamzo::presets::assetIdKey (type);
            for (const auto& file : sortedUserFiles (folder, type))
                if (const auto root = tamzo::state::readStateXmlRootElement (file))
                    if (const auto carried = root->getStringAttribute (key); carried.isNotEmpty())
                        (*byId)[carried].push_back (file);
        }

        // The result is a reference, so a miss needs an empty list that outlives the call. A hit
        // stays valid as long as the listing, since a std::map does not move its entries.
        static const std::vector<juce::File> none;
        const auto found = byId->find (id);
        return found != byId->end() ? found->second : none;
    }
};

namespace
{
// Bursts nest; each thread sees only its own.
thread_local TamzoPresetManager::FolderLookupBurst::Listing* innermostBurst = nullptr;

// Walks from the innermost burst outwards: with a burst for manager A around one for manager B, a
// lookup on A passes over B's listing and uses its own.
TamzoPresetManager::FolderLookupBurst::Listing* burstOf (const TamzoPresetManager& manager)
{
    for (auto* burst = innermostBurst; burst != nullptr; burst = burst->outer)
        if (burst->manager == &manager)
            return burst;
    return nullptr;
}
} // namespace

TamzoPresetManager::FolderLookupBurst::FolderLookupBurst (const TamzoPresetManager& manager)
    : listing (std::make_unique<Listing>())
{
    listing->manager = &manager;
    listing->outer = innermostBurst;
    innermostBurst = listing.get();
}

TamzoPresetManager::FolderLookupBurst::~FolderLookupBurst()
{
    // Puts the enclosing burst back, which is right only when bursts end in the reverse order of
    // their making and on the thread that made them.
    innermostBurst = listing->outer;
}

juce::ValueTree TamzoPresetManager::findAssetState (PresetFileType type, const juce::String& id,
                                                    juce::File* fileOut, bool* isFactoryOut) const
{
    // Cleared before any return, so a caller that reuses its variables cannot take an earlier
    // answer for this one.
    if (fileOut != nullptr)
        *fileOut = juce::File();
    if (isFactoryOut != nullptr)
        *isFactoryOut = false;

    // A blank id has to stop here: an entry whose linkedKitId is empty would equal an empty id in
    // findInFactoryList.
    if (id.trim().isEmpty() || type == PresetFileType::Patch)
        return {};

    std::shared_ptr<const LibraryAssetIndex> index;
    {
        // The lock covers only the copying of the pointer. The shared_ptr then keeps this index
        // alive through the search, even when another one is published meanwhile.
        const std::lock_guard<std::mutex> lock (libraryIndexMutex);
        index = publishedLibraryIndex;
    }

    if (index != nullptr)
        if (auto found = index->find (type, id, fileOut, isFactoryOut); found.isValid())
            return found;

    const auto folder = getUserPresetDirectory (type);
    const auto key = tamzo::presets::assetIdKey (type);
    if (auto* burst = burstOf (*this); burst != nullptr && tamzo::files::isFolder (folder))
    {
        for (const auto& file : burst->filesCarrying (type, folder, id))
        {
            // The listing may be older than the file, so the document is read now and taken only
            // if it still carries the id; otherwise the next file listed under that id gets its
            // turn.
            if (auto tree = readIfCarrying (file, key, id); tree.isValid())
            {
                if (fileOut != nullptr)
                    *fileOut = file;
                return tree;
            }
        }
    }
    else if (tamzo::files::isFolder (folder))
    {
        // The id is a root attribute: only the document that carries it is parsed whole, which
        // makes the search read a folder of full sequences many times faster.
        for (const auto& file : sortedUserFiles (folder, type))
        {
            // The root check and the full parse both use this one text, so they cannot see two
            // different versions of the file.
            const auto text = tamzo::state::readStateDocumentText (file);
            const auto root = tamzo::state::parseStateXmlRootElement (text);
            if (root == nullptr || root->getStringAttribute (key) != id)
                continue;

            auto tree = tamzo::state::parseStateTree (text);
            if (tree.isValid() && tree[key].toString() == id)
            {
                if (fileOut != nullptr)
                    *fileOut = file;
                return tree;
            }
        }
    }

    if (auto factory = findInFactoryList (factoryPresets, type, id); factory.isValid())
    {
        if (isFactoryOut != nullptr)
            *isFactoryOut = true;
        return factory;
    }

    return {};
}

juce::ValueTree TamzoPresetManager::resolveKitState (const juce::ValueTree& kit) const
{
    if (! kit.isValid())
        return {};

    // The references are read from `kit` while the copy is filled. The DrumRef children stay in
    // the result; a merge into a patch leaves them behind, as it takes only voices and the kit's
    // root keys.
    auto resolved = kit.createCopy();
    putDrumsIntoLanes (resolved, kit, [this] (const juce::String& drumId)
                       { return findAssetState (PresetFileType::Drum, drumId); });
    return resolved;
}

juce::ValueTree TamzoPresetManager::resolvePatchState (const juce::ValueTree& patch) const
{
    if (! patch.isValid())
        return {};

    auto resolved = patch.createCopy();

    if (const auto kit = findAssetState (PresetFileType::Kit, patch[ids::linkedKitId].toString()); kit.isValid())
        resolved = tamzo::presets::mergeSnapshotForPresetType (resolved, resolveKitState (kit), PresetFileType::Kit);

    if (const auto sequence = findAssetState (PresetFileType::Sequence, patch[ids::linkedSequenceId].toString());
        sequence.isValid())
        resolved = tamzo::presets::mergeSnapshotForPresetType (resolved, sequence, PresetFileType::Sequence);

    return resolved;
}

// Follows the same steps as the other overload but asks only the given index, with no fallback
// here to the user's folder or the factory list.
juce::ValueTree TamzoPresetManager::resolvePatchState (const juce::ValueTree& patch, const LibraryAssetIndex& index) const
{
    if (! patch.isValid())
        return {};

    auto resolved = patch.createCopy();

    if (const auto kit = index.find (PresetFileType::Kit, patch[ids::linkedKitId].toString()); kit.isValid())
    {
        // Copied because filling lanes removes and adds children, and the tree that find returned
        // may be shared with other holders.
        auto filled = kit.createCopy();
        putDrumsIntoLanes (filled, kit, [&index] (const juce::String& drumId)
                           { return index.find (PresetFileType::Drum, drumId); });
        resolved = tamzo::presets::mergeSnapshotForPresetType (resolved, filled, PresetFileType::Kit);
    }

    if (const auto sequence = index.find (PresetFileType::Sequence, patch[ids::linkedSequenceId].toString());
        sequence.isValid())
        resolved = tamzo::presets::mergeSnapshotForPresetType (resolved, sequence, PresetFileType::Sequence);

    return resolved;
}
