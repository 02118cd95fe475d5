/*
 * Pins down what a snapshot lists for the factory patches and for a user library on disk. Tests
 * write documents into the fixture's folders, run a factory-only build or a full scan on its
 * processor, and compare names, ids, links, order and the library index with expected values.
 * Factory rows hold their trees, while user rows name a file, so the state of a user row is read
 * back through readBrowserItemState. Tests that expect fixed factory names replace the factory
 * list before they build, since rows are made from the list as it stands then.
 */
#include "state/ContentHash.h"
#include "support/LibraryFixtures.h"
#include "support/PresetFiles.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using tamzo::test::makeDrum;
using tamzo::test::makeKit;
using tamzo::test::makeSequence;
using tamzo::test::markOf;
using Type = TamzoPresetManager::PresetFileType;
using tamzo::presets::AssetKind;
using Item = PresetBrowserComponent::BrowserItem;
using Items = PresetMetadataSnapshot::Items;
using Entry = CustomPresetMenuComponent::PresetEntry;
using SnapshotPtr = std::shared_ptr<PresetMetadataSnapshot>;

class PresetMetadataSnapshotBuild : public tamzo::test::LibraryTest
{
protected:
    SnapshotPtr buildFactoryOnly() const { return buildPresetMetadataSnapshot (*processor, false, 0, {}, {}); }

    SnapshotPtr scan (int generation = 1, const std::function<bool()>& shouldCancel = {},
                      const std::function<void (tamzo::presets::StartupIdentity)>& onIdentity = {}) const
    {
        return buildPresetMetadataSnapshot (*processor, true, generation, shouldCancel, onIdentity);
    }

    juce::File patchFolder() const { return userFolder (Type::Patch); }

    // A patch document that holds its own kit and sequence.
    juce::ValueTree makeSelfContainedPatch (const juce::String& name, double mark, const juce::String& presetId = {}) const
    {
        auto patch = makePatch (name, mark);
        // Without an argument the id is stored as an empty string, and the scan then makes one
        // from the file's path. The two links are removed altogether, which leaves the patch's own
        // kit and sequence as its parts.
        patch.setProperty ("presetId", presetId, nullptr);
        patch.removeProperty ("linkedKitId", nullptr);
        patch.removeProperty ("linkedSequenceId", nullptr);
        return patch;
    }

    // Version 2 goes with a patch whose parts are linked. Its own mark is 0.1, so a different mark
    // read back from it must have come from the linked kit.
    juce::ValueTree makeLinkedPatch (const juce::String& name, const juce::String& kitId, const juce::String& sequenceId) const
    {
        auto patch = makePatch (name, 0.1, kitId, sequenceId);
        patch.setProperty ("presetFormatVersion", 2, nullptr);
        return patch;
    }

    static juce::StringArray namesOf (const Items& items)
    {
        juce::StringArray names;
        for (const auto& item : items)
            names.add (item.name);
        return names;
    }

    // A star marks entries with isUser set, so BRAVO* and ALPHA tell a file from a factory patch
    // in the same category.
    static juce::StringArray namesOf (const std::vector<Entry>& entries)
    {
        juce::StringArray names;
        for (const auto& entry : entries)
            names.add (entry.name + (entry.isUser ? "*" : ""));
        return names;
    }

    template <typename Map>
    static juce::StringArray keysOf (const Map& map)
    {
        juce::StringArray keys;
        for (const auto& [key, value] : map)
            keys.add (key);
        return keys;
    }

    // The result points into the list passed in, so callers keep that list in a variable for as
    // long as they use the pointer. With equal names the first one wins.
    static const Item* findByName (const Items& items, const juce::String& name)
    {
        for (const auto& item : items)
            if (item.name == name)
                return &item;
        return nullptr;
    }

    static Items userItems (const std::map<juce::String, Items>& byCategory)
    {
        const auto found = byCategory.find ("USER");
        return found != byCategory.end() ? found->second : Items {};
    }

    // Every user drum with its browser drum type.
    static std::vector<std::pair<int, Item>> userDrums (const PresetMetadataSnapshot& snapshot)
    {
        // The items are copied out, so the list may outlive the snapshot. The int is the browser's
        // drum type and not the voice index; kBrowserDrumTypeToLane turns one into the other.
        std::vector<std::pair<int, Item>> drums;
        if (const auto found = snapshot.drumsByCategory.find ("USER"); found != snapshot.drumsByCategory.end())
            for (const auto& [type, items] : found->second)
                for (const auto& item : items)
                    drums.emplace_back (type, item);
        return drums;
    }
};

