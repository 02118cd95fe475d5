/*
 * Checks both directions between the host parameters and the processor's live state. Applying a
 * binding writes its parameter into a state field; reading a binding, or syncing, turns the field
 * back into a normalised parameter value. The fixture holds one processor and a list of its state
 * fields, and the tests edit or read that state under stateLock, run one direction, and compare
 * the result with values worked out separately in the helper functions. Sync functions are called
 * with the lock released, because they can call the host. The last tests go through whole audio
 * blocks, finally with several threads at once.
 */
#include "parameters/BindingTestSupport.h"
#include "parameters/ParameterNotification.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <set>

using namespace tamzo::test;

namespace
{
class AutomationBindingsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        // Several tests rely on values they never set, such as the 0.1 amp release of voice 6 or
        // the first kick step being on, so each test must start from this state.
        resetToConstructorState (*processor);
        fields = enumerateLiveStateFields (*processor);
    }

    const LiveStateField& field (const std::string& key) const
    {
        // The key must be one of the enumerated fields, because the search result is dereferenced
        // directly.
        return *std::find_if (fields.begin(), fields.end(), [&] (const auto& f) { return f.key == key; });
    }

    juce::RangedAudioParameter& parameter (size_t index) const
    {
        // The binding's parameter pointer is cast because the tests need getParameterID and
        // convertTo0to1, which belong to RangedAudioParameter. The index must lie within
        // automationBindings.
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->automationBindings[index].parameter);
    }

    size_t indexOf (const juce::String& id) const
    {
        // Searches linearly and compares ids exactly, including case. An unknown id records a
        // failure but does not stop the test, which then goes on with index 0, the sequencer mode.
        for (size_t i = 0; i < processor->automationBindings.size(); ++i)
            if (parameter (i).getParameterID() == id)
                return i;
        ADD_FAILURE() << "no parameter " << id;
        return 0;
    }

    // Sets the parameter silently and applies its binding under the lock, as the audio
    // callback does with a marked binding.
    void setAndApply (size_t index, float normalised)
    {
        // Plain setValue informs no listener, so no binding gets marked and the explicit apply
        // below is the only way the value reaches the state.
        parameter (index).setValue (normalised);
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->automationBindings[index].applyToState();
    }

    void setAndApply (const juce::String& id, float normalised) { setAndApply (indexOf (id), normalised); }

    float read (size_t index) const
    {
        // Asks the binding which normalised value the current field stands for. The parameter
        // itself may hold something else at this moment, which is what lets the tests check
        // reading apart from syncing.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->automationBindings[index].readFromState();
    }

    float read (const juce::String& id) const { return read (indexOf (id)); }

    void edit (const std::function<void (PLOVEKAudioProcessor&)>& change)
    {
        // juce::SpinLock is not re-entrant, so a change passed in here must not call read() or
        // setAndApply(): the thread would wait for itself forever.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        change (*processor);
    }

    std::vector<float> parameterValues() const
    {
        // Values are in binding order, so a position in this vector is also a binding index. The
        // tests use it that way when they look up baselineValues[e.index].
        std::vector<float> values;
        for (auto& b : processor->automationBindings)
            values.push_back (b.parameter->getValue());
        return values;
    }

    std::unique_ptr<PLOVEKAudioProcessor> processor;
    // The entries read and write the state of the processor above, so the list is filled after
    // that processor exists and, being declared later, is destroyed before it.
    std::vector<LiveStateField> fields;
};

//==============================================================================
// The field value the state must hold after the binding applied its parameter.
double expectedFieldAfterApply (const ExpectedBinding& e)
{
    // Works from the parameter's own plain value rather than from the binding's read function. If
    // it used the binding, the same mistake in both directions would cancel out and go unnoticed.
    switch (e.kind)
    {
        case ParameterKind::floating:
            return dynamic_cast<juce::AudioParameterFloat*> (e.parameter)->get();

        case ParameterKind::choice:
        {
            const auto index = dynamic_cast<juce::AudioParameterChoice*> (e.parameter)->getIndex();
            // Choice index 0 means a length of one step, so index 15 must be stored as length 16.
            if (e.suffix == "Lane Length")
                return index + 1;
            // The list has three entries, but only voices 1 and 4 may store index 2. On the other
            // voices the last entry is stored as 1.
            if (e.suffix == "Noise Type")
                return std::min (index, (e.voiceOrLane == 1 || e.voiceOrLane == 4) ? 2 : 1);
            return index;
        }

        case ParameterKind::boolean:
        {
            const bool on = dynamic_cast<juce::AudioParameterBool*> (e.parameter)->get();
            // The field runs opposite to the switch: on is stored as 0 and off as 1.
            if (e.suffix == "Hard Sync")
                return on ? 0.0 : 1.0;
            return on ? 1.0 : 0.0;
        }
    }
    return 0.0;
}

