/*
 * Checks what a captured processor state looks like as a ValueTree: node types, key names and
 * their order, value types, and the places where a written value differs from the field of the
 * same name. The capture cases make a fresh processor, change live fields through editLive where
 * needed, take a snapshot and read it back through the lookup helpers. Edits must be finished
 * before the snapshot is taken, since the tree is compared with the values set just before. The
 * IndexedChild cases need no processor and run the find-or-append helper on small trees built by
 * hand.
 */
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "support/TestEnvironment.h"

#include <set>

namespace
{
using tamzo::test::ProcessorTest;

// The 62 keys a voice node can carry, in the order they must be written. No single voice has the
// full list: metalAmount and dirtFuzz exclude each other, so each voice ends up with 61. A new
// voice key has to be added here at its written position, and the property total checked further
// down changes with it.
const char* const voiceKeyOrder[] = {
    "index", "osc1Waveform", "osc1Quant", "osc1Frequency", "osc2Waveform", "osc2Quant", "osc2Frequency",
    "noiseType", "fmAmount", "noiseFmAmount", "snareWires", "hardSync", "blendOsc1", "blendOsc2",
    "blendNoise", "metalAmount", "textureAmount", "clapBody", "clapSnap", "clapSpread", "textureFilePath",
    "useLegacyCymbalDSP", "chokeEnabled", "masterPitch", "masterVolume", "masterPan", "filterCutoff",
    "filterRes", "filterEnvAmount", "filterMode", "snareFilterTarget", "snareOscFilterCutoff",
    "snareOscFilterRes", "snareOscFilterMode", "snareNoiseFilterCutoff", "snareNoiseFilterRes",
    "snareNoiseFilterMode", "ampAttack", "ampDecay", "ampSustain", "ampRelease", "noiseAmpAttack",
    "noiseAmpDecay", "noiseAmpSustain", "noiseAmpRelease", "filterAttack", "filterDecay", "filterSustain",
    "filterRelease", "noiseFilterAttack", "noiseFilterDecay", "noiseFilterSustain", "noiseFilterRelease",
    "pitchSweepAmount", "pitchSweepDecay", "pitchSweepCurve", "contourTarget", "punch", "dirtCrust",
    "dirtFuzz", "dirtDrive", "dirtPlacement",
};

// Keeps the order in which the properties are stored. StringArray equality compares element by
// element, so a test using this fails on a swapped pair of keys as well as on a missing or extra
// one.
juce::StringArray propertyNames (const juce::ValueTree& node)
{
    juce::StringArray names;
    for (int i = 0; i < node.getNumProperties(); ++i)
        names.add (node.getPropertyName (i).toString());
    return names;
}

// Adds the node's own properties to those of its whole subtree by recursion, so a leaf such as a
// step contributes just its own keys.
int countProperties (const juce::ValueTree& node)
{
    auto total = node.getNumProperties();
    for (const auto& child : node)
        total += countProperties (child);
    return total;
}

// Checks the type before the index, because a voice and a lane share each index. With no match it
// returns an invalid tree, whose properties read as void and cast to 0, so a missing voice shows
// up as a wrong value rather than a crash.
juce::ValueTree voiceNode (const juce::ValueTree& root, int index)
{
    for (const auto& child : root)
        if (child.hasType (StateTreeIds::voice) && (int) child[StateTreeIds::index] == index)
            return child;
    return {};
}

// Counterpart of voiceNode for lanes. The returned ValueTree is a counted reference, so it stays
// usable after a temporary root passed in has gone.
juce::ValueTree laneNode (const juce::ValueTree& root, int index)
{
    for (const auto& child : root)
        if (child.hasType (StateTreeIds::lane) && (int) child[StateTreeIds::index] == index)
            return child;
    return {};
}

// Runs the edit while holding stateLock and releases it on return, before the caller captures.
// SpinLock is not re-entrant, so the edit must not take stateLock itself.
template <typename Edit>
void editLive (PLOVEKAudioProcessor& processor, Edit&& edit)
{
    const juce::SpinLock::ScopedLockType lock (processor.stateLock);
    edit();
}

using CaptureTest = ProcessorTest;

TEST_F (CaptureTest, RootCarriesIdentitySequencerAndDynamicsKeysInOrder)
{
    auto processor = tamzo::test::makeProcessor();
    const auto tree = processor->captureCurrentStateSnapshot();

    ASSERT_TRUE (tree.hasType ("PLOVEKState"));
    const juce::StringArray expected {
        "presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource",
        "sequencerMode", "internalTempoBpm", "internalTimeSignatureNumerator",
        "internalTimeSignatureDenominator", "patternBars", "masterVolume", "swing", "dynamicEnabled",
        "dynamicOverallAmount", "dynamicWeightKick", "dynamicWeightSnare", "dynamicWeightToms",
        "dynamicWeightClosedHat", "dynamicWeightOpenHat", "dynamicWeightClap", "dynamicWeightCymbalCrash",
    };
    EXPECT_EQ (propertyNames (tree), expected);
    EXPECT_EQ (tree["presetPluginName"].toString(), "TAMZO");
    EXPECT_EQ (tree["presetVersion"].toString(), "1.0.0");
    // Types are checked as well as values: float fields such as masterVolume must arrive as
    // double, modes as int and switches as bool, not as text.
    EXPECT_TRUE (tree["internalTempoBpm"].isDouble());
    EXPECT_TRUE (tree["masterVolume"].isDouble());
    EXPECT_TRUE (tree["sequencerMode"].isInt());
    EXPECT_TRUE (tree["dynamicEnabled"].isBool());
    EXPECT_TRUE (tree["dynamicWeightToms"].isDouble());
}

TEST_F (CaptureTest, ChildrenAlternateVoiceAndLaneWithAllStepsInIndexOrder)
{
    auto processor = tamzo::test::makeProcessor();
    const auto tree = processor->captureCurrentStateSnapshot();

    // Nine voices and nine lanes are interleaved, voice i at position 2 * i and its lane right
    // after it; voice 4 is child 8 and lane 4 is child 9. The assertion stops the test here if the
    // count is off, as the loop relies on those positions.
    ASSERT_EQ (tree.getNumChildren(), 18);
    for (int i = 0; i < 9; ++i)
    {
        const auto voice = tree.getChild (2 * i);
        const auto lane = tree.getChild (2 * i + 1);
        EXPECT_TRUE (voice.hasType ("Voice"));
        EXPECT_TRUE (lane.hasType ("Lane"));
        EXPECT_TRUE (voice["index"].isInt());
        EXPECT_EQ ((int) voice["index"], i);
        EXPECT_EQ ((int) lane["index"], i);
        EXPECT_EQ (propertyNames (lane),
                   juce::StringArray ({ "index", "activeLength", "complexity", "muted", "solo", "volume", "pan" }));

        // The full 56 steps are expected although a fresh lane has an activeLength of 16, so steps
        // beyond the playing length are kept in the state too.
        ASSERT_EQ (lane.getNumChildren(), 56);
        for (int s = 0; s < 56; ++s)
        {
            const auto step = lane.getChild (s);
            EXPECT_TRUE (step.hasType ("Step"));
            EXPECT_EQ ((int) step["index"], s);
            EXPECT_EQ (propertyNames (step),
                       juce::StringArray ({ "index", "active", "velocity", "pitch", "rollGlueLength",
                                            "rollDivision", "rollTiming" }));
        }
    }
}

TEST_F (CaptureTest, WholeTreeHoldsTheFixedNumberOfProperties)
{
    auto processor = tamzo::test::makeProcessor();
    // The sum is 21 root keys, 9 * 61 = 549 voice keys, 9 * 7 = 63 lane keys and 9 * 56 * 7 = 3528
    // step keys. Adding one key to the step node alone would raise it by 504.
    EXPECT_EQ (countProperties (processor->captureCurrentStateSnapshot()), 4161);
}

TEST_F (CaptureTest, VoiceKeysFollowTheFixedOrderAndOnlyTheVoicesThatUseThemCarryMetalAndFuzz)
{
    auto processor = tamzo::test::makeProcessor();
    const auto tree = processor->captureCurrentStateSnapshot();

    // The two sets are disjoint and together cover voices 0 to 8, which is why each voice lacks
    // exactly one key of voiceKeyOrder.
    const std::set<int> metalVoices { 2, 3, 4, 8 };
    const std::set<int> fuzzVoices { 0, 1, 5, 6, 7 };

    for (int v = 0; v < 9; ++v)
    {
        juce::StringArray expected;
        // Builds the expected list by leaving out the key this voice does not use, so the order of
        // the rest is still checked. Voice 2 keeps metalAmount and skips dirtFuzz; voice 0 does
        // the reverse.
        for (auto* key : voiceKeyOrder)
        {
            const juce::String name (key);
            if (name == "metalAmount" && metalVoices.count (v) == 0)
                continue;
            if (name == "dirtFuzz" && fuzzVoices.count (v) == 0)
                continue;
            expected.add (name);
        }

        const auto node = voiceNode (tree, v);
        SCOPED_TRACE ("voice " + std::to_string (v));
        EXPECT_EQ (propertyNames (node), expected);
        EXPECT_EQ (node.hasProperty ("metalAmount"), metalVoices.count (v) == 1);
        EXPECT_EQ (node.hasProperty ("dirtFuzz"), fuzzVoices.count (v) == 1);
        EXPECT_TRUE (node["osc1Waveform"].isInt());
        EXPECT_TRUE (node["chokeEnabled"].isBool());
        EXPECT_TRUE (node["textureFilePath"].isString());
        EXPECT_TRUE (node["pitchSweepAmount"].isDouble());
        EXPECT_TRUE (node["dirtPlacement"].isInt());
    }
}

TEST_F (CaptureTest, SnareWritesItsNoiseFmAmountAsWiresAndOtherVoicesTheirOwnField)
{
    auto processor = tamzo::test::makeProcessor();
    // Four different values make it visible which field was the source. Voice 1 must show 0.3
    // under snareWires, taken from its noiseFmAmount, while its own snareWires value of 0.9 does
    // not appear there. Voice 0 writes both fields under their own names.
    editLive (*processor, [&]
    {
        processor->voiceStates[1].snareWires = 0.9f;
        processor->voiceStates[1].noiseFmAmount = 0.3f;
        processor->voiceStates[0].snareWires = 0.6f;
        processor->voiceStates[0].noiseFmAmount = 0.2f;
    });

    const auto tree = processor->captureCurrentStateSnapshot();
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (tree, 1)["snareWires"], 0.3f);
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (tree, 0)["snareWires"], 0.6f);
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (tree, 0)["noiseFmAmount"], 0.2f);
}