//==============================================================================
TEST_F (PresetMetadataSnapshotBuild, FactoryOnlyListsTheFactoryPatchesAndLeavesTheirTreesAlone)
{
    // A user file is there, but a factory-only build reads none.
    writeDocument (patchFolder().getChildFile ("Mine.tamzopreset"), makeSelfContainedPatch ("Mine", 0.2));

    const auto& factory = manager.factoryPresets;
    // INIT comes last, so its index is also the number of patches that are listed. The test needs
    // at least two of them for the order checks to mean something.
    const auto listed = manager.initPresetIndex;
    ASSERT_GT (listed, 1);
    ASSERT_TRUE (manager.hasInitPreset());

    // Rows share the factory trees, so a build that wrote an id into a row's tree would alter the
    // factory patch itself. Hashes taken before and after five builds would show that.
    juce::StringArray hashesBefore;
    for (const auto& preset : factory)
        hashesBefore.add (tamzo::presets::contentHash (preset.state));

    SnapshotPtr snapshot;
    for (int i = 0; i < 5; ++i)
        snapshot = buildFactoryOnly();

    EXPECT_EQ (snapshot->generation, 0);
    EXPECT_EQ (snapshot->libraryIndex, nullptr);
    for (const auto& keys : { keysOf (snapshot->patchesByCategory), keysOf (snapshot->kitsByCategory),
                              keysOf (snapshot->sequencesByCategory), keysOf (snapshot->drumsByCategory),
                              keysOf (snapshot->presetEntriesByCategory) })
        EXPECT_EQ (keys.joinIntoString (","), "FACTORY");

    const auto& patches = snapshot->patchesByCategory.at ("FACTORY");
    ASSERT_EQ ((int) patches.size(), listed);
    for (int i = 0; i < listed; ++i)
    {
        const auto& preset = factory[(size_t) i];
        const auto& patch = patches[(size_t) i];
        EXPECT_EQ (patch.factoryIndex, i);
        EXPECT_EQ (patch.name, preset.name);
        EXPECT_EQ (patch.id, preset.presetId);
        // For a ValueTree, == asks whether both refer to the same tree; a copy with equal content
        // would fail.
        EXPECT_TRUE (patch.state == preset.state) << "the factory tree itself, not a copy";
        EXPECT_FALSE (patch.isUser);
        EXPECT_EQ (patch.filePath, juce::File());
    }

    // INIT (last in the list) is in no map.
    const auto& init = factory[(size_t) listed];
    const auto mentionsInit = [&] (const Item& item)
    { return item.factoryIndex >= listed || item.sourcePresetId == init.presetId; };
    for (const auto* byCategory : { &snapshot->patchesByCategory, &snapshot->kitsByCategory, &snapshot->sequencesByCategory })
        for (const auto& [key, items] : *byCategory)
            for (const auto& item : items)
                EXPECT_FALSE (mentionsInit (item)) << item.name;
    for (const auto& [type, items] : snapshot->drumsByCategory.at ("FACTORY"))
        for (const auto& item : items)
        {
            EXPECT_FALSE (mentionsInit (item)) << item.name;
            // The type picks the voice through the table: type 4, HH OPEN, is voice 3. A drum's
            // tree holds that one voice and nothing else as a child.
            EXPECT_EQ (item.sourceVoiceIndex, kBrowserDrumTypeToLane[(size_t) type]);
            EXPECT_EQ (item.state.getNumChildren(), 1);
        }

    const auto& entries = snapshot->presetEntriesByCategory.at ("FACTORY");
    ASSERT_EQ ((int) entries.size(), listed);
    for (int i = 0; i < listed; ++i)
        EXPECT_EQ (entries[(size_t) i].factoryIndex, i) << "the factory list's own order";

    juce::StringArray hashesAfter;
    for (const auto& preset : factory)
        hashesAfter.add (tamzo::presets::contentHash (preset.state));
    EXPECT_EQ (hashesAfter, hashesBefore);
}

// The factory rows are made once and shared by every listing while the factory list stays the
// same; a list changed since (a name, or other presets) gives rows of its own.
TEST_F (PresetMetadataSnapshotBuild, ListingsShareTheFactoryRowsUntilTheFactoryListChanges)
{
    const auto first = buildFactoryOnly();
    const auto scanned = scan();
    ASSERT_NE (scanned, nullptr);
    const auto& kits = first->kitsByCategory.at ("FACTORY");
    ASSERT_FALSE (kits.empty());
    EXPECT_TRUE (kits[0].state == scanned->kitsByCategory.at ("FACTORY")[0].state) << "one tree, not a copy per listing";
    // Two separate scans have to find the very same kit tree through their indexes, so the index
    // shares the trees as the rows do.
    EXPECT_TRUE (scanned->libraryIndex->find (Type::Kit, manager.factoryPresets[0].linkedKitId)
                 == scan()->libraryIndex->find (Type::Kit, manager.factoryPresets[0].linkedKitId));

    // Only a name changes here, with the number of patches and their ids as before, so comparing
    // counts or ids would not be enough to notice it.
    manager.factoryPresets[0].name = "RENAMED";
    const auto renamed = buildFactoryOnly();
    EXPECT_EQ (renamed->kitsByCategory.at ("FACTORY")[0].name, "RENAMED Kit");
    EXPECT_EQ (first->kitsByCategory.at ("FACTORY")[0].name, kits[0].name) << "a listing handed out stays as it was";

    setFactoryPatches ({ makeFactoryPatch ("ALPHA", "alpha", 0.1) });
    EXPECT_EQ (namesOf (buildFactoryOnly()->patchesByCategory.at ("FACTORY")).joinIntoString ("|"), "ALPHA");
    EXPECT_TRUE (scan()->libraryIndex->find (Type::Kit, "alpha-kit").isValid());
}

