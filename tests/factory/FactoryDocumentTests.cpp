/*
 * Checks the embedded factory documents in two ways: their raw XML against the layout expected of
 * their group, and the state they produce once loaded and captured again. The shape table drives
 * each test, giving a document's file name, group letter, step count and optional keys. The
 * helpers turn a group letter into an ordered key list and find voices, lanes and steps by tag and
 * index. Within a test one processor takes the documents in turn, so each load follows the state
 * left by the one before.
 */
#include "factory/FactoryDocuments.h"
#include "state/ContentHash.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using tamzo::test::factoryDocumentShapes;

// The order matters as much as the names: juce::StringArray compares element by element, so a
// document with the same keys in another order fails. The other groups' lists are cut down from
// this one and keep its order.
const juce::StringArray groupA {
    "presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource", "sequencerMode",
    "internalTempoBpm", "internalTimeSignatureNumerator", "internalTimeSignatureDenominator", "patternBars",
    "masterVolume", "swing", "dynamicEnabled", "dynamicOverallAmount", "dynamicWeightKick", "dynamicWeightSnare",
    "dynamicWeightToms", "dynamicWeightClosedHat", "dynamicWeightOpenHat", "dynamicWeightClap",
    "dynamicWeightCymbalCrash", "presetType", "presetFormatVersion", "presetTimestamp", "presetId", "linkedKitId",
    "linkedSequenceId", "kitContentHash", "sequenceContentHash", "contentHash", "factoryOrder",
};

// Starts from the full 31 keys and removes what a group lacks. B drops the three hashes and has
// 28; C also drops three timing keys and nine dynamic ones, leaving 16; D loses four more and ends
// with 12.
juce::StringArray rootKeysOf (char group)
{
    auto keys = groupA;
    if (group != 'A')
    {
        keys.removeString ("kitContentHash");
        keys.removeString ("sequenceContentHash");
        keys.removeString ("contentHash");
    }
    if (group == 'C' || group == 'D')
    {
        for (const auto* key : { "internalTimeSignatureNumerator", "internalTimeSignatureDenominator", "patternBars" })
            keys.removeString (key);
        // Runs from the end because removing an entry shifts the later ones down; counting upwards
        // would skip the neighbour of each removed key.
        for (int i = keys.size(); --i >= 0;)
            if (keys[i].startsWith ("dynamic"))
                keys.remove (i);
    }
    if (group == 'D')
        for (const auto* key : { "presetId", "linkedKitId", "linkedSequenceId", "factoryOrder" })
            keys.removeString (key);
    return keys;
}

// Names come in document order, unsorted, so comparisons of the result also check the order of the
// attributes.
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    return names;
}

// Returns the first match, or null if there is none. A child without an index reads as -1, so it
// can't be mistaken for number 0.
const juce::XmlElement* childWithIndex (const juce::XmlElement& parent, const juce::String& tag, int index)
{
    for (auto* child : parent.getChildWithTagNameIterator (tag))
        if (child->getIntAttribute ("index", -1) == index)
            return child;
    return nullptr;
}

// One processor for a whole test: documents are loaded into it one after the other.
class FactoryDocuments : public tamzo::test::ProcessorTest
{
protected:
    // GoogleTest builds a new fixture for each test, so a processor's state carries over between
    // documents but not between tests.
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
};

