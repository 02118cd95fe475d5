/*
 * Checks what the preset manager records as the origins of the working state: the patch, the kit,
 * the drum of each of nine lanes and the sequence, each with an id and a content hash. Tests write
 * a small linked library, load from it, and compare the record with hashes of the live processor
 * state. Others send a state through the host blob into a fresh processor, where it waits until a
 * complete library index is adopted or a load replaces it. The last test writes blobs on one
 * thread while patches load on another.
 */
#include "state/StateXml.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using tamzo::test::makeDrum;
using tamzo::test::makeDrumRef;
using tamzo::test::makeKit;
using tamzo::test::makeSequence;
using Type = TamzoPresetManager::PresetFileType;

class WorkingOrigins : public tamzo::test::LibraryTest
{
protected:
    // Returns a reference, so its values move on with the next load. A test that compares before
    // and after must copy what it needs first.
    const TamzoPresetManager::WorkingOrigins& origins() const { return manager.workingOrigins; }

    // True while a restored host state still waits for a library index. The field is read under
    // the manager's mutex.
    bool isPending() const
    {
        const std::lock_guard<std::mutex> lock (manager.managerMutex);
        return manager.pendingHostState.isValid();
    }

    // Takes the path a host takes when it stores a session, so the ids seen here are the ones that
    // would be saved with it.
    juce::ValueTree blobTree() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return tamzo::state::stateTreeFromXml (*tamzo::state::readStateBlob (block.getData(), (int) block.getSize()));
    }

    // The way back from blobTree(): wraps the tree as a blob and restores it through the host
    // entry point, into whichever processor the test chooses.
    static void restoreInto (PLOVEKAudioProcessor& target, const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        tamzo::state::writeStateBlob (*tree.createXml(), block);
        target.setStateInformation (block.getData(), (int) block.getSize());
    }

    // A user kit "user-kit-a" whose lane 2 refers to a drum file, a sequence, and a patch linking both.
    struct Library
    {
        juce::File kitFile, drumFile, sequenceFile, patchFile;
    };

    // Patch, kit and drum carry different values (0.1, 0.6 and 0.9), so a part taken from the
    // wrong file shows up as a different hash. The patch gets no explicit id; for the name
    // "Linked" the tests expect "user-patch-linked".
    Library writeLibrary() const
    {
        Library files;
        auto kit = makeKit ("user-kit-a", 0.6, "Kit A");
        kit.appendChild (makeDrumRef (2, "user-drum-hat"), nullptr);
        files.kitFile = writeAsset (Type::Kit, "A.tamzokit", kit);
        files.drumFile = writeAsset (Type::Drum, "HH/Hat.drum", makeDrum ("user-drum-hat", 2, 0.9, "Hat"));
        files.sequenceFile = writeAsset (Type::Sequence, "S.tamzoseq", makeSequence ("user-sequence-s", 97.0, "Seq"));
        files.patchFile = writeAsset (Type::Patch, "P.tamzopreset", makePatch ("Linked", 0.1, "user-kit-a", "user-sequence-s"));
        return files;
    }

    // Leaves the patch file out, so a restored patch id has to come from the host state and not
    // from this index.
    std::shared_ptr<TamzoPresetManager::LibraryAssetIndex> indexOf (const Library& files) const
    {
        return makeIndex ({ { Type::Kit, files.kitFile }, { Type::Drum, files.drumFile }, { Type::Sequence, files.sequenceFile } });
    }

    // Loads a kit the way the kit loader does: merged into the live state, then recorded.
    void loadKit (const juce::ValueTree& kit, const juce::File& file) const
    {
        // The live state receives the resolved kit, while the record below receives the kit as
        // stored, because the drum origins come from its DrumRef children.
        const auto merged = tamzo::presets::mergeSnapshotForPresetType (
            processor->captureCurrentStateSnapshot(), manager.resolveKitState (kit), Type::Kit);
        ASSERT_TRUE (processor->applyStateSnapshot (merged, false));
        manager.rememberLoadedAssetOrigin (Type::Kit, kit, file, false, -1, {});
    }

    void expectOriginsMatchTheLiveState (const juce::String& what) const
    {
        EXPECT_EQ (origins().kit.contentHash, liveKitHash()) << what;
        for (int lane = 0; lane < 9; ++lane)
        {
            // A lane without a drum origin has nothing to compare. A test that depends on a
            // certain lane must therefore check its id itself, or the lane is passed over in
            // silence.
            if (origins().drums[(size_t) lane].assetId.isEmpty())
                continue;
            EXPECT_EQ (origins().drums[(size_t) lane].contentHash, liveDrumHash (lane)) << what << " lane " << lane;
        }
        EXPECT_EQ (origins().sequence.contentHash, liveSequenceHash()) << what;
    }
};

