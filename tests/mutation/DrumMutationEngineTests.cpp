/*
 * Checks the drum mutation rule tables and then the engine that turns a drum name, a chaos amount
 * and a random generator into a list of parameter values. The tests see the engine only through
 * that list, so they rely on its order: entries from the rule walk stand in table order, and later
 * additions break that order. Seeds are fixed, which makes the loops over many seeds repeatable,
 * including those that test a probability. Expected limits are computed again here from the chaos
 * amount, so a change to a rule or limit in the engine has to be matched here.
 */
#include "mutation/DrumMutationEngine.h"
#include "mutation/DrumMutationRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

namespace
{
// The order matters: the table test compares this list with getProfiles() index by index, and its
// expected counts follow the same order.
const juce::StringArray drumNames { "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash" };

// Compares the name exactly, while the engine's own lookup ignores case and outer spaces. The
// result refers into the engine's list, and an unknown name throws, so a misspelled drum fails its
// test instead of skipping the checks.
const DrumMutationProfile& profileFor (const juce::String& name)
{
    for (const auto& profile : DrumMutationEngine::getProfiles())
        if (profile.drumName == name)
            return profile;

    throw std::runtime_error ("no profile");
}

// Gives the position in the table, or -1 for an id the profile lacks. countOfRuleWalkEntries
// relies on that -1 being below any real position.
int ruleIndexOf (const DrumMutationProfile& profile, const juce::String& id)
{
    for (size_t i = 0; i < profile.rules.size(); ++i)
        if (profile.rules[i].parameterId == id)
            return (int) i;
    return -1;
}

const ParameterMutationRule& ruleFor (const DrumMutationProfile& profile, const juce::String& id)
{
    const auto index = ruleIndexOf (profile, id);
    if (index < 0)
        throw std::runtime_error ("no rule");
    return profile.rules[(size_t) index];
}

// Neighbouring seeds start juce::Random with nearly equal first draws; spread them first.
juce::int64 spreadSeed (juce::int64 n)
{
    // The mixing is done on unsigned 64-bit values, where overflow wraps around; the same sums on
    // the signed type would be undefined behaviour.
    auto z = (juce::uint64) n + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (juce::int64) (z ^ (z >> 31));
}

// Each call builds its own generator, so two calls with equal arguments start from the same draws
// and can be compared directly. A null current means the engine is told nothing of the drum's
// present settings.
std::vector<DrumMutationValue> mutate (const juce::String& drum, float chaos, juce::int64 seed,
                                       const std::vector<DrumMutationValue>* current = nullptr)
{
    juce::Random random (spreadSeed (seed));
    return DrumMutationEngine::createMutation (drum, chaos, random, current);
}

// Returns the first match or null. The pointer leads into the given vector, so it is valid only
// while that vector lives and is not resized.
const DrumMutationValue* entryFor (const std::vector<DrumMutationValue>& values, const juce::String& id)
{
    for (const auto& v : values)
        if (v.parameterId == id)
            return &v;
    return nullptr;
}

// Order counts as well as content, and values are compared exactly. A NaN differs from itself, so
// lists that hold one never count as the same.
bool sameValues (const std::vector<DrumMutationValue>& a, const std::vector<DrumMutationValue>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].parameterId != b[i].parameterId || a[i].value != b[i].value)
            return false;

    return true;
}

// The present settings of a drum as a caller hands them over: every rule's base, put on its steps.
std::vector<DrumMutationValue> currentFromBases (const DrumMutationProfile& profile)
{
    std::vector<DrumMutationValue> current;
    for (const auto& rule : profile.rules)
    {
        auto v = juce::jlimit (0.0f, 1.0f, rule.base);
        // Rounds to the nearest of the evenly spaced steps. With 5 steps and a base of 0.3, 0.3 *
        // 4 = 1.2 rounds to 1, which gives 0.25. The rule needs at least 2 steps, or the division
        // is by zero.
        if (rule.kind == 1)
            v = std::round (v * (float) (rule.steps - 1)) / (float) (rule.steps - 1);
        // A toggle has only two states, and a base of exactly 0.5 counts as on.
        if (rule.kind == 2)
            v = v >= 0.5f ? 1.0f : 0.0f;
        current.push_back ({ rule.parameterId, v });
    }
    return current;
}

// Entries past the first one that breaks table order were appended after the rule walk.
size_t countOfRuleWalkEntries (const DrumMutationProfile& profile, const std::vector<DrumMutationValue>& values)
{
    // Measures the strictly rising run of table positions at the start of the list. Positions 0,
    // 3, 7, 2 give 3, so the entry at index 3 is the first appended one. Starting at -1 lets
    // position 0 pass and makes an id outside the table end the run at once.
    int previous = -1;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto index = ruleIndexOf (profile, values[i].parameterId);
        // Equality ends the run too, so a second entry for the same parameter counts as appended.
        if (index <= previous)
            return i;
        previous = index;
    }
    return values.size();
}

// A limit that moves in a straight line from a at chaos 0 to b at chaos 1: fromTo (0.18, 0.38,
// 0.5) is 0.28.
float fromTo (float a, float b, float chaos)
{
    return a + (b - a) * chaos;
}
} // namespace