TEST_F (PresetMetadataSnapshotBuild, FactoryKitSequenceAndDrumNamesAreUniqueIgnoringCase)
{
    // The names differ only in case and a trailing blank, so both would give the same name for a
    // part once trimmed and compared without case.
    auto first = makeFactoryPatch ("ALPHA", "alpha", 0.1);
    auto second = makeFactoryPatch ("alpha ", "alpha-2", 0.2);
    // Runs backwards because removing a child shifts those after it. Voice 4 is the clap, which
    // makes the second patch miss one drum.
    for (int i = second.state.getNumChildren(); --i >= 0;)  // no clap
        if (second.state.getChild (i).hasType ("Voice") && (int) second.state.getChild (i)["index"] == 4)
            second.state.removeChild (i, nullptr);
    setFactoryPatches ({ first, second });

    const auto snapshot = buildFactoryOnly();
    // Patches keep their names exactly, trailing blank included. Parts are named from the trimmed
    // name plus a label, and the second of two equal names gets a 2.
    EXPECT_EQ (namesOf (snapshot->patchesByCategory.at ("FACTORY")).joinIntoString ("|"), "ALPHA|alpha ");
    EXPECT_EQ (namesOf (snapshot->kitsByCategory.at ("FACTORY")).joinIntoString ("|"), "ALPHA Kit|alpha Kit 2");
    EXPECT_EQ (namesOf (snapshot->sequencesByCategory.at ("FACTORY")).joinIntoString ("|"), "ALPHA Sequence|alpha Sequence 2");

    const auto& drums = snapshot->drumsByCategory.at ("FACTORY");
    EXPECT_EQ (namesOf (drums.at (0)).joinIntoString ("|"), "ALPHA KICK|alpha KICK 2");
    EXPECT_EQ (namesOf (drums.at (2)).joinIntoString ("|"), "ALPHA CLAP");
    EXPECT_EQ (namesOf (drums.at (4)).joinIntoString ("|"), "ALPHA HH OPEN|alpha HH OPEN 2");

    const auto& openHat = drums.at (4)[1];
    // The id is built from the kit id and the drum's label: alpha-2-kit and HH OPEN give
    // alpha-2-kit-hh-open.
    EXPECT_EQ (openHat.id, "alpha-2-kit-hh-open");
    EXPECT_EQ (openHat.linkedKitId, "alpha-2-kit");
    EXPECT_EQ (openHat.linkedSequenceId, "alpha-2-sequence");
    EXPECT_EQ (openHat.sourcePresetId, "alpha-2");
    EXPECT_EQ (openHat.factoryIndex, 1);
    EXPECT_EQ (openHat.sourceVoiceIndex, 3);
    EXPECT_EQ (openHat.state["drumId"].toString(), "alpha-2-kit-hh-open");
    EXPECT_EQ (openHat.state["presetName"].toString(), "alpha");
    EXPECT_EQ (openHat.state["sourcePresetId"].toString(), "alpha-2");
    EXPECT_DOUBLE_EQ (markOf (openHat.state, 3), 0.2);

    const auto& kit = snapshot->kitsByCategory.at ("FACTORY")[1];
    // A factory kit names itself in id only and leaves linkedKitId empty, while it links the
    // sequence of its patch. The sequence row below mirrors this.
    EXPECT_EQ (kit.id, "alpha-2-kit");
    EXPECT_EQ (kit.linkedKitId, "");
    EXPECT_EQ (kit.linkedSequenceId, "alpha-2-sequence");
    EXPECT_EQ (kit.state["kitId"].toString(), "alpha-2-kit");
    EXPECT_EQ (kit.state["sourcePresetId"].toString(), "alpha-2");
    EXPECT_FALSE (second.state.hasProperty ("kitId")) << "kits are copies";

    const auto& sequence = snapshot->sequencesByCategory.at ("FACTORY")[1];
    EXPECT_EQ (sequence.id, "alpha-2-sequence");
    EXPECT_EQ (sequence.linkedKitId, "alpha-2-kit");
    EXPECT_EQ (sequence.linkedSequenceId, "");
}

