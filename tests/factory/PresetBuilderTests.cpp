/*
 * Tests the builder that writes patch settings into a state tree, and the CLEAN ANALOG patch that
 * is built in code. The rule tests work on bare trees of their own and check what a call writes,
 * which calls are refused and which type a value keeps. The patch tests read the finished entry
 * from a processor's factory list. One compares it with a table of expected values, the other with
 * the manager's base state, so that a setting changed outside the patch's own list shows up as a
 * difference.
 */
#include "factory/FactoryPreset.h"
#include "factory/PresetBuilder.h"
#include "library/TamzoPresetManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::ValueTree childOf (const juce::ValueTree& parent, const juce::Identifier& type, int index)
{
    // Matches on the stored index, not on the child's position. A child without that property
    // would read as index 0, since a void value converts to 0.
    for (const auto& child : parent)
        if (child.hasType (type) && (int) child["index"] == index)
            return child;
    // No match gives an invalid tree. It has no children and reads as void for any property, so
    // lookups can be chained without a check in between, as the step lookup below does.
    return {};
}

juce::ValueTree stepOf (const juce::ValueTree& root, int lane, int step)
{
    return childOf (childOf (root, "Lane", lane), "Step", step);
}

// The widened single-precision constant, as the builder stores fractions.
double widened (float value) { return (double) value; }

// Case, spaces, hyphens and underscores make no difference, but the rest has to match in full:
// KICK2 and HAT give -1. Crash and cymbal are two names for lane 8.
TEST (LaneNames, MapToTheirVoiceWhateverTheSpellingAndNothingElse)
{
    const std::pair<const char*, int> cases[] = {
        { "KICK", 0 }, { "Snare", 1 }, { "hh", 2 }, { "HH Open", 3 }, { "hh-open", 3 }, { "HHOPEN", 3 },
        { "clap", 4 }, { "Tom 1", 5 }, { "TOM 2", 6 }, { "tom_3", 7 }, { "crash", 8 }, { "  Cymbal ", 8 },
        { "HAT", -1 }, { "TOM4", -1 }, { "KICK2", -1 }, { "", -1 }, { "   ", -1 },
    };
    for (const auto& [name, lane] : cases)
        EXPECT_EQ (tamzo::laneNameToIndex (name), lane) << name;
}

TEST (PresetBuilderRules, CallsOutsideTheRulesChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (PresetBuilder&)> call;
    };

    // Voices and lanes run from 0 to 8 and steps from 0 to 55, so 9, 56 and -1 are the nearest
    // values outside. The metal setting is refused here on voices 0 and 5, and accepted on voice 8
    // in the next test.
    const Case cases[] = {
        { "voice 9", [] (PresetBuilder& b) { b.setVoiceProperty (9, "punch", 0.5); } },
        { "voice -1", [] (PresetBuilder& b) { b.setVoiceProperty (-1, "punch", 0.5); } },
        { "metal on the kick", [] (PresetBuilder& b) { b.setVoiceProperty (0, "metalAmount", 0.5); } },
        { "metal on tom 1", [] (PresetBuilder& b) { b.setVoiceProperty (5, "metalAmount", 0.5); } },
        { "lane 9", [] (PresetBuilder& b) { b.setLaneProperty (9, "muted", true); } },
        { "step 56", [] (PresetBuilder& b) { b.setStep (0, 56, true, 1.0f); } },
        { "step -1", [] (PresetBuilder& b) { b.setStep (0, -1, true, 1.0f); } },
        { "lane 9 step 0", [] (PresetBuilder& b) { b.setStep (9, 0, true, 1.0f); } },
    };

    for (const auto& c : cases)
    {
        // A fresh tree for each case keeps a write by one call from being counted against the
        // next.
        juce::ValueTree tree ("PLOVEKState");
        PresetBuilder builder { tree };
        c.call (builder);
        // Children are made on demand, so a refused call must not leave an empty Voice or Lane
        // behind either. Counting children catches that, where looking for the property would not.
        EXPECT_EQ (tree.getNumChildren(), 0) << c.what;
    }
}

