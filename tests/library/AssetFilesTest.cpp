/*
 * Tests how library documents reach the disk and how new ones are named. The write tests run
 * writeXmlAtomically, copyFileAtomically and writeFileVerified against real files, links,
 * permissions and failures, then compare the target's bytes and the folder's entries, so a damaged
 * target or a stray temporary file shows up. One test stops a write halfway and checks that scans
 * and lookups ignore what is left. The last asks makeUniqueAssetFile for names while the folder
 * fills up. The tests work inside the fixture's home folder and library.
 */
#include "library/AssetFiles.h"
#include "library/DependencyIndex.h"
#include "library/LibraryFiles.h"
#include "support/FileFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using tamzo::test::makeKit;
using tamzo::test::makeSequence;

class AssetFiles : public tamzo::test::LibraryTest
{
protected:
    // Tests compare files with this text exactly, line endings included. The tree must be valid:
    // createXml gives null for an invalid one, and the result is dereferenced at once.
    static juce::String expectedText (const juce::ValueTree& tree)
    {
        return tree.createXml()->toString();
    }

    // Every file left in a folder, hidden ones included.
    static juce::StringArray filesIn (const juce::File& folder)
    {
        // Names are sorted so that a joined comparison does not depend on directory order.
        // Subfolders are not entered: the first test expects just kit.tamzokit here although a/b/c
        // holds a file.
        juce::StringArray names;
        for (const auto& file : tamzo::files::listFiles (folder, {}, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    static juce::StringArray entriesIn (const juce::File& folder) { return tamzo::test::entriesIn (folder); }

    static void touch (const juce::File& file)
    {
        // Without O_TRUNC an existing file keeps its content. A new one stays empty, which is
        // enough to occupy a name.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
};

using tamzo::test::FileSizeLimit;

TEST_F (AssetFiles, WritesReplaceTheTargetWholeOrFailWithTheStepThatFailed)
{
    const auto folder = home.folder().getChildFile ("lib");
    const auto kit = makeKit ("user-kit-1", 0.5, "Big Room");

    // A new nested folder.
    const auto nested = folder.getChildFile ("a/b/c/Big-Room.tamzokit");
    ASSERT_TRUE (tamzo::presets::writeXmlAtomically (kit, nested).wasOk());
    EXPECT_EQ (nested.loadFileAsString(), expectedText (kit));

    // A longer old file leaves no rest behind.
    const auto target = folder.getChildFile ("kit.tamzokit");
    // The old text is 4 x 20000 = 80000 bytes, far longer than the new document, so a write in
    // place without truncation would leave a tail and fail the comparison.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old ", 20000)));
    const auto small = makeSequence ("s", 96.0, "S");
    ASSERT_TRUE (tamzo::presets::writeXmlAtomically (small, target).wasOk());
    EXPECT_EQ (target.loadFileAsString(), expectedText (small));

    // Every document starts with the declaration and ends its lines with "\r\n".
    for (const auto& file : { nested, target })
    {
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        // Once each "\r\n" pair is removed, a "\n" that is still found must have stood alone; -1
        // means there was none.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
        EXPECT_GT (text.indexOf ("\r\n"), 0);
    }

    const auto before = target.loadFileAsString();
    // The rows fail at three successive steps: serialising, creating the parent folder, and moving
    // into place. In the second the parent is target itself, a regular file, so the message names
    // target and not x.tamzokit. The third aims at "a", the folder made by the nested write above.
    const struct
    {
        const char* what;
        juce::ValueTree tree;
        juce::File file;
        juce::String message;
    } failures[] = {
        { "invalid tree", {}, folder.getChildFile ("none.tamzokit"), "Could not serialise preset state." },
        { "folder under a file", kit, target.getChildFile ("x.tamzokit"),
          "Could not create preset directory: " + target.getFullPathName() },
        { "folder in place of the target", kit, folder.getChildFile ("a"),
          "Could not atomically replace preset file: " + folder.getChildFile ("a").getFullPathName() },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (tamzo::presets::writeXmlAtomically (c.tree, c.file).getErrorMessage(), c.message);
    }
    EXPECT_FALSE (folder.getChildFile ("none.tamzokit").exists());
    EXPECT_TRUE (folder.getChildFile ("a/b/c").isDirectory());
    EXPECT_EQ (filesIn (folder).joinIntoString ("|"), "kit.tamzokit");

    // Nothing can be written: the target keeps its bytes and no temporary file stays.
    {
        // The limit object lives only inside this block, so the reads and listings after it run
        // without it. The message differs from the one for a read-only folder below by its hint
        // about a full disk.
        const FileSizeLimit fullDisk (16);
        EXPECT_EQ (tamzo::presets::writeXmlAtomically (kit, target).getErrorMessage(),
                   "Could not write temporary preset file: " + target.getFullPathName() + " (the disk may be full)");
    }
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_EQ (filesIn (folder).joinIntoString ("|"), "kit.tamzokit");

    // A folder without write permission does the same, where permissions apply.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    // Root passes access() whatever the mode bits say, and its write would succeed, so the checks
    // are skipped there. Mode 0555 still lets others list and read the folder, which the checks
    // inside need.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        EXPECT_EQ (tamzo::presets::writeXmlAtomically (kit, target).getErrorMessage(),
                   "Could not write temporary preset file: " + target.getFullPathName());
        EXPECT_EQ (target.loadFileAsString(), before);
        EXPECT_EQ (filesIn (folder).joinIntoString ("|"), "kit.tamzokit");
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

TEST_F (AssetFiles, AWriteThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink)
{
    const auto library = home.folder().getChildFile ("lib");
    const auto elsewhere = home.folder().getChildFile ("my own kits");
    ASSERT_TRUE (library.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto kit = makeKit ("user-kit-1", 0.5, "Big Room");
    // The link stores the target text as given, so a relative one counts from the folder that
    // holds the link. A failed ASSERT leaves only this lambda, not the test, which goes on marked
    // as failed.
    const auto linkTo = [] (const juce::File& link, const juce::String& target)
    { ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0); };

    const auto real = elsewhere.getChildFile ("Big-Room.tamzokit");
    const auto absolute = library.getChildFile ("absolute.tamzokit");
    const auto relative = library.getChildFile ("relative.tamzokit");
    const auto chained = library.getChildFile ("chained.tamzokit");
    const auto dangling = library.getChildFile ("dangling.tamzokit");
    linkTo (absolute, real.getFullPathName());
    linkTo (relative, "../my own kits/Big-Room.tamzokit");
    // This takes two hops: chained leads to relative in the same folder, and that leads to
    // Big-Room.tamzokit in the other. A writer that followed one link only would replace
    // relative.tamzokit and break the check that links stay.
    linkTo (chained, "relative.tamzokit");
    linkTo (dangling, elsewhere.getChildFile ("New.tamzokit").getFullPathName());

    // Each row pairs the link that is written through with the file that must receive the bytes.
    // Every row but the dangling one ends at the same real file. The callbacks reduce the
    // different result types to true for success.
    const struct
    {
        const char* what;
        juce::File link, real;
        std::function<bool (const juce::File&, const juce::ValueTree&)> write;
    } cases[] = {
        { "preset document, absolute link", absolute, real,
          [] (const juce::File& f, const juce::ValueTree& tree) { return tamzo::presets::writeXmlAtomically (tree, f).wasOk(); } },
        { "preset document, relative link", relative, real,
          [] (const juce::File& f, const juce::ValueTree& tree) { return tamzo::presets::writeXmlAtomically (tree, f).wasOk(); } },
        { "preset document, link to a link", chained, real,
          [] (const juce::File& f, const juce::ValueTree& tree) { return tamzo::presets::writeXmlAtomically (tree, f).wasOk(); } },
        { "preset document, link to a file not yet there", dangling, elsewhere.getChildFile ("New.tamzokit"),
          [] (const juce::File& f, const juce::ValueTree& tree) { return tamzo::presets::writeXmlAtomically (tree, f).wasOk(); } },
        { "copied file", absolute, real,
          [&] (const juce::File& f, const juce::ValueTree& tree)
          {
              const auto source = home.folder().getChildFile ("source.tamzokit");
              return tamzo::presets::writeXmlAtomically (tree, source).wasOk()
                     && tamzo::presets::copyFileAtomically (source, f);
          } },
        { "verified write", absolute, real,
          [] (const juce::File& f, const juce::ValueTree& tree)
          {
              // The text is captured by reference, which holds because the fill runs before
              // writeFileVerified returns. The check accepts anything here; the loop below
              // compares the bytes itself.
              const auto text = expectedText (tree);
              return tamzo::presets::writeFileVerified (
                         f, [&text] (const juce::File& t) { return t.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
                         [] (const juce::File&) { return true; })
                     == tamzo::presets::WriteFailure::none;
          } },
    };

    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new number each round makes the documents differ, "Take 1", then "Take 2" and so on.
        // Rows share a real file, so without this a writer that did nothing could pass on the
        // bytes left by the row before.
        const auto tree = makeKit ("k", 0.5, "Take " + juce::String (++round));
        ASSERT_TRUE (c.write (c.link, tree));
        EXPECT_TRUE (c.link.isSymbolicLink()) << "the link stays";
        EXPECT_TRUE (c.real.existsAsFile());
        EXPECT_FALSE (c.real.isSymbolicLink());
        EXPECT_EQ (c.real.loadFileAsString(), expectedText (tree));
        EXPECT_EQ (entriesIn (library).joinIntoString ("|"), "absolute.tamzokit|chained.tamzokit|dangling.tamzokit|relative.tamzokit")
            << "no temporary file stays beside the link";
    }
    EXPECT_EQ (entriesIn (elsewhere).joinIntoString ("|"), "Big-Room.tamzokit|New.tamzokit") << "nor beside the file it leads to";

    // A folder, a link to a folder and a link loop are never replaced, by any writer.
    const auto folder = library.getChildFile ("folder.tamzokit");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto toFolder = library.getChildFile ("to-folder.tamzokit");
    linkTo (toFolder, "folder.tamzokit");
    const auto loop = library.getChildFile ("loop.tamzokit");
    linkTo (loop, "loop.tamzokit");
    // The "copied file" row left this source behind, so the copies below have something to read
    // and their refusal comes from the target, not from a missing source.
    const auto source = home.folder().getChildFile ("source.tamzokit");
    for (const auto& blocked : { folder, toFolder, loop })
    {
        SCOPED_TRACE (blocked.getFileName());
        EXPECT_EQ (tamzo::presets::writeXmlAtomically (kit, blocked).getErrorMessage(),
                   "Could not atomically replace preset file: " + blocked.getFullPathName());
        EXPECT_FALSE (tamzo::presets::copyFileAtomically (source, blocked));
        // The fill claims success without writing and the check accepts anything, so the result
        // can only come from how the target itself is judged. The link to a folder and the loop
        // give the same code as a plain folder.
        EXPECT_EQ (tamzo::presets::writeFileVerified (blocked, [] (const juce::File&) { return true; }, [] (const juce::File&) { return true; }),
                   tamzo::presets::WriteFailure::targetIsFolder);
    }
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (toFolder.isSymbolicLink());
    EXPECT_TRUE (loop.isSymbolicLink());
    // Seven is the four file links from the start plus folder, to-folder and loop.
    EXPECT_EQ (entriesIn (library).size(), 7) << "no temporary file stays";
}

// The three writers, each writing `text` to `target`; true when it says it did.
struct Writer
{
    const char* what;
    // scratch must be an existing folder. Only the copying writer uses it, for a file named
    // "source" that it leaves there; a test that compares folder listings has to delete that file.
    std::function<bool (const juce::File& target, const juce::String& text, const juce::File& scratch)> write;
};

// The first writer puts the text into an XML property while the other two store it bare, so tests
// that run all three look for the text inside the file instead of comparing the whole content.
const Writer writers[] = {
    { "preset document",
      [] (const juce::File& target, const juce::String& text, const juce::File&)
      {
          juce::ValueTree tree ("PLOVEKState");
          tree.setProperty ("presetName", text, nullptr);
          return tamzo::presets::writeXmlAtomically (tree, target).wasOk();
      } },
    { "copied file",
      [] (const juce::File& target, const juce::String& text, const juce::File& scratch)
      {
          const auto source = scratch.getChildFile ("source");
          return source.replaceWithText (text) && tamzo::presets::copyFileAtomically (source, target);
      } },
    { "verified write",
      [] (const juce::File& target, const juce::String& text, const juce::File&)
      {
          return tamzo::presets::writeFileVerified (
                     target, [&text] (const juce::File& t) { return t.replaceWithText (text); },
                     [&text] (const juce::File& t) { return tamzo::presets::fileHoldsExactly (t, text.toRawUTF8(), text.getNumBytesAsUTF8()); })
                 == tamzo::presets::WriteFailure::none;
      } },
};

TEST_F (AssetFiles, AWriteThroughALinkedFolderLandsWhereTheSystemResolvesTheLinks)
{
    // User/Linked leads to real/Presets, whose links count from real/Presets, not from User/Linked.
    const auto root = home.folder().getChildFile ("links");
    const auto user = root.getChildFile ("User");
    const auto real = root.getChildFile ("real");
    for (const auto* folder : { "User/Shared", "User/Hop", "real/Presets", "real/Shared", "real/Hop", "scratch" })
        ASSERT_TRUE (root.getChildFile (folder).createDirectory().wasOk());
    const auto linkTo = [] (const juce::File& link, const char* target)
    { ASSERT_EQ (::symlink (target, link.getFullPathName().toRawUTF8()), 0); };

    // User/Linked/Song.tamzopreset is really real/Presets/Song.tamzopreset, and its "../Shared"
    // therefore means real/Shared. Joined to the path as written, User/Linked/../Shared would give
    // User/Shared, where a decoy waits.
    linkTo (user.getChildFile ("Linked"), "../real/Presets");
    linkTo (real.getChildFile ("Presets/Song.tamzopreset"), "../Shared/Song.tamzopreset");
    linkTo (real.getChildFile ("Presets/Chain.tamzopreset"), "../Hop/Middle.tamzopreset");
    linkTo (real.getChildFile ("Hop/Middle.tamzopreset"), "../Shared/Song.tamzopreset");
    linkTo (real.getChildFile ("Presets/Deeper"), "../Hop");
    // The longest route: User/Linked/Deeper is real/Hop, Up leads to real/Presets/Chain, that to
    // real/Hop/Middle, and that to real/Shared/Song. Two folder links and three file links end at
    // the same song as the shorter names.
    linkTo (real.getChildFile ("Hop/Up.tamzopreset"), "../Presets/Chain.tamzopreset");

    // Where joining link text onto the path as written would land: the user's own, unrelated files.
    const auto song = real.getChildFile ("Shared/Song.tamzopreset");
    // User/Presets is not among the folders made above, so the third decoy has no parent and is
    // never written. The loops test for this, and the comparison of entries would show a file
    // created there.
    const juce::File decoys[] = { user.getChildFile ("Shared/Song.tamzopreset"), user.getChildFile ("Hop/Middle.tamzopreset"),
                                  user.getChildFile ("Presets/Chain.tamzopreset") };
    ASSERT_TRUE (song.replaceWithText ("old song"));
    for (const auto& decoy : decoys)
        if (decoy.getParentDirectory().isDirectory())
        {
            ASSERT_TRUE (decoy.replaceWithText ("unrelated"));
        }

    // The iterator does not descend into linked folders by default, so nothing is listed twice
    // through User/Linked. The " link" mark makes the string change when a regular file takes a
    // link's place under the same name. File contents are not covered, which is why the decoys are
    // read separately.
    const auto everyEntry = [&root]
    {
        juce::StringArray entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (root.getFullPathName().toStdString()))
            entries.add (entry.path().string() + (entry.is_symlink() ? " link" : ""));
        entries.sort (false);
        return entries.joinIntoString ("\n");
    };
    const auto entriesBefore = everyEntry();

    const char* const throughLinks[] = { "User/Linked/Song.tamzopreset", "User/Linked/Chain.tamzopreset",
                                         "User/Linked/Deeper/Up.tamzopreset" };
    int round = 0;
    for (const auto& writer : writers)
        for (const auto* path : throughLinks)
        {
            SCOPED_TRACE (juce::String (writer.what) + ", " + path);
            const auto target = root.getChildFile (path);
            // This proves the links are set up as meant before a writer is blamed. canonical
            // resolves links in the whole path, so the equality also needs a home folder whose own
            // path contains none.
            ASSERT_EQ (juce::String (std::filesystem::canonical (target.getFullPathName().toStdString()).string()),
                       song.getFullPathName()) << "the system resolves the name to the shared song";

            const auto text = "take " + juce::String (++round);
            ASSERT_TRUE (writer.write (target, text, root.getChildFile ("scratch")));
            EXPECT_TRUE (song.loadFileAsString().contains (text)) << "the file the system resolves receives the save";
            EXPECT_TRUE (target.loadFileAsString().contains (text)) << "and a load through the name reads it";
            for (const auto& decoy : decoys)
                if (decoy.existsAsFile())
                {
                    EXPECT_EQ (decoy.loadFileAsString(), "unrelated") << decoy.getFullPathName();
                }
            // The copying writer leaves its source here, and the listing taken before the loop
            // does not have it. The other writers make no such file, and deleting a missing one
            // does no harm.
            root.getChildFile ("scratch/source").deleteFile();
            EXPECT_EQ (everyEntry(), entriesBefore) << "every link stays, and no file is added";
        }

    // A folder made by the save itself, behind the linked folder.
    ASSERT_TRUE (tamzo::presets::writeXmlAtomically (makeKit ("k", 0.5, "Fresh"), user.getChildFile ("Linked/New/Fresh.tamzokit")).wasOk());
    EXPECT_TRUE (real.getChildFile ("Presets/New/Fresh.tamzokit").loadFileAsString().contains ("Fresh"));
    EXPECT_TRUE (user.getChildFile ("Linked").isSymbolicLink());
}

TEST_F (AssetFiles, AReplacedFileKeepsItsPermissionsAndOwnerAndAHardLinkedOneIsLeftWhole)
{
    const auto folder = home.folder().getChildFile ("modes");
    ASSERT_TRUE (folder.getChildFile ("scratch").createDirectory().wasOk());
    const auto target = folder.getChildFile ("Mine.tamzokit");
    // JUCE returns the path by reference, so this pointer leads into target's own string and is
    // good for as long as target lives.
    const auto path = target.getFullPathName().toRawUTF8();
    const auto statusOf = [] (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info;
    };

    // Root may hand a file to anyone: then the owner is checked too.
    const bool mayGiveAway = ::geteuid() == 0;
    // Mode 0444 is here because replacing a file by a rename needs write permission on the folder,
    // not on the file. A read-only document is thus replaced as well, and must come out read-only
    // again.
    for (const auto& writer : writers)
        for (const mode_t mode : { 0600u, 0640u, 0660u, 0444u })
        {
            // The mode is spelled in octal digits for the trace: 0640 is 416, and 416 / 64 = 6,
            // 416 / 8 % 8 = 4, 416 % 8 = 0 give "640".
            SCOPED_TRACE (juce::String (writer.what) + ", mode " + juce::String (std::to_string (mode / 64) + std::to_string (mode / 8 % 8) + std::to_string (mode % 8)));
            ASSERT_TRUE (target.replaceWithText ("old"));
            ASSERT_EQ (::chmod (path, mode), 0);
            if (mayGiveAway)
            {
                // Both ids differ from root's 0, so a replacement that simply kept the owner of
                // the writing process would fail the comparisons below. Without root the file
                // already belongs to the user running the test.
                ASSERT_EQ (::chown (path, 4321, 4322), 0);
            }
            const auto before = statusOf (target);

            ASSERT_TRUE (writer.write (target, "new content", folder.getChildFile ("scratch")));
            const auto after = statusOf (target);
            // A rename brings in the temporary file's inode, while rewriting in place would keep
            // the old one. The mode and owner checks mean something only because the file is a new
            // one.
            EXPECT_NE (after.st_ino, before.st_ino) << "the file was replaced, not rewritten";
            EXPECT_TRUE (target.loadFileAsString().contains ("new content"));
            EXPECT_EQ (after.st_mode & 07777, mode);
            EXPECT_EQ (after.st_uid, before.st_uid);
            EXPECT_EQ (after.st_gid, before.st_gid);
            ASSERT_EQ (::chmod (path, 0644), 0);
            target.deleteFile();
        }

    // The bytes of a private file are private while they are written, too.
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (path, 0600), 0);
    // It starts with bits set, so a fill that is never called fails the check for 0. The mask 0077
    // keeps the group and other bits and drops the owner's.
    mode_t whileFilling = 0777;
    EXPECT_EQ (tamzo::presets::writeFileVerified (
                   target, [&] (const juce::File& t) { whileFilling = statusOf (t).st_mode & 0077; return t.replaceWithText ("private"); },
                   [] (const juce::File&) { return true; }),
               tamzo::presets::WriteFailure::none);
    EXPECT_EQ (whileFilling, 0u) << "no one else may read the temporary file";

    // A file with a second name is refused by every writer: a replacement would leave the other name
    // with the old content. Both names keep it.
    const auto other = folder.getChildFile ("Other name.tamzokit");
    ASSERT_TRUE (target.replaceWithText ("shared old"));
    ASSERT_EQ (::link (path, other.getFullPathName().toRawUTF8()), 0);
    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.what);
        EXPECT_FALSE (writer.write (target, "new", folder.getChildFile ("scratch")));
        EXPECT_EQ (target.loadFileAsString(), "shared old");
        EXPECT_EQ (other.loadFileAsString(), "shared old");
        // Equal inodes show that both names still lead to one file. A replaced target would have
        // an inode of its own.
        EXPECT_EQ (statusOf (target).st_ino, statusOf (other).st_ino);
    }
    EXPECT_EQ (tamzo::presets::writeXmlAtomically (makeKit ("k", 0.5), target).getErrorMessage(),
               "Could not replace preset file: " + target.getFullPathName()
                   + " (the file also has another name, a hard link, which would keep the old content; save it under a new name instead)");
    // With a fill and a check that cannot fail, the refusal comes from the second name alone.
    // writeXmlAtomically puts the same case into words for the user, as checked just above.
    EXPECT_EQ (tamzo::presets::writeFileVerified (target, [] (const juce::File&) { return true; }, [] (const juce::File&) { return true; }),
               tamzo::presets::WriteFailure::hasOtherNames);
    EXPECT_EQ (filesIn (folder).joinIntoString ("|"), "Mine.tamzokit|Other name.tamzokit") << "no temporary file stays";
}