//==============================================================================
TEST (DrumMutationRuleTables, HoldTheRuleCountsOfEachDrumInLaneOrder)
{
    const auto& profiles = DrumMutationEngine::getProfiles();
    // Stops the test on a wrong size, because the loop below indexes drumNames and expectedCounts
    // by profile and would otherwise run past their ends.
    ASSERT_EQ (profiles.size(), 9u);

    const size_t expectedCounts[] = { 25, 22, 17, 17, 18, 20, 20, 20, 18 };
    for (size_t i = 0; i < profiles.size(); ++i)
    {
        EXPECT_EQ (profiles[i].drumName, drumNames[(int) i]);
        EXPECT_EQ (profiles[i].rules.size(), expectedCounts[i]) << profiles[i].drumName;

        for (const auto& rule : profiles[i].rules)
        {
            EXPECT_NE (rule.group, 5) << rule.parameterId;
            EXPECT_TRUE (rule.kind == 0 || rule.kind == 1 || rule.kind == 2) << rule.parameterId;
            // Steps are nonzero for kind 1 and zero for the other kinds. currentFromBases divides
            // by steps - 1 for kind 1 alone.
            EXPECT_EQ (rule.steps != 0, rule.kind == 1) << rule.parameterId;
        }
    }
}

TEST (DrumMutationRuleTables, NameEverySettingByItsHostParameterId)
{
    struct Case { const char* drum; const char* setting; const char* id; };
    // The pairs pin the irregular spellings. "HH" gives hHMetal but hhDrive, and "Clap Spread" on
    // the clap becomes clapSpread while "Clap Body" keeps the doubled word as clapClapBody. On the
    // kick the same "Clap Spread" is spelled out in full.
    const Case cases[] = {
        { "Kick", "OSC 1 Waveform", "kickOSC1Waveform" },
        { "Kick", "Filter Cutoff", "kickFilterCutoff" },
        { "Snare", "Snare Noise Filter Res", "snareSnareNoiseFilterRes" },
        { "Snare", "Snare OSC Filter Res", "snareSnareOSCFilterRes" },
        { "HH Open", "Metal", "hHOpenMetal" },
        { "HH Open", "Pitch", "hHOpenPitch" },
        { "HH", "Metal", "hHMetal" },
        { "Tom 3", "Pitch", "tom3Pitch" },
        { "Tom 1", "OSC 1 Frequency", "tom1OSC1Frequency" },
        { "Clap", "Clap Spread", "clapSpread" },
        { "Clap", "Clap Body", "clapClapBody" },
        { "HH", "Drive", "hhDrive" },
        { "HH Open", "Drive", "hhOpenDrive" },
        { "Tom 2", "Drive", "tom2Drive" },
        { "Kick", "Fuzz", "kickFuzz" },
        { "Kick", "Clap Spread", "kickClapSpread" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tamzo::mutation::makeVoiceParameterId (c.drum, c.setting), juce::String (c.id)) << c.drum << " / " << c.setting;

    for (const auto& profile : DrumMutationEngine::getProfiles())
    {
        // The set is made anew for each drum, so ids must be unique within a profile. A duplicate
        // would make ruleIndexOf find only the first of the two rows.
        std::set<juce::String> ids;
        for (const auto& rule : profile.rules)
            EXPECT_TRUE (ids.insert (rule.parameterId).second) << rule.parameterId;
    }
}

TEST (DrumMutationRuleTables, PlaceTheTomRangesAroundTheirCentres)
{
    const auto& tom1 = profileFor ("Tom 1");
    // The low-chaos range lies 0.08 to either side of the base, 0.6. The float comparison allows a
    // few units in the last place, so limits computed from a centre and an offset still match
    // these decimals.
    const auto& osc1 = ruleFor (tom1, "tom1OSC1Frequency");
    EXPECT_FLOAT_EQ (osc1.base, 0.6f);
    EXPECT_FLOAT_EQ (osc1.minAtLowChaos, 0.52f);
    EXPECT_FLOAT_EQ (osc1.maxAtLowChaos, 0.68f);

    const auto& tom3 = profileFor ("Tom 3");
    // This range is lopsided: 0.10 below the base of 0.48 and 0.12 above it.
    const auto& decay = ruleFor (tom3, "tom3AmpDecay");
    EXPECT_FLOAT_EQ (decay.base, 0.48f);
    EXPECT_FLOAT_EQ (decay.minAtLowChaos, 0.38f);
    EXPECT_FLOAT_EQ (decay.maxAtLowChaos, 0.6f);
    EXPECT_FLOAT_EQ (ruleFor (tom3, "tom3OSC2Frequency").base, 0.38f);
}

TEST (DrumMutationRuleTables, ClosedAndOpenHatDifferOnlyInTheirVoicingRows)
{
    const auto& closed = profileFor ("HH");
    const auto& open = profileFor ("HH Open");
    ASSERT_EQ (closed.rules.size(), open.rules.size());

    // Setting names, not ids; they are turned into closed-hat ids below. A row that is to differ
    // between the two hats must be added here.
    const juce::StringArray differing { "Noise FM", "Metal", "Texture Amount", "Pitch", "Filter Env Amount", "Amp Decay", "Noise Amp Decay" };

    for (size_t i = 0; i < closed.rules.size(); ++i)
    {
        const auto& a = closed.rules[i];
        const auto& b = open.rules[i];
        // The closed hat has two prefixes that differ only in case, both two characters long, so
        // substring (2) strips either one.
        ASSERT_TRUE (a.parameterId.startsWith ("hH") || a.parameterId.startsWith ("hh"));
        const auto setting = a.parameterId.startsWith ("hhDrive") ? juce::String ("Drive") : a.parameterId.substring (2);
        // Rows are paired by position, so both tables must list their settings in the same order.
        // For example hHMetal yields "Metal" and must face hHOpenMetal, while hhDrive must face
        // hhOpenDrive.
        EXPECT_EQ (b.parameterId, a.parameterId.startsWith ("hh") ? juce::String ("hhOpenDrive") : "hHOpen" + setting);

        const bool same = a.base == b.base && a.minAtLowChaos == b.minAtLowChaos && a.maxAtLowChaos == b.maxAtLowChaos
                          && a.minAtHighChaos == b.minAtHighChaos && a.maxAtHighChaos == b.maxAtHighChaos
                          && a.probability == b.probability && a.minimumChaos == b.minimumChaos
                          && a.group == b.group && a.kind == b.kind && a.steps == b.steps;

        bool expectedToDiffer = false;
        for (const auto& name : differing)
            if (a.parameterId == tamzo::mutation::makeVoiceParameterId ("HH", name))
                expectedToDiffer = true;

        // Works in both directions: an unlisted row that differs fails, and so does a listed row
        // that has become equal.
        EXPECT_EQ (! same, expectedToDiffer) << a.parameterId;
    }
}

//==============================================================================
TEST (DrumMutationEngine, SameSeedAndInputsGiveTheSameMutation)
{
    for (const auto& drum : drumNames)
    {
        const auto current = currentFromBases (profileFor (drum));
        // The amounts lie on both sides of 0.7, above which the damage pass runs, so repeatability
        // is checked with and without it.
        for (auto chaos : { 0.0f, 0.35f, 0.7f, 0.82f, 1.0f })
            for (juce::int64 seed : { 1, 42, 987654321 })
                EXPECT_TRUE (sameValues (mutate (drum, chaos, seed, &current), mutate (drum, chaos, seed, &current)))
                    << drum << " chaos " << chaos << " seed " << seed;
    }
}

TEST (DrumMutationEngine, DrumNameIgnoresCaseAndSurroundingSpace)
{
    for (juce::int64 seed = 1; seed < 20; ++seed)
    {
        const auto reference = mutate ("Kick", 0.6f, seed);
        EXPECT_TRUE (sameValues (mutate ("kick", 0.6f, seed), reference));
        EXPECT_TRUE (sameValues (mutate (" KICK ", 0.6f, seed), reference));
    }

    const auto tom2 = mutate ("Tom 2", 0.9f, 7);
    // An empty result would let the loop below pass without checking anything.
    ASSERT_FALSE (tom2.empty());
    for (const auto& v : tom2)
        EXPECT_TRUE (v.parameterId.startsWith ("tom2")) << v.parameterId;
}

TEST (DrumMutationEngine, UnknownDrumGivesNothingAndDrawsNothing)
{
    // Near misses are unknown too: "Tom" lacks its number and "HHOpen" lacks the inner space,
    // which is not ignored as outer spaces are.
    for (const juce::String name : { "Drum", "", "Tom", "Cymbal", "HHOpen" })
    {
        juce::Random random (1234);
        const std::vector<DrumMutationValue> current { { "kickFM", 0.6f } };
        EXPECT_TRUE (DrumMutationEngine::createMutation (name, 1.0f, random, &current).empty()) << name;

        // A fresh generator with the same seed shows what the first draw should be. If the engine
        // had drawn even once before giving up, the two would be out of step.
        juce::Random untouched (1234);
        EXPECT_EQ (random.nextInt(), untouched.nextInt()) << name;
    }
}

TEST (DrumMutationEngine, ChaosOutsideTheUnitRangeIsClamped)
{
    for (const auto& drum : drumNames)
    {
        const auto current = currentFromBases (profileFor (drum));
        for (juce::int64 seed = 1; seed < 10; ++seed)
        {
            EXPECT_TRUE (sameValues (mutate (drum, -0.3f, seed, &current), mutate (drum, 0.0f, seed, &current))) << drum;
            EXPECT_TRUE (sameValues (mutate (drum, 7.0f, seed, &current), mutate (drum, 1.0f, seed, &current))) << drum;
        }
    }
}

TEST (DrumMutationEngine, ChaosThatIsNoNumberCountsAsZero)
{
    for (const auto& drum : drumNames)
    {
        const auto current = currentFromBases (profileFor (drum));
        // Positive infinity counts as 0 here and not as 1, unlike a large finite amount such as 7,
        // which is clamped to 1.
        for (const auto chaos : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() })
        {
            const auto values = mutate (drum, chaos, 3, &current);
            EXPECT_TRUE (sameValues (values, mutate (drum, 0.0f, 3, &current))) << drum << " " << chaos;
            for (const auto& v : values)
                EXPECT_TRUE (std::isfinite (v.value)) << drum << " " << v.parameterId;
        }
    }
}

