#pragma once

#include "library/LibraryFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <unordered_map>
#include <optional>
#include <string_view>
#include <vector>

namespace tamzo::presets
{
// What a scan of the library learned from each document (its outline, or that it was refused), kept
// beside the library between starts so that a start reads only the documents that are new or
// changed since the last scan, not the whole library. An entry is trusted only while its file has
// exactly the stamp it had before it was read (device, inode, size, modification and change time):
// a file written, replaced, moved or restored since is read again. A record that is missing,
// damaged, cut short, of another version, or not a file of its own is as good as an empty one, and
// the next complete scan writes it anew. So is one that states a count or a length beyond what a
// real entry holds: every field is checked before anything is made of it, and an entry's outline is
// made only when the scan takes it, so the record never costs more than the library it stands for.
//
// Threads: one scan owns one object.
class ScannedDocuments
{
public:
    // Reads the record, when there is one to trust.
    explicit ScannedDocuments (juce::File recordFile);

    ScannedDocuments (const ScannedDocuments&) = delete;
    ScannedDocuments& operator= (const ScannedDocuments&) = delete;

    // The outline of `file` (tamzo::state::readStateOutlineFile), from the record when the file's
    // stamp is the one recorded, else read now. `stamp` receives the stamp the outline goes with,
    // taken before any read; nothing, and an invalid outline, for anything but a regular file.
    juce::ValueTree outline (const juce::File& file, std::optional<tamzo::files::FileStamp>& stamp);

    // Reads ahead, on a few threads, the outlines of those of `files` the record does not hold as
    // they are now, so that outline() finds them read: what a first start costs is then the
    // library's bytes spread over the machine's cores. Stops early once `cancelled` says so.
    void readAhead (const std::vector<juce::File>& files, const std::function<bool()>& cancelled);

    // True when the record holds `file` with this stamp.
    bool holds (const juce::File& file, const std::optional<tamzo::files::FileStamp>& stamp) const;

    // An outline the scan read itself, from a text it read after taking `stamp`. One beyond what the
    // record holds (far more children, or longer names, than any document the program writes) is not
    // kept: its document is read again at each start.
    void keep (const juce::File& file, const std::optional<tamzo::files::FileStamp>& stamp, const juce::ValueTree& outline);

    // Writes what this scan learned over the record, when that differs from what the record held.
    // Only a scan that went through the whole library calls it: entries it did not ask for go.
    void write() const;

    // How many documents this scan took from the record and how many it read (for measurements).
    int taken() const { return numTaken; }
    int read() const { return numRead; }

private:
    struct Entry
    {
        tamzo::files::FileStamp stamp;
        juce::ValueTree outline;   // invalid: refused
    };

    // An entry of the record, its outline still in the record's bytes.
    struct Recorded
    {
        tamzo::files::FileStamp stamp;
        const char* outline;
    };

    bool load();
    juce::ValueTree outlineOf (const Recorded& entry);

    juce::File file;
    juce::int64 startedNanoseconds = 0;
    juce::MemoryBlock recordBytes;
    std::unordered_map<std::string_view, Recorded> recorded;           // by full path, in recordBytes
    std::unordered_map<std::string_view, juce::Identifier> typeNames;  // in recordBytes
    std::unordered_map<juce::String, Entry> learned;       // what this scan asked for, by full path
    std::unordered_map<juce::String, Entry> readAlready;   // read ahead, by full path
    bool changed = false;
    int numTaken = 0, numRead = 0;
};
} // namespace tamzo::presets