TEST_F (WorkingOrigins, AUserPatchRecordsItsFileKitDrumsAndSequence)
{
    const auto files = writeLibrary();
    ASSERT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));

    EXPECT_EQ (origins().patch.assetId, "user-patch-linked");
    EXPECT_EQ (origins().patch.name, "Linked");
    EXPECT_EQ (origins().patch.file, files.patchFile);
    EXPECT_FALSE (origins().patch.isFactory);
    // The patch origin keeps no state tree, whereas the kit origin keeps its own, drum references
    // included.
    EXPECT_FALSE (origins().patch.state.isValid());

    EXPECT_EQ (origins().kit.assetId, "user-kit-a");
    EXPECT_EQ (origins().kit.name, "Kit A");
    EXPECT_EQ (origins().kit.file, files.kitFile);
    EXPECT_TRUE (origins().kit.state.getChildWithName ("DrumRef").isValid());

    EXPECT_EQ (origins().drums[2].assetId, "user-drum-hat");
    EXPECT_EQ (origins().drums[2].file, files.drumFile);
    EXPECT_EQ (origins().drums[2].name, "Hat");
    // The kit refers to a drum on lane 2 only, so lanes sampled on both sides of it must stay
    // without an origin.
    for (int lane : { 0, 1, 3, 8 })
        EXPECT_TRUE (origins().drums[(size_t) lane].assetId.isEmpty());

    EXPECT_EQ (origins().sequence.assetId, "user-sequence-s");
    EXPECT_EQ (origins().sequence.file, files.sequenceFile);

    // The ids recorded by the load must also reach the blob, since a later restore has only the
    // blob to find the files by.
    const auto blob = blobTree();
    EXPECT_EQ (blob["presetId"].toString(), "user-patch-linked");
    EXPECT_EQ (blob["linkedKitId"].toString(), "user-kit-a");
    EXPECT_EQ (blob["linkedSequenceId"].toString(), "user-sequence-s");
}

