/*
 * Operates the sound panel with simulated mouse input and compares each action with exact lists of
 * the state fields it may change and the host parameters it may touch. observe() reads the live
 * fields before and after an action and sorts the host's begins, values and ends by parameter id,
 * so an extra write fails a test just as a missing one does. Voice selection and starting values
 * are set up outside observe() and therefore do not count. Further tests cover held gestures on
 * the distort knob, the waveform model handed on after an edit, and the value texts.
 */
#include "parameters/BindingTestSupport.h"
#include "parameters/LiveStateFields.h"
#include "ui/sound/SoundPanelFixture.h"

#include <gtest/gtest.h>

#include <map>

using tamzo::test::HostRecorder;

namespace
{
using Keys = std::vector<std::string>;

// The host reports parameters by index, which is turned into the id here so that expectations stay
// readable. A parameter without an id appears as # and its index, and so shows up in a failure
// instead of vanishing.
std::string parameterId (PLOVEKAudioProcessor& p, int index)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[index]))
        return withId->paramID.toStdString();
    return "#" + std::to_string (index);
}
} // namespace

// The helpers are public because the case table's lambdas call them through a
// GuiSoundPanelBindings reference. A test class derived from the fixture could not reach protected
// members that way.
class GuiSoundPanelBindings : public tamzo::test::SoundPanelTest
{
public:
    // The base class is built first, so the processor already exists when this initialiser reads
    // from it.
    std::vector<tamzo::test::LiveStateField> fields = tamzo::test::enumerateLiveStateFields (*processor);

    // What one user action did: the live fields it changed and, per host parameter, the begins,
    // value changes and ends the host heard.
    struct Outcome
    {
        Keys changedFields;
        // A parameter the host heard nothing about has no entry, so the number of entries is the
        // number of parameters touched. The map also keeps its ids sorted, which
        // expectShortGestures relies on.
        std::map<std::string, std::array<int, 3>> gestures; // id -> begins, values, ends
    };

    // The action may do anything to the panel, even destroy it, because the readings before and
    // after go through the field list and the processor only.
    Outcome observe (const std::function<void()>& action)
    {
        const auto before = tamzo::test::readLiveStateFields (fields);
        // The recorder starts after the first reading and just before the action, so it hears
        // nothing of the preparation.
        HostRecorder host (*processor);
        action();
        Outcome outcome;
        outcome.changedFields = tamzo::test::changedKeys (fields, before, tamzo::test::readLiveStateFields (fields));
        // Indexing the map creates an entry of three zeros on first use, so each count can simply
        // be incremented.
        for (int index : host.gestureBegins)
            ++outcome.gestures[parameterId (*processor, index)][0];
        for (auto& change : host.changes)
            ++outcome.gestures[parameterId (*processor, change.first)][1];
        for (int index : host.gestureEnds)
            ++outcome.gestures[parameterId (*processor, index)][2];
        return outcome;
    }

    // Short gestures (begin, value, end) on exactly these parameters, one per edit, and nothing else.
    static void expectShortGestures (const Outcome& o, const std::vector<std::string>& ids, const std::string& what)
    {
        std::vector<std::string> seen;
        for (auto& [id, counts] : o.gestures)
        {
            seen.push_back (id);
            EXPECT_GE (counts[0], 1) << what << " " << id;
            // Equal counts tell short gestures from a held one. A drag that sends two edits gives
            // 2, 2, 2 and passes, while one gesture around two values gives 1, 2, 1 and fails.
            EXPECT_EQ (counts[0], counts[1]) << what << " " << id;
            EXPECT_EQ (counts[0], counts[2]) << what << " " << id;
        }
        auto expected = ids;
        // The ids in seen come out of the map in order, so the expected ones are sorted to match,
        // and callers may list them in any order.
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (seen, expected) << what;
    }

    juce::Point<float> centreOf (const juce::Component& c) { return boundsIn (c, *panel).getCentre().toFloat(); }

    void clickItem (SegmentedControlComponent& control, int item)
    {
        // Button bounds are relative to the control, so the control's position in the panel is
        // added before the click is sent to the panel.
        click (*panel, (boundsIn (control, *panel).getPosition() + control.getButtonBounds (item).getCentre()).toFloat());
    }

