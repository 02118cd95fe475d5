/*
 * Runs the kit, sequence and drum saves of the preset manager against library files on disk and
 * checks when an asset is written over, when it is copied under a new id, and which patch or kit
 * is relinked to the copy. The saves start from the manager's workingOrigins, so a test first
 * loads or saves something, then edits the live state, saves in one of two modes and compares the
 * origins with documents read back. File bytes taken before a save show which files it left alone.
 * The last tests make a save fail and expect the origins to be as they were before.
 */
#include "support/FileSizeLimit.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::test::expectSameOrigin;
using tamzo::test::expectSameOrigins;
using tamzo::test::markOf;
using tamzo::test::readDocument;
using Type = TamzoPresetManager::PresetFileType;
using Mode = TamzoPresetManager::SharedAssetSaveMode;
using Origin = TamzoPresetManager::AssetOrigin;

// The helpers build the two kinds of sharing the tests need: one kit linked by two patches, and
// one drum used by two lanes of the same kit. Their ASSERT_ macros return from the helper only, so
// a test goes on after a failure in one of them.
class AssetSave : public tamzo::test::SaveTest
{
protected:
    // "A" forks the factory kit with an edited kick; "B" is saved unedited and links the same kit.
    void saveTwoPatchesSharingAKit() const
    {
        loadFactory();
        editLane (0, 0.7f);
        ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
        ASSERT_TRUE (save ("B.tamzopreset", "B").wasOk());
        // Saving B made B the current patch. A is loaded again so that the saves in the tests act
        // for A, with B as the other user of the kit.
        ASSERT_TRUE (manager.loadUserPreset (patchFile ("A.tamzopreset"), Type::Patch, -1, false).wasOk());
    }

    // A user kit whose lanes 3 and 5 both refer to one drum asset of lane 3.
    void loadKitSharingADrumBetweenLanes() const
    {
        writeDocument (manager.getDrumPresetDirectory (3).getChildFile ("Hat.drum"),
                       tamzo::test::makeDrum ("user-drum-hat", 3, 0.4, "Hat"));
        std::array<juce::String, 9> refs;
        refs[3] = refs[5] = "user-drum-hat";
        const auto kitFile = writeAsset (Type::Kit, "Pair.tamzokit", tamzo::test::makeKitWithDrums ("user-kit-pair", refs, 0.5, "Pair"));
        ASSERT_TRUE (manager.loadUserPreset (kitFile, Type::Kit, -1, false).wasOk());
        ASSERT_EQ (manager.workingOrigins.drums[3].assetId, "user-drum-hat");
    }

    juce::File hatFile() const { return manager.getDrumPresetDirectory (3).getChildFile ("Hat.drum"); }
    juce::File kitFileOf (const juce::String& name) const { return userFolder (Type::Kit).getChildFile (name); }
    juce::String linkedKitOf (const juce::String& patch) const { return readDocument (patchFile (patch))["linkedKitId"].toString(); }

    // The origin describes the user document now in `file`, as stored.
    static void expectDescribes (const Origin& origin, const juce::File& file, Type type, const juce::String& what)
    {
        const auto document = readDocument (file);
        ASSERT_TRUE (document.isValid()) << what;
        EXPECT_EQ (origin.assetId, document[tamzo::presets::assetIdKey (type)].toString()) << what;
        EXPECT_EQ (origin.name, document["presetName"].toString()) << what;
        EXPECT_EQ (origin.file, file) << what;
        // The whole tree is compared, so an origin that kept the state from before the write fails
        // here even if its id and name agree with the file.
        EXPECT_TRUE (origin.state.isEquivalentTo (document)) << what;
        EXPECT_FALSE (origin.isFactory) << what;
    }
};

TEST_F (AssetSave, APartWithoutASavedOriginIsRefused)
{
    manager.clearWorkingOriginsForHostState();
    for (const auto mode : { Mode::UpdateShared, Mode::KeepLocal })
    {
        EXPECT_EQ (manager.saveCurrentKit (mode).getErrorMessage(),
                   "The current Kit has no saved library origin. Use Save As first.");
        EXPECT_EQ (manager.saveCurrentSequence (mode).getErrorMessage(),
                   "The current Sequence has no saved library origin. Use Save As first.");
        EXPECT_EQ (manager.saveCurrentDrum (4, mode).getErrorMessage(),
                   "The current Drum has no saved library origin. Use Save As first.");
    }
    // A lane without an origin counts as not shared, and the six refusals above must not have left
    // a file behind.
    EXPECT_FALSE (manager.currentDrumIsShared (4));
    EXPECT_TRUE (libraryFiles().isEmpty());
}

