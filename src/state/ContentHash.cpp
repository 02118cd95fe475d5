/*
 * Reduces a state tree to one canonical byte string and hashes that string, so two trees that
 * sound alike get the same id however they were stored. A recursive walk writes each node's type,
 * its sorted properties and then its sorted children, leaving out bookkeeping keys and giving
 * sound settings a common number form. Two 64-bit passes over the bytes make the 32 hex digits.
 * The text layout, the sort orders and the constants all feed the result, so changing one of them
 * changes hashes that were computed before. No state is shared beyond constant tables.
 */
#include "state/ContentHash.h"

#include "state/StateTree.h"
#include "state/StateTreeIds.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tamzo::presets
{
namespace
{
// Bookkeeping that must not make two equal sounds look different.
const std::array<juce::Identifier, 28>& metadataKeys()
{
    // The array size must match the list: a shorter list would still compile and leave null
    // identifiers at the end.
    static const std::array<juce::Identifier, 28> keys {
        juce::Identifier ("presetName"),      juce::Identifier ("presetCategory"),
        juce::Identifier ("presetPluginName"), juce::Identifier ("presetVersion"),
        juce::Identifier ("presetSource"),    juce::Identifier ("presetType"),
        juce::Identifier ("presetFormatVersion"), juce::Identifier ("presetTimestamp"),
        juce::Identifier ("presetId"),        juce::Identifier ("kitId"),
        juce::Identifier ("drumId"),          juce::Identifier ("sequenceId"),
        juce::Identifier ("linkedKitId"),     juce::Identifier ("linkedSequenceId"),
        juce::Identifier ("contentHash"),     juce::Identifier ("createdAt"),
        juce::Identifier ("updatedAt"),       juce::Identifier ("factoryOrder"),
        juce::Identifier ("isUserPreset"),    juce::Identifier ("sourcePresetId"),
        juce::Identifier ("sourcePatchId"),   juce::Identifier ("sourcePatchName"),
        juce::Identifier ("sourceKitId"),     juce::Identifier ("sourceKitName"),
        juce::Identifier ("derivedSource"),   juce::Identifier ("assetPath"),
        juce::Identifier ("filePath"),        juce::Identifier ("assetRole"),
    };
    return keys;
}

bool isMetadataKey (const juce::Identifier& name)
{
    const auto& keys = metadataKeys();
    return std::find (keys.begin(), keys.end(), name) != keys.end();
}

// Picks the properties written as float bits instead of typed text: on a voice all but the texture
// path, which must stay text even if it reads like a number, and on the root those starting with
// "dynamic". Elsewhere the stored type counts, so the integer 1 gives "i:1" and the text "1" gives
// "s:1".
bool isNumberNormalised (const juce::ValueTree& node, const juce::Identifier& name)
{
    static const juce::Identifier textureFilePath ("textureFilePath");

    if (node.hasType (StateTreeIds::voice))
        return name != textureFilePath;

    return node.hasType (StateTreeIds::root) && name.toString().startsWith ("dynamic");
}

// Keeps a string value from imitating the '=' and ';' that frame a property: "a=b;c" becomes
// "a\=b\;c". Working byte by byte is sound because these ASCII characters never occur inside a
// multi-byte UTF-8 sequence.
void appendEscaped (std::string& out, const juce::String& text)
{
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        switch (*p)
        {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '=':  out += "\\="; break;
            case ';':  out += "\\;"; break;
            default:   out += *p; break;
        }
    }
}

void appendCanonicalVar (std::string& out, const juce::var& value)
{
    if (value.isBool())
    {
        out += (bool) value ? "b:1" : "b:0";
    }
    else if (value.isInt() || value.isInt64())
    {
        out += "i:";
        out += std::to_string ((juce::int64) value);
    }
    else if (value.isDouble())
    {
        const auto d = (double) value;
        // Infinities and NaN of either sign share one text.
        if (! std::isfinite (d))
        {
            out += "f:nonfinite";
            return;
        }

        // Fixed notation with 17 decimals, always with a '.', whatever the process locale.
        char buffer[400];
        // The buffer always suffices: the largest double has 309 whole digits, and a sign, a point
        // and 17 decimals bring it to 328 characters.
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), d, std::chars_format::fixed, 17);
        out += "f:";
        out.append (buffer, result.ptr);
    }
    else
    {
        out += "s:";
        appendEscaped (out, value.toString());
    }
}

