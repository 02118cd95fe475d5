#include "ui/browser/PresetMetadataSnapshot.h"

#include "library/LibraryFiles.h"
#include "library/LibraryRecords.h"
#include "library/ScannedDocuments.h"
#include "processor/PluginProcessor.h"
#include "state/ContentHash.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "state/StateXml.h"

#include <algorithm>
#include <optional>

namespace
{
namespace ids = StateTreeIds;
using Item = PresetBrowserComponent::BrowserItem;
using Items = PresetMetadataSnapshot::Items;
using Entry = CustomPresetMenuComponent::PresetEntry;
using Type = TamzoPresetManager::PresetFileType;
using tamzo::presets::AssetKind;

const juce::Identifier assetRole { "assetRole" };
const juce::String userCategory { "USER" };
const juce::String factoryCategory { "FACTORY" };
const juce::String patchExtension { ".tamzopreset" };
const juce::String hostPresetExtension { ".aupreset" };

// Sorts after every factory row.
constexpr int userSortKey = 1000000;

constexpr int numDrumTypes = (int) kBrowserDrumTypeLabels.size();

bool isInternal (const juce::ValueTree& tree)
{
    return tree[assetRole].toString() == "internal";
}

juce::String nameOrUntitled (const juce::String& name)
{
    const auto trimmed = name.trim();
    return trimmed.isNotEmpty() ? trimmed : juce::String ("Untitled");
}

juce::String drumTypeSlug (int type)
{
    return makeBrowserStableId (kBrowserDrumTypeLabels[(size_t) type]);
}

// A deep copy carrying its own id and the patch it came from.
juce::ValueTree copyWithIds (const juce::ValueTree& tree, const juce::Identifier& idKey, const juce::String& id,
                             const juce::String& sourcePresetId)
{
    auto copy = tree.createCopy();
    copy.setProperty (idKey, id, nullptr);
    copy.setProperty (ids::sourcePresetId, sourcePresetId, nullptr);
    return copy;
}

bool isVoiceTree (const juce::ValueTree& child)
{
    return child.hasType (ids::voice) || child.getType().toString() == "voice";
}

// The lanes extractBrowserVoiceState finds a voice for in `tree`: those of its voices, or every
// lane when its only child is a voice.
std::array<bool, 9> lanesWithVoices (const juce::ValueTree& tree)
{
    std::array<bool, 9> lanes {};
    if (! tree.isValid() || ! tree.hasType (ids::root))
        return lanes;

    if (tree.getNumChildren() == 1 && isVoiceTree (tree.getChild (0)))
    {
        lanes.fill (true);
        return lanes;
    }

    for (const auto& child : tree)
        if (isVoiceTree (child))
            if (const auto lane = tamzo::state::varToInt (child.getProperty (ids::index, -1)); juce::isPositiveAndBelow (lane, 9))
                lanes[(size_t) lane] = true;
    return lanes;
}

void sortByPathIgnoringCase (std::vector<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
                   const auto& pathA = a.getFullPathName();
                   const auto& pathB = b.getFullPathName();
                   const auto order = pathA.compareIgnoreCase (pathB);
                   return order != 0 ? order < 0 : pathA < pathB;
               });
}

// Factory kits, sequences and drums are named after their preset, and two presets may share a name
// (ignoring case): the second kit of ALPHA is "ALPHA Kit 2". One counter per kind and build.
class UniqueNames
{
public:
    juce::String make (const juce::String& presetName, const juce::String& suffix)
    {
        const auto base = presetName.trim() + suffix;
        const auto previous = counts[base.toUpperCase()]++;
        return previous == 0 ? base : base + " " + juce::String (previous + 1);
    }

private:
    std::map<juce::String, int> counts;
};

// Which lanes' drum folders hold a drum file, at any depth. Folders are compared as the file system
// compares them (case matters, links lead to the same folder). A library keeps many drums per
// folder, so each folder is looked at once.
class LaneFolders
{
public:
    explicit LaneFolders (const TamzoPresetManager& manager)
        : drumsRoot (manager.getUserPresetDirectory (Type::Drum))
    {
        for (int lane = 0; lane < numDrumTypes; ++lane)
            folders[(size_t) lane] = manager.getDrumPresetDirectory (lane);
    }

