/*
 * Builds a small preset library on disk, asks the preset manager for its dependency index, and
 * checks which patches use a kit or a sequence and which kits use a drum. The fixture fixes two
 * factory patches and offers writers for patch and kit files; the tests compare the index's sets
 * as sorted ids joined with "|". The later tests change the disk between two questions and expect
 * the second answer to follow. The tracker's counters then show the cost: reads() for files read
 * and listings() for folders listed, with a baseline taken just before the question being
 * measured.
 */
#include "library/DependencyIndex.h"
#include "processor/PluginProcessor.h"
#include "ui/browser/PresetMetadataSnapshot.h"
#include "support/FileFixtures.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using tamzo::test::makeKit;
using tamzo::test::makeKitWithDrums;

class DependencyIndex : public tamzo::test::LibraryTest
{
protected:
    // Replaces the factory list with two known patches, so that the factory ids and links the
    // tests expect do not depend on the real factory content.
    void SetUp() override
    {
        manager.factoryPresets = { makeFactoryPatch ("ZERO", "zero", 0.1), makeFactoryPatch ("NEON", "neon", 0.2) };
        // Only the kit link is replaced. NEON keeps the sequence link it was made with, so the
        // first test finds "neon" under "neon-sequence" but just one kit key, "zero-kit".
        manager.factoryPresets[1].linkedKitId = "zero-kit";  // two factory patches sharing a kit
        // The two patches above take indexes 0 and 1, so 2 is the first index past them; adding a
        // patch to the list moves this number as well.
        manager.initPresetIndex = 2;
    }

    // `relative` may hold subfolders and carries the extension itself, which decides whether the
    // file counts as a patch. An empty presetId leaves the property out altogether, while an empty
    // kit or sequence id is still written as an empty property.
    void writePatch (const juce::String& relative, const juce::String& presetId, const juce::String& kitId,
                     const juce::String& sequenceId = {})
    {
        juce::ValueTree patch ("PLOVEKState");
        if (presetId.isNotEmpty())
            patch.setProperty ("presetId", presetId, nullptr);
        patch.setProperty ("linkedKitId", kitId, nullptr);
        patch.setProperty ("linkedSequenceId", sequenceId, nullptr);
        writeDocument (userFolder (Type::Patch).getChildFile (relative), patch);
    }

    // Slots the caller leaves unset stay empty strings; the index must not turn them into a drum
    // with an empty id.
    void writeKit (const juce::String& relative, const juce::String& kitId, const std::array<juce::String, 9>& drums)
    {
        writeDocument (userFolder (Type::Kit).getChildFile (relative), makeKitWithDrums (kitId, drums));
    }

    // A std::set iterates in order, so the joined text is stable whatever order the files were
    // found in: users "zero" and "neon" give "neon|zero". An id missing from the map gives "", so
    // tests that care whether the key exists look at size() or count() instead.
    static juce::String users (const std::map<juce::String, std::set<juce::String>>& map, const juce::String& id)
    {
        juce::StringArray names;
        if (const auto found = map.find (id); found != map.end())
            for (const auto& user : found->second)
                names.add (user);
        return names.joinIntoString ("|");
    }
};

TEST_F (DependencyIndex, WithoutUserFilesOnlyTheFactoryLinksCount)
{
    // The folder itself is gone, not merely empty, so the index has to cope with a root it cannot
    // list. The kits' folder lies inside it and goes too.
    manager.getUserPresetDirectory (Type::Patch).deleteRecursively();
    const auto index = manager.buildDependencyIndex();
    EXPECT_EQ (users (index.patchesByKit, "zero-kit"), "neon|zero");
    EXPECT_EQ (users (index.patchesBySequence, "neon-sequence"), "neon");
    EXPECT_EQ (index.patchesByKit.size(), 1u);
    EXPECT_TRUE (index.kitsByDrum.empty());
    // A drum nobody uses counts as 0 and needs no entry in the map.
    EXPECT_EQ (index.otherKitCountForDrum ("zero-kit-kick", {}), 0);
    // The users of "zero-kit" are neon and zero; leaving out the asking patch "zero" leaves 1.
    EXPECT_EQ (index.otherPatchCountForKit ("zero-kit", "zero"), 1);
}