TEST_F (WorkingOrigins, HashesOfALoadedPatchOrKitEqualTheLiveOnesUntilAKnobMoves)
{
    const auto files = writeLibrary();
    auto factory = makeFactoryPatch ("ZERO", "zero", 0.35);
    // Sets one extra value in the child with index 4. If it were lost on either the recorded or
    // the live side, the lane 4 hashes would differ.
    factory.state.getChildWithProperty ("index", 4).setProperty ("clapSpread", 0.8, nullptr);
    setFactoryPatches ({ factory });

    ASSERT_TRUE (manager.loadFactoryPreset (0, false));
    EXPECT_TRUE (origins().patch.isFactory);
    EXPECT_TRUE (origins().kit.isFactory);
    // Also proves that lane 4 has an origin, so the comparison below does not skip it.
    EXPECT_EQ (origins().drums[4].assetId, "zero-kit-clap");
    expectOriginsMatchTheLiveState ("factory patch");

    ASSERT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));
    expectOriginsMatchTheLiveState ("user patch");

    auto kit = juce::ValueTree::fromXml (files.kitFile.loadFileAsString());
    loadKit (kit, files.kitFile);
    EXPECT_EQ (origins().kit.file, files.kitFile);
    EXPECT_EQ (origins().kit.contentHash, liveKitHash());
    EXPECT_EQ (origins().drums[2].contentHash, liveDrumHash (2));

    // One knob on lane 6: only that lane and the kit as a whole differ.
    const auto kitHash = liveKitHash();
    std::array<juce::String, 9> before;
    for (int lane = 0; lane < 9; ++lane)
        before[(size_t) lane] = liveDrumHash (lane);
    // Changes the live state only. The recorded origins stay as they were, which is how an unsaved
    // edit can be told from a fresh load.
    processor->updateDrumVoiceState (6, [] (auto& voice) { voice.filterCutoff = 0.123f; });

    EXPECT_NE (liveKitHash(), kitHash);
    // Compares two truth values: the hash must be unchanged on each lane but 6, and must have
    // changed on lane 6.
    for (int lane = 0; lane < 9; ++lane)
        EXPECT_EQ (liveDrumHash (lane) == before[(size_t) lane], lane != 6) << lane;
}

TEST_F (WorkingOrigins, EveryFactoryPatchLoadsWithOriginsEqualToWhatPlays)
{
    // Keeps the loop from passing without having loaded a single patch.
    ASSERT_GT (manager.initPresetIndex, 0);
    for (int i = 0; i < manager.initPresetIndex; ++i)
    {
        const auto& entry = manager.factoryPresets[(size_t) i];
        ASSERT_TRUE (manager.loadFactoryPreset (i, false)) << entry.name;
        EXPECT_EQ (origins().kit.assetId, entry.linkedKitId);
        EXPECT_EQ (origins().sequence.assetId, entry.linkedSequenceId);
        // Each lane of a factory kit has a drum id built from the kit id and the lane, so the hash
        // comparison after this covers all nine lanes.
        for (int lane = 0; lane < 9; ++lane)
            EXPECT_EQ (origins().drums[(size_t) lane].assetId, tamzo::presets::makeFactoryDrumAssetId (entry.linkedKitId, lane));
        expectOriginsMatchTheLiveState (entry.name);
    }
}

TEST_F (WorkingOrigins, DrumOriginsOutsideTheLanesChangeNothing)
{
    const auto files = writeLibrary();
    ASSERT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));
    const auto drum = makeDrum ("user-drum-x", 1, 0.4);

    // The values just below and just above the valid lanes 0 to 8.
    for (int lane : { -1, 9 })
    {
        // A copy, not a reference: otherwise the comparison would hold the record against itself.
        const auto before = origins();
        manager.rememberLoadedAssetOrigin (Type::Drum, drum, {}, false, lane, {});
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (origins().drums[(size_t) i].assetId, before.drums[(size_t) i].assetId) << lane;
        EXPECT_EQ (origins().kit.assetId, before.kit.assetId);
    }

    // The drum was made with 1 but is recorded for 5, so the lane passed in decides. Lane 2 keeps
    // the drum that the patch brought.
    manager.rememberLoadedAssetOrigin (Type::Drum, drum, {}, false, 5, {});
    EXPECT_EQ (origins().drums[5].assetId, "user-drum-x");
    EXPECT_EQ (origins().drums[2].assetId, "user-drum-hat");
    EXPECT_TRUE (origins().drums[5].contentHash.isNotEmpty());
}