TEST_F (AssetSave, AnEditedFactoryKitBecomesALibraryKitNamedAfterThePatchAndThePatchLinksIt)
{
    loadFactory();
    ASSERT_TRUE (save ("Beat.tamzopreset", "Beat").wasOk());
    // Copied before the kit save. That save changes the link in the patch file, yet the patch
    // origin is expected to stay as it is here.
    const auto patchOrigin = manager.workingOrigins.patch;
    editLane (2, 0.3f);
    ASSERT_TRUE (manager.saveCurrentKit (Mode::UpdateShared).wasOk());

    const auto kitFile = kitFileOf ("Beat.tamzokit");
    const auto kit = readDocument (kitFile);
    EXPECT_EQ (kit["presetName"].toString(), "Beat");
    EXPECT_EQ (kit["assetRole"].toString(), "library");
    EXPECT_TRUE (kit["kitId"].toString().startsWith ("user-kit-"));
    // The kit document holds references to drums, so it is resolved before the mark of lane 2 is
    // read. 0.3f is about 0.300000012 as a double, so the comparison allows 1e-6 instead of asking
    // for equality.
    EXPECT_NEAR (markOf (manager.resolveKitState (kit), 2), 0.3, 1e-6);

    // The patch stores both the id and the content hash of its kit, so a relink has to renew both.
    const auto patch = readDocument (patchFile ("Beat.tamzopreset"));
    EXPECT_EQ (patch["linkedKitId"].toString(), kit["kitId"].toString());
    EXPECT_EQ (patch["kitContentHash"].toString(), kit["contentHash"].toString());

    expectDescribes (manager.workingOrigins.kit, kitFile, Type::Kit, "kit origin");
    EXPECT_FALSE (manager.currentKitDiffersFromOrigin());
    EXPECT_EQ (manager.workingOrigins.drums[2].assetId, drumRefIds (kit)[2]);
    expectSameOrigin (manager.workingOrigins.patch, patchOrigin, "patch origin");
}

TEST_F (AssetSave, AKitTwoPatchesLinkIsWrittenInPlaceForEveryoneOrForkedForThisPatch)
{
    saveTwoPatchesSharingAKit();
    const auto kitId = manager.workingOrigins.kit.assetId;
    const auto kitFile = manager.workingOrigins.kit.file;
    ASSERT_EQ (kitFile, kitFileOf ("A.tamzokit"));

    editLane (2, 0.3f);
    // A kit written in place keeps its id, so the link in the patch still holds and the patch file
    // needs no write; its bytes show that.
    const auto patchBytes = patchFile ("A.tamzopreset").loadFileAsString();
    ASSERT_TRUE (manager.saveCurrentKit (Mode::UpdateShared).wasOk());
    EXPECT_EQ (filesIn (Type::Kit), juce::StringArray ("Kits/A.tamzokit"));
    EXPECT_EQ (readDocument (kitFile)["kitId"].toString(), kitId);
    EXPECT_NEAR (markOf (manager.resolveKitState (readDocument (kitFile)), 2), 0.3, 1e-6);
    EXPECT_EQ (patchFile ("A.tamzopreset").loadFileAsString(), patchBytes);
    expectDescribes (manager.workingOrigins.kit, kitFile, Type::Kit, "in place");

    editLane (2, 0.4f);
    // Taken after the in-place save, so these bytes hold the 0.3 version, which the fork must
    // leave as it is for patch B.
    const auto kitBytes = kitFile.loadFileAsString();
    ASSERT_TRUE (manager.saveCurrentKit (Mode::KeepLocal).wasOk());
    // The shared kit still holds the name A.tamzokit, so the copy gets a number.
    const auto forkFile = kitFileOf ("A 2.tamzokit");
    expectDescribes (manager.workingOrigins.kit, forkFile, Type::Kit, "fork");
    EXPECT_NE (manager.workingOrigins.kit.assetId, kitId);
    EXPECT_EQ (linkedKitOf ("A.tamzopreset"), manager.workingOrigins.kit.assetId);
    EXPECT_EQ (linkedKitOf ("B.tamzopreset"), kitId);
    EXPECT_EQ (kitFile.loadFileAsString(), kitBytes);
    EXPECT_FALSE (manager.currentKitDiffersFromOrigin());
}

