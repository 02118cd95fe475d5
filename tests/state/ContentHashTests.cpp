/*
 * Checks the canonical text of a state tree and the hash taken from that text. Small hand-built
 * trees pin the text form: sorted keys, a type tag before each value, and children in a fixed
 * order. Larger checks start from a captured processor state, cut down by makeSmallState, and
 * alter copies of it to see which changes move the hash and which do not. Text comparisons show
 * where two trees differ, while hash comparisons only show that they do.
 */
#include "state/ContentHash.h"
#include "support/TestEnvironment.h"

#include <cstdio>
#include <functional>
#include <limits>

namespace
{
using tamzo::presets::canonicalVar;
using tamzo::presets::contentHash;

// appendCanonicalTree adds to the string it is given, so it has to start from an empty one here.
juce::String canonicalText (const juce::ValueTree& tree)
{
    juce::String text;
    tamzo::presets::appendCanonicalTree (tree, text);
    return text;
}

// A small state: the captured root with all its voices, and one lane holding one step.
juce::ValueTree makeSmallState()
{
    // Declared before the processor, so it is set up first and torn down after the processor is
    // gone.
    tamzo::test::TemporaryHome home;
    auto processor = tamzo::test::makeProcessor();
    auto tree = processor->captureCurrentStateSnapshot();

    // Runs backwards because removing a child moves the later ones down by one index.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (child.hasType ("Lane") && (int) child["index"] != 0)
            tree.removeChild (i, nullptr);
    }

    // A ValueTree is a handle to shared data, so trimming this lane also trims the tree that is
    // returned.
    auto lane = tree.getChildWithName ("Lane");
    while (lane.getNumChildren() > 1)
        lane.removeChild (1, nullptr);

    return tree;
}

// Visits a parent before its children and the children in order. Two copies of one tree are
// therefore walked alike, which lets a test find the same node in both by its position.
void forEachNode (juce::ValueTree node, const std::function<void (juce::ValueTree&)>& visit)
{
    visit (node);
    for (auto child : node)
        forEachNode (child, visit);
}

// Keeps bool, int and double values in their type, so the hash has to notice the value and not
// just a new type tag: true becomes false, 16 becomes 17, 0.5 becomes 0.625. Anything else becomes
// text with an x added, so even an empty value changes.
juce::var changedValue (const juce::var& value)
{
    if (value.isBool())
        return ! (bool) value;
    if (value.isInt())
        return (int) value + 1;
    if (value.isDouble())
        return (double) value + 0.125;
    return value.toString() + "x";
}

TEST (ContentHash, HashOfPlainTextMatchesTheCheckValues)
{
    // Fixed results, not computed by the test. The other tests mostly compare one hash with
    // another and would still pass if the hash function itself changed.
    EXPECT_EQ (tamzo::presets::hashCanonicalText ("abc"), "e71fa2190541574b61d1f01a8c3b2db0");
    EXPECT_EQ (tamzo::presets::hashCanonicalText ({}), "cbf29ce48422232500000100000001b3");
}

TEST (ContentHash, InvalidTreeHashesItsEmptyTags)
{
    // An invalid tree has an empty type name, yet its opening and closing tags are still written.
    EXPECT_EQ (canonicalText ({}), "<></>");
    EXPECT_EQ (contentHash ({}), tamzo::presets::hashCanonicalText ("<></>"));
}

TEST (ContentHash, LaneNodeTextListsSortedTypedValues)
{
    // The properties are set out of alphabetical order on purpose, so the expected text also
    // proves the sorting.
    juce::ValueTree lane ("Lane");
    lane.setProperty ("index", 2, nullptr);
    lane.setProperty ("activeLength", 16, nullptr);
    lane.setProperty ("muted", false, nullptr);
    lane.setProperty ("volume", 1.0, nullptr);

    EXPECT_EQ (canonicalText (lane),
               "<Lane>activeLength=i:16;index=i:2;muted=b:0;volume=f:1.00000000000000000;</Lane>");
}