TEST_F (WorkingOrigins, KitDrumReferencesLastOneWinsAndFactoryKitsFindTheirOwnDrums)
{
    writeAsset (Type::Drum, "HH/One.drum", makeDrum ("user-drum-one", 2, 0.51));
    writeAsset (Type::Drum, "HH/Two.drum", makeDrum ("user-drum-two", 2, 0.52));
    auto kit = makeKit ("user-kit-b", 0.2);
    // Both references name lane 2. The second replaces the first instead of being ignored or added
    // to it.
    kit.appendChild (makeDrumRef (2, "user-drum-one"), nullptr);
    kit.appendChild (makeDrumRef (2, "user-drum-two"), nullptr);
    manager.rememberLoadedAssetOrigin (Type::Kit, kit, {}, false, -1, {});
    EXPECT_EQ (origins().drums[2].assetId, "user-drum-two");

    // A factory kit without a reference for lane 4 looks up its own drum id for that lane.
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.35) });
    auto factoryKit = makeKit ("zero-kit", 0.35);
    factoryKit.setProperty ("presetSource", "Factory", nullptr);
    manager.rememberLoadedAssetOrigin (Type::Kit, factoryKit, {}, false, -1, {});
    EXPECT_TRUE (origins().kit.isFactory);
    for (int lane = 0; lane < 9; ++lane)
    {
        EXPECT_EQ (origins().drums[(size_t) lane].assetId, tamzo::presets::makeFactoryDrumAssetId ("zero-kit", lane));
        EXPECT_TRUE (origins().drums[(size_t) lane].isFactory);
    }

    // A user kit without references has no drum origins.
    manager.rememberLoadedAssetOrigin (Type::Kit, makeKit ("user-kit-c", 0.2), {}, false, -1, {});
    // The lanes still held factory drums from the step before, so empty ids show that recording a
    // kit also clears the lanes it does not fill.
    for (const auto& drum : origins().drums)
        EXPECT_TRUE (drum.assetId.isEmpty());
}

TEST_F (WorkingOrigins, AKitTheLibraryLacksIsThePatchsOwnPart)
{
    // The patch name stands in for the names of the missing kit and sequence: "  Night Drive " is
    // trimmed to "Night Drive", and a name of spaces alone becomes "Untitled".
    const struct { const char* name; const char* expected; } cases[] = { { "  Night Drive ", "Night Drive" }, { "   ", "Untitled" } };
    for (const auto& c : cases)
    {
        auto patch = makePatch ("x", 0.44, "user-kit-gone", "user-sequence-gone");
        patch.setProperty ("presetName", c.name, nullptr);
        const auto file = writeAsset (Type::Patch, "Gone.tamzopreset", patch);
        ASSERT_TRUE (manager.loadUserPreset (file, Type::Patch, -1, false));

        EXPECT_EQ (origins().kit.assetId, "user-kit-gone");
        EXPECT_EQ (origins().kit.name, c.expected);
        // There is no file to point to. The state below is cut from the patch and carries the
        // linked id as its kit id.
        EXPECT_EQ (origins().kit.file, juce::File());
        EXPECT_EQ (origins().kit.state["kitId"].toString(), "user-kit-gone");
        // One child for each of the nine lanes. Voice children belong to the kit part and Lane
        // children to the sequence part, so neither may turn up in the other's cut.
        EXPECT_EQ (origins().kit.state.getNumChildren(), 9);
        EXPECT_TRUE (origins().kit.state.getChildWithName ("Voice").isValid());
        EXPECT_FALSE (origins().kit.state.getChildWithName ("Lane").isValid());
        EXPECT_EQ (origins().sequence.assetId, "user-sequence-gone");
        EXPECT_EQ (origins().sequence.name, c.expected);
        EXPECT_TRUE (origins().sequence.state.getChildWithName ("Lane").isValid());
        expectOriginsMatchTheLiveState (c.name);
    }
}

