#include "state/StateXml.h"

#include "library/LibraryFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace tamzo::state
{
namespace
{
using Limits = StateDocumentLimits;
using CharPointer = juce::String::CharPointerType;

// The characters the framework's reader takes into a tag or attribute name.
bool isNameChar (juce::juce_wchar c) noexcept
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';

    return juce::CharacterFunctions::isLetterOrDigit (c);
}

bool startsWith (CharPointer p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *prefix)
            return false;
    return true;
}

// Compared as the reader compares entity names, so both agree on every character.
bool startsWithIgnoreCase (CharPointer p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (juce::CharacterFunctions::compareIgnoreCase (*p, (juce::juce_wchar) (unsigned char) *prefix) != 0)
            return false;
    return true;
}

// One of the references the scanner lets through, read as the framework's reader reads it.
void appendReference (CharPointer& p, juce::String& result)
{
    ++p;  // '&'
    const struct
    {
        const char* name;
        char character;
    } predefined[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

    for (const auto& entity : predefined)
    {
        const auto length = (int) std::strlen (entity.name);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (entity.name), length) == 0)
        {
            p += length;
            result += entity.character;
            return;
        }
    }

    ++p;  // '#'
    std::int64_t charCode = 0;
    if (*p == 'x' || *p == 'X')
    {
        for (++p; *p != ';'; ++p)
            charCode = (charCode << 4) | juce::CharacterFunctions::getHexDigitValue (*p);
    }
    else
    {
        for (; *p != ';'; ++p)
            charCode = charCode * 10 + ((int) *p - '0');
    }
    ++p;  // ';'
    result << (juce::juce_wchar) charCode;
}

// As the framework's reader reads a quoted value.
juce::String decodeQuoted (CharPointer p)
{
    const auto quote = *p;
    ++p;

    juce::String result;
    for (;;)
    {
        const auto c = *p;
        if (c == quote)
            return result;

        if (c == '&')
        {
            appendReference (p, result);
            continue;
        }

        const auto start = p;
        while (*p != quote && *p != '&')
            ++p;
        result.appendCharPointer (start, p);
    }
}

// What parseStateOutline keeps of a document while the scanner walks it: the root's tag and the
// attributes it wants of the root, and the same of each element directly below the root.
// Attributes are kept as written, in order, so the tree can be given the values the framework's
// conversion would give (the first of a name wins, a "base64:" one stands for its name when it
// decodes).
class OutlineCollector
{
public:
    void beginElement (int depth, CharPointer nameStart, CharPointer nameEnd)
    {
        if (depth == 0)
            root.tag = juce::String (nameStart, nameEnd);
        else
            children.push_back ({ juce::String (nameStart, nameEnd), {} });
    }

    // `value` points at the opening quote of a value the scanner has accepted.
    void attribute (int depth, CharPointer nameStart, CharPointer nameEnd, CharPointer value)
    {
        const auto* wanted = depth == 0 ? outlineRootKeys.data() : outlineChildKeys.data();
        const auto numWanted = depth == 0 ? outlineRootKeys.size() : outlineChildKeys.size();
        const auto* name = nameStart.getAddress();
        auto length = (size_t) (nameEnd.getAddress() - name);

        constexpr std::string_view binaryPrefix ("base64:");
        const bool binary = length > binaryPrefix.size() && std::string_view (name, binaryPrefix.size()) == binaryPrefix;
        if (binary)
        {
            name += binaryPrefix.size();
            length -= binaryPrefix.size();
        }

        for (size_t key = 0; key < numWanted; ++key)
        {
            if (std::string_view (wanted[key]) == std::string_view (name, length))
            {
                auto& element = depth == 0 ? root : children.back();
                element.attributes.push_back ({ key, binary, decodeQuoted (value) });
                return;
            }
        }
    }

    juce::ValueTree makeTree() const
    {
        auto tree = root.makeTree (outlineRootIdentifiers());
        for (const auto& child : children)
            tree.appendChild (child.makeTree (outlineChildIdentifiers()), nullptr);
        return tree;
    }

private:
    struct Attribute
    {
        size_t key;
        bool binary;
        juce::String value;
    };

    struct Element
    {
        juce::String tag;
        std::vector<Attribute> attributes;

        template <typename Keys>
        juce::ValueTree makeTree (const Keys& keys) const
        {
            juce::ValueTree tree { juce::Identifier (tag) };
            for (const auto& attribute : attributes)
            {
                const auto& name = keys[attribute.key];
                if (tree.hasProperty (name))
                    continue;

                if (! attribute.binary)
                {
                    tree.setProperty (name, attribute.value, nullptr);
                    continue;
                }

                // Undecodable, it keeps its prefixed name, which is none of the wanted ones.
                juce::MemoryBlock data;
                if (data.fromBase64Encoding (attribute.value))
                    tree.setProperty (name, juce::var (data), nullptr);
            }
            return tree;
        }
    };

