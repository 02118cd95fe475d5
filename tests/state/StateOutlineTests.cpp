/*
 * Holds the outline reader to the full reader: for the same text or file both must refuse, or both
 * must yield the same root and children once the full tree is cut down to the outline's keys.
 * Written documents, documents at the limits, random damage and odd files all pass through
 * readsAsTheFullTree for this. Agreement alone would also hold if both refused everything, so
 * several tests add a check that documents really are taken or refused. One test bounds the memory
 * that each reader allocates.
 */
#include "state/StateOutlineCheck.h"
#include "state/StateXml.h"
#include "support/AllocationCounter.h"
#include "support/RefusedStateDocuments.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>

namespace
{

// Refused by both, or read by both to the same root and children.
::testing::AssertionResult readsAsTheFullTree (const juce::ValueTree& outline, const juce::ValueTree& full)
{
    // The difference becomes the failure message, so a failed EXPECT_TRUE shows both trees or
    // which reader refused.
    const auto difference = tamzo::test::outlineDifference (outline, full);
    if (! difference.empty())
        return ::testing::AssertionFailure() << difference;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult readsAsTheFullTree (const juce::String& text)
{
    return readsAsTheFullTree (tamzo::state::parseStateOutline (text), tamzo::state::parseStateTree (text));
}

::testing::AssertionResult readsAsTheFullTree (const juce::File& file)
{
    return readsAsTheFullTree (tamzo::state::readStateOutlineFile (file), tamzo::state::readStateTreeFile (file));
}

TEST (StateOutline, DocumentsAreTakenAndRefusedAsTheFullReadTakesAndRefusesThem)
{
    // The loop below checks only that the two readers agree. The taken and refused groups are
    // notes for the reader of the test and are not asserted one by one.
    const char* const documents[] = {
        // taken
        "<PLOVEKState/>",
        "  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved --><PLOVEKState presetName='a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;'/>",
        "<PLOVEKState presetName=\"&#65;&#x42;&#X43;&AMP;&#128512;&#0;\"><Voice index=\"0\"/><!-- note --><?pi data?><Lane index=\"0\"><Step index=\"1\"/></Lane></PLOVEKState>",
        "<PLOVEKState>text &amp; more<![CDATA[<Voice index='9'/>]]><Voice index=\"1\" /></PLOVEKState> trailing words",
        "<PLOVEKState\n  presetName = \"spaced\"\t><Voice\nindex='2'></Voice ></PLOVEKState>",
        "<PLOVEKState>text<!--c-->more</PLOVEKState>",
        "<PLOVEKState presetId=\"first\" presetId=\"second\"><Voice index=\"4\" index=\"5\"/></PLOVEKState>",
        "<PLOVEKState base64:=\"AAAA\" base64:presetName=\"3.zzzz\" presetName=\"plain\" base64:presetId=\"nodot\" presetId=\"kept\"/>",
        "<PLOVEKState><Voice base64:index=\"1.Ba\" index=\"7\"/><DrumRef drumId=\"d &#x41;\" base64:drumId=\"x\"/></PLOVEKState>",
        "<PLOVEKState kitId=\"  k  \" drumId=\"\" sequenceId=\"s\" assetRole=\"internal\" presetFormatVersion=\"2\" linkedKitId=\"l\" linkedSequenceId=\"q\"/>",
        "<PLOVEKState><voice index=\"3\"/><Voice><Voice index=\"8\"/></Voice><a:b index=\"x\"/><Caf\xc3\xa9 index=\"1\"/></PLOVEKState>",
        "<other presetName=\"not a state\"><Voice index=\"0\"/></other>",
        "<PLOVEKState><Lane></Other></PLOVEKState>",
        // refused, beside the documents every reader refuses
        "<PLOVEKState base64:other=\"-1.AAAA\" presetName=\"x\"/>",
        "<PLOVEKState base64:presetName=\" 99999999999.A\"/>",
    };

    for (auto* document : documents)
        EXPECT_TRUE (readsAsTheFullTree (juce::String::fromUTF8 (document))) << document;
    for (auto* document : tamzo::test::refusedStateDocuments)
        EXPECT_TRUE (readsAsTheFullTree (juce::String::fromUTF8 (document))) << document;
}

TEST (StateOutline, TheLimitsOfTheFullReadHold)
{
    using Limits = tamzo::state::StateDocumentLimits;
    // The deepest nesting allowed and one level more, so a limit that is off by one in just one of
    // the readers shows up as a difference.
    for (const auto depth : { Limits::maxDepth, Limits::maxDepth + 1 })
    {
        juce::String nested;
        for (int i = 0; i < depth; ++i)
            nested << "<a index=\"" << i << "\">";
        for (int i = 0; i < depth; ++i)
            nested << "</a>";
        EXPECT_TRUE (readsAsTheFullTree (nested)) << depth;
    }

    juce::String big ("<PLOVEKState presetName=\"");
    // The value alone is maxTextBytes long, so the tag around it pushes the text over the limit.
    big << juce::String::repeatedString ("x", (int) Limits::maxTextBytes) << "\"/>";
    EXPECT_FALSE (tamzo::state::parseStateOutline (big).isValid());

    juce::String manyAttributes ("<PLOVEKState>");
    // The children alone number maxElements; the root makes one too many.
    manyAttributes << juce::String::repeatedString ("<a/>", Limits::maxElements) << "</PLOVEKState>";
    EXPECT_FALSE (tamzo::state::parseStateOutline (manyAttributes).isValid());

    juce::String flood ("<PLOVEKState presetName=\"");
    // 20000 references take 100000 bytes of text but stand for only 20000 characters.
    flood << juce::String::repeatedString ("&amp;", 20000) << "\"/>";
    EXPECT_FALSE (tamzo::state::parseStateOutline (flood).isValid());
}

// A library scan reads many documents at once; none may cost more than a few times its own bytes,
// whatever sizes its binary data claims.
TEST (StateOutline, BinaryClaimsCostAtMostASmallMultipleOfTheDocument)
{
    if (! tamzo::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    // Each character carries 6 bits, so the four of QUJD make 3 bytes.
    const auto payload = juce::String::repeatedString ("QUJD", 1000);  // carries 3000 bytes
    // Two pairs: attributes on the root and on child elements, each once with claims that no data
    // backs and once with claims that match their payload.
    juce::String claims ("<PLOVEKState"), fittingClaims ("<PLOVEKState"), lanes ("<PLOVEKState>"), fittingLanes ("<PLOVEKState>");
    for (int i = 0; i < 100; ++i)
    {
        // Nothing follows the dot, yet each attribute claims 8388608 bytes. Reserving what is
        // claimed would cost over 800 MB for a document of about 2 KB.
        claims << " base64:a" << i << "=\"8388608.\"";
        fittingClaims << " base64:a" << i << "=\"3000." << payload << "\"";
    }
    for (int i = 0; i < 200; ++i)
    {
        lanes << "<Lane base64:index=\"8388608.\"/>";
        fittingLanes << "<Lane base64:index=\"3000." << payload << "\"/>";
    }
    claims << "/>";
    fittingClaims << "/>";
    lanes << "</PLOVEKState>";
    fittingLanes << "</PLOVEKState>";

    const auto bytesAllocatedBy = [] (auto&& read)
    {
        // The counter lives only around the read, so building the documents and comparing the
        // trees do not count.
        tamzo::test::ScopedAllocationCounter counter;
        read();
        return counter.bytesAllocated();
    };

    constexpr long long multiple = 8;
    for (const auto* document : { &claims, &fittingClaims, &lanes, &fittingLanes })
    {
        // The budget grows with the document: claims is 2204 bytes long and may cost 17632, so
        // honouring even one of its claims breaks the bound.
        const auto size = (long long) document->getNumBytesAsUTF8();
        const auto whole = bytesAllocatedBy ([&] { tamzo::state::parseStateTree (*document); });
        const auto outline = bytesAllocatedBy ([&] { tamzo::state::parseStateOutline (*document); });
        EXPECT_LE (whole, multiple * size) << "read whole: " << document->substring (0, 60);
        EXPECT_LE (outline, multiple * size) << "as an outline: " << document->substring (0, 60);
        EXPECT_TRUE (readsAsTheFullTree (*document)) << document->substring (0, 60);
    }

    // A reader that refused the honest documents would stay within the budget without reading
    // them, so they must be taken.
    EXPECT_TRUE (tamzo::state::parseStateTree (fittingLanes).isValid());
    EXPECT_TRUE (tamzo::state::parseStateOutline (fittingClaims).isValid());
}

// Every small damage to a real document, as a copy or a crash leaves it, is judged alike.
TEST (StateOutline, DamagedDocumentsAreJudgedAsTheFullReadJudgesThem)
{
    // Comes before makeProcessor so that the temporary home is already in place when the processor
    // is made.
    tamzo::test::TemporaryHome home;
    auto state = tamzo::test::makeProcessor()->captureCurrentStateSnapshot();
    // The & and the angle brackets must be escaped in the XML, which gives the random edits
    // character references to break.
    state.setProperty ("presetName", "Dam & <aged>", nullptr);
    state.setProperty ("linkedKitId", "kit-1", nullptr);

    // Small enough to damage thousands of times: the root, two voices, and a lane with two steps.
    juce::ValueTree small (state.getType());
    small.copyPropertiesFrom (state, nullptr);
    for (const auto& child : state)
        if (small.getNumChildren() < 3 && (child.hasType ("Voice") || child.hasType ("Lane")))
            small.appendChild (child.createCopy(), nullptr);
    // lane is a handle to the same node, not a copy, so removing steps through it changes small.
    // Taking them from the end keeps the first two.
    for (auto lane : small)
        while (lane.getNumChildren() > 2)
            lane.removeChild (lane.getNumChildren() - 1, nullptr);
    const auto original = small.toXmlString();
    // If the undamaged text already differs, the thousands of damaged ones would say nothing new.
    ASSERT_TRUE (readsAsTheFullTree (original));

    const char* const pieces[] = { "<", ">", "/>", "&", "&amp;", "&#x41;", "&#9;", ";", "\"", "'", "=", " ", "<!--", "-->",
                                    "<?", "?>", "<![CDATA[", "]]>", "</", "base64:", "index=\"3\" ", "\xc3\xa9", "x" };
    juce::Random random (72);
    int taken = 0;
    for (int i = 0; i < 4000; ++i)
    {
        auto text = original;
        // Runs one to three times: with edits at 2 the test sees 1, then 0, then stops at -1.
        for (int edits = 1 + random.nextInt (3); --edits >= 0;)
        {
            // Positions count characters, not bytes, and include the end of the text.
            const auto at = random.nextInt (text.length() + 1);
            switch (random.nextInt (3))
            {
                // Removes one to eight characters, fewer when the text ends sooner.
                case 0: text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (8)); break;
                case 1: text = text.substring (0, at) + juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]) + text.substring (at); break;
                // Repeats up to 40 characters from a random place, which can double attributes,
                // tags or halves of them.
                default: text = text.substring (0, at) + text.substring (random.nextInt (text.length() + 1)).substring (0, 40) + text.substring (at); break;
            }
        }
        const auto judged = readsAsTheFullTree (text);
        EXPECT_TRUE (judged) << text;
        // The first disagreement is enough; going on could print thousands of documents.
        if (! judged)
            break;
        taken += tamzo::state::parseStateTree (text).isValid() ? 1 : 0;
    }
    EXPECT_GT (taken, 100) << "enough damaged documents are still taken to compare what is read";
}

