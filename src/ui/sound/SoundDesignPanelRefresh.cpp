/*
 * Loads the selected voice's settings into the controls and adapts titles, option sets and
 * visibility to the kind of drum. The state is copied under stateLock, and the controls are then
 * filled from the copy with isRefreshing set, so their callbacks write nothing back. Option sets
 * and visibility come before the values, because a selector limits its index to the items it has.
 * The layout runs last, and only when a control that affects it has appeared or gone.
 */
#include "ui/sound/SoundDesignPanel.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/UiAssets.h"
#include "ui/sound/SegmentLabels.h"
#include "ui/sound/SoundMath.h"
#include "ui/sound/VoiceKinds.h"

namespace
{
using tamzo::sound::clamp01;

// What the refresh reads of the voice, copied under the lock in one go.
using VoiceSnapshot = PLOVEKAudioProcessor::DrumVoiceState;

// Restores the guard on every way out of the refresh, so an inner refresh leaves it as it found it.
struct GuardRestorer
{
    bool& flag;
    const bool previous;
    // The old value is read before the flag is set. A nested refresh therefore finds true and puts
    // back true, and only the outermost one clears the guard.
    explicit GuardRestorer (bool& f) : flag (f), previous (f) { flag = true; }
    ~GuardRestorer() { flag = previous; }
};

void retitle (HybridTitleLabel& title, const char* text, const char* asset)
{
    // A null asset leaves the title's present asset alone; any other value replaces it.
    title.setText (text);
    if (asset != nullptr)
        title.setAsset (asset, 7.0f);
    title.setUseSvg (true);
}

void setCaption (PlaceholderKnobComponent& knob, const char* text, const char* asset)
{
    knob.setLabelText (text);
    knob.setLabelAsset (asset, 7.0f);
}

// A selector with items takes the index (limited to its items); a change is reported through its
// onChange, which the bindings ignore while the panel refreshes.
void select (SegmentedControlComponent& selector, int index)
{
    // With no items the upper limit would be -1, below the lower limit that juce::jlimit needs, so
    // an empty selector is left untouched.
    const int count = selector.getItems().size();
    if (count == 0)
        return;
    index = juce::jlimit (0, count - 1, index);
    if (index == selector.getSelectedIndex())
        return;
    selector.setSelectedIndex (index);
    if (selector.onChange)
        selector.onChange (index);
}

void setItemImagesIfNew (SegmentedControlComponent& selector, const juce::Array<juce::Image>& images)
{
    // juce::Image compares by shared pixel data, not by content, so this skips the update only
    // because the callers pass images that were loaded once and kept.
    if (selector.getItemImages() != images)
        selector.setItemImages (images);
}

void setVisibleIfNew (juce::Component& c, bool shouldBeVisible)
{
    if (c.isVisible() != shouldBeVisible)
        c.setVisible (shouldBeVisible);
}
} // namespace