TEST_F (PresetMetadataSnapshotBuild, TheHelpersNameSlugAndExtractAsTheBrowserNeeds)
{
    // Letters are lowered, each run of other characters becomes one hyphen, and hyphens at the
    // ends are dropped; if nothing is left the result is item. Only ASCII letters and digits
    // count, so in Café Noël the é and the blank together become one hyphen: caf-no-l.
    EXPECT_EQ (makeBrowserStableId ("HH OPEN"), "hh-open");
    EXPECT_EQ (makeBrowserStableId ("  Tom 1 "), "tom-1");
    EXPECT_EQ (makeBrowserStableId ("--!?--"), "item");
    EXPECT_EQ (makeBrowserStableId (juce::String::fromUTF8 ("Caf\xc3\xa9 No\xc3\xabl")), "caf-no-l");
    EXPECT_EQ (makeBrowserStableId ("/Users/a/My Patch.tamzopreset"), "users-a-my-patch-tamzopreset");

    // The two mappings undo each other for all nine types, and a lane outside 0 to 8 falls back to
    // type 0.
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ (browserDrumTypeForLane (kBrowserDrumTypeToLane[(size_t) type]), type);
    EXPECT_EQ (browserDrumTypeForLane (9), 0);
    EXPECT_EQ (browserDrumTypeForLane (-1), 0);

    juce::ValueTree kit ("PLOVEKState");
    kit.setProperty ("kitId", "  my-kit ", nullptr).setProperty ("presetName", "  Name ", nullptr);
    EXPECT_EQ (tamzo::presets::assetIdForBrowserItem (kit, tamzo::presets::AssetKind::Kit, "fallback"), "my-kit");
    // The kind chooses which id is read, so a kitId does not serve a drum and the fallback is
    // used. Blanks around stored ids and names are trimmed.
    EXPECT_EQ (tamzo::presets::assetIdForBrowserItem (kit, tamzo::presets::AssetKind::Drum, "fallback"), "fallback");
    EXPECT_EQ (tamzo::presets::assetDisplayName (kit, "fallback"), "Name");
    EXPECT_EQ (tamzo::presets::assetDisplayName (juce::ValueTree ("PLOVEKState"), "fallback"), "fallback");

    // By index first; a lone voice of another index is taken for the lane asked for.
    auto patch = makePatch ("P", 0.4);
    EXPECT_DOUBLE_EQ (markOf (extractBrowserVoiceState (patch, 5), 5), 0.4);
    EXPECT_EQ (extractBrowserVoiceState (patch, 5).getNumChildren(), 1);
    // No voice has index 9, and the patch has more than one voice, so none is taken in its place.
    EXPECT_EQ (extractBrowserVoiceState (patch, 9).getNumChildren(), 0);

    juce::ValueTree lone ("PLOVEKState");
    // The lone voice has index 0 and lane 6 is asked for, so a copy of it is renumbered to 6. The
    // lower-case tag is accepted and kept.
    lone.appendChild (juce::ValueTree ("voice").setProperty ("index", 0, nullptr), nullptr);
    const auto reindexed = extractBrowserVoiceState (lone, 6);
    ASSERT_EQ (reindexed.getNumChildren(), 1);
    EXPECT_EQ (reindexed.getChild (0).getType().toString(), "voice");
    EXPECT_EQ ((int) reindexed.getChild (0)["index"], 6);
    EXPECT_EQ ((int) lone.getChild (0)["index"], 0) << "the source is left alone";

    // The voice asked for is there, but under a root of another type, so nothing is taken. An
    // invalid tree gives an empty PLOVEKState and not another invalid tree.
    juce::ValueTree foreign ("Other");
    foreign.appendChild (tamzo::test::makeMarkedVoice (1, 0.1), nullptr);
    EXPECT_EQ (extractBrowserVoiceState (foreign, 1).getNumChildren(), 0);
    EXPECT_EQ (extractBrowserVoiceState ({}, 1).getType().toString(), "PLOVEKState");
}

