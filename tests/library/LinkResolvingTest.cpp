/*
 * Checks how links between library documents are followed. A patch names a kit and a sequence by
 * id, a kit names drums through its DrumRef children, and the manager puts the linked content in
 * their place. The tests give each document its own mark value, look assets up or resolve a tree,
 * then read the marks back to see which source supplied each lane. An index published in a test
 * stays with the manager and answers the later lookups of that test, so the checks that need the
 * folder or the factory list alone run first.
 */
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::test::makeDrum;
using tamzo::test::makeDrumRef;
using tamzo::test::makeKit;
using tamzo::test::makeSequence;
using tamzo::test::markOf;
using Type = TamzoPresetManager::PresetFileType;

class LinkResolving : public tamzo::test::LibraryTest
{
protected:
    // Lists the lane index of each Voice child in tree order and skips the other children, so "0 2
    // 1" means that the voice of lane 1 now stands behind that of lane 2.
    static juce::String voiceOrder (const juce::ValueTree& tree)
    {
        juce::StringArray lanes;
        for (const auto& child : tree)
            if (child.hasType ("Voice"))
                lanes.add (child["index"].toString());
        return lanes.joinIntoString (" ");
    }

    // The pointer is taken by value, so a test that passes a copy still shares the index with the
    // manager afterwards.
    void publish (std::shared_ptr<TamzoPresetManager::LibraryAssetIndex> index) const
    {
        manager.adoptPublishedLibraryIndex (std::move (index));
    }
};

TEST_F (LinkResolving, LinksThatCannotBeFollowedLeaveThePatchsOwnParts)
{
    struct Case
    {
        const char* kitId;
        const char* sequenceId;
    };
    // Three kinds of dead link: empty ids, ids that no asset carries, and ids made of blanks.
    const Case cases[] = { { "", "" }, { "nowhere-kit", "nowhere-sequence" }, { "  ", " " } };

    for (const auto& c : cases)
    {
        const auto patch = makePatch ("Own", 0.42, c.kitId, c.sequenceId);
        const auto resolved = manager.resolvePatchState (patch);
        EXPECT_TRUE (resolved.isEquivalentTo (patch)) << c.kitId;
        // isEquivalentTo compares content while the operators of ValueTree compare the node
        // itself, so the two checks together show that the result is an equal but separate copy.
        EXPECT_NE (resolved, patch);
    }

    // An invalid tree gives an invalid tree back, not an empty document.
    EXPECT_FALSE (manager.resolvePatchState ({}).isValid());
    EXPECT_FALSE (manager.resolveKitState ({}).isValid());
}

TEST_F (LinkResolving, APatchTakesItsLinkedKitWithItsDrumsAndItsLinkedSequence)
{
    auto kit = makeKit ("user-kit-a", 0.6);
    // The kit's own voices carry 0.6, so the 0.9 read on lane 2 below can only come from the drum
    // this reference names.
    kit.appendChild (makeDrumRef (2, "user-drum-hat"), nullptr);
    writeAsset (Type::Kit, "A.tamzokit", kit);
    writeAsset (Type::Drum, "HH/Hat.drum", makeDrum ("user-drum-hat", 2, 0.9));
    writeAsset (Type::Sequence, "Seq.tamzoseq", makeSequence ("user-sequence-s", 97.0));

    const auto patch = makePatch ("Linked", 0.1, "user-kit-a", "user-sequence-s");
    const auto resolved = manager.resolvePatchState (patch);

    EXPECT_DOUBLE_EQ (markOf (resolved, 0), 0.6);
    EXPECT_DOUBLE_EQ (markOf (resolved, 2), 0.9);
    // The kit brings its overall amount as well as its voices, and the sequence brings the tempo,
    // while the name stays the patch's own. The references are used up on the way: no DrumRef is
    // left in a resolved patch.
    EXPECT_DOUBLE_EQ ((double) resolved["dynamicOverallAmount"], 0.6);
    EXPECT_DOUBLE_EQ ((double) resolved["internalTempoBpm"], 97.0);
    EXPECT_EQ (resolved["presetName"].toString(), "Linked");
    EXPECT_FALSE (resolved.getChildWithName ("DrumRef").isValid());

    // The given tree is never changed.
    EXPECT_DOUBLE_EQ (markOf (patch, 0), 0.1);
}