void SoundDesignPanel::refreshFromVoiceState()
{
    using namespace tamzo::sound;
    const int voice = selectedVoice;
    // Keeps the array lookups within the nine voices, while voice itself stays unclamped for the
    // tests on its kind.
    const auto index = (size_t) juce::jlimit (0, 8, voice);

    // 1. The voice's settings, in one short hold of the lock.
    VoiceSnapshot state;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        state = processor.voiceStates[index];
        // The same replacement as in the preview, so the slider and the waveform show one spread.
        if (voice == clapVoice && processor.clapSpreadParameter != nullptr)
            state.clapSpread = processor.clapSpreadParameter->get();
    }

    // 2. Nothing the refresh sets off writes back.
    const GuardRestorer guard (isRefreshing);

    // 3.
    updateWaveformPreviewFromVoiceState();

    // 4. The kind of drum.
    const bool clap = voice == clapVoice;
    const bool cymbal = isCymbalVoice (voice);
    const bool tone = isToneVoice (voice);
    const bool snare = voice == snareVoice;
    const bool openHat = voice == openHatVoice;
    const bool hasTexture = processor.hasLoadedTextureSample (voice);

    // 5. Only a change in what is shown moves anything.
    struct Shown
    {
        juce::Component& component;
        bool visible;
        bool movesLayout;
    };
    // Rows marked false, apart from envelopeEditor, share their condition with a row marked true,
    // so one mark per group is enough to ask for a layout. A new row with a condition of its own
    // needs true if the layout depends on it.
    const Shown shown[] = {
        { osc1FrequencyKnob, ! clap, true },
        { osc2FrequencyKnob, ! clap, false },
        { fmAmountKnob, ! clap, true },
        { hardSyncTitle, ! clap, false },
        { hardSyncToggle, ! clap, false },
        { blendOsc1Knob, ! clap, true },
        { clapBodySlider, clap, true },
        { clapSnapSlider, clap, true },
        { spreadTitle, clap, false },
        { clapSpreadSlider, clap, true },
        { tailTitle, clap, false },
        { textureAmountSlider, clap, true },
        { textureTitle, tone, false },
        { textureButton, tone, true },
        { fmSourceSwitch, tone, true },
        { distortModeSwitch, tone, true },
        { textureAmountKnob, tone && hasTexture, true },
        { timbreGroup, cymbal, true },
        { metalTitle, cymbal, true },
        { cymbalModeTitle, cymbal, false },
        { metalAmountSlider, cymbal, false },
        { useLegacyCymbalDSPSegment, cymbal, false },
        { filterTargetTitle, snare, false },
        { filterTypeTitle, snare, false },
        { filterEnvAmountTitle, snare, false },
        { snareFilterTargetSegment, snare, true },
        { filterEnvAmountSlider, snare, false },
        { filterEnvAmountKnob, ! snare, false },
        { chokeTitle, openHat, false },
        { chokeEnabledSegment, openHat, true },
        { envelopeEditor, true, false },
    };
    // Has to be worked out before step 10, which makes each component's visibility equal to its
    // row and so wipes out the difference.
    bool needsLayout = false;
    for (auto& row : shown)
        needsLayout = needsLayout || (row.movesLayout && row.component.isVisible() != row.visible);

    // 6. The texture browser follows a tone voice and closes for the others.
    if (tone)
    {
        // An open browser lists its rows anew, provided it has a voice to work on.
        if (textureBrowser.isShowing() && textureBrowser.targetVoice >= 0)
            textureBrowser.refreshRows();
    }
    else if (textureBrowser.isVisible())
    {
        textureBrowser.closeBrowser();
    }

    // 7. Titles and captions.
    if (clap)
    {
        // The clap reuses the oscillator titles for its body and snap sliders.
        retitle (osc1Title, "BODY", "title-body-bold.svg");
        retitle (osc2Title, "SNAP", "title-snap-bold.svg");
        retitle (noiseTitle, "NOISE", "label-noise.svg");
        retitle (tailTitle, "TAIL", "label-tail-bold.svg");
    }
    else
    {
        retitle (osc1Title, "OSCILLATOR 1", "");
        retitle (osc2Title, "OSCILLATOR 2", "");
        retitle (noiseTitle, "NOISE", "");
        retitle (tailTitle, "TEXTURE", "title-texture-bold.svg");
        retitle (textureTitle, "TEXTURE", nullptr);
    }
    retitle (spreadTitle, "SPREAD", "title-spread-bold.svg");
    for (auto* title : { &osc1Title, &osc2Title, &spreadTitle, &noiseTitle, &tailTitle })
        title->setJustification (juce::Justification::centredLeft);

    setCaption (blendOsc1Knob, "OSC 1", "label-osc1.svg");
    if (clap)
        setCaption (blendOsc2Knob, "RING", "");
    else
        setCaption (blendOsc2Knob, "OSC 2", "label-osc2.svg");
    setCaption (blendNoiseKnob, "NOISE", "label-noise.svg");
    textureAmountKnob.setLabelAsset ("label-texture.svg", 7.0f);

    // 8. Option sets.
    if (clap)
    {
        // The clap's names only describe the stored shape; choosing one changes no setting.
        osc1WaveformSegment.setItems ({ "ROUND", "TIGHT" });
        osc2WaveformSegment.setItems ({ "BLUNT", "SHARP" });
        for (auto* selector : { &osc1WaveformSegment, &osc2WaveformSegment })
        {
            setItemImagesIfNew (*selector, {});
            selector->setIconOnly (false);
        }
        noiseTypeSegment.setItems ({ "WHITE", "PINK", "LOOP" });
        configureNoiseTypeSvgLabels (noiseTypeSegment, true, false, 6);
        // Two items only, so view 2 must be left before the selector is given its index further
        // down.
        contourTargetSegment.setItems ({ "AMP", "FILTER" });
    }
    else
    {
        // Kept for the life of the program, so each refresh passes the same images and
        // setItemImagesIfNew can recognise them.
        static const auto twoShapes = loadItemImages ({ "saw-icon.png", "sqr-icon.png" });
        static const auto fourShapes = loadItemImages ({ "saw-icon.png", "sin-icon.png", "sqr-icon.png", "tri-icon.png" });
        const juce::StringArray shapeItems = cymbal ? juce::StringArray { "SAW", "SQR" }
                                                    : juce::StringArray { "SAW", "SIN", "SQR", "TRI" };
        for (auto* selector : { &osc1WaveformSegment, &osc2WaveformSegment })
        {
            selector->setItems (shapeItems);
            setItemImagesIfNew (*selector, cymbal ? twoShapes : fourShapes);
            selector->setIconOnly (true);
        }
        // Three items here let a stored 2 be selected; the limit in step 11 has to agree with
        // these sets.
        if (snare)
            noiseTypeSegment.setItems ({ "WHT", "PNK", "LOOP" });
        else
            noiseTypeSegment.setItems ({ "WHITE", "PINK" });
        configureNoiseTypeSvgLabels (noiseTypeSegment, snare, snare, 3);
        contourTargetSegment.setItems ({ "AMP", "FILTER", "PITCH" });
    }

    // 9. The clap has no pitch view.
    if (envelopeView == 2 && clap)
        envelopeView = 0;

    // 10. What this kind of drum shows.
    for (auto& row : shown)
        setVisibleIfNew (row.component, row.visible);
    envelopeEditor.setEnabled (true);
    envelopeEditor.setAlpha (1.0f);

    // 11. Values.
    if (clap)
    {
        // Reads the four shape numbering as two characters: 1 and 2 show TIGHT, 0 and 3 show
        // ROUND.
        select (osc1WaveformSegment, state.osc1Waveform == 1 || state.osc1Waveform == 2 ? 1 : 0);
        // Here 1 and 3 show BLUNT, the others SHARP.
        select (osc2WaveformSegment, state.osc2Waveform == 1 || state.osc2Waveform == 3 ? 0 : 1);
    }
    else if (cymbal)
    {
        // The reverse of what the waveform setter stores: 2 is the second item, and any other
        // shape shows as SAW.
        select (osc1WaveformSegment, state.osc1Waveform == 2 ? 1 : 0);
        select (osc2WaveformSegment, state.osc2Waveform == 2 ? 1 : 0);
    }
    else
    {
        select (osc1WaveformSegment, state.osc1Waveform);
        select (osc2WaveformSegment, state.osc2Waveform);
    }
    osc1FrequencyKnob.applyValue (state.osc1Frequency, false);
    osc2FrequencyKnob.applyValue (state.osc2Frequency, false);
    clapBodySlider.setValue (state.clapBody);
    clapSnapSlider.setValue (state.clapSnap);
    clapSpreadSlider.setValue (state.clapSpread);
    textureAmountSlider.setValue (state.textureAmount);
    textureAmountKnob.applyValue (state.textureAmount, false);
    // Limits what is shown, not what is stored: a 2 on a voice without the loop shows as PINK and
    // stays 2 in the state.
    select (noiseTypeSegment, juce::jlimit (0, snare || clap ? 2 : 1, state.noiseType));

    const auto* buttonText = hasTexture ? "EDIT" : "LOAD";
    const auto* buttonCaption = hasTexture ? "button-label-edit.svg" : "button-label-load.svg";
    // The caption is loaded as a drawable, so that is done only when the button changes between
    // EDIT and LOAD.
    if (textureButton.getButtonText() != buttonText || textureButtonCaption != buttonCaption)
    {
        textureButtonCaption = buttonCaption;
        textureButton.setButtonText (buttonText);
        textureButton.setCaption (tamzo::ui::loadSvgDrawable (buttonCaption), 6.0f);
        textureButton.repaint();
    }

    metalAmountSlider.setValue (state.metalAmount);
    select (useLegacyCymbalDSPSegment, state.useLegacyCymbalDSP ? 0 : 1);

    // Follows the same test as the knob's setter, so the knob shows the amount it would write.
    const bool fmFromNoise = tone && fmSourceIsNoise[index] > 0;
    fmSourceSwitch.setSelectedIndex (fmFromNoise ? 1 : 0);
    fmAmountKnob.applyValue (fmFromNoise ? state.noiseFmAmount : state.fmAmount, false);
    // Inverted like the binding: a hardSync of 0 shows the toggle on.
    hardSyncToggle.setOn (state.hardSync == 0);
    blendOsc1Knob.applyValue (state.blendOsc1, false);
    blendOsc2Knob.applyValue (state.blendOsc2, false);
    blendNoiseKnob.applyValue (state.blendNoise, false);

    // Mirrors targetFilter in the bindings. The clamped target drives both the selector and the
    // fields, so an out of range value still gives a matching pair.
    const int target = juce::jlimit (0, 2, state.snareFilterTarget);
    select (snareFilterTargetSegment, target);
    float cutoff = state.filterCutoff, resonance = state.filterRes;
    int mode = state.filterMode;
    if (snare && target == 1)
    {
        cutoff = state.snareOscFilterCutoff;
        resonance = state.snareOscFilterRes;
        mode = state.snareOscFilterMode;
    }
    else if (snare && target == 2)
    {
        cutoff = state.snareNoiseFilterCutoff;
        resonance = state.snareNoiseFilterRes;
        mode = state.snareNoiseFilterMode;
    }
    filterCutoffKnob.applyValue (cutoff, false);
    filterResKnob.applyValue (resonance, false);
    select (filterModeSegment, mode);
    filterEnvAmountKnob.applyValue (state.filterEnvAmount, false);
    filterEnvAmountSlider.setValue (state.filterEnvAmount);

    select (contourTargetSegment, envelopeView);
    dirtCrustKnob.applyValue (state.dirtCrust, false);
    // Voices without the switch count as drive, which is also what chooseDistortBinding picks for
    // them.
    const bool drive = ! tone || distortUsesDrive[index] > 0;
    distortModeSwitch.setSelectedIndex (drive ? 1 : 0);
    distortKnob.applyValue (drive ? state.dirtDrive : state.dirtFuzz, false);
    punchKnob.applyValue (state.punch, false);
    select (dirtPlacementSegment, state.dirtPlacement);
    masterPitchKnob.applyValue (state.masterPitch, false);
    masterVolumeKnob.applyValue (state.masterVolume, false);
    masterPanKnob.applyValue (state.masterPan, false);
    select (chokeEnabledSegment, state.chokeEnabled ? 1 : 0);

    // 12. The envelope of the view; the tone and noise stages of one envelope in two short holds.
    PLOVEKAudioProcessor::AdsrSettings toneStages, noiseStages;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        const auto& v = processor.voiceStates[index];
        toneStages = envelopeView == 1 ? v.filterAdsr : v.ampAdsr;
    }
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        const auto& v = processor.voiceStates[index];
        noiseStages = envelopeView == 1 ? v.noiseFilterAdsr : v.noiseAmpAdsr;
    }

    auto setLaneCount = [this] (int count)
    {
        // A real change of lane count also drops the active lane and any drag, as a handle held on
        // lane 3 has no counterpart among the pitch view's three lanes.
        if (envelopeEditor.laneCount == count)
            return;
        envelopeEditor.laneCount = count;
        envelopeEditor.activeLane = -1;
        envelopeEditor.dragging = false;
        envelopeEditor.repaint();
    };
    auto setLetters = [this] (const juce::StringArray& letters)
    {
        if (envelopeEditor.laneLabels == letters)
            return;
        envelopeEditor.laneLabels = letters;
        envelopeEditor.repaint();
    };

    // Starts at zero, and the pitch view leaves the fourth lane there.
    std::array<float, 4> lanes {};
    if (envelopeView == 2)
    {
        setLaneCount (3);
        setLetters ({ "A", "D", "C" });
        envelopeEditor.setLaneLabelAssets ({ "title-a-bold.svg", "title-d-bold.svg", "" });
        // The reverse of the edit's scaling: a stored amount of 12 shows as 0.25.
        lanes = { state.pitchSweepAmount / 48.0f, state.pitchSweepDecay, state.pitchSweepCurve, 0.0f };
    }
    else
    {
        setLaneCount (4);
        setLetters ({ "A", "D", "S", "R" });
        envelopeEditor.setLaneLabelAssets ({ "title-a-bold.svg", "title-d-bold.svg", "title-s-bold.svg", "title-r-bold.svg" });
        lanes = { toneStages.attack, toneStages.decay, toneStages.sustain, toneStages.release };
        // A tone attack of 0.2 and a noise attack of 0.4 show as 0.3. The stored stages stay apart
        // until that lane is moved, which writes one value to both.
        if (sharesNoiseEnvelope (voice))
        {
            // These voices edit both envelopes together, so the editor shows their middle.
            const float noise[] = { noiseStages.attack, noiseStages.decay, noiseStages.sustain, noiseStages.release };
            for (size_t i = 0; i < lanes.size(); ++i)
                lanes[i] = (lanes[i] + noise[i]) * 0.5f;
        }
    }
    // Clamped before the comparison, so values are compared in the form in which the editor holds
    // them; a sweep of 60 gives 1.25 and shows as 1.
    for (auto& lane : lanes)
        lane = clamp01 (lane);
    // Repaints only for a real difference, so refreshing an unchanged voice leaves the editor
    // alone.
    if (lanes != envelopeEditor.values)
    {
        envelopeEditor.values = lanes;
        envelopeEditor.repaint();
    }

    // 13.
    if (needsLayout)
        resized();
}
