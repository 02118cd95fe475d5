#include "library/ScannedDocuments.h"

#include "library/LibraryRecords.h"
#include "state/StateXml.h"

#include <atomic>
#include <ctime>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace tamzo::presets
{
namespace
{
// Names the layout of the entries and of an outline, so a record of another version is not read.
constexpr std::string_view header = "TAMZO scanned documents 1\n";

// Far beyond the record of the largest library measured (ten thousand documents, a few MB).
constexpr juce::int64 largestRecord = 256 << 20;

// A file written within this long before a scan began may be written again within the same tick of
// its clock, and then show the stamp the record holds: it is read again at the next start.
constexpr juce::int64 settledNanoseconds = 2'000'000'000;

juce::int64 nowNanoseconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return (juce::int64) now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

juce::uint64 hashOf (const void* data, size_t size)
{
    // FNV-1a: quick, and a record cut short or overwritten never keeps its hash.
    juce::uint64 hash = 14695981039346656037ull;
    for (auto* byte = static_cast<const juce::uint8*> (data); size-- > 0; ++byte)
        hash = (hash ^ *byte) * 1099511628211ull;
    return hash;
}

// An outline holds only the keys of tamzo::state::outlineRootKeys (root) and outlineChildKeys
// (children), so a property is written as its key's place in that list.
template <typename Keys>
int keyIndex (const Keys& keys, const juce::Identifier& name)
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (name == keys[i])
            return (int) i;
    return -1;
}

template <typename Keys>
void writeNode (juce::MemoryOutputStream& out, const juce::ValueTree& node, const Keys& keys)
{
    out.writeString (node.getType().toString());
    out.writeCompressedInt (node.getNumProperties());
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        const auto& value = node[name];
        out.writeByte ((char) keyIndex (keys, name));
        if (const auto* data = value.getBinaryData())
        {
            out.writeByte (1);
            out.writeCompressedInt ((int) data->getSize());
            out.write (data->getData(), data->getSize());
        }
        else
        {
            out.writeByte (0);
            out.writeString (value.toString());
        }
    }
}

// Types are few (a voice, a lane, a reference): each is made an identifier once per record.
using TypeNames = std::unordered_map<juce::String, juce::Identifier>;

template <typename Keys>
bool readNode (juce::MemoryInputStream& in, juce::ValueTree& node, const Keys& keys, TypeNames& types)
{
    const auto type = in.readString();
    const auto numProperties = in.readCompressedInt();
    if (type.isEmpty() || numProperties < 0 || numProperties > (int) keys.size())
        return false;

    auto known = types.find (type);
    if (known == types.end())
        known = types.emplace (type, juce::Identifier (type)).first;
    node = juce::ValueTree (known->second);
    for (int i = 0; i < numProperties; ++i)
    {
        const auto key = (int) in.readByte();
        const auto binary = in.readByte();
        if (! juce::isPositiveAndBelow (key, (int) keys.size()) || (binary != 0 && binary != 1))
            return false;

        if (binary == 1)
        {
            const auto size = in.readCompressedInt();
            if (size < 0 || size > in.getNumBytesRemaining())
                return false;
            juce::MemoryBlock data ((size_t) size);
            in.read (data.getData(), size);
            node.setProperty (keys[(size_t) key], juce::var (data), nullptr);
        }
        else
        {
            node.setProperty (keys[(size_t) key], in.readString(), nullptr);
        }
    }
    return true;
}
} // namespace

//==============================================================================
ScannedDocuments::ScannedDocuments (juce::File recordFile)
    : file (std::move (recordFile)), startedNanoseconds (nowNanoseconds())
{
    if (! load())
    {
        recorded.clear();
        changed = true;
    }
}

bool ScannedDocuments::load()
{
    const auto data = readLibraryRecord (file, largestRecord);
    if (! data.has_value())
        return false;

    // The header, the entries, and the hash of both.
    const auto size = data->getSize();
    const auto* bytes = static_cast<const char*> (data->getData());
    if (size < header.size() + 8 || std::string_view (bytes, header.size()) != header)
        return false;
    const auto body = size - 8;
    if ((juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + body) != hashOf (bytes, body))
        return false;

    juce::MemoryInputStream in (bytes + header.size(), body - header.size(), false);
    const auto count = in.readInt();
    if (count < 0 || count > (int) body)
        return false;

    TypeNames types;
    for (int i = 0; i < count; ++i)
    {
        const auto path = in.readString();
        Entry entry;
        entry.stamp.size = in.readInt64();
        entry.stamp.modifiedNanoseconds = in.readInt64();
        entry.stamp.changedNanoseconds = in.readInt64();
        entry.stamp.inode = (juce::uint64) in.readInt64();
        entry.stamp.device = (juce::uint64) in.readInt64();
        const auto children = in.readCompressedInt();
        if (path.isEmpty() || children < -1 || children > (int) body)
            return false;

        // -1 children: the document was refused.
        if (children >= 0)
        {
            if (! readNode (in, entry.outline, tamzo::state::outlineRootIdentifiers(), types))
                return false;
            for (int c = 0; c < children; ++c)
            {
                juce::ValueTree child;
                if (! readNode (in, child, tamzo::state::outlineChildIdentifiers(), types))
                    return false;
                entry.outline.appendChild (child, nullptr);
            }
        }
        recorded[path] = std::move (entry);
    }
    return in.getNumBytesRemaining() == 0;
}

