/*
 * Saves a kit after the library has changed on disk behind the app, and checks that the save forks
 * the kit rather than writing over files that other patches use. Each entry of a table supplies a
 * preparation and a change. The parameterised test saves a patch, lets the manager look at the
 * library, applies the change and then saves the kit. The fixture carries both kit ids between the
 * test body and the table functions, so the ids must be set before those functions run. Two
 * further tests replace a file after a browser snapshot listed it, and expect the old row to load
 * what the file holds now.
 */
#include "library/DependencyIndex.h"
#include "support/FileFixtures.h"
#include "support/LibraryFixtures.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// Other programs change the library while the app runs: a backup restored over it, a sync tool
// replacing files with their times kept, a file written through another hard link. A save that
// keeps its change to the current patch must still see every other patch that links the kit by
// then, and fork the kit rather than change theirs.
namespace
{
using tamzo::test::readDocument;
using Type = TamzoPresetManager::PresetFileType;
using Mode = TamzoPresetManager::SharedAssetSaveMode;

class SaveAgainstChangedLibrary : public tamzo::test::SaveTest
{
public:
    using SaveTest::manager;
    using SaveTest::userFolder;

    // The parent of the user patch folder. The restore case copies and swaps this whole folder,
    // not the patches alone.
    juce::File above() const { return userFolder (Type::Patch).getParentDirectory(); }
    // Must stay outside above(), which is copied and moved into it. The test body creates it
    // before any table function runs.
    juce::File outside() const { return home.folder().getChildFile ("elsewhere"); }
    juce::File otherPatch() const { return patchFile ("Other.tamzopreset"); }

    // A patch reduced to its own id and its kit link. Both go in unescaped, so they must hold no
    // characters that XML reserves.
    static juce::String patchText (const juce::String& presetId, const juce::String& kitId)
    {
        return "<?xml version=\"1.0\"?>\n<PLOVEKState presetId=\"" + presetId + "\" linkedKitId=\"" + kitId + "\"/>\n";
    }

    static void replaceKeepingSizeAndTimes (const juce::File& file, const juce::String& text)
    {
        // The qualified name is needed: without it the call would find this member again and
        // recurse.
        tamzo::test::replaceKeepingSizeAndTimes (file, text);
    }

    // The bytes of every kit and drum file, by path.
    std::map<juce::String, juce::MemoryBlock> kitAndDrumFiles() const
    {
        std::map<juce::String, juce::MemoryBlock> files;
        // Searches subfolders too. operator[] creates the entry that loadFileAsData then fills, so
        // each file found gets a key.
        for (const auto type : { Type::Kit, Type::Drum })
            for (const auto& file : userFolder (type).findChildFiles (juce::File::findFiles, true))
                file.loadFileAsData (files[file.getFullPathName()]);
        return files;
    }

    // Walks the earlier files only, so a newly written fork does not count as a change, while a
    // deleted or rewritten file fails.
    void expectUnchanged (const std::map<juce::String, juce::MemoryBlock>& before, const juce::String& what) const
    {
        for (const auto& [path, bytes] : before)
        {
            juce::MemoryBlock now;
            EXPECT_TRUE (juce::File (path).loadFileAsData (now)) << what << ": " << path;
            EXPECT_TRUE (now == bytes) << what << ": " << path;
        }
    }