TEST_F (CaptureTest, ClapWritesItsHostParameterSpreadWhenThereIsOne)
{
    auto processor = tamzo::test::makeProcessor();
    // Voice 0 gets 0.4 and the rest 0.25, so neither can be confused with the 0.8 held by the host
    // parameter below.
    editLive (*processor, [&]
    {
        for (auto& voice : processor->voiceStates)
            voice.clapSpread = 0.25f;
        processor->voiceStates[0].clapSpread = 0.4f;
    });

    // The processor's own pointer is kept because the replacement lives on this stack frame and is
    // destroyed before the processor. It has to be put back before the test ends, or the processor
    // would be left pointing at a dead object.
    auto* const ownParameter = processor->clapSpreadParameter;
    juce::AudioParameterFloat spread ("testClapSpread", "Clap Spread", 0.0f, 1.0f, 0.8f);
    processor->clapSpreadParameter = &spread;
    const auto withParameter = processor->captureCurrentStateSnapshot();
    processor->clapSpreadParameter = nullptr;
    const auto withoutParameter = processor->captureCurrentStateSnapshot();
    processor->clapSpreadParameter = ownParameter;

    // Voice 4 takes 0.8 from the parameter while voices 0 and 3 keep their fields. Without a
    // parameter voice 4 falls back to its field, 0.25.
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (withParameter, 4)["clapSpread"], 0.8f);
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (withParameter, 0)["clapSpread"], 0.4f);
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (withParameter, 3)["clapSpread"], 0.25f);
    EXPECT_FLOAT_EQ ((float) (double) voiceNode (withoutParameter, 4)["clapSpread"], 0.25f);
}