    bool holds (int lane, const juce::File& file)
    {
        const auto parent = file.getParentDirectory();
        auto [found, added] = lanesByFolder.try_emplace (parent.getFullPathName());
        if (added)
            found->second = lanesAbove (parent);
        return found->second[(size_t) lane];
    }

private:
    // Walks up to the drums folder, which every listed drum lies in.
    std::array<bool, 9> lanesAbove (juce::File folder) const
    {
        std::array<bool, 9> lanes {};
        for (int depth = 0; depth <= tamzo::files::maxListingDepth; ++depth)
        {
            for (size_t lane = 0; lane < lanes.size(); ++lane)
                lanes[lane] = lanes[lane] || tamzo::files::isSameFile (folder, folders[lane]);

            const auto parent = folder.getParentDirectory();
            if (folder == drumsRoot || parent == folder)
                break;
            folder = parent;
        }
        return lanes;
    }

    juce::File drumsRoot;
    std::array<juce::File, 9> folders;
    std::map<juce::String, std::array<bool, 9>> lanesByFolder;
};

//==============================================================================
// Orders

int itemSortKey (const Item& item)
{
    if (item.isUser)
        return userSortKey;
    if (const auto order = tamzo::state::varToInt (item.state.getProperty (ids::factoryOrder, -1)); order >= 0)
        return order;
    return item.factoryIndex >= 0 ? item.factoryIndex : userSortKey;
}

bool namesInOrder (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}

void sortItems (Items& items)
{
    std::vector<std::pair<int, Item>> keyed;
    keyed.reserve (items.size());
    for (auto& item : items)
        keyed.emplace_back (itemSortKey (item), std::move (item));

    std::stable_sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b)
                      { return a.first != b.first ? a.first < b.first : namesInOrder (a.second.name, b.second.name); });

    items.clear();
    for (auto& [key, item] : keyed)
        items.push_back (std::move (item));
}

bool isOrderedByIndex (const Entry& entry)
{
    return ! entry.isUser && entry.category.equalsIgnoreCase (factoryCategory) && entry.factoryIndex >= 0;
}

// Factory entries keep their list order; every other entry goes in by name, before the first
// factory entry whose name follows its own. A single comparison of index-or-name would not be an
// order at all (a factory entry named Z at index 0 comes before one named A, which comes before a
// user entry M, which comes before Z), so the two runs are sorted apart and merged.
void sortEntries (std::vector<Entry>& entries)
{
    std::vector<Entry> byIndex, byName;
    for (auto& entry : entries)
        (isOrderedByIndex (entry) ? byIndex : byName).push_back (std::move (entry));

    std::stable_sort (byIndex.begin(), byIndex.end(), [] (const Entry& a, const Entry& b)
                      { return a.factoryIndex != b.factoryIndex ? a.factoryIndex < b.factoryIndex
                                                                : namesInOrder (a.name, b.name); });
    std::stable_sort (byName.begin(), byName.end(), [] (const Entry& a, const Entry& b)
                      { return namesInOrder (a.name, b.name); });

    entries.clear();
    auto indexed = byIndex.begin();
    auto named = byName.begin();
    while (indexed != byIndex.end() || named != byName.end())
    {
        const bool takeNamed = indexed == byIndex.end()
                               || (named != byName.end() && namesInOrder (named->name, indexed->name));
        entries.push_back (std::move (takeNamed ? *named++ : *indexed++));
    }
}

void sortSnapshot (PresetMetadataSnapshot& snapshot)
{
    for (auto* byCategory : { &snapshot.patchesByCategory, &snapshot.kitsByCategory, &snapshot.sequencesByCategory })
        for (auto& [category, items] : *byCategory)
            sortItems (items);

    for (auto& [category, byType] : snapshot.drumsByCategory)
        for (auto& [type, items] : byType)
            sortItems (items);

    for (auto& [category, entries] : snapshot.presetEntriesByCategory)
        sortEntries (entries);
}