TEST_F (LinkResolving, FindingAnAssetGoesIndexThenFolderThenFactory)
{
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.3) });

    // A factory kit with no index and no user file of that id.
    juce::File file;
    bool isFactory = false;
    const auto factoryKit = manager.findAssetState (Type::Kit, "zero-kit", &file, &isFactory);
    ASSERT_TRUE (factoryKit.isValid());
    EXPECT_TRUE (isFactory);
    // A factory asset has no file, so callers must tell it from a miss by the validity of the
    // tree, not by the file.
    EXPECT_EQ (file, juce::File());
    EXPECT_EQ (factoryKit["presetSource"].toString(), "factory");
    EXPECT_EQ (factoryKit["presetName"].toString(), "ZERO");
    EXPECT_EQ (factoryKit["kitId"].toString(), "zero-kit");
    EXPECT_DOUBLE_EQ (markOf (factoryKit, 4), 0.3);
    // getChildWithProperty returns the first child with that index, so the voice must come ahead
    // of any other child that carries the same lane number.
    EXPECT_EQ (factoryKit.getChildWithProperty ("index", 4).getType().toString(), "Voice");

    // A user kit with that id comes first.
    const auto userFile = writeAsset (Type::Kit, "Mine.tamzokit", makeKit ("zero-kit", 0.7));
    auto found = manager.findAssetState (Type::Kit, "zero-kit", &file, &isFactory);
    EXPECT_DOUBLE_EQ (markOf (found, 0), 0.7);
    EXPECT_EQ (file, userFile);
    EXPECT_FALSE (isFactory);

    // An index entry comes before both, and its tree is handed out as it is.
    auto index = makeIndex ({ { Type::Kit, writeAsset (Type::Kit, "Indexed.tamzokit", makeKit ("zero-kit", 0.8)) } });
    // Copying a ValueTree copies a handle to the same node. The equality check below therefore
    // proves that the lookup returns the node held by the index, and a caller who changes the
    // result changes the index too.
    const auto indexedTree = index->kits["zero-kit"].state;
    publish (index);
    found = manager.findAssetState (Type::Kit, "zero-kit", &file, &isFactory);
    EXPECT_EQ (found, indexedTree);
    EXPECT_EQ (file.getFileName(), "Indexed.tamzokit");

    // Patches are not looked up; the outputs are written whatever happens.
    file = userFile;
    // Both outputs hold values left from a hit, so the checks below show that a miss resets them.
    isFactory = true;
    EXPECT_FALSE (manager.findAssetState (Type::Patch, "zero", &file, &isFactory).isValid());
    EXPECT_EQ (file, juce::File());
    EXPECT_FALSE (isFactory);
}

