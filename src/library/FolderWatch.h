#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <utility>

namespace tamzo::files
{
// Tells which names in a few watched folders changed since it was last asked, so that a folder of
// thousands of files need not be listed again to learn that nothing in it changed. Only a folder's
// own entries are watched: what happens inside its subfolders, or behind a link, is not reported,
// and neither is a write through another hard link of a file, nor a folder above moving.
//
// Threads: one at a time (its owner locks).
class FolderWatch
{
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;

    // Starts watching `folder` (again); false when it cannot be watched, or when what it would
    // report could not be trusted: on a network or user-space file system, a change made from
    // another machine, or by the server, is never reported here.
    bool watch (const juce::File& folder);

    // True while `folder`'s path still leads to the folder watched under it. A folder above it
    // moved or replaced, or a link on the way pointed elsewhere, sends the watched folder nothing:
    // only a look at the path tells. One status look, no listing.
    bool stillWatches (const juce::String& folderPath) const;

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
    // A folder as the file system names it: the same pair means the same folder.
    using FolderIdentity = std::pair<juce::uint64, juce::uint64>;

    void forget (int watchDescriptor);

    int descriptor = -1;
    std::map<int, juce::String> folders;                // by watch descriptor
    std::map<juce::String, FolderIdentity> identities;  // of each watched folder, by its path
};
} // namespace tamzo::files