TEST_F (CaptureTest, StepRollValuesOutsideTheirSetsAreWrittenAsOne)
{
    auto processor = tamzo::test::makeProcessor();
    editLive (*processor, [&]
    {
        // Step 0 holds a glue length and a division that are not accepted, step 1 holds accepted
        // ones, and step 2 a timing value of 7. The first pair must be written as 1 and 1, the
        // second unchanged as 6 and 16, and the odd timing as "straight".
        auto& steps = processor->pattern.lanes[2].steps;
        steps[0].rollGlueLength = 5;
        steps[0].rollDivision = 12;
        steps[1].rollGlueLength = 6;
        steps[1].rollDivision = 16;
        steps[1].rollTiming = tamzo::StepData::RollTiming::swing;
        steps[2].rollTiming = static_cast<tamzo::StepData::RollTiming> (7);
    });

    const auto lane = laneNode (processor->captureCurrentStateSnapshot(), 2);
    EXPECT_EQ ((int) lane.getChild (0)["rollGlueLength"], 1);
    EXPECT_EQ ((int) lane.getChild (0)["rollDivision"], 1);
    EXPECT_EQ ((int) lane.getChild (1)["rollGlueLength"], 6);
    EXPECT_EQ ((int) lane.getChild (1)["rollDivision"], 16);
    EXPECT_EQ (lane.getChild (0)["rollTiming"].toString(), "straight");
    EXPECT_EQ (lane.getChild (1)["rollTiming"].toString(), "swing");
    EXPECT_EQ (lane.getChild (2)["rollTiming"].toString(), "straight");
}