TEST_F (LinkResolving, ABurstOfLookupsFindsWhatEachLookupFindsAlone)
{
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.3) });

    // Two kits share an id (the path sorting first wins); a document whose root carries an id but
    // whose body is broken gives way to the next one carrying it; drums sit in lane folders.
    writeAsset (Type::Kit, "B.tamzokit", makeKit ("shared-kit", 0.2));
    // "a" comes before "B" only when case is ignored, since in plain character order capitals come
    // first. It is also written second, so the order of writing cannot explain why it wins.
    writeAsset (Type::Kit, "a.tamzokit", makeKit ("shared-kit", 0.1));
    userFolder (Type::Kit).getChildFile ("0-broken.tamzokit").replaceWithText ("<PLOVEKState kitId=\"broken-kit\"><Voice");
    // Sorts behind "0-broken.tamzokit", so a search that stopped at the first root with this id
    // would return nothing.
    writeAsset (Type::Kit, "Z.tamzokit", makeKit ("broken-kit", 0.4));
    writeAsset (Type::Kit, "Factory.tamzokit", makeKit ("zero-kit", 0.7));
    // Asked for below with a leading space, which must miss because no index is published in this
    // test.
    writeAsset (Type::Kit, "Spaced.tamzokit", makeKit ("spaced-kit", 0.8));
    writeAsset (Type::Drum, "HH/Hat.drum", makeDrum ("user-drum-hat", 2, 0.9));
    writeAsset (Type::Drum, "Snare/Hat again.tamzodrum", makeDrum ("user-drum-hat", 1, 0.5));
    writeAsset (Type::Sequence, "Seq.tamzoseq", makeSequence ("user-sequence-s", 97.0));

    // A mix of hits, misses, factory assets and an empty id. The checks at the end address the
    // results by position, so new entries belong at the end.
    const std::pair<Type, juce::String> lookups[] = {
        { Type::Kit, "shared-kit" },     { Type::Kit, "broken-kit" },      { Type::Kit, "zero-kit" },
        { Type::Kit, " spaced-kit" },     { Type::Kit, "nowhere-kit" },     { Type::Drum, "user-drum-hat" },
        { Type::Drum, tamzo::presets::makeFactoryDrumAssetId ("zero-kit", 3) }, { Type::Sequence, "user-sequence-s" }, { Type::Sequence, "zero-sequence" },
        { Type::Sequence, "" },
    };

    struct Found
    {
        juce::ValueTree tree;
        juce::File file;
        bool isFactory = false;
    };
    const auto lookUp = [this] (Type type, const juce::String& id)
    {
        Found found;
        found.tree = manager.findAssetState (type, id, &found.file, &found.isFactory);
        return found;
    };

    std::vector<Found> alone;
    for (const auto& [type, id] : lookups)
        alone.push_back (lookUp (type, id));

    // The burst lasts until the end of the test, so the single lookups have to be finished before
    // it is created.
    const TamzoPresetManager::FolderLookupBurst burst (manager);
    for (size_t i = 0; i < std::size (lookups); ++i)
    {
        const auto& [type, id] = lookups[i];
        // Asking twice also covers an answer that was kept from the first time.
        for (int time = 0; time < 2; ++time)
        {
            const auto inBurst = lookUp (type, id);
            EXPECT_EQ (inBurst.tree.isValid(), alone[i].tree.isValid()) << id;
            // Two invalid trees count as equivalent, so a lookup that misses both ways passes here
            // as well.
            EXPECT_TRUE (inBurst.tree.isEquivalentTo (alone[i].tree)) << id;
            EXPECT_EQ (inBurst.file, alone[i].file) << id;
            EXPECT_EQ (inBurst.isFactory, alone[i].isFactory) << id;
        }
    }

    // The loop only proves that both ways agree. These fixed values prove that the shared answer
    // is the right one.
    EXPECT_DOUBLE_EQ (markOf (alone[0].tree, 0), 0.1);
    EXPECT_EQ (alone[1].file.getFileName(), "Z.tamzokit");
    EXPECT_EQ (alone[2].file.getFileName(), "Factory.tamzokit");
    EXPECT_FALSE (alone[3].tree.isValid());
    EXPECT_EQ (alone[5].file.getFileName(), "Hat.drum");
    EXPECT_TRUE (alone[6].isFactory);
}

TEST_F (LinkResolving, AStaleIndexEntryFallsBackToTheFolder)
{
    const auto kitFile = writeAsset (Type::Kit, "A.tamzokit", makeKit ("user-kit-a", 0.2));
    publish (makeIndex ({ { Type::Kit, kitFile } }));

    // Edited by another program after the build.
    writeDocument (kitFile, makeKit ("user-kit-a", 0.5));
    // The rewrite may fall within the same clock step as the first write, so the time is moved
    // five seconds on to make the change visible.
    kitFile.setLastModificationTime (kitFile.getLastModificationTime() + juce::RelativeTime::seconds (5));

    juce::File file;
    const auto kit = manager.findAssetState (Type::Kit, "user-kit-a", &file);
    EXPECT_DOUBLE_EQ (markOf (kit, 0), 0.5);
    EXPECT_EQ (file, kitFile);

    // Gone altogether: the folder has nothing either.
    kitFile.deleteFile();
    // The index still lists the kit here, but an entry whose file is gone must not be handed out.
    EXPECT_FALSE (manager.findAssetState (Type::Kit, "user-kit-a").isValid());
}

TEST_F (LinkResolving, SurroundingSpacesAreTrimmedOnlyByTheIndex)
{
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.3) });
    const auto kitFile = writeAsset (Type::Kit, "A.tamzokit", makeKit ("user-kit-a", 0.2));

    // Without an index the id is compared exactly as given, both with the files and with the
    // factory list, so one extra space is enough to miss. Once the index is published, the same
    // padded id is found.
    EXPECT_FALSE (manager.findAssetState (Type::Kit, " user-kit-a ").isValid());
    EXPECT_FALSE (manager.findAssetState (Type::Kit, " zero-kit").isValid());
    EXPECT_TRUE (manager.findAssetState (Type::Kit, "user-kit-a").isValid());

    publish (makeIndex ({ { Type::Kit, kitFile } }));
    EXPECT_TRUE (manager.findAssetState (Type::Kit, " user-kit-a ").isValid());
}

