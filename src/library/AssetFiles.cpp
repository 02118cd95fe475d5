#include "library/AssetFiles.h"

#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tamzo::presets
{
namespace
{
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

// Creates the temporary sibling, lets `fill` write it, and syncs and closes it: the move must never
// publish a short or empty file. Nothing is left behind on failure.
template <typename Fill>
bool writeTemporarySibling (const juce::File& target, juce::File& temporary, Fill&& fill)
{
    const auto fd = createTemporarySibling (target, temporary);
    if (fd < 0)
        return false;

    const bool written = fill (fd) && ::fsync (fd) == 0;
    if (::close (fd) == 0 && written)
        return true;

    temporary.deleteFile();
    return false;
}

// A few tries ride out another program holding the target for a moment.
bool moveIntoPlace (const juce::File& temporary, const juce::File& target)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);
        if (temporary.replaceFileIn (target))
            return true;
    }
    return false;
}
} // namespace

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
    if (! writeTemporarySibling (file, candidate, [&text] (int fd) { return writeAll (fd, text.getData(), text.getDataSize()); }))
        return juce::Result::fail ("Could not write temporary preset file: " + file.getFullPathName());

    temporary = candidate;
    return juce::Result::ok();
}

juce::Result writeXmlAtomically (const juce::ValueTree& tree, const juce::File& file)
{
    juce::File temporary;
    if (auto result = writeTemporaryXml (tree, file, temporary); result.failed())
        return result;

    const bool moved = moveIntoPlace (temporary, file);
    temporary.deleteFile();
    return moved ? juce::Result::ok()
                 : juce::Result::fail ("Could not atomically replace preset file: " + file.getFullPathName());
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    // A FIFO or device would make the read wait or never end.
    if (! tamzo::files::isRegularFile (source))
        return false;

    juce::FileInputStream in (source);
    if (! in.openedOk())
        return false;

    juce::File temporary;
    const bool written = writeTemporarySibling (target, temporary, [&in] (int fd)
    {
        juce::HeapBlock<char> buffer (64 * 1024);
        for (;;)
        {
            const auto read = in.read (buffer, 64 * 1024);
            if (read < 0)
                return false;
            if (read == 0)
                return in.isExhausted();
            if (! writeAll (fd, buffer, (size_t) read))
                return false;
        }
    });
    if (! written)
        return false;

    const bool moved = moveIntoPlace (temporary, target);
    temporary.deleteFile();
    return moved;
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
