/*
 * Checks how folders are listed and files told apart, on real files, pipes and symbolic links in a
 * temporary home. The tests build a small tree, mostly under lib, and compare the listing as one
 * sorted string. The rules for links are the heart of it: a linked folder is entered only if it
 * holds matching documents itself, loops end, and a folder passed over through a link can still be
 * listed at its real place.
 */
#include "library/LibraryFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class LibraryFiles : public tamzo::test::ProcessorTest
{
protected:
    juce::File make (const juce::String& relative)
    {
        auto file = home.folder().getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("x"));
        return file;
    }

    // Sorts without regard to case, so the result does not depend on the order in which the file
    // system returns the entries.
    juce::String relativeNames (const std::vector<juce::File>& files) const
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (home.folder().getChildFile ("lib")));
        names.sort (true);
        return names.joinIntoString ("|");
    }

    // Makes an absolute link, with both paths given relative to the home folder. The loop tests
    // call symlink themselves because they need relative targets.
    void link (const juce::String& target, const juce::String& at) const
    {
        const auto file = home.folder().getChildFile (at);
        file.getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (home.folder().getChildFile (target).getFullPathName().toRawUTF8(),
                              file.getFullPathName().toRawUTF8()),
                   0);
    }
};

TEST_F (LibraryFiles, ListsMatchingRegularFilesIgnoringExtensionCaseAndIncludingHiddenOnes)
{
    make ("lib/a.tamzokit");
    make ("lib/B.TAMZOKIT");
    make ("lib/.hidden.tamzokit");
    make ("lib/sub/deeper/c.TamzoKit");
    make ("lib/notes.txt");
    // A folder whose name matches the extension must not be listed as a file.
    home.folder().getChildFile ("lib/folder.tamzokit").createDirectory();

    const auto root = home.folder().getChildFile ("lib");
    EXPECT_EQ (relativeNames (tamzo::files::listFiles (root, { ".tamzokit" })),
               juce::String (".hidden.tamzokit|a.tamzokit|B.TAMZOKIT|sub/deeper/c.TamzoKit"));
    EXPECT_EQ (relativeNames (tamzo::files::listFiles (root, { ".tamzokit" }, false)),
               juce::String (".hidden.tamzokit|a.tamzokit|B.TAMZOKIT"));
    // An empty list of extensions lets all files through: the four kits and notes.txt make five,
    // and the folder does not count.
    EXPECT_EQ (tamzo::files::listFiles (root, {}).size(), 5u);
    EXPECT_TRUE (tamzo::files::listFiles (home.folder().getChildFile ("missing"), {}).empty());
}

TEST_F (LibraryFiles, ANameIsNeverReadAsAPath)
{
    // Names the framework would take for a path of their own when joined to a folder.
    const auto folder = home.folder().getChildFile ("lib");
    for (const char* name : { "~home.tamzokit", "back\\slash.tamzokit" })
    {
        // The path is put together as text and used unchecked, so the file really gets this name
        // on disk.
        const auto path = folder.getFullPathName() + "/" + name;
        folder.createDirectory();
        EXPECT_TRUE (juce::File::createFileWithoutCheckingPath (path).replaceWithText ("x"));
    }

    const auto listed = tamzo::files::listFilesWithStamps (folder, { ".tamzokit" });
    ASSERT_EQ (listed.size(), 2u);
    for (const auto& [file, stamp] : listed)
    {
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
        // Taking the stamp again from the listed file proves that its path still leads to the file
        // that was found.
        EXPECT_EQ (tamzo::files::regularFileStamp (file), stamp) << file.getFullPathName();
    }
}