TEST_F (CaptureTest, CaptureWritesLiveScalarsAndNoLibraryIdentity)
{
    auto processor = tamzo::test::makeProcessor();
    editLive (*processor, [&]
    {
        processor->presetName = "Night Bus";
        processor->presetCategory = "USER";
        processor->presetSource = "user";
        processor->internalTempoBpm = 97.5;
        processor->internalTimeSignatureNumerator = 7;
        processor->internalTimeSignatureDenominator = 8;
        processor->pattern.patternBars = 2;
        processor->masterVolume = 0.5f;
        processor->swing = 0.25f;
        processor->kitDynamics.dynamicEnabled = true;
        processor->kitDynamics.dynamicWeightClap = 0.125f;
    });

    const auto tree = processor->captureCurrentStateSnapshot();
    EXPECT_EQ (tree["presetName"].toString(), "Night Bus");
    EXPECT_EQ (tree["presetCategory"].toString(), "USER");
    EXPECT_EQ (tree["presetSource"].toString(), "user");
    EXPECT_DOUBLE_EQ ((double) tree["internalTempoBpm"], 97.5);
    EXPECT_EQ ((int) tree["internalTimeSignatureNumerator"], 7);
    EXPECT_EQ ((int) tree["internalTimeSignatureDenominator"], 8);
    EXPECT_EQ ((int) tree["patternBars"], 2);
    // Exact double comparison works here because 0.5, 0.25 and 0.125 have exact float
    // representations. A value such as 0.3f would need the cast back to float used in the tests
    // above.
    EXPECT_DOUBLE_EQ ((double) tree["masterVolume"], 0.5);
    EXPECT_DOUBLE_EQ ((double) tree["swing"], 0.25);
    EXPECT_TRUE ((bool) tree["dynamicEnabled"]);
    EXPECT_DOUBLE_EQ ((double) tree["dynamicWeightClap"], 0.125);

    // These identifiers must not appear on the root even when the preset carries a name, category
    // and source.
    for (auto* key : { "presetId", "linkedKitId", "linkedSequenceId", "kitId", "sequenceId", "drumId" })
        EXPECT_FALSE (tree.hasProperty (key)) << key;
}

TEST (IndexedChild, ChildWithoutIndexDoesNotMatchAndANewOneIsAppended)
{
    juce::ValueTree parent ("PLOVEKState");
    parent.appendChild (juce::ValueTree ("Lane"), nullptr);

    // The existing lane has no index. A plain int cast of the absent value would give 0 and match
    // wrongly, so the helper must append a second lane and set its index as an int.
    auto found = tamzo::state::getOrCreateIndexedChild (parent, "Lane", 0);
    EXPECT_EQ (parent.getNumChildren(), 2);
    EXPECT_EQ (parent.indexOf (found), 1);
    EXPECT_TRUE (found["index"].isInt());
    EXPECT_EQ ((int) found["index"], 0);

    // An absent index counts as -1.
    auto minusOne = tamzo::state::getOrCreateIndexedChild (parent, "Lane", -1);
    EXPECT_EQ (parent.indexOf (minusOne), 0);
    EXPECT_EQ (parent.getNumChildren(), 2);
}

TEST (IndexedChild, FirstOfTwoMatchingChildrenIsReturned)
{
    juce::ValueTree parent ("PLOVEKState");
    juce::ValueTree voice ("Voice");
    voice.setProperty ("index", 3, nullptr);
    // The first voice holds its index as the text "3", the form an attribute has after reading
    // XML. It must match the number 3 and win over the int-valued voice behind it.
    parent.appendChild (juce::ValueTree ("Voice").setProperty ("index", "3", nullptr), nullptr);
    parent.appendChild (voice, nullptr);
    parent.appendChild (juce::ValueTree ("Lane").setProperty ("index", 3, nullptr), nullptr);

    auto found = tamzo::state::getOrCreateIndexedChild (parent, "Voice", 3);
    EXPECT_EQ (parent.indexOf (found), 0);
    EXPECT_EQ (parent.getNumChildren(), 3);

    // The same index under another type is a different child: the search passes both voices and
    // finds the lane at position 2 without appending.
    auto lane = tamzo::state::getOrCreateIndexedChild (parent, "Lane", 3);
    EXPECT_EQ (parent.indexOf (lane), 2);
}
} // namespace