    Element root;
    std::vector<Element> children;
};

// The framework turns an attribute named "base64:..." into binary data of the size its value
// claims (binaryClaimFitsItsText).
bool isBinaryMarker (CharPointer nameStart, CharPointer nameEnd)
{
    constexpr std::string_view marker ("base64:");
    const auto length = (size_t) (nameEnd.getAddress() - nameStart.getAddress());
    return length >= marker.size() && std::string_view (nameStart.getAddress(), marker.size()) == marker;
}

// Without a '.' the conversion reads no size and keeps the value as text. A claim that fits its
// text claims at most three quarters of it, and no two values share text, so a whole document's
// binary data stays below its own size however many claims it makes.
bool hasSaneBinarySize (CharPointer quotedValue)
{
    const auto value = decodeQuoted (quotedValue);
    return ! value.containsChar ('.') || binaryClaimFitsItsText (value);
}

// As the framework judges white space, without asking the C library about printable ASCII, which
// no locale counts as space.
bool isWhitespace (juce::juce_wchar c) noexcept
{
    if (c > ' ' && c < 0x7f)
        return false;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        return true;
    return juce::CharacterFunctions::isWhitespace (c);
}

// Walks a document the way the framework's XML reader does and accepts only documents in which
// both read the same structure. Wherever the reader would recover from an error by skipping or
// re-reading text, the scanner refuses instead, so its count of nesting levels can never fall
// short of the reader's recursion. It recurses itself only to the depth limit.
class StateDocumentScanner
{
public:
    // With `rootStartTagOnly`, the scan ends once the root element's name and attributes are read.
    // With an `outline`, it is handed the root and the elements directly below it on the way.
    explicit StateDocumentScanner (const juce::String& text, bool rootStartTagOnly = false,
                                   OutlineCollector* outlineToFill = nullptr)
        : p (text.getCharPointer()), startTagOnly (rootStartTagOnly), outline (outlineToFill) {}

    bool scanDocument()
    {
        if (! skipMisc() || *p != '<')
            return false;

        // No document type declarations: their entities can expand into markup and into each other.
        if (p[1] == '!')
            return false;

        return scanElement();  // whatever follows the root element is never read
    }

private:
    CharPointer p;
    bool startTagOnly = false;
    OutlineCollector* outline = nullptr;
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    int textNodes = 0;
    int references = 0;
    std::int64_t attributeCopyBytes = 0;

    bool countTextNode() { return ++textNodes <= Limits::maxTextNodes; }

    bool skipPast (const char* terminator, int skipFirst)
    {
        p += skipFirst;
        const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (found < 0)
            return false;
        p += found + (int) std::strlen (terminator);
        return true;
    }