TEST_F (AssetFiles, AVerifiedWriteMovesOnlyTheFileThatHoldsWhatWasMeant)
{
    using Failure = tamzo::presets::WriteFailure;
    const auto folder = home.folder().getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto target = folder.getChildFile ("song.mid");
    // 8 x 625 = 5000 bytes against the 12 of "the new song", so a partial or direct write over the
    // target would be plain to see.
    const juce::String earlier = juce::String::repeatedString ("earlier ", 625);
    ASSERT_TRUE (target.replaceWithText (earlier));
    const juce::String meant ("the new song");

    const auto writeMeant = [&meant] (const juce::File& t) { return t.replaceWithText (meant); };
    const auto holdsMeant = [&meant] (const juce::File& t)
    { return tamzo::presets::fileHoldsExactly (t, meant.toRawUTF8(), meant.getNumBytesAsUTF8()); };

    // The wrong contents have 11, 12 and 13 bytes against the 12 meant. The upper-case one has the
    // right length, so a check of size alone would let it through. The last two rows use a fill
    // and a check that would succeed, so the target's place decides. A missing folder is an error
    // here, while writeXmlAtomically creates it.
    const struct
    {
        const char* what;
        juce::File target;
        std::function<bool (const juce::File&)> fill, check;
        Failure expected;
    } failures[] = {
        { "the fill fails", target, [] (const juce::File&) { return false; }, holdsMeant, Failure::notFilled },
        { "a byte short", target, [&meant] (const juce::File& t) { return t.replaceWithText (meant.dropLastCharacters (1)); }, holdsMeant,
          Failure::notAsMeant },
        { "a byte changed", target, [&meant] (const juce::File& t) { return t.replaceWithText (meant.toUpperCase()); }, holdsMeant,
          Failure::notAsMeant },
        { "a byte more", target, [&meant] (const juce::File& t) { return t.replaceWithText (meant + "!"); }, holdsMeant,
          Failure::notAsMeant },
        { "the folder is gone", folder.getChildFile ("gone/song.mid"), writeMeant, holdsMeant, Failure::noTemporary },
        { "a folder stands there", folder, writeMeant, holdsMeant, Failure::targetIsFolder },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (tamzo::presets::writeFileVerified (c.target, c.fill, c.check), c.expected);
        // The old file and the listing are checked even for rows aimed elsewhere. The listing also
        // shows that a rejected temporary file was removed.
        EXPECT_EQ (target.loadFileAsString(), earlier);
        EXPECT_EQ (filesIn (folder).joinIntoString ("|"), "song.mid");
    }

    EXPECT_EQ (tamzo::presets::writeFileVerified (target, writeMeant, holdsMeant), Failure::none);
    EXPECT_EQ (target.loadFileAsString(), meant);
    EXPECT_EQ (filesIn (folder).joinIntoString ("|"), "song.mid");
}

