/*
 * Checks what saving a patch writes into the library and how the manager's working origins follow.
 * A typical test loads a patch, edits lanes or the sequence in the live state, saves, and compares
 * the files read back with the origins and the live hashes. Parts that were not edited stay
 * linked, while edited ones are written as drum, kit and sequence files before the patch that
 * refers to them. Each successful save moves the origins, and these steer the next save, so ids,
 * files and bytes needed for a later comparison must be taken before saving again.
 */
#include "state/StateXml.h"
#include "support/FileSizeLimit.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>
#include <utility>

namespace
{
using tamzo::test::attributeNames;
using tamzo::test::expectSameOrigins;
using tamzo::test::markOf;
using tamzo::test::readDocument;
using Type = TamzoPresetManager::PresetFileType;

// regex_match needs the whole text to fit, so an id with anything before or after its 32 hex
// digits fails.
bool matches (const juce::String& text, const char* pattern)
{
    return std::regex_match (text.toStdString(), std::regex (pattern));
}

using PatchSave = tamzo::test::SaveTest;

TEST_F (PatchSave, AnUneditedFactoryPatchWritesOnlyThePatchLinkingTheFactoryParts)
{
    loadFactory();
    const auto target = patchFile ("My Beat.tamzopreset");
    ASSERT_TRUE (save ("My Beat.tamzopreset", "My Beat").wasOk());
    // The whole library is listed, so this also shows that the factory kit, drums and sequence are
    // linked and not copied.
    EXPECT_EQ (libraryFiles(), juce::StringArray ("My Beat.tamzopreset"));

    const auto patch = readDocument (target);
    EXPECT_TRUE (patch.hasType ("PLOVEKState"));
    EXPECT_EQ (patch["presetType"].toString(), "Full");
    EXPECT_EQ (patch["presetFormatVersion"].toString(), "2");
    EXPECT_EQ (patch["presetSource"].toString(), "user");
    EXPECT_EQ (patch["presetName"].toString(), "My Beat");
    EXPECT_EQ (patch["presetCategory"].toString(), "USER");
    EXPECT_TRUE (matches (patch["presetId"].toString(), "user-patch-[0-9a-f]{32}")) << patch["presetId"].toString();
    // Three digits of milliseconds are required, then either Z or an offset such as +01:00.
    EXPECT_TRUE (matches (patch["presetTimestamp"].toString(),
                          R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")) << patch["presetTimestamp"].toString();
    EXPECT_EQ (patch["linkedKitId"].toString(), factory().linkedKitId);
    EXPECT_EQ (patch["linkedSequenceId"].toString(), factory().linkedSequenceId);
    EXPECT_EQ (patch["kitContentHash"].toString(), liveKitHash());
    EXPECT_EQ (patch["sequenceContentHash"].toString(), liveSequenceHash());
    auto hashed = processor->captureCurrentStateSnapshot();  // what the hash covers: the sound and the part hashes
    hashed.setProperty ("kitContentHash", liveKitHash(), nullptr);
    hashed.setProperty ("sequenceContentHash", liveSequenceHash(), nullptr);
    // The second save below gets the same hash under another name and id, so neither of these
    // takes part in it.
    EXPECT_EQ (patch["contentHash"].toString(), tamzo::presets::contentHash (hashed));

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // containsAnyOf looks for either character by itself, so a lone "\n" or "\r" left after the
    // pairs are removed fails the check.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));  // every line ends in "\r\n"
    // Only the end of the attribute order is fixed here; what stands before it is left open.
    EXPECT_TRUE (attributeNames (target).joinIntoString (" ").endsWith (
        "presetType presetFormatVersion presetTimestamp presetId linkedKitId linkedSequenceId kitContentHash "
        "sequenceContentHash contentHash"));

    // The origins now describe the saved patch; its parts are still the factory's.
    EXPECT_EQ (manager.workingOrigins.patch.assetId, patch["presetId"].toString());
    EXPECT_EQ (manager.workingOrigins.patch.file, target);
    EXPECT_FALSE (manager.workingOrigins.patch.isFactory);
    EXPECT_EQ (manager.workingOrigins.kit.assetId, factory().linkedKitId);
    EXPECT_EQ (manager.workingOrigins.sequence.assetId, factory().linkedSequenceId);

    // The same state under another name: the same content, another identity.
    ASSERT_TRUE (save ("Other.tamzopreset", "Other").wasOk());
    const auto other = readDocument (patchFile ("Other.tamzopreset"));
    EXPECT_EQ (other["contentHash"].toString(), patch["contentHash"].toString());
    EXPECT_NE (other["presetId"].toString(), patch["presetId"].toString());
    EXPECT_EQ (libraryFiles().size(), 2);
}

TEST_F (PatchSave, AFactoryPatchWithItsKickEditedForksAnInternalKitAndOneDrum)
{
    loadFactory();
    editLane (0);
    ASSERT_TRUE (save ("Night Drive.tamzopreset", "Night Drive").wasOk());
    // The files of the parts take the patch name with hyphens for spaces, while the patch file
    // keeps the name it was given. The names stored inside the documents keep their spaces.
    EXPECT_EQ (libraryFiles(), juce::StringArray ({ "Drums/Kick/Night-Drive-KICK.drum", "Kits/Night-Drive.tamzokit",
                                                    "Night Drive.tamzopreset" }));

    const auto kitFile = userFolder (Type::Kit).getChildFile ("Night-Drive.tamzokit");
    const auto kit = readDocument (kitFile);
    EXPECT_EQ (kit["presetName"].toString(), "Night Drive");
    EXPECT_EQ (kit["assetRole"].toString(), "internal");
    EXPECT_TRUE (matches (kit["kitId"].toString(), "user-kit-[0-9a-f]{32}"));
    // Nine voices come first, then nine references, one of each per lane. The kit therefore still
    // has a voice for a lane whose drum cannot be found.
    ASSERT_EQ (kit.getNumChildren(), 18);
    for (int i = 0; i < 18; ++i)
        EXPECT_TRUE (kit.getChild (i).hasType (i < 9 ? "Voice" : "DrumRef")) << i;

    const auto drum = readDocument (manager.getDrumPresetDirectory (0).getChildFile ("Night-Drive-KICK.drum"));
    EXPECT_EQ (drum["presetName"].toString(), "Night Drive KICK");
    EXPECT_EQ (drum["assetRole"].toString(), "internal");
    EXPECT_NEAR (markOf (drum, 0), 0.81, 1e-6);

    // Only the edited lane points to a new drum. The other eight keep the ids derived from the
    // factory kit, so no files are written for them.
    const auto refs = drumRefIds (kit);
    EXPECT_EQ (refs[0], drum["drumId"].toString());
    for (int lane = 1; lane < 9; ++lane)
        EXPECT_EQ (refs[lane], tamzo::presets::makeFactoryDrumAssetId (factory().linkedKitId, lane)) << lane;

    const auto patch = readDocument (patchFile ("Night Drive.tamzopreset"));
    EXPECT_EQ (patch["linkedKitId"].toString(), kit["kitId"].toString());
    EXPECT_EQ (patch["linkedSequenceId"].toString(), factory().linkedSequenceId);

    EXPECT_EQ (manager.workingOrigins.kit.assetId, kit["kitId"].toString());
    EXPECT_EQ (manager.workingOrigins.kit.file, kitFile);
    EXPECT_EQ (manager.workingOrigins.drums[0].assetId, drum["drumId"].toString());
    EXPECT_EQ (manager.workingOrigins.drums[1].assetId, refs[1]);
    // The new kit has become the origin, so the edit no longer counts as a difference.
    EXPECT_FALSE (manager.currentKitDiffersFromOrigin());

    // What was saved is what loads.
    loadFactory();
    // The factory patch was loaded in between, so the 0.81 read below comes from the files and not
    // from the earlier edit.
    ASSERT_TRUE (manager.loadUserPreset (patchFile ("Night Drive.tamzopreset"), Type::Patch, -1, false).wasOk());
    EXPECT_NEAR (markOf (processor->captureCurrentStateSnapshot(), 0), 0.81, 1e-6);
}

TEST_F (PatchSave, SavingThroughLinksWritesTheUsersOwnFilesAndKeepsTheLinks)
{
    loadFactory();
    editLane (0);
    ASSERT_TRUE (save ("Night Drive.tamzopreset", "Night Drive").wasOk());
    // Taken before the second save, which must keep this id although the kit is edited again.
    const auto kitId = manager.workingOrigins.kit.assetId;

    // The user keeps the patch and its kit in a folder of their own and links them into the library.
    const auto own = home.folder().getChildFile ("my patches");
    ASSERT_TRUE (own.createDirectory().wasOk());
    const auto patchLink = patchFile ("Night Drive.tamzopreset");
    const auto kitLink = userFolder (Type::Kit).getChildFile ("Night-Drive.tamzokit");
    const auto ownPatch = own.getChildFile ("Night Drive.tamzopreset");
    const auto ownKit = own.getChildFile ("Night-Drive.tamzokit");
    for (const auto& [link, real] : { std::pair (patchLink, ownPatch), std::pair (kitLink, ownKit) })
    {
        // The file has to move away first, because the link is then created at the path it leaves
        // free.
        ASSERT_TRUE (link.moveFileTo (real));
        ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    editLane (0, 0.3f);
    ASSERT_TRUE (save ("Night Drive.tamzopreset", "Night Drive").wasOk());
    // Replacing the file at the link's own path would turn the link into a plain file and leave
    // the user's document with the old content, so the write has to reach the target of the link.
    EXPECT_TRUE (patchLink.isSymbolicLink());
    EXPECT_TRUE (kitLink.isSymbolicLink());
    const auto patch = readDocument (ownPatch);
    EXPECT_EQ (patch["kitContentHash"].toString(), liveKitHash()) << "the user's own patch holds the new save";
    EXPECT_EQ (patch["linkedKitId"].toString(), kitId);
    const auto kit = readDocument (ownKit);
    EXPECT_EQ (kit["kitId"].toString(), kitId) << "the kit was written in place, through its link";
    // The edit is given as a float, and 0.3f widened to a double is about 0.30000001, hence the
    // tolerance.
    EXPECT_NEAR (markOf (manager.resolveKitState (kit), 0), 0.3, 1e-6);
    // The two entries are the patch and the kit. A temporary file left beside either of them would
    // make three.
    EXPECT_EQ (own.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no temporary file stays";

    // A patch saved through a link loads like any other.
    loadFactory();
    ASSERT_TRUE (manager.loadUserPreset (patchLink, Type::Patch, -1, false).wasOk());
    EXPECT_NEAR (markOf (processor->captureCurrentStateSnapshot(), 0), 0.3, 1e-6);
}

TEST_F (PatchSave, EverySaveAfterASequenceEditWritesANewSequence)
{
    loadFactory();
    ASSERT_TRUE (save ("Groove.tamzopreset", "Groove").wasOk());
    // The sequence has not been edited yet, so the first save only links the factory one.
    EXPECT_TRUE (filesIn (Type::Sequence).isEmpty());
    const auto presetId = manager.workingOrigins.patch.assetId;

    // The second edit does not overwrite the first file. The name is taken by then, so a number is
    // added.
    const char* expected[] = { "Sequences/Groove.tamzoseq", "Sequences/Groove 2.tamzoseq" };
    for (int edit = 0; edit < 2; ++edit)
    {
        // Each round passes another value, so the second edit differs from the sequence saved in
        // the first.
        editSequence (edit + 1);
        ASSERT_TRUE (save ("Groove.tamzopreset", "Groove").wasOk());
        ASSERT_EQ (filesIn (Type::Sequence).size(), edit + 1);
        EXPECT_TRUE (filesIn (Type::Sequence).contains (expected[edit])) << filesIn (Type::Sequence).joinIntoString (", ");

        // The patch folder is the root of the library, so the relative paths with their
        // "Sequences/" part start from there.
        const auto sequence = readDocument (userFolder (Type::Patch).getChildFile (expected[edit]));
        const auto patch = readDocument (patchFile ("Groove.tamzopreset"));
        EXPECT_EQ (patch["linkedSequenceId"].toString(), sequence["sequenceId"].toString());
        // The patch is saved over its own file and keeps its id, even though the sequence it links
        // has a new one each time.
        EXPECT_EQ (patch["presetId"].toString(), presetId);
        EXPECT_EQ (manager.workingOrigins.sequence.assetId, sequence["sequenceId"].toString());
        EXPECT_EQ (manager.workingOrigins.sequence.contentHash, liveSequenceHash());
    }

    // Nothing was edited since the last save, so the count stays at two and no third sequence
    // appears.
    ASSERT_TRUE (save ("Groove.tamzopreset", "Groove").wasOk());
    EXPECT_EQ (filesIn (Type::Sequence).size(), 2);
    EXPECT_TRUE (filesIn (Type::Kit).isEmpty());
}

TEST_F (PatchSave, TheTargetTakesThePatchExtensionAndKeepsItsIdOnlyWhenSavedOver)
{
    loadFactory();
    // A foreign extension is replaced, the right one is accepted in any letter case and left as
    // typed, and a missing one is added.
    const struct { const char* given; const char* written; } cases[] = {
        { "Plain.txt", "Plain.tamzopreset" },
        { "Loud.TAMZOPRESET", "Loud.TAMZOPRESET" },
        { "Bare", "Bare.tamzopreset" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (save (c.given, c.given).wasOk()) << c.given;
        EXPECT_TRUE (patchFile (c.written).existsAsFile()) << c.given;
        // The origin holds the path that was written, not the one that was asked for. The next
        // save compares its target with this path.
        EXPECT_EQ (manager.workingOrigins.patch.file, patchFile (c.written)) << c.given;
    }
    EXPECT_FALSE (patchFile ("Plain.txt").exists());
    EXPECT_EQ (libraryFiles().size(), 3);

    // Over its own file the patch keeps its id, also when named with another extension.
    const auto id = manager.workingOrigins.patch.assetId;
    ASSERT_TRUE (save ("Bare.tamzopreset", "Bare again").wasOk());
    EXPECT_EQ (readDocument (patchFile ("Bare.tamzopreset"))["presetId"].toString(), id);
    // "Bare.txt" becomes "Bare.tamzopreset" before the target is compared with the origin, so this
    // counts as saving over the same file.
    ASSERT_TRUE (save ("Bare.txt", "Bare again").wasOk());
    EXPECT_EQ (readDocument (patchFile ("Bare.tamzopreset"))["presetId"].toString(), id);

    // The file decides about the identity, not the name: the patch is called "Bare" again, but a
    // new file gives it a new id.
    ASSERT_TRUE (save ("Elsewhere.tamzopreset", "Bare").wasOk());
    EXPECT_NE (manager.workingOrigins.patch.assetId, id);
    EXPECT_EQ (readDocument (patchFile ("Bare.tamzopreset"))["presetId"].toString(), id);
}

TEST_F (PatchSave, AnEditedKitAnotherPatchLinksIsForkedAndTheOtherKeepsItsKit)
{
    // "A" forks the factory kit into a user kit; "B" and "C" are saved unedited and link it too.
    loadFactory();
    editLane (0, 0.7f);
    ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
    const auto sharedKitId = manager.workingOrigins.kit.assetId;
    const auto sharedKitFile = manager.workingOrigins.kit.file;
    ASSERT_TRUE (save ("B.tamzopreset", "B").wasOk());
    ASSERT_TRUE (save ("C.tamzopreset", "C").wasOk());
    // A user kit that was not edited is linked as it is, just like a factory kit, so all three
    // patches share one file.
    EXPECT_EQ (readDocument (patchFile ("C.tamzopreset"))["linkedKitId"].toString(), sharedKitId);
    EXPECT_EQ (filesIn (Type::Kit).size(), 1);

    // The raw text is kept because the shared files must not be rewritten at all, not even with
    // equal content.
    const auto kitBytes = sharedKitFile.loadFileAsString();
    const auto kickFile = manager.workingOrigins.drums[0].file;
    const auto kickBytes = kickFile.loadFileAsString();

    // Each save over its own file forks, while another patch still links the kit.
    const struct { const char* patch; const char* name; const char* forkName; const char* forkFile; } cases[] = {
        { "A", "A", "A", "Kits/A 2.tamzokit" },
        { "B", "  ", "Untitled", "Kits/Untitled.tamzokit" },
    };
    // The order of the cases matters. While A is saved, B and C still link the kit; while B is
    // saved, only C does, and that one link is enough to force a fork. "A.tamzokit" is the shared
    // kit itself, so the first fork becomes "A 2", and a blank patch name gives "Untitled".
    for (const auto& c : cases)
    {
        const auto file = patchFile (juce::String (c.patch) + ".tamzopreset");
        ASSERT_TRUE (manager.loadUserPreset (file, Type::Patch, -1, false).wasOk());
        // Loading brings the origin back to the shared kit. Without it, the second round would
        // start from the fork made in the first.
        EXPECT_EQ (manager.workingOrigins.kit.assetId, sharedKitId);
        editLane (0, 0.9f);
        ASSERT_TRUE (manager.savePatchCopyOnWrite (file, c.name, "USER").wasOk());

        const auto forkId = manager.workingOrigins.kit.assetId;
        EXPECT_NE (forkId, sharedKitId);
        EXPECT_EQ (manager.workingOrigins.kit.file, userFolder (Type::Patch).getChildFile (c.forkFile));
        EXPECT_EQ (readDocument (manager.workingOrigins.kit.file)["presetName"].toString(), c.forkName);
        EXPECT_EQ (readDocument (file)["linkedKitId"].toString(), forkId);
        // The kick belongs to the shared kit, so writing the edit into its file would change the
        // sound of the other patches too. It has to be forked along with the kit.
        EXPECT_NE (manager.workingOrigins.drums[0].file, kickFile);
    }

    EXPECT_EQ (sharedKitFile.loadFileAsString(), kitBytes);
    EXPECT_EQ (kickFile.loadFileAsString(), kickBytes);
    // C was never saved again, so it must still play the 0.7 it was saved with and not the 0.9 of
    // the two forks.
    ASSERT_TRUE (manager.loadUserPreset (patchFile ("C.tamzopreset"), Type::Patch, -1, false).wasOk());
    EXPECT_NEAR (markOf (processor->captureCurrentStateSnapshot(), 0), 0.7, 1e-6);
}

TEST_F (PatchSave, AKitOnlyThisPatchLinksIsRewrittenInPlaceUnlessSavedAsANewFile)
{
    loadFactory();
    editLane (0, 0.7f);
    ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
    const auto kitId = manager.workingOrigins.kit.assetId;
    const auto kitFile = manager.workingOrigins.kit.file;

    // Lane 0 already has a user drum from the first save, while lane 2 still refers to a factory
    // drum, so both starting points are covered.
    editLane (0, 0.75f);
    editLane (2, 0.2f);
    ASSERT_TRUE (save ("A.tamzopreset", "A renamed").wasOk());
    EXPECT_EQ (manager.workingOrigins.kit.assetId, kitId);
    // One kit file in the list means that the save reused it. The new patch name changes neither
    // the file name nor the name inside.
    EXPECT_EQ (filesIn (Type::Kit), juce::StringArray ("Kits/A.tamzokit"));
    const auto rewritten = readDocument (kitFile);
    EXPECT_EQ (rewritten["kitId"].toString(), kitId);
    EXPECT_EQ (rewritten["presetName"].toString(), "A");  // the kit keeps its own name
    EXPECT_EQ (rewritten["assetRole"].toString(), "internal");
    // Resolving follows the references, so this checks the rewritten kit and its drums together.
    EXPECT_NEAR (markOf (manager.resolveKitState (rewritten), 0), 0.75, 1e-6);
    EXPECT_NEAR (markOf (manager.resolveKitState (rewritten), 2), 0.2, 1e-6);
    const auto kitBytes = kitFile.loadFileAsString();

    // Saved as: the old file still links the kit, so the edit goes into a fork.
    editLane (0, 0.6f);
    // A new target leaves the old patch file in place, so the kit now has a second user even
    // though no other patch was ever saved.
    ASSERT_TRUE (save ("A copy.tamzopreset", "A copy").wasOk());
    EXPECT_NE (manager.workingOrigins.kit.assetId, kitId);
    EXPECT_EQ (filesIn (Type::Kit), juce::StringArray ({ "Kits/A-copy.tamzokit", "Kits/A.tamzokit" }));
    EXPECT_EQ (kitFile.loadFileAsString(), kitBytes);
}

TEST_F (PatchSave, ADrumReplacedByAnotherAssetIsAKitChangeEvenWithTheSameSound)
{
    loadFactory();
    editLane (0, 0.7f);
    ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
    EXPECT_FALSE (manager.currentKitDiffersFromOrigin());

    // The same lane-3 voice, stored as a drum of its own.
    auto twin = manager.extractDrumState (3);
    tamzo::presets::applyPresetMetadata (twin, Type::Drum, "Twin", "User", "user");
    // A fixed id, so that the reference in the saved kit can be compared with a known text.
    twin.setProperty ("drumId", "user-drum-twin", nullptr);
    const auto twinFile = writeDocument (manager.getDrumPresetDirectory (3).getChildFile ("Twin.drum"), twin);
    const auto hash = liveKitHash();
    ASSERT_TRUE (manager.loadUserPreset (twinFile, Type::Drum, 3, false).wasOk());
    // The sound is the same, so the hash does not move. A check of hashes alone would miss the
    // change, and the difference reported next has to come from the identity of the drum.
    EXPECT_EQ (liveKitHash(), hash);
    EXPECT_TRUE (manager.currentKitDiffersFromOrigin());

    ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
    const auto kit = readDocument (manager.workingOrigins.kit.file);
    // Lane 3 now names the twin. Had the save skipped the kit because its sound was unchanged, the
    // old reference would still be here.
    EXPECT_EQ (drumRefIds (kit)[3], "user-drum-twin");
    EXPECT_FALSE (manager.currentKitDiffersFromOrigin());
}

TEST_F (PatchSave, AFailingStepReturnsItsMessageKeepsWhatWasWrittenAndLeavesTheOrigins)
{
    const auto root = userFolder (Type::Patch);
    const auto target = patchFile ("Fail.tamzopreset");
    struct Case
    {
        const char* what;
        // Called only after the library has been reset and the edits made, because it puts an
        // obstacle into the fresh folders. It returns the blocked path, which has to stand at the
        // end of the message.
        std::function<juce::File()> block;  // the path the message names
        const char* message;
        // Every file in the library after the failure, the obstacle included. The list is sorted
        // before the comparison, so its order here is free.
        juce::StringArray leftOnDisk;
        // Whether the index already holds the kit when the save fails. It is looked at only if the
        // kit was written as a file.
        bool kitPublished;
    };
    // The cases follow the order of the save. A blocked folder stops it before any asset is
    // written. After that come the drums, the kit, the sequence and the patch, so each later case
    // leaves one more kind of file behind. What has been written is not taken back, and only a
    // failing part adds the patch name in front of the message.
    const std::vector<Case> cases = {
        { "library folder",
          [&] { const auto f = userFolder (Type::Sequence); putFileInPlaceOfFolder (f); return f; },
          "Could not create preset directory: ", { "Sequences" }, false },
        { "lane folder",
          [&] { const auto f = manager.getDrumPresetDirectory (1); putFileInPlaceOfFolder (f); return f; },
          "Could not create drum preset directory: ", { "Drums/Snare" }, false },
        { "kit",
          [&] { const auto f = userFolder (Type::Kit).getChildFile ("Fail.tamzokit"); putFolderInPlaceOfFile (f); return f; },
          "Could not save the patch \"Fail\". Could not atomically replace preset file: ",
          { "Drums/Kick/Fail-KICK.drum", "Drums/Snare/Fail-SNARE.drum", "Kits/Fail.tamzokit/in the way" }, false },
        { "sequence",
          [&] { const auto f = userFolder (Type::Sequence).getChildFile ("Fail.tamzoseq"); putFolderInPlaceOfFile (f); return f; },
          "Could not save the patch \"Fail\". Could not atomically replace preset file: ",
          { "Drums/Kick/Fail-KICK.drum", "Drums/Snare/Fail-SNARE.drum", "Kits/Fail.tamzokit",
            "Sequences/Fail.tamzoseq/in the way" }, true },
        { "patch",
          [&] { putFolderInPlaceOfFile (target); return target; },
          "Could not atomically replace preset file: ",
          { "Drums/Kick/Fail-KICK.drum", "Drums/Snare/Fail-SNARE.drum", "Fail.tamzopreset/in the way", "Kits/Fail.tamzokit",
            "Sequences/Fail.tamzoseq" }, true },
    };

    for (const auto& c : cases)
    {
        root.deleteRecursively();
        ASSERT_TRUE (manager.ensureUserPresetDirectoryExists().wasOk());
        // Must come after the folder is emptied, so that the index does not list the assets of the
        // previous round.
        adoptIndexOfTheLibrary();
        loadFactory();
        // Two lanes and the sequence are edited so that the save has drums, a kit and a sequence
        // to write before the patch.
        editLane (0);
        editLane (1, 0.2f);
        editSequence();
        const auto before = manager.workingOrigins;

        // The obstacle goes in last, so loading and editing are not disturbed and only the save
        // runs into it.
        const auto blocked = c.block();
        const auto result = save ("Fail.tamzopreset", "Fail");
        EXPECT_EQ (result.getErrorMessage(), c.message + blocked.getFullPathName()) << c.what;

        auto expected = c.leftOnDisk;
        expected.sort (false);
        EXPECT_EQ (libraryFiles().joinIntoString (", "), expected.joinIntoString (", ")) << c.what;
        // The origins stay as they were even when the kit was already written and published. They
        // move only when the whole save succeeds.
        expectSameOrigins (manager.workingOrigins, before, c.what);

        const auto kitFile = userFolder (Type::Kit).getChildFile ("Fail.tamzokit");
        // In the case where the kit itself is blocked, a folder stands at this path, so there is
        // no document to look up.
        if (kitFile.existsAsFile())
        {
            // A kit becomes known to the index as soon as it is written, not at the end of the
            // save, so it can be found although the patch never got that far.
            EXPECT_EQ (publishedIndex()->find (Type::Kit, readDocument (kitFile)["kitId"].toString()).isValid(), c.kitPublished)
                << c.what;
        }
    }
}

TEST_F (PatchSave, ASaveStoppedByAFullDiskNamesThePatchAndSaysTheDiskMayBeFull)
{
    loadFactory();
    editLane (0);
    editSequence();
    const auto before = manager.workingOrigins;

    // Declared outside the block so that it outlives the limit. Result has no public default
    // constructor, so it starts as ok and is then assigned.
    juce::Result result = juce::Result::ok();
    {
        // The limit lasts only as long as this block, so the checks that follow run without it.
        const tamzo::test::FileSizeLimit full (16);
        result = save ("Full.tamzopreset", "Full");
    }
    // The kick drum is the first file of the save, so its path is the one named, while the start
    // of the message names the patch the user wanted to save.
    EXPECT_EQ (result.getErrorMessage(), "Could not save the patch \"Full\". Could not write temporary preset file: "
                                             + manager.getDrumPresetDirectory (0).getChildFile ("Full-KICK.drum").getFullPathName()
                                             + " (the disk may be full)");
    // The very first write failed, so neither a finished asset nor a temporary file may remain.
    EXPECT_TRUE (libraryFiles().isEmpty()) << libraryFiles().joinIntoString (", ");
    expectSameOrigins (manager.workingOrigins, before, "full disk");
}

TEST_F (PatchSave, ASequenceEditedInARestoredSessionIsSavedWithThePatch)
{
    loadFactory();
    // Saving this edit gives the session a sequence file of its own to start from, instead of the
    // factory sequence.
    editSequence (2);
    editLane (0, 0.7f);
    ASSERT_TRUE (save ("Session.tamzopreset", "Session").wasOk());
    ASSERT_TRUE (manager.loadUserPreset (patchFile ("Session.tamzopreset"), Type::Patch, -1, false).wasOk());

    // This edit is never saved here. It exists only in the live state and travels to the second
    // processor inside the blob.
    editSequence (5);
    const auto edited = liveSequenceHash();
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    auto fresh = tamzo::test::makeProcessor();
    auto& freshManager = *fresh->presetManager;
    fresh->setStateInformation (blob.getData(), (int) blob.getSize());
    freshManager.adoptPublishedLibraryIndex (
        std::make_shared<TamzoPresetManager::LibraryAssetIndex> (freshManager.buildLibraryAssetIndex ({}, {}, {})));
    // The restored origin still points to the sequence file that was saved, although the live
    // sequence has moved on. That gap is what tells the next save that there is something to
    // write.
    EXPECT_EQ (freshManager.workingOrigins.sequence.file, manager.workingOrigins.sequence.file);

    const auto target = patchFile ("Session.tamzopreset");
    ASSERT_TRUE (freshManager.savePatchCopyOnWrite (target, "Session", "USER").wasOk());
    // A new id shows that the edit was noticed and stored as a new sequence, not dropped in favour
    // of the old link.
    EXPECT_NE (freshManager.workingOrigins.sequence.assetId, manager.workingOrigins.sequence.assetId);

    // The first manager reads the file written by the second, so the hash taken before the session
    // was stored must come back through the library alone.
    ASSERT_TRUE (manager.loadUserPreset (target, Type::Patch, -1, false).wasOk());
    EXPECT_EQ (liveSequenceHash(), edited);
}

TEST_F (PatchSave, TheKitLinkOfThePatchFileIsRewrittenOnlyWhenThereIsAReadableFile)
{
    loadFactory();
    const auto kit = tamzo::test::makeKit ("user-kit-new", 0.33, "New");
    // The factory patch has no file to relink, so the call succeeds and writes nothing.
    EXPECT_TRUE (manager.persistCurrentPatchKitReference (kit).wasOk());
    EXPECT_TRUE (libraryFiles().isEmpty());

    ASSERT_TRUE (save ("P.tamzopreset", "P").wasOk());
    auto stamped = kit.createCopy();
    // A made-up hash that no computation would give here, so finding it in the patch shows that
    // the kit's own value is carried over and not worked out again.
    stamped.setProperty ("contentHash", "0123", nullptr);
    ASSERT_TRUE (manager.persistCurrentPatchKitReference (stamped).wasOk());
    const auto patch = readDocument (patchFile ("P.tamzopreset"));
    EXPECT_EQ (patch["linkedKitId"].toString(), "user-kit-new");
    EXPECT_EQ (patch["kitContentHash"].toString(), "0123");
    // The hash of the patch covers its kit, so it has to be renewed after the relink. It is
    // recomputed here from the document as read back.
    EXPECT_EQ (patch["contentHash"].toString(), tamzo::presets::contentHash (patch));
    // The link is not all that changes: the kit's amount and voices are copied into the patch, so
    // its own parts agree with the kit it names. Children such as Lane stay.
    EXPECT_EQ (patch["dynamicOverallAmount"].toString(), "0.33");
    EXPECT_NEAR (markOf (patch, 4), 0.33, 1e-6);
    EXPECT_TRUE (patch.getChildWithName ("Lane").isValid());
    const auto origins = manager.workingOrigins;

    ASSERT_TRUE (patchFile ("P.tamzopreset").replaceWithText ("not a patch"));
    // A file that cannot be read is reported and left alone. Building a new patch over it would
    // destroy whatever the user has there.
    EXPECT_EQ (manager.persistCurrentPatchKitReference (stamped).getErrorMessage(), "Could not read the current Patch.");
    EXPECT_EQ (patchFile ("P.tamzopreset").loadFileAsString(), "not a patch");
    expectSameOrigins (manager.workingOrigins, origins, "after the relinks");
}
} // namespace