TEST (PresetBuilderRules, WritesCreateTheirChildAndKeepTheirTypes)
{
    juce::ValueTree tree ("PLOVEKState");
    PresetBuilder builder { tree };

    // Each setter returns the builder, which lets the calls be chained. Velocities are limited to
    // the range 0 to 1, so 1.7 is stored as 1.0 and -0.2 as 0.0.
    builder.setVoiceProperty (8, "metalAmount", 0.3)
        .setVoiceProperty (0, "MetalAmount", 0.4)  // another key, not the metal setting
        .setLaneProperty (2, "activeLength", 12)
        .setStep (3, 7, true, 1.7f)
        .setStep (3, 8, true, -0.2f)
        .setStep (3, 9, false, 0.96f);

    EXPECT_DOUBLE_EQ ((double) childOf (tree, "Voice", 8)["metalAmount"], 0.3);
    EXPECT_DOUBLE_EQ ((double) childOf (tree, "Voice", 0)["MetalAmount"], 0.4);
    // A whole number stays an int, while the float velocity checked below is stored as a double.
    EXPECT_TRUE (childOf (tree, "Lane", 2)["activeLength"].isInt());

    EXPECT_TRUE ((bool) stepOf (tree, 3, 7)["active"]);
    EXPECT_EQ ((double) stepOf (tree, 3, 7)["velocity"], 1.0);
    EXPECT_EQ ((double) stepOf (tree, 3, 8)["velocity"], 0.0);
    // 0.96f is rounded to single precision before it becomes a double, so it differs from the
    // double 0.96. An exact comparison needs the widened form.
    EXPECT_EQ ((double) stepOf (tree, 3, 9)["velocity"], widened (0.96f));
    EXPECT_TRUE (stepOf (tree, 3, 9)["velocity"].isDouble());
    // The call named no pitch; 0.5 is what the builder writes by itself.
    EXPECT_EQ ((double) stepOf (tree, 3, 9)["pitch"], 0.5);

    // The same lane is found again, not added twice.
    EXPECT_EQ (childOf (tree, "Lane", 3).getNumChildren(), 3);
    // Voices 8 and 0 and lanes 2 and 3 make four. The steps sit inside lane 3 and do not count
    // here.
    EXPECT_EQ (tree.getNumChildren(), 4);
}

TEST (PresetBuilderRules, ClearingAnEmptyTreeMakesNineLanesOfQuietSteps)
{
    juce::ValueTree tree ("PLOVEKState");
    // The builder can be a temporary, because a ValueTree refers to shared data and writes made
    // through it show in tree.
    PresetBuilder { tree }.clearPattern();

    EXPECT_EQ (tree.getNumChildren(), 9);
    for (int lane = 0; lane < 9; ++lane)
    {
        const auto laneNode = childOf (tree, "Lane", lane);
        ASSERT_EQ (laneNode.getNumChildren(), 56);
        for (int s = 0; s < 56; ++s)
        {
            // Taken by position and then checked for its index, so the steps also have to be
            // stored in ascending order.
            const auto step = laneNode.getChild (s);
            EXPECT_EQ ((int) step["index"], s);
            EXPECT_FALSE ((bool) step["active"]);
            EXPECT_EQ ((double) step["velocity"], widened (0.8f));
            EXPECT_EQ ((double) step["pitch"], 0.5);
            EXPECT_EQ (step["rollGlueLength"], juce::var (1));
            EXPECT_EQ (step["rollDivision"], juce::var (1));
            EXPECT_EQ (step["rollTiming"].toString(), "straight");
        }
    }
}

class CleanAnalog : public tamzo::test::ProcessorTest
{
protected:
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();

    // Index 35 holds for the complete list only; a missing earlier document would move the patch
    // down. The reference points into the manager's list and must not be kept once that list is
    // rebuilt.
    const FactoryPreset& entry() const { return processor->presetManager->factoryPresets[35]; }
};