TEST_F (DependencyIndex, CountsEachUserOnceAndOnlyThoseTheFilesName)
{
    writePatch ("a.tamzopreset", "user-patch-a", "user-kit-1", "user-sequence-1");
    // Two folders down, so the search has to go through subfolders.
    writePatch ("Category/Deep/b.tamzopreset", "user-patch-b", "user-kit-1");
    writePatch ("copy of a.tamzopreset", "user-patch-a", "user-kit-1");   // the same user twice
    writePatch ("zero.tamzopreset", "zero", "zero-kit");                  // a factory patch's own id
    // Names both a kit and a sequence but has no id to be counted under, so it must add a user to
    // neither; "user-sequence-1" keeps user-patch-a alone.
    writePatch ("no id.tamzopreset", {}, "user-kit-1", "user-sequence-1");
    // Ids are compared exactly. This one and the next become keys of their own instead of joining
    // "user-kit-1", with no folding of case and no trimming.
    writePatch ("case.tamzopreset", "user-patch-c", "USER-KIT-1");
    writePatch ("spaced.tamzopreset", "user-patch-d", " user-kit-1 ");
    writePatch ("other.tamzokit", "user-patch-e", "user-kit-1");          // not a patch file
    // A document cut off inside a tag, and below it one that is no XML at all: both are passed
    // over without spoiling the answer for the files around them.
    ASSERT_TRUE (manager.getUserPresetDirectory (Type::Patch).getChildFile ("broken.tamzopreset").replaceWithText ("<PLOVEKState presetId="));
    ASSERT_TRUE (manager.getUserPresetDirectory (Type::Patch).getChildFile ("text.tamzopreset").replaceWithText ("not xml"));

    std::array<juce::String, 9> drums;
    drums[0] = "user-drum-kick";
    drums[1] = "user-drum-snare";
    writeKit ("one.tamzokit", "user-kit-1", drums);
    writeKit ("sub/two.tamzokit", "user-kit-2", drums);
    // A second file with the same kit id: users are kept by id, so the kick still has two users,
    // not three.
    writeKit ("two again.tamzokit", "user-kit-2", drums);
    // A kit without an id uses the same drums, yet must not show up as a user named "".
    writeKit ("anonymous.tamzokit", "", drums);

    // A reference without a drum id, and one nested deeper than the kit's own children.
    auto kit = makeKit ("user-kit-3", 0.5, "Three");
    kit.appendChild (juce::ValueTree ("DrumRef").setProperty ("index", 2, nullptr), nullptr);
    // Only a DrumRef directly below the kit counts. This one sits a level deeper, under "Extra",
    // so its drum must not become a key.
    juce::ValueTree nested ("Extra");
    nested.appendChild (juce::ValueTree ("DrumRef").setProperty ("index", 3, nullptr).setProperty ("drumId", "user-drum-hidden", nullptr), nullptr);
    kit.appendChild (nested, nullptr);
    writeDocument (manager.getUserPresetDirectory (Type::Kit).getChildFile ("three.tamzokit"), kit);

    const auto index = manager.buildDependencyIndex();
    // Five well-formed patch files name exactly "user-kit-1" or repeat one that does: a, b, the
    // copy of a and the one without an id. The copy falls together with a, and the one without an
    // id drops out, which leaves two users.
    EXPECT_EQ (users (index.patchesByKit, "user-kit-1"), "user-patch-a|user-patch-b");
    // The user file with the id "zero" merges with the factory patch of that id, so the set stays
    // at two.
    EXPECT_EQ (users (index.patchesByKit, "zero-kit"), "neon|zero");
    EXPECT_EQ (users (index.patchesByKit, "USER-KIT-1"), "user-patch-c");
    EXPECT_EQ (users (index.patchesByKit, " user-kit-1 "), "user-patch-d");
    EXPECT_EQ (users (index.patchesBySequence, "user-sequence-1"), "user-patch-a");
    EXPECT_EQ (users (index.kitsByDrum, "user-drum-kick"), "user-kit-1|user-kit-2");
    EXPECT_EQ (index.kitsByDrum.count (""), 0u);
    EXPECT_EQ (index.kitsByDrum.count ("user-drum-hidden"), 0u);
    for (const auto& [id, kits] : index.kitsByDrum)
        EXPECT_EQ (kits.count (""), 0u) << id;

    // `others` is the number of users of the kit, less one if `patch` is among them. "user-kit-1"
    // has user-patch-a and user-patch-b: asked by user-patch-a it gives 1, while an empty or
    // unknown patch takes nothing away and gives 2. "USER-KIT-1" has user-patch-c alone, hence 0
    // and 1.
    const struct
    {
        const char* kit;
        const char* patch;
        int others;
    } kitCounts[] = {
        { "user-kit-1", "user-patch-a", 1 }, { "user-kit-1", "", 2 }, { "user-kit-1", "user-patch-x", 2 },
        { "USER-KIT-1", "user-patch-c", 0 }, { "USER-KIT-1", "", 1 }, { "missing", "", 0 },
        { "zero-kit", "zero", 1 },
    };
    for (const auto& c : kitCounts)
        EXPECT_EQ (index.otherPatchCountForKit (c.kit, c.patch), c.others) << c.kit << " / " << c.patch;

    // The kick is used by user-kit-1 and user-kit-2, so a kit asking about its own drum sees 1
    // other, and an empty kit id sees both.
    EXPECT_EQ (index.otherKitCountForDrum ("user-drum-kick", "user-kit-1"), 1);
    EXPECT_EQ (index.otherKitCountForDrum ("user-drum-kick", ""), 2);
    EXPECT_EQ (index.otherKitCountForDrum ("user-drum-snare", "user-kit-2"), 1);
    EXPECT_EQ (index.otherKitCountForDrum ("USER-DRUM-KICK", ""), 0);
}