//==============================================================================
TEST_F (PresetMetadataSnapshotBuild, AUserLibraryIsListedByKindWithItsIdsLinksAndFiles)
{
    setFactoryPatches ({ makeFactoryPatch ("ALPHA", "alpha", 0.1) });
    const auto root = patchFolder();

    // Patches: one holding its parts, one linking them, one without any id.
    const auto selfFile = writeDocument (root.getChildFile ("Self.tamzopreset"), makeSelfContainedPatch ("Self", 0.3, "user-patch-self"));
    const auto linkedFile = writeDocument (root.getChildFile ("sub/Linked.tamzopreset"),
                                           makeLinkedPatch ("Linked", "user-kit-k", "user-sequence-s"));
    // Neither name nor id is stored, so the row is called My Bare after the file and its id is
    // made from the path.
    const auto bareFile = writeDocument (root.getChildFile ("My Bare.tamzopreset"), makeSelfContainedPatch ("", 0.5));

    // Kits, sequences, drums; one of each without its id, one internal.
    const auto kitFile = writeAsset (Type::Kit, "K.tamzokit", makeKit ("user-kit-k", 0.7, "Kay"));
    auto anonymousKit = makeKit ("", 0.8, "Anon");
    const auto anonymousKitFile = writeAsset (Type::Kit, "Anon.tamzokit", anonymousKit);
    auto internalKit = makeKit ("user-kit-internal", 0.9, "Hidden Kit");
    internalKit.setProperty ("assetRole", "internal", nullptr);
    writeAsset (Type::Kit, "Internal.tamzokit", internalKit);
    writeAsset (Type::Sequence, "S.tamzoseq", makeSequence ("user-sequence-s", 101.0, "Ess"));

    writeAsset (Type::Drum, "Kick/Boom.drum", makeDrum ("user-drum-boom", 0, 0.11, "Boom"));
    // A file counts for the lane whose folder it lies under, in a sub-folder too, and without a
    // stored name it is listed as NoId after its file.
    const auto noIdDrum = writeAsset (Type::Drum, "Snare/deeper/NoId.tamzodrum", makeDrum ("", 1, 0.12, ""));
    // The voice has index 0 but the folder is HH, whose voice is 2. As the only voice it is taken
    // for that lane.
    writeAsset (Type::Drum, "HH/KickInHat.drum", makeDrum ("user-drum-kih", 0, 0.13, "Kick In Hat"));
    // Voices 0 and 1 lie in the HH folder, so neither matches voice 2, and with two of them none
    // is taken in its place. The file is not listed.
    auto twoVoices = makeDrum ("user-drum-two", 0, 0.14, "Two Voices");
    twoVoices.appendChild (tamzo::test::makeMarkedVoice (1, 0.14), nullptr);
    writeAsset (Type::Drum, "HH/TwoVoices.drum", twoVoices);
    // Neither of the next two is listed: Elsewhere is no lane's folder, and hh does not match HH
    // as case counts.
    writeAsset (Type::Drum, "Elsewhere/Lost.drum", makeDrum ("user-drum-lost", 2, 0.15, "Lost"));
    writeAsset (Type::Drum, "hh/WrongCase.drum", makeDrum ("user-drum-case", 2, 0.16, "Wrong Case"));
    auto internalDrum = makeDrum ("user-drum-internal", 8, 0.17, "Internal Drum");
    internalDrum.setProperty ("assetRole", "internal", nullptr);
    writeAsset (Type::Drum, "Crash/Internal.drum", internalDrum);

    const auto snapshot = scan (7);
    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->generation, 7);
    ASSERT_NE (snapshot->libraryIndex, nullptr);
    EXPECT_TRUE (snapshot->libraryIndex->complete);

    const auto patches = userItems (snapshot->patchesByCategory);
    const auto kits = userItems (snapshot->kitsByCategory);
    const auto sequences = userItems (snapshot->sequencesByCategory);
    EXPECT_EQ (namesOf (patches).joinIntoString ("|"), "Linked|My Bare|Self");
    // The self-contained patches also give a kit and a sequence each, under the patch's name.
    // Linked gives none, as its parts are documents that have rows of their own.
    EXPECT_EQ (namesOf (kits).joinIntoString ("|"), "Anon|Kay|My Bare|Self");
    EXPECT_EQ (namesOf (sequences).joinIntoString ("|"), "Ess|My Bare|Self");

    struct Expected
    {
        // Points into the three lists above, which have to stay alive and unchanged for the whole
        // loop; null means that no row has the name.
        const Item* item;
        juce::String id, linkedKitId, linkedSequenceId, sourcePresetId;
        juce::File file;
    };
    // The parts of a self-contained patch take the patch's id plus -kit or -sequence, also when
    // that id itself comes from the path.
    const auto bareId = "user-" + makeBrowserStableId (bareFile.getFullPathName());
    const Expected expectations[] = {
        { findByName (patches, "Self"), "user-patch-self", "user-patch-self-kit", "user-patch-self-sequence", "user-patch-self", selfFile },
        { findByName (patches, "Linked"), "user-patch-linked", "user-kit-k", "user-sequence-s", "user-patch-linked", linkedFile },
        { findByName (patches, "My Bare"), bareId, bareId + "-kit", bareId + "-sequence", bareId, bareFile },
        { findByName (kits, "Self"), "user-patch-self-kit", "user-patch-self-kit", "user-patch-self-sequence", "user-patch-self", selfFile },
        { findByName (sequences, "Self"), "user-patch-self-sequence", "user-patch-self-kit", "user-patch-self-sequence", "user-patch-self", selfFile },
        { findByName (kits, "Kay"), "user-kit-k", "", "", "user-" + makeBrowserStableId (kitFile.getFullPathName()), kitFile },
        { findByName (kits, "Anon"), "user-" + makeBrowserStableId (anonymousKitFile.getFullPathName()), "", "",
          "user-" + makeBrowserStableId (anonymousKitFile.getFullPathName()), anonymousKitFile },
    };
    for (const auto& expected : expectations)
    {
        ASSERT_NE (expected.item, nullptr) << expected.id;
        const auto& item = *expected.item;
        EXPECT_EQ (item.id, expected.id);
        EXPECT_EQ (item.linkedKitId, expected.linkedKitId) << item.name;
        EXPECT_EQ (item.linkedSequenceId, expected.linkedSequenceId) << item.name;
        EXPECT_EQ (item.sourcePresetId, expected.sourcePresetId) << item.name;
        EXPECT_EQ (item.filePath, expected.file) << item.name;
        EXPECT_EQ (item.category, "USER");
        EXPECT_TRUE (item.isUser);
        EXPECT_EQ (item.factoryIndex, -1);
        EXPECT_EQ (item.sourceVoiceIndex, -1);
    }

    // User rows keep no tree: a linking patch reads as the resolved state, the parts of a
    // self-contained one with their ids.
    EXPECT_TRUE (findByName (patches, "Linked")->stateInFile);
    EXPECT_DOUBLE_EQ (markOf (readBrowserItemState (manager, *findByName (patches, "Linked"), AssetKind::Patch), 4), 0.7);
    const auto stateOf = [this] (const Item* item, AssetKind kind) { return readBrowserItemState (manager, *item, kind); };
    // Reading a kit row of a patch file has to give a tree with the kit's id, user-patch-self-kit,
    // and the patch it came from.
    EXPECT_EQ (stateOf (findByName (kits, "Self"), AssetKind::Kit)["kitId"].toString(), "user-patch-self-kit");
    EXPECT_EQ (stateOf (findByName (kits, "Self"), AssetKind::Kit)["sourcePresetId"].toString(), "user-patch-self");
    EXPECT_EQ (stateOf (findByName (kits, "Anon"), AssetKind::Kit)["kitId"].toString(), findByName (kits, "Anon")->id);
    EXPECT_EQ (stateOf (findByName (sequences, "Ess"), AssetKind::Sequence)["sequenceId"].toString(), "user-sequence-s");

    // Drums: nine from each self-contained patch, and the files that lie in the folder of a lane
    // whose voice they have. A lone voice of another lane is taken for the folder's lane.
    juce::StringArray drums;
    // Drums that come from the two patch files are filtered out, which leaves the files of the
    // drum folders. A row reads as type, name, id and voice: Kick In Hat has type 3 and voice 2,
    // though its file stores voice 0.
    for (const auto& [type, item] : userDrums (*snapshot))
        if (item.filePath != selfFile && item.filePath != bareFile)
            drums.add (juce::String (type) + ":" + item.name + ":" + item.id + ":" + juce::String (item.sourceVoiceIndex));
    EXPECT_EQ (drums.joinIntoString ("|"),
               "0:Boom:user-drum-boom:0|1:NoId:user-drum-" + makeBrowserStableId (noIdDrum.getFullPathName())
                   + ":1|3:Kick In Hat:user-drum-kih:2");

    int fromSelf = 0;
    for (const auto& [type, item] : userDrums (*snapshot))
    {
        if (item.filePath != selfFile)
            continue;
        ++fromSelf;
        const auto lane = kBrowserDrumTypeToLane[(size_t) type];
        EXPECT_EQ (item.name, "Self " + juce::String (kBrowserDrumTypeLabels[(size_t) type]));
        EXPECT_EQ (item.id, "user-patch-self-kit-" + makeBrowserStableId (kBrowserDrumTypeLabels[(size_t) type]));
        EXPECT_EQ (item.sourceVoiceIndex, lane);
        EXPECT_FALSE (item.state.isValid()) << "the voice is read when the drum is chosen";
        const auto voice = readBrowserItemState (manager, item, AssetKind::Drum);
        EXPECT_EQ (voice["presetName"].toString(), "Self");
        EXPECT_EQ (voice["drumId"].toString(), item.id);
        EXPECT_DOUBLE_EQ (markOf (voice, lane), 0.3);
    }
    EXPECT_EQ (fromSelf, 9);
}