TEST_F (AssetSave, AKitWhoseFileIsGoneIsForkedAndLinkedInEitherMode)
{
    for (const auto mode : { Mode::UpdateShared, Mode::KeepLocal })
    {
        // Both passes save under the same names. The files of the first have to go, or the second
        // could not end in a plain Gone.tamzokit without a number.
        userFolder (Type::Patch).deleteRecursively();
        loadFactory();
        editLane (0, 0.7f);
        ASSERT_TRUE (save ("Gone.tamzopreset", "Gone").wasOk());
        const auto oldId = manager.workingOrigins.kit.assetId;
        // The origin in memory still names the deleted file, so the save cannot rely on the origin
        // alone.
        ASSERT_TRUE (manager.workingOrigins.kit.file.deleteFile());

        ASSERT_TRUE (manager.saveCurrentKit (mode).wasOk());
        const auto& kit = manager.workingOrigins.kit;
        // Even UpdateShared gives a new id, as there is no file left to write over. The deletion
        // has freed the old name, so the fork is called Gone.tamzokit again.
        EXPECT_NE (kit.assetId, oldId);
        expectDescribes (kit, kitFileOf ("Gone.tamzokit"), Type::Kit, "forked kit");
        EXPECT_EQ (linkedKitOf ("Gone.tamzopreset"), kit.assetId);
    }
}

TEST_F (AssetSave, ASequenceSavedForThisPatchAloneIsANewSequenceAndThePatchIsSavedAgain)
{
    // Without a patch file there is nothing to save again.
    loadFactory();
    editSequence();
    ASSERT_TRUE (manager.saveCurrentSequence (Mode::KeepLocal).wasOk());
    const auto firstFile = manager.workingOrigins.sequence.file;
    EXPECT_EQ (libraryFiles(), juce::StringArray ("Sequences/" + firstFile.getFileName()));
    expectDescribes (manager.workingOrigins.sequence, firstFile, Type::Sequence, "sequence origin");
    // With no user patch to name it after, the new sequence takes the factory name; further down
    // the copy is named Groove after the saved patch.
    EXPECT_EQ (manager.workingOrigins.sequence.name, factory().name);
    EXPECT_EQ (manager.workingOrigins.sequence.contentHash, liveSequenceHash());
    EXPECT_TRUE (manager.workingOrigins.patch.isFactory);

    // With one, every origin is rebuilt from the patch saved again.
    ASSERT_TRUE (save ("Groove.tamzopreset", "Groove").wasOk());
    const auto presetId = manager.workingOrigins.patch.assetId;
    editSequence (2);
    ASSERT_TRUE (manager.saveCurrentSequence (Mode::KeepLocal).wasOk());
    const auto sequenceFile = userFolder (Type::Sequence).getChildFile ("Groove.tamzoseq");
    expectDescribes (manager.workingOrigins.sequence, sequenceFile, Type::Sequence, "after the patch save");

    const auto patch = readDocument (patchFile ("Groove.tamzopreset"));
    EXPECT_EQ (patch["presetCategory"].toString(), "User");
    EXPECT_EQ (patch["presetId"].toString(), presetId);
    EXPECT_EQ (patch["linkedSequenceId"].toString(), manager.workingOrigins.sequence.assetId);
    // The origins left by the save must equal those a load builds from disk. A difference would
    // mean that memory and the stored files disagree.
    const auto saved = manager.workingOrigins;
    ASSERT_TRUE (manager.loadUserPreset (patchFile ("Groove.tamzopreset"), Type::Patch, -1, false).wasOk());
    expectSameOrigins (manager.workingOrigins, saved, "reloaded");

    // For everyone: the user sequence is written over and the patch left alone.
    editSequence (3);
    const auto patchBytes = patchFile ("Groove.tamzopreset").loadFileAsString();
    ASSERT_TRUE (manager.saveCurrentSequence (Mode::UpdateShared).wasOk());
    expectDescribes (manager.workingOrigins.sequence, sequenceFile, Type::Sequence, "in place");
    EXPECT_EQ (manager.workingOrigins.sequence.assetId, saved.sequence.assetId);
    EXPECT_EQ (manager.workingOrigins.sequence.contentHash, liveSequenceHash());
    // The two files are the one saved under the factory name and Groove.tamzoseq; the update in
    // place adds none.
    EXPECT_EQ (filesIn (Type::Sequence).size(), 2);
    EXPECT_EQ (patchFile ("Groove.tamzopreset").loadFileAsString(), patchBytes);
}

