#include "library/ScannedDocuments.h"

#include "library/LibraryRecords.h"
#include "state/StateXml.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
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

// What a real entry holds, which bounds every count and length the record states: a path the
// system can open, and an outline that is a state's root and the elements right below it (nine
// voices, nine lanes and nine drum references in the largest document the program writes), each
// with at most its own list of keys, and names and ids no longer than a state keeps.
constexpr size_t maxPathBytes = PATH_MAX - 1;
constexpr int maxChildren = 64;
constexpr int maxTextBytes = 4 * tamzo::state::StateTextLimits::maxNameLength; // UTF-8: four bytes a character

// The least an entry takes: a path of one byte and its end, the five numbers of its stamp, and its
// count of children.
constexpr size_t smallestEntry = 2 + 5 * 8 + 1;

// The record's fields, read without trusting them: each count or length is checked against its
// bound and against the bytes that follow before it is used, and the first field that fails leaves
// the reader failed. Nothing is allocated.
class RecordReader
{
public:
    RecordReader (const char* data, size_t size) : p (data), end (data + size) {}

    bool ok() const { return ! failed; }
    size_t remaining() const { return (size_t) (end - p); }
    const char* position() const { return p; }

    juce::uint8 byte()
    {
        const auto* bytes = take (1);
        return bytes != nullptr ? (juce::uint8) *bytes : 0;
    }

    juce::int64 int64()
    {
        const auto* bytes = take (8);
        return bytes != nullptr ? (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes) : 0;
    }

    juce::int32 int32()
    {
        const auto* bytes = take (4);
        return bytes != nullptr ? (juce::int32) juce::ByteOrder::littleEndianInt (bytes) : 0;
    }

    const char* bytes (size_t size) { return take (size); }

    // UTF-8 text up to the zero that ends it, no longer than `longest` bytes.
    std::string_view text (size_t longest)
    {
        const auto* zero = failed ? nullptr : static_cast<const char*> (std::memchr (p, 0, std::min (remaining(), longest + 1)));
        if (zero == nullptr || ! juce::CharPointer_UTF8::isValidString (p, (int) (zero - p)))
            return fail(), std::string_view();
        const std::string_view text (p, (size_t) (zero - p));
        p = zero + 1;
        return text;
    }

    // As the framework writes a compressed int: a byte holding the sign and how many bytes follow,
    // then the magnitude, lowest byte first. Read wide, so no magnitude can overflow on the way to
    // its bound (the framework's own reader negates whatever it read).
    int compressedInt (int lowest, int highest)
    {
        const auto head = byte();
        const auto numBytes = (size_t) (head & 0x7f);
        const auto* magnitude = numBytes <= 4 ? take (numBytes) : (fail(), nullptr);
        if (magnitude == nullptr)
            return 0;

        juce::int64 value = 0;
        for (size_t i = numBytes; i-- > 0;)
            value = (value << 8) | (juce::uint8) magnitude[i];
        if ((head & 0x80) != 0)
            value = -value;
        if (value < lowest || value > highest)
            return fail(), 0;
        return (int) value;
    }

private:
    const char* take (size_t size)
    {
        if (failed || size > remaining())
            return fail(), nullptr;
        const auto* taken = p;
        p += size;
        return taken;
    }

    void fail() { failed = true; }

    const char* p;
    const char* end;
    bool failed = false;
};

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

void writeEntry (juce::MemoryOutputStream& out, const juce::String& path, const tamzo::files::FileStamp& stamp,
                 const juce::ValueTree& outline)
{
    out.writeString (path);
    out.writeInt64 (stamp.size);
    out.writeInt64 (stamp.modifiedNanoseconds);
    out.writeInt64 (stamp.changedNanoseconds);
    out.writeInt64 ((juce::int64) stamp.inode);
    out.writeInt64 ((juce::int64) stamp.device);

    // -1 children: the document was refused.
    if (! outline.isValid())
    {
        out.writeCompressedInt (-1);
        return;
    }
    out.writeCompressedInt (outline.getNumChildren());
    writeNode (out, outline, tamzo::state::outlineRootIdentifiers());
    for (const auto& child : outline)
        writeNode (out, child, tamzo::state::outlineChildIdentifiers());
}

// Types are few (a voice, a lane, a reference): each is made an identifier once per record.
using TypeNames = std::unordered_map<std::string_view, juce::Identifier>;

// One node of an outline, made into `node` when there is one to make. False at the first field
// beyond what a real node holds.
template <typename Keys>
bool readNode (RecordReader& in, const Keys& keys, TypeNames& types, juce::ValueTree* node)
{
    static_assert (std::tuple_size_v<Keys> < 32);
    const auto type = in.text ((size_t) maxTextBytes);
    const auto numProperties = in.compressedInt (0, (int) keys.size());
    if (! in.ok() || type.empty())
        return false;

    if (node != nullptr)
    {
        auto known = types.find (type);
        if (known == types.end())
            known = types.emplace (type, juce::Identifier (juce::String::fromUTF8 (type.data(), (int) type.size()))).first;
        *node = juce::ValueTree (known->second);
    }

    juce::uint32 seen = 0;
    for (int i = 0; i < numProperties; ++i)
    {
        const auto key = (size_t) in.byte();
        const auto binary = in.byte();
        if (! in.ok() || key >= keys.size() || (seen & (1u << key)) != 0 || binary > 1)
            return false;
        seen |= 1u << key;

        if (binary == 1)
        {
            const auto size = (size_t) in.compressedInt (0, maxTextBytes);
            const auto* data = in.bytes (size);
            if (! in.ok())
                return false;
            if (node != nullptr)
                node->setProperty (keys[key], juce::var (juce::MemoryBlock (data, size)), nullptr);
        }
        else
        {
            const auto text = in.text ((size_t) maxTextBytes);
            if (! in.ok())
                return false;
            if (node != nullptr)
                node->setProperty (keys[key], juce::String::fromUTF8 (text.data(), (int) text.size()), nullptr);
        }
    }
    return true;
}