//==============================================================================
// One build. Its name counters, the parsed user patches and the reported assets live only as long
// as the build, so nothing carries over into the next one.
class SnapshotBuilder
{
public:
    SnapshotBuilder (TamzoPresetManager& managerToUse, int generation, const std::function<bool()>& cancelTest)
        : manager (managerToUse), shouldCancel (cancelTest), snapshot (std::make_shared<PresetMetadataSnapshot>())
    {
        snapshot->generation = generation;
    }

    std::shared_ptr<PresetMetadataSnapshot> buildFactoryOnly()
    {
        takeFactoryRows();
        return snapshot;
    }

    // The factory rows alone, sorted: what every snapshot starts from.
    std::shared_ptr<const PresetMetadataSnapshot> makeFactoryRows()
    {
        addFactoryItems();
        sortSnapshot (*snapshot);
        return snapshot;
    }

    std::shared_ptr<PresetMetadataSnapshot> scan (const std::function<void (tamzo::presets::StartupIdentity)>& onStartupIdentity)
    {
        // What the last complete scan learned: only documents new or changed since are read.
        tamzo::presets::ScannedDocuments documents (tamzo::presets::libraryRecordFile (manager, ".scanned-documents"));

        // Each reported asset becomes its row at once: the trees are not kept, so a scan holds one
        // document at a time however large the library.
        LaneFolders laneFolders (manager);
        auto index = std::make_shared<TamzoPresetManager::LibraryAssetIndex> (manager.buildLibraryAssetIndex (
            shouldCancel, onStartupIdentity, [this, &laneFolders] (Type type, const juce::File& file, const juce::ValueTree& tree)
            { reportedAssets.push_back (rowOfReportedAsset (type, file, tree, laneFolders)); }, &documents));
        if (! index->complete)
            return {};
        takeFactoryRows();
        snapshot->libraryIndex = index;

        if (! addUserPatches (documents) || ! addReportedAssets() || ! addPresetMenuEntries())
            return {};

        sortSnapshot (*snapshot);
        documents.write();
        return snapshot;
    }

private:
    // The row a reported kit, sequence or drum makes, if any, and for a drum its browser type.
    struct ScannedUserAsset
    {
        Type type;
        std::optional<Item> row;
        int drumType = 0;
    };

    bool cancelled() const { return shouldCancel && shouldCancel(); }

    // The factory rows do not change while the factory list stays the same one, and a listing is
    // asked for often (every scan, and the factory-only one on the message thread): they are made
    // once and their trees shared by every snapshot, which never changes them.
    void takeFactoryRows()
    {
        auto rows = manager.factoryBrowserRows.find<PresetMetadataSnapshot> (manager.factoryPresets, manager.initPresetIndex);
        if (rows == nullptr)
        {
            const std::function<bool()> never;
            rows = SnapshotBuilder (manager, 0, never).makeFactoryRows();
            manager.factoryBrowserRows.keep (manager.factoryPresets, manager.initPresetIndex, rows);
        }

        const auto generation = snapshot->generation;
        *snapshot = *rows;
        snapshot->generation = generation;
    }

    static Item makeFactoryItem (const FactoryPreset& preset, int factoryIndex, const juce::String& category)
    {
        Item item;
        item.category = category;
        item.sourcePresetId = preset.presetId;
        item.factoryIndex = factoryIndex;
        return item;
    }

    static Item makeUserItem (const juce::File& file)
    {
        Item item;
        item.category = userCategory;
        item.filePath = file;
        item.isUser = true;
        return item;
    }

    // The drum items of a whole patch tree, one per drum type whose lane has a voice.
    template <typename NameForType>
    void addDrumItems (const juce::String& category, const Item& source, const juce::ValueTree& tree,
                       const juce::String& presetName, NameForType&& nameForType)
    {
        for (int type = 0; type < numDrumTypes; ++type)
        {
            const auto lane = kBrowserDrumTypeToLane[(size_t) type];
            auto voice = extractBrowserVoiceState (tree, lane);
            if (voice.getNumChildren() == 0)
                continue;

            auto item = source;
            item.name = nameForType (type);
            item.id = source.linkedKitId + "-" + drumTypeSlug (type);
            voice.setProperty (ids::drumId, item.id, nullptr);
            voice.setProperty (ids::presetName, presetName, nullptr);
            voice.setProperty (ids::sourcePresetId, source.sourcePresetId, nullptr);
            item.state = voice;
            item.sourceVoiceIndex = lane;
            snapshot->drumsByCategory[category][type].push_back (std::move (item));
        }
    }

