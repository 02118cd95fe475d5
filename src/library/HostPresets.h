#pragma once

#include <juce_core/juce_core.h>

#include "library/LibraryFiles.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace tamzo::presets
{
// What reading one host preset file gave, remembered so that a host listing its programs one by
// one does not read every file again for every name. An entry counts only while the file has the
// stamp it had when it was read.
//
// Hosts call from their own threads: the cache has its own lock, held only to look up, store or
// prune, never while a file is read and never together with another lock.
class HostPresetReadCache
{
public:
    using FileStamp = tamzo::files::FileStamp;

    struct Reading
    {
        bool readable = false;
        juce::String storedName;  // the file's "name" string, possibly empty
    };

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
