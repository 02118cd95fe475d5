/*
 * Checks how a state tree is turned into a PreparedStateUpdate: which values are clamped, which
 * fall back to defaults and which are taken from the processor's live fields. A test usually
 * writes a short XML text, and the prepare helpers parse it, hand the tree to prepareStateUpdate,
 * run an invariant check and return the update for comparison. The larger tests are tables that
 * pair a text with a predicate and a label. No update is applied to the processor here, so live
 * values change only where a test writes them, under stateLock and before it prepares.
 */
#include "library/TamzoPresetManager.h"
#include "state/StateInvariants.h"
#include "state/StateTestSupport.h"
#include "state/StateXml.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace
{
using Update = PLOVEKAudioProcessor::PreparedStateUpdate;

// GoogleTest builds a new fixture object for each test, so live values written in one test cannot
// reach the next.
class StateParseTest : public tamzo::test::ProcessorTest
{
protected:
    // As a member it is created after the ProcessorTest base and destroyed before it, so the
    // base's home folder outlives the processor.
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();

    // Starts from a fresh Update, so nothing carries over between calls. The checks are EXPECT,
    // because GoogleTest's fatal ASSERT macros cannot be used in a function that returns a value;
    // after a failure the update is still returned and the test goes on. An empty string from
    // describeUpdateViolation means that no invariant was broken, so each test going through this
    // helper checks the invariants as well as its own fields.
    Update prepare (const juce::ValueTree& tree)
    {
        Update update;
        const auto result = processor->prepareStateUpdate (tree, update);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (tamzo::test::describeUpdateViolation (update), "");
        return update;
    }

    // Text goes through the same parser as the raw-string cases need, then on to the tree
    // overload. The validity check prints the XML, which tells a text that did not parse from a
    // tree that was refused.
    Update prepare (const char* xml)
    {
        const auto tree = tamzo::state::parseStateTree (xml);
        EXPECT_TRUE (tree.isValid()) << xml;
        return prepare (tree);
    }

    // Gives the fields that can fall back to the live state values unlike ordinary defaults, such
    // as 0.33 for the volume, so that a test can tell the two sources apart. The lock ends with
    // this function; JUCE's SpinLock is not re-entrant, so it must not be held across a call that
    // takes it again.
    void setLiveIdentity()
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->presetName = "Live Name";
        processor->presetCategory = "LIVE";
        processor->presetSource = "user";
        processor->sequencerMode = 1;
        processor->masterVolume = 0.33f;
        processor->swing = 0.44f;
    }
};

// Refusal must leave the caller's update as it was, so a caller can keep using its contents after
// a failure.
TEST_F (StateParseTest, TreesOfAnotherTypeAreRefusedAndTheUpdateIsUntouched)
{
    // An invalid tree, two types that are valid only as children, and the right name in lower
    // case: the type is matched with regard to case.
    const juce::ValueTree trees[] = { {}, juce::ValueTree ("Voice"), juce::ValueTree ("Lane"), juce::ValueTree ("plovekstate") };

    for (const auto& tree : trees)
    {
        // Three marker values of different kinds, a text, a double and a float inside a voice,
        // would show a partial write before the refusal.
        Update update;
        update.presetName = "untouched";
        update.internalTempoBpm = 99.0;
        update.voiceStates[0].osc1Frequency = 0.123f;

        const auto result = processor->prepareStateUpdate (tree, update);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "Preset state is not a valid TAMZO state.");
        EXPECT_EQ (update.presetName, "untouched");
        EXPECT_EQ (update.internalTempoBpm, 99.0);
        EXPECT_EQ (update.voiceStates[0].osc1Frequency, 0.123f);
    }
}

// Two sources fill in what a document omits. Voices, pattern, kit dynamics, tempo and metre come
// from fixed defaults, while name, category, source, sequencer mode, master volume and swing come
// from the live processor.
TEST_F (StateParseTest, EmptyStateGivesDefaultsAndTheLiveIdentity)
{
    // Must run before prepare, since the live values are read while the update is being prepared.
    setLiveIdentity();
    const auto update = prepare ("<PLOVEKState/>");

    const auto defaults = tamzo::makeDefaultVoiceStates();
    for (int v = 0; v < 9; ++v)
    {
        EXPECT_EQ (update.voiceStates[(size_t) v].osc1Frequency, defaults[(size_t) v].osc1Frequency);
        EXPECT_EQ (update.voiceStates[(size_t) v].dirtCrust, defaults[(size_t) v].dirtCrust);
        EXPECT_EQ (update.voiceStates[(size_t) v].pitchSweepAmount, defaults[(size_t) v].pitchSweepAmount);
    }

    // Serves as reference for steps only. Lengths are checked separately, because preparing raises
    // the short default lanes and they no longer equal this pattern.
    auto expectedPattern = tamzo::makeDefaultPattern();
    for (int l = 0; l < 9; ++l)
    {
        const auto& lane = update.pattern.lanes[(size_t) l];
        EXPECT_EQ (lane.activeLength, 16) << l;  // the 12- and 14-step tom lanes are raised at 4/4
        // Goes through all 56 step slots, not just the 16 within the active length, so slots past
        // the end must hold their defaults too.
        for (int s = 0; s < 56; ++s)
        {
            EXPECT_EQ (lane.steps[(size_t) s].active, expectedPattern.lanes[(size_t) l].steps[(size_t) s].active);
            EXPECT_EQ (lane.steps[(size_t) s].velocity, expectedPattern.lanes[(size_t) l].steps[(size_t) s].velocity);
        }
    }

    EXPECT_EQ (update.kitDynamics.dynamicEnabled, false);
    EXPECT_FLOAT_EQ (update.kitDynamics.dynamicOverallAmount, 0.7f);
    EXPECT_FLOAT_EQ (update.kitDynamics.dynamicWeightCymbalCrash, 0.4f);
    EXPECT_EQ (update.internalTempoBpm, 120.0);
    EXPECT_EQ (update.internalTimeSignatureNumerator, 4);
    EXPECT_EQ (update.internalTimeSignatureDenominator, 4);
    EXPECT_EQ (update.pattern.patternBars, 1);
    EXPECT_EQ (update.presetName, "Live Name");
    EXPECT_EQ (update.presetCategory, "LIVE");
    EXPECT_EQ (update.presetSource, "user");
    EXPECT_EQ (update.sequencerMode, 1);
    EXPECT_FLOAT_EQ (update.masterVolume, 0.33f);
    EXPECT_FLOAT_EQ (update.swing, 0.44f);
}