TEST_F (AssetSave, ADrumAnotherLaneOfTheKitUsesIsForkedForThisLaneOrWrittenOverForAll)
{
    for (const auto mode : { Mode::KeepLocal, Mode::UpdateShared })
    {
        const bool keepLocal = mode == Mode::KeepLocal;
        userFolder (Type::Patch).deleteRecursively();
        loadKitSharingADrumBetweenLanes();
        const auto kitFile = kitFileOf ("Pair.tamzokit");
        const auto kitBytes = kitFile.loadFileAsString();
        const auto hatBytes = hatFile().loadFileAsString();
        const auto kitHash = manager.workingOrigins.kit.contentHash;

        // Lane 3 alone is edited, but lane 5 of the same kit refers to the same drum. That is
        // enough to count as shared, with no other patch involved.
        editLane (3, 0.3f);
        EXPECT_TRUE (manager.currentDrumIsShared (3));
        ASSERT_TRUE (manager.saveCurrentDrum (3, mode).wasOk());

        const auto& drum = manager.workingOrigins.drums[3];
        expectDescribes (drum, keepLocal ? manager.getDrumPresetDirectory (3).getChildFile ("Hat 2.drum") : hatFile(),
                         Type::Drum, "drum origin");
        EXPECT_EQ (drum.contentHash, liveDrumHash (3));
        // This line and the next compare two booleans to cover both modes: the id stays exactly
        // when the mode is UpdateShared, and the old file's bytes stay exactly when it is
        // KeepLocal.
        EXPECT_EQ (drum.assetId == "user-drum-hat", ! keepLocal);
        EXPECT_EQ (hatFile().loadFileAsString() == hatBytes, keepLocal);

        // Kept local, the kit is rewired in place to the copy; for all, its file is untouched.
        const auto& kit = manager.workingOrigins.kit;
        EXPECT_EQ (kit.assetId, "user-kit-pair");
        EXPECT_EQ (kit.file, kitFile);
        EXPECT_EQ (kit.name, "Pair");
        EXPECT_FALSE (kit.isFactory);
        // The sound of the kit changes in both modes, so its hash does too, even under
        // UpdateShared, where the kit file itself keeps its bytes.
        EXPECT_NE (kit.contentHash, kitHash);
        if (keepLocal)
        {
            expectDescribes (kit, kitFile, Type::Kit, "rewired kit");
            const auto refs = drumRefIds (readDocument (kitFile));
            EXPECT_TRUE (refs.contains (drum.assetId));
            EXPECT_TRUE (refs.contains ("user-drum-hat"));  // lane 5 keeps the shared drum
            EXPECT_FALSE (manager.currentKitDiffersFromOrigin());
        }
        else
        {
            EXPECT_EQ (kitFile.loadFileAsString(), kitBytes);
            EXPECT_NEAR (markOf (readDocument (hatFile()), 3), 0.3, 1e-6);
            // Lane 5 of the stored kit now plays the new drum too; the live lane does not yet.
            EXPECT_NEAR (markOf (manager.resolveKitState (kit.state), 5), 0.3, 1e-6);
        }
    }
}

