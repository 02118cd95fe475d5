/*
 * Tests the guard that stands between saved text and the state tree: which documents are accepted,
 * which limits apply, and what is dropped on the way. A document is first judged by
 * isAcceptableStateDocument, and parseStateXml must give the same verdict by returning null or an
 * element. Accepted results are compared with the plain JUCE parser, apart from text nodes, which
 * the guarded path removes. Later cases follow the same rules through the tree, outline and file
 * readers, where a refusal appears as an invalid tree or an empty string.
 */
#include "state/StateXml.h"
#include "support/RefusedStateDocuments.h"
#include "support/TestEnvironment.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace
{
using tamzo::state::isAcceptableStateDocument;
using tamzo::state::parseStateXml;
using Limits = tamzo::state::StateDocumentLimits;

// Gives depth elements inside one another, so nested (2) is "<a><a></a></a>". The outermost
// element counts as level one.
juce::String nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return juce::String (text);
}

// Brings a plainly parsed document to the form the guarded parser returns. Text is deleted at each
// level before descending, so the recursion meets element children only and the list is not
// changed while it is walked.
void stripText (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        stripText (*child);
}

TEST (StateDocument, CapturedStateIsAcceptedAndReadAsTheFrameworkReadsIt)
{
    tamzo::test::TemporaryHome home;
    auto processor = tamzo::test::makeProcessor();
    const auto text = processor->captureCurrentStateSnapshot().createXml()->toString();

    const auto guarded = parseStateXml (text);
    const auto plain = juce::XmlDocument::parse (text);
    ASSERT_NE (guarded, nullptr);
    // Passing false makes attribute order count as well. A captured state has no text nodes, so
    // stripText is not needed here.
    EXPECT_TRUE (guarded->isEquivalentTo (plain.get(), false));
    // Leaves headroom: the size limit must be more than twenty times the text of a fresh state, or
    // larger real states could come close to being refused.
    EXPECT_LT (text.getNumBytesAsUTF8(), Limits::maxTextBytes / 20);
}

TEST (StateDocument, DocumentsTheReaderTakesAlikeAreAccepted)
{
    // Covers what a harmless document may contain besides elements: a declaration, comments,
    // processing instructions, CDATA, single quotes, line breaks inside tags and words after the
    // root.
    const char* const documents[] = {
        "<PLOVEKState/>",
        "  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved --><PLOVEKState presetName='a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;'/>",
        "<PLOVEKState presetName=\"&#65;&#x42;\"><Voice index=\"0\"/><!-- note --><?pi data?><Lane index=\"0\"><Step index=\"1\"/></Lane></PLOVEKState>",
        "<PLOVEKState>text &amp; more<![CDATA[<not a tag>]]><Voice index=\"1\" /></PLOVEKState> trailing words",
        "<PLOVEKState\n  presetName = \"spaced\"\t><Voice\nindex='2'></Voice ></PLOVEKState>",
        "<PLOVEKState>text<!--c-->more</PLOVEKState>",
    };

    for (auto* document : documents)
    {
        EXPECT_TRUE (isAcceptableStateDocument (document)) << document;
        const auto guarded = parseStateXml (document);
        ASSERT_NE (guarded, nullptr) << document;
        EXPECT_TRUE (guarded->hasTagName ("PLOVEKState"));

        auto plain = juce::XmlDocument::parse (document);
        ASSERT_NE (plain, nullptr) << document;
        // The plain parser keeps text and CDATA as nodes and the guarded one does not, so the
        // comparison would fail on three of these documents without this step.
        stripText (*plain);
        EXPECT_TRUE (guarded->isEquivalentTo (plain.get(), false)) << document;
    }

    // Character references in both notations are decoded: decimal 65 is A and hexadecimal 42 is B.
    const auto entities = parseStateXml ("<PLOVEKState presetName=\"&#65;&#x42;\"/>");
    EXPECT_EQ (entities->getStringAttribute ("presetName"), "AB");
}

