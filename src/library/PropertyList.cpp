/*
 * Reads a property list, in XML or binary form, into a Dictionary of its top-level entries. The
 * first bytes of the data choose the form. The XML route filters the text, parses it and walks the
 * elements through two functions that call each other; the binary route validates the trailer,
 * then every object reachable from the top one, and only then copies values out without testing
 * bounds again. Both routes check nested containers in full but keep just their type, and both
 * answer any failure with an empty optional, not a partial list. Callers then look entries up by
 * key and may ask a value for a 32-bit integer.
 */
#include "library/PropertyList.h"

#include "state/NumberText.h"

#include "state/StateXml.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

namespace tamzo::plist
{
namespace
{
using Limits = PropertyListLimits;
using std::uint64_t;

//==============================================================================
// Texts of the XML form

bool isSpace (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Maps a character to its six-bit value, or to -1 for anything outside the alphabet. The padding
// sign '=' also gives -1, so the caller has to deal with it first.
int base64Value (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
    if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with white space anywhere, decoded in one pass.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
{
    // Four characters carry three bytes, so this reserves roughly the final size; the extra 3
    // covers the rounding down of the division.
    juce::MemoryOutputStream decoded (text.getNumBytesAsUTF8() / 4 * 3 + 3);
    juce::uint32 accumulator = 0;
    int bits = 0;
    bool padding = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isSpace (c))
            continue;
        if (c == '=')
        {
            // Padding closes the data: after it only white space and more '=' may follow, and
            // another alphabet character makes the decode fail.
            padding = true;
            continue;
        }

        const auto value = base64Value (c);
        if (value < 0 || padding)
            return false;

        // Each character adds six bits, and a byte is written once eight are waiting. For "QQ==",
        // the first Q (16) leaves 6 bits; the second makes 16 * 64 + 16 = 1040 with 12 bits, so
        // 1040 >> 4 = 65 is written and 4 bits remain. Bits still waiting at the end are dropped.
        accumulator = (accumulator << 6) | (juce::uint32) value;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            decoded.writeByte ((char) (accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }

    out = decoded.getMemoryBlock();
    return true;
}

// Decimal, or hexadecimal after "0x", with an optional sign. `fits` is false for a value beyond
// 64 bits; the text is still an integer.
bool parseInteger (const juce::String& text, std::optional<juce::int64>& value)
{
    // The sign comes before the prefix, so "-0x10" reads as -16. A sign or "0x" with no digit
    // after it is refused below by the digit count.
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    int base = 10;
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        base = 16;
        p += 2;
    }

    uint64_t magnitude = 0;
    bool overflow = false;
    int digits = 0;
    for (; ! p.isEmpty(); ++p, ++digits)
    {
        const auto digit = base == 16 ? juce::CharacterFunctions::getHexDigitValue (*p)
                                      : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
        if (digit < 0)
            return false;
        // Tests before multiplying, since the product itself could wrap. With base 10 and a
        // magnitude of 1844674407370955161, a digit of 5 still fits 64 bits and a digit of 6 does
        // not. The loop carries on after an overflow so that a bad character later in the text is
        // still refused.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - (uint64_t) digit) / (uint64_t) base)
            overflow = true;
        else
            magnitude = magnitude * (uint64_t) base + (uint64_t) digit;
    }

    if (digits == 0)
        return false;

    value.reset();
    if (! overflow)
    {
        // The negative side reaches one further than the positive: 9223372036854775808 fits only
        // with a minus sign. Negation is done on the unsigned value, where it wraps in a defined
        // way, and not on a signed one that could overflow.
        if (! negative && magnitude <= (uint64_t) std::numeric_limits<juce::int64>::max())
            value = (juce::int64) magnitude;
        else if (negative && magnitude <= (uint64_t) std::numeric_limits<juce::int64>::max() + 1)
            value = (juce::int64) (0 - magnitude);
    }
    return true;
}

// Accepts the special words in any case, and otherwise checks the whole shape of the number before
// converting it. "1.", ".5" and "-2e3" pass; ".", "1e" and "1.5x" fail. `value` is written only on
// success.
bool parseReal (const juce::String& text, double& value)
{
    for (auto* word : { "nan", "inf", "+inf", "-inf", "infinity", "+infinity", "-infinity" })
    {
        if (text.equalsIgnoreCase (word))
        {
            value = text.containsIgnoreCase ("nan") ? std::numeric_limits<double>::quiet_NaN()
                                                    : (text.startsWithChar ('-') ? -HUGE_VAL : HUGE_VAL);
            return true;
        }
    }

    // [sign] digits [. digits] [e [sign] digits], with digits on at least one side of the point.
    auto p = text.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    int mantissaDigits = 0;
    while (*p >= '0' && *p <= '9') { ++p; ++mantissaDigits; }
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++mantissaDigits;
    if (mantissaDigits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        int exponentDigits = 0;
        while (*p >= '0' && *p <= '9') { ++p; ++exponentDigits; }
        if (exponentDigits == 0)
            return false;
    }
    if (! p.isEmpty())
        return false;

    value = tamzo::state::textToDouble (text);
    return true;
}

//==============================================================================
// The XML form

// The text of an element that holds nothing but text.
bool readText (const juce::XmlElement& element, juce::String& text)
{
    // An element with no children passes this loop and gives an empty text, so an empty string
    // element is valid. Any child element inside makes the read fail.
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            return false;
    text = element.getAllSubText();
    return true;
}

// Tags are matched exactly: the framework's own test ignores case and asserts on a near miss.
bool isTag (const juce::XmlElement& element, const char* name) { return element.getTagName() == name; }

// White space between elements arrives as text elements, because readXml tells the parser to keep
// them. Container loops use this test to step over the indentation.
bool isBlankText (const juce::XmlElement& element)
{
    return element.isTextElement() && ! element.getText().containsNonWhitespaceChars();
}

// Declared ahead because dictionaries hold values and values may be dictionaries, so the two
// functions recurse into each other.
bool readXmlValue (const juce::XmlElement& element, int depth, Value* out);

// Expects keys and values in strict turn, starting with a key. `haveKey` tells which is due, so
// two keys in a row fail when the second is read as a value, and a key left without a value fails
// at the end. With a null `out` the entries are only checked. Repeated keys are all kept in
// document order; Dictionary::find settles which one counts.
bool readXmlEntries (const juce::XmlElement& dict, int depth, Dictionary* out)
{
    bool haveKey = false;
    juce::String key;

    for (auto* child : dict.getChildIterator())
    {
        if (isBlankText (*child))
            continue;

        if (! haveKey)
        {
            if (! isTag (*child, "key") || ! readText (*child, key))
                return false;
            haveKey = true;
            continue;
        }

        Value value;
        if (! readXmlValue (*child, depth + 1, out != nullptr ? &value : nullptr))
            return false;
        if (out != nullptr)
            out->entries.emplace_back (key, std::move (value));
        haveKey = false;
    }

    return ! haveKey;
}

// Checks a value and everything in it; keeps it in `out` when given (containers by type only).
bool readXmlValue (const juce::XmlElement& element, int depth, Value* out)
{
    // The limit is inclusive: a value at exactly maxDepth is accepted. Values of the top
    // dictionary have depth 1. The text test refuses stray words between the items of an array,
    // where blank text has already been skipped.
    if (depth > Limits::maxDepth || element.isTextElement())
        return false;

    Value value;
    const auto& tag = element.getTagName();
    juce::String text;

    if (tag == "dict")
    {
        value.type = Value::Type::dictionary;
        // The null `out` makes this a check only, so a nested dictionary ends up as a Value with a
        // type and no contents. The depth goes in unchanged because readXmlEntries adds one for
        // its children, while the array branch adds it itself.
        if (! readXmlEntries (element, depth, nullptr))
            return false;
    }
    else if (tag == "array")
    {
        value.type = Value::Type::array;
        for (auto* child : element.getChildIterator())
            if (! isBlankText (*child) && ! readXmlValue (*child, depth + 1, nullptr))
                return false;
    }
    else if (tag == "true" || tag == "false")
    {
        value.type = Value::Type::boolean;
        value.boolean = tag == "true";
        if (! readText (element, text) || text.containsNonWhitespaceChars())
            return false;
    }
    else
    {
        if (! readText (element, text))
            return false;

        if (tag == "string")
        {
            value.type = Value::Type::string;
            // Strings keep their surrounding white space, unlike numbers and dates, which are
            // trimmed.
            value.text = text;
        }
        else if (tag == "integer")
        {
            value.type = Value::Type::integer;
            // A number too large for 64 bits still succeeds here and leaves value.integer empty,
            // so one such entry does not cost the whole list.
            if (! parseInteger (text.trim(), value.integer))
                return false;
        }
        else if (tag == "real")
        {
            value.type = Value::Type::real;
            if (! parseReal (text.trim(), value.real))
                return false;
        }
        else if (tag == "date")
        {
            value.type = Value::Type::date;
            value.text = text.trim();
        }
        else if (tag == "data")
        {
            value.type = Value::Type::data;
            if (! decodeBase64 (text, value.data))
                return false;
        }
        else
        {
            return false;
        }
    }

    // `out` is assigned only after everything has passed, so a failed read leaves the caller's
    // value as it was.
    if (out != nullptr)
        *out = std::move (value);
    return true;
}

std::optional<Dictionary> readXml (const void* data, std::size_t size)
{
    auto text = juce::String::createStringFromData (data, (int) size);

    // The document type names a public DTD and declares nothing; the document guard refuses
    // declarations, so a plain one is taken out first.
    const auto doctype = text.indexOf ("<!DOCTYPE");
    // The search stops at the first '>', which in a document type with inner declarations usually
    // ends the first of them. The '[' that opens such a block comes before that point, so finding
    // one is enough to refuse the document. Otherwise the text on both sides is joined without the
    // document type.
    if (doctype >= 0)
    {
        const auto end = text.indexOfChar (doctype, '>');
        if (end < 0 || text.substring (doctype, end).containsChar ('['))
            return {};
        text = text.substring (0, doctype) + text.substring (end + 1);
    }

    if (! tamzo::state::isAcceptableStateDocument (text))
        return {};

    juce::XmlDocument document (text);
    // By default the parser drops text that is only white space, which would turn a string holding
    // a single space into an empty one. Keeping it is why the walkers need isBlankText.
    document.setEmptyTextElementsIgnored (false);
    const auto root = document.getDocumentElement();
    if (root == nullptr || ! isTag (*root, "plist"))
        return {};

    // The root must hold exactly one child besides blank text, and that child must be a
    // dictionary. A second one, or stray text beside it, refuses the document.
    const juce::XmlElement* top = nullptr;
    for (auto* child : root->getChildIterator())
    {
        if (isBlankText (*child))
            continue;
        if (top != nullptr)
            return {};
        top = child;
    }

    if (top == nullptr || ! isTag (*top, "dict"))
        return {};

    Dictionary dictionary;
    if (! readXmlEntries (*top, 0, &dictionary))
        return {};
    return dictionary;
}

//==============================================================================
// The binary form: "bplist00", the objects, a table of their offsets, and a 32-byte trailer.
class BinaryList
{
public:
    // Keeps only the pointer and the length, so the data must stay alive and unchanged for as long
    // as this object is used.
    BinaryList (const unsigned char* d, std::size_t n) : bytes (d), size ((uint64_t) n) {}

    // The order matters. readTrailer proves that the offset table lies in the data and that
    // topObject is a valid index; check then proves every reachable object. readTopLevel and the
    // readers below it ignore the results of their bounds tests and depend on both having passed.
    std::optional<Dictionary> read()
    {
        if (! readTrailer() || check (topObject, 0) < 0 || typeOf (topObject) != 0xd)
            return {};

        Dictionary dictionary;
        if (! readTopLevel (dictionary))
            return {};
        return dictionary;
    }

private:
    // Shares the byte array with stored heights, which go up to maxDepth + 1. Limits::maxDepth
    // therefore has to stay below 254, or a finished object would look like one still being
    // checked.
    static constexpr int inProgress = 0xff;

    const unsigned char* bytes;
    const uint64_t size;
    int offsetSize = 0, refSize = 0;
    uint64_t numObjects = 0, topObject = 0, tableStart = 0;
    std::vector<unsigned char> heights; // 0 unchecked, inProgress, else nesting height + 1

    // Reads big-endian: the bytes 01 02 give 258. There is no bounds test here, so callers must
    // have established that the bytes exist.
    uint64_t readUnsigned (uint64_t position, int numBytes) const
    {
        uint64_t value = 0;
        for (int i = 0; i < numBytes; ++i)
            value = (value << 8) | bytes[position + (uint64_t) i];
        return value;
    }

    bool readTrailer()
    {
        // The size test comes first because it keeps `size - 32` below from wrapping and gives
        // memcmp its eight bytes.
        if (size < 8 + 1 + 32 || size > Limits::maxBytes || std::memcmp (bytes, "bplist00", 8) != 0)
            return false;

        const auto trailer = size - 32;
        offsetSize = bytes[trailer + 6];
        refSize = bytes[trailer + 7];
        numObjects = readUnsigned (trailer + 8, 8);
        topObject = readUnsigned (trailer + 16, 8);
        tableStart = readUnsigned (trailer + 24, 8);

        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
            return false;
        // A table starting at 9 or later leaves at least one byte of object area after the 8-byte
        // header.
        if (numObjects < 1 || topObject >= numObjects || tableStart < 9 || tableStart > trailer)
            return false;
        // Divides instead of multiplying, so a huge count cannot wrap past the test. With 10 bytes
        // between table start and trailer and 2-byte offsets, at most 5 objects are accepted. This
        // also ties the allocation of `heights` to the size of the data.
        if (numObjects > (trailer - tableStart) / (uint64_t) offsetSize)
            return false;

        heights.assign ((size_t) numObjects, 0);
        return true;
    }

    // Where an object starts: inside the object area, after the header.
    bool offsetOf (uint64_t object, uint64_t& offset) const
    {
        // Requires `object` to be below numObjects, otherwise the read leaves the table. A true
        // result means that the marker byte at `offset` can be read.
        offset = readUnsigned (tableStart + object * (uint64_t) offsetSize, offsetSize);
        return offset >= 8 && offset < tableStart;
    }

    int typeOf (uint64_t object) const
    {
        uint64_t offset = 0;
        return offsetOf (object, offset) ? bytes[offset] >> 4 : -1;
    }

    // The count of a data, string or container object; the low nibble 0xf says an integer
    // object follows with the real count. `position` moves past the count.
    bool readCount (uint64_t& position, uint64_t& count) const
    {
        // The marker 0x53 gives a count of 3 and moves one byte. The bytes 5f 10 14 give 20: the
        // nibble is 0xf, 0x10 announces an integer of 1 << 0 = 1 byte, and `position` ends three
        // bytes on, at the first byte of content.
        count = bytes[position] & 0xf;
        ++position;
        if (count != 0xf)
            return true;

        if (position >= tableStart || (bytes[position] >> 4) != 0x1 || (bytes[position] & 0xf) > 3)
            return false;
        const int width = 1 << (bytes[position] & 0xf);
        if (position + 1 + (uint64_t) width > tableStart)
            return false;
        count = readUnsigned (position + 1, width);
        position += 1 + (uint64_t) width;
        return true;
    }

    // Whether `count` items of `itemSize` bytes fit between `position` and the offset table.
    bool fits (uint64_t position, uint64_t count, uint64_t itemSize) const
    {
        // The position is compared first because the unsigned subtraction would wrap if it lay
        // past the table. Dividing keeps a large count from overflowing; `itemSize` must not be
        // zero.
        return position <= tableStart && count <= (tableStart - position) / itemSize;
    }

    // The range test makes a reference usable as an index into `heights` and the offset table. The
    // caller must know that the refSize bytes are there.
    bool readRef (uint64_t position, uint64_t& ref) const
    {
        ref = readUnsigned (position, refSize);
        return ref < numObjects;
    }

    // Checks an object and everything it holds, each object once; returns its nesting height,
    // or -1 for anything out of place, a cycle, or nesting beyond the limit.
    int check (uint64_t object, int depth)
    {
        // This reference survives the recursion below because `heights` is never resized after
        // readTrailer.
        auto& state = heights[(size_t) object];
        if (state == inProgress)
            return -1;
        // An object already checked is not walked again, which keeps heavily shared containers
        // from multiplying the work. Only its depth needs another test, as it may now sit deeper:
        // a stored 3 means height 2, so it passes while depth + 2 is within the limit.
        if (state != 0)
            return depth + state - 1 <= Limits::maxDepth ? state - 1 : -1;
        if (depth > Limits::maxDepth)
            return -1;

        uint64_t position = 0;
        if (! offsetOf (object, position))
            return -1;

        const auto marker = bytes[position];
        const int type = marker >> 4, low = marker & 0xf;
        int height = 0;

        switch (type)
        {
            case 0x0:
                if (marker != 0x08 && marker != 0x09)
                    return -1;
                break;
            case 0x1:
                // The low nibble is a power of two, giving integers of 1, 2, 4, 8 or 16 bytes.
                if (low > 4 || ! fits (position + 1, (uint64_t) 1 << low, 1))
                    return -1;
                break;
            case 0x2:
                if ((low != 2 && low != 3) || ! fits (position + 1, (uint64_t) 1 << low, 1))
                    return -1;
                break;
            case 0x3:
                if (marker != 0x33 || ! fits (position + 1, 8, 1))
                    return -1;
                break;
            case 0x4:
            case 0x5:
            case 0x6:
            {
                uint64_t count = 0;
                // For type 0x6 the count is in 16-bit units, hence two bytes for each item.
                if (! readCount (position, count) || ! fits (position, count, type == 0x6 ? 2 : 1))
                    return -1;
                break;
            }
            case 0xa:
            case 0xd:
            {
                uint64_t count = 0;
                // A dictionary stores all its key references first and then all its value
                // references. With a count of 3, references 0 to 2 are keys and 3 to 5 the
                // matching values, which is why `i < count` below picks out the keys.
                const uint64_t refsPerItem = type == 0xd ? 2 : 1;
                if (! readCount (position, count) || ! fits (position, count, refsPerItem * (uint64_t) refSize))
                    return -1;

                // Set before descending, so a child that refers back to this container meets the
                // mark and fails instead of recursing without end.
                state = inProgress;
                for (uint64_t i = 0; i < count * refsPerItem; ++i)
                {
                    uint64_t child = 0;
                    if (! readRef (position + i * (uint64_t) refSize, child))
                        return -1;
                    // Dictionary keys are strings.
                    if (type == 0xd && i < count && typeOf (child) != 0x5 && typeOf (child) != 0x6)
                        return -1;
                    const auto childHeight = check (child, depth + 1);
                    if (childHeight < 0)
                        return -1;
                    // A scalar or an empty container has height 0, a list of strings 1, and a list
                    // holding that list 2.
                    height = std::max (height, childHeight + 1);
                }
                break;
            }
            default:
                return -1;  // null, fill, UIDs, sets and unknown markers have no place in a preset
        }

        // Stored one higher so that 0 can go on meaning unchecked.
        state = (unsigned char) (height + 1);
        return height;
    }

    // For string objects that check() has passed, which is why the results of offsetOf and
    // readCount are not looked at. Type 0x5 takes each byte as a code point; type 0x6 is UTF-16,
    // and both come out as UTF-8.
    juce::String readString (uint64_t object) const
    {
        uint64_t position = 0, count = 0;
        offsetOf (object, position);
        const bool utf16 = (bytes[position] >> 4) == 0x6;
        readCount (position, count);

        juce::MemoryOutputStream text;
        for (uint64_t i = 0; i < count; ++i)
        {
            if (! utf16)
            {
                text.appendUTF8Char ((juce::juce_wchar) bytes[position + i]);
                continue;
            }

            auto unit = (juce::juce_wchar) readUnsigned (position + 2 * i, 2);
            if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < count)
            {
                const auto next = (juce::juce_wchar) readUnsigned (position + 2 * (i + 1), 2);
                if (next >= 0xdc00 && next < 0xe000)
                {
                    // Joins a surrogate pair and skips its second unit: d83d de00 gives 0x10000 +
                    // (0x3d << 10) + 0x200 = 0x1f600.
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00);
                    ++i;
                }
            }
            // A surrogate still here had no partner and is not a character by itself, so it
            // becomes the replacement character, as does a zero unit.
            if ((unit >= 0xd800 && unit < 0xe000) || unit == 0)
                unit = 0xfffd;
            text.appendUTF8Char (unit);
        }
        return text.toUTF8();
    }