// IEEE narrowing from double to float, including the values just above the largest float
// that round down to it, without the undefined conversion of an out-of-range double.
bool narrowToFiniteFloat (double d, float& result) noexcept
{
    if (! std::isfinite (d))
        return false;

    const auto magnitude = std::abs (d);
    if (magnitude > (double) FLT_MAX)
    {
        // Half an ulp above the largest float rounds (to even) to infinity.
        if (magnitude >= (double) FLT_MAX + std::ldexp (1.0, 103))
            return false;
        result = d < 0 ? -FLT_MAX : FLT_MAX;
        return true;
    }

    result = (float) d;
    return std::isfinite (result);
}

// Accepts text only when the whole of it is a number: "0.5" passes, while "0.5 dB" and empty text
// fail. "nan" passes here and is refused later by narrowToFiniteFloat.
bool readNormalisedNumber (const juce::var& value, double& number)
{
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
    {
        number = (double) value;
        return true;
    }

    const auto text = value.toString().trim();
    // Matches what a stored boolean converts to, so true, "true", 1 and "1.0" all end up as
    // n:3f800000.
    if (text == "true")  { number = 1.0; return true; }
    if (text == "false") { number = 0.0; return true; }

    auto p = text.getCharPointer();
    const auto start = p;
    number = tamzo::state::readDouble (p);
    return p != start && p.isEmpty();
}

// Writes the setting at float precision, so a double in memory and its text from a file agree once
// both narrow to the same float. What is not a finite float falls back to the typed text.
void appendNormalisedNumber (std::string& out, const juce::var& value)
{
    double number = 0.0;
    float f = 0.0f;
    if (! readNormalisedNumber (value, number) || ! narrowToFiniteFloat (number, f))
    {
        appendCanonicalVar (out, value);
        return;
    }

    std::uint32_t bits = 0;
    static_assert (sizeof (bits) == sizeof (f));
    std::memcpy (&bits, &f, sizeof (bits));
    if (f == 0.0f)
        bits = 0;  // -0 and +0 are the same setting

    char hex[9];
    static const char digits[] = "0123456789abcdef";
    // Filled from the last digit backwards, since each step takes the lowest four bits; 0.5 gives
    // 3f000000.
    for (int i = 7; i >= 0; --i)
    {
        hex[i] = digits[bits & 0xf];
        bits >>= 4;
    }
    hex[8] = 0;

    out += "n:";
    out += hex;
}

bool precedesByCodePoint (const juce::String& a, const juce::String& b)
{
    return a.compare (b) < 0;
}

// Produces "<T>a=i:1;b=s:x;</T>", with the children's own text between the last property and the
// closing tag.
void appendCanonical (const juce::ValueTree& tree, std::string& out)
{
    const auto type = tree.getType().toString();
    out += '<';
    out += type.toRawUTF8();
    out += '>';

    std::vector<juce::Identifier> names;
    names.reserve ((size_t) tree.getNumProperties());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (! isMetadataKey (name))
            names.push_back (name);
    }

    // Storage order reflects the order in which properties were set, so it must not reach the
    // text.
    std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
               { return precedesByCodePoint (a.toString(), b.toString()); });

    for (const auto& name : names)
    {
        out += name.toString().toRawUTF8();
        out += '=';
        const auto& value = tree.getProperty (name);
        if (isNumberNormalised (tree, name))
            appendNormalisedNumber (out, value);
        else
            appendCanonicalVar (out, value);
        out += ';';
    }

    struct Child
    {
        juce::ValueTree tree;
        juce::String type;
        int index;
    };

    std::vector<Child> children;
    children.reserve ((size_t) tree.getNumChildren());
    for (const auto& child : tree)
    {
        // A child without an index sorts before index 0, and varToInt makes the text "2" and the
        // number 2 equal here.
        const auto& indexValue = child.getProperty (StateTreeIds::index);
        const auto index = indexValue.isVoid() ? -1 : tamzo::state::varToInt (indexValue);
        children.push_back ({ child, child.getType().toString(), index });
    }

    // Stability matters for siblings of equal type and index: they keep their tree order, so
    // swapping two that differ does change the hash.
    std::stable_sort (children.begin(), children.end(), [] (const Child& a, const Child& b)
                      {
                          const auto order = a.type.compare (b.type);
                          if (order != 0)
                              return order < 0;
                          return a.index < b.index;
                      });

    for (const auto& child : children)
        appendCanonical (child.tree, out);

    // The closing tag separates a nested child from a following sibling.
    out += "</";
    out += type.toRawUTF8();
    out += '>';
}