TEST_F (CleanAnalog, HoldsTheValuesItIsBuiltFrom)
{
    const auto& tree = entry().state;
    ASSERT_EQ (entry().name, "CLEAN ANALOG");

    EXPECT_EQ ((double) tree["masterVolume"], widened (0.8f));
    EXPECT_EQ (tree["internalTempoBpm"], juce::var (122.0));
    EXPECT_EQ (tree["swing"], juce::var (0.0));

    // The type of each value is part of the expectation: 34.0 is a double, 2 an int and true a
    // bool.
    const struct { int voice; const char* key; juce::var value; } voiceValues[] = {
        { 0, "pitchSweepAmount", 34.0 }, { 0, "filterCutoff", widened (0.28f) }, { 0, "punch", widened (0.58f) },
        { 1, "blendNoise", widened (0.68f) }, { 1, "masterPitch", widened (0.47f) }, { 1, "filterCutoff", widened (0.42f) },
        { 1, "dirtFuzz", widened (0.11f) }, { 1, "filterMode", 2 },
        { 2, "noiseType", 1 }, { 2, "dirtDrive", widened (0.09f) },
        { 3, "noiseType", 1 }, { 3, "dirtDrive", widened (0.09f) },
        { 4, "textureAmount", widened (0.08f) }, { 4, "osc1Waveform", 0 }, { 4, "osc2Waveform", 0 }, { 4, "dirtDrive", widened (0.09f) },
        { 5, "masterPan", widened (0.42f) }, { 5, "masterPitch", widened (0.62f) }, { 5, "filterMode", 2 }, { 5, "dirtFuzz", widened (0.09f) },
        { 6, "masterPan", widened (0.56f) }, { 6, "masterPitch", widened (0.54f) }, { 6, "filterMode", 2 }, { 6, "dirtFuzz", widened (0.09f) },
        { 7, "masterPan", widened (0.66f) }, { 7, "dirtFuzz", widened (0.09f) },
        { 8, "noiseType", 1 }, { 8, "useLegacyCymbalDSP", true }, { 8, "metalAmount", widened (0.28f) },
        { 8, "ampRelease", widened (0.26f) }, { 8, "filterRelease", widened (0.28f) }, { 8, "dirtDrive", widened (0.09f) },
        { 0, "dirtFuzz", widened (0.09f) },
    };
    for (const auto& v : voiceValues)
    {
        const auto stored = childOf (tree, "Voice", v.voice)[v.key];
        EXPECT_EQ (stored, v.value) << v.voice << " " << v.key;
        // juce::var compares numbers across types, so an int 1 equals a double 1.0. Whether the
        // stored value is a double therefore needs its own check.
        EXPECT_EQ (stored.isDouble(), v.value.isDouble()) << v.voice << " " << v.key;
    }
    // The same value as widened (0.28f), written out in digits so that the check does not rest on
    // the helper alone.
    EXPECT_EQ ((double) childOf (tree, "Voice", 0)["filterCutoff"], 0.2800000011920929);

    for (int v = 0; v < 9; ++v)
        EXPECT_EQ ((double) childOf (tree, "Voice", v)["dirtCrust"], widened (0.03f)) << v;

    // A row holds one velocity, so lane 2 needs two: 0.74 on steps 0, 4, 8 and 12, and 0.68 on 2,
    // 6, 10 and 14. Lane 7 has no row and must stay without hits.
    const struct { int lane; std::vector<int> steps; float velocity; } rows[] = {
        { 0, { 0, 4, 8, 12 }, 0.96f }, { 1, { 4, 12 }, 0.88f }, { 2, { 0, 4, 8, 12 }, 0.74f }, { 2, { 2, 6, 10, 14 }, 0.68f },
        { 3, { 7, 15 }, 0.58f }, { 4, { 12 }, 0.7f }, { 5, { 10 }, 0.64f }, { 6, { 14 }, 0.6f }, { 8, { 0 }, 0.56f },
    };
    int activeSteps = 0;
    for (int lane = 0; lane < 9; ++lane)
    {
        EXPECT_EQ (childOf (tree, "Lane", lane)["activeLength"], juce::var (16));
        for (int s = 0; s < 56; ++s)
        {
            const auto step = stepOf (tree, lane, s);
            // A step that no row names is expected as clearing leaves it: inactive, with velocity
            // 0.8f.
            auto expectedVelocity = widened (0.8f);
            auto expectedActive = false;
            for (const auto& row : rows)
                if (row.lane == lane && std::find (row.steps.begin(), row.steps.end(), s) != row.steps.end())
                {
                    expectedVelocity = widened (row.velocity);
                    expectedActive = true;
                }
            EXPECT_EQ ((bool) step["active"], expectedActive) << lane << " " << s;
            EXPECT_EQ ((double) step["velocity"], expectedVelocity) << lane << " " << s;
            EXPECT_EQ ((double) step["pitch"], 0.5);
            EXPECT_EQ (step["rollGlueLength"], juce::var (1));
            activeSteps += expectedActive ? 1 : 0;
        }
    }
    // 4 + 2 + 4 + 4 + 2 + 1 + 1 + 1 + 1 = 20. The count is taken from the table, so it would fall
    // short if two rows named the same lane and step.
    EXPECT_EQ (activeSteps, 20);
}