// The index is kept from one question to the next: what changed on disk since shows at once,
// whether the app wrote it or not.
TEST_F (DependencyIndex, FilesAddedChangedOrRemovedSinceTheLastQuestionShowInTheNext)
{
    writePatch ("a.tamzopreset", "user-patch-a", "user-kit-1");
    writePatch ("b.tamzopreset", "user-patch-b", "user-kit-1");
    std::array<juce::String, 9> drums;
    drums[0] = "user-drum-kick";
    writeKit ("one.tamzokit", "user-kit-1", drums);
    // Asserted because the rest depends on it: these first questions give the tracker something to
    // remember, and only then can the later answers show that outdated links were dropped.
    ASSERT_EQ (manager.buildDependencyIndex().otherPatchCountForKit ("user-kit-1", {}), 2);
    ASSERT_EQ (manager.buildDependencyIndex().otherKitCountForDrum ("user-drum-kick", {}), 1);

    // Re-linked in place, with the same size: only the modification time tells.
    const auto b = userFolder (Type::Patch).getChildFile ("b.tamzopreset");
    // Taken before the rewrite and moved on by a second afterwards, so the two times differ even
    // if both writes fall within one tick of the file system's clock.
    const auto before = b.getLastModificationTime();
    writePatch ("b.tamzopreset", "user-patch-b", "user-kit-2");
    b.setLastModificationTime (before + juce::RelativeTime::seconds (1.0));
    writePatch ("sub/c.tamzopreset", "user-patch-c", "user-kit-2");
    userFolder (Type::Patch).getChildFile ("a.tamzopreset").deleteFile();
    // The kit keeps its id and file name and changes only its drum, so the old drum has to lose
    // this user as the new one gains it.
    drums[0] = "user-drum-other";
    writeKit ("one.tamzokit", "user-kit-1", drums);

    const auto index = manager.buildDependencyIndex();
    // One user was deleted and the other re-linked to "user-kit-2", so nothing is left here.
    EXPECT_EQ (users (index.patchesByKit, "user-kit-1"), "");
    EXPECT_EQ (users (index.patchesByKit, "user-kit-2"), "user-patch-b|user-patch-c");
    EXPECT_EQ (users (index.kitsByDrum, "user-drum-kick"), "");
    EXPECT_EQ (users (index.kitsByDrum, "user-drum-other"), "user-kit-1");

    // Takes the kits along with the patches. The factory links remain in the index, which is why
    // the patch side is checked for one user kit and not for an empty map.
    userFolder (Type::Patch).deleteRecursively();
    EXPECT_TRUE (manager.buildDependencyIndex().kitsByDrum.empty());
    EXPECT_EQ (manager.buildDependencyIndex().otherPatchCountForKit ("user-kit-2", {}), 0);
}