TEST_F (WorkingOrigins, ARestoreBeforeAnyIndexWaitsAndTheBlobKeepsItsIds)
{
    const auto files = writeLibrary();
    ASSERT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));
    const auto saved = blobTree();

    // A second processor has its own manager, which has not adopted an index yet, so the restore
    // has nothing to look ids up in.
    auto fresh = tamzo::test::makeProcessor();
    auto& freshManager = *fresh->presetManager;
    restoreInto (*fresh, saved);

    EXPECT_TRUE (freshManager.workingOrigins.patch.assetId.isEmpty());
    EXPECT_TRUE (freshManager.workingOrigins.kit.assetId.isEmpty());
    // A host may save again before the index arrives. The blob must then carry the ids of the
    // waiting state, or the session would lose its links although the origins are still empty.
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    const auto pendingBlob = juce::ValueTree::fromXml (*tamzo::state::readStateBlob (again.getData(), (int) again.getSize()));
    EXPECT_EQ (pendingBlob["presetId"].toString(), "user-patch-linked");
    EXPECT_EQ (pendingBlob["linkedKitId"].toString(), "user-kit-a");
    EXPECT_EQ (pendingBlob["linkedSequenceId"].toString(), "user-sequence-s");

    // An incomplete or missing index changes nothing.
    auto partial = indexOf (files);
    // The entries are all there; only the flag differs, so it alone holds back the adoption.
    partial->complete = false;
    freshManager.adoptPublishedLibraryIndex (partial);
    freshManager.adoptPublishedLibraryIndex (nullptr);
    EXPECT_TRUE (freshManager.workingOrigins.kit.assetId.isEmpty());
    EXPECT_EQ (freshManager.publishedLibraryIndex, nullptr);

    // Adopting a complete index settles the waiting state: the ids from the host state are now
    // joined with the files from the index.
    freshManager.adoptPublishedLibraryIndex (indexOf (files));
    EXPECT_EQ (freshManager.workingOrigins.patch.assetId, "user-patch-linked");
    EXPECT_EQ (freshManager.workingOrigins.kit.assetId, "user-kit-a");
    EXPECT_EQ (freshManager.workingOrigins.kit.file, files.kitFile);
    EXPECT_EQ (freshManager.workingOrigins.drums[2].assetId, "user-drum-hat");
    EXPECT_EQ (freshManager.workingOrigins.sequence.file, files.sequenceFile);
    // Taken after the last manager call, so no call that needs this mutex runs while it is held.
    // It is released before the processor goes, because locals are destroyed in reverse order.
    const std::lock_guard<std::mutex> lock (freshManager.managerMutex);
    EXPECT_FALSE (freshManager.pendingHostState.isValid());
}

TEST_F (WorkingOrigins, ALoadWhilePendingDropsThePendingState)
{
    const auto files = writeLibrary();
    auto host = makePatch ("Host", 0.6, "user-kit-a", "user-sequence-s");
    // No index has been adopted, so this restore stays pending.
    restoreInto (*processor, host);
    EXPECT_TRUE (isPending());

    // A kit load is the newer choice and replaces the whole waiting state, including the patch it
    // named.
    loadKit (juce::ValueTree::fromXml (files.kitFile.loadFileAsString()), files.kitFile);
    EXPECT_FALSE (isPending());
    EXPECT_TRUE (origins().patch.assetId.isEmpty());
    EXPECT_EQ (origins().kit.assetId, "user-kit-a");

    // The late index must not bring the dropped state back. The host state linked the same kit
    // that was loaded, so the empty patch id is the check that tells the two apart.
    manager.adoptPublishedLibraryIndex (indexOf (files));
    EXPECT_TRUE (origins().patch.assetId.isEmpty());
    EXPECT_EQ (origins().kit.assetId, "user-kit-a");
    EXPECT_NE (manager.publishedLibraryIndex, nullptr);
}

