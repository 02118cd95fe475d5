#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// Host preset files are property lists, written by hosts in XML or in the binary form. Both are
// read here from bytes that may hold anything: every offset, count, object reference, nesting
// level and size is checked against the file before it is used, a list whose objects refer to
// themselves is refused, and nothing is allocated beyond a small multiple of the file's size.
namespace tamzo::plist
{
struct PropertyListLimits
{
    // A host preset holds one state blob of a few hundred kilobytes at most.
    static constexpr std::size_t maxBytes = 16 * 1024 * 1024;
    static constexpr int maxDepth = 64;
};

// A value of the top-level dictionary. Containers inside it are checked but kept only by type.
struct Value
{
    enum class Type
    {
        dictionary,
        array,
        integer,
        real,
        string,
        data,
        boolean,
        date
    };

    Type type = Type::string;
    std::optional<juce::int64> integer; // an integer that fits in 64 bits
    double real = 0.0;                  // a real, or a date in seconds
    bool boolean = false;
    juce::String text;                  // a string, or a date as an XML list writes it
    juce::MemoryBlock data;

    // The value as a 32-bit integer, when it is a number that is integral and fits in one.
    std::optional<juce::int32> asInt32() const;
};

struct Dictionary
{
    std::vector<std::pair<juce::String, Value>> entries;

    // The value of a key (the last, when a list repeats a key), or null.
    const Value* find (const juce::String& key) const;
};

// The top-level dictionary of a property list in XML or binary form, or nothing when the bytes
// are not a well-formed property list within the limits or its top level is not a dictionary.
std::optional<Dictionary> readDictionary (const void* data, std::size_t size);
} // namespace tamzo::plist