    // A vertical drag of 30 pixels, away from the end the knob is nearer to.
    void turn (PlaceholderKnobComponent& knob)
    {
        const auto from = centreOf (knob);
        // Screen y grows downwards, so a knob above the middle is dragged down and any other is
        // dragged up. Starting near an end and moving towards it could clamp the value and leave
        // nothing to observe.
        const float dy = knob.getValue() > 0.5f ? 30.0f : -30.0f;
        press (*panel, from);
        // The drag comes in two halves of 15 pixels, so a control gets more than one move and a
        // held gesture can be told from repeated short ones.
        drag (*panel, from + juce::Point<float> (0.0f, dy * 0.5f));
        drag (*panel, from + juce::Point<float> (0.0f, dy));
        release (*panel, from + juce::Point<float> (0.0f, dy));
    }

    // A press in a vertical control at a fraction of its height from the top.
    void pressAt (juce::Component& c, float xFraction, float yFraction)
    {
        // The press is released where it began, so the control has to take its value from the
        // press position without any drag.
        const auto b = boundsIn (c, *panel).toFloat();
        const juce::Point<float> at (b.getX() + b.getWidth() * xFraction, b.getY() + b.getHeight() * yFraction);
        press (*panel, at);
        release (*panel, at);
    }

    // The next item after the selected one.
    static int otherItem (const SegmentedControlComponent& control)
    {
        // Wraps at the end, so with two items 0 gives 1 and 1 gives 0. With at least two items the
        // result always differs from the selection, which makes the click a real change.
        return (control.getSelectedIndex() + 1) % control.getItems().size();
    }

    void SetUp() override
    {
        SoundPanelTest::SetUp();
        // The panel is shown only after the processor is back in its constructor state, and the
        // tests' starting values rest on that state.
        tamzo::test::resetToConstructorState (*processor);
        show (*panel);
    }
};

