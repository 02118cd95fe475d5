/*
 * On Linux, turns inotify events into a short summary of what changed in each watched folder; on
 * other platforms every watch is refused. watch() records a folder twice: by watch descriptor, to
 * decode events, and by path with its device and inode, for stillWatches(). take() drains the
 * event queue and maps descriptors back to paths. A folder reported lost leaves both maps and
 * reports again only after a new watch().
 */
#include "library/FolderWatch.h"

#include <optional>

#include <sys/stat.h>

#if defined(__linux__)
 #include <cerrno>
 #include <sys/inotify.h>
 #include <sys/vfs.h>
 #include <unistd.h>
#endif

namespace tamzo::files
{
#if defined(__linux__)
namespace
{
// Following links, as a walk down the path would.
std::optional<std::pair<juce::uint64, juce::uint64>> identityOf (const juce::String& path)
{
    struct stat info {};
    // A missing path, a failed look and a path that now leads to a plain file all give no
    // identity.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return std::nullopt;
    return std::pair { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
}

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
                                 | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
// The last two are not in watchedEvents because the kernel sends them unasked: IN_IGNORED once a
// watch has ended, IN_UNMOUNT when its file system is unmounted.
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// File systems whose every change passes through this machine's kernel, which reports it. Anything
// else (NFS, SMB, FUSE mounts such as sshfs and cloud drives, 9p) is listed at each question.
constexpr struct
{
    const char* name;
    unsigned long type;
} localFileSystems[] = {
    { "ext2/3/4", 0xEF53 },      { "xfs", 0x58465342 },      { "btrfs", 0x9123683E },  { "tmpfs", 0x01021994 },
    { "ramfs", 0x858458F6 },     { "overlay", 0x794C7630 },  { "f2fs", 0xF2F52010 },   { "nilfs", 0x3434 },
    { "reiserfs", 0x52654973 },  { "jfs", 0x3153464A },      { "bcachefs", 0xCA451A4E }, { "zfs", 0x2FC12FC1 },
    { "vfat", 0x4D44 },          { "exfat", 0x2011BAB0 },    { "ntfs", 0x5346544E },   { "hfsplus", 0x482B },
};

bool isOnLocalFileSystem (const juce::String& path)
{
    struct statfs info {};
    // In doubt the answer is no: that costs a listing, while a wrong yes would miss changes.
    if (::statfs (path.toRawUTF8(), &info) != 0)
        return false;
    for (const auto& fileSystem : localFileSystems)
        if ((unsigned long) info.f_type == fileSystem.type)
            return true;
    return false;
}
} // namespace

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch()
{
    // Closing the descriptor ends every watch made through it.
    if (descriptor >= 0)
        ::close (descriptor);
}

bool FolderWatch::watch (const juce::File& folder)
{
    // Made on first use: the system allows each user only so many, and most instances never ask.
    if (descriptor < 0)
        descriptor = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0 || folder.getFullPathName().isEmpty())
        return false;

    const auto path = folder.getFullPathName();
    // Dropped before the checks, so each failure from here on leaves stillWatches() false for this
    // path.
    identities.erase (path);
    const auto before = identityOf (path);
    if (! before.has_value() || ! isOnLocalFileSystem (path))
        return false;

    // A folder already watched gives back its existing descriptor, another folder a new one.
    // IN_ONLYDIR makes the call fail if the path has become a file since the look above.
    const auto watchDescriptor = ::inotify_add_watch (descriptor, path.toRawUTF8(), watchedEvents | IN_ONLYDIR);
    // If the path had descriptor 3 and its folder was replaced, the new watch is 4 and 3 is
    // dropped here. A failed call gives -1, which matches no entry, so the old watch goes too.
    for (auto it = folders.begin(); it != folders.end();)
    {
        if (it->second != path || it->first == watchDescriptor)
        {
            ++it;
            continue;
        }
        ::inotify_rm_watch (descriptor, it->first);   // the path now names another folder
        it = folders.erase (it);
    }
    if (watchDescriptor < 0)
        return false;
    folders[watchDescriptor] = path;

    // Looked at on both sides of the watch: a folder swapped in between would be watched under
    // the wrong identity.
    if (identityOf (path) != before)
        return false;
    identities[path] = *before;
    return true;
}

bool FolderWatch::stillWatches (const juce::String& folderPath) const
{
    const auto known = identities.find (folderPath);
    // A path that no longer leads to a folder gives an empty optional, which never equals a
    // recorded identity.
    return known != identities.end() && identityOf (folderPath) == std::optional (known->second);
}

void FolderWatch::forget (int watchDescriptor)
{
    const auto folder = folders.find (watchDescriptor);
    if (folder == folders.end())
        return;
    ::inotify_rm_watch (descriptor, watchDescriptor);
    // Must come before the next line, which destroys the entry the path is read from.
    identities.erase (folder->second);
    folders.erase (folder);
}

std::map<juce::String, FolderWatch::Changes> FolderWatch::take()
{
    std::map<juce::String, Changes> changes;
    if (descriptor < 0)
        return changes;

    // Events are read in place, hence the alignment. The longest name makes an event of 16 + 255 +
    // 1 = 272 bytes, so at least one fits; read() would fail if it did not.
    alignas (inotify_event) char buffer[16384];
    for (;;)
    {
        const auto got = ::read (descriptor, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an emptied queue shows as an error and ends the loop
        // instead of waiting.
        if (got <= 0)
            break;

        for (ssize_t at = 0; at < got;)
        {
            const auto& event = *reinterpret_cast<const inotify_event*> (buffer + at);
            // Advanced before any `continue` below, or the loop would stay on one event. `len`
            // includes the name's padding.
            at += (ssize_t) sizeof (inotify_event) + (ssize_t) event.len;

            // Tested before the lookup, because an overflow event carries the descriptor -1 and
            // would be skipped there as unknown.
            if ((event.mask & IN_Q_OVERFLOW) != 0)
            {
                // Events were dropped: nothing known can be trusted.
                for (const auto& [watchDescriptor, path] : folders)
                {
                    changes[path].lost = true;
                    ::inotify_rm_watch (descriptor, watchDescriptor);
                }
                folders.clear();
                identities.clear();
                continue;
            }

            const auto folder = folders.find (event.wd);
            // Events still queued for a removed watch end here, such as the IN_IGNORED that
            // follows a folder's IN_DELETE_SELF.
            if (folder == folders.end())
                continue;

            auto& change = changes[folder->second];
            if ((event.mask & folderGone) != 0)
            {
                change.lost = true;
                forget (event.wd);
                continue;
            }
            if (event.len > 0 && event.name[0] != 0)
                change.names.insert (juce::String::fromUTF8 (event.name));
            // An event about the watched folder itself has no name but does carry IN_ISDIR, so
            // this can be true while `names` is empty.
            if ((event.mask & IN_ISDIR) != 0)
                change.folderEntry = true;
        }
    }
    return changes;
}
#else
FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;
bool FolderWatch::watch (const juce::File&) { return false; }
bool FolderWatch::stillWatches (const juce::String&) const { return false; }
void FolderWatch::forget (int) {}
// Empty because nothing is ever watched here, not because nothing changed.
std::map<juce::String, FolderWatch::Changes> FolderWatch::take() { return {}; }
#endif
} // namespace tamzo::files