// What the metadata scan and the saves read is not read again: the first question after a scan, and
// the questions after a save, read no file.
TEST_F (DependencyIndex, AQuestionAfterAScanOrASaveReadsNoUnchangedFile)
{
    writePatch ("a.tamzopreset", "user-patch-a", "user-kit-1", "user-sequence-1");
    writePatch ("Deep/b.tamzopreset", "user-patch-b", "user-kit-1");
    std::array<juce::String, 9> drums;
    drums[4] = "user-drum-clap";
    writeKit ("one.tamzokit", "user-kit-1", drums);

    auto& tracker = manager.dependencyTracker;
    // The snapshot itself is only checked for existence; what matters is that making it leaves the
    // tracker with the links of every file written above.
    ASSERT_NE (buildPresetMetadataSnapshot (*processor, true, 1, {}, {}), nullptr);
    // Taken after the scan, so the scan's own reads are not held against the question that
    // follows.
    auto readsBefore = tracker.reads();
    auto index = manager.buildDependencyIndex();
    EXPECT_EQ (tracker.reads(), readsBefore);
    EXPECT_EQ (users (index.patchesByKit, "user-kit-1"), "user-patch-a|user-patch-b");
    EXPECT_EQ (users (index.patchesBySequence, "user-sequence-1"), "user-patch-a");
    EXPECT_EQ (users (index.kitsByDrum, "user-drum-clap"), "user-kit-1");

    // A save's own documents are taken as written.
    ASSERT_TRUE (manager.loadUserPreset (userFolder (Type::Patch).getChildFile ("a.tamzopreset"), Type::Patch, -1, false).wasOk());
    // Edits a voice between loading and saving, so that the save works from a state touched since
    // the load.
    processor->updateDrumVoiceState (0, [] (auto& voice) { voice.masterPitch = 0.3f; });
    const auto saved = userFolder (Type::Patch).getChildFile ("saved.tamzopreset");
    ASSERT_TRUE (manager.savePatchCopyOnWrite (saved, "Saved", "User").wasOk());
    // A fresh baseline after the save; reading the saved files back in the next question would
    // raise the counter.
    readsBefore = tracker.reads();
    index = manager.buildDependencyIndex();
    EXPECT_EQ (tracker.reads(), readsBefore);
    // The ids come from workingOrigins because the test does not choose them for the saved
    // documents. A kit missing from the map gets an empty set from operator[], so the check fails
    // with a count of 0.
    EXPECT_EQ (index.patchesByKit[manager.workingOrigins.kit.assetId].count (manager.workingOrigins.patch.assetId), 1u);
}