// Each row names one control, the voice it is used on, and the only field and parameter it may
// touch. The rows share one panel and processor with no reset in between, so earlier edits stay in
// place.
TEST_F (GuiSoundPanelBindings, EachControlEditsItsOwnFieldWithOneShortGesturePerParameter)
{
    struct Case
    {
        int voice;
        const char* what;
        std::function<void (GuiSoundPanelBindings&, SoundDesignPanel&)> act;
        Keys fields;
        std::vector<std::string> parameters;
    };
    using T = GuiSoundPanelBindings;
    using P = SoundDesignPanel;
    // Rows that click a fixed item need that item to be unselected at the start, since clicking
    // the selected one sends nothing; the others use otherItem to be independent of the starting
    // value.
    const std::vector<Case> cases = {
        { 0, "osc 1 shape", [] (T& t, P& p) { t.clickItem (p.osc1WaveformSegment, T::otherItem (p.osc1WaveformSegment)); },
          { "voice0.osc1Waveform" }, { "kickOSC1Waveform" } },
        { 0, "osc 2 shape", [] (T& t, P& p) { t.clickItem (p.osc2WaveformSegment, T::otherItem (p.osc2WaveformSegment)); },
          { "voice0.osc2Waveform" }, { "kickOSC2Waveform" } },
        { 0, "osc 1 frequency", [] (T& t, P& p) { t.turn (p.osc1FrequencyKnob); }, { "voice0.osc1Frequency" }, { "kickOSC1Frequency" } },
        { 0, "osc 2 frequency", [] (T& t, P& p) { t.turn (p.osc2FrequencyKnob); }, { "voice0.osc2Frequency" }, { "kickOSC2Frequency" } },
        { 0, "fm from the oscillator", [] (T& t, P& p) { t.turn (p.fmAmountKnob); }, { "voice0.fmAmount" }, { "kickFM" } },
        { 0, "hard sync", [] (T& t, P& p) { t.pressAt (p.hardSyncToggle, 0.5f, 0.5f); }, { "voice0.hardSync" }, { "kickHardSync" } },
        { 0, "blend osc 1", [] (T& t, P& p) { t.turn (p.blendOsc1Knob); }, { "voice0.blendOsc1" }, { "kickBlendOSC1" } },
        { 0, "blend osc 2", [] (T& t, P& p) { t.turn (p.blendOsc2Knob); }, { "voice0.blendOsc2" }, { "kickBlendOSC2" } },
        { 0, "blend noise", [] (T& t, P& p) { t.turn (p.blendNoiseKnob); }, { "voice0.blendNoise" }, { "kickBlendNoise" } },
        { 0, "cutoff", [] (T& t, P& p) { t.turn (p.filterCutoffKnob); }, { "voice0.filterCutoff" }, { "kickFilterCutoff" } },
        { 0, "resonance", [] (T& t, P& p) { t.turn (p.filterResKnob); }, { "voice0.filterRes" }, { "kickFilterRes" } },
        { 0, "filter mode", [] (T& t, P& p) { t.clickItem (p.filterModeSegment, 2); }, { "voice0.filterMode" }, { "kickFilterMode" } },
        { 0, "envelope amount", [] (T& t, P& p) { t.turn (p.filterEnvAmountKnob); }, { "voice0.filterEnvAmount" }, { "kickFilterEnvAmount" } },
        { 0, "crust", [] (T& t, P& p) { t.turn (p.dirtCrustKnob); }, { "voice0.dirtCrust" }, { "kickDirtCrust" } },
        { 0, "punch", [] (T& t, P& p) { t.turn (p.punchKnob); }, { "voice0.punch" }, { "kickPunch" } },
        { 0, "dirt placement", [] (T& t, P& p) { t.clickItem (p.dirtPlacementSegment, 1); }, { "voice0.dirtPlacement" }, { "kickDirtPlacement" } },
        { 0, "pitch", [] (T& t, P& p) { t.turn (p.masterPitchKnob); }, { "voice0.masterPitch" }, { "kickPitch" } },
        { 0, "volume", [] (T& t, P& p) { t.turn (p.masterVolumeKnob); }, { "voice0.masterVolume" }, { "kickVolume" } },
        { 0, "pan", [] (T& t, P& p) { t.turn (p.masterPanKnob); }, { "voice0.masterPan" }, { "kickPan" } },
        { 0, "kick noise, second item", [] (T& t, P& p) { t.clickItem (p.noiseTypeSegment, 1); }, { "voice0.noiseType" }, { "kickNoiseType" } },
        { 1, "snare noise, third item", [] (T& t, P& p) { t.clickItem (p.noiseTypeSegment, 2); }, { "voice1.noiseType" }, { "snareNoiseType" } },
        { 1, "snare envelope amount fader", [] (T& t, P& p) { t.pressAt (p.filterEnvAmountSlider, 0.9f, 0.5f); },
          { "voice1.filterEnvAmount" }, { "snareFilterEnvAmount" } },
        { 2, "hat second shape", [] (T& t, P& p) { t.clickItem (p.osc1WaveformSegment, 1); }, { "voice2.osc1Waveform" }, { "hHOSC1Waveform" } },
        { 2, "metal", [] (T& t, P& p) { t.pressAt (p.metalAmountSlider, 0.5f, 0.3f); }, { "voice2.metalAmount" }, { "hHMetal" } },
        { 2, "cymbal mode", [] (T& t, P& p) { t.clickItem (p.useLegacyCymbalDSPSegment, T::otherItem (p.useLegacyCymbalDSPSegment)); },
          { "voice2.useLegacyCymbalDSP" }, { "hHCymbalLegacyMode" } },
        { 3, "choke", [] (T& t, P& p) { t.clickItem (p.chokeEnabledSegment, T::otherItem (p.chokeEnabledSegment)); },
          { "voice3.chokeEnabled" }, { "hHOpenChoke" } },
        { 4, "clap body", [] (T& t, P& p) { t.pressAt (p.clapBodySlider, 0.5f, 0.3f); }, { "voice4.clapBody" }, { "clapClapBody" } },
        { 4, "clap snap", [] (T& t, P& p) { t.pressAt (p.clapSnapSlider, 0.5f, 0.3f); }, { "voice4.clapSnap" }, { "clapClapSnap" } },
        { 4, "clap spread", [] (T& t, P& p) { t.pressAt (p.clapSpreadSlider, 0.5f, 0.3f); }, { "voice4.clapSpread" }, { "clapSpread" } },
        { 4, "clap tail", [] (T& t, P& p) { t.pressAt (p.textureAmountSlider, 0.5f, 0.3f); }, { "voice4.textureAmount" }, { "clapTextureAmount" } },
    };

    for (auto& c : cases)
    {
        // The hat starts on the saw, so its second item is a change.
        if (std::string (c.what) == "hat second shape")
        {
            selectVoice (c.voice, [] (auto& s) { s.osc1Waveform = 0; });
            // The waveform was written straight into the state, so the host parameters of voice 2
            // are brought in line with it before the edit is measured.
            processor->syncAutomationBindingRangeFromState (processor->voiceBindingRanges[2]);
        }
        // Selecting the voice happens before observe() starts, so whatever it causes is not
        // charged to the control under test.
        selectVoice (c.voice);
        const auto outcome = observe ([&] { c.act (*this, *panel); });
        EXPECT_EQ (outcome.changedFields, c.fields) << c.what;
        expectShortGestures (outcome, c.parameters, c.what);
    }

    // The hat's second shape is stored as the square, and shows as the second item again.
    EXPECT_EQ (voiceState (2).osc1Waveform, 2);
    // Going to another voice and back makes the panel work out the item from the stored value
    // instead of keeping the one that was clicked.
    selectVoice (0);
    selectVoice (2);
    EXPECT_EQ (panel->osc1WaveformSegment.getSelectedIndex(), 1);

    // The selected item again: the selector reports nothing, so nothing is sent.
    const auto again = observe ([&] { clickItem (panel->osc1WaveformSegment, 1); });
    EXPECT_TRUE (again.changedFields.empty());
    EXPECT_TRUE (again.gestures.empty());
}