TEST_F (AssetSave, AnUnchangedDrumIsForkedOnlyWhenProtectedOrGone)
{
    // Lane 0 holds the user drum made by the 0.7 edit in the helper, lane 1 an untouched factory
    // drum. No lane is edited after that, so the first case has nothing to fork although the mode
    // is KeepLocal and two patches link the kit.
    const struct
    {
        const char* what;
        int lane;
        bool deleteFile;
        bool forks;
    } cases[] = {
        { "user drum of a shared kit", 0, false, false },
        { "factory drum", 1, false, true },
        { "user drum whose file is gone", 0, true, true },
    };

    for (const auto& c : cases)
    {
        userFolder (Type::Patch).deleteRecursively();
        saveTwoPatchesSharingAKit();
        // A copy and not a reference, because the save may replace the origin of this lane.
        const auto before = manager.workingOrigins.drums[(size_t) c.lane];
        if (c.deleteFile)
        {
            ASSERT_TRUE (before.file.deleteFile());
        }

        ASSERT_TRUE (manager.saveCurrentDrum (c.lane, Mode::KeepLocal).wasOk()) << c.what;
        const auto& after = manager.workingOrigins.drums[(size_t) c.lane];
        EXPECT_EQ (after.assetId != before.assetId, c.forks) << c.what;
        EXPECT_TRUE (after.file.existsAsFile()) << c.what;
        EXPECT_FALSE (after.isFactory) << c.what;
    }
}

TEST_F (AssetSave, AnEditedDrumOfAKitOtherPatchesUseForksTheDrumAndAnInternalKit)
{
    saveTwoPatchesSharingAKit();
    const auto oldKit = manager.workingOrigins.kit;
    const auto oldDrum = manager.workingOrigins.drums[0];
    const auto kitBytes = oldKit.file.loadFileAsString();
    const auto drumBytes = oldDrum.file.loadFileAsString();

    editLane (0, 0.5f);
    // The drum belongs to one kit, but two patches link that kit, so writing over the drum would
    // change B as well. Sharing is therefore counted through the kit.
    EXPECT_TRUE (manager.currentDrumIsShared (0));
    ASSERT_TRUE (manager.saveCurrentDrum (0, Mode::KeepLocal).wasOk());

    const auto& drum = manager.workingOrigins.drums[0];
    EXPECT_NE (drum.assetId, oldDrum.assetId);
    expectDescribes (drum, drum.file, Type::Drum, "drum origin");
    EXPECT_EQ (drum.name, oldDrum.name);
    EXPECT_EQ (drum.file.getParentDirectory(), manager.getDrumPresetDirectory (0));

    const auto& kit = manager.workingOrigins.kit;
    const auto forkFile = kitFileOf ("A 2.tamzokit");
    EXPECT_NE (kit.assetId, oldKit.assetId);
    EXPECT_EQ (kit.file, forkFile);
    EXPECT_EQ (kit.name, oldKit.name);
    EXPECT_TRUE (kit.state.isEquivalentTo (readDocument (forkFile)));
    EXPECT_FALSE (manager.currentKitDiffersFromOrigin());

    const auto fork = readDocument (forkFile);
    // A kit forked because one of its drums was saved gets the internal role, unlike a kit saved
    // with saveCurrentKit, which gets library.
    EXPECT_EQ (fork["assetRole"].toString(), "internal");
    EXPECT_EQ (tamzo::test::attributeNames (forkFile).strings.getLast(), "contentHash");
    EXPECT_EQ (fork["presetName"].toString(), "A");
    EXPECT_EQ (fork["kitId"].toString(), kit.assetId);
    // The text from the new drum's id onward must be that id alone, so it is the last reference in
    // the kit. With ids x, y, new the cut gives new; with new, x, y it would give all three. An id
    // that is absent gives an empty string and fails too.
    EXPECT_EQ (drumRefIds (fork).joinIntoString (" ").fromFirstOccurrenceOf (drum.assetId, true, false), drum.assetId);
    EXPECT_NEAR (markOf (manager.resolveKitState (fork), 0), 0.5, 1e-6);

    EXPECT_EQ (linkedKitOf ("A.tamzopreset"), kit.assetId);
    EXPECT_EQ (linkedKitOf ("B.tamzopreset"), oldKit.assetId);
    EXPECT_EQ (oldKit.file.loadFileAsString(), kitBytes);
    EXPECT_EQ (oldDrum.file.loadFileAsString(), drumBytes);

    // A load follows the stored links from patch to kit to drum, so it shows that the three files
    // agree.
    ASSERT_TRUE (manager.loadUserPreset (patchFile ("A.tamzopreset"), Type::Patch, -1, false).wasOk());
    EXPECT_EQ (manager.workingOrigins.drums[0].assetId, drum.assetId);
}