    void addFactoryItems()
    {
        const auto& presets = manager.factoryPresets;
        const auto listed = juce::jlimit (0, (int) presets.size(), manager.initPresetIndex);

        for (int i = 0; i < listed; ++i)
        {
            const auto& preset = presets[(size_t) i];
            const auto key = preset.category.toUpperCase().trim();

            auto patch = makeFactoryItem (preset, i, key);
            patch.name = preset.name;
            patch.id = preset.presetId;
            patch.linkedKitId = preset.linkedKitId;
            patch.linkedSequenceId = preset.linkedSequenceId;
            patch.state = preset.state;
            snapshot->patchesByCategory[key].push_back (std::move (patch));

            auto kit = makeFactoryItem (preset, i, key);
            kit.name = kitNames.make (preset.name, " Kit");
            kit.id = preset.linkedKitId;
            kit.linkedSequenceId = preset.linkedSequenceId;
            kit.state = copyWithIds (preset.state, ids::kitId, kit.id, preset.presetId);
            snapshot->kitsByCategory[key].push_back (std::move (kit));

            auto sequence = makeFactoryItem (preset, i, key);
            sequence.name = sequenceNames.make (preset.name, " Sequence");
            sequence.id = preset.linkedSequenceId;
            sequence.linkedKitId = preset.linkedKitId;
            sequence.state = copyWithIds (preset.state, ids::sequenceId, sequence.id, preset.presetId);
            snapshot->sequencesByCategory[key].push_back (std::move (sequence));

            auto drumSource = makeFactoryItem (preset, i, key);
            drumSource.linkedKitId = preset.linkedKitId;
            drumSource.linkedSequenceId = preset.linkedSequenceId;
            addDrumItems (key, drumSource, preset.state, nameOrUntitled (preset.name), [&] (int type)
                          { return drumNames.make (preset.name, juce::String (" ") + kBrowserDrumTypeLabels[(size_t) type]); });

            snapshot->presetEntriesByCategory[key].push_back ({ preset.name, key, {}, i, false });
        }
    }

    // Every patch file under the user folder, hidden ones included. Each is read once, or taken from
    // the record; the preset menu finds the names of the parsed ones by path.
    bool addUserPatches (tamzo::presets::ScannedDocuments& documents)
    {
        const auto folder = manager.getUserPresetDirectory (Type::Patch);
        if (! folder.isDirectory())
            return true;

        auto files = tamzo::files::listFiles (folder, { patchExtension });
        sortByPathIgnoringCase (files);
        documents.readAhead (files, shouldCancel);

        for (const auto& file : files)
        {
            // The reader refuses anything but a regular file of a sane size, so nothing here can
            // wait on a FIFO or a device named like a patch. A row needs the root's ids and names
            // and which voices the patch holds: the outline, not the whole tree.
            std::optional<tamzo::files::FileStamp> stamp;
            const auto tree = documents.outline (file, stamp);
            if (cancelled())
                return false;

            // The links a save asks about, stamped before the read so that a later write shows.
            if (tree.isValid() && stamp.has_value())
                manager.dependencyTracker.rememberPatch (file, *stamp,
                                                         tamzo::presets::DependencyTracker::patchLinks (tree));

            if (! tree.isValid() || ! tree.hasType (ids::root))
                continue;
            parsedPatchNames[file.getFullPathName()] = tree[ids::presetName].toString().trim();
            if (isInternal (tree))
                continue;

            auto baseId = tree[ids::presetId].toString().trim();
            if (baseId.isEmpty())
                baseId = "user-" + makeBrowserStableId (file.getFullPathName());

            auto patch = makeUserItem (file);
            patch.name = tamzo::presets::assetDisplayName (tree, file.getFileNameWithoutExtension());
            patch.id = baseId;
            patch.linkedKitId = tree[ids::linkedKitId].toString().trim();
            if (patch.linkedKitId.isEmpty())
                patch.linkedKitId = baseId + "-kit";
            patch.linkedSequenceId = tree[ids::linkedSequenceId].toString().trim();
            if (patch.linkedSequenceId.isEmpty())
                patch.linkedSequenceId = baseId + "-sequence";
            patch.sourcePresetId = baseId;

            // A patch is read again (and its links resolved) when it is loaded or previewed. From
            // format 2 on it names its kit and sequence by id instead of holding them.
            patch.stateInFile = true;
            if (tamzo::state::varToInt (tree.getProperty (ids::presetFormatVersion, 1)) < 2)
                addPartsOfSelfContainedPatch (patch, tree);
            snapshot->patchesByCategory[userCategory].push_back (std::move (patch));
        }
        return true;
    }