// The patch rows and the preset menu read the same folders by different rules. Hidden and Deep are
// only in the rows; Internal, Host and Delta are only in the menu.
TEST_F (PresetMetadataSnapshotBuild, HostPresetsHiddenFilesAndTheMenuFoldersGoWhereTheyBelong)
{
    setFactoryPatches ({ makeFactoryPatch ("ALPHA", "alpha", 0.1), makeFactoryPatch ("CHARLIE", "charlie", 0.2) });
    const auto root = patchFolder();

    writeDocument (root.getChildFile ("Top.tamzopreset"), makeSelfContainedPatch ("Top Name", 0.3, "p-top"));
    writeDocument (root.getChildFile (".Hidden.tamzopreset"), makeSelfContainedPatch ("Hidden", 0.3, "p-hidden"));
    auto internal = makeSelfContainedPatch ("Internal", 0.3, "p-internal");
    internal.setProperty ("assetRole", "internal", nullptr);
    writeDocument (root.getChildFile ("Internal.tamzopreset"), internal);
    writeDocument (root.getChildFile ("FACTORY/Bravo.tamzopreset"), makeSelfContainedPatch ("BRAVO", 0.3, "p-bravo"));
    writeDocument (root.getChildFile ("USER/Nested.tamzopreset"), makeSelfContainedPatch ("", 0.3, "p-nested"));
    writeDocument (root.getChildFile ("USER/deeper/Deep.tamzopreset"), makeSelfContainedPatch ("Deep", 0.3, "p-deep"));
    ASSERT_TRUE (root.getChildFile ("Host.aupreset").replaceWithText (tamzo::test::makeAUPresetPlist ("Host", {})));
    ASSERT_TRUE (root.getChildFile ("FACTORY/Delta.AUPRESET").replaceWithText (tamzo::test::makeAUPresetPlist ("Delta", {})));
    ASSERT_TRUE (root.getChildFile (".HiddenHost.aupreset").replaceWithText ("x"));
    ASSERT_TRUE (root.getChildFile ("Broken.tamzopreset").replaceWithText ("<PLOVEKState presetName=\"Broken\""));
    ASSERT_TRUE (root.getChildFile ("Foreign.tamzopreset").replaceWithText ("<Other presetName=\"Foreign\"/>"));
    ASSERT_TRUE (root.getChildFile ("notes.txt").replaceWithText ("not a preset"));

    // Nothing named like a patch may make the scan wait: a FIFO in the patch folder, in the
    // preset menu's folder and among the kits, and a link to a device.
    for (const auto& pipe : { root.getChildFile ("Pipe.tamzopreset"), root.getChildFile ("USER/Pipe.tamzopreset"),
                              userFolder (Type::Kit).getChildFile ("Pipe.tamzokit") })
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // Opening a FIFO to read blocks until something opens it for writing, and /dev/zero has no
    // end, so the scan must recognise both without reading them.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (root.getChildFile ("Zero.tamzopreset"), true));

    // A link back up the tree: listed once, and the scan ends.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("USER/loop"), true));

    const auto snapshot = scan();
    ASSERT_NE (snapshot, nullptr);

    EXPECT_EQ (namesOf (userItems (snapshot->patchesByCategory)).joinIntoString ("|"), "BRAVO|Deep|Hidden|Nested|Top Name")
        << "recursive, hidden files included, internal and unreadable ones left out";

    EXPECT_EQ (keysOf (snapshot->presetEntriesByCategory).joinIntoString (","), "FACTORY,USER");
    // User files from the FACTORY folder are sorted in among the factory patches, which is why
    // BRAVO stands between ALPHA and CHARLIE.
    EXPECT_EQ (namesOf (snapshot->presetEntriesByCategory.at ("FACTORY")).joinIntoString ("|"), "ALPHA|BRAVO*|CHARLIE|Delta*");
    EXPECT_EQ (namesOf (snapshot->presetEntriesByCategory.at ("USER")).joinIntoString ("|"), "Host*|Internal*|Nested*|Top Name*")
        << "the folder itself and its USER folder, not deeper; patches under their stored name, else the file's";

    for (const auto& entry : snapshot->presetEntriesByCategory.at ("USER"))
    {
        EXPECT_EQ (entry.category, "USER");
        EXPECT_EQ (entry.factoryIndex, -1);
        EXPECT_TRUE (entry.filePath.existsAsFile());
    }
    const auto& bravo = snapshot->presetEntriesByCategory.at ("FACTORY")[1];
    EXPECT_EQ (bravo.filePath, root.getChildFile ("FACTORY/Bravo.tamzopreset"));
    EXPECT_TRUE (bravo.isUser);
    EXPECT_EQ (bravo.category, "FACTORY");
}