TEST_F (AssetSave, ALaneOutsideTheKitSavesTheNearestLane)
{
    loadFactory();
    // Lanes run from 0 to 8. A number past the end is taken as 8 and a negative one as 0, so 12
    // saves lane 8 and -1 saves lane 0, each into that lane's own folder.
    for (const auto& [given, saved] : { std::pair { 12, 8 }, std::pair { -1, 0 } })
    {
        EXPECT_EQ (manager.currentDrumIsShared (given), manager.currentDrumIsShared (saved)) << given;
        const auto before = manager.workingOrigins.drums[(size_t) saved].assetId;
        ASSERT_TRUE (manager.saveCurrentDrum (given, Mode::UpdateShared).wasOk()) << given;
        const auto& drum = manager.workingOrigins.drums[(size_t) saved];
        EXPECT_NE (drum.assetId, before) << given;  // a factory drum is always copied
        EXPECT_EQ (drum.file.getParentDirectory(), manager.getDrumPresetDirectory (saved)) << given;
        EXPECT_TRUE (drumRefIds (manager.workingOrigins.kit.state).contains (drum.assetId)) << given;
    }
    EXPECT_EQ (filesIn (Type::Drum).size(), 2);
}

TEST_F (AssetSave, AFailedKitRelinkPutsTheDrumOriginBackAndKeepsTheDrumFile)
{
    const struct
    {
        const char* what;
        // A function, so that it runs inside the loop after the setup: it breaks files or folders
        // that the setup has just written.
        std::function<void()> block;
        std::function<juce::String()> message;
    } cases[] = {
        { "kit write",
          [this] { putFileInPlaceOfFolder (userFolder (Type::Kit)); },
          [this] { return "Could not create preset directory: " + userFolder (Type::Kit).getFullPathName(); } },
        { "patch read",
          [this] { ASSERT_TRUE (patchFile ("A.tamzopreset").replaceWithText ("not a patch")); },
          [] { return juce::String ("Could not read the current Patch."); } },
    };

    for (const auto& c : cases)
    {
        userFolder (Type::Patch).deleteRecursively();
        loadFactory();
        editLane (0, 0.7f);
        ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
        // Lane 1 still has its factory drum, so this edit makes the save write a new drum file and
        // then relink the kit. The edit of lane 0 gave the patch a user kit of its own beforehand.
        editLane (1, 0.2f);
        const auto before = manager.workingOrigins;
        c.block();

        const auto result = manager.saveCurrentDrum (1, Mode::KeepLocal);
        EXPECT_EQ (result.getErrorMessage(), "Could not save the drum \"" + before.drums[1].name.trim() + "\". " + c.message()) << c.what;
        // The drum is written before the relink and is not removed when that fails, so one file
        // stays in the lane's folder while the origins go back.
        EXPECT_EQ (tamzo::files::listFiles (manager.getDrumPresetDirectory (1), {}).size(), 1u) << c.what;
        expectSameOrigins (manager.workingOrigins, before, c.what);
    }
}
} // namespace

TEST_F (AssetSave, AKitSaveStoppedByAFullDiskNamesTheKitAndSaysTheDiskMayBeFull)
{
    loadFactory();
    editLane (0, 0.7f);
    ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
    editLane (0, 0.3f);
    const auto before = manager.workingOrigins;
    const auto filesBefore = libraryFiles();

    // Declared outside the block because the limit is meant for the save alone: the limit object
    // is destroyed at the closing brace, before the checks run.
    juce::Result result = juce::Result::ok();
    {
        const tamzo::test::FileSizeLimit full (16);
        result = manager.saveCurrentKit (Mode::KeepLocal);
    }
    const auto message = result.getErrorMessage();
    // The path of the temporary file lies between the two parts that are checked, so the message
    // is matched at its start and its end. The .drum ending shows that the save stopped at the
    // edited drum, before the kit document.
    EXPECT_TRUE (message.startsWith ("Could not save the kit \"" + before.kit.name.trim() + "\". Could not write temporary preset file: "))
        << message;
    EXPECT_TRUE (message.endsWith (".drum (the disk may be full)")) << message;
    EXPECT_EQ (libraryFiles(), filesBefore);
    expectSameOrigins (manager.workingOrigins, before, "full disk");
}