    // A checked object as a value; containers by type only.
    Value readValue (uint64_t object) const
    {
        uint64_t position = 0;
        offsetOf (object, position);
        const auto marker = bytes[position];
        const int low = marker & 0xf;

        Value value;
        switch (marker >> 4)
        {
            case 0x0:
                value.type = Value::Type::boolean;
                value.boolean = marker == 0x09;
                break;
            case 0x1:
            {
                value.type = Value::Type::integer;
                if (low < 3)
                {
                    // Integers of 1, 2 and 4 bytes are unsigned and only the 8-byte form is
                    // signed: a single ff is 255, while eight of them are -1.
                    value.integer = (juce::int64) readUnsigned (position + 1, 1 << low);
                }
                else if (low == 3)
                {
                    value.integer = (juce::int64) readUnsigned (position + 1, 8);
                }
                else
                {
                    // 128 bits, signed: it fits in 64 when the high half only extends the low half's sign.
                    const auto high = readUnsigned (position + 1, 8), lowHalf = readUnsigned (position + 9, 8);
                    const bool lowNegative = (lowHalf >> 63) != 0;
                    // A value of 2 to the power 63 has a zero high half but the top bit of the low
                    // half set, so it is refused and the integer stays empty, just as parseInteger
                    // does for XML.
                    if ((high == 0 && ! lowNegative) || (high == ~uint64_t { 0 } && lowNegative))
                        value.integer = (juce::int64) lowHalf;
                }
                break;
            }
            case 0x2:
            case 0x3:
            {
                // A binary date keeps its number in `real`, whereas a date from XML keeps its text
                // in `text`. Code that handles dates has to allow for both.
                value.type = (marker >> 4) == 0x3 ? Value::Type::date : Value::Type::real;
                const auto bits = readUnsigned (position + 1, low == 2 ? 4 : 8);
                if (low == 2)
                {
                    // The bits must pass through a float first; copying four bytes straight into
                    // the double would give a different number.
                    float f = 0.0f;
                    const auto b32 = (juce::uint32) bits;
                    std::memcpy (&f, &b32, 4);
                    value.real = f;
                }
                else
                {
                    std::memcpy (&value.real, &bits, 8);
                }
                break;
            }
            case 0x4:
            {
                value.type = Value::Type::data;
                uint64_t count = 0;
                readCount (position, count);
                value.data.replaceAll (bytes + position, (size_t) count);
                break;
            }
            case 0x5:
            case 0x6:
                value.type = Value::Type::string;
                value.text = readString (object);
                break;
            case 0xa:
                value.type = Value::Type::array;
                break;
            // Only type 0xd can arrive here, since check() has refused every other marker.
            default:
                value.type = Value::Type::dictionary;
                break;
        }
        return value;
    }

