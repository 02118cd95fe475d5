#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// File-system helpers shared by every scan of the library and of the folders the app lists at start.
// Folders come from the user: a symbolic link back to a parent must not make a scan endless, and a
// FIFO named like a preset must not make a read wait forever.
namespace tamzo::files
{
// How deep a recursive listing goes below its root; far beyond any real library.
constexpr int maxListingDepth = 32;

// The real folders a walk has entered, told apart by device and inode, so that a symbolic link back
// to one of them is not followed again.
class VisitedFolders
{
public:
    // True the first time for each existing folder (after following links); false for a folder met
    // before, and for anything that is not a folder.
    bool firstVisit (const juce::File& folder);

    // Takes back a visit that did not enter the folder after all.
    void forget (const juce::File& folder);

private:
    std::set<std::pair<juce::uint64, juce::uint64>> folders;
};

// Every regular file under `root` (recursively when asked) whose extension is one of `extensions`
// (with the dot, compared ignoring case; an empty list takes every file). Hidden files are included.
// Symbolic links are followed, but a folder already visited in this listing is never entered again,
// so each real file is listed once and a link loop ends. A folder whose path below `root` passes
// through a link is listed only when its own first level holds a wanted file, so that a link into
// an unrelated tree costs no more than reading that tree's first level. The order is the
// directory's own; callers sort as they need.
std::vector<juce::File> listFiles (const juce::File& root,
                                   const juce::StringArray& extensions,
                                   bool recursive = true,
                                   int maxDepth = maxListingDepth);

// What the file system says of a file without opening it. Two equal stamps mean the same file,
// neither written, replaced nor renamed in between (each of those changes its status-change
// time, which no program can set back).
struct FileStamp
{
    juce::int64 size = 0;
    juce::int64 modifiedNanoseconds = 0;
    juce::int64 changedNanoseconds = 0;
    juce::uint64 inode = 0;
    juce::uint64 device = 0;

    bool operator== (const FileStamp& other) const
    {
        return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds
            && changedNanoseconds == other.changedNanoseconds && inode == other.inode && device == other.device;
    }
    bool operator!= (const FileStamp& other) const { return ! operator== (other); }
};

// Where a listing went: whether all it could ever list lies in the own entries of the folders it
// read (no link on the way, no folder left unread at the depth bound, none it could not read), each
// of which was first handed to `beforeReading` (when set), whose false also says no.
struct ListingReach
{
    std::function<bool (const juce::File&)> beforeReading;
    bool onlyTheseFolders = true;
    // Listed files with another name somewhere: a write through that name shows in none of the
    // folders read.
    std::vector<juce::File> filesWithOtherNames;
};

// listFiles, with each file's stamp at the time it was listed (following links), in the same order.
std::vector<std::pair<juce::File, FileStamp>> listFilesWithStamps (const juce::File& root,
                                                                   const juce::StringArray& extensions,
                                                                   bool recursive = true,
                                                                   int maxDepth = maxListingDepth,
                                                                   ListingReach* reach = nullptr);

// The stamp of a regular file (following links); nothing for anything else. `hasOtherNames`, when
// given, says whether the file has more than one hard link.
std::optional<FileStamp> regularFileStamp (const juce::File& file, bool* hasOtherNames = nullptr);

// True when both name the same file system object (device and inode), following links; when either
// does not exist, when their full paths are equal. Case matters, as it does to the file system here.
bool isSameFile (const juce::File& a, const juce::File& b);

// True for a regular file (after following links): not a folder, FIFO, socket or device.
bool isRegularFile (const juce::File& file);

// The last modification time of a regular file (after following links) in milliseconds since 1970,
// to the file system's full precision: the framework rounds to whole seconds here, so a file
// rewritten within the second would look unchanged. Nothing for anything but a regular file.
std::optional<juce::int64> regularFileModificationTime (const juce::File& file);

// True for an existing folder (after following links); false for an empty path.
bool isFolder (const juce::File& file);

// Makes sure `folder` exists, creating it with its missing parents. A failure says which folder,
// after `failurePrefix` ("Could not create preset directory: ").
juce::Result createFolder (const juce::File& folder, const juce::String& failurePrefix);

// True when the extension of `file` is one of `extensions` (with the dot), ignoring case.
bool hasExtension (const juce::File& file, const juce::StringArray& extensions);
} // namespace tamzo::files