juce::ValueTree ScannedDocuments::outline (const juce::File& document, std::optional<tamzo::files::FileStamp>& stamp)
{
    stamp = tamzo::files::regularFileStamp (document);
    if (! stamp.has_value())
        return {};

    const auto& path = document.getFullPathName();
    if (const auto found = recorded.find (path); found != recorded.end() && found->second.stamp == *stamp)
    {
        ++numTaken;
        learned[path] = found->second;
        return found->second.outline;
    }

    if (const auto found = readAlready.find (path); found != readAlready.end() && found->second.stamp == *stamp)
    {
        const auto tree = found->second.outline;
        readAlready.erase (found);
        keep (document, stamp, tree);
        return tree;
    }

    auto tree = tamzo::state::readStateOutlineFile (document);
    keep (document, stamp, tree);
    return tree;
}

void ScannedDocuments::readAhead (const std::vector<juce::File>& files, const std::function<bool()>& cancelled)
{
    struct Read
    {
        const juce::File* file;
        std::optional<tamzo::files::FileStamp> stamp;
        juce::ValueTree outline;
    };

    std::vector<Read> reads;
    for (const auto& document : files)
    {
        auto stamp = tamzo::files::regularFileStamp (document);
        if (stamp.has_value() && ! holds (document, stamp))
            reads.push_back ({ &document, {}, {} });
    }

    // Half the cores at most: the window and the sound are starting beside the scan.
    const auto numThreads = (size_t) juce::jlimit (1, 4, juce::SystemStats::getNumCpus() / 2);
    if (reads.size() < 2 * numThreads)
        return;

    // Only the calling thread asks whether to stop, as it would between the files it reads alone.
    std::atomic<size_t> next { 0 };
    std::atomic<bool> stop { false };
    const auto work = [&] (bool asks)
    {
        for (auto i = next++; i < reads.size() && ! stop; i = next++)
        {
            if (asks && cancelled && cancelled())
            {
                stop = true;
                break;
            }
            auto& read = reads[i];
            read.stamp = tamzo::files::regularFileStamp (*read.file);
            if (read.stamp.has_value())
                read.outline = tamzo::state::readStateOutlineFile (*read.file);
        }
    };

    std::vector<std::thread> helpers;
    for (size_t t = 1; t < numThreads; ++t)
        helpers.emplace_back (work, false);
    work (true);
    for (auto& helper : helpers)
        helper.join();

    for (auto& read : reads)
        if (read.stamp.has_value())
            readAlready[read.file->getFullPathName()] = Entry { *read.stamp, std::move (read.outline) };
}

bool ScannedDocuments::holds (const juce::File& document, const std::optional<tamzo::files::FileStamp>& stamp) const
{
    const auto found = recorded.find (document.getFullPathName());
    return stamp.has_value() && found != recorded.end() && found->second.stamp == *stamp;
}

void ScannedDocuments::keep (const juce::File& document, const std::optional<tamzo::files::FileStamp>& stamp,
                             const juce::ValueTree& tree)
{
    ++numRead;
    changed = true;
    if (stamp.has_value() && stamp->changedNanoseconds < startedNanoseconds - settledNanoseconds)
        learned[document.getFullPathName()] = Entry { *stamp, tree };
}

void ScannedDocuments::write() const
{
    if (! changed && learned.size() == recorded.size())
        return;

    juce::MemoryOutputStream out;
    out.write (header.data(), header.size());
    out.writeInt ((int) learned.size());
    for (const auto& [path, entry] : learned)
    {
        out.writeString (path);
        out.writeInt64 (entry.stamp.size);
        out.writeInt64 (entry.stamp.modifiedNanoseconds);
        out.writeInt64 (entry.stamp.changedNanoseconds);
        out.writeInt64 ((juce::int64) entry.stamp.inode);
        out.writeInt64 ((juce::int64) entry.stamp.device);
        if (! entry.outline.isValid())
        {
            out.writeCompressedInt (-1);
            continue;
        }
        out.writeCompressedInt (entry.outline.getNumChildren());
        writeNode (out, entry.outline, tamzo::state::outlineRootIdentifiers());
        for (const auto& child : entry.outline)
            writeNode (out, child, tamzo::state::outlineChildIdentifiers());
    }
    out.writeInt64 ((juce::int64) hashOf (out.getData(), out.getDataSize()));
    writeLibraryRecord (file, out.getData(), out.getDataSize());
}
} // namespace tamzo::presets