    void addPartsOfSelfContainedPatch (const Item& patch, const juce::ValueTree& tree)
    {
        const auto name = nameOrUntitled (patch.name);

        auto source = makeUserItem (patch.filePath);
        source.linkedKitId = patch.linkedKitId;
        source.linkedSequenceId = patch.linkedSequenceId;
        source.sourcePresetId = patch.id;

        auto kit = source;
        kit.name = name;
        kit.id = patch.linkedKitId;
        kit.stateInFile = true;
        snapshot->kitsByCategory[userCategory].push_back (std::move (kit));

        auto sequence = source;
        sequence.name = name;
        sequence.id = patch.linkedSequenceId;
        sequence.stateInFile = true;
        snapshot->sequencesByCategory[userCategory].push_back (std::move (sequence));

        // Its drums too are read again when chosen.
        const auto lanes = lanesWithVoices (tree);
        for (int type = 0; type < numDrumTypes; ++type)
        {
            const auto lane = kBrowserDrumTypeToLane[(size_t) type];
            if (! lanes[(size_t) lane])
                continue;

            auto item = source;
            item.name = name + " " + kBrowserDrumTypeLabels[(size_t) type];
            item.id = source.linkedKitId + "-" + drumTypeSlug (type);
            item.stateInFile = true;
            item.sourceVoiceIndex = lane;
            snapshot->drumsByCategory[userCategory][type].push_back (std::move (item));
        }
    }

    // The kits, sequences and drums the index build reported, in that order of kinds.
    bool addReportedAssets()
    {
        for (auto type : { Type::Kit, Type::Sequence, Type::Drum })
        {
            for (auto& asset : reportedAssets)
            {
                if (asset.type != type)
                    continue;
                if (cancelled())
                    return false;
                if (! asset.row.has_value())
                    continue;

                if (type == Type::Drum)
                    snapshot->drumsByCategory[userCategory][asset.drumType].push_back (std::move (*asset.row));
                else
                    (type == Type::Kit ? snapshot->kitsByCategory : snapshot->sequencesByCategory)[userCategory].push_back (std::move (*asset.row));
            }
        }
        return true;
    }

    static ScannedUserAsset rowOfReportedAsset (Type type, const juce::File& file, const juce::ValueTree& tree,
                                                LaneFolders& laneFolders)
    {
        ScannedUserAsset asset { type, std::nullopt, 0 };
        if (! tree.isValid() || ! tree.hasType (ids::root) || isInternal (tree))
            return asset;

        if (type == Type::Drum)
            addUserDrum (asset, file, tree, laneFolders);
        else if (type == Type::Kit || type == Type::Sequence)
            asset.row = userKitOrSequence (type == Type::Kit, file, tree);
        return asset;
    }

    static Item userKitOrSequence (bool isKit, const juce::File& file, const juce::ValueTree& tree)
    {
        auto baseId = tree[ids::presetId].toString().trim();
        if (baseId.isEmpty())
            baseId = "user-" + makeBrowserStableId (file.getFullPathName());

        auto item = makeUserItem (file);
        item.name = tamzo::presets::assetDisplayName (tree, file.getFileNameWithoutExtension());
        item.linkedKitId = tree[ids::linkedKitId].toString().trim();
        item.linkedSequenceId = tree[ids::linkedSequenceId].toString().trim();
        item.sourcePresetId = baseId;
        item.id = tamzo::presets::assetIdForBrowserItem (tree, isKit ? AssetKind::Kit : AssetKind::Sequence, baseId);
        item.stateInFile = true;
        return item;
    }