TEST_F (WorkingOrigins, ARestoreWithoutLinksFindsTheKitByContentWhenOnlyOneMatches)
{
    const auto files = writeLibrary();
    auto index = indexOf (files);
    // With a complete index in place, the restores below are settled at once instead of waiting.
    manager.adoptPublishedLibraryIndex (index);

    // The host state's kit part equals the kit file's; no links, no sequence match.
    auto host = makePatch ("Host", 0.6);
    // Without links and patch id, the content is all that is left to find a kit by.
    host.removeProperty ("linkedKitId", nullptr);
    host.removeProperty ("linkedSequenceId", nullptr);
    host.removeProperty ("presetId", nullptr);
    // Clears the kit's root properties before the merge, so that a leftover from the patch cannot
    // make the host's kit part differ from the file's.
    for (const auto& key : tamzo::presets::kitRootPropertyNames())
        host.removeProperty (key, nullptr);
    auto kitFileTree = index->kits["user-kit-a"].state;
    auto hostKit = tamzo::presets::buildSnapshotForPresetType (kitFileTree, Type::Kit);
    host = tamzo::presets::mergeSnapshotForPresetType (host, hostKit, Type::Kit);

    manager.restoreWorkingOriginsForHostState (host);
    EXPECT_EQ (origins().kit.assetId, "user-kit-a");
    EXPECT_TRUE (origins().patch.assetId.isEmpty());
    // No indexed sequence has the content of the host's sequence part, so the sequence stays
    // without an origin.
    EXPECT_TRUE (origins().sequence.assetId.isEmpty());

    // A second kit with the same content but another id makes the match ambiguous.
    auto twin = kitFileTree.createCopy();
    twin.setProperty ("kitId", "user-kit-twin", nullptr);
    // The manager was handed this same shared index, so the twin counts without a second adoption.
    // Its new id does not keep it from matching, since the match goes by content.
    addToIndex (*index, Type::Kit, writeAsset (Type::Kit, "Twin.tamzokit", twin));
    manager.restoreWorkingOriginsForHostState (host);
    // With two candidates the manager picks neither, because a wrong guess would point a later
    // save at the wrong kit.
    EXPECT_TRUE (origins().kit.assetId.isEmpty());
    EXPECT_FALSE (isPending());

    // Not a state at all: everything is cleared.
    ASSERT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));
    manager.restoreWorkingOriginsForHostState (juce::ValueTree ("Other"));
    EXPECT_TRUE (origins().kit.assetId.isEmpty());
    EXPECT_TRUE (origins().patch.assetId.isEmpty());
    EXPECT_TRUE (blobTree()["presetId"].toString().isEmpty());
}

TEST_F (WorkingOrigins, ARestoredFactoryPatchKeepsItsFactoryFlag)
{
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.35) });
    // An index without entries is enough for the restore to be settled at once and not held as
    // pending.
    manager.adoptPublishedLibraryIndex (makeIndex ({}));

    auto host = makePatch ("Anything", 0.35, "zero-kit", "zero-sequence");
    // The padded id is still recognised as the factory patch "zero", yet it is recorded with its
    // spaces, just as the host state holds it.
    host.setProperty ("presetId", " zero ", nullptr);
    manager.restoreWorkingOriginsForHostState (host);
    EXPECT_TRUE (origins().patch.isFactory);
    EXPECT_EQ (origins().patch.assetId, " zero ");

    // The index lacks the factory kit, so the kit is the host state's own part, under the link.
    EXPECT_EQ (origins().kit.assetId, "zero-kit");
    EXPECT_TRUE (origins().kit.isFactory);
}