TEST (ContentHash, TypedValueTexts)
{
    struct Case
    {
        juce::var value;
        const char* text;
    };

    // Backslash, newline, equals sign and semicolon are escaped inside text, because the last two
    // also separate keys and values. Infinity and NaN share one text, and a void value reads like
    // an empty string. The widened 0.78f shows that doubles are printed with 17 decimals, enough
    // to expose the float rounding.
    const Case cases[] = {
        { true, "b:1" },
        { false, "b:0" },
        { 16, "i:16" },
        { (juce::int64) -5000000000LL, "i:-5000000000" },
        { 0.5, "f:0.50000000000000000" },
        { 120.0, "f:120.00000000000000000" },
        { (double) 0.78f, "f:0.77999997138977051" },
        { std::numeric_limits<double>::infinity(), "f:nonfinite" },
        { std::numeric_limits<double>::quiet_NaN(), "f:nonfinite" },
        { "plain", "s:plain" },
        { "a\\b\nc=d;e", "s:a\\\\b\\nc\\=d\\;e" },
        { juce::var(), "s:" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (canonicalVar (c.value), juce::String (c.text)) << c.text;
}

TEST (ContentHash, VoiceNumbersReadAlikeFromTextAndMemory)
{
    struct Case
    {
        juce::var value;
        // Null marks the case whose expected text comes from canonicalVar instead of the table.
        const char* text;
    };

    // Numbers on a voice are written as the bits of a 32-bit float in hex, so 0.75 gives 3f400000
    // whether it was text or a double, and 0.750000000001 rounds to the same float. Negative zero
    // folds into zero and bools count as 1 or 0. Text that is not wholly a number, such as 12abc,
    // stays text.
    const Case cases[] = {
        { "0.75", "n:3f400000" },
        { 0.75, "n:3f400000" },
        { " 7.5e-1 ", "n:3f400000" },
        { "0.750000000001", "n:3f400000" },
        { 1, "n:3f800000" },
        { true, "n:3f800000" },
        { "true", "n:3f800000" },
        { "false", "n:00000000" },
        { -0.0, "n:00000000" },
        { "-0", "n:00000000" },
        { 0, "n:00000000" },
        { "12abc", "s:12abc" },
        { "", "s:" },
        { "nan", "s:nan" },
        { 1.0e300, nullptr },
        // Beyond every float: kept as typed, never read as zero.
        { "1e999999999999", "s:1e999999999999" },
        { "1e-999999999999", "n:00000000" },
        { "-1e-999999999999", "n:00000000" },
    };

    for (const auto& c : cases)
    {
        // A double too large for a float keeps its typed text.
        const auto expected = c.text != nullptr ? juce::String (c.text) : canonicalVar (c.value);
        juce::ValueTree voice ("Voice");
        voice.setProperty ("masterVolume", c.value, nullptr);
        EXPECT_EQ (canonicalText (voice), "<Voice>masterVolume=" + expected + ";</Voice>") << expected;
    }

    // 1.0e300 has 301 digits before the point; with the tag, the point, 17 decimals and the
    // terminator that makes 322 characters.
    char printed[400];
    std::snprintf (printed, sizeof (printed), "f:%.17f", 1.0e300);
    EXPECT_EQ (canonicalVar (1.0e300), juce::String (printed));
}

TEST (ContentHash, OnlyVoiceNumbersAndRootDynamicsAreNormalised)
{
    // On a lane the type counts: the text 1.0 and the number 1.0 give different hashes.
    juce::ValueTree fromFile ("Lane");
    fromFile.setProperty ("volume", "1.0", nullptr);
    juce::ValueTree inMemory ("Lane");
    inMemory.setProperty ("volume", 1.0, nullptr);
    EXPECT_NE (contentHash (fromFile), contentHash (inMemory));
    EXPECT_EQ (canonicalText (fromFile), "<Lane>volume=s:1.0;</Lane>");

    juce::ValueTree rootText ("PLOVEKState");
    rootText.setProperty ("dynamicWeightKick", "1", nullptr);
    // Swing is the same text in both trees, so the dynamic weight is the only thing that differs
    // between them.
    rootText.setProperty ("swing", "0.5", nullptr);
    juce::ValueTree rootTyped ("PLOVEKState");
    rootTyped.setProperty ("dynamicWeightKick", 1.0, nullptr);
    rootTyped.setProperty ("swing", "0.5", nullptr);
    EXPECT_EQ (contentHash (rootText), contentHash (rootTyped));

    juce::ValueTree voiceText ("Voice");
    // A path that happens to look like a number must stay text.
    voiceText.setProperty ("textureFilePath", "1.0", nullptr);
    EXPECT_EQ (canonicalText (voiceText), "<Voice>textureFilePath=s:1.0;</Voice>");
}

TEST (ContentHash, MetadataKeysAnywhereLeaveTheHashUnchanged)
{
    const auto original = makeSmallState();
    const auto reference = contentHash (original);

    const char* const keys[] = {
        "presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource", "presetType",
        "presetFormatVersion", "presetTimestamp", "presetId", "kitId", "drumId", "sequenceId", "linkedKitId",
        "linkedSequenceId", "contentHash", "createdAt", "updatedAt", "factoryOrder", "isUserPreset",
        "sourcePresetId", "sourcePatchId", "sourcePatchName", "sourceKitId", "sourceKitName", "derivedSource",
        "assetPath", "filePath", "assetRole",
    };

    for (auto* key : keys)
    {
        // Copying the handle would share the nodes, and the keys set here would pile up in the
        // original from one round to the next.
        auto tree = original.createCopy();
        // The key goes onto the root, the voices, the lane and its step alike, replacing a value
        // where one exists and adding one elsewhere.
        forEachNode (tree, [key] (juce::ValueTree& node) { node.setProperty (key, "changed value", nullptr); });
        EXPECT_EQ (contentHash (tree), reference) << key;
    }
}

TEST (ContentHash, EveryOtherKeyChangesTheHash)
{
    const auto original = makeSmallState();
    const auto reference = contentHash (original);

    int checked = 0;
    std::vector<juce::ValueTree> nodes;
    forEachNode (original, [&nodes] (juce::ValueTree& node) { nodes.push_back (node); });

    for (size_t n = 0; n < nodes.size(); ++n)
    {
        for (int p = 0; p < nodes[n].getNumProperties(); ++p)
        {
            const auto name = nodes[n].getPropertyName (p);
            // Preset names and the like are metadata, which the hash leaves out, so changing them
            // would fail the check below.
            if (name.toString().startsWith ("preset"))
                continue;

            // A fresh copy for each property means that exactly one value differs from the
            // reference.
            auto tree = original.createCopy();
            std::vector<juce::ValueTree> copies;
            forEachNode (tree, [&copies] (juce::ValueTree& node) { copies.push_back (node); });
            // Both lists come from the same walk, so entry n is the same node in the original and
            // in the copy.
            copies[n].setProperty (name, changedValue (copies[n][name]), nullptr);

            EXPECT_NE (contentHash (tree), reference) << nodes[n].getType().toString() << " " << name.toString();
            ++checked;
        }
    }

    // Guards against a snapshot that comes back nearly empty, with which the loop would pass while
    // proving little.
    EXPECT_GT (checked, 500);

    // Adding a key that was not there is a change too.
    auto tree = original.createCopy();
    tree.getChild (0).setProperty ("someNewSetting", 1, nullptr);
    EXPECT_NE (contentHash (tree), reference);
}

TEST (ContentHash, PropertyAndChildOrderDoNotMatter)
{
    const auto original = makeSmallState();

    // The lambda calls itself through the std::function it captures by reference, so that variable
    // must outlive the calls.
    std::function<juce::ValueTree (const juce::ValueTree&)> reversed = [&reversed] (const juce::ValueTree& node)
    {
        juce::ValueTree copy (node.getType());
        for (int i = node.getNumProperties(); --i >= 0;)
            copy.setProperty (node.getPropertyName (i), node[node.getPropertyName (i)], nullptr);
        for (int i = node.getNumChildren(); --i >= 0;)
            copy.appendChild (reversed (node.getChild (i)), nullptr);
        return copy;
    };

    const auto flipped = reversed (original);
    // Makes sure the reversal really produced a different tree; otherwise the equal hashes below
    // would say nothing.
    ASSERT_FALSE (flipped.isEquivalentTo (original));
    EXPECT_EQ (canonicalText (flipped), canonicalText (original));
    EXPECT_EQ (contentHash (flipped), contentHash (original));
}

TEST (ContentHash, LanesSortBeforeVoicesAndByIndex)
{
    juce::ValueTree root ("PLOVEKState");
    // The children go in out of order. Expected are the lane first, then the voice without an
    // index, then voices 0 and 1, even though one index is text and the other a number. The lane
    // keeps its typed index, while voice indices are normalised.
    root.appendChild (juce::ValueTree ("Voice").setProperty ("index", 1, nullptr), nullptr);
    root.appendChild (juce::ValueTree ("Voice").setProperty ("index", "0", nullptr), nullptr);
    root.appendChild (juce::ValueTree ("Lane").setProperty ("index", 0, nullptr), nullptr);
    root.appendChild (juce::ValueTree ("Voice"), nullptr);

    EXPECT_EQ (canonicalText (root),
               "<PLOVEKState><Lane>index=i:0;</Lane><Voice></Voice><Voice>index=n:00000000;</Voice>"
               "<Voice>index=n:3f800000;</Voice></PLOVEKState>");
}

TEST (ContentHash, VoiceStoredAsTextHashesLikeTheVoiceInMemory)
{
    const auto original = makeSmallState();
    // Going through XML turns the values into text, as happens when a state is stored.
    const auto xml = original.createXml();
    const auto fromText = juce::ValueTree::fromXml (*xml);

    // Voice values and kit dynamics read alike; lane and step values keep their typed texts.
    juce::ValueTree kitInMemory ("PLOVEKState"), kitFromText ("PLOVEKState");
    for (int i = 0; i < original.getNumProperties(); ++i)
    {
        const auto name = original.getPropertyName (i);
        if (name.toString().startsWith ("dynamic"))
        {
            kitInMemory.setProperty (name, original[name], nullptr);
            kitFromText.setProperty (name, fromText[name], nullptr);
        }
    }
    for (const auto& child : original)
        if (child.hasType ("Voice"))
            kitInMemory.appendChild (child.createCopy(), nullptr);
    for (const auto& child : fromText)
        if (child.hasType ("Voice"))
            kitFromText.appendChild (child.createCopy(), nullptr);

    // If the values were still numbers here, the equal hashes below would not show that text is
    // normalised.
    ASSERT_TRUE (kitFromText.getChild (0)["masterVolume"].isString());
    EXPECT_EQ (contentHash (kitFromText), contentHash (kitInMemory));
    EXPECT_NE (contentHash (fromText), contentHash (original));
}

TEST (ContentHash, SameDrumInAnotherSlotHasTheSameDrumHash)
{
    const auto state = makeSmallState();
    auto drum = state.getChildWithName ("Voice").createCopy();

    juce::ValueTree kitA ("PLOVEKState"), kitB ("PLOVEKState");
    kitA.appendChild (drum.createCopy(), nullptr);
    auto moved = drum.createCopy();
    // Slot index and drum id differ from the copy in kitA, and neither may count towards the drum
    // hash.
    moved.setProperty ("index", 5, nullptr);
    moved.setProperty ("drumId", "another-id", nullptr);
    // Puts another node in front, so the voice has to be found by its type and not as the first
    // child.
    kitB.appendChild (juce::ValueTree ("DrumRef"), nullptr);
    kitB.appendChild (moved, nullptr);

    const auto hash = tamzo::presets::drumContentHash (kitA);
    EXPECT_EQ (hash.length(), 32);
    EXPECT_EQ (tamzo::presets::drumContentHash (kitB), hash);
    // A voice may also be passed directly instead of a kit that holds one.
    EXPECT_EQ (tamzo::presets::drumContentHash (moved), hash);
    EXPECT_EQ ((int) moved["index"], 5);  // the tree passed in is left alone

    moved.setProperty ("textureFilePath", "kick.wav", nullptr);
    EXPECT_NE (tamzo::presets::drumContentHash (moved), hash);

    // Without a voice there is no drum to hash, and the result is an empty string rather than the
    // hash of an empty text.
    EXPECT_EQ (tamzo::presets::drumContentHash (juce::ValueTree ("PLOVEKState")), juce::String());
    EXPECT_EQ (tamzo::presets::drumContentHash ({}), juce::String());
}

TEST (StableContentId, NamesBecomeSlugs)
{
    // Letters are lowered, and a run of other characters becomes one hyphen, with none at either
    // end. Accented letters are left out, so a lone t survives from the last entry. A name with
    // nothing left becomes preset.
    const std::pair<const char*, const char*> cases[] = {
        { "  Big Kick 808! ", "big-kick-808" },
        { "!!!", "preset" },
        { "", "preset" },
        { "Snare - Tight", "snare-tight" },
        { "--Lead--In--", "lead-in" },
        { "Caf\xc3\xa9 Noir", "caf-noir" },
        { "HH_OPEN.v2", "hh-open-v2" },
        { "\xc3\x89t\xc3\xa9", "t" },
    };

    // Goes through fromUTF8 because some of the names hold bytes outside ASCII.
    for (const auto& [name, slug] : cases)
        EXPECT_EQ (tamzo::presets::makeStableContentId (juce::String::fromUTF8 (name)), juce::String (slug)) << name;
}
} // namespace