float targetAwayFrom (const ExpectedBinding& e)
{
    // The target must differ enough to change the stored field. A float moves by at least 0.4, for
    // example from 0.5 to 0.1; a choice goes to the first entry, or to the last if it is already
    // on the first.
    const auto current = e.parameter->getValue();
    switch (e.kind)
    {
        case ParameterKind::floating: return current >= 0.5f ? 0.1f : 0.9f;
        case ParameterKind::choice:   return current > 0.0f ? 0.0f : 1.0f;
        case ParameterKind::boolean:  return current >= 0.5f ? 0.0f : 1.0f;
    }
    return 0.0f;
}

TEST_F (AutomationBindingsTest, EveryBindingAppliesToExactlyItsOwnField)
{
    const auto bindings = describeAllBindings (*processor);
    // The total is 6 global, 514 voice, 54 lane and 1512 step parameters. Checking it first keeps
    // the loop from passing on a short list.
    ASSERT_EQ (bindings.size(), 2086u);
    const auto baseline = LiveStateCopy::take (*processor);
    const auto baselineValues = parameterValues();

    for (const auto& e : bindings)
    {
        SCOPED_TRACE (e.parameter->getName (100).toStdString() + " -> " + e.fieldKey);

        // The whole state is read before and after one apply, so a binding that writes to a wrong
        // or additional field shows up in the difference, not only one that misses its own field.
        const auto before = readLiveStateFields (fields);
        setAndApply (e.index, targetAwayFrom (e));
        const auto after = readLiveStateFields (fields);

        std::vector<std::string> expected { e.fieldKey };
        // The snare's noise FM binding writes a second field. It is the one exception this test
        // allows to the rule of one field per binding.
        if (e.fieldKey == "voice1.noiseFmAmount")
            expected.push_back ("voice1.snareWires");
        // Both key lists are sorted, so the comparison does not depend on the order in which
        // differences were found.
        std::sort (expected.begin(), expected.end());

        auto changed = changedKeys (fields, before, after);
        std::sort (changed.begin(), changed.end());
        EXPECT_EQ (changed, expected);
        EXPECT_DOUBLE_EQ (field (e.fieldKey).get(), expectedFieldAfterApply (e));

        // State and parameter both go back before the next binding. If a lane's mute stayed on,
        // switching on its solo next would also clear the mute, and the test would see two changed
        // fields instead of one.
        baseline.restore (*processor);
        e.parameter->setValue (baselineValues[e.index]);
    }
}

// A new value for a field that its parameter can show and that differs from the current one.
double changedFieldValue (const ExpectedBinding& e, double current)
{
    // Both candidates are whole numbers inside the 40 to 240 range, so snapping to whole beats
    // leaves them as they are.
    if (e.fieldKey == "internalTempoBpm")
        return current == 200.0 ? 100.0 : 200.0;
    // This range runs from 0 to 48, so the general 0.9 and 0.1 would be tiny moves. A current
    // value of 36 becomes 10.
    if (e.suffix == "Pitch Sweep Amount")
        return current < 24.0 ? 40.0 : 10.0;
    // The field holds the length itself, not the choice index, so the new value has to lie between
    // 1 and 56. A length of 16 becomes 40.
    if (e.suffix == "Lane Length")
        return current == 40.0 ? 20.0 : 40.0;

    switch (e.kind)
    {
        case ParameterKind::floating: return current < 0.5 ? 0.9 : 0.1;
        case ParameterKind::boolean:  return current != 0.0 ? 0.0 : 1.0;
        case ParameterKind::choice:
        {
            // Noise Type stops at 1 because that index can be stored on every voice, while 2 is
            // kept only by voices 1 and 4.
            const auto highest = e.suffix == "Noise Type" ? 1 : dynamic_cast<juce::AudioParameterChoice*> (e.parameter)->choices.size() - 1;
            return current == 0.0 ? highest : 0.0;
        }
    }
    return 0.0;
}

float expectedParameterValue (const ExpectedBinding& e, double fieldValue)
{
    switch (e.kind)
    {
        // Goes the opposite way to expectedFieldAfterApply: from a plain field value to the 0 to 1
        // scale of the parameter. A tempo of 200 in the range 40 to 240 gives 0.8.
        case ParameterKind::floating: return e.parameter->convertTo0to1 ((float) fieldValue);
        case ParameterKind::boolean:
            return (e.suffix == "Hard Sync" ? fieldValue == 0.0 : fieldValue != 0.0) ? 1.0f : 0.0f;
        case ParameterKind::choice:
            // A length of 40 is choice index 39 of 0 to 55, so the parameter must show 39/55,
            // about 0.709.
            if (e.suffix == "Lane Length")
                return (float) (fieldValue - 1.0) / 55.0f;
            // An index is spread evenly over the list: index 1 of three entries gives 0.5, index 1
            // of two gives 1.0.
            return (float) fieldValue / (float) (dynamic_cast<juce::AudioParameterChoice*> (e.parameter)->choices.size() - 1);
    }
    return 0.0f;
}

