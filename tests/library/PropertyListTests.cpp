/*
 * Tests the property list reader, which takes raw bytes in XML or binary form and returns either a
 * dictionary or nothing. XML input is written out as text and wrapped in a standard frame, while
 * binary input is assembled object by object with a writer that can also produce broken
 * structures. The tests cover how values of each kind come out, which inputs must be refused
 * whole, and how much memory reading may take. Files on disk supply matching pairs in both forms,
 * as well as damaged lists.
 */
#include "library/PropertyList.h"
#include "support/AllocationCounter.h"
#include "support/BinaryPropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tamzo::plist::Dictionary;
using tamzo::plist::Value;
using tamzo::test::BinaryPropertyListWriter;
using Type = Value::Type;

// The macro has to hold an absolute path, because juce::File does not accept relative ones.
juce::File fixtures() { return juce::File (TAMZO_TEST_FIXTURES).getChildFile ("library/fixtures/host-presets"); }

std::optional<Dictionary> read (const juce::MemoryBlock& bytes) { return tamzo::plist::readDictionary (bytes.getData(), bytes.getSize()); }
// The byte count leaves out the terminating zero, so the reader sees just the text.
std::optional<Dictionary> read (const juce::String& text) { return tamzo::plist::readDictionary (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

std::optional<Dictionary> readFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return read (bytes);
}

// Supplies the declaration, the DOCTYPE and the plist element, so that a refusal in a test comes
// from the body alone. The DOCTYPE names an external DTD and must be accepted.
juce::String xmlList (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// A one-entry dictionary { "k": value } in the binary form.
juce::MemoryBlock binaryEntry (const std::function<int (BinaryPropertyListWriter&)>& addValue)
{
    BinaryPropertyListWriter w;
    const auto key = w.addAscii ("k");
    // The callback adds the value object and returns its index. Through addRaw it can also insert
    // bytes that do not form a valid object.
    const auto value = addValue (w);
    const auto top = w.addDictionary ({ { key, value } });
    return w.build (top);
}

// Returns a reference into the argument. When the list is a temporary, as in the calls below, the
// reference holds until the end of that full expression and must not be stored.
const Value& only (const std::optional<Dictionary>& dictionary)
{
    // Static so that a reference can still be returned after a failure; the caller then compares a
    // default value and the test goes on to its next case.
    static const Value none;
    if (! dictionary.has_value() || dictionary->entries.size() != 1)
    {
        ADD_FAILURE() << "not a one-entry dictionary";
        return none;
    }
    return dictionary->entries.front().second;
}
} // namespace

//==============================================================================
TEST (PropertyList, BothFormsOfEveryFixtureReadTheSame)
{
    const auto xmlFiles = fixtures().getChildFile ("xml").findChildFiles (juce::File::findFiles, false, "*.aupreset");
    // Without a minimum, an empty or misplaced folder would let the loop below pass without
    // comparing anything.
    ASSERT_GE (xmlFiles.size(), 10);

    for (const auto& xmlFile : xmlFiles)
    {
        SCOPED_TRACE (xmlFile.getFileName());
        const auto fromXml = readFile (xmlFile);
        const auto fromBinary = readFile (fixtures().getChildFile ("binary").getChildFile (xmlFile.getFileName()));
        // Both forms must agree on refusal too. When both are refused there is nothing further to
        // compare, and the loop moves on.
        ASSERT_EQ (fromXml.has_value(), fromBinary.has_value());
        if (! fromXml.has_value())
            continue;

        // Equal counts, together with finding each XML key in the binary list, rule out extra
        // entries on the binary side.
        ASSERT_EQ (fromXml->entries.size(), fromBinary->entries.size());
        for (const auto& [key, value] : fromXml->entries)
        {
            SCOPED_TRACE (key);
            const auto* twin = fromBinary->find (key);
            ASSERT_NE (twin, nullptr);
            EXPECT_EQ (twin->type, value.type);
            EXPECT_EQ (twin->integer, value.integer);
            EXPECT_EQ (twin->real, value.real);
            EXPECT_EQ (twin->text, value.text);
            // Compared as bytes: the framework's own comparison hands an empty block's null
            // pointer to memcmp.
            const auto bytes = [] (const juce::MemoryBlock& block)
            {
                const auto* begin = static_cast<const unsigned char*> (block.getData());
                return block.isEmpty() ? std::vector<unsigned char>() : std::vector<unsigned char> (begin, begin + block.getSize());
            };
            EXPECT_EQ (bytes (twin->data), bytes (value.data));
        }
    }
}

TEST (PropertyList, XmlValuesOfEveryKind)
{
    const auto list = read (xmlList (R"(<dict>
        <key>int</key><integer> -42 </integer>
        <key>hex</key><integer>0x1F</integer>
        <key>wide</key><integer>123456789012345678901234567890</integer>
        <key>real</key><real>2.5e3</real>
        <key>whole</key><real>1416459631</real>
        <key>yes</key><true/>
        <key>no</key><false/>
        <key>text</key><string>a &amp; b &#x3042;</string>
        <key>blank</key><string></string>
        <key>when</key><date>2024-05-01T10:00:00Z</date>
        <key>bytes</key><data>
            AAEC
            Aw==
        </data>
        <key>list</key><array><integer>1</integer><dict><key>x</key><array/></dict></array>
        <key>inner</key><dict/>
    </dict>)"));
    ASSERT_TRUE (list.has_value());

    // Blanks around the digits are ignored, and the 0x prefix below selects hexadecimal: 0x1F is
    // 31.
    EXPECT_EQ (list->find ("int")->integer, -42);
    EXPECT_EQ (list->find ("hex")->integer, 31);
    // Thirty digits do not fit in 64 bits. The entry is still an integer, but its number is left
    // empty, so a caller must test for a value before using it.
    EXPECT_EQ (list->find ("wide")->type, Type::integer);
    EXPECT_FALSE (list->find ("wide")->integer.has_value());
    EXPECT_EQ (list->find ("real")->real, 2500.0);
    // Written as a real, yet whole and below 2147483647, so it converts to a 32-bit integer
    // without loss.
    EXPECT_EQ (list->find ("whole")->asInt32(), 1416459631);
    EXPECT_TRUE (list->find ("yes")->boolean);
    EXPECT_FALSE (list->find ("no")->boolean);
    EXPECT_EQ (list->find ("text")->text, juce::String::fromUTF8 ("a & b \xe3\x81\x82"));
    EXPECT_EQ (list->find ("blank")->type, Type::string);
    EXPECT_EQ (list->find ("when")->type, Type::date);
    // Line breaks and indentation inside the data element are skipped, leaving AAECAw==, which is
    // the four bytes 0, 1, 2, 3. The length is passed explicitly because the first byte is zero
    // and would end a C string.
    EXPECT_EQ (list->find ("bytes")->data, juce::MemoryBlock ("\0\1\2\3", 4));
    EXPECT_EQ (list->find ("list")->type, Type::array);
    EXPECT_EQ (list->find ("inner")->type, Type::dictionary);
}

TEST (PropertyList, NumbersCountAsThirtyTwoBitIntegersOnlyWhenTheyAreWholeAndFit)
{
    struct Case
    {
        const char* value;
        std::optional<juce::int32> expected;
    };
    // The first three rows stand on the edges of the range. 5714036079 is there because cutting it
    // to 32 bits would give 1419068783, a believable number, where no value at all is expected.
    // Strings and booleans do not convert, even when the text is a digit.
    const Case cases[] = {
        { "<integer>2147483647</integer>", 2147483647 },
        { "<integer>-2147483648</integer>", std::numeric_limits<juce::int32>::min() },
        { "<integer>2147483648</integer>", {} },
        { "<integer>5714036079</integer>", {} },
        { "<real>7.0</real>", 7 },
        { "<real>7.5</real>", {} },
        { "<real>nan</real>", {} },
        { "<real>1e10</real>", {} },
        { "<string>7</string>", {} },
        { "<true/>", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (only (read (xmlList (juce::String ("<dict><key>k</key>") + c.value + "</dict>"))).asInt32(), c.expected) << c.value;
}

TEST (PropertyList, RealsBeyondTheDoubleRangeReadAsInfinityOrZero)
{
    struct Case
    {
        juce::String value;
        double expected;
    };
    // The exponents here are too long for a 32-bit integer, so they must not wrap round to a small
    // number. The two long rows have 1019 digits: alone they exceed the double range, but with
    // e-1018 the value is exactly 1, so digits and exponent have to be weighed together before
    // deciding on infinity.
    const Case cases[] = {
        { "1e999999999999", HUGE_VAL },
        { "-1e999999999999", -HUGE_VAL },
        { "1e-999999999999", 0.0 },
        { "1" + juce::String::repeatedString ("0", 1018), HUGE_VAL },
        { "1" + juce::String::repeatedString ("0", 1018) + "e-1018", 1.0 },
        { "2.5e3", 2500.0 },
    };

    // The message shows the first 30 characters, which keeps a failure with a thousand digits
    // readable.
    for (const auto& c : cases)
        EXPECT_EQ (only (read (xmlList ("<dict><key>k</key><real>" + c.value + "</real></dict>"))).real, c.expected) << c.value.substring (0, 30);
}

TEST (PropertyList, MalformedXmlListsAreRefused)
{
    // Each body departs from a valid list in one way: a wrong top element, a key without its value
    // or the reverse, a number or base64 text with stray characters, text where none belongs, or a
    // tag in another letter case. One bad entry makes the whole list unreadable; no partial
    // dictionary is returned.
    const char* const bodies[] = {
        "<array/>",
        "<string>top</string>",
        "<dict><key>k</key></dict>",
        "<dict><integer>1</integer></dict>",
        "<dict><key>k</key><integer>12x</integer></dict>",
        "<dict><key>k</key><integer></integer></dict>",
        "<dict><key>k</key><real>1.2.3</real></dict>",
        "<dict><key>k</key><data>AA*A</data></dict>",
        "<dict><key>k</key><data>AA==AA</data></dict>",
        "<dict><key>k</key><unknown/></dict>",
        "<dict><key>k</key><true>yes</true></dict>",
        "<dict>loose text<key>k</key><true/></dict>",
        "<dict><key><b>k</b></key><true/></dict>",
        "<dict/><dict/>",
        "<Dict/>",
        "<dict><KEY>k</KEY><true/></dict>",
    };
    for (auto* body : bodies)
        EXPECT_FALSE (read (xmlList (body)).has_value()) << body;

    EXPECT_FALSE (read (juce::String ("<dict/>")).has_value()) << "no plist element";
    EXPECT_FALSE (read (juce::String ("<PList><dict/></PList>")).has_value()) << "a root in other letter case";
    // The entity is declared but not used, and the dictionary is otherwise fine. Declaring one
    // inside the DOCTYPE is enough for refusal, unlike the external DTD that xmlList names.
    EXPECT_FALSE (read (juce::String ("<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict/></plist>")).has_value());

    // The tags are balanced, so depth is the sole reason for refusal. The count of 70 has to stay
    // above the reader's nesting limit for this to test anything.
    juce::String deep ("<dict><key>k</key>");
    for (int i = 0; i < 70; ++i)
        deep << "<array>";
    for (int i = 0; i < 70; ++i)
        deep << "</array>";
    EXPECT_FALSE (read (xmlList (deep + "</dict>")).has_value());
}

//==============================================================================
TEST (PropertyList, BinaryValuesOfEveryKind)
{
    BinaryPropertyListWriter w;
    // Runs parallel to the values below: the key at a position names the value at the same
    // position, so a new kind needs an entry in both lists at the same place.
    const auto keys = std::vector<int> { w.addAscii ("one"), w.addAscii ("two"), w.addAscii ("four"), w.addAscii ("eight"),
                                         w.addAscii ("negative"), w.addAscii ("wide"), w.addAscii ("wideNegative"),
                                         w.addAscii ("beyond"), w.addAscii ("real"), w.addAscii ("float"), w.addAscii ("utf16"),
                                         w.addAscii ("bytes"), w.addAscii ("yes"), w.addAscii ("list"), w.addAscii ("long") };
    const auto shared = w.addInteger (7);
    // A length of 300 does not fit in one byte, so the string's count needs a wider integer of its
    // own.
    const std::string longText (300, 'x');
    // 200 and 60000 have the top bit set in one and two bytes; read as signed they would come out
    // as -56 and -5536. The 128-bit integers are given as high half, then low half: all ones above
    // -5 is -5 in two's complement, while 1 above 0 is 2 to the power of 64 and fits no 64-bit
    // integer.
    const std::vector<int> values {
        w.addInteger (200),
        w.addInteger (60000),
        w.addInteger (0x546d7a6f),
        w.addInteger (0x123456789LL),
        w.addInteger (-3),
        w.addInteger128 (0, 0x546d7a6f),
        w.addInteger128 (~std::uint64_t { 0 }, (std::uint64_t) -5),
        w.addInteger128 (1, 0),
        w.addReal (1.25),
        w.addFloat (0.5f),
        w.addUtf16 ({ 0x0041, 0xd83d, 0xde00, 0xdc00 }),  // "A", one emoji, one unpaired low surrogate
        w.addData ("0123456789abcdefXYZ", 19),            // more than 14 bytes: the extended count
        w.addBool (true),
        w.addArray ({ shared, shared, shared }),
        w.addAscii (longText),
    };
    std::vector<std::pair<int, int>> entries;
    for (size_t i = 0; i < keys.size(); ++i)
        entries.push_back ({ keys[i], values[i] });
    const auto list = read (w.build (w.addDictionary (entries)));
    ASSERT_TRUE (list.has_value());

    EXPECT_EQ (list->find ("one")->integer, 200);
    EXPECT_EQ (list->find ("two")->integer, 60000);
    EXPECT_EQ (list->find ("four")->asInt32(), 0x546d7a6f);
    EXPECT_EQ (list->find ("eight")->integer, 0x123456789LL);
    // 0x123456789 is 4886718345, so the 64-bit value is kept but the 32-bit conversion has to
    // fail.
    EXPECT_FALSE (list->find ("eight")->asInt32().has_value());
    EXPECT_EQ (list->find ("negative")->integer, -3);
    // Stored in 16 bytes, the number still counts as a 32-bit integer; the value decides, not the
    // width it was stored in.
    EXPECT_EQ (list->find ("wide")->asInt32(), 0x546d7a6f);
    EXPECT_EQ (list->find ("wideNegative")->integer, -5);
    EXPECT_FALSE (list->find ("beyond")->integer.has_value());
    EXPECT_EQ (list->find ("real")->real, 1.25);
    EXPECT_EQ (list->find ("float")->real, 0.5);
    // The surrogate pair d83d de00 becomes one four-byte UTF-8 character. The lone dc00 has no
    // partner and is replaced by U+FFFD, the bytes ef bf bd, and the string is not refused for it.
    EXPECT_EQ (list->find ("utf16")->text, juce::String::fromUTF8 ("A\xf0\x9f\x98\x80\xef\xbf\xbd"));
    EXPECT_EQ (list->find ("bytes")->data, juce::MemoryBlock ("0123456789abcdefXYZ", 19));
    EXPECT_TRUE (list->find ("yes")->boolean);
    EXPECT_EQ (list->find ("list")->type, Type::array);
    EXPECT_EQ (list->find ("long")->text, juce::String (longText));
}

TEST (PropertyList, DamagedBinaryListsAreRefused)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    auto selfHolding = [] (bool dictionary)
    {
        BinaryPropertyListWriter w;
        const auto key = w.addAscii ("k");
        // Asking for the next index before adding the container lets it refer to itself. A reader
        // that follows references without remembering its path would not come back from this.
        const auto self = w.nextIndex();
        if (dictionary)
            w.addDictionary ({ { key, self } });
        else
            w.addArray ({ self });
        return w.build (w.addDictionary ({ { key, self } }));
    };

    auto holdingEachOther = []
    {
        BinaryPropertyListWriter w;
        const auto key = w.addAscii ("k");
        const auto a = w.nextIndex();
        // The second array is added straight after this one, so its index is a + 1; nothing may be
        // added between the two.
        w.addArray ({ a + 1 });
        w.addArray ({ a });
        return w.build (w.addDictionary ({ { key, a } }));
    };

    auto nested = [] (int levels)
    {
        BinaryPropertyListWriter w;
        const auto key = w.addAscii ("k");
        auto inner = w.addInteger (1);
        // Wraps the integer in one array per level, and the top dictionary then adds a level of
        // its own.
        for (int i = 0; i < levels; ++i)
            inner = w.addArray ({ inner });
        return w.build (w.addDictionary ({ { key, inner } }));
    };

    BinaryPropertyListWriter plain;
    const auto plainKey = plain.addAscii ("k");
    const auto plainTop = plain.addDictionary ({ { plainKey, plain.addInteger (1) } });
    const auto good = plain.build (plainTop);
    // The patched cases below change a single byte of this list. It has to be readable as it
    // stands, or their refusal would say nothing about that byte.
    ASSERT_TRUE (read (good).has_value());

    // Counts back from the end, where the last 32 bytes are the trailer. An argument of 32 - 7
    // therefore reaches trailer byte 7, the reference size, and 32 - 6 reaches byte 6, the offset
    // size.
    auto patched = [&good] (size_t fromEnd, unsigned char byte)
    {
        auto copy = good;
        static_cast<unsigned char*> (copy.getData())[copy.getSize() - fromEnd] = byte;
        return copy;
    };
    // The raw objects claim far more than the file holds: the array's count bytes 10 00 00 00, for
    // instance, announce 268435456 references. Such counts must be checked against the bytes
    // present before memory is reserved or a size multiplied out. The cases with an altered
    // trailer make the same demand of the object count and the table offset.
    const Case cases[] = {
        { "a dictionary that holds itself", selfHolding (true) },
        { "an array that holds itself", selfHolding (false) },
        { "two arrays that hold each other", holdingEachOther() },
        { "nesting one past the limit", nested (tamzo::plist::PropertyListLimits::maxDepth) },
        { "a top level that is no dictionary", [] { BinaryPropertyListWriter w; return w.build (w.addArray ({})); }() },
        { "a key that is no string", [] { BinaryPropertyListWriter w; const auto k = w.addInteger (1);
                                          return w.build (w.addDictionary ({ { k, k } })); }() },
        { "a reference past the last object", [] { BinaryPropertyListWriter w; const auto k = w.addAscii ("k");
                                                   return w.build (w.addDictionary ({ { k, 99 } })); }() },
        { "data claiming more than the file", binaryEntry ([] (auto& w) { return w.addRaw ({ 0x4f, 0x13, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }); }) },
        { "an array claiming more than the file", binaryEntry ([] (auto& w) { return w.addRaw ({ 0xaf, 0x12, 0x10, 0x00, 0x00, 0x00 }); }) },
        { "a count whose own size is impossible", binaryEntry ([] (auto& w) { return w.addRaw ({ 0x5f, 0x17, 0x01 }); }) },
        { "an integer of 32 bytes", binaryEntry ([] (auto& w) { return w.addRaw ({ 0x15, 0, 0, 0, 0 }); }) },
        { "a null", binaryEntry ([] (auto& w) { return w.addRaw ({ 0x00 }); }) },
        { "a UID", binaryEntry ([] (auto& w) { return w.addRaw ({ 0x80, 0x01 }); }) },
        { "a set", binaryEntry ([] (auto& w) { return w.addRaw ({ 0xc0 }); }) },
        { "an object count past the offset table", [] { BinaryPropertyListWriter::Trailer t; t.numObjects = (std::int64_t) 1 << 40;
                                                        BinaryPropertyListWriter w; const auto k = w.addAscii ("k");
                                                        return w.build (w.addDictionary ({ { k, k } }), t); }() },
        { "an offset table inside the header", [] { BinaryPropertyListWriter::Trailer t; t.tableOffset = 4;
                                                    BinaryPropertyListWriter w; const auto k = w.addAscii ("k");
                                                    return w.build (w.addDictionary ({ { k, k } }), t); }() },
        { "a reference size of zero", patched (32 - 7, 0) },
        { "an offset size of nine", patched (32 - 6, 9) },
        { "a header of another version", [&good] { auto c = good; static_cast<char*> (c.getData())[7] = '1'; return c; }() },
        { "the header alone", juce::MemoryBlock ("bplist00", 8) },
        { "a trailer cut short", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (read (c.bytes).has_value()) << c.what;

    // With one array fewer than in the refused case the list must be read, which fixes the limit
    // from both sides: the top dictionary plus maxDepth - 1 arrays.
    EXPECT_TRUE (read (nested (tamzo::plist::PropertyListLimits::maxDepth - 1)).has_value()) << "nesting at the limit";
}

TEST (PropertyList, EveryDamagedFixtureIsRefused)
{
    // The folder is read as it is found, so a further damaged list is covered as soon as it is
    // placed there.
    for (const auto& file : fixtures().getChildFile ("hostile").findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (readFile (file).has_value()) << file.getFileName();
}

// An object may be shared by any number of references; each is checked once, so a list that
// fans out to millions of paths costs no more than its bytes.
TEST (PropertyList, SharedObjectsAreCheckedOnceAndNothingGrowsBeyondTheFile)
{
    BinaryPropertyListWriter w;
    const auto key = w.addAscii ("k");
    // Forty levels of fifty references each make 50 to the power of 40 paths to the payload, yet
    // only 2000 references in the file. Walking path by path would not finish.
    auto level = w.addData ("payload", 7);
    for (int i = 0; i < 40; ++i)
        level = w.addArray (std::vector<int> (50, level));
    const auto bytes = w.build (w.addDictionary ({ { key, level } }));

    // Started after the bytes are built, so the writer's own allocations are not counted.
    const tamzo::test::ScopedAllocationCounter counter;
    const auto list = read (bytes);
    ASSERT_TRUE (list.has_value());
    if (tamzo::test::ScopedAllocationCounter::isAvailable())
    {
        // The bound follows the file size, with 4096 bytes on top for costs that do not depend on
        // it.
        EXPECT_LT (counter.bytesAllocated(), (long long) bytes.getSize() * 4 + 4096);
    }
}

// Entries of the top level copy their values out of the file: references that share one large
// value cannot make those copies outgrow the file.
TEST (PropertyList, TopLevelEntriesSharingALargeValueCannotOutgrowTheFile)
{
    const std::vector<char> payload (4096, 'p');

    BinaryPropertyListWriter manyKeys;
    // Stored once but named by 2000 keys: copying it for each entry would take 2000 * 4096 =
    // 8,192,000 bytes from a file that holds the payload a single time.
    const auto big = manyKeys.addData (payload.data(), payload.size());
    std::vector<std::pair<int, int>> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back ({ manyKeys.addAscii ("k" + std::to_string (i)), big });
    const auto fanOut = manyKeys.build (manyKeys.addDictionary (entries));

    {
        const tamzo::test::ScopedAllocationCounter counter;
        // The list is refused outright and not cut down to some of its entries, and the refusal
        // has to come before the copies pile up, which the allocation bound below checks.
        EXPECT_FALSE (read (fanOut).has_value());
        if (tamzo::test::ScopedAllocationCounter::isAvailable())
        {
            EXPECT_LT (counter.bytesAllocated(), (long long) fanOut.getSize() * 8);
        }
    }

    // One key object over and over is one entry, the last value.
    BinaryPropertyListWriter oneKey;
    const auto key = oneKey.addAscii ("jucePluginState");
    const auto small = oneKey.addData ("abc", 3);
    // All 3000 pairs name the same key and the same three bytes. They have to merge into one
    // entry, so this list stays readable where the one above is refused.
    const auto repeated = oneKey.build (oneKey.addDictionary (std::vector<std::pair<int, int>> (3000, { key, small })));
    const auto list = read (repeated);
    ASSERT_TRUE (list.has_value());
    ASSERT_EQ (list->entries.size(), 1u);
    EXPECT_EQ (list->find ("jucePluginState")->data, juce::MemoryBlock ("abc", 3));
}