TEST (StateDocument, DocumentsTheReaderWouldMisreadOrStopOnAreRefused)
{
    const auto& documents = tamzo::test::refusedStateDocuments;

    for (auto* document : documents)
    {
        // Both entry points are checked so that the test and the parser cannot drift apart in what
        // they refuse.
        EXPECT_FALSE (isAcceptableStateDocument (document)) << document;
        EXPECT_EQ (parseStateXml (document), nullptr) << document;
    }
}

TEST (StateDocument, NestingIsBoundedAndThousandsOfLevelsAreRefused)
{
    // The limit itself is allowed and one level more is not. The two large depths must also end in
    // a null result rather than in a stack exhausted by one call per level.
    EXPECT_NE (parseStateXml (nested (Limits::maxDepth)), nullptr);
    EXPECT_EQ (parseStateXml (nested (Limits::maxDepth + 1)), nullptr);
    EXPECT_EQ (parseStateXml (nested (5000)), nullptr);
    EXPECT_EQ (parseStateXml (nested (200000)), nullptr);

    // Self-closing elements do not nest.
    juce::String flat ("<PLOVEKState>");
    // A thousand siblings reach a depth of two, so the depth count has to go down again after each
    // self-closing element.
    for (int i = 0; i < 1000; ++i)
        flat << "<Step index=\"" << i << "\"/>";
    flat << "</PLOVEKState>";
    EXPECT_NE (parseStateXml (flat), nullptr);
}

TEST (StateDocument, DocumentsFarLargerThanAnyStateAreRefused)
{
    juce::String big ("<PLOVEKState presetName=\"");
    // The value alone fills the byte limit, and the markup around it takes the text past it.
    big << juce::String::repeatedString ("x", (int) Limits::maxTextBytes) << "\"/>";
    EXPECT_EQ (parseStateXml (big), nullptr);

    juce::String manyElements ("<PLOVEKState>");
    // The root counts too, so maxElements children make one element too many.
    manyElements << juce::String::repeatedString ("<a/>", Limits::maxElements) << "</PLOVEKState>";
    EXPECT_EQ (parseStateXml (manyElements), nullptr);

    juce::String manyAttributes ("<PLOVEKState");
    // The loop includes the limit, giving one attribute more than allowed. The names a0, a1 and so
    // on are distinct, so repetition is not what gets the document refused.
    for (int i = 0; i <= Limits::maxAttributesPerElement; ++i)
        manyAttributes << " a" << i << "=\"\"";
    manyAttributes << "/>";
    EXPECT_EQ (parseStateXml (manyAttributes), nullptr);
}

TEST (StateDocument, TextNodesAndReferencesAreCountedAndFloodsRefused)
{
    // Builds head, count copies of piece, then tail, in one growing stream.
    auto repeated = [] (const char* head, const char* piece, int count, const char* tail)
    {
        juce::MemoryOutputStream out;
        out << head;
        for (int i = 0; i < count; ++i)
            out << piece;
        out << tail;
        return out.toString();
    };

    struct Case
    {
        const char* what;
        juce::String document;
        bool accepted;
    };
    // Each piece "t<![CDATA[c]]>" makes two text nodes, so half the limit in copies reaches it and
    // a final "t" passes it. In the third case the root and maxElements - 1 children stay within
    // the element limit, while the text nodes come to maxElements + 1. For references in
    // attributes, length times number matters: 1000 of 8 characters give 8 million, 20000 of 5 in
    // one value give 2 billion, but 20000 values of four give 80 each, 1.6 million together.
    const Case cases[] = {
        { "text and CDATA nodes at the limit", repeated ("<PLOVEKState>", "t<![CDATA[c]]>", Limits::maxTextNodes / 2, "</PLOVEKState>"), true },
        { "text and CDATA nodes past the limit", repeated ("<PLOVEKState>", "t<![CDATA[c]]>", Limits::maxTextNodes / 2, "t</PLOVEKState>"), false },
        { "text between elements past the limit", repeated ("<PLOVEKState>", "t<a/>", Limits::maxElements - 1, "t<![CDATA[c]]></PLOVEKState>"), false },
        { "CDATA sections past the limit", repeated ("<PLOVEKState>", "<![CDATA[c]]>", Limits::maxTextNodes + 1, "</PLOVEKState>"), false },
        { "references in text past the limit", repeated ("<PLOVEKState>", "&amp;", Limits::maxReferences + 1, "</PLOVEKState>"), false },
        // One attribute of references costs its length times their number to read.
        { "a name of a thousand references", repeated ("<PLOVEKState presetName=\"", "&#12354;", 1000, "\"/>"), true },
        { "an attribute flooded with references", repeated ("<PLOVEKState presetName=\"", "&amp;", 20000, "\"/>"), false },
        { "references spread over many attributes", repeated ("<PLOVEKState>", "<a n=\"&amp;&amp;&amp;&amp;\"/>", 20000, "</PLOVEKState>"), true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isAcceptableStateDocument (c.document), c.accepted) << c.what;
        EXPECT_EQ (parseStateXml (c.document) != nullptr, c.accepted) << c.what;
    }
}