TEST_F (AutomationBindingsTest, EditingEveryFieldMovesExactlyItsOwnParameter)
{
    const auto bindings = describeAllBindings (*processor);
    const auto baselineValues = parameterValues();

    for (const auto& e : bindings)
    {
        SCOPED_TRACE (e.fieldKey + " -> " + e.parameter->getName (100).toStdString());
        const auto& f = field (e.fieldKey);
        const auto oldValue = f.get();
        const auto newValue = changedFieldValue (e, oldValue);

        // Writes the field directly instead of applying a binding, so side effects such as mute
        // clearing solo do not come into play and one field alone changes.
        edit ([&] (PLOVEKAudioProcessor&) { f.set (newValue); });
        processor->syncAutomationParametersFromState (false);
        const auto after = parameterValues();

        std::vector<size_t> moved;
        // The comparison is exact on purpose. It works only when all other parameters already
        // agree with the state, so that a full sync leaves them untouched down to the last bit.
        for (size_t i = 0; i < after.size(); ++i)
            if (baselineValues[i] != after[i])
                moved.push_back (i);

        // Stops at the first mismatch, because returning here skips the restore below and later
        // iterations would report the leftovers.
        ASSERT_EQ (moved, std::vector<size_t> { e.index });
        EXPECT_NEAR (after[e.index], expectedParameterValue (e, newValue), 1.0e-6f);

        edit ([&] (PLOVEKAudioProcessor&) { f.set (oldValue); });
        e.parameter->setValue (baselineValues[e.index]);
    }
}

TEST_F (AutomationBindingsTest, FieldsWithoutParametersMoveNothing)
{
    HostRecorder host (*processor);
    const auto before = parameterValues();

    edit ([] (PLOVEKAudioProcessor& p)
    {
        // The snare's noise FM binding writes snareWires but does not read it back, so changing
        // this field alone must not move that parameter.
        p.voiceStates[1].snareWires = 0.9f;
        p.voiceStates[0].textureFilePath = "kick.wav";
        p.kitDynamics.dynamicWeightToms = 0.1f;
        p.internalTimeSignatureNumerator = 7;
        p.internalTimeSignatureDenominator = 8;
        p.pattern.patternBars = 2;
        p.pattern.lanes[3].steps[4].rollGlueLength = 2;
        p.pattern.lanes[3].steps[4].rollDivision = 3;
        p.pattern.lanes[3].steps[4].rollTiming = tamzo::StepData::RollTiming::swing;
    });
    // Uses the notifying form, so a stray push would show in the recorder as well as in the
    // values.
    processor->syncAutomationParametersFromState (true);

    EXPECT_EQ (parameterValues(), before);
    EXPECT_TRUE (host.changes.empty());
}

//==============================================================================
TEST_F (AutomationBindingsTest, HardSyncIsInverted)
{
    setAndApply ("kickHardSync", 1.0f);
    EXPECT_EQ (processor->voiceStates[0].hardSync, 0);
    setAndApply ("kickHardSync", 0.0f);
    EXPECT_EQ (processor->voiceStates[0].hardSync, 1);

    // The reverse direction is checked as well: if only one side inverted, a sync followed by an
    // apply would flip the switch.
    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[2].hardSync = 1; });
    EXPECT_EQ (read ("hHHardSync"), 0.0f);
    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[2].hardSync = 0; });
    EXPECT_EQ (read ("hHHardSync"), 1.0f);
}

TEST_F (AutomationBindingsTest, QuantizeSwitchesWriteOneOrZero)
{
    setAndApply ("tom1OSC1Quantize", 0.0f);
    EXPECT_EQ (processor->voiceStates[5].osc1Quant, 0);
    // A switch counts as on from 0.5 upwards, and the field gets exactly 1, not the raw 0.7.
    setAndApply ("tom1OSC1Quantize", 0.7f);
    EXPECT_EQ (processor->voiceStates[5].osc1Quant, 1);

    // Any non-zero field reads as on, so 5 gives 1.0.
    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[5].osc2Quant = 5; });
    EXPECT_EQ (read ("tom1OSC2Quantize"), 1.0f);
}

TEST_F (AutomationBindingsTest, LoopedNoiseOnlyForSnareAndClap)
{
    // The number is what must be stored when the parameter is set to its last entry, index 2: only
    // snare and clap keep the 2.
    const std::pair<const char*, int> cases[] {
        { "kickNoiseType", 1 }, { "snareNoiseType", 2 }, { "hHNoiseType", 1 }, { "clapNoiseType", 2 }, { "crashNoiseType", 1 },
    };
    for (const auto& [id, stored] : cases)
    {
        setAndApply (id, 1.0f);
        const auto voice = (size_t) describeAllBindings (*processor)[indexOf (id)].voiceOrLane;
        EXPECT_EQ (processor->voiceStates[voice].noiseType, stored) << id;
    }

    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[1].noiseType = 1; });
    EXPECT_FLOAT_EQ (read ("snareNoiseType"), 0.5f);
}

