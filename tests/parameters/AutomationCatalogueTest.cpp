/*
 * Pins down the complete list of host parameters: how many there are, their order, ids, names,
 * ranges, defaults and texts, and the index tables that point into the list. One processor is
 * built for the whole suite and only read, by position through parameterAt or by id through
 * findById. Most expected values are written out as literals, so a change in order or spelling
 * fails here, which matters because hosts identify saved automation by these parameters. The last
 * two tests need no processor and check the functions that form lane names and ids.
 */
#include "parameters/AutomationCatalogue.h"
#include "support/TestEnvironment.h"

#include <map>
#include <set>

namespace
{
// The catalogue never changes after construction, so one processor serves the whole suite.
class AutomationCatalogueTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The temporary home is created before the processor and removed after it, so it exists
        // for the processor's whole life. The teardown must keep this reverse order.
        home = std::make_unique<tamzo::test::TemporaryHome>();
        processor = tamzo::test::makeProcessor();
    }

    static void TearDownTestSuite()
    {
        processor.reset();
        home.reset();
    }

    static juce::RangedAudioParameter* parameterAt (size_t index)
    {
        // For an index out of range JUCE's array gives a null pointer, which the cast passes on.
        // Callers dereference the result directly, so they must pass valid indices.
        return dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[(int) index]);
    }

    static juce::RangedAudioParameter* findById (const juce::String& id)
    {
        // The comparison is case-sensitive, and it has to be, since hhDrive exists and hHDrive
        // must not. The null result for an unknown id is what the tests for absent ids look for.
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == id)
                return withId;
        return nullptr;
    }

    // Static, because googletest creates a new fixture object for each test while these two must
    // last for the whole suite.
    static inline std::unique_ptr<tamzo::test::TemporaryHome> home;
    static inline std::unique_ptr<PLOVEKAudioProcessor> processor;
};

TEST_F (AutomationCatalogueTest, HoldsEveryParameterOnceWithItsBindingAtTheSameIndex)
{
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 2086);
    ASSERT_EQ (processor->automationBindings.size(), 2086u);

    for (int i = 0; i < parameters.size(); ++i)
    {
        // Position, binding and JUCE's own parameter index all agree, so one number can be used
        // for each of them. The syncs and index tables depend on this.
        EXPECT_EQ (processor->automationBindings[(size_t) i].parameter, parameters[i]) << i;
        EXPECT_EQ (parameters[i]->getParameterIndex(), i);
        EXPECT_EQ (parameters[i]->getVersionHint(), 1) << i;
    }
}

