#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace tamzo::presets
{
// What reading one host preset file gave, remembered so that a host listing its programs one by
// one does not read every file again for every name. An entry counts only while the file has the
// same size and modification time (to the nanosecond) as when it was read.
//
// Hosts call from their own threads: the cache has its own lock, held only to look up, store or
// prune, never while a file is read and never together with another lock.
class HostPresetReadCache
{
public:
    struct FileStamp
    {
        juce::int64 size = 0;
        juce::int64 modifiedNanoseconds = 0;

        bool operator== (const FileStamp& other) const noexcept
        {
            return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds;
        }
    };

    struct Reading
    {
        bool readable = false;
        juce::String storedName;  // the file's "name" string, possibly empty
    };

    // The file's size and modification time, or nothing when it cannot be examined.
    static std::optional<FileStamp> stampOf (const juce::File& file);

    std::optional<Reading> find (const juce::String& path, const FileStamp& stamp) const;
    void store (const juce::String& path, const FileStamp& stamp, const Reading& reading);

    // Forgets every file not in `listed`.
    void keepOnly (const std::vector<juce::File>& listed);
    void clear();

private:
    struct Entry
    {
        FileStamp stamp;
        Reading reading;
    };

    mutable std::mutex lock;
    std::map<juce::String, Entry> entries;
};
} // namespace tamzo::presets