TEST_F (WorkingOrigins, UnsavedSequenceEditsOfARestoredSessionStayUnsaved)
{
    const auto files = writeLibrary();

    for (const bool edited : { false, true })
    {
        ASSERT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));
        // Flips one step after the load, so in the second round the session no longer plays what
        // the sequence file holds.
        if (edited)
            processor->updateLanePattern (3, [] (auto& lane) { lane.steps[1].active = ! lane.steps[1].active; });
        const auto session = blobTree();

        auto fresh = tamzo::test::makeProcessor();
        auto& freshManager = *fresh->presetManager;
        restoreInto (*fresh, session);
        freshManager.adoptPublishedLibraryIndex (indexOf (files));

        // Hashes what the fresh processor plays after the restore, cut down to the sequence part
        // in the same way as the recorded one.
        const auto live = tamzo::presets::contentHash (
            tamzo::presets::buildSnapshotForPresetType (fresh->captureCurrentStateSnapshot(), Type::Sequence));
        EXPECT_EQ (freshManager.workingOrigins.sequence.assetId, "user-sequence-s");
        // The recorded hash is that of the indexed file, not of the restored state. The two
        // therefore differ exactly when the session was edited, and the edit still counts as
        // unsaved.
        EXPECT_EQ (freshManager.workingOrigins.sequence.contentHash != live, edited) << edited;
        EXPECT_EQ (freshManager.workingOrigins.kit.contentHash, tamzo::presets::contentHash (
                       tamzo::presets::buildSnapshotForPresetType (fresh->captureCurrentStateSnapshot(), Type::Kit)));
    }
}

TEST_F (WorkingOrigins, ASequenceRecordedOnItsOwnHashesAsStoredNotAsPlaying)
{
    const auto files = writeLibrary();
    const auto sequence = juce::ValueTree::fromXml (files.sequenceFile.loadFileAsString());

    const auto merged = tamzo::presets::mergeSnapshotForPresetType (processor->captureCurrentStateSnapshot(), sequence, Type::Sequence);
    ASSERT_TRUE (processor->applyStateSnapshot (merged, false));
    manager.rememberLoadedAssetOrigin (Type::Sequence, sequence, files.sequenceFile, false, -1, {});
    EXPECT_EQ (origins().sequence.assetId, "user-sequence-s");
    // Nothing has been edited yet, so the stored sequence and the playing one agree.
    EXPECT_EQ (origins().sequence.contentHash, liveSequenceHash());

    processor->updateLanePattern (0, [] (auto& lane) { lane.steps[0].velocity = 0.11f; });
    // Copied before the second recording, as the origin it is read from is about to be written
    // again.
    const auto stored = origins().sequence.contentHash;
    // Recording the same tree again while the live state differs must give the same hash. A hash
    // of the playing state would take in the velocity of 0.11 and hide the edit.
    manager.rememberLoadedAssetOrigin (Type::Sequence, sequence, files.sequenceFile, false, -1, {});
    EXPECT_EQ (origins().sequence.contentHash, stored);
    EXPECT_NE (liveSequenceHash(), stored);
}

TEST_F (WorkingOrigins, TheBlobWriterReadsIdsWhileLoadsRunOnAnotherThread)
{
    const auto files = writeLibrary();
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.35) });

    // Until the first load ends, the blob carries the patch the processor started with (INIT).
    const auto startUpId = manager.workingOrigins.patch.assetId;

    std::atomic<bool> stop { false };
    std::atomic<int> blobs { 0 };
    std::thread writer ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            const auto tree = juce::ValueTree::fromXml (*tamzo::state::readStateBlob (block.getData(), (int) block.getSize()));
            const auto id = tree["presetId"].toString();
            // A load may be at any stage when the blob is written, but the id must be one that was
            // current at some point, never a mixture of two.
            EXPECT_TRUE (id.isEmpty() || id == startUpId || id == "zero" || id == "user-patch-linked") << id;
            ++blobs;
        }
    });

    // These are EXPECT and not ASSERT on purpose: an early return would destroy a thread that has
    // not been joined, which ends the program.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (manager.loadUserPreset (files.patchFile, Type::Patch, -1, false));
        EXPECT_TRUE (manager.loadFactoryPreset (0, false));
    }

    // The thread uses locals by reference, so it has to be stopped and joined before the test
    // returns.
    stop = true;
    writer.join();
    // Without at least one blob, the id check in the thread would never have run.
    EXPECT_GT (blobs.load(), 0);
}
} // namespace