    // White space, comments and processing instructions, wherever the reader skips them.
    bool skipMisc()
    {
        for (;;)
        {
            // Stepped on a copy the compiler keeps in a register, as in the loops below.
            auto q = p;
            while (isWhitespace (*q))
                ++q;
            p = q;

            if (*p == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-')
            {
                if (! skipPast ("-->", 4))
                    return false;
                continue;
            }

            if (*p == '<' && p[1] == '?')
            {
                if (! skipPast ("?>", 2))
                    return false;
                continue;
            }

            return true;
        }
    }

    bool scanName()
    {
        const auto start = p;
        bool ascii = true;
        auto q = p;
        for (auto c = *q; isNameChar (c); c = *++q)
            ascii = ascii && c < 128;
        p = q;

        if (p == start)
            return false;

        // Every ASCII character a name may hold may follow its first; only the first is special.
        // Names beyond ASCII are rare enough to be judged by the framework on a copy.
        if (ascii)
        {
            const auto first = *start;
            return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == ':';
        }
        return juce::XmlElement::isValidXmlName (juce::String (start, p));
    }

    // Only the five predefined entities and numeric character references; anything else makes
    // the reader search ahead for a ';' and skip whatever lies before it.
    bool scanEntity()
    {
        ++p;  // '&'
        if (++references > Limits::maxReferences)
            return false;

        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoreCase (p, name))
            {
                p += (int) std::strlen (name);
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;

        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        int digits = 0;
        while (*p != ';')
        {
            const auto c = *p;
            const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : (c >= '0' && c <= '9');
            if (! isDigit || ++digits > (hex ? 8 : 12))
                return false;
            ++p;
        }

        ++p;  // ';'
        return digits > 0;
    }

    bool scanQuoted()
    {
        const auto quote = *p;
        ++p;
        const auto start = p;
        std::int64_t pieces = 1;

        // Values are most of a document: their ASCII is stepped over a byte at a time, and only a
        // character beyond it is decoded, to be stepped over as the reader steps.
        for (;;)
        {
            auto* bytes = p.getAddress();
            auto c = (unsigned char) *bytes;
            while (c >= 0x20 && c < 0x80 && c != (unsigned char) quote && c != '&')
                c = (unsigned char) *++bytes;
            p = CharPointer (bytes);

            if (c >= 0x80)
            {
                ++p;
                continue;
            }
            if (c == 0)
                return false;
            if (c == quote)
            {
                attributeCopyBytes += pieces * (std::int64_t) (p.getAddress() - start.getAddress());
                ++p;
                return attributeCopyBytes <= Limits::maxAttributeCopyBytes;
            }
            if (c == '&')
            {
                if (! scanEntity())
                    return false;
                pieces += 2;
                continue;
            }
            ++p;  // a control character
        }
    }

    bool scanElement()
    {
        ++p;  // '<'
        const auto nameStart = p;
        if (! scanName() || ++elements > Limits::maxElements)
            return false;

        const bool outlined = outline != nullptr && depth <= 1;
        if (outlined)
            outline->beginElement (depth, nameStart, p);

        int elementAttributes = 0;
        for (;;)
        {
            if (! skipMisc())
                return false;

            const auto c = *p;
            if (c == '/' && p[1] == '>')
            {
                p += 2;
                return true;
            }

            if (c == '>')
            {
                ++p;
                if (startTagOnly)
                    return true;
                if (++depth > Limits::maxDepth)
                    return false;
                const auto ok = scanChildren();
                --depth;
                return ok;
            }

            const auto attributeStart = p;
            if (! isNameChar (c) || ! scanName())
                return false;
            const auto attributeEnd = p;
            if (++elementAttributes > Limits::maxAttributesPerElement || ++attributes > Limits::maxAttributes)
                return false;
            if (! skipMisc() || *p != '=')
                return false;
            ++p;
            if (! skipMisc() || (*p != '"' && *p != '\''))
                return false;
            const auto value = p;
            if (! scanQuoted())
                return false;
            if (isBinaryMarker (attributeStart, attributeEnd) && ! hasSaneBinarySize (value))
                return false;
            if (outlined)
                outline->attribute (depth, attributeStart, attributeEnd, value);
        }
    }

    bool scanChildren()
    {
        for (;;)
        {
            const auto beforeSkip = p;
            if (! skipMisc() || *p == 0)
                return false;

            if (*p == '<')
            {
                if (p[1] == '/')
                    return skipPast (">", 2);

                if (p[1] == '!')
                {
                    if (! startsWith (p, "<![CDATA[") || ! skipPast ("]]>", 9) || ! countTextNode())
                        return false;
                    continue;
                }

                if (! scanElement())
                    return false;
                continue;
            }

            // Text. The reader goes back to where its skip began and reads the text from there,
            // skipping comments but stopping at any other tag. Stopping without having read
            // anything (text behind a processing instruction) would make it go round forever.
            p = beforeSkip;
            const auto textStart = p;
            for (;;)
            {
                const auto c = *p;
                if (c == 0)
                    return false;

                if (c == '<')
                {
                    if (p[1] == '!' && p[2] == '-' && p[3] == '-')
                    {
                        if (! skipPast ("-->", 4))
                            return false;
                        continue;
                    }
                    break;
                }

                if (c == '&')
                {
                    if (! scanEntity())
                        return false;
                    continue;
                }

                ++p;
            }

            if (p == textStart || ! countTextNode())
                return false;
        }
    }
};

// Text elements and an attribute named only by the binary marker have no place in a tree;
// the framework's conversion asserts on both. Children are taken off the front of the list and
// the kept ones put back in front, in reverse, so each move costs the same however many there
// are (removing text children one by one searches the list each time).
void removeWhatATreeCannotHold (juce::XmlElement& element)
{
    static const juce::Identifier unnamedBinary ("base64:");
    element.removeAttribute (unnamedBinary);

    std::vector<juce::XmlElement*> kept;
    while (auto* child = element.getFirstChildElement())
    {
        element.removeChildElement (child, false);
        if (child->isTextElement())
            delete child;
        else
            kept.push_back (child);
    }

    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        element.prependChildElement (*it);

    for (auto* child : kept)
        removeWhatATreeCannotHold (*child);
}
} // namespace

bool binaryClaimFitsItsText (juce::StringRef text)
{
    const auto dot = juce::CharacterFunctions::find (text.text, (juce::juce_wchar) '.');
    if (dot.isEmpty())
        return false;

    // Every character after the '.' fills six bits at most; the decoder skips some without a bit.
    const auto capacity = (std::uint64_t) (dot + 1).length() * 6 / 8;

    // Stops as soon as the size passes what the text can fill, so a run of digits cannot overflow.
    std::uint64_t size = 0;
    int digits = 0;
    for (auto p = text.text; p != dot; ++p, ++digits)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + (std::uint64_t) (c - '0');
        if (size > capacity)
            return false;
    }
    return digits > 0;
}