TEST_F (AutomationCatalogueTest, CountsByKindAndGroup)
{
    // Each parameter should match exactly one of the three casts. The counts add up to 1426 + 560
    // + 100 = 2086, so there is no room for another kind.
    int floats = 0, bools = 0, choices = 0;
    for (auto* p : processor->getParameters())
    {
        floats += dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr ? 1 : 0;
        bools += dynamic_cast<juce::AudioParameterBool*> (p) != nullptr ? 1 : 0;
        choices += dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (floats, 1426);
    EXPECT_EQ (bools, 560);
    EXPECT_EQ (choices, 100);

    // 6 global, 514 voice, 54 lane, 1,512 step.
    EXPECT_EQ (processor->voiceBindingRanges[0].start, 6u);
    size_t voiceTotal = 0;
    for (const auto& range : processor->voiceBindingRanges)
        voiceTotal += range.count;
    EXPECT_EQ (voiceTotal, 514u);

    for (size_t l = 0; l < 9; ++l)
    {
        // A lane has 6 parameters of its own and 56 steps with 3 each: 6 + 168 = 174.
        EXPECT_EQ (processor->laneBindingRanges[l].count, 174u);
        EXPECT_EQ (processor->laneStepBindingStart[l] - processor->laneLengthBindingIndex[l], 6u);
    }
}

TEST_F (AutomationCatalogueTest, IndexMapMatchesTheFixedLayout)
{
    struct VoiceLayout
    {
        size_t start, count, fuzz, drive;
        const char* firstId;
    };
    // Stands for "no such parameter" in the table below, for the voices that have no fuzz.
    constexpr auto none = PLOVEKAudioProcessor::noBindingIndex;
    const VoiceLayout layout[] {
        { 6, 57, 60, 61, "kickOSC1Waveform" },     { 63, 57, 117, 118, "snareOSC1Waveform" },
        { 120, 57, none, 175, "hHOSC1Waveform" },  { 177, 58, none, 233, "hHOpenOSC1Waveform" },
        { 235, 57, none, 290, "clapOSC1Waveform" }, { 292, 57, 346, 347, "tom1OSC1Waveform" },
        { 349, 57, 403, 404, "tom2OSC1Waveform" }, { 406, 57, 460, 461, "tom3OSC1Waveform" },
        { 463, 57, none, 518, "crashOSC1Waveform" },
    };

    // The voice blocks join without gaps: voice 3 has one extra entry, its choke, so it runs from
    // 177 to 234 and the next starts at 235. The last voice ends at 519, right before the first
    // lane.
    for (size_t v = 0; v < 9; ++v)
    {
        SCOPED_TRACE (v);
        EXPECT_EQ (processor->voiceBindingRanges[v].start, layout[v].start);
        EXPECT_EQ (processor->voiceBindingRanges[v].count, layout[v].count);
        EXPECT_EQ (processor->voiceFuzzBindingIndex[v], layout[v].fuzz);
        EXPECT_EQ (processor->voiceDriveBindingIndex[v], layout[v].drive);
        EXPECT_EQ (parameterAt (layout[v].start)->getParameterID(), layout[v].firstId);
        // Nine lane blocks of 174 starting at 520 end exactly at 2086, the total number of
        // parameters.
        EXPECT_EQ (processor->laneLengthBindingIndex[v], 520 + 174 * v);
        EXPECT_EQ (processor->laneStepBindingStart[v], 526 + 174 * v);
        EXPECT_EQ (processor->laneBindingRanges[v].start, 520 + 174 * v);
    }

    EXPECT_EQ (processor->sequencerModeBindingIndex, 0u);
    EXPECT_EQ (processor->internalTempoBindingIndex, 1u);
    EXPECT_EQ (processor->masterVolumeBindingIndex, 2u);
    EXPECT_EQ (processor->swingBindingIndex, 3u);
    EXPECT_EQ (processor->kitDynamicsBindingRange.start, 4u);
    EXPECT_EQ (processor->kitDynamicsBindingRange.count, 2u);
}

TEST_F (AutomationCatalogueTest, IdsAndNamesAtGivenIndices)
{
    // Step entries follow from the lane's step start. Kick step 10 is 526 + 3 * 9 = 553, and the
    // pitch of the last crash step is 526 + 174 * 8 + 3 * 55 + 2 = 2085.
    const std::pair<size_t, const char*> ids[] {
        { 0, "sequencerMode" }, { 1, "internalTempo" }, { 2, "masterVolume" }, { 3, "swing" },
        { 4, "dynamicEnabled" }, { 5, "dynamicOverallAmount" },
        { 60, "kickFuzz" }, { 61, "kickDrive" }, { 175, "hhDrive" }, { 233, "hhOpenDrive" }, { 290, "clapDrive" },
        { 346, "tom1Fuzz" }, { 518, "crashDrive" }, { 519, "crashDirtPlacement" },
        { 520, "kickLaneLength" }, { 521, "kickLaneComplexity" }, { 522, "kickMute" }, { 523, "kickSolo" },
        { 524, "kickLaneVolume" }, { 525, "kickLanePan" },
        { 526, "kickStep01On" }, { 527, "kickStep01Velocity" }, { 528, "kickStep01Pitch" }, { 553, "kickStep10On" },
        { 2085, "crashStep56Pitch" },
    };
    for (const auto& [index, id] : ids)
        EXPECT_EQ (parameterAt (index)->getParameterID(), juce::String (id)) << index;

    const std::pair<size_t, const char*> names[] {
        { 0, "Sequencer Mode" }, { 6, "Kick OSC 1 Waveform" }, { 526, "Kick Step 01 On" }, { 553, "Kick Step 10 On" },
        { 2085, "Crash Step 56 Pitch" }, { 60, "Kick Fuzz" }, { 175, "HH Drive" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ (parameterAt (index)->getName (100), juce::String (name)) << index;
}

TEST_F (AutomationCatalogueTest, ConditionalRowsAndIdExceptions)
{
    // Rows that exist only on some voices: metal on both hi-hats, clap and crash, fuzz on kick,
    // snare and toms, choke on the open hi-hat alone.
    for (const char* id : { "hHMetal", "hHOpenMetal", "clapMetal", "crashMetal", "hHOpenChoke", "kickFuzz", "snareFuzz",
                            "tom3Fuzz", "clapSpread", "kickClapSpread", "hHClapSpread", "hHOpenClapSpread",
                            "tom1ClapSpread", "crashClapSpread", "hHPitch", "hhDrive", "hhOpenDrive", "hHOpenPitch" })
        EXPECT_NE (findById (id), nullptr) << id;

    // Near misses that must not exist: rows on the wrong voice, the other spelling of hh, a step
    // number without its leading zero, and steps 0 and 57.
    for (const char* id : { "kickMetal", "snareMetal", "tom1Metal", "hHChoke", "kickChoke", "hHFuzz", "hhFuzz",
                            "clapFuzz", "crashFuzz", "clapClapSpread", "hHDrive", "hHOpenDrive", "kickStep1On",
                            "kickStep57On", "crashStep00On" })
        EXPECT_EQ (findById (id), nullptr) << id;

    EXPECT_EQ (findById ("hHOpenChoke")->getName (100), "HH Open Choke");
    EXPECT_EQ (findById ("clapSpread"), processor->clapSpreadParameter);
    // The display name keeps the doubled word even though the id drops it.
    EXPECT_EQ (findById ("clapSpread")->getName (100), "Clap Clap Spread");
}

TEST_F (AutomationCatalogueTest, IdsAreUniqueAlsoIgnoringCaseAndNamesAreUnique)
{
    // A set swallows duplicates, so a size equal to the parameter count proves that none occurred.
    // The lower-case set also catches ids that differ in case alone, a real possibility with both
    // hh and hH prefixes in use.
    std::set<juce::String> ids, lowerIds, names;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        ids.insert (ranged->getParameterID());
        lowerIds.insert (ranged->getParameterID().toLowerCase());
        // The generous length keeps names from being cut, since two shortened names could look
        // equal.
        names.insert (ranged->getName (1000));
    }
    EXPECT_EQ (ids.size(), 2086u);
    EXPECT_EQ (lowerIds.size(), 2086u);
    EXPECT_EQ (names.size(), 2086u);
}

TEST_F (AutomationCatalogueTest, EveryIdFollowsFromItsNameExceptDirtAndClapSpread)
{
    // The Fuzz and Drive ids use these prefixes. For the hi-hats they differ from the general
    // rule, which lowers just the first letter and would give hH.
    const std::map<juce::String, juce::String> dirtPrefixes {
        { "Kick", "kick" }, { "Snare", "snare" }, { "HH", "hh" }, { "HH Open", "hhOpen" }, { "Clap", "clap" },
        { "Tom 1", "tom1" }, { "Tom 2", "tom2" }, { "Tom 3", "tom3" }, { "Crash", "crash" },
    };

    int dirtIds = 0;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = ranged->getParameterID();
        const auto name = ranged->getName (1000);

        if (name.endsWith (" Fuzz") || name.endsWith (" Drive"))
        {
            // Splits at the last space, so "HH Open Drive" gives "HH Open" and "Drive", and from
            // these hhOpenDrive.
            const auto lane = name.upToLastOccurrenceOf (" ", false, false);
            const auto suffix = name.fromLastOccurrenceOf (" ", false, false);
            EXPECT_EQ (id, dirtPrefixes.at (lane) + suffix) << name;
            ++dirtIds;
        }
        else if (name == "Clap Clap Spread")
        {
            // Only the clap voice has the short id. "Kick Clap Spread" and the others fall through
            // to the general rule.
            EXPECT_EQ (id, "clapSpread");
        }
        else
        {
            EXPECT_EQ (id, tamzo::makeParameterId (name)) << name;
        }
    }
    // Nine drives and five fuzzes. The count makes sure the branch above was really taken.
    EXPECT_EQ (dirtIds, 14);
}

TEST_F (AutomationCatalogueTest, LibraryAttributesExceptClapSpread)
{
    int labelled = 0;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const bool isSpread = ranged->getName (1000).endsWith ("Clap Spread");
        EXPECT_EQ (ranged->getLabel(), isSpread ? "%" : "") << ranged->getName (100);
        labelled += ranged->getLabel().isNotEmpty() ? 1 : 0;
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
    // One spread for each voice. Without this count the label check would also pass if no name
    // matched.
    EXPECT_EQ (labelled, 9);
}

TEST_F (AutomationCatalogueTest, RangesChoiceListsAndDefaults)
{
    struct Expectation
    {
        const char* id;
        // An interval of 0 means a continuous range. Switches and choices use 1, and a choice ends
        // at its number of entries minus one, so a lane length of 1 to 56 appears here as 0 to 55.
        float start, end, interval;
        float defaultPlain;  // plain value; the choice index for choices, 0 or 1 for switches
    };

    // Defaults are the constructor state, before the initial preset is loaded.
    const Expectation table[] {
        { "internalTempo", 40.0f, 240.0f, 1.0f, 120.0f },
        { "masterVolume", 0.0f, 1.0f, 0.0f, 0.78f },
        { "swing", 0.0f, 1.0f, 0.0f, 0.0f },
        { "dynamicOverallAmount", 0.0f, 1.0f, 0.0f, 0.7f },
        { "dynamicEnabled", 0.0f, 1.0f, 1.0f, 0.0f },
        { "sequencerMode", 0.0f, 1.0f, 1.0f, 0.0f },
        { "kickPitchSweepAmount", 0.0f, 48.0f, 0.01f, 36.0f },
        { "tom3PitchSweepAmount", 0.0f, 48.0f, 0.01f, 28.0f },
        { "kickOSC1Frequency", 0.0f, 1.0f, 0.0f, 0.15f },
        { "kickOSC1Waveform", 0.0f, 3.0f, 1.0f, 1.0f },
        { "crashOSC1Waveform", 0.0f, 3.0f, 1.0f, 0.0f },
        { "crashNoiseType", 0.0f, 2.0f, 1.0f, 1.0f },
        { "snareFilterMode", 0.0f, 2.0f, 1.0f, 2.0f },
        { "snareSnareOSCFilterMode", 0.0f, 2.0f, 1.0f, 2.0f },
        { "snareContourTarget", 0.0f, 1.0f, 1.0f, 1.0f },
        { "kickContourTarget", 0.0f, 1.0f, 1.0f, 0.0f },
        { "clapDirtPlacement", 0.0f, 1.0f, 1.0f, 1.0f },
        { "kickHardSync", 0.0f, 1.0f, 1.0f, 0.0f },   // hardSync 1: free running
        { "hHHardSync", 0.0f, 1.0f, 1.0f, 1.0f },     // hardSync 0: synced
        { "kickOSC1Quantize", 0.0f, 1.0f, 1.0f, 1.0f },
        { "kickOSC2Quantize", 0.0f, 1.0f, 1.0f, 1.0f },
        { "hHOpenChoke", 0.0f, 1.0f, 1.0f, 1.0f },
        { "crashCymbalLegacyMode", 0.0f, 1.0f, 1.0f, 0.0f },
        { "hHMetal", 0.0f, 1.0f, 0.0f, 0.3f },
        { "kickFuzz", 0.0f, 1.0f, 0.0f, 0.12f },
        { "clapDrive", 0.0f, 1.0f, 0.0f, 0.18f },
        { "hHOpenAmpSustain", 0.0f, 1.0f, 0.0f, 0.03f },
        { "crashNoiseFilterRelease", 0.0f, 1.0f, 0.0f, 0.26f },
        { "kickAmpAttack", 0.0f, 1.0f, 0.0f, 0.0f },
        { "clapSpread", 0.0f, 1.0f, 0.0f, 0.25f },
        { "kickLaneLength", 0.0f, 55.0f, 1.0f, 15.0f },
        { "tom1LaneLength", 0.0f, 55.0f, 1.0f, 15.0f },  // raised to 16 by the lane-length floor
        { "hHLaneComplexity", 0.0f, 8.0f, 1.0f, 2.0f },
        { "kickMute", 0.0f, 1.0f, 1.0f, 0.0f },
        { "kickLaneVolume", 0.0f, 1.0f, 0.0f, 1.0f },
        { "kickLanePan", 0.0f, 1.0f, 0.0f, 0.5f },
        { "kickStep01On", 0.0f, 1.0f, 1.0f, 1.0f },
        { "kickStep01Velocity", 0.0f, 1.0f, 0.0f, 1.0f },
        { "kickStep02On", 0.0f, 1.0f, 1.0f, 0.0f },
        { "kickStep02Velocity", 0.0f, 1.0f, 0.0f, 0.8f },
        { "hHStep03Velocity", 0.0f, 1.0f, 0.0f, 0.78f },
        { "crashStep56Pitch", 0.0f, 1.0f, 0.0f, 0.5f },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = findById (row.id);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // A skew of 1 makes the scale linear, which the tests rely on when they compute values
        // such as 15/55 by hand.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // JUCE reports the default on the 0 to 1 scale, so the plain table value is converted
        // first: a tempo of 120 becomes (120 - 40) / 200 = 0.4.
        EXPECT_NEAR (parameter->getDefaultValue(), parameter->convertTo0to1 (row.defaultPlain), 1.0e-6f);
    }
}

TEST_F (AutomationCatalogueTest, ChoiceListsHoldTheirTexts)
{
    // The order of the texts counts, not just their presence. The state stores an index, so
    // swapping two texts would change the meaning of a stored value.
    const std::map<juce::String, juce::StringArray> lists {
        { "sequencerMode", { "SEQ", "MIDI" } },
        { "snareOSC2Waveform", { "SAW", "SIN", "SQR", "TRI" } },
        { "kickNoiseType", { "WHITE", "PINK", "LOOP" } },
        { "tom2FilterMode", { "LP", "HP", "BP" } },
        { "hHSnareNoiseFilterMode", { "LP", "HP", "BP" } },
        { "clapSnareFilterTarget", { "MIX", "OSC", "NZ" } },
        { "crashContourTarget", { "AMP", "FILTER" } },
        { "kickDirtPlacement", { "PRE", "POST" } },
        { "crashLaneComplexity", { "0", "1", "2", "3", "4", "5", "6", "7", "8" } },
    };

    for (const auto& [id, texts] : lists)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (findById (id));
        ASSERT_NE (choice, nullptr) << id;
        EXPECT_EQ (choice->choices, texts) << id;
    }

    auto* length = dynamic_cast<juce::AudioParameterChoice*> (findById ("snareLaneLength"));
    ASSERT_NE (length, nullptr);
    // Must stop the test if it fails, because the loop below reads 56 entries by index.
    ASSERT_EQ (length->choices.size(), 56);
    for (int i = 0; i < 56; ++i)
        EXPECT_EQ (length->choices[i], juce::String (i + 1));
    // JUCE declares these overrides private in AudioParameterChoice, so they are called through
    // the base class. The default, 15/55, must read "16", because texts count from one.
    const juce::AudioProcessorParameter& asParameter = *length;
    EXPECT_EQ (asParameter.getText (asParameter.getDefaultValue(), 10), "16");
}