TEST (StateOutline, FilesAreReadAsTheFullReadReadsThem)
{
    const auto sources = juce::File (TAMZO_TEST_FIXTURES).getSiblingFile ("src/assets/factory");
    const auto factory = sources.findChildFiles (juce::File::findFiles, false, "*.tamzopreset");
    // A wrong path would give an empty list and a loop that checks nothing.
    ASSERT_GT (factory.size(), 10);
    for (const auto& file : factory)
    {
        // Factory presets must really be taken as states, which agreement between the readers
        // would not prove.
        EXPECT_TRUE (tamzo::state::readStateOutlineFile (file).hasType ("PLOVEKState")) << file.getFileName();
        EXPECT_TRUE (readsAsTheFullTree (file)) << file.getFileName();
    }

    // Foreign documents of the library's neighbours, each also in a patch's name.
    const auto hostile = juce::File (TAMZO_TEST_FIXTURES).getChildFile ("library/fixtures");
    const auto foreign = hostile.findChildFiles (juce::File::findFiles, true, "*");
    ASSERT_GT (foreign.size(), 20);
    for (const auto& file : foreign)
        EXPECT_TRUE (readsAsTheFullTree (file)) << file.getFullPathName();

    tamzo::test::TemporaryHome home;
    const auto folder = home.folder();
    // A lone 0xe9 before a quote is not valid UTF-8, so the readers have to agree on bytes that do
    // not decode cleanly.
    folder.getChildFile ("latin1.tamzopreset").replaceWithData ("<PLOVEKState presetName=\"Caf\xe9\"/>", 32);
    // Little-endian UTF-16 behind its byte order mark. Every second byte is zero, so the length
    // comes from sizeof, less the terminator the compiler adds; strlen would stop after the first
    // letter.
    const char utf16[] = "\xff\xfe<\0P\0L\0O\0V\0E\0K\0S\0t\0a\0t\0e\0 \0p\0r\0e\0s\0e\0t\0I\0d\0=\0\"\0u\0\"\0/\0>\0";
    folder.getChildFile ("utf16.tamzopreset").replaceWithData (utf16, sizeof (utf16) - 1);
    folder.getChildFile ("bom.tamzopreset").replaceWithData ("\xef\xbb\xbf<PLOVEKState presetId=\"b\"/>", 29);
    // The length of 30 takes in the zero byte and the "<a" behind it, so the readers must agree on
    // whether text after a zero counts.
    folder.getChildFile ("zero.tamzopreset").replaceWithData ("<PLOVEKState presetId=\"z\"/>\0<a", 30);
    // Opening a pipe that has no writer normally blocks, so a reader that opens it without looking
    // at its type would hang here.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.tamzopreset").getFullPathName().toRawUTF8(), 0600), 0);
    folder.getChildFile ("folder.tamzopreset").createDirectory();
    // /dev/zero never ends, so reading until the end of the file would never return.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("device.tamzopreset"), true));

    // No file is made for "missing", so a path that does not exist is compared as well.
    for (const auto& name : { "latin1", "utf16", "bom", "zero", "pipe", "folder", "device", "missing" })
        EXPECT_TRUE (readsAsTheFullTree (folder.getChildFile (juce::String (name) + ".tamzopreset"))) << name;
    // Pins down that the UTF-16 file is decoded, since the comparison above would also pass if
    // both readers refused it.
    EXPECT_EQ (tamzo::state::readStateOutlineFile (folder.getChildFile ("utf16.tamzopreset"))["presetId"].toString(), "u");
}
} // namespace