TEST_F (PresetMetadataSnapshotBuild, UserRowsFollowFactoryRowsAndNamesCompareByNumberIgnoringCase)
{
    // The category is trimmed and matched without case, so this factory patch lands in USER beside
    // the files.
    auto userCategoryFactory = makeFactoryPatch ("ZULU", "zulu", 0.1);
    userCategoryFactory.category = " user ";
    setFactoryPatches ({ makeFactoryPatch ("ALPHA", "alpha", 0.1), userCategoryFactory });

    for (const auto* name : { "B10", "b2", "a1", "Zz" })
        writeDocument (patchFolder().getChildFile (juce::String (name) + ".tamzopreset"),
                       makeSelfContainedPatch (name, 0.2, juce::String ("p-") + name));

    const auto snapshot = scan();
    ASSERT_NE (snapshot, nullptr);

    const auto& patches = snapshot->patchesByCategory.at ("USER");
    // Factory rows come first whatever their name, then user rows in natural order: b2 stands
    // before B10 as 2 is less than 10.
    EXPECT_EQ (namesOf (patches).joinIntoString ("|"), "ZULU|a1|b2|B10|Zz");
    EXPECT_FALSE (patches[0].isUser);
    EXPECT_EQ (patches[0].category, "USER");
    EXPECT_EQ (namesOf (snapshot->kitsByCategory.at ("USER")).joinIntoString ("|"), "ZULU Kit|a1|b2|B10|Zz");
    EXPECT_EQ (namesOf (snapshot->drumsByCategory.at ("USER").at (0)).joinIntoString ("|"), "ZULU KICK|a1 KICK|b2 KICK|B10 KICK|Zz KICK");
    // The menu does not put factory entries first here, so ZULU falls between B10 and Zz.
    EXPECT_EQ (namesOf (snapshot->presetEntriesByCategory.at ("USER")).joinIntoString ("|"), "a1*|b2*|B10*|ZULU|Zz*")
        << "a factory entry outside FACTORY sorts by name";
}

TEST_F (PresetMetadataSnapshotBuild, AScanPassesTheStartupIdentityOn)
{
    writeAsset (Type::Kit, "K.tamzokit", makeKit ("user-kit-k", 0.7, "Kay"));
    // The restored state names a kit that is in the library and a sequence that is not, so the
    // identity has a kit name and an empty sequence name.
    manager.restoreWorkingOriginsForHostState (makePatch ("Host", 0.6, "user-kit-k", "missing-sequence"));

    std::vector<tamzo::presets::StartupIdentity> identities;
    const auto snapshot = scan (3, {}, [&] (tamzo::presets::StartupIdentity identity) { identities.push_back (identity); });
    ASSERT_NE (snapshot, nullptr);
    ASSERT_EQ (identities.size(), 1u);
    EXPECT_EQ (identities[0].presetId, "user-patch-host");
    EXPECT_EQ (identities[0].kitName, "Kay");
    EXPECT_EQ (identities[0].sequenceName, "");
}