    // A drum is listed under the first type whose lane folder holds it and whose voice it has.
    static void addUserDrum (ScannedUserAsset& asset, const juce::File& file, const juce::ValueTree& tree,
                             LaneFolders& laneFolders)
    {
        const auto lanes = lanesWithVoices (tree);
        for (int type = 0; type < numDrumTypes; ++type)
        {
            const auto lane = kBrowserDrumTypeToLane[(size_t) type];
            if (! lanes[(size_t) lane] || ! laneFolders.holds (lane, file))
                continue;

            // The voice is read again when the drum is chosen.
            auto item = makeUserItem (file);
            item.name = tamzo::presets::assetDisplayName (tree, file.getFileNameWithoutExtension());
            item.id = tamzo::presets::assetIdForBrowserItem (tree, AssetKind::Drum,
                                                             "user-drum-" + makeBrowserStableId (file.getFullPathName()));
            item.stateInFile = true;
            item.sourceVoiceIndex = lane;
            asset.row = std::move (item);
            asset.drumType = type;
            return;
        }
    }

    // The files directly inside the preset menu's folders: "FACTORY" below the user patch folder,
    // and for "USER" the patch folder itself and its "USER" folder.
    bool addPresetMenuEntries()
    {
        static const juce::StringArray menuCategories { factoryCategory, userCategory };
        const auto root = manager.getUserPresetDirectory (Type::Patch);

        for (const auto& category : menuCategories)
        {
            const auto key = category.toUpperCase().trim();
            const auto folders = key == factoryCategory ? std::vector<juce::File> { root.getChildFile (factoryCategory) }
                                                        : std::vector<juce::File> { root, root.getChildFile (userCategory) };
            for (const auto& folder : folders)
                if (! addPresetMenuFolder (folder, key))
                    return false;
        }
        return true;
    }

    bool addPresetMenuFolder (const juce::File& folder, const juce::String& key)
    {
        if (! folder.isDirectory())
            return true;

        auto files = tamzo::files::listFiles (folder, { patchExtension, hostPresetExtension }, false);
        sortByPathIgnoringCase (files);

        for (const auto& file : files)
        {
            if (cancelled())
                return false;
            if (file.isHidden())
                continue;

            auto name = file.getFileNameWithoutExtension();

            // A patch is listed only when it parsed as a state; a host preset always is.
            if (tamzo::files::hasExtension (file, { patchExtension }))
            {
                const auto parsed = parsedPatchNames.find (file.getFullPathName());
                if (parsed == parsedPatchNames.end())
                    continue;
                if (parsed->second.isNotEmpty())
                    name = parsed->second;
            }

            snapshot->presetEntriesByCategory[key].push_back ({ name, key, file, -1, true });
        }
        return true;
    }

    TamzoPresetManager& manager;
    const std::function<bool()>& shouldCancel;
    std::shared_ptr<PresetMetadataSnapshot> snapshot;
    UniqueNames kitNames, sequenceNames, drumNames;
    std::map<juce::String, juce::String> parsedPatchNames;   // trimmed "presetName" of each parsed patch, by path
    std::vector<ScannedUserAsset> reportedAssets;
};
} // namespace

//==============================================================================
int browserDrumTypeForLane (int lane)
{
    for (int type = 0; type < numDrumTypes; ++type)
        if (kBrowserDrumTypeToLane[(size_t) type] == lane)
            return type;
    return 0;
}

juce::String makeBrowserStableId (const juce::String& text)
{
    return tamzo::presets::makeStableContentId (text, "item");
}

juce::ValueTree extractBrowserVoiceState (const juce::ValueTree& source, int voiceIndex)
{
    juce::ValueTree result (ids::root);
    if (! source.isValid() || ! source.hasType (ids::root))
        return result;

    const auto isVoice = [] (const juce::ValueTree& child)
    { return child.hasType (ids::voice) || child.getType().toString() == "voice"; };

    for (const auto& child : source)
    {
        if (isVoice (child) && tamzo::state::varToInt (child.getProperty (ids::index, -1)) == voiceIndex)
        {
            result.appendChild (child.createCopy(), nullptr);
            return result;
        }
    }

    if (source.getNumChildren() == 1 && isVoice (source.getChild (0)))
    {
        auto voice = source.getChild (0).createCopy();
        voice.setProperty (ids::index, voiceIndex, nullptr);
        result.appendChild (voice, nullptr);
    }
    return result;
}