bool isAcceptableStateDocument (const juce::String& text)
{
    if (text.isEmpty() || text.getNumBytesAsUTF8() > Limits::maxTextBytes)
        return false;

    return StateDocumentScanner (text).scanDocument();
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if (! isAcceptableStateDocument (text))
        return {};

    auto xml = juce::XmlDocument::parse (text);
    if (xml != nullptr)
        removeWhatATreeCannotHold (*xml);
    return xml;
}

std::unique_ptr<juce::XmlElement> parseStateXmlFile (const juce::File& file)
{
    return parseStateXml (readStateDocumentText (file));
}

juce::String readStateDocumentText (const juce::File& file)
{
    // Room for a byte order mark, or for the same text in UTF-16. A FIFO or device named like a
    // document would make the read wait or never end.
    if (! tamzo::files::isRegularFile (file) || file.getSize() > (juce::int64) (2 * Limits::maxTextBytes + 4))
        return {};

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};

    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

std::unique_ptr<juce::XmlElement> parseStateXmlRootElement (const juce::String& text)
{
    // The reader goes no further than the root's start tag, so neither does the check.
    if (text.isEmpty() || std::strlen (text.toRawUTF8()) > Limits::maxTextBytes
        || ! StateDocumentScanner (text, true).scanDocument())
        return {};

    return juce::XmlDocument (text).getDocumentElement (true);
}

juce::ValueTree stateTreeFromXml (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    auto copy = xml;
    removeWhatATreeCannotHold (copy);
    return juce::ValueTree::fromXml (copy);
}

juce::ValueTree parseStateTree (const juce::String& text)
{
    if (const auto xml = parseStateXml (text))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

template <size_t count>
std::array<juce::Identifier, count> identifiersOf (const std::array<const char*, count>& keys)
{
    std::array<juce::Identifier, count> made;
    for (size_t i = 0; i < count; ++i)
        made[i] = keys[i];
    return made;
}

const std::array<juce::Identifier, outlineRootKeys.size()>& outlineRootIdentifiers()
{
    static const auto identifiers = identifiersOf (outlineRootKeys);
    return identifiers;
}

const std::array<juce::Identifier, outlineChildKeys.size()>& outlineChildIdentifiers()
{
    static const auto identifiers = identifiersOf (outlineChildKeys);
    return identifiers;
}

juce::ValueTree parseStateOutline (const juce::String& text)
{
    // Counted as stored: a string made from a file's bytes holds valid UTF-8.
    if (text.isEmpty() || std::strlen (text.toRawUTF8()) > Limits::maxTextBytes)
        return {};

    OutlineCollector outline;
    if (! StateDocumentScanner (text, false, &outline).scanDocument())
        return {};
    return outline.makeTree();
}

juce::ValueTree readStateOutlineFile (const juce::File& file)
{
    return parseStateOutline (readStateDocumentText (file));
}

juce::ValueTree readStateTreeFile (const juce::File& file)
{
    if (const auto xml = parseStateXmlFile (file))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

std::unique_ptr<juce::XmlElement> readStateXmlRootElement (const juce::File& file)
{
    // A large document's root attributes sit in its first few kilobytes; its voices and steps, most
    // of the file, need not be read for them. UTF-16 documents are read whole.
    constexpr int startBytes = 16 * 1024;
    const auto size = file.getSize();
    if (size > 2 * startBytes && size <= (juce::int64) Limits::maxTextBytes + 3 && tamzo::files::isRegularFile (file))
    {
        juce::MemoryBlock start;
        juce::FileInputStream in (file);
        if (in.openedOk() && in.readIntoMemoryBlock (start, startBytes) == (size_t) startBytes
            && ! juce::CharPointer_UTF16::isByteOrderMarkBigEndian (start.getData())
            && ! juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (start.getData()))
        {
            // Cut before any character the read may have split, so the text is valid UTF-8.
            auto length = start.getSize();
            const auto* bytes = static_cast<const juce::uint8*> (start.getData());
            while (length > 0 && bytes[length - 1] >= 0x80)
                --length;

            if (auto root = parseStateXmlRootElement (juce::String::createStringFromData (bytes, (int) length)))
                return root;
        }
    }

    return parseStateXmlRootElement (readStateDocumentText (file));
}

void writeStateBlob (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto count = (size_t) std::min (sizeInBytes - 8, length);
    if (count > Limits::maxTextBytes)
        return {};

    // Bytes that are not UTF-8 must not reach the reader as they are: a string holding a broken
    // sequence lets the character iterator step over its terminating zero. Such bytes are taken
    // as the single-byte text a preset file with them would give.
    const auto decoded = juce::String::createStringFromData (bytes + 8, (int) count);
    return parseStateXml (decoded);
}
} // namespace tamzo::state