// Covers controls whose destination depends on the voice or on a switch, so that the same knob
// changes different fields.
TEST_F (GuiSoundPanelBindings, SpecialCasesFollowTheVoiceAndThePanelSwitches)
{
    // The snare's NZ target: the cutoff knob moves only the noise filter.
    selectVoice (1, [] (auto& s) { s.snareFilterTarget = 2; });
    auto o = observe ([&] { turn (panel->filterCutoffKnob); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice1.snareNoiseFilterCutoff" }));
    // Back to MIX: the knob shows the main filter again.
    o = observe ([&] { clickItem (panel->snareFilterTargetSegment, 0); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice1.snareFilterTarget" }));
    // The earlier turn changed only the noise filter, so the main cutoff still has its old value
    // and the knob has to return to it.
    EXPECT_FLOAT_EQ (panel->filterCutoffKnob.getValue(), voiceState (1).filterCutoff);

    // FM from the noise: the snare's wires follow; a tom has none.
    click (*panel, centreOf (panel->fmSourceSwitch) + juce::Point<float> (panel->fmSourceSwitch.getWidth() * 0.3f, 0.0f));
    o = observe ([&] { turn (panel->fmAmountKnob); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice1.noiseFmAmount", "voice1.snareWires" }));
    // Two fields change but only one gesture is expected, because the wires amount is state
    // without a host parameter behind it.
    expectShortGestures (o, { "snareNoiseFM" }, "snare wires, which the host does not see");

    selectVoice (5);
    click (*panel, centreOf (panel->fmSourceSwitch) + juce::Point<float> (panel->fmSourceSwitch.getWidth() * 0.3f, 0.0f));
    o = observe ([&] { turn (panel->fmAmountKnob); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice5.noiseFmAmount" }));
    // The switch is the panel's own: switching it back writes nothing.
    o = observe ([&] { click (*panel, centreOf (panel->fmSourceSwitch) - juce::Point<float> (panel->fmSourceSwitch.getWidth() * 0.3f, 0.0f)); });
    EXPECT_TRUE (o.changedFields.empty());
    EXPECT_TRUE (o.gestures.empty());

    // A hat edits its oscillator FM whatever the switch holds for it.
    selectVoice (2);
    // The handler is called directly to put the switch on the noise side for the hat; the knob
    // must still write fmAmount and not noiseFmAmount.
    panel->fmSourceSwitch.onChange (1);
    o = observe ([&] { turn (panel->fmAmountKnob); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice2.fmAmount" }));
}

TEST_F (GuiSoundPanelBindings, TheEnvelopeEditorWritesBothEnvelopesOfToneVoicesAndTheViewsTheirTargets)
{
    // Presses the middle of a lane at a fraction of the band's height from the top and releases
    // there without moving.
    auto dragLane = [this] (int lane, float yFraction)
    {
        auto& editor = panel->envelopeEditor;
        const auto span = editor.laneSpan (lane);
        const auto origin = boundsIn (editor, *panel).getPosition().toFloat();
        // The band starts 15 pixels down and is 46 pixels shorter than the editor. These numbers
        // have to agree with the editor's own layout for the fraction to hit the intended value.
        // In a band 100 pixels high, 0.75 gives y = 15 + 75 + 0.5 = 90.5, the middle of a pixel
        // row.
        const float bandTop = 15.0f, bandHeight = (float) editor.getHeight() - 46.0f;
        const juce::Point<float> at (origin.x + (float) span.x + (float) span.width * 0.5f,
                                     origin.y + bandTop + std::floor (bandHeight * yFraction) + 0.5f);
        press (*panel, at);
        release (*panel, at);
    };

    // The two attacks start apart, so their being equal afterwards shows that both received the
    // edited value and not the same offset.
    selectVoice (0, [] (auto& s) { s.ampAdsr.attack = 0.9f; s.noiseAmpAdsr.attack = 0.7f; });
    auto o = observe ([&] { dragLane (0, 0.75f); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice0.ampAttack", "voice0.noiseAmpAttack" }));
    expectShortGestures (o, { "kickAmpAttack", "kickNoiseAmpAttack" }, "kick attack");
    EXPECT_EQ (voiceState (0).ampAdsr.attack, voiceState (0).noiseAmpAdsr.attack);

    // The hat writes the amp envelope alone; a second field in the list would mean it was treated
    // like the kick.
    selectVoice (2, [] (auto& s) { s.ampAdsr.attack = 0.9f; });
    o = observe ([&] { dragLane (0, 0.75f); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice2.ampAttack" }));

    // FILTER sets the contour target; its stages go to both filter envelopes of the kick.
    selectVoice (0);
    o = observe ([&] { clickItem (panel->contourTargetSegment, 1); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice0.contourTarget" }));
    EXPECT_EQ (voiceState (0).contourTarget, 1);
    o = observe ([&] { dragLane (1, 0.1f); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice0.filterDecay", "voice0.noiseFilterDecay" }));

    // PITCH leaves the target; the amount lane stores semitones.
    o = observe ([&] { clickItem (panel->contourTargetSegment, 2); });
    // The pitch view is a state of the panel only, so the voice's contourTarget remains at the 1
    // set by the click on FILTER.
    EXPECT_TRUE (o.changedFields.empty());
    EXPECT_EQ (panel->getEnvelopeView(), 2);
    o = observe ([&] { dragLane (0, 0.5f); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice0.pitchSweepAmount" }));
    const float amount = panel->envelopeEditor.values[0];
    // The press falls on a whole pixel row, so the value may miss the exact middle by up to one
    // pixel's share of the band.
    EXPECT_NEAR (amount, 0.5f, 1.0f / ((float) panel->envelopeEditor.getHeight() - 46.0f));
    // The editor works from 0 to 1 and the voice stores semitones, 48 at full scale, so 0.5
    // becomes 24.
    EXPECT_FLOAT_EQ (voiceState (0).pitchSweepAmount, amount * 48.0f);
    if (juce::approximatelyEqual (amount, 0.5f))
    {
        EXPECT_FLOAT_EQ (voiceState (0).pitchSweepAmount, 24.0f);
    }
}

// Unlike the other knobs, this one keeps a single gesture open for the whole drag. The host must
// therefore hear exactly one end even when the knob is hidden or destroyed before the mouse button
// is released.
TEST_F (GuiSoundPanelBindings, TheDistortKnobHoldsOneGestureForADragAndClosesItWhenHiddenOrDestroyed)
{
    // The clap has no fuzz: the knob always moves Drive.
    selectVoice (4);
    auto o = observe ([&] { turn (panel->distortKnob); });
    ASSERT_EQ (o.gestures.size(), 1u);
    EXPECT_EQ (o.gestures.begin()->first, "clapDrive");
    EXPECT_EQ (o.gestures.begin()->second[0], 1);
    // More than one value between one begin and one end is what marks the held gesture;
    // expectShortGestures would reject this pattern.
    EXPECT_GT (o.gestures.begin()->second[1], 1);
    EXPECT_EQ (o.gestures.begin()->second[2], 1);
    EXPECT_EQ (o.changedFields, Keys ({ "voice4.dirtDrive" }));

    // A double-click reset is one complete gesture of its own, on the kick's Fuzz.
    selectVoice (0, [] (auto& s) { s.dirtFuzz = 0.8f; });
    o = observe ([&] {
        const auto at = centreOf (panel->distortKnob);
        // Nothing is pumped between the two clicks, so they count as a double click. Starting from
        // 0.8 makes the reset to 0.5 a visible change.
        click (*panel, at);
        click (*panel, at);
        pump();
    });
    EXPECT_EQ (o.gestures["kickFuzz"][0], o.gestures["kickFuzz"][2]);
    EXPECT_FLOAT_EQ (voiceState (0).dirtFuzz, 0.5f);

    // The DRIVE side of the switch moves the kick's Drive.
    click (*panel, centreOf (panel->distortModeSwitch) + juce::Point<float> (panel->distortModeSwitch.getWidth() * 0.3f, 0.0f));
    o = observe ([&] { turn (panel->distortKnob); });
    EXPECT_EQ (o.changedFields, Keys ({ "voice0.dirtDrive" }));

    // Hidden mid-drag: the gesture ends once and the release sends nothing more.
    const auto at = centreOf (panel->distortKnob);
    o = observe ([&] {
        press (*panel, at);
        drag (*panel, at + juce::Point<float> (0.0f, -20.0f));
        panel->setVisible (false);
        // The release arrives after the gesture was closed by hiding, so a second end here would
        // raise the count to 2.
        release (*panel, at + juce::Point<float> (0.0f, -20.0f));
    });
    EXPECT_EQ (o.gestures["kickDrive"][0], 1);
    EXPECT_EQ (o.gestures["kickDrive"][2], 1);
    // The panel has to be visible again to take the next press, and the point computed earlier
    // still lies on the knob.
    panel->setVisible (true);

    // Destroyed mid-drag: the host hears the end before the knob goes.
    o = observe ([&] {
        press (*panel, at);
        drag (*panel, at + juce::Point<float> (0.0f, 20.0f));
        // Destroying the panel inside the action works because observe() reads only the processor
        // afterwards. Nothing below this point may use the panel.
        panel.reset();
    });
    EXPECT_EQ (o.gestures["kickDrive"][0], 1);
    EXPECT_EQ (o.gestures["kickDrive"][2], 1);
}

// Selecting a voice refreshes the panel without calling onWaveformModelChanged; only an edit does.
// The last model handed over must be the one the panel holds.
TEST_F (GuiSoundPanelBindings, AnEditHandsTheEditorANewPictureButARefreshDoesNot)
{
    std::vector<StylisedWaveformPreview::Model> handed;
    panel->onWaveformModelChanged = [&] (const auto& model) { handed.push_back (model); };
    selectVoice (0);
    EXPECT_TRUE (handed.empty());
    turn (panel->filterCutoffKnob);
    // The assertion must stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE (handed.empty());
    EXPECT_EQ (handed.back().signature, panel->waveformModel.signature);
    EXPECT_NEAR (handed.back().filterCutoff, voiceState (0).filterCutoff, 1e-6f);
}

// Formatters receive the knob's position from 0 to 1, not the stored unit, and return the finished
// text.
TEST_F (GuiSoundPanelBindings, SevenKnobsAndTheEnvelopeHandlesShowValuesTheOthersNone)
{
    auto& p = *panel;
    EXPECT_EQ (p.osc1FrequencyKnob.valueFormatter (1.0f), "2.2 kHz");
    EXPECT_EQ (p.osc2FrequencyKnob.valueFormatter (0.5f), "310 Hz");
    EXPECT_EQ (p.filterCutoffKnob.valueFormatter (0.5f), "980 Hz");
    // On a scale from -100% to +100% with its zero at 0.5, this position is 0.6%, so the expected
    // text is rounded and carries a plus sign.
    EXPECT_EQ (p.filterEnvAmountKnob.valueFormatter (0.503f), "+1%");
    EXPECT_EQ (p.masterPitchKnob.valueFormatter (1.0f), "+12 st");
    EXPECT_EQ (p.masterVolumeKnob.valueFormatter (0.0f), "-inf dB");
    EXPECT_EQ (p.masterPanKnob.valueFormatter (0.0f), "L100");
    // An empty valueFormatter converts to false, which is how a knob without a value text is
    // recognised.
    for (auto* knob : { &p.fmAmountKnob, &p.textureAmountKnob, &p.blendOsc1Knob, &p.blendOsc2Knob, &p.blendNoiseKnob,
                        &p.filterResKnob, &p.dirtCrustKnob, &p.distortKnob, &p.punchKnob })
        EXPECT_FALSE (knob->valueFormatter);

    // The envelope's text follows the view the user picked.
    selectVoice (0);
    // 0.125 is 12.5%, and the text expected for it is 12%, not 13%.
    EXPECT_EQ (p.envelopeEditor.valueToText (2, 0.125f), "12%");
    clickItem (p.contourTargetSegment, 2);
    // The same 48 semitones at full scale that the pitch amount is stored with; lane 3 has no text
    // in this view.
    EXPECT_EQ (p.envelopeEditor.valueToText (0, 1.0f), "48 st");
    EXPECT_EQ (p.envelopeEditor.valueToText (3, 1.0f), "");
}