TEST_F (AssetFiles, AWriteStoppedBeforeTheMoveLeavesNothingAScanTakesForADocument)
{
    const auto kits = manager.getUserPresetDirectory (Type::Kit);
    const auto target = kits.getChildFile ("Big-Room.tamzokit");
    ASSERT_TRUE (tamzo::presets::writeXmlAtomically (makeKit ("user-kit-1", 0.5, "Old"), target).wasOk());

    juce::File leftover;
    // Called on its own, writeTemporaryXml leaves its file in place and hands back the name, which
    // is the state of a save that stopped before the move. The leftover holds a complete document
    // with the same id as the finished kit, so only its name can keep a scan from taking it.
    ASSERT_TRUE (tamzo::presets::writeTemporaryXml (makeKit ("user-kit-1", 0.5, "New"), target, leftover).wasOk());
    const auto patch = makePatch ("P", 0.1, "user-kit-1");
    juce::File patchLeftover;
    ASSERT_TRUE (tamzo::presets::writeTemporaryXml (patch, manager.getUserPresetDirectory (Type::Patch).getChildFile ("P.tamzopreset"),
                                                    patchLeftover).wasOk());

    ASSERT_TRUE (leftover.existsAsFile());
    EXPECT_TRUE (leftover.isHidden());
    EXPECT_EQ (leftover.getParentDirectory(), kits);
    EXPECT_TRUE (leftover.loadFileAsString().contains ("\"New\""));

    const juce::StringArray libraryExtensions { ".tamzopreset", ".tamzokit", ".tamzoseq", ".tamzopattern",
                                                ".drum", ".tamzodrum", ".tamzovoice" };
    EXPECT_FALSE (tamzo::files::hasExtension (leftover, libraryExtensions));
    EXPECT_FALSE (tamzo::files::hasExtension (patchLeftover, libraryExtensions));
    // By now the test has written one finished kit and two temporary files; a count of 1 leaves
    // both temporaries out.
    EXPECT_EQ (tamzo::files::listFiles (manager.getUserPresetDirectory (Type::Patch), libraryExtensions).size(), 1u);

    int reported = 0;
    // The callback counts the documents that the index build reports. If the leftover were read as
    // a kit, the count would rise and the id could resolve to "New" instead of "Old".
    const auto index = manager.buildLibraryAssetIndex ({}, {}, [&reported] (Type, const juce::File&, const juce::ValueTree&) { ++reported; });
    EXPECT_EQ (reported, 1);
    EXPECT_EQ (index.find (Type::Kit, "user-kit-1")["presetName"].toString(), "Old");
    juce::File found;
    EXPECT_EQ (manager.findAssetState (Type::Kit, "user-kit-1", &found)["presetName"].toString(), "Old");
    EXPECT_EQ (found, target);
    // The unfinished patch was made with this kit's id, so counting it as a patch would give 1.
    EXPECT_EQ (manager.buildDependencyIndex().otherPatchCountForKit ("user-kit-1", {}), 0);

    // The next write to the target goes through, and the leftover is not the program's to delete.
    ASSERT_TRUE (tamzo::presets::writeXmlAtomically (makeKit ("user-kit-1", 0.5, "Newer"), target).wasOk());
    EXPECT_TRUE (target.loadFileAsString().contains ("\"Newer\""));
    EXPECT_TRUE (leftover.existsAsFile());
}