juce::String toJuceString (const std::string& utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8.data()), juce::CharPointer_UTF8 (utf8.data() + utf8.size()));
}

juce::String hashBytes (const std::string& bytes)
{
    constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
    constexpr std::uint64_t fnvPrime = 0x100000001b3ull;
    constexpr std::uint64_t backwardPrime = 0xc2b2ae3d27d4eb4full;

    auto h1 = fnvOffset;
    // The cast to an unsigned byte stops a signed char from spreading its sign bit over the upper
    // bits. The product wraps modulo 2^64 by design of the hash.
    for (const auto c : bytes)
        h1 = (h1 ^ (std::uint8_t) c) * fnvPrime;

    // The second pass runs from the end, seeded with the length. Empty input skips both loops and
    // gives cbf29ce48422232500000100000001b3.
    auto h2 = (std::uint64_t) bytes.size() ^ fnvPrime;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        h2 = (h2 ^ (std::uint8_t) *it) * backwardPrime;

    char text[33];
    std::snprintf (text, sizeof (text), "%016llx%016llx", (unsigned long long) h1, (unsigned long long) h2);
    return juce::String (text);
}
} // namespace

void appendCanonicalTree (const juce::ValueTree& tree, juce::String& text)
{
    std::string out;
    appendCanonical (tree, out);
    text += toJuceString (out);
}

juce::String canonicalVar (const juce::var& value)
{
    std::string out;
    appendCanonicalVar (out, value);
    return toJuceString (out);
}

juce::String hashCanonicalText (const juce::String& canonicalText)
{
    return hashBytes (canonicalText.toStdString());
}

juce::String contentHash (const juce::ValueTree& tree)
{
    std::string out;
    appendCanonical (tree, out);
    return hashBytes (out);
}

juce::String drumContentHash (const juce::ValueTree& tree)
{
    juce::ValueTree drum;
    // A ValueTree refers to shared data, so the index is changed on a copy; otherwise the caller's
    // tree would change too.
    if (tree.hasType (StateTreeIds::voice))
        drum = tree.createCopy();
    else if (const auto first = tree.getChildWithName (StateTreeIds::voice); first.isValid())
        drum = first.createCopy();
    else
        return {};

    // The slot a drum sits in is not part of what it sounds like.
    drum.setProperty (StateTreeIds::index, 0, nullptr);
    // Since the index is set rather than removed, a drum that never had one hashes like the same
    // drum from any slot.
    return contentHash (drum);
}

// For example, " 808 Kick!! (Deep)" becomes "808-kick-deep". Only ASCII letters and digits
// survive, so an accented letter acts as a separator.
juce::String makeStableContentId (const juce::String& name, const juce::String& whenEmpty)
{
    const auto lower = name.trim().toLowerCase();

    juce::String result;
    bool separatorPending = false;
    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            // The "-" is written only once another kept character follows, which merges runs and
            // drops a trailing one.
            if (separatorPending)
                result << '-';
            separatorPending = false;
            result << juce::String::charToString (c);
        }
        else if (result.isNotEmpty())
        {
            separatorPending = true;
        }
    }

    // The fallback is returned as given, without the clean-up above.
    return result.isEmpty() ? whenEmpty : result;
}
} // namespace tamzo::presets