// At chaos 0 the kick walks only its seven rules without a minimum chaos, all of group 0:
// one firing draw each, two more for a fired rule; then one last draw for the FM cap.
TEST (DrumMutationEngine, KickAtChaosZeroFollowsTheDrawOrderOfItsTable)
{
    struct Row { const char* id; float base, lower, upper, probability; };
    // The rows must stay in the kick table's order. Each row takes its draws from one shared
    // generator, so swapping two rows shifts the draws of those that follow.
    const Row rows[] = {
        { "kickOSC1Frequency", 0.28f, 0.22f, 0.34f, 0.92f },
        { "kickBlendOSC1", 0.82f, 0.68f, 0.92f, 0.86f },
        { "kickPitch", 0.42f, 0.36f, 0.48f, 0.7f },
        { "kickAmpDecay", 0.28f, 0.18f, 0.4f, 0.88f },
        { "kickPitchSweepAmount", 0.64f, 0.48f, 0.78f, 0.88f },
        { "kickPitchSweepDecay", 0.22f, 0.12f, 0.32f, 0.78f },
        { "kickPunch", 0.7f, 0.54f, 0.84f, 0.76f },
    };

    for (juce::int64 seed : { 3, 77, 2024, 99991 })
    {
        // The seed goes in unspread, which is fine because the engine's generator below starts
        // from the same raw number.
        juce::Random reference (seed);
        std::vector<DrumMutationValue> expected;

        for (const auto& row : rows)
        {
            // At chaos 0 the table's probability is scaled by 0.76, so 0.92 becomes about 0.70. A
            // rule that does not fire has used up one draw and adds no entry.
            if (reference.nextFloat() > row.probability * 0.76f)
                continue;

            // The two draws are separate statements because C++ does not fix the order in which
            // the operands of a sum are evaluated. Their mean, stretched to -1 to 1, falls near 0
            // more often than near the ends.
            const auto a = reference.nextFloat();
            const auto b = reference.nextFloat();
            const auto t = ((a + b) * 0.5f - 0.5f) * 2.0f;
            // Uses the longer side of the range. For kickAmpDecay the sides are 0.10 and 0.12, so
            // the value moves at most 0.12 * 0.24 = 0.0288 from 0.28. In these rows that is always
            // less than the shorter side, so the limits are never reached.
            const auto span = std::max (std::abs (row.base - row.lower), std::abs (row.base - row.upper));
            expected.push_back ({ row.id, juce::jlimit (row.lower, row.upper, row.base + t * span * 0.24f) });
        }

        // Coherence: a sweep amount above 0.55 caps the sweep decay at 0.18 at chaos 0.
        const auto* sweep = entryFor (expected, "kickPitchSweepAmount");
        // Runs after all rows because it needs the final sweep amount. A fired sweep amount is at
        // least about 0.60, so the cap applies whenever both rules fired. The decay then ends at
        // 0.18, since its own draw gives about 0.196 to 0.244.
        for (auto& v : expected)
            if (v.parameterId == "kickPitchSweepDecay" && sweep != nullptr && sweep->value > 0.55f)
                v.value = std::min (v.value, 0.18f);

        reference.nextFloat();  // the FM cap's draw

        juce::Random random (seed);
        const auto actual = DrumMutationEngine::createMutation ("Kick", 0.0f, random, nullptr);

        ASSERT_EQ (actual.size(), expected.size()) << "seed " << seed;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ (actual[i].parameterId, expected[i].parameterId);
            EXPECT_FLOAT_EQ (actual[i].value, expected[i].value);
        }
        // Equal values alone would not show an extra or missing draw at the end. The next integers
        // agree only if both generators have advanced equally far.
        EXPECT_EQ (random.nextInt(), reference.nextInt()) << "seed " << seed;
    }
}