TEST (StateDocument, ABinarySizeMustFitTheTextThatCarriesIt)
{
    // Four characters carry three bytes; the size is read from the value as the reader decodes it.
    const struct
    {
        const char* claim;
        bool taken;
        int bytes;  // the data the tree holds when taken, or -1 for a value kept as text
    } cases[] = {
        { "3.QUJD", true, 3 },
        { "4.QUJD", false, 0 },
        { "0.", true, 0 },
        { "6.QUJD&#65;&#x41;AA", true, 6 },
        { "&#51;.QUJD", true, 3 },
        { "0000000000000000000000000003.QUJD", true, 3 },
        { "99999999999999999999999999999999.QUJD", false, 0 },
        { "4294967299.QUJD", false, 0 },
        { "8388608.A", false, 0 },
        { "-1.QUJD", false, 0 },
        { "+3.QUJD", false, 0 },
        { " 3.QUJD", false, 0 },
        { "3 .QUJD", false, 0 },
        { "3x.QUJD", false, 0 },
        { ".QUJD", false, 0 },
        { "QUJD", true, -1 },
    };

    for (const auto& c : cases)
    {
        const auto document = juce::String ("<PLOVEKState base64:presetName=\"") + c.claim + "\" presetId=\"p\"/>";
        const auto tree = tamzo::state::parseStateTree (document);
        const auto outline = tamzo::state::parseStateOutline (document);
        EXPECT_EQ (tree.isValid(), c.taken) << c.claim;
        EXPECT_EQ (outline.isValid(), c.taken) << c.claim;
        if (! c.taken)
            continue;

        // The full tree and the outline must agree on the root's properties. presetId follows the
        // binary attribute, so its value shows that reading went on correctly after it.
        for (const auto& read : { tree, outline })
        {
            const auto* data = read["presetName"].getBinaryData();
            EXPECT_EQ (data != nullptr ? (int) data->getSize() : -1, c.bytes) << c.claim;
            EXPECT_EQ (read["presetId"].toString(), "p") << c.claim;
        }
    }
}