TEST_F (AutomationBindingsTest, SnareNoiseFmAlsoDrivesTheWires)
{
    // A marker value for the kick. It differs from the 0.3 applied below, so a write to the wires
    // of the wrong voice would be seen.
    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[0].snareWires = 0.11f; });

    setAndApply ("snareNoiseFM", 0.3f);
    EXPECT_FLOAT_EQ (processor->voiceStates[1].noiseFmAmount, 0.3f);
    EXPECT_FLOAT_EQ (processor->voiceStates[1].snareWires, 0.3f);

    setAndApply ("kickNoiseFM", 0.3f);
    EXPECT_FLOAT_EQ (processor->voiceStates[0].noiseFmAmount, 0.3f);
    EXPECT_FLOAT_EQ (processor->voiceStates[0].snareWires, 0.11f);
}

TEST_F (AutomationBindingsTest, TwoWayChoicesStoreZeroOrOne)
{
    for (const char* id : { "kickContourTarget", "kickDirtPlacement", "sequencerMode" })
    {
        setAndApply (id, 1.0f);
        EXPECT_EQ (field (describeAllBindings (*processor)[indexOf (id)].fieldKey).get(), 1.0) << id;
        setAndApply (id, 0.0f);
        EXPECT_EQ (field (describeAllBindings (*processor)[indexOf (id)].fieldKey).get(), 0.0) << id;
    }
}

TEST_F (AutomationBindingsTest, ChoicesReadTheirIndexClampedToTheList)
{
    // Index 7 lies above the three entries and reads as the last, 1.0; -3 lies below and reads as
    // the first, 0.0. The value handed to the parameter therefore stays within 0 to 1.
    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[0].filterMode = 7; p.voiceStates[1].filterMode = -3; });
    EXPECT_EQ (read ("kickFilterMode"), 1.0f);
    EXPECT_EQ (read ("snareFilterMode"), 0.0f);
}

TEST_F (AutomationBindingsTest, GlobalFloatsAreClampedAndTempoIsSnappedToWholeBeats)
{
    edit ([] (PLOVEKAudioProcessor& p) { p.internalTempoBpm = 120.5; });
    const auto tempo = processor->internalTempoBindingIndex;
    // 120.5 rounds up to 121, which is (121 - 40) / 200 = 0.405 on the parameter's scale.
    EXPECT_FLOAT_EQ (read (tempo), parameter (tempo).convertTo0to1 (121.0f));

    // The sync moves the snapped tempo into the parameter, and the apply below then writes it back
    // to the state. The lock is taken by hand because setAndApply would overwrite the value just
    // synced.
    processor->syncAutomationBindingRangeFromState ({ tempo, 1 });
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    processor->automationBindings[tempo].applyToState();
    EXPECT_EQ (processor->internalTempoBpm, 121.0);
}

TEST_F (AutomationBindingsTest, LaneLengthReadsItsIndexClamped)
{
    const auto kick = processor->laneLengthBindingIndex[0];
    // Length 16 is index 15 of 55. Lengths 0 and 60 would be indices -1 and 59, which are held at
    // 0 and 55 and so read as 0.0 and 1.0.
    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[0].activeLength = 16; });
    EXPECT_FLOAT_EQ (read (kick), 15.0f / 55.0f);
    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[0].activeLength = 0; });
    EXPECT_EQ (read (kick), 0.0f);
    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[0].activeLength = 60; });
    EXPECT_EQ (read (kick), 1.0f);

    setAndApply (kick, 15.0f / 55.0f);
    EXPECT_EQ (processor->pattern.lanes[0].activeLength, 16);
}


TEST_F (AutomationBindingsTest, LaneLengthResettlesRollRegionsOfAllLanesOnTheCurrentBarGrid)
{
    struct Case
    {
        int numerator, denominator, stepsPerBar;
    };
    // A region of four starting two steps before the bar line must be cut to two.
    for (const auto c : { Case { 4, 4, 16 }, Case { 6, 8, 12 }, Case { 7, 8, 28 }, Case { 9, 4, 28 } })
    {
        SCOPED_TRACE (std::to_string (c.numerator) + "/" + std::to_string (c.denominator));
        // Steps count from zero, so the probe is step 14 for 16 steps per bar, step 10 for 12, and
        // step 26 for 28.
        const auto probeStep = (size_t) c.stepsPerBar - 2;
        edit ([&] (PLOVEKAudioProcessor& p)
        {
            p.internalTimeSignatureNumerator = c.numerator;
            p.internalTimeSignatureDenominator = c.denominator;
            // Two bars and 56 active steps put the first bar line inside the lane in each of the
            // cases, even with 28 steps per bar.
            p.pattern.patternBars = 2;
            p.pattern.lanes[3].activeLength = 56;
            p.pattern.lanes[3].steps[probeStep].rollGlueLength = 4;
            // The control region covers steps 1 to 4 and never reaches a bar line, so it must keep
            // its length of four.
            p.pattern.lanes[3].steps[1].rollGlueLength = 4;
        });

        // The length of lane 0 is applied while the regions sit in lane 3, which shows that the
        // pass is not limited to the lane being changed.
        setAndApply (processor->laneLengthBindingIndex[0], 15.0f / 55.0f);

        EXPECT_EQ (processor->pattern.lanes[0].activeLength, 16);
        EXPECT_EQ (processor->pattern.lanes[3].steps[probeStep].rollGlueLength, 2);
        EXPECT_EQ (processor->pattern.lanes[3].steps[1].rollGlueLength, 4);

        // Shrinks the probe region so that it plays no part in the next case, where the probe may
        // sit on another step.
        edit ([&] (PLOVEKAudioProcessor& p) { p.pattern.lanes[3].steps[probeStep].rollGlueLength = 1; });
    }
}