// An entry's outline (an invalid one for a refused document), made into `outline` when given.
bool readOutline (RecordReader& in, TypeNames& types, juce::ValueTree* outline)
{
    const auto children = in.compressedInt (-1, maxChildren);
    if (! in.ok() || children < 0)
        return in.ok();

    if (! readNode (in, tamzo::state::outlineRootIdentifiers(), types, outline))
        return false;
    for (int c = 0; c < children; ++c)
    {
        juce::ValueTree child;
        if (! readNode (in, tamzo::state::outlineChildIdentifiers(), types, outline != nullptr ? &child : nullptr))
            return false;
        if (outline != nullptr)
            outline->appendChild (child, nullptr);
    }
    return true;
}

// An entry's path and stamp, and where its outline starts; the outline is checked, not made.
bool readEntry (RecordReader& in, std::string_view& path, tamzo::files::FileStamp& stamp, const char*& outline)
{
    path = in.text (maxPathBytes);
    stamp.size = in.int64();
    stamp.modifiedNanoseconds = in.int64();
    stamp.changedNanoseconds = in.int64();
    stamp.inode = (juce::uint64) in.int64();
    stamp.device = (juce::uint64) in.int64();
    outline = in.position();

    TypeNames unused;
    return in.ok() && path.size() > 0 && path[0] == '/' && stamp.size >= 0 && readOutline (in, unused, nullptr);
}

// True when the record can hold this entry, as the next start will check it: one it could not would
// make the whole record fail.
bool fitsTheRecord (const juce::String& path, const tamzo::files::FileStamp& stamp, const juce::ValueTree& outline)
{
    juce::MemoryOutputStream out;
    writeEntry (out, path, stamp, outline);
    RecordReader in (static_cast<const char*> (out.getData()), out.getDataSize());
    std::string_view readPath;
    tamzo::files::FileStamp readStamp;
    const char* outlineAt = nullptr;
    return readEntry (in, readPath, readStamp, outlineAt) && in.remaining() == 0;
}
} // namespace

//==============================================================================
ScannedDocuments::ScannedDocuments (juce::File recordFile)
    : file (std::move (recordFile)), startedNanoseconds (nowNanoseconds())
{
    if (! load())
    {
        recorded.clear();
        recordBytes.reset();
        changed = true;
    }
}

bool ScannedDocuments::load()
{
    auto data = readLibraryRecord (file, largestRecord);
    if (! data.has_value())
        return false;
    recordBytes = std::move (*data);

    // The header, the entries, and the hash of both.
    const auto size = recordBytes.getSize();
    const auto* bytes = static_cast<const char*> (recordBytes.getData());
    if (size < header.size() + 8 || std::string_view (bytes, header.size()) != header)
        return false;
    const auto body = size - 8;
    if ((juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + body) != hashOf (bytes, body))
        return false;

    RecordReader in (bytes + header.size(), body - header.size());
    const auto count = in.int32();
    if (! in.ok() || count < 0 || (size_t) count > in.remaining() / smallestEntry)
        return false;

    recorded.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        std::string_view path;
        Recorded entry {};
        if (! readEntry (in, path, entry.stamp, entry.outline) || ! recorded.emplace (path, entry).second)
            return false;
    }
    return in.remaining() == 0;
}

juce::ValueTree ScannedDocuments::outlineOf (const Recorded& entry)
{
    // Checked whole when the record was read, so this read cannot fail.
    const auto* end = static_cast<const char*> (recordBytes.getData()) + recordBytes.getSize();
    RecordReader in (entry.outline, (size_t) (end - entry.outline));
    juce::ValueTree outline;
    [[maybe_unused]] const auto read = readOutline (in, typeNames, &outline);
    jassert (read);
    return outline;
}

juce::ValueTree ScannedDocuments::outline (const juce::File& document, std::optional<tamzo::files::FileStamp>& stamp)
{
    stamp = tamzo::files::regularFileStamp (document);
    if (! stamp.has_value())
        return {};

    const auto& path = document.getFullPathName();
    if (const auto found = recorded.find (path.toRawUTF8()); found != recorded.end() && found->second.stamp == *stamp)
    {
        ++numTaken;
        auto tree = outlineOf (found->second);
        learned[path] = Entry { *stamp, tree };
        return tree;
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
    const auto found = recorded.find (document.getFullPathName().toRawUTF8());
    return stamp.has_value() && found != recorded.end() && found->second.stamp == *stamp;
}

void ScannedDocuments::keep (const juce::File& document, const std::optional<tamzo::files::FileStamp>& stamp,
                             const juce::ValueTree& tree)
{
    ++numRead;
    if (stamp.has_value() && ! fitsTheRecord (document.getFullPathName(), *stamp, tree))
        return;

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
        writeEntry (out, path, entry.stamp, entry.outline);
    out.writeInt64 ((juce::int64) hashOf (out.getData(), out.getDataSize()));
    writeLibraryRecord (file, out.getData(), out.getDataSize());
}
} // namespace tamzo::presets
