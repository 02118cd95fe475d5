#include "library/FolderWatch.h"

#if defined(__linux__)
 #include <cerrno>
 #include <sys/inotify.h>
 #include <unistd.h>
#endif

namespace tamzo::files
{
#if defined(__linux__)
namespace
{
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
                                 | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
} // namespace

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch()
{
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
    const auto watchDescriptor = ::inotify_add_watch (descriptor, path.toRawUTF8(), watchedEvents | IN_ONLYDIR);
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
    return true;
}

std::map<juce::String, FolderWatch::Changes> FolderWatch::take()
{
    std::map<juce::String, Changes> changes;
    if (descriptor < 0)
        return changes;

    alignas (inotify_event) char buffer[16384];
    for (;;)
    {
        const auto got = ::read (descriptor, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;

        for (ssize_t at = 0; at < got;)
        {
            const auto& event = *reinterpret_cast<const inotify_event*> (buffer + at);
            at += (ssize_t) sizeof (inotify_event) + (ssize_t) event.len;

            if ((event.mask & IN_Q_OVERFLOW) != 0)
            {
                // Events were dropped: nothing known can be trusted.
                for (const auto& [watchDescriptor, path] : folders)
                {
                    changes[path].lost = true;
                    ::inotify_rm_watch (descriptor, watchDescriptor);
                }
                folders.clear();
                continue;
            }

            const auto folder = folders.find (event.wd);
            if (folder == folders.end())
                continue;

            auto& change = changes[folder->second];
            if ((event.mask & folderGone) != 0)
            {
                change.lost = true;
                ::inotify_rm_watch (descriptor, event.wd);
                folders.erase (folder);
                continue;
            }
            if (event.len > 0 && event.name[0] != 0)
                change.names.insert (juce::String::fromUTF8 (event.name));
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
std::map<juce::String, FolderWatch::Changes> FolderWatch::take() { return {}; }
#endif
} // namespace tamzo::files