TEST_F (AutomationBindingsTest, MuteAndSoloExcludeEachOther)
{
    // A lane's parameters follow one another as length, complexity, mute, solo, volume and pan, so
    // mute is two after the length and solo three.
    const auto mute = processor->laneLengthBindingIndex[2] + 2;
    const auto solo = mute + 1;
    auto& lane = processor->pattern.lanes[2];

    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[2].solo = true; });
    setAndApply (mute, 1.0f);
    EXPECT_TRUE (lane.muted);
    EXPECT_FALSE (lane.solo);

    // Sets both flags directly, a combination that switching on through the bindings does not
    // leave behind. Switching one off must not touch the other; only switching on clears its
    // partner.
    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[2].solo = true; });
    setAndApply (mute, 0.0f);
    EXPECT_FALSE (lane.muted);
    EXPECT_TRUE (lane.solo);

    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[2].muted = true; p.pattern.lanes[2].solo = false; });
    setAndApply (solo, 1.0f);
    EXPECT_TRUE (lane.solo);
    EXPECT_FALSE (lane.muted);

    edit ([] (PLOVEKAudioProcessor& p) { p.pattern.lanes[2].muted = true; });
    setAndApply (solo, 0.0f);
    EXPECT_FALSE (lane.solo);
    EXPECT_TRUE (lane.muted);
}

TEST_F (AutomationBindingsTest, FullApplyPassLeavesSoloWhenBothAreOn)
{
    // Solo comes one index after mute, so in a pass by index solo is applied last and its
    // switching on clears the mute. Another order would leave mute on instead.
    const auto mute = processor->laneLengthBindingIndex[6] + 2;
    parameter (mute).setValue (1.0f);
    parameter (mute + 1).setValue (1.0f);
    parameter (processor->swingBindingIndex).setValue (0.4f);

    processor->applyAllAutomationBindingsToState();

    EXPECT_FALSE (processor->pattern.lanes[6].muted);
    EXPECT_TRUE (processor->pattern.lanes[6].solo);
    EXPECT_FLOAT_EQ (processor->swing, 0.4f);
}

TEST_F (AutomationBindingsTest, EnvelopeRowsBindTheirOwnEnvelope)
{
    setAndApply ("tom2NoiseAmpRelease", 0.9f);
    setAndApply ("tom2FilterAttack", 0.6f);
    const auto& voice = processor->voiceStates[6];
    EXPECT_FLOAT_EQ (voice.noiseAmpAdsr.release, 0.9f);
    EXPECT_FLOAT_EQ (voice.filterAdsr.attack, 0.6f);
    // These two were not set. They must keep their constructor values, or a row would be writing
    // to the envelope next to its own.
    EXPECT_FLOAT_EQ (voice.ampAdsr.release, 0.1f);
    EXPECT_FLOAT_EQ (voice.noiseFilterAdsr.attack, 0.0f);
}

//==============================================================================
TEST_F (AutomationBindingsTest, RangeSyncPushesOnlyWhatDiffersInsideGestures)
{
    HostRecorder host (*processor);
    const auto range = processor->voiceBindingRanges[1];

    // State and parameters agree at this point, so not even an empty gesture may be sent.
    processor->syncAutomationBindingRangeFromState (range);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_TRUE (host.gestureBegins.empty());

    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[1].filterCutoff = 0.2f; p.voiceStates[1].punch = 0.9f; });
    processor->syncAutomationBindingRangeFromState (range);

    // The pushes follow binding order, with cutoff before punch, whatever order the fields were
    // edited in.
    const std::vector<int> expected { (int) indexOf ("snareFilterCutoff"), (int) indexOf ("snarePunch") };
    EXPECT_EQ (host.gestureBegins, expected);
    EXPECT_EQ (host.gestureEnds, expected);
    ASSERT_EQ (host.changes.size(), 2u);
    EXPECT_FLOAT_EQ (host.changes[0].second, 0.2f);
    EXPECT_FLOAT_EQ (host.changes[1].second, 0.9f);
    // A host callback that came back to read the state would wait forever on a lock its own thread
    // already holds.
    EXPECT_EQ (host.callbacksWithStateLockHeld, 0);
}