TEST_F (CleanAnalog, DiffersFromTheStartUpStateOnlyWhereItIsBuilt)
{
    const auto& base = processor->presetManager->factoryBaseState;
    const auto& built = entry().state;

    // Preset data such as names, ids and order. It is left out of the comparison, so that what
    // remains are the settings of the sound and the sequencer.
    const juce::StringArray stamped { "presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource",
                                      "presetType", "presetFormatVersion", "presetTimestamp", "factoryOrder",
                                      "presetId", "linkedKitId", "linkedSequenceId" };
    juce::StringArray changedRoot;
    for (int i = 0; i < built.getNumProperties(); ++i)
    {
        const auto key = built.getPropertyName (i);
        if (! stamped.contains (key.toString()) && built[key] != base[key])
            changedRoot.add (key.toString());
    }
    // The keys were gathered in the order the tree stores them, so they are sorted before the
    // comparison with a fixed list.
    changedRoot.sort (false);
    EXPECT_EQ (changedRoot, juce::StringArray ({ "internalTempoBpm", "masterVolume" }));
    for (const auto* key : { "sequencerMode", "internalTimeSignatureNumerator", "internalTimeSignatureDenominator", "patternBars", "swing" })
        EXPECT_EQ (built[key], base[key]) << key;

    // One list serves all nine voices, so a change to a listed key passes here on whichever voice
    // it occurs. The table in the test above is what ties values to voices.
    const juce::StringArray voiceKeys { "pitchSweepAmount", "filterCutoff", "punch", "blendNoise", "masterPitch", "dirtFuzz",
                                        "filterMode", "noiseType", "textureAmount", "osc1Waveform", "osc2Waveform",
                                        "masterPan", "useLegacyCymbalDSP", "metalAmount", "ampRelease", "filterRelease",
                                        "dirtCrust", "dirtDrive" };
    for (int v = 0; v < 9; ++v)
    {
        const auto b = childOf (base, "Voice", v), n = childOf (built, "Voice", v);
        // The loop below walks the built voice's keys and would not notice a base key that has
        // gone. Equal counts cover that.
        EXPECT_EQ (n.getNumProperties(), b.getNumProperties()) << v;
        for (int i = 0; i < n.getNumProperties(); ++i)
        {
            const auto key = n.getPropertyName (i);
            if (n[key] != b[key])
            {
                EXPECT_TRUE (voiceKeys.contains (key.toString())) << "voice " << v << " " << key.toString();
            }
        }

        const auto bl = childOf (base, "Lane", v), nl = childOf (built, "Lane", v);
        // The lane's length and steps are not among these keys; the test above checks them by
        // value.
        for (const auto* key : { "complexity", "muted", "solo", "volume", "pan" })
            EXPECT_EQ (nl[key], bl[key]) << "lane " << v << " " << key;
    }

    // Only the kit-wide dirt reaches the hats' and crash's drive; their fuzz is the base state's.
    EXPECT_EQ (childOf (built, "Voice", 2)["dirtFuzz"], childOf (base, "Voice", 2)["dirtFuzz"]);
    // The kick is the other way round: its fuzz is set to 0.09f and its drive stays as in the base
    // state.
    EXPECT_EQ (childOf (built, "Voice", 0)["dirtDrive"], childOf (base, "Voice", 0)["dirtDrive"]);
}
} // namespace