TEST_F (LinkResolving, ADrumTakesTheLaneThatRefersToIt)
{
    auto kit = makeKit ("user-kit-a", 0.1);
    // The drum was stored for lane 2, but the reference asks for it on lane 5, and the reference
    // decides.
    kit.appendChild (makeDrumRef (5, "user-drum-from-2"), nullptr);
    writeAsset (Type::Drum, "HH/FromTwo.drum", makeDrum ("user-drum-from-2", 2, 0.77));

    const auto resolved = manager.resolveKitState (kit);
    // The voices are counted because a mark shows only one of them: the kit's own lane 5 voice has
    // to be replaced, not joined by a second one.
    int lane5Voices = 0;
    for (const auto& child : resolved)
        lane5Voices += child.hasType ("Voice") && (int) child["index"] == 5 ? 1 : 0;
    EXPECT_EQ (lane5Voices, 1);
    EXPECT_DOUBLE_EQ (markOf (resolved, 5), 0.77);
    EXPECT_DOUBLE_EQ (markOf (resolved, 2), 0.1);
    // Unlike a resolved patch, a resolved kit keeps its references.
    EXPECT_TRUE (resolved.getChildWithName ("DrumRef").isValid());
}

TEST_F (LinkResolving, UnfoundDrumsAndOutOfRangeReferencesKeepTheKitsVoicesInOrder)
{
    auto kit = makeKit ("user-kit-a", 0.1);
    // Every lane gets a reference, but only lanes 1, 4 and 7 get a drum file below.
    for (int lane = 0; lane < 9; ++lane)
        kit.appendChild (makeDrumRef (lane, "user-drum-" + juce::String (lane)), nullptr);
    // Lanes run from 0 to 8. Both stray references name drums that do exist, so only the range of
    // the lane can rule them out.
    kit.appendChild (makeDrumRef (-1, "user-drum-1"), nullptr);
    kit.appendChild (makeDrumRef (9, "user-drum-4"), nullptr);
    writeAsset (Type::Drum, "Snare/One.drum", makeDrum ("user-drum-1", 1, 0.61));
    writeAsset (Type::Drum, "Clap/Four.drum", makeDrum ("user-drum-4", 4, 0.64));

    // A drum document with two voices gives its last one.
    auto twoVoices = makeDrum ("user-drum-7", 7, 0.5);
    twoVoices.appendChild (tamzo::test::makeMarkedVoice (7, 0.67), nullptr);
    writeAsset (Type::Drum, "Tom 3/Seven.drum", twoVoices);

    const auto resolved = manager.resolveKitState (kit);
    // A replaced voice is taken out of its place and added at the end. The untouched lanes 0 2 3 5
    // 6 8 keep their order, and lanes 1, 4 and 7 follow in the order of their references.
    EXPECT_EQ (voiceOrder (resolved), "0 2 3 5 6 8 1 4 7");
    EXPECT_DOUBLE_EQ (markOf (resolved, 3), 0.1);
    EXPECT_DOUBLE_EQ (markOf (resolved, 1), 0.61);
    EXPECT_DOUBLE_EQ (markOf (resolved, 4), 0.64);
    EXPECT_DOUBLE_EQ (markOf (resolved, 7), 0.67);
}

TEST_F (LinkResolving, ALaterReferenceToTheSameLaneWins)
{
    auto kit = makeKit ("user-kit-a", 0.1);
    kit.appendChild (makeDrumRef (2, "user-drum-first"), nullptr);
    kit.appendChild (makeDrumRef (2, "user-drum-second"), nullptr);
    writeAsset (Type::Drum, "HH/First.drum", makeDrum ("user-drum-first", 2, 0.81));
    writeAsset (Type::Drum, "HH/Second.drum", makeDrum ("user-drum-second", 2, 0.82));

    const auto resolved = manager.resolveKitState (kit);
    EXPECT_DOUBLE_EQ (markOf (resolved, 2), 0.82);
    // Lane 2 appears once, at the end: the second drum took the place of the first, which had
    // already replaced the kit's own voice.
    EXPECT_EQ (voiceOrder (resolved), "0 1 3 4 5 6 7 8 2");
}

