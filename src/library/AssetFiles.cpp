#include "library/AssetFiles.h"

#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tamzo::presets
{
namespace
{
// Far more links than anyone chains on purpose; a loop stops here.
constexpr int maxLinkHops = 40;

// Creates a new file beside the target named ".Big-Room.tamzokit.3f2a9c01.tmp": hidden, and ending
// in no extension a library scan lists. A name that is taken (a link included) is never opened.
// The open descriptor, or -1 when the folder takes no new file.
int createTemporarySibling (const juce::File& target, juce::File& temporary)
{
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto tag = juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
        temporary = target.getSiblingFile ("." + target.getFileName() + "." + tag + ".tmp");
        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Every byte; a short write (a full disk) is a failure.
bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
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
    return ::fsync (fd) == 0 && ::fstat (fd, &info) == 0 && (juce::int64) info.st_size == expectedSize;
}

// Creates the temporary sibling, lets `fill` write it (it returns the number of bytes it wrote, or
// -1), and syncs, checks and closes it: the move must never publish a short or empty file. Nothing is
// left behind on failure.
template <typename Fill>
bool writeTemporarySibling (const juce::File& target, juce::File& temporary, Fill&& fill)
{
    const auto fd = createTemporarySibling (target, temporary);
    if (fd < 0)
        return false;

    const juce::int64 size = fill (fd);
    const bool written = size >= 0 && syncHolds (fd, size);
    if (::close (fd) == 0 && written)
        return true;

    temporary.deleteFile();
    return false;
}

// A folder in the file's place is never the file; a write that ended on a link still went in a loop.
bool refusesFiles (const juce::File& destination)
{
    return destination.isDirectory() || destination.isSymbolicLink();
}

// A few tries ride out another program holding the target for a moment. The rename replaces the
// destination itself, which writeDestination has made the real file rather than a link to it.
bool moveIntoPlace (const juce::File& temporary, const juce::File& destination)
{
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
} // namespace

juce::File writeDestination (const juce::File& file)
{
    auto destination = file;
    for (int hop = 0; hop < maxLinkHops && destination.isSymbolicLink(); ++hop)
        destination = destination.getLinkedTarget();
    return destination;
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
        return juce::Result::fail ("Could not write temporary preset file: " + file.getFullPathName());

    temporary = candidate;
    return juce::Result::ok();
}

juce::Result writeXmlAtomically (const juce::ValueTree& tree, const juce::File& file)
{
    const auto replaceFailure = juce::Result::fail ("Could not atomically replace preset file: " + file.getFullPathName());
    const auto destination = writeDestination (file);
    // Refused before anything is written: no rename can put a file where a folder is.
    if (refusesFiles (destination))
        return replaceFailure;

    juce::File temporary;
    if (auto result = writeTemporaryXml (tree, file, temporary); result.failed())
        return result;

    const bool moved = ! refusesFiles (destination) && moveIntoPlace (temporary, destination);
    temporary.deleteFile();
    return moved ? juce::Result::ok() : replaceFailure;
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    // A FIFO or device would make the read wait or never end.
    if (! tamzo::files::isRegularFile (source))
        return false;

    const auto destination = writeDestination (target);
    if (refusesFiles (destination))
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

    const bool moved = moveIntoPlace (temporary, destination);
    temporary.deleteFile();
    return moved;
}

WriteFailure writeFileVerified (const juce::File& target,
                                const std::function<bool (const juce::File& temporary)>& fill,
                                const std::function<bool (const juce::File& temporary)>& holdsWhatWasMeant)
{
    const auto destination = writeDestination (target);
    if (refusesFiles (destination))
        return WriteFailure::targetIsFolder;

    juce::File temporary;
    const auto created = createTemporarySibling (destination, temporary);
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

        return moveIntoPlace (temporary, destination) ? WriteFailure::none : WriteFailure::notMoved;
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