TEST (DrumMutationEngine, AtChaosZeroEveryValueStaysInsideItsRulesRange)
{
    for (const auto& drum : drumNames)
    {
        const auto& profile = profileFor (drum);
        for (juce::int64 seed = 1; seed <= 300; ++seed)
        {
            for (const auto& v : mutate (drum, 0.0f, seed))
            {
                const auto& rule = ruleFor (profile, v.parameterId);
                // A rule with a higher minimum must stay silent at chaos 0, so no entry may come
                // from one.
                EXPECT_EQ (rule.minimumChaos, 0.0f) << v.parameterId;

                // Sorts the two limits, so a rule that lists them in reverse is checked just the
                // same.
                const auto lower = std::min (rule.minAtLowChaos, rule.maxAtLowChaos);
                const auto upper = std::max (rule.minAtLowChaos, rule.maxAtLowChaos);
                // The values have already been through the coherence step, so its caps must lie
                // inside the rule's range as well. The kick's sweep decay cap of 0.18, for
                // instance, lies within 0.12 to 0.32.
                EXPECT_GE (v.value, lower) << v.parameterId << " seed " << seed;
                EXPECT_LE (v.value, upper) << v.parameterId << " seed " << seed;
            }
        }
    }
}

TEST (DrumMutationEngine, SteppedSettingsTakeOnlyTheirStepsAndTogglesOnlyZeroOrOne)
{
    std::map<juce::String, int> seenStepped, seenToggles;

    for (const auto& drum : drumNames)
    {
        const auto& profile = profileFor (drum);
        // The present values are already on their steps, so one that is carried over unchanged
        // into the result also passes the checks below.
        const auto current = currentFromBases (profile);

        for (auto chaos : { 0.3f, 0.5f, 0.65f, 0.8f, 0.9f, 1.0f })
        {
            for (juce::int64 seed = 1; seed <= 120; ++seed)
            {
                for (const auto& v : mutate (drum, chaos, seed, &current))
                {
                    EXPECT_GE (v.value, 0.0f);
                    EXPECT_LE (v.value, 1.0f);

                    const auto& rule = ruleFor (profile, v.parameterId);
                    if (rule.kind == 1)
                    {
                        // Turns the value back into a step number: with 5 steps, 0.75 gives 3,
                        // while 0.7 gives 2.8 and fails. The tolerance absorbs the rounding of the
                        // division.
                        const auto position = v.value * (float) (rule.steps - 1);
                        EXPECT_NEAR (position, std::round (position), 1.0e-5f) << v.parameterId << " = " << v.value;
                        // A new map entry starts at 0. For the same reason an id that was never
                        // reached reads as 0 in the checks after the loop and fails them.
                        ++seenStepped[v.parameterId];
                    }
                    else if (rule.kind == 2)
                    {
                        EXPECT_TRUE (v.value == 0.0f || v.value == 1.0f) << v.parameterId << " = " << v.value;
                        ++seenToggles[v.parameterId];
                    }
                }
            }
        }
    }

    // The loop did reach the switched settings of every drum.
    EXPECT_GT (seenStepped["kickOSC1Waveform"], 0);
    EXPECT_GT (seenStepped["snareNoiseType"], 0);
    EXPECT_GT (seenStepped["crashFilterMode"], 0);
    EXPECT_GT (seenToggles["kickHardSync"], 0);
    EXPECT_GT (seenToggles["tom2OSC1Quantize"], 0);
    EXPECT_GT (seenToggles["crashCymbalLegacyMode"], 0);
}

