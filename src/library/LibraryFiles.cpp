#include "library/LibraryFiles.h"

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

bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// A folder reached through a link is listed only when its own first level holds a file the
// listing wants: a link into an unrelated tree (User/usr -> /usr) then costs one directory read,
// not a walk of everything below it. Only names that could matter are asked about: a file the
// listing does not want is never looked at, and a possible folder only when it will be entered.
void listInto (const juce::File& folder, const juce::StringArray& extensions, bool recursive,
               int depthLeft, bool reachedThroughLink, VisitedFolders& visitedFolders, std::vector<juce::File>& out)
{
    if (! visitedFolders.firstVisit (folder))
        return;

    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return;

    const bool entersFolders = recursive && depthLeft > 0;
    std::vector<juce::File> found;
    std::vector<std::pair<juce::File, unsigned char>> possibleFolders;
    while (auto* entry = ::readdir (dir))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (name == "." || name == "..")
            continue;

        const auto type = entry->d_type;
        const auto child = folder.getChildFile (name);
        if (extensions.isEmpty() || hasExtension (child, extensions))
        {
            struct stat info {};
            if (type == DT_DIR || ! statFollowing (child, info))
            {
                if (type == DT_DIR && entersFolders)
                    possibleFolders.emplace_back (child, type);
                continue;
            }
            if (S_ISREG (info.st_mode))
                found.push_back (child);
            else if (S_ISDIR (info.st_mode) && entersFolders)
                possibleFolders.emplace_back (child, type);
        }
        else if (entersFolders && (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN))
        {
            possibleFolders.emplace_back (child, type);
        }
    }
    ::closedir (dir);

    if (reachedThroughLink && found.empty())
    {
        // Not entered: the same folder may still be met on a path without a link.
        visitedFolders.forget (folder);
        return;
    }
    out.insert (out.end(), found.begin(), found.end());

    for (const auto& [sub, type] : possibleFolders)
    {
        struct stat info {};
        if (type != DT_DIR && ! (statFollowing (sub, info) && S_ISDIR (info.st_mode)))
            continue;
        const bool throughLink = type == DT_LNK || (type == DT_UNKNOWN && isLink (sub));
        listInto (sub, extensions, recursive, depthLeft - 1, reachedThroughLink || throughLink, visitedFolders, out);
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

std::vector<juce::File> listFiles (const juce::File& root, const juce::StringArray& extensions,
                                   bool recursive, int maxDepth)
{
    std::vector<juce::File> out;
    if (root.getFullPathName().isEmpty())
        return out;

    VisitedFolders visitedFolders;
    listInto (root, extensions, recursive, maxDepth, false, visitedFolders, out);
    return out;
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
