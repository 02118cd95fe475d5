/*
 * Exercises the start-up step that moves user patches with certain old names to a new name and
 * category folder. A test writes patch files under a temporary home, makes a processor, whose
 * start runs the migration, and then compares what is on disk. Several tests start a second
 * processor, because the first start leaves a record of the patches it has checked and later
 * starts consult it. The failure cases share one rule: a source file disappears only once its
 * target holds the renamed patch. The last test calls the migration directly to measure what
 * reading that record costs.
 */
#include "library/TamzoPresetManager.h"
#include "support/AllocationCounter.h"
#include "support/PresetFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using tamzo::test::makePatchXml;
using tamzo::test::makeProcessor;

class PresetMigration : public tamzo::test::ProcessorTest
{
public:
    // The record sits beside the Presets folder, not inside it, so it does not show up in
    // listPatches and survives when a test deletes the patch folder.
    juce::File checkedPatchRecord() const
    {
        return home.folder().getChildFile (".config/Quillow Audio/TAMZO/.checked-patch-names");
    }

    juce::File patchFolder() const
    {
        return home.folder().getChildFile (".config/Quillow Audio/TAMZO/Presets/User");
    }

    // Creates missing parent folders, so a relative path may name a category that does not exist
    // yet, and replaces a file already there. A failed write is reported with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    juce::File writePatch (const juce::String& relativePath, const juce::String& text)
    {
        auto file = patchFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Gives an invalid tree when the file is missing or is not XML. Reading a property from such a
    // tree yields an empty string, so a check on a name then fails with a message and does not
    // crash.
    static juce::ValueTree read (const juce::File& file)
    {
        auto xml = juce::XmlDocument::parse (file);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    // Lists every file at any depth, whatever its extension, so stray files left by a migration
    // would show too. Sorting removes the dependence on directory order, which lets two listings
    // be compared directly.
    juce::StringArray listPatches() const
    {
        juce::StringArray names;
        for (const auto& f : patchFolder().findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (patchFolder()));
        names.sort (false);
        return names;
    }
};

struct RenameCase
{
    const char* oldFileName;
    const char* newRelativePath;
    const char* newName;
    const char* category;
};

TEST_F (PresetMigration, EveryRenamedFactoryPatchMovesToItsNewNameAndCategory)
{
    const RenameCase cases[] = {
        { "DARK-THUD", "PHAT AND NASTY/TOM-TOM-BOOM.tamzopreset", "TOM TOM BOOM", "PHAT AND NASTY" },
        { "909 broken rom", "USUAL SUSPECTS/BROKEN-ORCH5-ROM.tamzopreset", "BROKEN ORCH5 ROM", "USUAL SUSPECTS" },
        { "Casiotone Toy Funk", "USUAL SUSPECTS/CASIOTONE-ALONE.tamzopreset", "CASIOTONE ALONE", "USUAL SUSPECTS" },
        { "HYBRID DARK FLOOR", "USUAL SUSPECTS/DARK-FLOOR.tamzopreset", "DARK FLOOR", "USUAL SUSPECTS" },
        { "stomp", "PHAT AND NASTY/ZERO.tamzopreset", "ZERO", "PHAT AND NASTY" },
        { "909 HOUSE STANDARD", "USUAL SUSPECTS/BLIP-BLOP.tamzopreset", "BLIP BLOP", "USUAL SUSPECTS" },
    };

    // File name and stored name agree here; the two tests that follow let them differ.
    for (const auto& c : cases)
        writePatch (juce::String (c.oldFileName) + ".tamzopreset", makePatchXml (c.oldFileName));

    // The returned processor is not kept, so it is gone again by the end of this statement and the
    // checks see the files as a finished session leaves them.
    makeProcessor();

    for (const auto& c : cases)
    {
        EXPECT_FALSE (patchFolder().getChildFile (juce::String (c.oldFileName) + ".tamzopreset").exists()) << c.oldFileName;
        const auto target = patchFolder().getChildFile (c.newRelativePath);
        ASSERT_TRUE (target.existsAsFile()) << c.newRelativePath;
        const auto tree = read (target);
        EXPECT_EQ (tree.getProperty ("presetName").toString(), c.newName);
        EXPECT_EQ (tree.getProperty ("presetCategory").toString(), c.category);
        EXPECT_EQ (tree.getProperty ("presetSource").toString(), "user");
        EXPECT_TRUE (target.loadFileAsString().startsWith ("<?xml"));
        EXPECT_TRUE (target.loadFileAsString().contains ("\r\n"));
    }

    // A second start finds nothing left to migrate.
    const auto before = listPatches();
    makeProcessor();
    EXPECT_EQ (listPatches(), before);
}

TEST_F (PresetMigration, MatchesByStoredNameWhateverTheFileIsCalled)
{
    // Only the stored name can match: padded and in mixed case, it still equals "stomp" once
    // trimmed and compared without regard to case.
    const auto source = writePatch ("Mine/my favourite.tamzopreset", makePatchXml ("  Stomp "));
    makeProcessor();
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (read (patchFolder().getChildFile ("PHAT AND NASTY/ZERO.tamzopreset")).getProperty ("presetName").toString(), "ZERO");
}

TEST_F (PresetMigration, MatchesNamesIgnoringCaseAndFilesTheTargetUnderTheCleanedStem)
{
    // Either name is enough. The first and third files match by file name although their stored
    // name is unrelated, the second by stored name alone. In the third, the blanks and the tab
    // around the stem have to be trimmed before it equals "Casiotone Toy Funk".
    const auto byFileName = writePatch ("dark-thud.tamzopreset", makePatchXml ("Something Else"));
    const auto byStoredName = writePatch ("Sub/whatever.tamzopreset", makePatchXml ("909 house standard"));
    const auto byPaddedName = writePatch ("Sub/ \tCasiotone toy Funk .tamzopreset", makePatchXml ("Something Else"));
    makeProcessor();

    EXPECT_FALSE (byFileName.exists());
    EXPECT_FALSE (byStoredName.exists());
    EXPECT_FALSE (byPaddedName.exists());
    EXPECT_EQ (read (patchFolder().getChildFile ("USUAL SUSPECTS/CASIOTONE-ALONE.tamzopreset")).getProperty ("presetName").toString(),
               "CASIOTONE ALONE");
    const auto boom = read (patchFolder().getChildFile ("PHAT AND NASTY/TOM-TOM-BOOM.tamzopreset"));
    EXPECT_EQ (boom.getProperty ("presetName").toString(), "TOM TOM BOOM");
    EXPECT_EQ (boom.getProperty ("presetCategory").toString(), "PHAT AND NASTY");
    const auto blip = read (patchFolder().getChildFile ("USUAL SUSPECTS/BLIP-BLOP.tamzopreset"));
    EXPECT_EQ (blip.getProperty ("presetName").toString(), "BLIP BLOP");
    EXPECT_EQ (blip.getProperty ("presetCategory").toString(), "USUAL SUSPECTS");
}

TEST_F (PresetMigration, ANameDifferingOnlyInCaseIsAnotherFile)
{
    // Case matters to this file system: "zero" is not "ZERO", and the user's "ZERO" stays as it is.
    const auto source = writePatch ("PHAT AND NASTY/zero.tamzopreset", makePatchXml ("STOMP"));
    const auto other = writePatch ("PHAT AND NASTY/ZERO.tamzopreset", makePatchXml ("ZERO", "MY OWN"));
    const auto sourceText = source.loadFileAsString();
    const auto otherText = other.loadFileAsString();

    makeProcessor();

    // Both files are compared as whole texts, so even rewriting one with an equal tree in another
    // layout would fail.
    EXPECT_EQ (source.loadFileAsString(), sourceText);
    EXPECT_EQ (other.loadFileAsString(), otherText);
}

TEST_F (PresetMigration, LeavesInvalidSourcesAlone)
{
    // Two ways to be invalid under a file name that would match: text that does not parse, and
    // well-formed XML whose root is not that of a patch, even though its presetName matches.
    const auto notXml = writePatch ("STOMP.tamzopreset", "this is not xml");
    const auto otherRoot = writePatch ("DARK-THUD.tamzopreset", "<SomethingElse presetName=\"DARK-THUD\"/>");
    const auto before = listPatches();

    makeProcessor();

    EXPECT_EQ (listPatches(), before);
    EXPECT_EQ (notXml.loadFileAsString(), "this is not xml");
    EXPECT_TRUE (otherRoot.existsAsFile());
}

TEST_F (PresetMigration, NeverOverwritesAnotherFileThatHoldsTheNewName)
{
    const auto source = writePatch ("STOMP.tamzopreset", makePatchXml ("STOMP"));
    const auto users = writePatch ("PHAT AND NASTY/ZERO.tamzopreset", makePatchXml ("ZERO", "MY OWN"));
    const auto usersText = users.loadFileAsString();

    // Started twice because the collision is still there the second time; the refusal must hold
    // again and not give way once the files have been seen before.
    makeProcessor();
    makeProcessor();

    EXPECT_TRUE (source.existsAsFile());
    EXPECT_EQ (read (source).getProperty ("presetName").toString(), "STOMP");
    EXPECT_EQ (users.loadFileAsString(), usersText);
}

TEST_F (PresetMigration, ATargetThatCannotBeWrittenKeepsTheSource)
{
    // A plain file where the category folder should be: the target can be neither created nor
    // written, whoever runs the test.
    const auto source = writePatch ("STOMP.tamzopreset", makePatchXml ("STOMP"));
    const auto blocker = writePatch ("PHAT AND NASTY", "not a folder");
    const auto other = writePatch ("909 HOUSE STANDARD.tamzopreset", makePatchXml ("909 HOUSE STANDARD"));

    auto processor = makeProcessor();

    EXPECT_TRUE (source.existsAsFile());
    EXPECT_EQ (read (source).getProperty ("presetName").toString(), "STOMP");
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    // A failed migration must not keep the processor from starting: its program list is still
    // built and ends with INIT.
    EXPECT_EQ (processor->getProgramName (processor->getNumPrograms() - 1), "INIT");

    // The migration stops at its first failure; rows after it are not processed.
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (PresetMigration, AnIdenticalTargetOnlyRemovesTheSource)
{
    // Builds the tree the migration itself would write, with the new name and category set on the
    // same patch. Because the target already holds that, nothing is lost by removing the source.
    // In the collision test above the category is "MY OWN", the trees differ, and the source
    // stays.
    auto expected = juce::ValueTree::fromXml (makePatchXml ("STOMP"));
    expected.setProperty ("presetName", "ZERO", nullptr);
    expected.setProperty ("presetCategory", "PHAT AND NASTY", nullptr);
    const auto source = writePatch ("STOMP.tamzopreset", makePatchXml ("STOMP"));
    const auto target = writePatch ("PHAT AND NASTY/ZERO.tamzopreset", expected.createXml()->toString());

    makeProcessor();

    EXPECT_FALSE (source.exists());
    EXPECT_EQ (read (target).getProperty ("presetName").toString(), "ZERO");
}

TEST_F (PresetMigration, APatchWrittenSinceTheLastStartIsLookedAtAgain)
{
    struct Case
    {
        const char* what;
        // Alters the folder between two starts and returns the file that the second start must
        // migrate, and therefore remove.
        std::function<juce::File (PresetMigration&, const juce::File& kept)> change;
    };
    const Case cases[] = {
        { "rewritten in place at the same size and time",
          [] (PresetMigration&, const juce::File& kept)
          {
              // "STOMP" is as long as "ABCDE", so the rewritten file keeps its size, and its old
              // time is put back below. A check that trusted size and modification time alone
              // would skip it.
              const auto time = kept.getLastModificationTime();
              juce::FileOutputStream out (kept);
              // A FileOutputStream opens an existing file at its end; without going back to 0 and
              // truncating there, the new text would be appended to the old.
              EXPECT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
              out.writeText (makePatchXml ("STOMP"), false, false, nullptr);
              // Flushed before the time is restored, since a write reaching the file afterwards
              // would move the time on again.
              out.flush();
              EXPECT_TRUE (kept.setLastModificationTime (time));
              return kept;
          } },
        { "replaced by another file",
          [] (PresetMigration& test, const juce::File& kept)
          {
              // Moving a second file over the first keeps the path but puts a different file
              // behind it.
              const auto other = test.writePatch ("Mine/other.txt", makePatchXml ("STOMP"));
              EXPECT_TRUE (other.moveFileTo (kept));
              return kept;
          } },
        { "new", [] (PresetMigration& test, const juce::File&) { return test.writePatch ("Mine/new.tamzopreset", makePatchXml ("Stomp")); } },
        { "after a damaged record",
          [] (PresetMigration& test, const juce::File&)
          {
              // The first start must have written a record, otherwise there would be nothing to
              // damage and the case would repeat the one before it.
              const auto record = test.checkedPatchRecord();
              EXPECT_TRUE (record.existsAsFile());
              record.replaceWithText ("TAMZO checked patch names 1 0\n12 x y \n\n\n");
              return test.writePatch ("Mine/after.tamzopreset", makePatchXml ("STOMP"));
          } },
    };

    for (const auto& c : cases)
    {
        // Clears the patches of the previous case. The record lies outside this folder, so later
        // cases begin with one that still describes files now deleted.
        patchFolder().deleteRecursively();
        const auto kept = writePatch ("Mine/kept.tamzopreset", makePatchXml ("ABCDE"));
        writePatch ("Mine/also kept.tamzopreset", makePatchXml ("Also mine"));
        // This start looks at both patches, finds nothing to rename and records them; without it
        // the second start would be a first look and prove nothing about the record.
        makeProcessor();
        ASSERT_TRUE (kept.existsAsFile()) << c.what;

        const auto changed = c.change (*this, kept);
        makeProcessor();

        EXPECT_FALSE (changed.exists()) << c.what;
        EXPECT_EQ (read (patchFolder().getChildFile ("PHAT AND NASTY/ZERO.tamzopreset")).getProperty ("presetName").toString(),
                   "ZERO") << c.what;
        // The untouched neighbour shows that looking again at one patch does not disturb the
        // others.
        EXPECT_TRUE (patchFolder().getChildFile ("Mine/also kept.tamzopreset").existsAsFile()) << c.what;
    }
}

TEST_F (PresetMigration, HiddenFilesAreNotMigrated)
{
    const auto hidden = writePatch (".STOMP.tamzopreset", makePatchXml ("STOMP"));
    makeProcessor();
    EXPECT_TRUE (hidden.existsAsFile());
    EXPECT_FALSE (patchFolder().getChildFile ("PHAT AND NASTY/ZERO.tamzopreset").exists());
}

// The record of checked patches is read against the listing: a line that is not a stamp makes it as
// good as none, and lines for files that are not there cost no more than their bytes.
TEST_F (PresetMigration, ACheckedPatchRecordIsTakenWholeOrNotAtAll)
{
    writePatch ("Mine/kept.tamzopreset", makePatchXml ("ABCDE"));
    writePatch ("Mine/also kept.tamzopreset", makePatchXml ("Also mine"));
    const auto processor = makeProcessor();
    const auto good = checkedPatchRecord().loadFileAsString();
    ASSERT_TRUE (good.endsWith ("\n"));
    // Two patches give three lines. The final newline checked above matters because the cases
    // below append their extra text directly after it.
    ASSERT_EQ (juce::StringArray::fromLines (good.trimEnd()).size(), 3);

    // Each line has the shape of a stamp but belongs to no file present. The million lines come to
    // 14,888,896 bytes.
    std::string gone;
    for (int i = 1; i <= 1'000'000; ++i)
        gone += "0 0 0 " + std::to_string (i) + " 1\n";

    const struct
    {
        const char* what;
        juce::String record;
    } cases[] = {
        { "as the program wrote it", good },
        { "with a line that is not a stamp", good + "12 x y\n" },
        { "with a line cut short", good + "12 13" },
        { "with a million entries of files that are gone", good + juce::String (gone) },
    };

    // The renaming alone, on this thread, where its allocations are counted.
    long long asWritten = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The line ending is given explicitly because the default would turn each newline into a
        // carriage return and newline, and the record would no longer match the text it was read
        // from.
        ASSERT_TRUE (checkedPatchRecord().replaceWithText (c.record, false, false, "\n"));
        long long allocated = 0;
        {
            // The inner scope confines the counter to the migration call, leaving out the
            // rewriting of the record above and the comparison below.
            tamzo::test::ScopedAllocationCounter counter;
            ASSERT_TRUE (processor->presetManager->migrateNamedUserFullPresets().wasOk());
            allocated = counter.bytesAllocated();
        }
        EXPECT_EQ (checkedPatchRecord().loadFileAsString(), good) << "a record not taken is written anew";

        if (c.record == good)
        {
            asWritten = allocated;
        }
        else if (tamzo::test::ScopedAllocationCounter::isAvailable())
        {
            // The extra memory may reach three bytes per added byte plus 4 MiB. For the million
            // lines that is 3 * 14,888,896 + 4,194,304 = 48,860,992 bytes, while the short damaged
            // records live almost wholly on the fixed part.
            EXPECT_LT (allocated - asWritten, 3 * (long long) (c.record.length() - good.length()) + (4 << 20));
        }
    }
}
} // namespace