//==============================================================================
TEST (DrumMutationEngine, CurrentValuesMatterToTheDamagePassOnlyAboveChaosPointSeven)
{
    // Apart from the kick's coherence and FM cap, only the damage pass reads the current values.
    for (const auto& drum : drumNames)
    {
        if (drum == "Kick")
            continue;

        const auto current = currentFromBases (profileFor (drum));

        // The list includes 0.7 itself, which pins the threshold as strict: at exactly 0.7 the
        // present values still make no difference.
        for (auto chaos : { 0.0f, 0.4f, 0.69f, 0.7f })
            for (juce::int64 seed = 1; seed <= 60; ++seed)
                EXPECT_TRUE (sameValues (mutate (drum, chaos, seed, &current), mutate (drum, chaos, seed, nullptr)))
                    << drum << " chaos " << chaos;

        // Just above the threshold the present values need not matter for each seed, only for at
        // least one of the 60.
        int differing = 0;
        for (juce::int64 seed = 1; seed <= 60; ++seed)
            if (! sameValues (mutate (drum, 0.7001f, seed, &current), mutate (drum, 0.7001f, seed, nullptr)))
                ++differing;
        EXPECT_GT (differing, 0) << drum;
    }
}

TEST (DrumMutationEngine, NothingIsAppendedAfterTheRuleWalkUpToChaosPointSeven)
{
    for (const auto& drum : drumNames)
    {
        const auto& profile = profileFor (drum);
        const auto current = currentFromBases (profile);

        for (auto chaos : { 0.2f, 0.5f, 0.7f })
        {
            for (juce::int64 seed = 1; seed <= 80; ++seed)
            {
                const auto values = mutate (drum, chaos, seed, &current);
                auto walked = countOfRuleWalkEntries (profile, values);

                // The kick's FM cap may append the present FM value as the very last entry.
                if (drum == "Kick" && walked + 1 == values.size() && values.back().parameterId == "kickFM")
                    ++walked;

                EXPECT_EQ (walked, values.size()) << drum << " chaos " << chaos << " seed " << seed;
            }
        }

        // The counterpart at full chaos: entries must show up after the walk for some seeds.
        // Without this, the checks above would also pass if the engine never appended anything.
        int withAppended = 0;
        for (juce::int64 seed = 1; seed <= 80; ++seed)
        {
            const auto values = mutate (drum, 1.0f, seed, &current);
            if (countOfRuleWalkEntries (profile, values) < values.size())
                ++withAppended;
        }
        EXPECT_GT (withAppended, 0) << drum;
    }
}