TEST_F (FactoryDocuments, EachFollowsTheStructureOfItsGroup)
{
    // The keys of every voice as the capture writes them; documents leave out only what their group omits.
    const auto captured = processor->captureCurrentStateSnapshot().createXml();
    // Both sets fill up across the loop and are judged after it, since they describe the documents
    // as a whole.
    std::set<juce::String> childOrders, fileNames;

    for (const auto& shape : factoryDocumentShapes())
    {
        SCOPED_TRACE (shape.fileName);
        fileNames.insert (shape.fileName);
        const auto text = tamzo::test::embeddedText (shape.fileName);
        ASSERT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

        const auto xml = juce::XmlDocument::parse (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PLOVEKState");
        EXPECT_EQ (attributeNames (*xml), rootKeysOf (shape.group));
        EXPECT_EQ (xml->getStringAttribute ("presetFormatVersion"), shape.group == 'A' ? "2" : "1");

        // As the preset writer lays a document out: JUCE's layout, "\r\n" line ends.
        EXPECT_EQ (xml->toString(), text);

        juce::String order;
        for (auto* child : xml->getChildIterator())
            order << (child->hasTagName ("Voice") ? "V" : child->hasTagName ("Lane") ? "L" : "?");
        // Nine voices plus nine lanes. As the loop below must also find indices 0 to 8 for both
        // tags, a total of 18 leaves no room for duplicates or extra children; an unknown tag
        // shows as "?" in the order.
        EXPECT_EQ (order.length(), 18);
        childOrders.insert (order);

        for (int index = 0; index < 9; ++index)
        {
            SCOPED_TRACE (index);
            const auto* voice = childWithIndex (*xml, "Voice", index);
            const auto* lane = childWithIndex (*xml, "Lane", index);
            ASSERT_NE (voice, nullptr);
            ASSERT_NE (lane, nullptr);

            // The capture supplies both the voice keys and their order, so a key added to what the
            // capture writes is expected here too unless a shape flag removes it.
            auto voiceKeys = attributeNames (*childWithIndex (*captured, "Voice", index));
            if (! shape.voicesHaveChoke)
                voiceKeys.removeString ("chokeEnabled");
            if (! shape.voicesHaveFilterEnvAmount)
                voiceKeys.removeString ("filterEnvAmount");
            EXPECT_EQ (attributeNames (*voice), voiceKeys);

            EXPECT_EQ (attributeNames (*lane), juce::StringArray ({ "index", "activeLength", "complexity", "muted", "solo", "volume", "pan" }));
            EXPECT_EQ (lane->getNumChildElements(), shape.steps);

            juce::StringArray stepKeys { "index", "active", "velocity", "pitch" };
            if (shape.steps == 56)
            {
                // Roll keys are expected only in lanes of 56 steps. The glue key has to be added
                // before the other two because the comparison is ordered.
                if (shape.stepsHaveGlue)
                    stepKeys.add ("rollGlueLength");
                stepKeys.addArray (juce::StringArray { "rollDivision", "rollTiming" });
            }

            // Steps must be stored in ascending order from 0 without gaps, which is stricter than
            // the lookup by index used for voices and lanes.
            int expectedIndex = 0;
            for (auto* step : lane->getChildIterator())
            {
                EXPECT_TRUE (step->hasTagName ("Step"));
                EXPECT_EQ (step->getIntAttribute ("index", -1), expectedIndex++);
                EXPECT_EQ (attributeNames (*step), stepKeys);
            }
        }
    }

    // A set drops repeats, so this requires 48 different file names, not merely 48 table rows.
    EXPECT_EQ (fileNames.size(), 48u);

    // Voices first, lanes first, or pairs: readers find children by type and index only.
    EXPECT_EQ (childOrders, (std::set<juce::String> { "VLVLVLVLVLVLVLVLVL", "VVVVVVVVVLLLLLLLLL", "LLLLLLLLLVVVVVVVVV" }));
}

TEST_F (FactoryDocuments, EveryValueReachesTheProgramUnclamped)
{
    // Load each document and capture it again: every value a document stores must come back as
    // the same text, so nothing was clamped, dropped or settled differently.
    const juce::StringArray metadata { "presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource",
                                       "presetType", "presetFormatVersion", "presetTimestamp", "presetId", "linkedKitId",
                                       "linkedSequenceId", "kitContentHash", "sequenceContentHash", "contentHash", "factoryOrder" };

    // Goes one way, from stored to loaded: attributes that only the capture has are not reported.
    // Values are compared as text, so "0.5" and "0.50" would count as different.
    auto compare = [] (const juce::XmlElement& stored, const juce::XmlElement& loaded, const juce::StringArray& skip)
    {
        for (int i = 0; i < stored.getNumAttributes(); ++i)
        {
            const auto name = stored.getAttributeName (i);
            if (skip.contains (name))
                continue;
            // Presence is tested separately because a missing attribute reads as an empty string,
            // which would equal a stored empty value.
            EXPECT_TRUE (loaded.hasAttribute (name)) << stored.getTagName() << " " << name;
            EXPECT_EQ (loaded.getStringAttribute (name), stored.getAttributeValue (i))
                << stored.getTagName() << " " << stored.getIntAttribute ("index", -1) << " " << name;
        }
    };

    for (const auto& shape : factoryDocumentShapes())
    {
        SCOPED_TRACE (shape.fileName);
        const auto stored = tamzo::test::embeddedXml (shape.fileName);
        ASSERT_NE (stored, nullptr);
        const auto loaded = tamzo::test::loadAndCapture (*processor, juce::ValueTree::fromXml (*stored)).createXml();

        // Only the root skips the metadata names; voices, lanes and steps below pass an empty list
        // and have all their stored attributes compared.
        compare (*stored, *loaded, metadata);
        for (const auto* type : { "Voice", "Lane" })
        {
            for (int index = 0; index < 9; ++index)
            {
                const auto* storedChild = childWithIndex (*stored, type, index);
                const auto* loadedChild = childWithIndex (*loaded, type, index);
                ASSERT_TRUE (storedChild != nullptr && loadedChild != nullptr);
                compare (*storedChild, *loadedChild, {});

                for (auto* step : storedChild->getChildIterator())
                {
                    // Matched by index rather than position, so the capture may order its steps
                    // differently without failing here.
                    const auto* loadedStep = childWithIndex (*loadedChild, "Step", step->getIntAttribute ("index"));
                    ASSERT_NE (loadedStep, nullptr);
                    compare (*step, *loadedStep, {});
                }
            }
        }
    }
}

TEST_F (FactoryDocuments, NewestDocumentsCarryTheHashesASaveWouldWrite)
{
    for (const auto& shape : factoryDocumentShapes())
    {
        // The other groups' root keys include no hashes, so there is nothing to compare for them.
        if (shape.group != 'A')
            continue;

        SCOPED_TRACE (shape.fileName);
        const auto document = tamzo::test::embeddedTree (shape.fileName);
        auto saved = tamzo::test::loadAndCapture (*processor, document);

        const auto kitHash = tamzo::presets::contentHash (tamzo::test::kitPart (saved));
        const auto sequenceHash = tamzo::presets::contentHash (tamzo::test::sequencePart (saved));
        EXPECT_EQ (document["kitContentHash"].toString(), kitHash);
        EXPECT_EQ (document["sequenceContentHash"].toString(), sequenceHash);

        // Both part hashes go into the captured tree before the whole is hashed, so contentHash is
        // computed with them in place. Hashing first would use whatever the capture held under
        // those names.
        saved.setProperty ("kitContentHash", kitHash, nullptr);
        saved.setProperty ("sequenceContentHash", sequenceHash, nullptr);
        EXPECT_EQ (document["contentHash"].toString(), tamzo::presets::contentHash (saved));
    }
}

TEST_F (FactoryDocuments, NoTwoShareAKitOrASequence)
{
    // Each map goes from a hash to the first document that produced it, which lets a failure name
    // both documents.
    std::map<juce::String, juce::String> kits, sequences;
    for (const auto& shape : factoryDocumentShapes())
    {
        const auto saved = tamzo::test::loadAndCapture (*processor, tamzo::test::embeddedTree (shape.fileName));
        const auto kit = tamzo::presets::contentHash (tamzo::test::kitPart (saved));
        const auto sequence = tamzo::presets::contentHash (tamzo::test::sequencePart (saved));
        // emplace leaves an existing entry alone and returns false in second. If the third and the
        // eighth document had equal kits, the eighth would fail and kits[kit] would still give the
        // third's name.
        EXPECT_TRUE (kits.emplace (kit, shape.fileName).second) << shape.fileName << " has the kit of " << kits[kit];
        EXPECT_TRUE (sequences.emplace (sequence, shape.fileName).second)
            << shape.fileName << " has the sequence of " << sequences[sequence];
    }
}
} // namespace
