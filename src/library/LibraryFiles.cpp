#include "library/LibraryFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace tamzo::files
{
namespace
{
bool statFollowing (const juce::File& file, struct stat& info)
{
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

FileStamp stampOf (const struct stat& info)
{
    return { (juce::int64) info.st_size,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec,
             (juce::int64) info.st_ctim.tv_sec * 1000000000 + (juce::int64) info.st_ctim.tv_nsec,
             (juce::uint64) info.st_ino,
             (juce::uint64) info.st_dev };
}

bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// Whether a directory entry's name ends in one of `extensions` (lower-cased, with the dot), as
// hasExtension would judge the file: asked of the raw name, so that a library of thousands of
// documents is listed without a string made for each name first. Names with bytes beyond ASCII
// are left to hasExtension, whose comparison knows more of Unicode than this one.
enum class NameTest { wanted, unwanted, askTheFile };

NameTest testName (const char* name, const std::vector<std::string>& extensions)
{
    if (extensions.empty())
        return NameTest::wanted;

    const auto* dot = std::strrchr (name, '.');
    if (dot == nullptr)
        return NameTest::unwanted;

    std::string extension (dot);
    for (auto& c : extension)
    {
        if ((unsigned char) c >= 0x80)
            return NameTest::askTheFile;
        c = (char) std::tolower ((unsigned char) c);
    }
    return std::find (extensions.begin(), extensions.end(), extension) != extensions.end() ? NameTest::wanted
                                                                                         : NameTest::unwanted;
}

// A folder reached through a link is listed only when its own first level holds a file the
// listing wants: a link into an unrelated tree (User/usr -> /usr) then costs one directory read,
// not a walk of everything below it. Only names that could matter are asked about: a file the
// listing does not want is never looked at, and a possible folder only when it will be entered.
void listInto (const juce::File& folder, const juce::StringArray& extensions, const std::vector<std::string>& lowerExtensions,
               bool recursive, int depthLeft, bool reachedThroughLink, VisitedFolders& visitedFolders,
               std::vector<std::pair<juce::File, FileStamp>>& out, ListingReach* reach)
{
    if (! visitedFolders.firstVisit (folder))
        return;

    if (reach != nullptr && ! reachedThroughLink && reach->beforeReading && ! reach->beforeReading (folder))
        reach->onlyTheseFolders = false;

    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
    {
        if (reach != nullptr)
            reach->onlyTheseFolders = false;
        return;
    }

    // Children are named by joining the folder's path and the name as the directory gives it: a
    // name is never read as a path of its own ("~x" is a file called "~x" here, not one in the home
    // folder, and "a\\b" is not "a/b").
    const auto prefix = folder.getFullPathName().trimCharactersAtEnd ("/") + "/";
    const auto childOf = [&prefix] (const char* name)
    { return juce::File::createFileWithoutCheckingPath (prefix + juce::String::fromUTF8 (name)); };

    const bool entersFolders = recursive && depthLeft > 0;
    std::vector<std::pair<juce::File, FileStamp>> found;
    std::vector<std::pair<juce::File, unsigned char>> possibleFolders;
    while (auto* entry = ::readdir (dir))
    {
        const auto* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        const auto type = entry->d_type;
        auto test = testName (name, lowerExtensions);
        if (test == NameTest::askTheFile)
            test = hasExtension (childOf (name), extensions) ? NameTest::wanted : NameTest::unwanted;

        const bool mayLeadElsewhere = type == DT_LNK || type == DT_UNKNOWN;
        if (reach != nullptr && mayLeadElsewhere && (test == NameTest::wanted || recursive))
            reach->onlyTheseFolders = false;
        if (reach != nullptr && ! entersFolders && recursive && type == DT_DIR)
            reach->onlyTheseFolders = false;

        if (test == NameTest::wanted)
        {
            // Asked of the open folder, so the kernel does not walk the whole path for each name.
            struct stat info {};
            if (type == DT_DIR || ::fstatat (::dirfd (dir), name, &info, 0) != 0)
            {
                if (type == DT_DIR && entersFolders)
                    possibleFolders.emplace_back (childOf (name), type);
                continue;
            }
            if (S_ISREG (info.st_mode))
            {
                found.emplace_back (childOf (name), stampOf (info));
                if (reach != nullptr && info.st_nlink > 1)
                    reach->filesWithOtherNames.push_back (found.back().first);
            }
            else if (S_ISDIR (info.st_mode) && entersFolders)
                possibleFolders.emplace_back (childOf (name), type);
        }
        else if (entersFolders && (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN))
        {
            possibleFolders.emplace_back (childOf (name), type);
        }
    }
    ::closedir (dir);

    if (reachedThroughLink && found.empty())
    {
        // Not entered: the same folder may still be met on a path without a link.
        visitedFolders.forget (folder);
        return;
    }
    out.insert (out.end(), std::make_move_iterator (found.begin()), std::make_move_iterator (found.end()));

    for (const auto& [sub, type] : possibleFolders)
    {
        struct stat info {};
        if (type != DT_DIR && ! (statFollowing (sub, info) && S_ISDIR (info.st_mode)))
            continue;
        const bool throughLink = type == DT_LNK || (type == DT_UNKNOWN && isLink (sub));
        listInto (sub, extensions, lowerExtensions, recursive, depthLeft - 1, reachedThroughLink || throughLink,
                  visitedFolders, out, reach);
    }
}
} // namespace

bool VisitedFolders::firstVisit (const juce::File& folder)
{
    struct stat info {};
    if (! statFollowing (folder, info) || ! S_ISDIR (info.st_mode))
        return false;
    return folders.insert ({ (juce::uint64) info.st_dev, (juce::uint64) info.st_ino }).second;
}

void VisitedFolders::forget (const juce::File& folder)
{
    struct stat info {};
    if (statFollowing (folder, info))
        folders.erase ({ (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
}

std::vector<std::pair<juce::File, FileStamp>> listFilesWithStamps (const juce::File& root, const juce::StringArray& extensions,
                                                                   bool recursive, int maxDepth, ListingReach* reach)
{
    std::vector<std::pair<juce::File, FileStamp>> out;
    if (root.getFullPathName().isEmpty())
        return out;

    std::vector<std::string> lowerExtensions;
    for (const auto& extension : extensions)
        lowerExtensions.push_back (extension.toLowerCase().toStdString());

    VisitedFolders visitedFolders;
    listInto (root, extensions, lowerExtensions, recursive, maxDepth, false, visitedFolders, out, reach);
    return out;
}

std::vector<juce::File> listFiles (const juce::File& root, const juce::StringArray& extensions,
                                   bool recursive, int maxDepth)
{
    auto listed = listFilesWithStamps (root, extensions, recursive, maxDepth);
    std::vector<juce::File> out;
    out.reserve (listed.size());
    for (auto& [file, stamp] : listed)
        out.push_back (std::move (file));
    return out;
}

std::optional<FileStamp> regularFileStamp (const juce::File& file, bool* hasOtherNames)
{
    struct stat info {};
    if (file.getFullPathName().isEmpty() || ! statFollowing (file, info) || ! S_ISREG (info.st_mode))
        return std::nullopt;
    if (hasOtherNames != nullptr)
        *hasOtherNames = info.st_nlink > 1;
    return stampOf (info);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat infoA {};
    struct stat infoB {};
    if (statFollowing (a, infoA) && statFollowing (b, infoB))
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

    return a.getFullPathName() == b.getFullPathName();
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return statFollowing (file, info) && S_ISREG (info.st_mode);
}

std::optional<juce::int64> regularFileModificationTime (const juce::File& file)
{
    struct stat info {};
    if (! statFollowing (file, info) || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) (info.st_mtim.tv_nsec / 1000000);
}

bool isFolder (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.isDirectory();
}

juce::Result createFolder (const juce::File& folder, const juce::String& failurePrefix)
{
    if (isFolder (folder) || (folder.createDirectory().wasOk() && isFolder (folder)))
        return juce::Result::ok();
    return juce::Result::fail (failurePrefix + folder.getFullPathName());
}

bool hasExtension (const juce::File& file, const juce::StringArray& extensions)
{
    const auto extension = file.getFileExtension();
    for (const auto& wanted : extensions)
        if (extension.equalsIgnoreCase (wanted))
            return true;
    return false;
}
} // namespace tamzo::files