TEST_F (AutomationBindingsTest, RangeSyncIgnoresEmptyOutOfBoundsAndOversizedRanges)
{
    HostRecorder host (*processor);
    // Makes step pitches differ in every lane, so that silence afterwards means a range was
    // refused, not that there was nothing to push.
    edit ([] (PLOVEKAudioProcessor& p)
    {
        for (auto& lane : p.pattern.lanes)
            for (auto& step : lane.steps)
                step.pitch = 0.1f;
    });

    const auto n = processor->automationBindings.size();
    processor->syncAutomationBindingRangeFromState ({ 600, 0 });
    processor->syncAutomationBindingRangeFromState ({ n, 1 });
    processor->syncAutomationBindingRangeFromState ({ n + 5, 3 });
    // All 257 entries exist, so this range is refused for its size alone.
    processor->syncAutomationBindingRangeFromState ({ 600, 257 });
    EXPECT_TRUE (host.changes.empty());
    EXPECT_TRUE (host.gestureBegins.empty());

    // 257 asked, but only 256 remain before the end: trimmed, then within the limit.
    processor->syncAutomationBindingRangeFromState ({ n - 256, 257 });
    // One in three step parameters is a pitch. The last 256 indices, 1830 to 2085, hold 28 pitches
    // of lane 7 and all 56 of lane 8, which makes 84.
    size_t pitchesInLast256 = 0;
    for (size_t i = n - 256; i < n; ++i)
        pitchesInLast256 += parameter (i).getName (100).endsWith (" Pitch") ? 1u : 0u;
    EXPECT_EQ (host.gestureBegins.size(), pitchesInLast256);
    EXPECT_EQ (host.gestureBegins.back(), (int) n - 1);

    // Past the end is trimmed too.
    host.clear();
    // Starting at 528, only 1558 entries remain after trimming, still far over the limit.
    processor->syncAutomationBindingRangeFromState ({ 526 + 2, 3000 });
    EXPECT_TRUE (host.gestureBegins.empty());  // trimmed count is far above 256: nothing at all
    // Nine entries from 526 are on, velocity and pitch of the first three kick steps, so the
    // pitches are at 528, 531 and 534.
    processor->syncAutomationBindingRangeFromState ({ 526, 9 });
    EXPECT_EQ (host.gestureBegins, (std::vector<int> { 528, 531, 534 }));
}

TEST_F (AutomationBindingsTest, RangeSyncTreatsNaNAsAChange)
{
    HostRecorder host (*processor);
    const auto index = processor->laneStepBindingStart[0];  // kick step 01 on, active in the state
    // NaN compares false with everything, so a plain "differs by more than" test would skip it and
    // leave the parameter broken. The sync must count it as different.
    parameter (index).setValue (std::numeric_limits<float>::quiet_NaN());
    processor->syncAutomationBindingRangeFromState ({ index, 1 });
    EXPECT_EQ (host.gestureBegins.size(), 1u);
    EXPECT_EQ (parameter (index).getValue(), 1.0f);
}

TEST_F (AutomationBindingsTest, ChangedLaneSyncPushesOnlyChangedParameters)
{
    HostRecorder host (*processor);
    const auto before = processor->pattern.lanes[4];

    auto rollOnly = before;
    // Roll fields have no parameters, so a lane that differs only in these gives nothing to push.
    rollOnly.steps[3].rollDivision = 4;
    rollOnly.steps[3].rollGlueLength = 2;
    processor->syncChangedLaneAutomationParametersFromState (4, before, rollOnly);
    EXPECT_TRUE (host.changes.empty());

    auto after = before;
    after.steps[5].velocity = 0.33f;
    after.pan = 0.1f;
    // The live lane gets the same contents before the call, so that the state and the copy passed
    // as the new lane agree.
    edit ([&] (PLOVEKAudioProcessor& p) { p.pattern.lanes[4] = after; });
    processor->syncChangedLaneAutomationParametersFromState (4, before, after);

    const auto laneStart = (int) processor->laneLengthBindingIndex[4];
    // Each step has three parameters: on, velocity, pitch. For lane 4 the steps start at 1222, so
    // the velocity of step 5 is 1222 + 15 + 1 = 1238; pan, at 1221, is pushed before it.
    const auto velocity = (int) processor->laneStepBindingStart[4] + 3 * 5 + 1;
    EXPECT_EQ (host.gestureBegins, (std::vector<int> { laneStart + 5, velocity }));
    ASSERT_EQ (host.changes.size(), 2u);
    EXPECT_FLOAT_EQ (host.changes[1].second, 0.33f);
    EXPECT_EQ (host.callbacksWithStateLockHeld, 0);
}

TEST_F (AutomationBindingsTest, ChangedLaneSyncTakesAnyOutOfRangeLaneAsTheLast)
{
    HostRecorder host (*processor);
    const auto before = processor->pattern.lanes[8];
    auto after = before;
    after.complexity = 5;
    edit ([&] (PLOVEKAudioProcessor& p) { p.pattern.lanes[8] = after; });

    // Lane -1 does not become lane 0 but the last lane, so the gesture must belong to the
    // complexity parameter of lane 8.
    processor->syncChangedLaneAutomationParametersFromState (-1, before, after);
    EXPECT_EQ (host.gestureBegins, (std::vector<int> { (int) processor->laneLengthBindingIndex[8] + 1 }));
}