TEST_F (PresetMetadataSnapshotBuild, ACancelAtAnyPollGivesNothing)
{
    setFactoryPatches ({ makeFactoryPatch ("ALPHA", "alpha", 0.1), makeFactoryPatch ("BETA", "beta", 0.2) });
    writeDocument (patchFolder().getChildFile ("A.tamzopreset"), makeSelfContainedPatch ("A", 0.2, "p-a"));
    writeDocument (patchFolder().getChildFile ("B.tamzopreset"), makeLinkedPatch ("B", "user-kit-k", "user-sequence-s"));
    writeDocument (patchFolder().getChildFile ("FACTORY/C.tamzopreset"), makeSelfContainedPatch ("C", 0.2, "p-c"));
    writeAsset (Type::Kit, "K.tamzokit", makeKit ("user-kit-k", 0.7));
    writeAsset (Type::Sequence, "S.tamzoseq", makeSequence ("user-sequence-s", 99.0));
    writeAsset (Type::Drum, "Clap/D.drum", makeDrum ("user-drum-d", 4, 0.3));
    ASSERT_TRUE (patchFolder().getChildFile ("Host.aupreset").replaceWithText ("x"));

    int polls = 0;
    // A first scan that is not cancelled counts the polls, so that each of them can then be tried
    // as the point to stop.
    ASSERT_NE (scan (1, [&] { ++polls; return false; }), nullptr);

    // Polled per factory entry and per file by the index, then per patch, per asset and per
    // preset-menu file: the last polls belong to the preset menu's pass.
    const int filePolls = 3 + 3 + 3 + 4;
    // filePolls is 13, of which the last 4 are the menu's files: A, B, FACTORY/C and
    // Host.aupreset. It is a lower bound, so further polls are allowed.
    ASSERT_GE (polls, (int) manager.factoryPresets.size() + filePolls);

    // Depends on later scans polling as often as the counted one; a scan with fewer polls would
    // finish before poll k and return a snapshot. From poll k on the answer stays true.
    for (int k = 1; k <= polls; ++k)
    {
        int count = 0;
        EXPECT_EQ (scan (1, [&] { return ++count >= k; }), nullptr) << "cancelled at poll " << k << " of " << polls;
    }
}
} // namespace

// The drums of a self-contained patch are the voices extractBrowserVoiceState finds in it, lane by
// lane: a lone voice stands for every lane, two voices only for their own.
TEST_F (PresetMetadataSnapshotBuild, ASelfContainedPatchGivesTheDrumsItsVoicesStandFor)
{
    const auto patchOf = [] (const juce::String& name, std::initializer_list<std::pair<int, double>> voices)
    {
        // Built from an empty state so that it holds the given voices and nothing else.
        juce::ValueTree patch ("PLOVEKState");
        patch.setProperty ("presetName", name, nullptr);
        patch.setProperty ("presetId", "user-patch-" + name.toLowerCase(), nullptr);
        for (const auto& [lane, mark] : voices)
            patch.appendChild (tamzo::test::makeMarkedVoice (lane, mark), nullptr);
        return patch;
    };
    // Pair stores voice 3 ahead of voice 0, so a lookup by position instead of index would show.
    // Expected are nine drums from Lone, two from Pair, at types 4 and 0, and nine from Full.
    const juce::ValueTree patches[] = { patchOf ("Lone", { { 2, 0.4 } }), patchOf ("Pair", { { 3, 0.2 }, { 0, 0.1 } }),
                                        patchOf ("Full", { { 0, 0.5 }, { 1, 0.5 }, { 2, 0.5 }, { 3, 0.5 }, { 4, 0.5 },
                                                           { 5, 0.5 }, { 6, 0.5 }, { 7, 0.5 }, { 8, 0.5 } }) };
    for (const auto& patch : patches)
        writeDocument (patchFolder().getChildFile (patch["presetName"].toString() + ".tamzopreset"), patch);

    const auto snapshot = scan();
    ASSERT_NE (snapshot, nullptr);
    const auto drums = userDrums (*snapshot);
    for (const auto& patch : patches)
    {
        const auto name = patch["presetName"].toString();
        for (int type = 0; type < 9; ++type)
        {
            const auto lane = kBrowserDrumTypeToLane[(size_t) type];
            // Worked out from the tree in memory, while the row was made from the written file;
            // the two ways must agree for each type.
            const auto expected = extractBrowserVoiceState (patch, lane);
            const Item* row = nullptr;
            for (const auto& [rowType, item] : drums)
                if (rowType == type && item.name == name + " " + kBrowserDrumTypeLabels[(size_t) type])
                    row = &item;

            // Checks both directions: a row without a voice fails as much as a voice without a
            // row. For Pair only types 0 and 4 may have one.
            ASSERT_EQ (row != nullptr, expected.getNumChildren() > 0) << name << " type " << type;
            if (row == nullptr)
                continue;
            const auto voice = readBrowserItemState (manager, *row, AssetKind::Drum);
            ASSERT_EQ (voice.getNumChildren(), 1);
            // These are separate trees, so their content is compared and not their identity. For
            // Lone both carry the index of the lane asked for, even though the file stores 2.
            EXPECT_TRUE (voice.getChild (0).isEquivalentTo (expected.getChild (0))) << name << " type " << type;
            EXPECT_EQ (row->sourceVoiceIndex, lane);
        }
    }
}
