#include "library/AssetFiles.h"

#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tamzo::presets
{
namespace
{
// Far more links than anyone chains on purpose; a loop stops here.
constexpr int maxLinkHops = 40;

// Creates a new file beside the target named ".Big-Room.tamzokit.3f2a9c01.tmp": hidden, and ending
// in no extension a library scan lists. A name that is taken (a link included) is never opened.
// When it is to replace a file it stays private to its owner until it takes that file's own
// permissions just before the move: the bytes of a file the user made private are never readable
// by others, not even while they are written. One that is to stay the program's own file takes the
// mode of a new file from the start. The open descriptor, or -1 when the folder takes no new file.
int createTemporarySibling (const juce::File& target, juce::File& temporary, bool keepsTargetsMode = true)
{
    const mode_t mode = keepsTargetsMode && target.exists() ? 0600 : 0644;
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto tag = juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
        temporary = target.getSiblingFile ("." + target.getFileName() + "." + tag + ".tmp");
        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Every byte; a short write (a full disk) is a failure, and errno says why.
bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

// The sync is what makes a full disk or a failed device speak up before the move; the size is the
// last word on whether every byte arrived.
bool syncHolds (int fd, juce::int64 expectedSize)
{
    struct stat info {};
    if (::fsync (fd) != 0 || ::fstat (fd, &info) != 0)
        return false;
    if ((juce::int64) info.st_size == expectedSize)
        return true;
    errno = ENOSPC;
    return false;
}

// Creates the temporary sibling, lets `fill` write it (it returns the number of bytes it wrote, or
// -1), and syncs, checks and closes it: the move must never publish a short or empty file. Nothing is
// left behind on failure, and errno still tells what stopped it.
template <typename Fill>
bool writeTemporarySibling (const juce::File& target, juce::File& temporary, Fill&& fill)
{
    const auto fd = createTemporarySibling (target, temporary);
    if (fd < 0)
        return false;

    const juce::int64 size = fill (fd);
    const bool written = size >= 0 && syncHolds (fd, size);
    auto error = errno;
    const bool closed = ::close (fd) == 0;
    if (closed && written)
        return true;

    if (written)
        error = errno;
    temporary.deleteFile();
    errno = error;
    return false;
}

// Why a destination is not replaced.
enum class Refusal
{
    none,
    notAFile,      // a folder in the file's place, or a link chain that never ended (a loop)
    hasOtherNames  // one file under several names (hard links): a new file would take only this one
};

Refusal refusalOf (const juce::File& destination)
{
    if (destination.isDirectory() || destination.isSymbolicLink())
        return Refusal::notAFile;

    struct stat info {};
    if (::lstat (destination.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_nlink > 1)
        return Refusal::hasOtherNames;
    return Refusal::none;
}

// The replacement takes over what the user set on the file it replaces: its owner and group where
// this process may give them (a group it belongs to, at least), then its permission bits, which a
// change of owner may have cleared. False only when the permissions cannot be given.
bool takeOverWhatTheUserSet (const juce::File& temporary, const juce::File& destination)
{
    struct stat info {};
    if (::lstat (destination.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return true;

    const auto path = temporary.getFullPathName().toRawUTF8();
    if (::chown (path, info.st_uid, info.st_gid) != 0)
        (void) ::chown (path, (uid_t) -1, info.st_gid);
    return ::chmod (path, info.st_mode & 07777) == 0;
}

// A few tries ride out another program holding the target for a moment. The rename replaces the
// destination itself, which writeDestination has made the real file rather than a link to it.
bool moveIntoPlace (const juce::File& temporary, const juce::File& destination, bool keepsWhatTheUserSet = true)
{
    if (keepsWhatTheUserSet && ! takeOverWhatTheUserSet (temporary, destination))
        return false;

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);
        if (::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
            return true;
        if (errno == EISDIR || errno == ENOTDIR || errno == ENOENT)
            return false;
    }
    return false;
}

// The folder as the kernel reaches it, every link on the way followed. A folder that is not there
// yet is taken as written: whatever creates it goes through the same links.
juce::File realFolder (const juce::File& folder)
{
    char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return folder;
    const juce::File real (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return real;
}

// The text of the link at `file`; nothing when it is not a link.
std::optional<juce::String> linkText (const juce::File& file)
{
    char text[PATH_MAX];
    const auto length = ::readlink (file.getFullPathName().toRawUTF8(), text, sizeof (text));
    if (length < 0 || (size_t) length >= sizeof (text))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) length);
}

const char* const diskMayBeFull = " (the disk may be full)";

// A write cut short by the room on the disk, a quota or a file-size limit.
bool wasShortWrite (int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}
} // namespace

juce::File writeDestination (const juce::File& file)
{
    // A link's text counts from the folder the link really sits in, which is not the folder its
    // path names when that path goes through a linked folder: each hop starts from the real folder.
    auto destination = file;
    for (int hop = 0;; ++hop)
    {
        destination = realFolder (destination.getParentDirectory()).getChildFile (destination.getFileName());
        const auto text = linkText (destination);
        if (! text.has_value() || hop == maxLinkHops)
            return destination;

        destination = text->startsWithChar ('/') ? juce::File (*text)
                                                 : destination.getParentDirectory().getChildFile (*text);
    }
}

juce::Result writeTemporaryXml (const juce::ValueTree& tree, const juce::File& file, juce::File& temporary)
{
    temporary = juce::File();

    if (auto result = tamzo::files::createFolder (file.getParentDirectory(), "Could not create preset directory: ");
        result.failed())
        return result;

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("Could not serialise preset state.");

    // Written by hand: the framework's file write makes a temporary sibling that keeps the target's
    // extension, which every scan of the library would list, and its stream takes a short write
    // (a full disk) for success.
    juce::MemoryOutputStream text;
    xml->writeTo (text, {});

    juce::File candidate;
    if (! writeTemporarySibling (writeDestination (file), candidate, [&text] (int fd)
                                 { return writeAll (fd, text.getData(), text.getDataSize()) ? (juce::int64) text.getDataSize() : -1; }))
        return juce::Result::fail ("Could not write temporary preset file: " + file.getFullPathName()
                                   + (wasShortWrite (errno) ? diskMayBeFull : ""));

    temporary = candidate;
    return juce::Result::ok();
}

juce::Result writeXmlAtomically (const juce::ValueTree& tree, const juce::File& file)
{
    const auto replaceFailure = juce::Result::fail ("Could not atomically replace preset file: " + file.getFullPathName());
    const auto destination = writeDestination (file);
    // Refused before anything is written: no rename can put a file where a folder is, and a file
    // with a second name would be split in two, the other name keeping the old document.
    switch (refusalOf (destination))
    {
        case Refusal::none: break;
        case Refusal::notAFile: return replaceFailure;
        case Refusal::hasOtherNames:
            return juce::Result::fail ("Could not replace preset file: " + file.getFullPathName()
                                       + " (the file also has another name, a hard link, which would keep the old content; "
                                         "save it under a new name instead)");
    }

    juce::File temporary;
    if (auto result = writeTemporaryXml (tree, file, temporary); result.failed())
        return result;

    // Resolved again: a folder made just now may lie behind a link that could not be followed before.
    const auto settled = writeDestination (file);
    const bool moved = refusalOf (settled) == Refusal::none && moveIntoPlace (temporary, settled);
    temporary.deleteFile();
    return moved ? juce::Result::ok() : replaceFailure;
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    // A FIFO or device would make the read wait or never end.
    if (! tamzo::files::isRegularFile (source))
        return false;

    const auto destination = writeDestination (target);
    if (refusalOf (destination) != Refusal::none)
        return false;

    juce::FileInputStream in (source);
    if (! in.openedOk())
        return false;

    juce::File temporary;
    const bool written = writeTemporarySibling (destination, temporary, [&in] (int fd) -> juce::int64
    {
        juce::HeapBlock<char> buffer (64 * 1024);
        juce::int64 total = 0;
        for (;;)
        {
            const auto read = in.read (buffer, 64 * 1024);
            if (read < 0)
                return -1;
            if (read == 0)
                return in.isExhausted() ? total : -1;
            if (! writeAll (fd, buffer, (size_t) read))
                return -1;
            total += read;
        }
    });
    if (! written)
        return false;

    const bool moved = refusalOf (destination) == Refusal::none && moveIntoPlace (temporary, destination);
    temporary.deleteFile();
    return moved;
}

WriteFailure writeFileVerified (const juce::File& target,
                                const std::function<bool (const juce::File& temporary)>& fill,
                                const std::function<bool (const juce::File& temporary)>& holdsWhatWasMeant,
                                FileOwner owner)
{
    // A program's record has nothing the user set to keep: a mode a damaged one was left with (none
    // at all, say) would pass to every record after it, and a second name (a backup's hard link)
    // would stop every later write, where it only needs to keep the old bytes.
    const bool usersFile = owner == FileOwner::user;
    const auto refused = [usersFile] (const juce::File& file)
    {
        const auto refusal = refusalOf (file);
        return usersFile || refusal != Refusal::hasOtherNames ? refusal : Refusal::none;
    };

    const auto destination = writeDestination (target);
    switch (refused (destination))
    {
        case Refusal::none: break;
        case Refusal::notAFile: return WriteFailure::targetIsFolder;
        case Refusal::hasOtherNames: return WriteFailure::hasOtherNames;
    }

    juce::File temporary;
    const auto created = createTemporarySibling (destination, temporary, usersFile);
    if (created < 0)
        return WriteFailure::noTemporary;
    ::close (created);

    const auto outcome = [&]
    {
        if (! fill (temporary))
            return WriteFailure::notFilled;

        // Synced before it is judged, so what is judged is what the disk keeps.
        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync (fd) == 0;
        if (fd >= 0 && ::close (fd) != 0)
            return WriteFailure::notAsMeant;
        if (! synced || ! holdsWhatWasMeant (temporary))
            return WriteFailure::notAsMeant;

        if (refused (destination) == Refusal::hasOtherNames)
            return WriteFailure::hasOtherNames;
        return moveIntoPlace (temporary, destination, usersFile) ? WriteFailure::none : WriteFailure::notMoved;
    }();

    temporary.deleteFile();
    return outcome;
}

bool fileHoldsExactly (const juce::File& file, const void* data, size_t size)
{
    if (! tamzo::files::isRegularFile (file) || file.getSize() != (juce::int64) size)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::HeapBlock<char> buffer (64 * 1024);
    auto* expected = static_cast<const char*> (data);
    size_t compared = 0;
    while (compared < size)
    {
        const auto read = in.read (buffer, (int) std::min<size_t> (64 * 1024, size - compared));
        if (read <= 0 || std::memcmp (buffer, expected + compared, (size_t) read) != 0)
            return false;
        compared += (size_t) read;
    }
    return in.isExhausted();
}
} // namespace tamzo::presets

//==============================================================================
juce::File TamzoPresetManager::makeUniqueAssetFile (PresetFileType type, const juce::String& name, int laneIndex) const
{
    juce::File candidate;
    if (type == PresetFileType::Drum)
    {
        candidate = getDefaultDrumPresetFile (laneIndex, name);
    }
    else
    {
        const auto stem = tamzo::presets::sanitisePresetFileStem (name.isNotEmpty() ? name : getSuggestedPresetName());
        const auto folder = getUserPresetDirectory (type);
        candidate = folder.getChildFile (stem + tamzo::presets::presetFileExtensions (type)[0]);
    }

    // A folder of that name does not count as taken; the write to it fails and says so.
    const auto isTaken = [] (const juce::File& file) { return file.existsAsFile(); };
    if (candidate.getFullPathName().isEmpty() || ! isTaken (candidate))
        return candidate;

    const auto stem = candidate.getFileNameWithoutExtension();
    const auto extension = candidate.getFileExtension();
    for (int number = 2; number <= 9999; ++number)
    {
        const auto numbered = candidate.getSiblingFile (stem + " " + juce::String (number) + extension);
        if (! isTaken (numbered))
            return numbered;
    }

    const auto tag = juce::Uuid().toString().substring (0, 8);
    return candidate.getSiblingFile (stem + " " + tag + extension);
}