TEST_F (AutomationBindingsTest, GestureSetterPushesClampedValueAppliesItAndAnnounces)
{
    HostRecorder host (*processor);
    ChangeMessageCounter messages (*processor);

    // An index equal to the number of bindings is just past the end and must be ignored without a
    // push or a message.
    processor->setAutomationGestureValue (processor->automationBindings.size(), 0.5f);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (messages.count(), 0);

    processor->setAutomationGestureValue (processor->swingBindingIndex, 1.7f);
    processor->setAutomationGestureValue (processor->masterVolumeBindingIndex, -0.2f);
    ASSERT_EQ (host.changes.size(), 2u);
    EXPECT_EQ (host.changes[0].second, 1.0f);
    EXPECT_EQ (host.changes[1].second, 0.0f);
    EXPECT_EQ (processor->swing, 1.0f);
    EXPECT_EQ (processor->masterVolume, 0.0f);
    // The setter sends values only and opens no gesture of its own.
    EXPECT_TRUE (host.gestureBegins.empty());
    // Asks for at least one message, since JUCE may merge change messages sent shortly after each
    // other.
    EXPECT_GE (messages.count(), 1);

    // 0.4 of four choices is 1.2, which snaps to index 1.
    const auto waveform = indexOf ("clapOSC2Waveform");
    processor->setAutomationGestureValue (waveform, 0.4f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter (waveform)).getIndex(), 1);
    EXPECT_EQ (processor->voiceStates[4].osc2Waveform, 1);
    EXPECT_EQ (host.callbacksWithStateLockHeld, 0);
}

//==============================================================================
TEST_F (AutomationBindingsTest, SilentSyncNotifiesNobody)
{
    HostRecorder host (*processor);
    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[7].punch = 0.9f; p.swing = 0.25f; });
    // Marks left from the setup would make parameterApplyPending say nothing about the sync below.
    clearParameterMarks (*processor);

    processor->syncAutomationParametersFromState (false);

    EXPECT_TRUE (host.changes.empty());
    EXPECT_FALSE (processor->parameterApplyPending.load());
    EXPECT_FLOAT_EQ (parameter (processor->swingBindingIndex).getValue(), 0.25f);
}

// Sees what the thread-local echo record holds while the processor's own listener is told.
class EchoRecordProbe : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int index, float value) override
    {
        // The record has to be copied inside the callback: it describes a push only while that
        // push is running and is put back afterwards.
        seen.push_back ({ presetParameterNotification.processor, presetParameterNotification.parameterIndex,
                          presetParameterNotification.value });
        heard.emplace_back (index, value);
    }
    void parameterGestureChanged (int, bool) override {}

    std::vector<PresetParameterNotification> seen;
    std::vector<std::pair<int, float>> heard;
};

TEST_F (AutomationBindingsTest, NotifyingSyncNamesEachOfItsPushesAndRestoresTheRecord)
{
    HostRecorder host (*processor);
    EchoRecordProbe probe;
    const auto swing = processor->swingBindingIndex;
    const auto punch = indexOf ("tom3Punch");
    parameter (swing).addListener (&probe);
    parameter (punch).addListener (&probe);

    edit ([] (PLOVEKAudioProcessor& p) { p.voiceStates[7].punch = 0.9f; p.swing = 0.25f; });

    int outer = 0;
    // Fills the record with foreign values first, so the test can tell whether the sync restores
    // what it found or merely clears it.
    presetParameterNotification = { &outer, 7, 0.5f };
    processor->syncAutomationParametersFromState (true);

    EXPECT_EQ (presetParameterNotification.processor, &outer);
    EXPECT_EQ (presetParameterNotification.parameterIndex, 7);
    // The record outlives this test on its thread, so the address of the local variable must not
    // stay in it.
    presetParameterNotification = {};

    ASSERT_EQ (probe.seen.size(), 2u);
    EXPECT_EQ (probe.seen[0].processor, processor.get());
    EXPECT_EQ (probe.seen[0].parameterIndex, (int) swing);
    EXPECT_FLOAT_EQ (probe.seen[0].value, 0.25f);
    EXPECT_EQ (probe.seen[1].parameterIndex, (int) punch);
    EXPECT_FLOAT_EQ (probe.seen[1].value, 0.9f);
    // Compared exactly, so the value in the record and the value the listeners hear are one and
    // the same.
    EXPECT_EQ (probe.heard[0].second, probe.seen[0].value);

    // The host hears each changed parameter once, outside the lock and without gestures.
    EXPECT_EQ (host.changes.size(), 2u);
    EXPECT_TRUE (host.gestureBegins.empty());
    EXPECT_EQ (host.callbacksWithStateLockHeld, 0);

    // The probe is a local that goes away before the processor, so the parameters must not keep a
    // pointer to it.
    parameter (swing).removeListener (&probe);
    parameter (punch).removeListener (&probe);
}