    juce::String sharedKitId;   // the current patch's kit, which the change makes the other patch link
    juce::String otherKitId;    // what the other patch linked before, as long as the shared kit's id
};

// One way for the other patch to come to link the shared kit. Plain function pointers suffice
// because the lambdas capture nothing and reach the test through the fixture reference.
struct Change
{
    const char* name;
    void (*prepare) (SaveAgainstChangedLibrary&);   // before the library is looked at
    void (*make) (SaveAgainstChangedLibrary&);      // the other patch comes to link the shared kit
};

// googletest finds this through the namespace of Change and then prints a case by its name instead
// of its bytes.
void PrintTo (const Change& change, std::ostream* out) { *out << change.name; }

class EachChange : public SaveAgainstChangedLibrary, public ::testing::WithParamInterface<Change>
{
};

const Change changes[] = {
    { "LibraryReplacedByARestoredCopy", [] (SaveAgainstChangedLibrary&) {},
      [] (SaveAgainstChangedLibrary& t)
      {
          // The restored library is built and edited beside the live one, then put in its place,
          // so paths stay the same while the folders and files behind them are new.
          const auto restored = t.outside().getChildFile ("restored");
          ASSERT_TRUE (t.above().copyDirectoryTo (restored));
          ASSERT_TRUE (restored.getChildFile (t.userFolder (Type::Patch).getFileName()).getChildFile ("Other.tamzopreset")
                           .replaceWithText (SaveAgainstChangedLibrary::patchText ("user-patch-other", t.sharedKitId)));
          // The live folder has to leave first, so that its path is free for the restored one.
          ASSERT_TRUE (t.above().moveFileTo (t.outside().getChildFile ("moved away")));
          ASSERT_TRUE (restored.moveFileTo (t.above()));
      } },
    { "PatchReplacedKeepingSizeAndTimes", [] (SaveAgainstChangedLibrary&) {},
      [] (SaveAgainstChangedLibrary& t)
      {
          // Both ids have the same length, so swapping them keeps the file size. With the times
          // kept as well, neither size nor times show the change.
          SaveAgainstChangedLibrary::replaceKeepingSizeAndTimes (
              t.otherPatch(), t.otherPatch().loadFileAsString().replace (t.otherKitId, t.sharedKitId));
      } },
    { "PatchRewrittenThroughAnotherHardLink",
      [] (SaveAgainstChangedLibrary& t)
      {
          // Made during preparation, so the second name already exists when the library is first
          // looked at and the later change is a write to the contents alone.
          ASSERT_EQ (::link (t.otherPatch().getFullPathName().toRawUTF8(),
                             t.outside().getChildFile ("Other.tamzopreset").getFullPathName().toRawUTF8()), 0);
      },
      [] (SaveAgainstChangedLibrary& t)
      {
          // Writes into the existing file through its outside name. replaceWithText would put a
          // new file under that name and leave the patch in the library as it was.
          const auto otherName = t.outside().getChildFile ("Other.tamzopreset");
          const auto text = otherName.loadFileAsString().replace (t.otherKitId, t.sharedKitId);
          juce::FileOutputStream out (otherName);
          ASSERT_TRUE (out.openedOk());
          // FileOutputStream opens an existing file at its end, so the old text has to be cut off
          // first. That text was read above, before the truncation.
          out.setPosition (0);
          out.truncate();
          out.writeText (text, false, false, nullptr);
      } },
    { "ScannerHandsOverWhatItReadBeforeTheChange", [] (SaveAgainstChangedLibrary&) {},
      [] (SaveAgainstChangedLibrary& t)
      {
          const auto file = t.otherPatch();
          // Stamp and links both describe the file before the change. They are handed over after
          // it, and the save must still find the new link.
          const auto stamp = tamzo::files::regularFileStamp (file);
          ASSERT_TRUE (stamp.has_value());
          const auto read = tamzo::presets::DependencyTracker::patchLinks (readDocument (file));
          ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace (t.otherKitId, t.sharedKitId)));
          t.manager.currentDrumIsShared (0);   // a question in between takes the change's report
          t.manager.dependencyTracker.rememberPatch (file, *stamp, read);
      } },
};

// At first no other patch links the kit, so it belongs to this patch alone. After the change one
// does, and a KeepLocal save must give this patch a new kit and leave the old one to the other
// patch.
TEST_P (EachChange, AKitSavedForThisPatchAloneIsForkedOnceAnotherPatchLinksIt)
{
    ASSERT_TRUE (outside().createDirectory());
    loadFactory();
    editLane (0, 0.7f);
    ASSERT_TRUE (save ("A.tamzopreset", "A").wasOk());
    sharedKitId = manager.workingOrigins.kit.assetId;
    const auto sharedKitFile = manager.workingOrigins.kit.file;
    ASSERT_TRUE (sharedKitId.isNotEmpty());
    // Gives an id of equal length that differs in its last character: one ending in "a" ends in
    // "b" here, and one ending in "7" ends in "a".
    otherKitId = sharedKitId.dropLastCharacters (1) + (sharedKitId.getLastCharacter() == 'a' ? "b" : "a");

    ASSERT_TRUE (otherPatch().replaceWithText (patchText ("user-patch-other", otherKitId)));
    GetParam().prepare (*this);
    // Also makes the manager read the library before the change, so anything it remembers from
    // here is out of date by the time of the save.
    ASSERT_EQ (manager.buildDependencyIndex().otherPatchCountForKit (sharedKitId, manager.workingOrigins.patch.assetId), 0);

    GetParam().make (*this);
    // An ASSERT inside a table function leaves only that function, so this check stops the test if
    // the change did not take effect.
    ASSERT_EQ (readDocument (otherPatch())["linkedKitId"].toString(), sharedKitId);

    editLane (2, 0.3f);
    // Taken after the change, so the files compared are the ones the save meets, including those
    // of a restored copy.
    const auto before = kitAndDrumFiles();
    // Without the shared kit in the map, the comparison below would pass without looking at it.
    ASSERT_TRUE (before.count (sharedKitFile.getFullPathName()) > 0);
    ASSERT_TRUE (manager.saveCurrentKit (Mode::KeepLocal).wasOk());

    expectUnchanged (before, GetParam().name);
    EXPECT_NE (manager.workingOrigins.kit.assetId, sharedKitId);
    EXPECT_NE (manager.workingOrigins.kit.file, sharedKitFile);
    EXPECT_TRUE (manager.workingOrigins.kit.file.existsAsFile());
    EXPECT_EQ (readDocument (patchFile ("A.tamzopreset"))["linkedKitId"].toString(), manager.workingOrigins.kit.assetId);
    EXPECT_EQ (readDocument (otherPatch())["linkedKitId"].toString(), sharedKitId);
}