TEST_F (LinkResolving, OlderFactoryDrumIdsResolveThroughTheListAndThroughTheIndex)
{
    const auto entry = makeFactoryPatch ("ZERO", "zero", 0.3);
    setFactoryPatches ({ entry });
    const auto legacyId = tamzo::presets::makeLegacyFactoryDrumAssetId ("ZERO", 3);
    const auto currentId = tamzo::presets::makeFactoryDrumAssetId ("zero-kit", 3);
    // The older id is built from the patch name and a lane name, the current one from the kit id.
    // Stored kits may hold the older form, so its exact text is pinned here.
    ASSERT_EQ (legacyId, "factory-drum-zero-hh-open");

    bool isFactory = false;
    const auto fromList = manager.findAssetState (Type::Drum, legacyId, nullptr, &isFactory);
    EXPECT_TRUE (isFactory);
    // The factory list builds the drum on demand and stamps it with the id that was asked for, so
    // the older id comes back.
    EXPECT_EQ (fromList["drumId"].toString(), legacyId);
    EXPECT_DOUBLE_EQ (markOf (fromList, 3), 0.3);
    EXPECT_EQ (manager.findAssetState (Type::Drum, currentId)["drumId"].toString(), currentId);

    // The index files the drum under both ids with the current one in its tree.
    auto index = makeIndex ({});
    const auto drum = tamzo::presets::makeFactoryDrumState (entry, 3, currentId);
    index->drums[currentId] = { drum, {}, 0, true };
    index->drums[legacyId] = { drum, {}, 0, true };
    publish (index);
    // The index returns its stored tree instead, so asking by the older id gives a drum that
    // carries the current one. Callers cannot count on the returned id being equal to the
    // requested one.
    const auto fromIndex = manager.findAssetState (Type::Drum, legacyId, nullptr, &isFactory);
    EXPECT_TRUE (isFactory);
    EXPECT_EQ (fromIndex["drumId"].toString(), currentId);

    // A kit referring to the older id takes the factory voice.
    auto kit = makeKit ("user-kit-old", 0.1);
    kit.appendChild (makeDrumRef (3, legacyId), nullptr);
    EXPECT_DOUBLE_EQ (markOf (manager.resolveKitState (kit), 3), 0.3);
}

TEST_F (LinkResolving, TheIndexFormLooksOnlyInTheIndex)
{
    auto kit = makeKit ("user-kit-a", 0.6);
    kit.appendChild (makeDrumRef (1, "user-drum-snare"), nullptr);
    // All three files are on disk throughout, so whatever stays unresolved below is missing from
    // the given index and not from the library.
    const auto kitFile = writeAsset (Type::Kit, "A.tamzokit", kit);
    const auto drumFile = writeAsset (Type::Drum, "Snare/S.drum", makeDrum ("user-drum-snare", 1, 0.91));
    const auto sequenceFile = writeAsset (Type::Sequence, "S.tamzoseq", makeSequence ("user-sequence-s", 133.0));
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.3) });

    const auto patch = makePatch ("P", 0.1, "user-kit-a", "user-sequence-s");

    // An index that lacks the kit leaves the patch's own kit, although the file exists.
    const auto empty = makeIndex ({});
    const auto untouched = manager.resolvePatchState (patch, *empty);
    EXPECT_TRUE (untouched.isEquivalentTo (patch));

    // Nor does it reach the factory list.
    const auto factoryLinked = makePatch ("F", 0.1, "zero-kit", "zero-sequence");
    EXPECT_TRUE (manager.resolvePatchState (factoryLinked, *empty).isEquivalentTo (factoryLinked));

    // Kit without its drum in the index: the kit's own voice stays on that lane.
    const auto kitOnly = makeIndex ({ { Type::Kit, kitFile } });
    auto resolved = manager.resolvePatchState (patch, *kitOnly);
    EXPECT_DOUBLE_EQ (markOf (resolved, 0), 0.6);
    EXPECT_DOUBLE_EQ (markOf (resolved, 1), 0.6);
    // The sequence is not in this index either, so the patch keeps its own tempo.
    EXPECT_DOUBLE_EQ ((double) resolved["internalTempoBpm"], (double) patch["internalTempoBpm"]);

    const auto full = makeIndex ({ { Type::Kit, kitFile }, { Type::Drum, drumFile }, { Type::Sequence, sequenceFile } });
    // Resolving puts drum voices into the kit. The text is taken beforehand to show that this
    // happens on a copy and that the kit inside the index stays as it was.
    const auto kitBefore = full->kits["user-kit-a"].state.toXmlString();
    resolved = manager.resolvePatchState (patch, *full);
    EXPECT_DOUBLE_EQ (markOf (resolved, 1), 0.91);
    EXPECT_DOUBLE_EQ ((double) resolved["internalTempoBpm"], 133.0);
    EXPECT_EQ (full->kits["user-kit-a"].state.toXmlString(), kitBefore);
}
} // namespace