TEST_F (AutomationBindingsTest, SyncingTheLiveStateAgainPushesNothing)
{
    HostRecorder host (*processor);
    processor->syncAutomationParametersFromState (true);
    processor->syncAutomationParametersFromState (false);
    EXPECT_TRUE (host.changes.empty());
}

//==============================================================================
// These go through the audio callback, as a host would.
TEST_F (AutomationBindingsTest, HostChangeReachesTheLiveStateAtTheNextBlock)
{

    const auto hardSync = indexOf ("kickHardSync");
    const auto mute = processor->laneLengthBindingIndex[1] + 2;
    const auto velocity = processor->laneStepBindingStart[2] + 3 * 9 + 1;
    const auto tempo = processor->internalTempoBindingIndex;

    parameter (hardSync).setValueNotifyingHost (1.0f);
    parameter (mute).setValueNotifyingHost (1.0f);
    parameter (velocity).setValueNotifyingHost (0.42f);
    parameter (tempo).setValueNotifyingHost (parameter (tempo).convertTo0to1 (120.5f));

    // The notification alone does not change the state. It leaves a mark, and the next audio block
    // applies the marked binding.
    EXPECT_EQ (processor->voiceStates[0].hardSync, 1);
    runBlock (*processor);

    EXPECT_EQ (processor->voiceStates[0].hardSync, 0);
    EXPECT_TRUE (processor->pattern.lanes[1].muted);
    EXPECT_FLOAT_EQ (processor->pattern.lanes[2].steps[9].velocity, 0.42f);
    EXPECT_EQ (processor->internalTempoBpm, 121.0);
    EXPECT_TRUE (processor->guiRefreshPending.load());
}

TEST_F (AutomationBindingsTest, SyncPushesAreNotTakenBackButOtherPushesAre)
{

    const auto swing = processor->swingBindingIndex;
    edit ([] (PLOVEKAudioProcessor& p) { p.swing = 0.3f; p.voiceStates[3].filterRes = 0.8f; });
    processor->syncAutomationParametersFromState (true);

    // The processor recognises these pushes as its own and does not mark them. Otherwise the next
    // block would write old values over any edit made in the meantime.
    EXPECT_FALSE (isBindingMarked (*processor, swing));
    EXPECT_FALSE (processor->parameterApplyPending.load());
    EXPECT_FALSE (processor->guiRefreshPending.load());

    // A range sync is an ordinary notifying push: it comes back and is applied once more.
    edit ([] (PLOVEKAudioProcessor& p) { p.swing = 0.6f; });
    processor->syncAutomationBindingRangeFromState ({ swing, 1 });
    EXPECT_TRUE (isBindingMarked (*processor, swing));

    // The state is moved to 0.9 after the push of 0.6. The block bringing back 0.6 proves that the
    // mark was really applied.
    edit ([] (PLOVEKAudioProcessor& p) { p.swing = 0.9f; });
    runBlock (*processor);
    EXPECT_FLOAT_EQ (processor->swing, 0.6f);
}

TEST_F (AutomationBindingsTest, HostChangesFromAnotherThreadDuringBlocksAreNeverLost)
{

    const auto bindings = describeAllBindings (*processor);
    std::vector<size_t> touched;
    // Takes a sample of every seventh binding and keeps floats only, since the final check
    // compares the field with the plain value of a float parameter.
    for (size_t i = 0; i < bindings.size(); i += 7)
        if (bindings[i].kind == ParameterKind::floating && bindings[i].fieldKey != "internalTempoBpm")
            touched.push_back (i);

    std::atomic<bool> hostDone { false }, guiDone { false };
    std::thread host ([&]
    {
        juce::Random random (1234);
        for (int round = 0; round < 40; ++round)
            for (auto index : touched)
                parameter (index).setValueNotifyingHost (random.nextFloat());
        hostDone = true;
    });

    // The editor keeps taking the lock for its own edits, so some blocks find it busy and
    // have to leave their marks for a later block.
    std::thread gui ([&]
    {
        // Runs until the host thread is done, and for at least 100 edits. It changes a choice
        // parameter's field, which is not among the touched floats, so it competes for the lock
        // but not for the values checked.
        for (int edits = 0; ! hostDone.load() || edits < 100; ++edits)
            edit ([&] (PLOVEKAudioProcessor& p) { p.pattern.lanes[0].complexity = edits % 9; });
        guiDone = true;
    });

    std::thread audio ([&]
    {
        while (! (hostDone.load() && guiDone.load()))
            runBlock (*processor, 64);
    });

    host.join();
    gui.join();
    audio.join();
    // With all threads joined nobody else can hold the lock, so this block applies whatever marks
    // earlier blocks had to leave.
    runBlock (*processor, 64);

    for (auto index : touched)
    {
        const auto& e = bindings[index];
        EXPECT_DOUBLE_EQ (field (e.fieldKey).get(), dynamic_cast<juce::AudioParameterFloat*> (e.parameter)->get())
            << e.fieldKey;
    }
}
} // namespace