// Out-of-range root values are treated in two ways. Ranged numbers move to the nearest limit, as
// with tempo 20 becoming 40, while a value outside a fixed set goes to a default, as with
// denominator 16 becoming 4.
TEST_F (StateParseTest, RootScalarsAreClampedAndFallBack)
{
    struct Case
    {
        const char* xml;
        // Returns a plain bool, so a failing case shows no values; the label in what is the only
        // hint to which row failed.
        std::function<bool (const Update&)> holds;
        const char* what;
    };

    // The limits shown are 40 to 240 for tempo, 2 to 12 for the numerator, 1 to 2 for bars and 0
    // to 1 for mode, volume and swing. Denominators 2 and 8 are kept, while 0, 3 and 16 become 4
    // and not the nearest member. A NaN tempo cannot be clamped and takes 120. An explicit
    // patternBars beats bar2Active, which counts only when patternBars is absent. A text attribute
    // that is present but empty is kept as empty; the live name stands in only for an absent one.
    // Exact comparison works because the limits and 133.5 have exact binary forms.
    const Case cases[] = {
        { R"(<PLOVEKState internalTempoBpm="20"/>)", [] (const Update& u) { return u.internalTempoBpm == 40.0; }, "tempo below range" },
        { R"(<PLOVEKState internalTempoBpm="300"/>)", [] (const Update& u) { return u.internalTempoBpm == 240.0; }, "tempo above range" },
        { R"(<PLOVEKState internalTempoBpm="133.5"/>)", [] (const Update& u) { return u.internalTempoBpm == 133.5; }, "tempo in range" },
        { R"(<PLOVEKState internalTempoBpm="nan"/>)", [] (const Update& u) { return u.internalTempoBpm == 120.0; }, "tempo not a number" },
        { R"(<PLOVEKState internalTimeSignatureNumerator="1"/>)", [] (const Update& u) { return u.internalTimeSignatureNumerator == 2; }, "numerator 1" },
        { R"(<PLOVEKState internalTimeSignatureNumerator="13"/>)", [] (const Update& u) { return u.internalTimeSignatureNumerator == 12; }, "numerator 13" },
        { R"(<PLOVEKState internalTimeSignatureDenominator="16"/>)", [] (const Update& u) { return u.internalTimeSignatureDenominator == 4; }, "denominator 16" },
        { R"(<PLOVEKState internalTimeSignatureDenominator="3"/>)", [] (const Update& u) { return u.internalTimeSignatureDenominator == 4; }, "denominator 3" },
        { R"(<PLOVEKState internalTimeSignatureDenominator="0"/>)", [] (const Update& u) { return u.internalTimeSignatureDenominator == 4; }, "denominator 0" },
        { R"(<PLOVEKState internalTimeSignatureDenominator="2"/>)", [] (const Update& u) { return u.internalTimeSignatureDenominator == 2; }, "denominator 2" },
        { R"(<PLOVEKState internalTimeSignatureDenominator="8"/>)", [] (const Update& u) { return u.internalTimeSignatureDenominator == 8; }, "denominator 8" },
        { R"(<PLOVEKState patternBars="3"/>)", [] (const Update& u) { return u.pattern.patternBars == 2; }, "bar count 3" },
        { R"(<PLOVEKState patternBars="0"/>)", [] (const Update& u) { return u.pattern.patternBars == 1; }, "bar count 0" },
        { R"(<PLOVEKState patternBars="1" bar2Active="1"/>)", [] (const Update& u) { return u.pattern.patternBars == 1; }, "bar count wins over bar2Active" },
        { R"(<PLOVEKState bar2Active="true"/>)", [] (const Update& u) { return u.pattern.patternBars == 2; }, "bar2Active alone" },
        { R"(<PLOVEKState bar1Active="0" currentEditBar="1"/>)", [] (const Update& u) { return u.pattern.patternBars == 1; }, "older keys that are not read" },
        { R"(<PLOVEKState sequencerMode="5"/>)", [] (const Update& u) { return u.sequencerMode == 1; }, "mode 5" },
        { R"(<PLOVEKState sequencerMode="-1"/>)", [] (const Update& u) { return u.sequencerMode == 0; }, "mode -1" },
        { R"(<PLOVEKState masterVolume="1.5" swing="-2"/>)", [] (const Update& u) { return u.masterVolume == 1.0f && u.swing == 0.0f; }, "volume and swing" },
        { R"(<PLOVEKState presetName="" presetSource=""/>)", [] (const Update& u) { return u.presetName.isEmpty() && u.presetSource.isEmpty(); }, "present empty texts win" },
        { R"(<PLOVEKState dynamicEnabled="1" dynamicWeightKick="7" dynamicWeightClap="-1"/>)",
          [] (const Update& u) { return u.kitDynamics.dynamicEnabled && u.kitDynamics.dynamicWeightKick == 1.0f
                                        && u.kitDynamics.dynamicWeightClap == 0.0f && u.kitDynamics.dynamicWeightToms == 0.95f; },
          "kit dynamics" },
    };

    // Each row gets its own Update, so the order of rows does not matter, and a failing row does
    // not stop the ones after it.
    for (const auto& c : cases)
        EXPECT_TRUE (c.holds (prepare (c.xml))) << c.what;
}