TEST (DrumMutationEngine, DamagePassRaisesThePresentDirtOfAKick)
{
    const auto chaos = 0.8f;
    // The strength of the damage pass as the test expects it. At chaos 0.8 it is (0.15 / 0.35) to
    // the power 0.75, about 0.53; at chaos 1 it would be 1.
    const auto L = std::pow ((chaos - 0.65f) / 0.35f, 0.75f);
    const std::vector<DrumMutationValue> current { { "kickDirtCrust", 0.3f } };
    const auto& profile = profileFor ("Kick");

    int unchanged = 0, raised = 0;
    for (juce::int64 seed = 1; seed <= 600; ++seed)
    {
        const auto values = mutate ("Kick", chaos, seed, &current);
        const auto walked = countOfRuleWalkEntries (profile, values);

        // Starts behind the rule walk, because a dirt value from the walk comes from its rule and
        // says nothing about the present 0.3.
        for (size_t i = walked; i < values.size(); ++i)
        {
            if (values[i].parameterId != "kickDirtCrust")
                continue;

            // Exact comparison is enough to sort the cases. An untouched value is the very 0.3f
            // passed in, and the smallest raise is 0.1 * L, about 0.05.
            if (values[i].value == 0.3f)
                ++unchanged;
            else
            {
                ++raised;
                // With L near 0.53 a raised value lies between about 0.353 and 0.438.
                EXPECT_GE (values[i].value, 0.3f + 0.1f * L - 1.0e-6f);
                EXPECT_LE (values[i].value, 0.3f + 0.26f * L + 1.0e-6f);
            }
        }
    }

    // Taken from current, then raised with probability 0.95 L (about one half).
    EXPECT_GT (raised, 0);
    EXPECT_GT (unchanged, 0);
    // The expected share is 0.95 * 0.53, about 0.50.
    EXPECT_NEAR ((double) raised / (raised + unchanged), 0.95 * L, 0.1);
}

TEST (DrumMutationEngine, DamagePassSpreadsAClapAwayFromTheMiddle)
{
    // Exactly in the middle, so neither side is nearer. The checks below settle that such a value
    // moves up.
    const std::vector<DrumMutationValue> current { { "clapSpread", 0.5f } };
    const auto& profile = profileFor ("Clap");

    int moved = 0;
    for (juce::int64 seed = 1; seed <= 300; ++seed)
    {
        const auto values = mutate ("Clap", 1.0f, seed, &current);
        for (size_t i = countOfRuleWalkEntries (profile, values); i < values.size(); ++i)
        {
            if (values[i].parameterId == "clapSpread")
            {
                EXPECT_GE (values[i].value, 0.5f);
                // An appended entry may still hold the unchanged 0.5. If it moved, it moved by
                // 0.06 to 0.18, which puts it between 0.56 and 0.68.
                if (values[i].value > 0.5f)
                {
                    EXPECT_GE (values[i].value, 0.5f + 0.06f - 1.0e-6f);
                    EXPECT_LE (values[i].value, 0.5f + 0.18f + 1.0e-6f);
                    ++moved;
                }
            }
        }
    }
    EXPECT_GT (moved, 0);
}

TEST (DrumMutationEngine, DamagePassForcesHardSyncOfATomOnlyAboveChaosPointEightFour)
{
    const std::vector<DrumMutationValue> current { { "tom1HardSync", 0.0f } };
    const auto& profile = profileFor ("Tom 1");

    // Counts forced switches behind the rule walk only, since the drum's own rule may set hard
    // sync as well. An appended entry must be 1, so the present 0 may not turn up there as a mere
    // copy.
    auto appendedHardSync = [&] (float chaos)
    {
        int count = 0;
        for (juce::int64 seed = 1; seed <= 400; ++seed)
        {
            const auto values = mutate ("Tom 1", chaos, seed, &current);
            for (size_t i = countOfRuleWalkEntries (profile, values); i < values.size(); ++i)
            {
                if (values[i].parameterId == "tom1HardSync")
                {
                    EXPECT_EQ (values[i].value, 1.0f);
                    ++count;
                }
            }
        }
        return count;
    };

    // At 0.75 the damage pass already runs but must leave hard sync alone. At 0.84 the same holds,
    // which makes this second threshold strict too.
    EXPECT_EQ (appendedHardSync (0.75f), 0);
    EXPECT_EQ (appendedHardSync (0.84f), 0);
    EXPECT_GT (appendedHardSync (0.95f), 0);
}