TEST_F (LibraryFiles, ALinkLoopEndsAndEachRealFileIsListedOnce)
{
    make ("lib/one.tamzopreset");
    make ("lib/sub/two.tamzopreset");
    const auto root = home.folder().getChildFile ("lib");
    ASSERT_EQ (::symlink (".", root.getChildFile ("self").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", root.getChildFile ("sub/up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (".", root.getChildFile ("again").getFullPathName().toRawUTF8()), 0);

    const auto files = tamzo::files::listFiles (root, { ".tamzopreset" });
    EXPECT_EQ (files.size(), 2u);
}

TEST_F (LibraryFiles, SameFileFollowsTheFileSystemNotTheSpelling)
{
    // The two names differ only in case, so the test needs a file system that tells them apart.
    const auto upper = make ("lib/ZERO.tamzopreset");
    const auto lower = make ("lib/zero.tamzopreset");
    const auto root = home.folder().getChildFile ("lib");
    ASSERT_EQ (::symlink ("ZERO.tamzopreset", root.getChildFile ("link.tamzopreset").getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (tamzo::files::isSameFile (upper, lower));
    EXPECT_TRUE (tamzo::files::isSameFile (upper, root.getChildFile ("link.tamzopreset")));
    EXPECT_TRUE (tamzo::files::isSameFile (upper, root.getChildFile ("sub/../ZERO.tamzopreset")));
    // Neither file exists, so there is nothing on disk to compare and the spelling decides: the
    // same path is the same file, another case is not.
    EXPECT_TRUE (tamzo::files::isSameFile (root.getChildFile ("new.tamzopreset"), root.getChildFile ("new.tamzopreset")));
    EXPECT_FALSE (tamzo::files::isSameFile (root.getChildFile ("new.tamzopreset"), root.getChildFile ("NEW.tamzopreset")));
}

TEST_F (LibraryFiles, OnlyRegularFilesCountAsFiles)
{
    const auto file = make ("lib/a.tamzopreset");
    const auto fifo = home.folder().getChildFile ("lib/fifo.tamzopreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (tamzo::files::isRegularFile (file));
    EXPECT_FALSE (tamzo::files::isRegularFile (fifo));
    EXPECT_FALSE (tamzo::files::isRegularFile (file.getParentDirectory()));
    EXPECT_EQ (tamzo::files::listFiles (file.getParentDirectory(), { ".tamzopreset" }).size(), 1u);
}


TEST_F (LibraryFiles, ALinkIntoAnUnrelatedTreeAddsNothingFromBelowItsFirstLevel)
{
    make ("lib/one.tamzopreset");
    // A few thousand files in folders of their own, some named like documents, as /usr holds.
    for (int f = 0; f < 20; ++f)
        for (int i = 0; i < 100; ++i)
            make ("usr/lib" + juce::String (f) + "/share/file" + juce::String (i) + (i % 10 == 0 ? ".tamzopreset" : ".so"));
    link ("usr", "lib/usr-link");
    // Points one level deeper than the first link, but lib3 also holds only a folder, share, and
    // no document itself.
    link ("usr/lib3", "lib/Drums/lib-link");

    const auto root = home.folder().getChildFile ("lib");
    EXPECT_EQ (relativeNames (tamzo::files::listFiles (root, { ".tamzopreset" })), juce::String ("one.tamzopreset"));
}

TEST_F (LibraryFiles, ALinkedFolderThatHoldsDocumentsIsListedWithWhatLiesBelowIt)
{
    make ("lib/one.tamzopreset");
    make ("shared/two.tamzopreset");
    make ("shared/Category/three.tamzopreset");
    make ("shared/Notes/read-me.txt");
    make ("shared/Notes/Deeper/four.tamzopreset");  // below a linked folder that holds none itself
    make ("categories/Only/five.tamzopreset");      // documents only one level further down
    link ("shared", "lib/shared");
    link ("categories", "lib/categories");
    // A link to a file is listed under its own name, even though its target is also listed through
    // the shared folder.
    link ("shared/two.tamzopreset", "lib/linked-file.tamzopreset");

    const auto root = home.folder().getChildFile ("lib");
    // Of the folders below shared, Category holds a document and is listed. Notes holds none, so
    // the walk stops there and four.tamzopreset stays out, just as five.tamzopreset does below
    // categories.
    EXPECT_EQ (relativeNames (tamzo::files::listFiles (root, { ".tamzopreset" })),
               juce::String ("linked-file.tamzopreset|one.tamzopreset|shared/Category/three.tamzopreset|shared/two.tamzopreset"));
}

TEST_F (LibraryFiles, AFolderPassedOverThroughALinkIsStillListedWhereItReallyLies)
{
    // Whichever way the directory orders them, the links are met before or after the real folder.
    make ("lib/real/Folder/Category/x.tamzopreset");
    for (auto* name : { "a-link", "m-link", "z-link" })
        link ("lib/real/Folder", juce::String ("lib/") + name);

    const auto root = home.folder().getChildFile ("lib");
    EXPECT_EQ (relativeNames (tamzo::files::listFiles (root, { ".tamzopreset" })),
               juce::String ("real/Folder/Category/x.tamzopreset"));
}
} // namespace