TEST (StateDocument, TextAndUnnamedBinaryAttributesAreLeftOutOfTheTree)
{
    const auto tree = tamzo::state::parseStateTree (
        "<PLOVEKState base64:=\"AAAA\" presetName=\"kept\">loose text<Voice index=\"3\">more</Voice></PLOVEKState>");
    ASSERT_TRUE (tree.isValid());
    // One property is left because an attribute with nothing after the "base64:" prefix has no
    // name to be stored under.
    EXPECT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree["presetName"].toString(), "kept");
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ ((int) tree.getChild (0)["index"], 3);

    // Goes straight from an element to a tree, without the parser that strips text beforehand, so
    // the conversion has to leave out text nodes by itself.
    juce::XmlElement element ("PLOVEKState");
    element.addTextElement ("words");
    element.createNewChildElement ("Voice")->addTextElement ("more words");
    const auto fromElement = tamzo::state::stateTreeFromXml (element);
    EXPECT_EQ (fromElement.getNumChildren(), 1);

    // Children keep their order around the text that is taken out.
    const auto ordered = tamzo::state::parseStateTree ("<PLOVEKState>a<Voice index=\"1\"/>b<Lane index=\"2\"/>c<Step/>d</PLOVEKState>");
    ASSERT_EQ (ordered.getNumChildren(), 3);
    EXPECT_TRUE (ordered.getChild (0).hasType ("Voice"));
    EXPECT_TRUE (ordered.getChild (1).hasType ("Lane"));
    EXPECT_TRUE (ordered.getChild (2).hasType ("Step"));
}

TEST (StateDocument, FilesAreCheckedBeforeTheyAreRead)
{
    tamzo::test::TemporaryHome home;
    const auto file = home.folder().getChildFile ("preset.tamzopreset");
    file.replaceWithText ("<?xml version=\"1.0\"?>\n<PLOVEKState presetName=\"From File\"/>");
    EXPECT_EQ (tamzo::state::readStateTreeFile (file)["presetName"].toString(), "From File");

    const auto latin1 = home.folder().getChildFile ("latin1.tamzopreset");
    // 32 is the exact byte count of the document. The byte E9 followed by a quote is not valid
    // UTF-8, so the file must be read as Latin-1 and give the same é as the two-byte UTF-8 form.
    latin1.replaceWithData ("<PLOVEKState presetName=\"Caf\xe9\"/>", 32);
    EXPECT_EQ (tamzo::state::readStateTreeFile (latin1)["presetName"].toString(), juce::String::fromUTF8 ("Caf\xc3\xa9"));

    const auto huge = home.folder().getChildFile ("huge.tamzopreset");
    huge.create();
    // Stretches the empty file to 64 MiB without writing that much content from the test.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 64 * 1024 * 1024);
    EXPECT_FALSE (tamzo::state::readStateTreeFile (huge).isValid());

    EXPECT_FALSE (tamzo::state::readStateTreeFile (home.folder().getChildFile ("missing")).isValid());
    EXPECT_FALSE (tamzo::state::readStateTreeFile (home.folder()).isValid());
}

TEST (StateDocument, OnlyRegularFilesAreReadSoNothingNamedLikeAPresetCanBlock)
{
    // Opening a FIFO waits for a writer that may never come; a device never ends.
    tamzo::test::TemporaryHome home;
    const auto fifo = home.folder().getChildFile ("pipe.tamzopreset");
    // Mode 0600 lets the test's own user open the pipe, so a refusal cannot come from permissions.
    // No writer is ever attached, and a reader that opened it would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = home.folder().getChildFile ("zero.tamzopreset");
    // The device is reached through a link, so it is the type of the target that must decide. The
    // link to a real file below is the counterpart and has to be read.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    const auto linked = home.folder().getChildFile ("linked.tamzopreset");
    home.folder().getChildFile ("real.tamzopreset").replaceWithText ("<PLOVEKState presetName=\"Real\"/>");
    ASSERT_TRUE (home.folder().getChildFile ("real.tamzopreset").createSymbolicLink (linked, true));

    for (const auto& file : { fifo, device })
    {
        EXPECT_EQ (tamzo::state::readStateDocumentText (file), "") << file.getFileName();
        EXPECT_FALSE (tamzo::state::readStateTreeFile (file).isValid()) << file.getFileName();
        EXPECT_EQ (tamzo::state::parseStateXmlFile (file), nullptr) << file.getFileName();
    }
    EXPECT_EQ (tamzo::state::readStateTreeFile (linked)["presetName"].toString(), "Real") << "a link to a file is read";
}
} // namespace