TEST_F (AssetFiles, NewAssetsGetTheFirstFreeNumberedNameThenATag)
{
    const auto kits = manager.getUserPresetDirectory (Type::Kit);
    const auto named = [&] (const char* file) { return kits.getChildFile (file); };

    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Kit, "Big Room", -1), named ("Big-Room.tamzokit"));
    touch (named ("Big-Room.tamzokit"));
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Kit, "Big Room", -1), named ("Big-Room 2.tamzokit"));
    touch (named ("Big-Room 3.tamzokit"));
    // With the plain name and 3 taken the answer is still 2: the search takes the first gap, not
    // the highest number plus one. Asking creates no file, so the same name comes back until
    // something occupies it.
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Kit, "Big Room", -1), named ("Big-Room 2.tamzokit"));
    touch (named ("Big-Room 2.tamzokit"));
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Kit, "  Big Room ", -1), named ("Big-Room 4.tamzokit"));

    // Together with the plain name, 2 and 3 from above, this takes every number up to 9999. The
    // next request then has to fall back to a tag.
    for (int number = 4; number <= 9999; ++number)
        touch (kits.getChildFile ("Big-Room " + juce::String (number) + ".tamzokit"));
    const auto tagged = manager.makeUniqueAssetFile (Type::Kit, "Big Room", -1);
    EXPECT_EQ (tagged.getParentDirectory(), kits);
    const auto stem = tagged.getFileNameWithoutExtension();
    EXPECT_TRUE (stem.startsWith ("Big-Room "));
    // Spaces in the asset name became dashes, so the first space in the stem is the one before the
    // tag, and what follows is exactly eight hexadecimal digits.
    EXPECT_EQ (stem.fromFirstOccurrenceOf (" ", false, false).length(), 8);
    EXPECT_TRUE (stem.fromFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (tagged.getFileExtension(), ".tamzokit");

    // A folder of that name is not a file: it is handed back, and the write will say it failed.
    ASSERT_TRUE (named ("Deep.tamzokit").createDirectory().wasOk());
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Kit, "Deep", -1), named ("Deep.tamzokit"));

    {
        // The block releases the lock before the manager is called. A juce::SpinLock is not
        // re-entrant, so a callee that took it again on this thread would spin forever.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->presetName = "Bright Room";
    }
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Sequence, {}, -1),
               manager.getUserPresetDirectory (Type::Sequence).getChildFile ("Bright-Room.tamzoseq"));
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Drum, "808 HH OPEN", 3),
               manager.getDrumPresetDirectory (3).getChildFile ("808-HH-OPEN.drum"));
    // An empty name falls back to the processor's preset name. For a drum the name of its slot is
    // added, here "Kick" for slot 0, while the named drum above gets no such ending. The slot also
    // picks the folder; types without slots are asked with -1.
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Drum, {}, 0),
               manager.getDrumPresetDirectory (0).getChildFile ("Bright-Room-Kick.drum"));
    touch (manager.getUserPresetDirectory (Type::Patch).getChildFile ("Bright-Room.tamzopreset"));
    EXPECT_EQ (manager.makeUniqueAssetFile (Type::Patch, "Bright Room", -1),
               manager.getUserPresetDirectory (Type::Patch).getChildFile ("Bright-Room 2.tamzopreset"));
}
} // namespace
