#include "library/FolderWatch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class FolderWatch : public tamzo::test::ProcessorTest
{
protected:
    juce::File folder (const juce::String& relative) const
    {
        auto made = home.folder().getChildFile (relative);
        EXPECT_TRUE (made.createDirectory());
        return made;
    }

    tamzo::files::FolderWatch watch;
};

// What the system reports is trusted only where every change passes through this machine: a file
// system it cannot vouch for is not watched, and its folders are listed instead.
TEST_F (FolderWatch, OnlyFoldersOnALocalFileSystemAreWatched)
{
    EXPECT_TRUE (watch.watch (folder ("library")));
    EXPECT_FALSE (watch.watch (juce::File ("/proc")));
    EXPECT_FALSE (watch.watch (home.folder().getChildFile ("missing")));
    EXPECT_FALSE (watch.stillWatches (juce::File ("/proc").getFullPathName()));
}

// A folder above a watched one moving, or a link on the way pointing elsewhere, reports nothing to
// the watched folder; one look at the path tells that it no longer leads there.
TEST_F (FolderWatch, APathThatNoLongerLeadsToTheWatchedFolderIsNoLongerWatched)
{
    const auto above = folder ("above");
    const auto library = folder ("above/library");
    ASSERT_TRUE (watch.watch (library));
    EXPECT_TRUE (watch.stillWatches (library.getFullPathName()));

    const auto copy = home.folder().getChildFile ("copy");
    ASSERT_TRUE (above.copyDirectoryTo (copy));
    ASSERT_TRUE (above.moveFileTo (home.folder().getChildFile ("moved away")));
    ASSERT_TRUE (copy.moveFileTo (above));
    EXPECT_TRUE (watch.take().empty());
    EXPECT_FALSE (watch.stillWatches (library.getFullPathName()));
    ASSERT_TRUE (watch.watch (library));
    EXPECT_TRUE (watch.stillWatches (library.getFullPathName()));

    const auto link = home.folder().getChildFile ("link");
    const auto other = folder ("other");
    ASSERT_TRUE (library.createSymbolicLink (link, true));
    ASSERT_TRUE (watch.watch (link));
    EXPECT_TRUE (watch.stillWatches (link.getFullPathName()));
    ASSERT_TRUE (other.createSymbolicLink (link, true));
    EXPECT_FALSE (watch.stillWatches (link.getFullPathName()));
}
} // namespace