// Entry names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (SaveAgainstChangedLibrary, EachChange, ::testing::ValuesIn (changes),
                          [] (const ::testing::TestParamInfo<Change>& change) { return std::string (change.param.name); });

// A listed kit whose file another program replaced with another kit loads as the kit the file
// holds now, so a save in place cannot put the listed id over the other kit's users.
TEST_F (SaveAgainstChangedLibrary, ARowWhoseFileWasReplacedLoadsAsTheKitItHoldsNow)
{
    const auto sharedFile = writeAsset (Type::Kit, "Shared.tamzokit", tamzo::test::makeKit ("user-kit-shared", 0.4, "Shared"));
    const auto mineFile = writeAsset (Type::Kit, "Mine.tamzokit", tamzo::test::makeKit ("user-kit-mine", 0.6, "Mine"));
    // Makes the shared kit one that another patch uses, which is why the save at the end has to
    // fork.
    writeDocument (patchFile ("Other.tamzopreset"), makePatch ("Other", 0.4, "user-kit-shared"));

    const auto snapshot = buildPresetMetadataSnapshot (*processor, true, 1, {}, {});
    ASSERT_NE (snapshot, nullptr);
    // Row and index come from the same moment, so both are out of date once the file is replaced.
    manager.adoptPublishedLibraryIndex (snapshot->libraryIndex);
    std::optional<PresetBrowserComponent::BrowserItem> row;
    for (const auto& item : snapshot->kitsByCategory.at ("USER"))
        if (item.id == "user-kit-mine")
            row = item;
    ASSERT_TRUE (row.has_value());

    // Now two files hold "user-kit-shared", while the row still lists "user-kit-mine".
    ASSERT_TRUE (mineFile.replaceWithText (sharedFile.loadFileAsString()));
    ASSERT_TRUE (manager.applyKitState (readBrowserItemState (manager, *row, tamzo::presets::AssetKind::Kit)).wasOk());
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "user-kit-shared");

    editLane (2, 0.3f);
    const auto before = kitAndDrumFiles();
    ASSERT_TRUE (manager.saveCurrentKit (Mode::KeepLocal).wasOk());
    expectUnchanged (before, "kit save");
    // Neither the id in the file nor the id in the row may be reused: the first belongs to the
    // other patch's kit, the second is only what was listed.
    EXPECT_NE (manager.workingOrigins.kit.assetId, "user-kit-shared");
    EXPECT_NE (manager.workingOrigins.kit.assetId, "user-kit-mine");
    EXPECT_TRUE (manager.workingOrigins.kit.file.existsAsFile());
}

// A drum row reads the same way: the drum the file holds now, under its own id.
TEST_F (SaveAgainstChangedLibrary, ADrumRowWhoseFileWasReplacedCarriesTheIdItHoldsNow)
{
    const auto drums = manager.getDrumPresetDirectory (0);
    writeDocument (drums.getChildFile ("Mine.drum"), tamzo::test::makeDrum ("user-drum-mine", 0, 0.6, "Mine"));
    const auto snapshot = buildPresetMetadataSnapshot (*processor, true, 1, {}, {});
    ASSERT_NE (snapshot, nullptr);
    std::optional<PresetBrowserComponent::BrowserItem> row;
    for (const auto& [type, items] : snapshot->drumsByCategory.at ("USER"))
        for (const auto& item : items)
            if (item.id == "user-drum-mine")
                row = item;
    ASSERT_TRUE (row.has_value());

    // Same path, but another id, name and value, so each check below can tell the new drum from
    // the listed one.
    writeDocument (drums.getChildFile ("Mine.drum"), tamzo::test::makeDrum ("user-drum-other", 0, 0.2, "Other"));
    const auto state = readBrowserItemState (manager, *row, tamzo::presets::AssetKind::Drum);
    EXPECT_EQ (state["drumId"].toString(), "user-drum-other");
    EXPECT_EQ (state["presetName"].toString(), "Other");
    // The listed drum had 0.6 here, so 0.2 shows that the sound, too, comes from the file as it is
    // now.
    EXPECT_NEAR (tamzo::test::markOf (state, 0), 0.2, 1e-6);
}
} // namespace