// The same attribute can have a different outcome depending on the voice index, so many rows come
// in pairs that give one setting to two voices.
TEST_F (StateParseTest, VoiceValuesAreClampedAndEnumerationsKeptInTheirSets)
{
    struct Case
    {
        const char* xml;
        std::function<bool (const Update&)> holds;
        const char* what;
    };

    // The return type is spelled out to hand back a reference; a lambda with a deduced type would
    // copy the whole voice state.
    const auto voice = [] (const Update& u, int v) -> const tamzo::DrumVoiceState& { return u.voiceStates[(size_t) v]; };

    // Index 0 is the kick, 1 the snare and 4 the clap. Metal is zeroed on the kick and fuzz on the
    // clap, each leaving the other value alone. On the snare, snareWires and noiseFmAmount end up
    // equal: 0.3 alone fills both, and with 0.3 and 0.6 the noiseFmAmount of 0.6 wins. The kick
    // keeps both apart. A clap without shape values of its own derives them from its waveforms, so
    // 3 and 1 give body 1 and snap 0, while 1 and 2 give body 0 and snap 1.
    const Case cases[] = {
        { R"(<PLOVEKState><Voice index="0" metalAmount="0.7" dirtFuzz="0.5"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 0).metalAmount == 0.0f && voice (u, 0).dirtFuzz == 0.5f; }, "metal on the kick" },
        { R"(<PLOVEKState><Voice index="4" metalAmount="0.7" dirtFuzz="0.5"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 4).metalAmount == 0.7f && voice (u, 4).dirtFuzz == 0.0f; }, "fuzz on the clap" },
        { R"(<PLOVEKState><Voice index="1" snareWires="0.3"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 1).snareWires == 0.3f && voice (u, 1).noiseFmAmount == 0.3f; }, "snare wires alone" },
        { R"(<PLOVEKState><Voice index="1" snareWires="0.3" noiseFmAmount="0.6"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 1).snareWires == 0.6f && voice (u, 1).noiseFmAmount == 0.6f; }, "snare noise FM wins" },
        { R"(<PLOVEKState><Voice index="0" snareWires="0.3" noiseFmAmount="0.6"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 0).snareWires == 0.3f && voice (u, 0).noiseFmAmount == 0.6f; }, "kick keeps both" },
        { R"(<PLOVEKState><Voice index="4" osc1Waveform="3" osc2Waveform="1"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 4).clapBody == 1.0f && voice (u, 4).clapSnap == 0.0f && voice (u, 4).clapSpread == 0.25f; }, "clap shape from waveforms" },
        { R"(<PLOVEKState><Voice index="4" osc1Waveform="1" osc2Waveform="2"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 4).clapBody == 0.0f && voice (u, 4).clapSnap == 1.0f; }, "clap shape, other waveforms" },
        { R"(<PLOVEKState><Voice index="2" filterCutoff="0.2" filterRes="0.7" filterMode="2" ampDecay="0.3" filterRelease="0.9"/></PLOVEKState>)",
          [&] (const Update& u)
          {
              // The text names no snare filter or noise envelope value, so each takes the matching
              // general one: cutoff 0.2 goes to both the oscillator and noise filters, and
              // ampDecay 0.3 becomes the noise decay. The unnamed attack follows too, which is why
              // it is compared with the voice's own ampAdsr.
              const auto& s = voice (u, 2);
              return s.snareOscFilterCutoff == 0.2f && s.snareNoiseFilterCutoff == 0.2f && s.snareOscFilterRes == 0.7f
                     && s.snareNoiseFilterRes == 0.7f && s.snareOscFilterMode == 2 && s.snareNoiseFilterMode == 2
                     && s.noiseAmpAdsr.decay == 0.3f && s.noiseAmpAdsr.attack == s.ampAdsr.attack
                     && s.noiseFilterAdsr.release == 0.9f;
          }, "snare filters and noise envelopes follow" },
        { R"(<PLOVEKState><Voice index="5" pitchSweepAmount="60" contourTarget="2" noiseType="2" osc1Waveform="9" filterMode="-4"/></PLOVEKState>)",
          [&] (const Update& u)
          {
              // A sweep of 60 stops at 48, waveform 9 at 3 and filter mode -4 at 0. contourTarget
              // 2 becomes 0. Noise type 2 drops to 1 on this voice, whereas the snare row below
              // keeps it.
              const auto& s = voice (u, 5);
              return s.pitchSweepAmount == 48.0f && s.contourTarget == 0 && s.noiseType == 1 && s.osc1Waveform == 3 && s.filterMode == 0;
          }, "ranges and sets" },
        { R"(<PLOVEKState><Voice index="1" noiseType="2" contourTarget="1" hardSync="4" dirtPlacement="-1"/></PLOVEKState>)",
          [&] (const Update& u) { const auto& s = voice (u, 1); return s.noiseType == 2 && s.contourTarget == 1 && s.hardSync == 1 && s.dirtPlacement == 0; }, "snare keeps looped noise" },
        { R"(<PLOVEKState><Voice index="-3" osc1Frequency="0.99"/><Voice index="12" osc1Frequency="0.01"/><Voice osc2Frequency="0.5"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 0).osc1Frequency == 0.99f && voice (u, 8).osc1Frequency == 0.01f && voice (u, 0).osc2Frequency == 0.5f; }, "indices clamp, absent is 0" },
        { R"(<PLOVEKState><Voice index="3" masterVolume="abc" masterPan="1e9" punch="nan"/></PLOVEKState>)",
          [&] (const Update& u)
          {
              // Three kinds of bad number end differently: "abc" reads as 0, 1e9 is clamped to 1,
              // and "nan" is replaced by the default for this voice, not by 0.
              const auto defaults = tamzo::makeDefaultVoiceState (3);
              return voice (u, 3).masterVolume == 0.0f && voice (u, 3).masterPan == 1.0f && voice (u, 3).punch == defaults.punch;
          }, "text that is not a number" },
        { R"(<PLOVEKState><Voice index="7" textureFilePath="" useLegacyCymbalDSP="1" chokeEnabled="0"/></PLOVEKState>)",
          [&] (const Update& u) { return voice (u, 7).useLegacyCymbalDSP && ! voice (u, 7).chokeEnabled; }, "bools" },
    };

    // The Update returned by prepare is a temporary that lives until the end of this full
    // expression, so the references the predicates take into it stay valid while they run.
    for (const auto& c : cases)
        EXPECT_TRUE (c.holds (prepare (c.xml))) << c.what;
}

// A repeated index does not start the voice afresh: attributes the later child leaves out keep
// what the earlier one set, apart from follower values.
TEST_F (StateParseTest, DuplicateVoicesMergeWithTheLastOneWinning)
{
    // The second Voice names only filterCutoff. The frequency of 0.1 therefore survives, the
    // cutoff goes from 0.2 to 0.3, and the explicit 0.9 is replaced by 0.3. The Lane between them
    // shows that merging does not need neighbouring children and that lane 2 is separate from
    // voice 2.
    const auto update = prepare (R"(<PLOVEKState>
        <Voice index="2" osc1Frequency="0.1" filterCutoff="0.2" snareOscFilterCutoff="0.9"/>
        <Lane index="2" activeLength="20"/>
        <Voice index="2" filterCutoff="0.3"/>
    </PLOVEKState>)");

    const auto& hat = update.voiceStates[2];
    EXPECT_FLOAT_EQ (hat.osc1Frequency, 0.1f);
    EXPECT_FLOAT_EQ (hat.filterCutoff, 0.3f);
    // The follower default applies again for the second child.
    EXPECT_FLOAT_EQ (hat.snareOscFilterCutoff, 0.3f);
    EXPECT_EQ (update.pattern.lanes[2].activeLength, 20);
}

// Eight entries with indices 0 to 7 mark the older layout, in which index 7 means the crash, now
// slot 8. Voices and lanes are judged separately, so one can be moved while the other is not.
TEST_F (StateParseTest, OlderEightVoiceLayoutPutsItsLastSlotOnTheCrash)
{
    // Builds punch values 0.1 to 0.8 for indices 0 to 7, so each value tells which entry it came
    // from: 0.8 belongs to index 7.
    juce::String eight ("<PLOVEKState>");
    for (int i = 0; i < 8; ++i)
        eight << "<Voice index=\"" << i << "\" punch=\"0." << (i + 1) << "\"/>";
    eight << "<Lane index=\"7\" complexity=\"5\"/></PLOVEKState>";

    const auto update = prepare (tamzo::state::parseStateTree (eight));
    EXPECT_FLOAT_EQ (update.voiceStates[8].punch, 0.8f);
    // Once the last entry has moved to 8, no entry is left for slot 7, which takes its default and
    // not a copy of 0.8.
    EXPECT_FLOAT_EQ (update.voiceStates[7].punch, tamzo::makeDefaultVoiceState (7).punch);
    EXPECT_FLOAT_EQ (update.voiceStates[6].punch, 0.7f);
    // One lane is not the older lane layout: its index 7 stays the third tom.
    EXPECT_EQ (update.pattern.lanes[7].complexity, 5);

    // Also eight voices, but with index 8 present and 6 missing. Counting children alone would
    // mistake this for the older layout and move the 0.9 of index 7.
    juce::String withSlot8 ("<PLOVEKState>");
    for (int i : { 0, 1, 2, 3, 4, 5, 7, 8 })
        withSlot8 << "<Voice index=\"" << i << "\" punch=\"0.9\"/>";
    withSlot8 << "</PLOVEKState>";
    const auto notOlder = prepare (tamzo::state::parseStateTree (withSlot8));
    EXPECT_FLOAT_EQ (notOlder.voiceStates[7].punch, 0.9f);

    // The mirror image: eight lanes are moved, with complexity 7 going from index 7 to 8, while
    // the single voice at index 7 stays where it is.
    juce::String lanes ("<PLOVEKState>");
    for (int i = 0; i < 8; ++i)
        lanes << "<Lane index=\"" << i << "\" complexity=\"" << i << "\"/>";
    lanes << "<Voice index=\"7\" punch=\"0.05\"/></PLOVEKState>";
    const auto olderLanes = prepare (tamzo::state::parseStateTree (lanes));
    EXPECT_EQ (olderLanes.pattern.lanes[8].complexity, 7);
    EXPECT_EQ (olderLanes.pattern.lanes[7].complexity, 0);
    EXPECT_FLOAT_EQ (olderLanes.voiceStates[7].punch, 0.05f);
}

// Numbers far beyond any range, as a damaged or crafted document writes them, read as the nearest
// value and then clamp like any other; an overflowing integer never wraps round to a small one.
TEST_F (StateParseTest, NumbersBeyondEveryRangeReadAsTheirNearestValue)
{
    // A 1 followed by 1018 zeros, written out without an exponent. It is far beyond the largest
    // double, about 1.8e308, so it exercises long digit runs separately from long exponents.
    const auto huge = "1" + juce::String::repeatedString ("0", 1018);
    // Holds the text as a juce::String because one row is joined from huge at run time; a bare
    // pointer would outlive that temporary string.
    struct Case
    {
        juce::String xml;
        std::function<bool (const Update&)> holds;
        const char* what;
    };

    const auto defaults = tamzo::makeDefaultVoiceStates();
    // The integers are picked for what their low bits would give. 4294967296 is 2 to the 32nd and
    // would wrap to 0, turning a flag off or addressing voice 0; 4294967297 would wrap to length 1
    // but must read as 56; -4294967294 would wrap to 2 bars but must read as 1.
    // 18446744073709551616 does the same for 64 bits. A huge negative exponent means a value near
    // zero, so the tempo lands on its lower limit of 40. A leading plus sign is accepted in
    // indices, flags and lengths.
    const Case cases[] = {
        { R"(<PLOVEKState internalTempoBpm="1e999999999999"/>)", [] (const Update& u) { return u.internalTempoBpm == 240.0; }, "long exponent" },
        { R"(<PLOVEKState internalTempoBpm="-1e999999999999"/>)", [] (const Update& u) { return u.internalTempoBpm == 40.0; }, "long exponent, negative" },
        { R"(<PLOVEKState internalTempoBpm="1e-999999999999"/>)", [] (const Update& u) { return u.internalTempoBpm == 40.0; }, "long negative exponent" },
        { "<PLOVEKState internalTempoBpm=\"" + huge + "\"/>", [] (const Update& u) { return u.internalTempoBpm == 240.0; }, "long digit run" },
        { R"(<PLOVEKState><Voice index="0" masterVolume="1e999999999999" masterPan="-1e999999999999"/></PLOVEKState>)",
          [] (const Update& u) { return u.voiceStates[0].masterVolume == 1.0f && u.voiceStates[0].masterPan == 0.0f; }, "voice level" },
        { R"(<PLOVEKState><Voice index="4294967296" masterVolume="0.125"/></PLOVEKState>)",
          [&] (const Update& u) { return u.voiceStates[0].masterVolume == defaults[0].masterVolume; }, "voice index that wraps to 0" },
        { R"(<PLOVEKState><Lane index="0" muted="4294967296"/><Lane index="1" solo="18446744073709551616"/></PLOVEKState>)",
          [] (const Update& u) { return u.pattern.lanes[0].muted && u.pattern.lanes[1].solo; }, "flags that wrap to 0" },
        { R"(<PLOVEKState><Lane index="0" activeLength="4294967297"/></PLOVEKState>)",
          [] (const Update& u) { return u.pattern.lanes[0].activeLength == 56; }, "length that wraps to 1" },
        { R"(<PLOVEKState bar2Active="4294967296"/>)", [] (const Update& u) { return u.pattern.patternBars == 2; }, "bar flag that wraps to 0" },
        { R"(<PLOVEKState patternBars="-4294967294"/>)", [] (const Update& u) { return u.pattern.patternBars == 1; }, "bar count that wraps to 2" },
        { R"(<PLOVEKState><Voice index="+1" chokeEnabled="+1"/><Lane index="+2" muted="+1" activeLength="+12"/></PLOVEKState>)",
          [] (const Update& u) { return u.voiceStates[1].chokeEnabled && u.pattern.lanes[2].muted && u.pattern.lanes[2].activeLength == 12; },
          "numbers written with a plus sign" },
    };

    // The raw pointer stays valid during the call because the String it points into belongs to the
    // table row.
    for (const auto& c : cases)
        EXPECT_TRUE (c.holds (prepare (c.xml.toRawUTF8()))) << c.what;
}

// Lane and step values first go into their ranges, then combinations that contradict each other
// are resolved.
TEST_F (StateParseTest, LanesAndStepsAreClampedAndSettled)
{
    // Step index 60 lands on 55, the last slot, and is stored although the lane is only 12 steps
    // long. The two children for step 4 test repeated steps, and the Note child tests that an
    // unknown tag is passed over.
    const auto update = prepare (R"(<PLOVEKState>
        <Lane index="0" muted="1" solo="1" activeLength="12" volume="2" pan="-1" complexity="12">
            <Step index="60" active="1" velocity="0.4" rollGlueLength="5" rollDivision="12"/>
            <Step index="3" active="1" rollTiming="SWING" rollDivision="16"/>
            <Step index="4" rollTiming="swing"/>
            <Step index="4" active="1"/>
            <Note index="5" active="1"/>
        </Lane>
        <Lane index="1" activeLength="80"/>
    </PLOVEKState>)");

    const auto& lane = update.pattern.lanes[0];
    // With both flags set, solo is kept and mute is dropped.
    EXPECT_TRUE (lane.solo);
    EXPECT_FALSE (lane.muted);
    EXPECT_EQ (lane.activeLength, 12);
    EXPECT_EQ (lane.volume, 1.0f);
    EXPECT_EQ (lane.pan, 0.0f);
    EXPECT_EQ (lane.complexity, 8);
    EXPECT_TRUE (lane.steps[55].active);
    EXPECT_FLOAT_EQ (lane.steps[55].velocity, 0.4f);
    // On the last slot a glue length of 5 is reduced to 1. Division 12 is not accepted and becomes
    // 1, not a neighbouring value, whereas 16 on step 3 is kept.
    EXPECT_EQ (lane.steps[55].rollGlueLength, 1);
    EXPECT_EQ (lane.steps[55].rollDivision, 1);
    // Written as "SWING" in the document, so the timing word is matched without regard to case.
    EXPECT_EQ (lane.steps[3].rollTiming, tamzo::StepData::RollTiming::swing);
    EXPECT_EQ (lane.steps[3].rollDivision, 16);
    // The second child for this step has no rollTiming, and that reads as straight, not as the
    // swing set just before. Unlike ordinary voice attributes, the earlier timing does not survive
    // a repeat.
    EXPECT_EQ (lane.steps[4].rollTiming, tamzo::StepData::RollTiming::straight);
    EXPECT_TRUE (lane.steps[4].active);
    EXPECT_FALSE (lane.steps[5].active);
    EXPECT_EQ (update.pattern.lanes[1].activeLength, 56);
}

// Only the default lanes that stand in for lanes a document leaves out are lengthened to the
// parsed pattern; a lane the document holds keeps its own length.
TEST_F (StateParseTest, LanesLeftOutCoverThePatternAndLanesReadKeepTheirLength)
{
    const auto threeFour = prepare (R"(<PLOVEKState internalTimeSignatureNumerator="3"/>)");
    EXPECT_EQ (threeFour.pattern.lanes[5].activeLength, 12);
    EXPECT_EQ (threeFour.pattern.lanes[6].activeLength, 14);
    EXPECT_EQ (threeFour.pattern.lanes[0].activeLength, 16);

    // Two bars of 7/8 bring all lanes to 56, which is also the limit that an activeLength of 80 is
    // clamped to.
    const auto sevenEightTwoBars = prepare (R"(<PLOVEKState internalTimeSignatureNumerator="7" internalTimeSignatureDenominator="8" patternBars="2"/>)");
    for (const auto& lane : sevenEightTwoBars.pattern.lanes)
        EXPECT_EQ (lane.activeLength, 56);

    // Lane 0 is in the document with length 4 and keeps it, although that is shorter than the bar.
    // The others are absent, and their defaults already cover 6/8.
    const auto sixEight = prepare (R"(<PLOVEKState internalTimeSignatureNumerator="6" internalTimeSignatureDenominator="8"><Lane index="0" activeLength="4"/></PLOVEKState>)");
    EXPECT_EQ (sixEight.pattern.lanes[0].activeLength, 4);
    EXPECT_EQ (sixEight.pattern.lanes[5].activeLength, 12);
    EXPECT_EQ (sixEight.pattern.lanes[6].activeLength, 14);
    EXPECT_EQ (sixEight.pattern.lanes[1].activeLength, 16);

    // A lane without a length of its own is lengthened like a lane left out.
    const auto twoBars = prepare (R"(<PLOVEKState patternBars="2"><Lane index="5" volume="0.3"/><Lane index="6" activeLength="0"/></PLOVEKState>)");
    // What matters is whether activeLength is present, not whether the lane is. Lane 5 has only a
    // volume and goes from 12 to 32, two bars of 16 steps. Lane 6 states 0, which counts as a
    // length of its own: it is clamped to 1 and not raised to 32.
    EXPECT_EQ (twoBars.pattern.lanes[5].activeLength, 32);
    EXPECT_EQ (twoBars.pattern.lanes[6].activeLength, 1);
    EXPECT_EQ (twoBars.pattern.lanes[0].activeLength, 32);
}

// Voices, steps and kit dynamics must not pick up live edits, or loading a partial document would
// depend on what was open before.
TEST_F (StateParseTest, PartialTreesTakeDefaultsNotTheLiveState)
{
    {
        // The inner scope frees the lock before prepare runs. Each value written differs from its
        // default, so a leak from the live state would show.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->voiceStates[3].osc1Frequency = 0.01f;
        processor->pattern.lanes[0].steps[1].active = true;
        processor->kitDynamics.dynamicWeightKick = 0.1f;
    }

    // The child with index 3 is a DrumRef, not a Voice, so voice 3 still gets its default.
    const auto kit = prepare (R"(<PLOVEKState dynamicEnabled="1"><Voice index="0" punch="0.9"/><DrumRef index="3"/></PLOVEKState>)");
    EXPECT_FLOAT_EQ (kit.voiceStates[3].osc1Frequency, tamzo::makeDefaultVoiceState (3).osc1Frequency);
    EXPECT_FALSE (kit.pattern.lanes[0].steps[1].active);
    // Step 0 is on in the default pattern. Together with step 1 being off, this shows that the
    // default lane was used and not an empty one.
    EXPECT_TRUE (kit.pattern.lanes[0].steps[0].active);
    // One dynamics attribute in the document does not make the rest come from the live kit: the
    // weight is the default 1.0, not 0.1.
    EXPECT_FLOAT_EQ (kit.kitDynamics.dynamicWeightKick, 1.0f);
    EXPECT_FLOAT_EQ (kit.voiceStates[0].punch, 0.9f);
}

// A snapshot in memory holds typed values, while one parsed from XML holds its properties as
// strings. Both must lead to the same update.
TEST_F (StateParseTest, TreeFromTextReadsLikeTheTreeInMemory)
{
    {
        // Changes at least one value in each layer of the state, voices, steps and root, so that
        // the round trip is not tested on defaults alone.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->voiceStates[1].filterCutoff = 0.123f;
        processor->voiceStates[4].clapSpread = 0.77f;
        processor->pattern.lanes[3].steps[9].active = true;
        processor->pattern.lanes[3].steps[9].rollDivision = 6;
        processor->pattern.lanes[3].steps[9].rollTiming = tamzo::StepData::RollTiming::swing;
        processor->internalTempoBpm = 101.25;
    }
    // Capture takes the clap's spread from its host parameter, so that follows the state first.
    processor->syncAutomationParametersFromState (false);

    const auto tree = processor->captureCurrentStateSnapshot();
    const auto text = tree.createXml()->toString();
    const auto fromMemory = prepare (tree);
    const auto fromText = prepare (tamzo::state::parseStateTree (text));

    // Parsing and writing again must give the identical text, so no number may be reformatted or
    // rounded on the way.
    const auto a = tamzo::state::parseStateTree (text).createXml()->toString();
    EXPECT_EQ (a, text);

    EXPECT_FLOAT_EQ (fromText.voiceStates[1].filterCutoff, 0.123f);
    EXPECT_FLOAT_EQ (fromText.voiceStates[4].clapSpread, 0.77f);
    EXPECT_EQ (fromText.pattern.lanes[3].steps[9].rollDivision, 6);
    EXPECT_EQ (fromText.pattern.lanes[3].steps[9].rollTiming, tamzo::StepData::RollTiming::swing);
    EXPECT_EQ (fromText.internalTempoBpm, 101.25);
    // Compares bytes and not values, so the text must carry enough digits to restore each envelope
    // float bit for bit.
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ (std::memcmp (&fromText.voiceStates[(size_t) v].ampAdsr, &fromMemory.voiceStates[(size_t) v].ampAdsr,
                                sizeof (tamzo::AdsrSettings)), 0);
}

// Naming a texture and loading it are separate outcomes: the voice state keeps the path as
// written, while the texture slot is filled only after a successful decode.
TEST_F (StateParseTest, TexturesLoadOnlyWhenTheFileDecodes)
{
    const auto folder = home.folder().getChildFile ("sounds");
    const auto good = tamzo::test::writeTestWav (folder.getChildFile ("good.wav"), 1, 500);
    const auto stereo = tamzo::test::writeTestWav (folder.getChildFile ("wide.wav"), 2, 300);
    // Has the right extension but no audio inside, so a check of the name alone would let it
    // through. The directory below does the same for a check that the path exists.
    const auto fake = folder.getChildFile ("fake.wav");
    fake.replaceWithText ("not audio at all");
    const auto directory = folder.getChildFile ("folder.wav");
    directory.createDirectory();

    // The path becomes part of an XML attribute, where a bare ampersand would make the document
    // malformed.
    const auto quote = [] (const juce::File& f) { return juce::String (f.getFullPathName()).replace ("&", "&amp;"); };
    // Voices 0, 1 and 5 get the unreadable paths, 6 a good path padded with spaces, 7 a stereo
    // file, and 4 a good file on a voice that takes no texture.
    const auto xml = "<PLOVEKState>"
                     "<Voice index=\"0\" textureAmount=\"0.5\" textureFilePath=\"" + quote (folder.getChildFile ("missing.wav")) + "\"/>"
                     "<Voice index=\"1\" textureAmount=\"0.5\" textureFilePath=\"" + quote (fake) + "\"/>"
                     "<Voice index=\"5\" textureAmount=\"0.5\" textureFilePath=\"" + quote (directory) + "\"/>"
                     "<Voice index=\"6\" textureAmount=\"0.6\" textureFilePath=\"  " + quote (good) + " \"/>"
                     "<Voice index=\"7\" textureAmount=\"0.7\" textureFilePath=\"" + quote (stereo) + "\"/>"
                     "<Voice index=\"4\" textureAmount=\"0.4\" textureFilePath=\"" + quote (good) + "\"/>"
                     "</PLOVEKState>";

    const auto update = prepare (tamzo::state::parseStateTree (xml));

    // A texture that cannot be read keeps its path and amount; only its slot stays empty.
    const juce::File unreadable[] = { folder.getChildFile ("missing.wav"), fake, directory };
    const int unreadableVoices[] = { 0, 1, 5 };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto v = (size_t) unreadableVoices[i];
        EXPECT_EQ (update.voiceStates[v].textureFilePath, unreadable[i].getFullPathName()) << v;
        EXPECT_FLOAT_EQ (update.voiceStates[v].textureAmount, 0.5f) << v;
        EXPECT_EQ (update.textures[v].buffer, nullptr) << v;
        EXPECT_EQ (update.textures[v].sampleRate, 0.0) << v;
    }

    // The spaces stay in the voice state but are trimmed for loading, so the slot records the
    // clean path that was opened.
    EXPECT_EQ (update.voiceStates[6].textureFilePath, "  " + good.getFullPathName() + " ");
    EXPECT_FLOAT_EQ (update.voiceStates[6].textureAmount, 0.6f);
    // Fatal on purpose, since the next lines dereference the buffer.
    ASSERT_NE (update.textures[6].buffer, nullptr);
    EXPECT_EQ (update.textures[6].buffer->getNumChannels(), 1);
    EXPECT_EQ (update.textures[6].buffer->getNumSamples(), 500);
    EXPECT_EQ (update.textures[6].sampleRate, 44100.0);
    EXPECT_EQ (update.textures[6].path, good.getFullPathName());

    // Both channels are kept; a stereo file is not mixed down to mono.
    ASSERT_NE (update.textures[7].buffer, nullptr);
    EXPECT_EQ (update.textures[7].buffer->getNumChannels(), 2);

    // The clap has no texture: its path stays as written and nothing is loaded.
    EXPECT_EQ (update.voiceStates[4].textureFilePath, good.getFullPathName());
    EXPECT_FLOAT_EQ (update.voiceStates[4].textureAmount, 0.4f);
    EXPECT_EQ (update.textures[4].buffer, nullptr);
}

// The file exists and is good, so the empty slot can only come from the absent library. Preparing
// must still succeed.
TEST_F (StateParseTest, WithoutAPresetLibraryTexturesStayNamedButLoadNothing)
{
    const auto good = tamzo::test::writeTestWav (home.folder().getChildFile ("good.wav"), 1, 100);
    // Built by hand, so the index and amount arrive as real numbers and not as strings from XML.
    juce::ValueTree tree ("PLOVEKState");
    juce::ValueTree kick ("Voice");
    kick.setProperty ("index", 0, nullptr);
    kick.setProperty ("textureFilePath", good.getFullPathName(), nullptr);
    kick.setProperty ("textureAmount", 0.5, nullptr);
    tree.appendChild (kick, nullptr);

    // The local variable keeps the manager alive while the processor is without it.
    auto library = std::move (processor->presetManager);
    Update update;
    const auto result = processor->prepareStateUpdate (tree, update);
    // Put back before any check runs, so the processor is complete again whatever the outcome.
    processor->presetManager = std::move (library);

    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (update.voiceStates[0].textureFilePath, good.getFullPathName());
    EXPECT_FLOAT_EQ (update.voiceStates[0].textureAmount, 0.5f);
    EXPECT_EQ (update.textures[0].buffer, nullptr);
}
} // namespace