//==============================================================================
TEST (DrumMutationEngine, KickFMIsPulledBackAfterMostMutations)
{
    // Chaos 0.5 is used below, where no damage pass runs, so the FM pull-back is the only thing
    // that can add an entry behind the walk.
    const std::vector<DrumMutationValue> current { { "kickFM", 0.6f } };
    const auto& profile = profileFor ("Kick");

    int notFired = 0, pulledBack = 0;
    for (juce::int64 seed = 1; seed <= 1500; ++seed)
    {
        const auto values = mutate ("Kick", 0.5f, seed, &current);
        const auto walked = countOfRuleWalkEntries (profile, values);

        bool fmFromRules = false;
        for (size_t i = 0; i < walked; ++i)
            fmFromRules = fmFromRules || values[i].parameterId == "kickFM";

        // Once the walk has set FM, the result no longer shows what happened to the present 0.6,
        // so such seeds are left out of the count.
        if (fmFromRules)
            continue;

        ++notFired;
        if (walked < values.size())
        {
            ASSERT_EQ (walked + 1, values.size());
            EXPECT_EQ (values.back().parameterId, "kickFM");
            EXPECT_EQ (values.back().value, 0.1f);
            ++pulledBack;
        }
    }

    ASSERT_GT (notFired, 500);
    // With 500 samples a share of 0.85 has a standard error of about 0.016, so 0.04 leaves room
    // for chance. The first check makes sure there are more samples than that.
    EXPECT_NEAR ((double) pulledBack / notFired, 0.85, 0.04);
}

namespace
{
// The limits are worked out separately here, so the last digits may differ from the engine's.
constexpr float coherenceTolerance = 1.0e-6f;

float valueOr (const std::vector<DrumMutationValue>& values, const juce::String& id, float fallback)
{
    const auto* e = entryFor (values, id);
    return e != nullptr ? e->value : fallback;
}

// A setting missing from the result counts as not above, whatever its present value. Rules that
// also look at the present settings need valueOr instead.
bool above (const std::vector<DrumMutationValue>& values, const juce::String& id, float threshold)
{
    const auto* e = entryFor (values, id);
    return e != nullptr && e->value > threshold;
}

// A setting that was not mutated passes unchecked, because the limits apply to entries in the
// result.
void expectAtMost (const std::vector<DrumMutationValue>& values, const juce::String& id, float limit)
{
    if (const auto* e = entryFor (values, id))
    {
        EXPECT_LE (e->value, limit + coherenceTolerance) << id;
    }
}

void expectAtLeast (const std::vector<DrumMutationValue>& values, const juce::String& id, float limit)
{
    if (const auto* e = entryFor (values, id))
    {
        EXPECT_GE (e->value, limit - coherenceTolerance) << id;
    }
}

// Rises from 0 to 1 with flat ends and gives 0.5 at 0.5. It expects x between 0 and 1, so callers
// pass it through unit first.
float smoothStep (float x)
{
    return x * x * (3.0f - 2.0f * x);
}

float unit (float x)
{
    return juce::jlimit (0.0f, 1.0f, x);
}
} // namespace