TEST_F (AutomationCatalogueTest, ClapSpreadTextConversionOnEveryVoice)
{
    int spreads = 0;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (! ranged->getName (1000).endsWith ("Clap Spread"))
            continue;

        ++spreads;
        SCOPED_TRACE (ranged->getName (100));
        // The length argument does not shorten the text: 0 still gives "25%", and 3 gives the four
        // characters of "100%".
        EXPECT_EQ (ranged->getText (0.25f, 0), "25%");
        EXPECT_EQ (ranged->getText (1.0f, 3), "100%");
        EXPECT_EQ (ranged->getText (0.0f, 3), "0%");
        EXPECT_EQ (ranged->getText (0.125f, 3), "12%");  // ties go to even
        EXPECT_NEAR (ranged->getValueForText ("42%"), 0.42f, 1.0e-6f);
        // The sign is ignored, so "-30" means 30 percent. Values above 100 are held at 1.0, and
        // text without a number gives 0.
        EXPECT_NEAR (ranged->getValueForText ("-30"), 0.3f, 1.0e-6f);
        EXPECT_FLOAT_EQ (ranged->getValueForText ("150"), 1.0f);
        EXPECT_FLOAT_EQ (ranged->getValueForText ("wide"), 0.0f);
        EXPECT_NEAR (ranged->getValueForText ("12.5 %"), 0.125f, 1.0e-6f);
    }
    // Proves that the name filter above found the parameter on all nine voices.
    EXPECT_EQ (spreads, 9);
}

