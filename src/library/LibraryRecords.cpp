/*
 * Finds, reads and writes the files the library keeps for itself. Both directions first look at
 * the path with lstat, which reports a link as a link and not as the file behind it: reading then
 * refuses it, writing removes it and puts a file of the program's own there.
 */
#include "library/LibraryRecords.h"

#include "library/AssetFiles.h"
#include "library/TamzoPresetManager.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tamzo::presets
{
juce::File libraryRecordFile (const TamzoPresetManager& manager, const juce::String& name)
{
    return manager.getUserPresetDirectory (TamzoPresetManager::PresetFileType::Patch)
        .getParentDirectory().getParentDirectory().getChildFile (name);
}

std::optional<juce::MemoryBlock> readLibraryRecord (const juce::File& file, juce::int64 largest)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > largest)
        return std::nullopt;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return std::nullopt;
    return data;
}

bool writeLibraryRecord (const juce::File& file, const void* data, size_t size)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode)
        && ::unlink (file.getFullPathName().toRawUTF8()) != 0)
        return false;

    return writeFileVerified (
               file,
               [data, size] (const juce::File& temporary)
               {
                   juce::FileOutputStream out (temporary);
                   // The flush comes before the status is asked, because write may only have
                   // filled the stream's buffer and a full disk can show up as late as this.
                   return out.openedOk() && out.write (data, size) && (out.flush(), out.getStatus().wasOk());
               },
               [data, size] (const juce::File& temporary) { return fileHoldsExactly (temporary, data, size); },
               FileOwner::program)
           == WriteFailure::none;
}
} // namespace tamzo::presets