// Up to chaos 0.7 no damage pass follows, so the caps and floors are what the result shows.
TEST (DrumMutationEngine, CoherenceRulesHoldOverManySeeds)
{
    // A present kick that is synced, high, bright and noisy, so that every kick rule has work.
    const std::vector<DrumMutationValue> kickNow { { "kickHardSync", 1.0f }, { "kickPitch", 0.7f },
                                                   { "kickFilterCutoff", 0.8f }, { "kickFilterRes", 0.5f },
                                                   { "kickBlendNoise", 0.6f } };

    // The amounts fall between the thresholds used below: 0.57 lies above the toms' 0.55 but under
    // the open hat's 0.58, 0.61 lies under the closed hat's 0.62, and 0.66 lies above the crash's
    // 0.64.
    for (auto chaos : { 0.0f, 0.3f, 0.5f, 0.57f, 0.61f, 0.66f, 0.7f })
    {
        for (juce::int64 seed = 1; seed <= 150; ++seed)
        {
            {
                const auto v = mutate ("Kick", chaos, seed, &kickNow);
                // Looks in the result first, then in the present kick, and takes the constant
                // last. This matches a rule that judges the sound as it will be after the
                // mutation.
                auto read = [&] (const char* id, float fallback) { return valueOr (v, id, valueOr (kickNow, id, fallback)); };

                const auto pitch = read ("kickPitch", 0.42f);
                const auto P = std::pow (smoothStep (unit ((pitch - 0.44f) / (0.70f - 0.44f))), 1.12f);
                const auto F = std::pow (smoothStep (unit ((read ("kickFilterCutoff", 0.48f) - 0.54f) / (0.82f - 0.54f))), 1.05f);
                const auto S = smoothStep (unit ((read ("kickFilterRes", 0.24f) - 0.34f) / (0.62f - 0.34f)));
                const auto H = std::pow (smoothStep (unit ((pitch - 0.46f) / (0.72f - 0.46f))), 1.12f);

                // High pitch, open cutoff and resonance together lower the cap from 0.82 to at
                // best 0.56. With the present kick unmutated, P is 1, F about 0.98 and S about
                // 0.61; the weighted sum of about 1.007 is clamped to 1, so the cap is 0.56.
                expectAtMost (v, "kickFilterEnvAmount", 0.82f - 0.26f * unit (0.46f * P + 0.42f * F + 0.22f * S));
                // The cap falls as pitch rises and is never below 0.20. A pitch of 0.7 gives H of
                // about 0.98 and a cap of about 0.21.
                expectAtMost (v, "kickFM", 0.76f - 0.56f * H);
                // The present noise of 0.6 already exceeds 0.55, so the decay is capped even when
                // the mutation leaves the noise level alone.
                if (read ("kickBlendNoise", 0.0f) > 0.55f)
                    expectAtMost (v, "kickNoiseAmpDecay", fromTo (0.16f, 0.34f, chaos));
                if (above (v, "kickPitchSweepAmount", 0.55f))
                    expectAtMost (v, "kickPitchSweepDecay", fromTo (0.18f, 0.38f, chaos));
            }

            {
                const auto v = mutate ("Snare", chaos, seed);
                if (above (v, "snareBlendNoise", 0.68f))
                    expectAtMost (v, "snareNoiseAmpDecay", fromTo (0.28f, 0.48f, chaos));
                // This cap is tied to chaos below 0.7, so the last amount in the list is left out
                // here.
                if (above (v, "snareSnareNoiseFilterRes", 0.72f) && chaos < 0.7f)
                    expectAtMost (v, "snareDrive", 0.54f);
                if (above (v, "snarePitchSweepAmount", 0.42f))
                    expectAtMost (v, "snarePitchSweepDecay", fromTo (0.16f, 0.34f, chaos));
            }

            // Each pair holds a decay cap at chaos 0 and at chaos 1. At chaos 0.5 the closed hat's
            // amp decay may reach 0.20 and the open hat's 0.54. Below the chaos in below, the
            // oscillator blends have caps and the noise blend has a floor.
            struct HatLimits { const char* drum; const char* prefix; float ad0, ad1, nad0, nad1, below, osc1, osc2, noise; };
            for (const auto& h : { HatLimits { "HH", "hH", 0.12f, 0.28f, 0.14f, 0.30f, 0.62f, 0.2f, 0.18f, 0.58f },
                                   HatLimits { "HH Open", "hHOpen", 0.36f, 0.72f, 0.42f, 0.78f, 0.58f, 0.24f, 0.22f, 0.62f } })
            {
                const auto v = mutate (h.drum, chaos, seed);
                const juce::String p (h.prefix);
                expectAtMost (v, p + "AmpDecay", fromTo (h.ad0, h.ad1, chaos));
                expectAtMost (v, p + "NoiseAmpDecay", fromTo (h.nad0, h.nad1, chaos));
                if (chaos < h.below)
                {
                    expectAtMost (v, p + "BlendOSC1", h.osc1);
                    expectAtMost (v, p + "BlendOSC2", h.osc2);
                    expectAtLeast (v, p + "BlendNoise", h.noise);
                }
            }

            {
                const auto v = mutate ("Clap", chaos, seed);
                // Unlike the decay caps of the other drums, these two are fixed and do not loosen
                // with chaos.
                if (above (v, "clapSpread", 0.7f))
                {
                    expectAtMost (v, "clapAmpDecay", 0.44f);
                    expectAtMost (v, "clapNoiseAmpDecay", 0.5f);
                }
            }

            for (const juce::String tom : { "Tom 1", "Tom 2", "Tom 3" })
            {
                const auto v = mutate (tom, chaos, seed);
                // Turns "Tom 1" into the id prefix tom1.
                const auto p = tom.removeCharacters (" ").toLowerCase();
                if (chaos < 0.55f)
                    expectAtMost (v, p + "BlendNoise", 0.34f);
                if (above (v, p + "PitchSweepAmount", 0.48f))
                    expectAtMost (v, p + "PitchSweepDecay", fromTo (0.24f, 0.48f, chaos));
            }

            {
                const auto v = mutate ("Crash", chaos, seed);
                if (chaos < 0.64f)
                {
                    expectAtMost (v, "crashBlendOSC1", 0.18f);
                    expectAtMost (v, "crashBlendOSC2", 0.16f);
                    expectAtLeast (v, "crashBlendNoise", 0.72f);
                }
                // A floor, not a cap, and it rises with chaos: 0.48 at 0, 0.55 at 0.5. It stands
                // outside the condition above because it applies at any amount.
                expectAtLeast (v, "crashNoiseAmpDecay", fromTo (0.48f, 0.62f, chaos));
            }
        }
    }
}

// The hats' decays and the crash's noise decay keep their caps and floors at any chaos:
// the damage pass only shortens a closed hat and only lengthens the crash's noise.
TEST (DrumMutationEngine, HatAndCrashDecayLimitsHoldAtHighChaos)
{
    // All three amounts are above 0.7, so the damage pass has run after the limits were set. At
    // 0.75 the closed hat's caps are 0.24 and 0.26, and the crash's floor is 0.585.
    for (auto chaos : { 0.75f, 0.9f, 1.0f })
    {
        for (juce::int64 seed = 1; seed <= 150; ++seed)
        {
            const auto hat = mutate ("HH", chaos, seed);
            expectAtMost (hat, "hHAmpDecay", fromTo (0.12f, 0.28f, chaos));
            expectAtMost (hat, "hHNoiseAmpDecay", fromTo (0.14f, 0.30f, chaos));

            expectAtLeast (mutate ("Crash", chaos, seed), "crashNoiseAmpDecay", fromTo (0.48f, 0.62f, chaos));
        }
    }
}