    // The bytes a string or data object copies out of the file.
    uint64_t payloadBytes (uint64_t object) const
    {
        uint64_t position = 0, count = 0;
        offsetOf (object, position);
        const int type = bytes[position] >> 4;
        if (type != 0x4 && type != 0x5 && type != 0x6)
            return 0;
        readCount (position, count);
        return type == 0x6 ? count * 2 : count;
    }

    // Any number of references may share one object, but every entry copies its key and value
    // out of the file. So a key object that comes again replaces its entry, and a list whose
    // entries would copy more than twice the file is refused (no writer repeats a large value).
    bool readTopLevel (Dictionary& dictionary) const
    {
        uint64_t position = 0, count = 0;
        offsetOf (topObject, position);
        readCount (position, count);

        // Keyed by object number, not by text. Two separate key objects with the same text make
        // two entries, and Dictionary::find returns the later one.
        std::map<uint64_t, std::size_t> entryOfKey;
        uint64_t copied = 0;
        for (uint64_t i = 0; i < count; ++i)
        {
            uint64_t key = 0, value = 0;
            readRef (position + i * (uint64_t) refSize, key);
            // The value references start `count` places after the keys. With 2-byte references and
            // a count of 3, entry 1 has its key at position + 2 and its value at position + 8.
            readRef (position + (count + i) * (uint64_t) refSize, value);

            const auto [found, isNew] = entryOfKey.emplace (key, dictionary.entries.size());
            // Added up before anything is copied. In a file of 1000 bytes, a 600-byte data object
            // can serve three entries with short keys, but a fourth brings the sum to at least
            // 2400, above the 2000 allowed.
            copied += payloadBytes (value) + (isNew ? payloadBytes (key) : 0);
            if (copied > 2 * size)
                return false;

            if (isNew)
                dictionary.entries.emplace_back (readString (key), readValue (value));
            else
                dictionary.entries[found->second].second = readValue (value);
        }
        return true;
    }
};
} // namespace

