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

void listInto (const juce::File& folder, const juce::StringArray& extensions, bool recursive,
               int depthLeft, VisitedFolders& visitedFolders, std::vector<juce::File>& out)
{
    if (! visitedFolders.firstVisit (folder))
        return;

    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return;

    std::vector<juce::File> subFolders;
    while (auto* entry = ::readdir (dir))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (name == "." || name == "..")
            continue;

        const auto child = folder.getChildFile (name);
        struct stat info {};
        if (! statFollowing (child, info))
            continue;

        if (S_ISDIR (info.st_mode))
        {
            if (recursive && depthLeft > 0)
                subFolders.push_back (child);
        }
        else if (S_ISREG (info.st_mode) && (extensions.isEmpty() || hasExtension (child, extensions)))
        {
            out.push_back (child);
        }
    }
    ::closedir (dir);

    for (const auto& sub : subFolders)
        listInto (sub, extensions, recursive, depthLeft - 1, visitedFolders, out);
}
} // namespace

bool VisitedFolders::firstVisit (const juce::File& folder)
{
    struct stat info {};
    if (! statFollowing (folder, info) || ! S_ISDIR (info.st_mode))
        return false;
    return folders.insert ({ (juce::uint64) info.st_dev, (juce::uint64) info.st_ino }).second;
}

std::vector<juce::File> listFiles (const juce::File& root, const juce::StringArray& extensions,
                                   bool recursive, int maxDepth)
{
    std::vector<juce::File> out;
    if (root.getFullPathName().isEmpty())
        return out;

    VisitedFolders visitedFolders;
    listInto (root, extensions, recursive, maxDepth, visitedFolders, out);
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