juce::ValueTree readBrowserItemState (const TamzoPresetManager& manager, const PresetBrowserComponent::BrowserItem& item,
                                      AssetKind kind)
{
    if (! item.stateInFile)
        return item.state;

    auto tree = tamzo::state::readStateTreeFile (item.filePath);
    if (! tree.isValid() || ! tree.hasType (ids::root))
        return {};

    // The file may have been replaced since the scan: what it holds now carries the ids it names
    // now, so that a later save in place cannot write the scanned id over another asset. The row's
    // own ids stand only for those the file does not name, as they did at the scan.
    const auto heldOr = [&tree] (const juce::Identifier& key, const juce::String& fallback)
    {
        const auto held = tree[key].toString().trim();
        return held.isNotEmpty() ? held : fallback;
    };
    const bool partOfPatch = tamzo::files::hasExtension (item.filePath, { patchExtension });
    const auto sourcePresetId = partOfPatch ? heldOr (ids::presetId, item.sourcePresetId) : item.sourcePresetId;

    switch (kind)
    {
        case AssetKind::Patch:
            return tamzo::state::varToInt (tree.getProperty (ids::presetFormatVersion, 1)) >= 2 ? manager.resolvePatchState (tree)
                                                                                                 : tree;
        case AssetKind::Kit:
        case AssetKind::Sequence:
        {
            const auto& idKey = kind == AssetKind::Kit ? ids::kitId : ids::sequenceId;
            // The parts of a self-contained patch also name the patch they come from.
            if (partOfPatch)
                return copyWithIds (tree, idKey, heldOr (kind == AssetKind::Kit ? ids::linkedKitId : ids::linkedSequenceId, item.id),
                                    sourcePresetId);
            tree.setProperty (idKey, heldOr (idKey, item.id), nullptr);
            return tree;
        }
        case AssetKind::Drum:
        {
            // The voice the scan found, under the root the scan gave it.
            auto voice = extractBrowserVoiceState (tree, item.sourceVoiceIndex);
            if (partOfPatch)
            {
                const auto kitId = tree[ids::linkedKitId].toString().trim();
                voice.setProperty (ids::drumId,
                                   kitId.isNotEmpty() ? kitId + "-" + drumTypeSlug (browserDrumTypeForLane (item.sourceVoiceIndex))
                                                      : item.id,
                                   nullptr);
                voice.setProperty (ids::presetName,
                                   nameOrUntitled (tamzo::presets::assetDisplayName (tree, item.filePath.getFileNameWithoutExtension())),
                                   nullptr);
                voice.setProperty (ids::sourcePresetId, sourcePresetId, nullptr);
            }
            else
            {
                voice.setProperty (ids::presetName, tamzo::presets::assetDisplayName (tree, item.name), nullptr);
                voice.setProperty (ids::drumId, heldOr (ids::drumId, item.id), nullptr);
            }
            return voice;
        }
    }
    return item.state;
}

namespace tamzo::presets
{
juce::String assetIdForBrowserItem (const juce::ValueTree& state, AssetKind kind, const juce::String& fallback)
{
    const auto id = state[assetIdKey ((PresetFileType) kind)].toString().trim();
    return id.isNotEmpty() ? id : fallback;
}

juce::String assetDisplayName (const juce::ValueTree& tree, const juce::String& fallback)
{
    const auto name = tree[StateTreeIds::presetName].toString().trim();
    return name.isNotEmpty() ? name : fallback;
}
} // namespace tamzo::presets

std::shared_ptr<PresetMetadataSnapshot> buildPresetMetadataSnapshot (
    PLOVEKAudioProcessor& processor, bool scanLibrary, int generation, const std::function<bool()>& shouldCancel,
    const std::function<void (tamzo::presets::StartupIdentity)>& onStartupIdentity)
{
    SnapshotBuilder builder (*processor.presetManager, generation, shouldCancel);
    return scanLibrary ? builder.scan (onStartupIdentity) : builder.buildFactoryOnly();
}
