#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Reading state documents that come from outside the program (preset files, the host's state
// blob). The framework's XML reader recurses once per nesting level and keeps every element in
// memory, so a document is checked before it is parsed: one far deeper or larger than any real
// state is refused instead of exhausting the stack or the memory, and so is anything the reader
// would misread (a document type declaration, unknown entities) or stop on with an assertion
// (names that are not XML names). A real state is three levels deep and about 100 KB.
namespace tamzo::state
{
struct StateDocumentLimits
{
    static constexpr std::size_t maxTextBytes = 8 * 1024 * 1024;
    static constexpr int maxDepth = 64;
    static constexpr int maxElements = 65536;
    static constexpr int maxAttributesPerElement = 1024;
    static constexpr int maxAttributes = 262144;

    // Text and CDATA between elements: a state has none, a property list one per value.
    static constexpr int maxTextNodes = 65536;

    // Entity and character references (every character outside ASCII is written as one).
    static constexpr int maxReferences = 1 << 20;

    // The reader builds an attribute value by appending each run of text and each reference to
    // a string that it reallocates to the exact new size, so an attribute costs its length times
    // its number of pieces in copying. This bounds that sum; the largest state the app writes
    // (nine texture paths and six names and ids at their longest, all outside ASCII) needs a
    // sixth of it.
    static constexpr std::int64_t maxAttributeCopyBytes = std::int64_t { 1 } << 30;
};

// The longest texts a state keeps from a document (in characters): preset names, categories,
// sources and library ids, and texture paths. Whatever the app accepts it writes back; these keep
// what it writes within what it accepts.
struct StateTextLimits
{
    static constexpr int maxNameLength = 256;
    static constexpr int maxPathLength = 1024;
};

// Binary data is written "<size>.<base64>", and the framework allocates the size it reads before it
// decodes a character (a negative or huge one throws or takes the memory). True when the size is
// written in decimal digits alone and the text after the first '.' can fill it, four characters to
// three bytes, as every size the framework writes can: then no claim costs more than its own text.
bool binaryClaimFitsItsText (juce::StringRef text);

// True when `text` is a document that the XML reader can take within the limits above.
bool isAcceptableStateDocument (const juce::String& text);

// The root element of a state document, or null when the text is refused or is not XML.
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);

// The same for a file: its size is checked before it is read. Null when it cannot be read.
std::unique_ptr<juce::XmlElement> parseStateXmlFile (const juce::File& file);

// The text of a regular file no larger than a document can be; empty otherwise.
juce::String readStateDocumentText (const juce::File& file);

// Only the root element of a document, with its attributes and without children: enough to read
// an id without building the whole tree. The text up to the end of the root's start tag passes
// the same check as a full parse; the rest is neither checked nor read.
std::unique_ptr<juce::XmlElement> parseStateXmlRootElement (const juce::String& text);

// The same for a file, reading no more of it than the root element needs when that is found near
// the start, as it is in every document the library writes. Null when it cannot be read.
std::unique_ptr<juce::XmlElement> readStateXmlRootElement (const juce::File& file);

// What the library's listings take from a document, read without building its tree (which costs far
// more than reading its bytes): a tree of the root's type holding only the root's properties named
// in `outlineRootKeys`, with one child per element directly below the root, of that element's type
// and holding only its properties named in `outlineChildKeys`. Each property has the value the full
// tree gives it. A text is refused exactly when parseStateTree refuses it.
inline constexpr std::array<const char*, 9> outlineRootKeys { "presetName", "presetId", "linkedKitId", "linkedSequenceId",
                                                             "assetRole", "presetFormatVersion", "kitId", "drumId",
                                                             "sequenceId" };
inline constexpr std::array<const char*, 2> outlineChildKeys { "index", "drumId" };

// The same keys as identifiers, made once.
const std::array<juce::Identifier, outlineRootKeys.size()>& outlineRootIdentifiers();
const std::array<juce::Identifier, outlineChildKeys.size()>& outlineChildIdentifiers();

juce::ValueTree parseStateOutline (const juce::String& text);
juce::ValueTree readStateOutlineFile (const juce::File& file);

// The value tree of a parsed document. Text content has no place in a state tree and is left
// out (the framework's own conversion stops on it with an assertion).
juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml);

// Text or file straight to a tree; an invalid tree when the document is refused.
juce::ValueTree parseStateTree (const juce::String& text);
juce::ValueTree readStateTreeFile (const juce::File& file);

// The host blob: magic "VC2!", little-endian text length, the single-line XML, a zero byte.
void writeStateBlob (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// The root element of a host blob, or null for anything malformed.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);
} // namespace tamzo::state
