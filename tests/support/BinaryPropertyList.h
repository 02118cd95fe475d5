/*
 * Builds binary property lists in memory for parser tests. Each add call stores one encoded object
 * and returns its index, which arrays, dictionaries and the top object use as a reference.
 * References are first stored as placeholders, because their width depends on the final object
 * count. Building then writes the header, the objects with their real references, the offset table
 * and the trailer. Indices and counts are not checked, so malformed lists can be made on purpose.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tamzo::test
{
// What the last 32 bytes of a binary list say; every field at its default is written true.
struct BinaryPropertyListTrailer
{
    // The two sizes change the encoding itself: the offset table and the references are really
    // written at these widths, and values that do not fit lose their upper bytes.
    int offsetSize = 0; // 0: as small as the offsets allow
    int refSize = 0;    // 0: as small as the object count allows
    // These three change only what the trailer claims; the objects and the table stay as they are.
    std::int64_t numObjects = -1, topObject = -1, tableOffset = -1; // -1: the true value
};

// Writes the binary property-list form object by object, so that a test can write what a standard
// writer would and also what no writer would: references to any index (itself included), counts
// that claim more than follows, trailers that lie.
class BinaryPropertyListWriter
{
public:
    int addBool (bool value) { return addObject ({ (unsigned char) (value ? 0x09 : 0x08) }); }

    // 1, 2, 4 or 8 bytes as the value needs (negative values take 8), or all 16 given.
    int addInteger (juce::int64 value)
    {
        int width = 8;
        if (value >= 0 && value < 0x100) width = 1;
        else if (value >= 0 && value < 0x10000) width = 2;
        else if (value >= 0 && value < 0x100000000LL) width = 4;
        // The low half of the marker is the exponent of the width. 200 becomes 10 c8, 300 becomes
        // 11 01 2c, and -1 becomes 13 followed by eight ff bytes.
        return addObject (withBigEndian ({ (unsigned char) (0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)) },
                                         (std::uint64_t) value, width));
    }

    int addInteger128 (std::uint64_t high, std::uint64_t low)
    {
        // Exponent 4 stands for 16 bytes, written with the high half first.
        return addObject (withBigEndian (withBigEndian ({ 0x14 }, high, 8), low, 8));
    }

    int addReal (double value)
    {
        std::uint64_t bits = 0;
        // Copies the bit pattern, which can then be shifted out in big-endian order whatever the
        // machine's own byte order is.
        std::memcpy (&bits, &value, 8);
        return addObject (withBigEndian ({ 0x23 }, bits, 8));
    }

    int addFloat (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, 4);
        return addObject (withBigEndian ({ 0x22 }, bits, 4));
    }

    int addAscii (const std::string& text)
    {
        auto bytes = counted (0x50, text.size());
        bytes.insert (bytes.end(), text.begin(), text.end());
        return addObject (bytes);
    }

    int addUtf16 (const std::vector<std::uint16_t>& units)
    {
        // The count is in 16-bit units, not bytes: three units give the marker 63 and six bytes. A
        // surrogate pair counts as two.
        auto bytes = counted (0x60, units.size());
        for (auto unit : units)
            bytes = withBigEndian (bytes, unit, 2);
        return addObject (bytes);
    }

    int addData (const void* data, size_t size)
    {
        auto bytes = counted (0x40, size);
        bytes.insert (bytes.end(), static_cast<const unsigned char*> (data), static_cast<const unsigned char*> (data) + size);
        return addObject (bytes);
    }

    int addArray (const std::vector<int>& refs)
    {
        auto bytes = counted (0xa0, refs.size());
        // Must run before addObject, while objects.size() is still the index this array will get
        // and bytes.size() is the position just after the marker and count. Eight bytes are
        // reserved per reference until build knows the width.
        pendingRefs.push_back ({ objects.size(), bytes.size(), refs });
        bytes.resize (bytes.size() + refs.size() * 8);
        return addObject (bytes);
    }

    int addDictionary (const std::vector<std::pair<int, int>>& entries)
    {
        // All keys come first, then all values, while the count is that of the pairs. The entries
        // (1,2) and (3,4) give the marker d2 and the references 1 3 2 4.
        std::vector<int> refs;
        for (auto& e : entries) refs.push_back (e.first);
        for (auto& e : entries) refs.push_back (e.second);
        auto bytes = counted (0xd0, entries.size());
        pendingRefs.push_back ({ objects.size(), bytes.size(), refs });
        bytes.resize (bytes.size() + refs.size() * 8);
        return addObject (bytes);
    }

    // Any bytes as one object.
    int addRaw (std::vector<unsigned char> bytes) { return addObject (std::move (bytes)); }

    // The index the next add call will return. Passing it to addArray makes an array that contains
    // itself.
    int nextIndex() const { return (int) objects.size(); }

    using Trailer = BinaryPropertyListTrailer;

    // Leaves the stored objects unchanged, so one writer can build several lists with different
    // trailers. A topObject set in the trailer takes precedence over the argument.
    juce::MemoryBlock build (int topObject, Trailer trailer = {}) const
    {
        const auto count = (std::uint64_t) objects.size();
        const int refSize = trailer.refSize != 0 ? trailer.refSize : widthFor (count);

        std::vector<unsigned char> out { 'b', 'p', 'l', 'i', 's', 't', '0', '0' };
        std::vector<std::uint64_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // Works on a copy, since the placeholders must survive for a later build with another
            // reference size.
            auto object = objects[i];
            for (const auto& pending : pendingRefs)
            {
                if (pending.object != i)
                    continue;
                // Swaps the whole placeholder area for the real references: three references of
                // width 1 replace 24 bytes with 3.
                object.erase (object.begin() + (long) pending.start, object.begin() + (long) (pending.start + pending.refs.size() * 8));
                std::vector<unsigned char> refs;
                for (auto ref : pending.refs)
                    refs = withBigEndian (refs, (std::uint64_t) ref, refSize);
                object.insert (object.begin() + (long) pending.start, refs.begin(), refs.end());
            }
            // Taken before the object is appended, so it marks its first byte. Offsets count from
            // the start of the file, which puts the first object at 8, after the header.
            offsets.push_back (out.size());
            out.insert (out.end(), object.begin(), object.end());
        }

        const auto table = (std::uint64_t) out.size();
        // The table begins after every object, so a width that holds its offset holds all the
        // object offsets too.
        const int offsetSize = trailer.offsetSize != 0 ? trailer.offsetSize : widthFor (table);
        for (auto offset : offsets)
            out = withBigEndian (out, offset, offsetSize);

        // The trailer is 32 bytes: six zeros, two size bytes and three 8-byte numbers.
        out.insert (out.end(), 6, 0);
        out.push_back ((unsigned char) offsetSize);
        out.push_back ((unsigned char) refSize);
        out = withBigEndian (out, trailer.numObjects >= 0 ? (std::uint64_t) trailer.numObjects : count, 8);
        out = withBigEndian (out, trailer.topObject >= 0 ? (std::uint64_t) trailer.topObject : (std::uint64_t) topObject, 8);
        out = withBigEndian (out, trailer.tableOffset >= 0 ? (std::uint64_t) trailer.tableOffset : table, 8);
        return juce::MemoryBlock (out.data(), out.size());
    }

private:
    // Where the reference placeholders of one object lie: `object` is its index and `start` the
    // byte position inside it.
    struct PendingRefs
    {
        size_t object;
        size_t start;
        std::vector<int> refs;
    };

    std::vector<std::vector<unsigned char>> objects;
    std::vector<PendingRefs> pendingRefs;

    int addObject (std::vector<unsigned char> bytes)
    {
        objects.push_back (std::move (bytes));
        return (int) objects.size() - 1;
    }

    static int widthFor (std::uint64_t value) { return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x100000000ULL ? 4 : 8; }

    static std::vector<unsigned char> withBigEndian (std::vector<unsigned char> bytes, std::uint64_t value, int width)
    {
        // Most significant byte first: 0x012c at width 2 gives 01, then 2c. Bits above the width
        // are dropped.
        for (int i = width; --i >= 0;)
            bytes.push_back ((unsigned char) (value >> (8 * i)));
        return bytes;
    }

    // A marker with its count, in the extended form from 15 on.
    static std::vector<unsigned char> counted (unsigned char type, size_t count)
    {
        // Counts up to 14 fit in the marker. From 15 on its low half is f and an integer object
        // holds the count: for type 50, 14 gives 5e, 15 gives 5f 10 0f and 300 gives 5f 11 01 2c.
        if (count < 15)
            return { (unsigned char) (type | count) };
        const int width = widthFor (count);
        const unsigned char widthCode = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
        return withBigEndian ({ (unsigned char) (type | 0xf), (unsigned char) (0x10 | widthCode) }, count, width);
    }
};
} // namespace tamzo::test