// Once the folders have been listed, the next questions learn what changed in them from the system
// instead of listing them again: every way a file can change behind the app's back still shows in
// the next question. A new or removed subfolder is listed again, and so is a library with a link,
// whose far side is not watched, and one whose folders are no longer those watched: moved away from
// under their paths, or behind a root link pointed elsewhere. What the system cannot report (a write
// through another hard link, a reader handing over what it read before a change) is looked at anyway.
TEST_F (DependencyIndex, ChangesInAWatchedFolderShowInTheNextQuestion)
{
    const auto patches = userFolder (Type::Patch);
    const auto above = patches.getParentDirectory();
    // Inside the test's home but beyond the library, so nothing that happens here is reported by a
    // watch on the library's folders.
    const auto outside = home.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory());
    const auto patchText = [] (const char* presetId, const char* kitId)
    { return "<?xml version=\"1.0\"?>\n<PLOVEKState presetId=\"" + juce::String (presetId) + "\" linkedKitId=\"" + kitId + "\"/>\n"; };
    // Keeps the same file and replaces its bytes, where a write through a temporary file would put
    // a new file under the name. The step with a second hard link needs this: both names must go
    // on leading to one file.
    const auto overwriteInPlace = [] (const juce::File& file, const juce::String& text)
    {
        const auto before = file.getLastModificationTime();
        {
            // The inner braces close the stream before the time is set below; a flush on closing
            // would otherwise stamp the file with the current time again.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // JUCE opens an existing file for output at its end, so without going back to the
            // start and truncating, the new text would be appended.
            out.setPosition (0);
            out.truncate();
            out.writeText (text, false, false, nullptr);
        }
        file.setLastModificationTime (before + juce::RelativeTime::seconds (1.0));   // past a coarse clock
    };
    // As `cp -p` and `rsync -t` leave it: other bytes, the same size and times.
    const auto rewriteKeepingTimes = [] (const juce::File& file, const juce::String& text)
    { tamzo::test::replaceKeepingSizeAndTimes (file, text); };
    // Both kit ids have the same length, so the returned text fits a rewrite that must keep the
    // file's size. Nothing is written here.
    const auto relinked = [] (const juce::File& file) { return file.loadFileAsString().replace ("user-kit-1", "user-kit-2"); };
    // A copy of `folder` whose library (at `library` inside it) holds one more patch.
    const auto copyWithPatch = [&] (const juce::File& folder, const juce::File& copy, const juce::String& library, const char* presetId)
    {
        // The additional patch makes the copy recognisable: its id can appear in an answer only if
        // the copy was read, not the folder it was made from.
        ASSERT_TRUE (folder.copyDirectoryTo (copy));
        ASSERT_TRUE (copy.getChildFile (library).getChildFile (juce::String (presetId) + ".tamzopreset")
                         .replaceWithText (patchText (presetId, "user-kit-1")));
    };
    auto& tracker = manager.dependencyTracker;
    tamzo::files::FileStamp handedOverStamp;

    writePatch ("a.tamzopreset", "user-patch-a", "user-kit-1");
    writePatch ("b.tamzopreset", "user-patch-b", "user-kit-1");
    std::array<juce::String, 9> drums;
    drums[0] = "user-drum-kick";
    writeKit ("one.tamzokit", "user-kit-1", drums);

    // The steps run in order on one library, each starting from the files the previous ones left,
    // so moving or removing one changes what the later ones expect. `kitUsers` is the full set of
    // users of "user-kit-1" after the step, not just what it added.
    const struct
    {
        const char* change;
        std::function<void()> make;
        const char* kitUsers;
        bool listed;   // learnt by listing a folder again rather than from the watch
    } steps[] = {
        { "listed", [] {}, "user-patch-a|user-patch-b", true },
        { "rewritten in place, same size", [&] { overwriteInPlace (patches.getChildFile ("b.tamzopreset"), patchText ("user-patch-b", "user-kit-2")); },
          "user-patch-a", false },
        { "written whole", [&] { writePatch ("c.tamzopreset", "user-patch-c", "user-kit-1"); }, "user-patch-a|user-patch-c", false },
        { "renamed", [&] { ASSERT_TRUE (patches.getChildFile ("c.tamzopreset").moveFileTo (patches.getChildFile ("d.tamzopreset"))); },
          "user-patch-a|user-patch-c", false },
        { "renamed away from the kind", [&] { ASSERT_TRUE (patches.getChildFile ("d.tamzopreset").moveFileTo (patches.getChildFile ("d.txt"))); },
          "user-patch-a", false },
        { "moved in from elsewhere", [&] {
              // Written outside first and then renamed in, so the library's folder sees only an
              // arrival and no write.
              ASSERT_TRUE (outside.getChildFile ("e.tamzopreset").replaceWithText (patchText ("user-patch-e", "user-kit-1")));
              ASSERT_TRUE (outside.getChildFile ("e.tamzopreset").moveFileTo (patches.getChildFile ("e.tamzopreset"))); },
          "user-patch-a|user-patch-e", false },
        { "deleted", [&] { ASSERT_TRUE (patches.getChildFile ("a.tamzopreset").deleteFile()); }, "user-patch-e", false },
        { "a subfolder with a patch", [&] { writePatch ("sub/f.tamzopreset", "user-patch-f", "user-kit-1"); }, "user-patch-e|user-patch-f", true },
        { "the subfolder's patch rewritten", [&] { overwriteInPlace (patches.getChildFile ("sub/f.tamzopreset"), patchText ("user-patch-f", "user-kit-2")); },
          "user-patch-e", false },
        { "the subfolder removed", [&] { ASSERT_TRUE (patches.getChildFile ("sub").deleteRecursively()); }, "user-patch-e", true },
        { "the folder replaced, a patch in it with a second name elsewhere", [&] {
              // Everything earlier steps left is gone, user-patch-e included. The kit has to be
              // written again as well, because the loop checks its drum after every step.
              ASSERT_TRUE (patches.deleteRecursively());   // the kits' folder inside it too
              writePatch ("h.tamzopreset", "user-patch-h", "user-kit-1");
              writeKit ("one.tamzokit", "user-kit-1", drums);
              ASSERT_EQ (::link (patches.getChildFile ("h.tamzopreset").getFullPathName().toRawUTF8(),
                                 outside.getChildFile ("h other name.tamzopreset").getFullPathName().toRawUTF8()), 0); },
          "user-patch-h", true },
        { "written whole in the new folder", [&] { writePatch ("i.tamzopreset", "user-patch-i", "user-kit-1"); }, "user-patch-h|user-patch-i", false },
        { "rewritten through its other name", [&] {
              // Written under the name outside the library. h now links to "user-kit-2", which
              // leaves i as the only user.
              overwriteInPlace (outside.getChildFile ("h other name.tamzopreset"), patchText ("user-patch-h", "user-kit-2")); },
          "user-patch-i", false },
        { "rewritten with its size and times kept", [&] {
              const auto i = patches.getChildFile ("i.tamzopreset");
              // i was the last user of "user-kit-1", so the expected answer is empty; if the
              // change were missed, it would still name user-patch-i.
              rewriteKeepingTimes (i, relinked (i)); },
          "", false },
        { "a reader handing over what it read before a change", [&] {
              const auto i = patches.getChildFile ("i.tamzopreset");
              // The stamp and the document are both taken before the rewrite, so they match each
              // other but no longer the file.
              handedOverStamp = *tamzo::files::regularFileStamp (i);
              const auto before = tamzo::test::readDocument (i);
              rewriteKeepingTimes (i, i.loadFileAsString().replace ("user-kit-2", "user-kit-1"));
              manager.buildDependencyIndex();   // takes the change's report
              // Hands over the old link to "user-kit-2" after the tracker has already learnt of
              // the change. Were it believed, the answer would be empty; the file itself says
              // "user-kit-1".
              tracker.rememberPatch (i, handedOverStamp, tamzo::presets::DependencyTracker::patchLinks (before)); },
          "user-patch-i", false },
        { "a folder above moved away and a copy put in its place", [&] {
              copyWithPatch (above, outside.getChildFile ("restored"), patches.getFileName(), "user-patch-r");
              // The paths stay the same while the folders behind them change. user-patch-r exists
              // only in the copy, so seeing it proves the new folder was listed.
              ASSERT_TRUE (above.moveFileTo (outside.getChildFile ("moved away")));
              ASSERT_TRUE (outside.getChildFile ("restored").moveFileTo (above)); },
          "user-patch-i|user-patch-r", true },
        { "written whole in the copy", [&] { writePatch ("s.tamzopreset", "user-patch-s", "user-kit-1"); },
          "user-patch-i|user-patch-r|user-patch-s", false },
        { "the library root made a link", [&] {
              // The contents are the same before and after, so the users do not change; only the
              // listing shows that the path was followed anew.
              ASSERT_TRUE (patches.moveFileTo (outside.getChildFile ("library A")));
              ASSERT_TRUE (outside.getChildFile ("library A").createSymbolicLink (patches, true)); },
          "user-patch-i|user-patch-r|user-patch-s", true },
        { "the root link pointed at another library", [&] {
              copyWithPatch (outside.getChildFile ("library A"), outside.getChildFile ("library B"), {}, "user-patch-t");
              // Replaces the link and leaves library A untouched, so nothing happens inside the
              // folder watched until now. user-patch-t is only in library B.
              ASSERT_TRUE (outside.getChildFile ("library B").createSymbolicLink (patches, true)); },
          "user-patch-i|user-patch-r|user-patch-s|user-patch-t", true },
        { "written whole behind the link", [&] { writePatch ("u.tamzopreset", "user-patch-u", "user-kit-1"); },
          "user-patch-i|user-patch-r|user-patch-s|user-patch-t|user-patch-u", false },
        { "a link to a patch elsewhere", [&] {
              ASSERT_TRUE (outside.getChildFile ("g.tamzopreset").replaceWithText (patchText ("user-patch-g", "user-kit-1")));
              ASSERT_TRUE (outside.getChildFile ("g.tamzopreset").createSymbolicLink (patches.getChildFile ("g.tamzopreset"), true)); },
          "user-patch-g|user-patch-i|user-patch-r|user-patch-s|user-patch-t|user-patch-u", true },
        { "the linked file rewritten", [&] { overwriteInPlace (outside.getChildFile ("g.tamzopreset"), patchText ("user-patch-g", "user-kit-2")); },
          "user-patch-i|user-patch-r|user-patch-s|user-patch-t|user-patch-u", true },
    };
    for (const auto& step : steps)
    {
        // Made before the baseline is taken, since one step asks a question of its own and its
        // listings must not count towards the one measured here.
        step.make();
        const auto listingsBefore = tracker.listings();
        const auto index = manager.buildDependencyIndex();
        EXPECT_EQ (tracker.listings() > listingsBefore, step.listed) << step.change;
        EXPECT_EQ (users (index.patchesByKit, "user-kit-1"), step.kitUsers) << step.change;
        // The kit travels with every move and copy of the library, so its drum keeps this one user
        // through all the steps.
        EXPECT_EQ (users (index.kitsByDrum, "user-drum-kick"), "user-kit-1") << step.change;
    }

    // Kits follow the same rule as patches: with a link still in the library, a rewritten kit
    // shows in the next answer.
    drums[0] = "user-drum-other";
    writeKit ("one.tamzokit", "user-kit-1", drums);
    EXPECT_EQ (users (manager.buildDependencyIndex().kitsByDrum, "user-drum-kick"), "");
}
} // namespace