TEST_F (AutomationCatalogueTest, ClapSpreadParameterIsTheClapVoicesOwn)
{
    ASSERT_NE (processor->clapSpreadParameter, nullptr);
    const auto index = (size_t) processor->clapSpreadParameter->getParameterIndex();
    // The clap is voice 4, whose block covers indices 235 to 291; the end is exclusive.
    EXPECT_GE (index, processor->voiceBindingRanges[4].start);
    EXPECT_LT (index, processor->voiceBindingRanges[4].start + processor->voiceBindingRanges[4].count);
    EXPECT_EQ (processor->clapSpreadParameter->getName (100), "Clap Clap Spread");
}

//==============================================================================
TEST (LaneShortName, ClampsOutOfRangeLanes)
{
    // Lanes below 0 give the first name and lanes above 8 the last, so an index that is off never
    // yields an empty name.
    EXPECT_EQ (tamzo::getLaneShortName (-1), "Kick");
    EXPECT_EQ (tamzo::getLaneShortName (0), "Kick");
    EXPECT_EQ (tamzo::getLaneShortName (3), "HH Open");
    EXPECT_EQ (tamzo::getLaneShortName (8), "Crash");
    EXPECT_EQ (tamzo::getLaneShortName (9), "Crash");
}

TEST (ParameterId, FormsIdsFromDisplayNames)
{
    // Separators are dropped, also in runs and at either end, and only the first letter of the
    // result is lowered. Later capitals stay, so "HH Open Pitch" becomes hHOpenPitch. A name made
    // only of separators gives an empty id.
    const std::pair<const char*, const char*> cases[] {
        { "  Tom 1 Step 01 On ", "tom1Step01On" },
        { "--Kick", "kick" },
        { "Kick--Snare", "kickSnare" },
        { "", "" },
        { " -- / ", "" },
        { "HH Open Pitch", "hHOpenPitch" },
        { "Kick OSC 1 Waveform", "kickOSC1Waveform" },
        { "Sequencer Mode", "sequencerMode" },
        { "Snare Noise Filter Cutoff", "snareNoiseFilterCutoff" },
        { "kick", "kick" },
        { "Kick-", "kick" },
    };
    // The quotes in the message make empty names and leading spaces visible when a case fails.
    for (const auto& [name, id] : cases)
        EXPECT_EQ (tamzo::makeParameterId (name), juce::String (id)) << '"' << name << '"';
}
} // namespace