//==============================================================================
std::optional<juce::int32> Value::asInt32() const
{
    // Both limits are exact as doubles, so they serve the integer and the real comparison alike.
    constexpr auto lowest = (double) std::numeric_limits<juce::int32>::min();
    constexpr auto highest = (double) std::numeric_limits<juce::int32>::max();

    if (type == Type::integer && integer.has_value() && *integer >= (juce::int64) lowest && *integer <= (juce::int64) highest)
        return (juce::int32) *integer;
    // A real counts only if it is whole and in range: 3.0 gives 3, while 3.5 and 2147483648.0 give
    // nothing. The range test must precede the cast, which is undefined for values that do not
    // fit.
    if (type == Type::real && std::isfinite (real) && std::floor (real) == real && real >= lowest && real <= highest)
        return (juce::int32) real;
    return {};
}

// Searches from the back, so the last of several equal keys wins. The pointer leads into `entries`
// and must not be used after the dictionary changes or is gone; null means that the key is absent.
const Value* Dictionary::find (const juce::String& key) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

std::optional<Dictionary> readDictionary (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > Limits::maxBytes)
        return {};

    // Only "bplist" is compared here, while readTrailer insists on "bplist00". Data with another
    // version number is thus refused as binary and not tried as XML.
    if (size >= 8 && std::memcmp (data, "bplist", 6) == 0)
        return BinaryList (static_cast<const unsigned char*> (data), size).read();

    return readXml (data, size);
}
} // namespace tamzo::plist
