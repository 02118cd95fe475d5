#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace tamzo::files
{
// Tells which names in a few watched folders changed since it was last asked, so that a folder of
// thousands of files need not be listed again to learn that nothing in it changed. Only a folder's
// own entries are watched: what happens inside its subfolders, or behind a link, is not reported.
//
// Threads: one at a time (its owner locks).
class FolderWatch
{
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;

    // Starts watching `folder` (again); false when it cannot be watched.
    bool watch (const juce::File& folder);

    struct Changes
    {
        bool lost = false;             // the folder itself went, moved, or reports overflowed
        std::set<juce::String> names;  // entries created, written, moved, removed or touched
        bool folderEntry = false;      // one of them is (or was) a folder
    };

    // What happened in each watched folder since the last call, by the folder's full path; a
    // folder where nothing happened is absent. Once a folder is lost it is no longer watched.
    std::map<juce::String, Changes> take();

private:
    int descriptor = -1;
    std::map<int, juce::String> folders;   // by watch descriptor
};
} // namespace tamzo::files
