/*
 * Builds the sound panel and runs its hover lighting. The constructor gives each control its
 * captions and pictures, places it inside the content of one of seven sections, then attaches
 * formatters and callbacks and finally loads the selected voice. The panel listens to the mouse
 * events of all its nested children, and every such event leads to updateSectionHoverStates, which
 * passes one screen point to all the sections. Hiding or destroying the panel first ends a running
 * drag of the distort knob, so that its host gesture is closed.
 */
#include "ui/sound/SoundDesignPanel.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/UiAssets.h"
#include "ui/sound/SegmentLabels.h"

using namespace tamzo::ui;

namespace
{
const juce::Colour panelColour (0xff222226);
constexpr float titleAssetHeight = 7.0f;
constexpr float knobCaptionHeight = 7.0f;
constexpr float smallCaptionHeight = 6.0f;
constexpr int smallCaptionPadding = 3;

// The text is set along with the drawing's name, so a title has words of its own besides its SVG.
void configureTitle (HybridTitleLabel& title, const char* text, const char* asset)
{
    title.setText (text);
    title.setFontHeight (14.0f);
    title.setJustification (juce::Justification::centredLeft);
    title.setAsset (asset, titleAssetHeight);
    title.setUseSvg (true);
}

void configureKnob (PlaceholderKnobComponent& knob, const char* caption, const char* asset)
{
    knob.setLabelText (caption);
    knob.setLabelAsset (asset, knobCaptionHeight);
}

// Captions and text offsets are matched to the items by position, so all the lists need the same
// order and length. Without offsets the setter is not called and the control keeps what it has.
void configureSmall (SegmentedControlComponent& control, const juce::StringArray& items,
                     std::vector<juce::String> captions, std::vector<int> textOffsets = {})
{
    control.setItems (items);
    tamzo::sound::configureSmallSegmentSvgLabels (control, std::move (captions), smallCaptionHeight, smallCaptionPadding);
    if (! textOffsets.empty())
        control.setItemTextOffsets (textOffsets);
}

// The children go into the section's content, not into the panel, so their bounds are relative to
// that content. Ownership does not move: they remain members of the panel.
void addTo (PanelGroupComponent& section, std::initializer_list<juce::Component*> children)
{
    for (auto* child : children)
        section.content.addAndMakeVisible (child);
}
} // namespace

//==============================================================================
SoundDesignPanel::SoundDesignPanel (PLOVEKAudioProcessor& processorToEdit)
    : processor (processorToEdit), textureBrowser (processorToEdit)
{
    // The true asks for events from nested children too. Without it the panel would hear nothing
    // while the pointer is over a section or a control, and the hover state would go stale.
    addMouseListener (this, true);

    // The same seven sections are listed again in the two hover methods; a new section has to be
    // added in all three places.
    for (auto* section : { &soundSourcesGroup, &timbreGroup, &blendGroup, &filterGroup, &sculptGroup, &dirtGroup,
                           &masterGroup })
        addAndMakeVisible (section);
    // Added after the sections, so it lies on top of them when it is shown.
    addChildComponent (textureBrowser);
    textureBrowser.setVisible (false);

    osc1WaveformSegment.setImageOpacity (0.88f);
    osc2WaveformSegment.setImageOpacity (0.88f);

    // The app carries no drawing of these titles, so they are written as text.
    configureTitle (osc1Title, "OSCILLATOR 1", "");
    configureTitle (osc2Title, "OSCILLATOR 2", "");
    configureTitle (spreadTitle, "SPREAD", "title-spread-bold.svg");
    configureTitle (noiseTitle, "NOISE", "");
    configureTitle (hardSyncTitle, "HARD SYNC", "title-hard-sync-bold.svg");
    configureTitle (metalTitle, "METAL", "title-metallic-bold.svg");
    configureTitle (cymbalModeTitle, "MODE", "title-mode-bold.svg");
    configureTitle (chokeTitle, "CHOKE", "label-choke-bold.svg");
    configureTitle (tailTitle, "TEXTURE", "title-texture-bold.svg");
    configureTitle (textureTitle, "TEXTURE", "title-texture-bold.svg");
    configureTitle (filterTargetTitle, "TARGET", "label-target-bold.svg");
    configureTitle (filterTypeTitle, "TYPE", "label-type-bold.svg");
    configureTitle (filterEnvAmountTitle, "ENV AMT", "label-env-amt-bold.svg");
    // The titles are added before the controls of the same sections, so where they overlap the
    // controls are drawn on top.
    addTo (soundSourcesGroup, { &osc1Title, &osc2Title, &spreadTitle, &noiseTitle, &hardSyncTitle, &tailTitle, &textureTitle });
    addTo (timbreGroup, { &metalTitle, &cymbalModeTitle });
    addTo (masterGroup, { &chokeTitle });
    addTo (filterGroup, { &filterTargetTitle, &filterTypeTitle, &filterEnvAmountTitle });

    // The pictures are in the order of the items SAW, SIN, SQR, TRI set below. They are loaded
    // once and given to both oscillator selectors.
    const auto shapes = tamzo::sound::loadItemImages ({ "saw-icon.png", "sin-icon.png", "sqr-icon.png", "tri-icon.png" });
    for (auto* selector : { &osc1WaveformSegment, &osc2WaveformSegment })
    {
        selector->setItems ({ "SAW", "SIN", "SQR", "TRI" });
        selector->setItemImages (shapes);
        selector->setIconOnly (true);
    }
    noiseTypeSegment.setItems ({ "WHITE", "PINK" });
    // No loop caption and the long names, to match the two items set just above.
    tamzo::sound::configureNoiseTypeSvgLabels (noiseTypeSegment, false, false, smallCaptionPadding);
    configureSmall (useLegacyCymbalDSPSegment, { "OLD", "NEW" }, { "label-old.svg", "label-new.svg" });
    configureSmall (snareFilterTargetSegment, { "MIX", "OSC", "NZ" },
                    { "label-mix.svg", "label-osc-tight.svg", "label-nz.svg" }, { 1, 0, 0 });
    configureSmall (filterModeSegment, { "LP", "HP", "BP" }, { "label-lp.svg", "label-hp.svg", "label-bp.svg" },
                    { 1, 0, -1 });
    configureSmall (contourTargetSegment, { "AMP", "FILTER", "PITCH" },
                    { "label-amp.svg", "label-filter.svg", "label-pitch-tight.svg" }, { -1, 0, 1 });
    configureSmall (dirtPlacementSegment, { "PRE", "POST" }, { "label-pre.svg", "label-post.svg" }, { 1, 0 });
    configureSmall (chokeEnabledSegment, { "OFF", "ON" }, { "label-off.svg", "label-on.svg" });

    hardSyncToggle.setLabelAssets ("label-off.svg", "label-on.svg", 6.0f, 6.0f);
    hardSyncToggle.setLabelGap (2.0f);
    fmSourceSwitch.setLabelGap (2.0f);
    // One name per lane, in the order of the editor's own letters A, D, S, R. A lane whose drawing
    // cannot be loaded shows its letter as text.
    envelopeEditor.setLaneLabelAssets ({ "title-a-bold.svg", "title-d-bold.svg", "title-s-bold.svg", "title-r-bold.svg" });

    configureKnob (osc1FrequencyKnob, "OSC 1", "label-osc1.svg");
    configureKnob (osc2FrequencyKnob, "OSC 2", "label-osc2.svg");
    configureKnob (fmAmountKnob, "FM", "label-fm.svg");
    configureKnob (textureAmountKnob, "TEXTURE", "label-texture.svg");
    configureKnob (blendOsc1Knob, "OSC 1", "label-osc1.svg");
    configureKnob (blendOsc2Knob, "OSC 2", "label-osc2.svg");
    configureKnob (blendNoiseKnob, "NOISE", "label-noise.svg");
    configureKnob (filterCutoffKnob, "CUT OFF", "label-cut-off.svg");
    configureKnob (filterResKnob, "RES", "label-res.svg");
    configureKnob (filterEnvAmountKnob, "ENV AMT", "label-env-amt.svg");
    filterEnvAmountKnob.setBipolar (true);
    filterEnvAmountKnob.setDefaultValue (0.5f, 0.03f);
    configureKnob (dirtCrustKnob, "CRUST", "label-crust.svg");
    dirtCrustKnob.setTextureAsset ("distressed-texture-lane-2.png");
    configureKnob (distortKnob, "DRIVE", "label-distort.svg");
    distortKnob.setTextureAsset ("distressed-texture-lane-1.png");
    configureKnob (punchKnob, "PUNCH", "label-punch.svg");
    punchKnob.setTextureAsset ("distressed-texture-lane-3.png");
    configureKnob (masterPitchKnob, "PITCH", "label-pitch.svg");
    masterPitchKnob.setBipolar (true);
    masterPitchKnob.setDefaultValue (0.5f, 1.0f / 120.0f);
    configureKnob (masterVolumeKnob, "VOL", "label-vol.svg");
    configureKnob (masterPanKnob, "PAN", "label-pan.svg");
    masterPanKnob.setBipolar (true);

    // The lambda reads selectedVoice at the time of the click, so the browser opens for the voice
    // being edited then, not the one selected when the panel was built.
    textureButton.onClick = [this]
    {
        // The button's bounds are relative to its section's content, while the browser is a child
        // of the panel, so the area is converted to panel coordinates first.
        const auto anchor = getLocalArea (textureButton.getParentComponent(), textureButton.getBounds());
        textureBrowser.showForVoice (selectedVoice, anchor);
    };
    // The hover update refuses to light anything while the browser is visible, but it only runs on
    // a mouse event. Clearing here puts the lights out at once, even if the pointer stays still.
    textureBrowser.onOpened = [this] { clearSectionHoverStates(); };
    textureButton.setButtonText ("LOAD");
    textureButton.setCaption (loadSvgDrawable ("button-label-load.svg"), 6.0f);

    addTo (soundSourcesGroup, { &osc1WaveformSegment, &osc1FrequencyKnob, &clapBodySlider, &osc2WaveformSegment,
                                &osc2FrequencyKnob, &clapSnapSlider, &clapSpreadSlider, &textureAmountSlider,
                                &noiseTypeSegment, &fmAmountKnob, &fmSourceSwitch, &textureButton, &hardSyncToggle });
    addTo (timbreGroup, { &metalAmountSlider, &useLegacyCymbalDSPSegment });
    addTo (blendGroup, { &blendOsc1Knob, &blendOsc2Knob, &blendNoiseKnob, &textureAmountKnob });
    addTo (filterGroup, { &filterCutoffKnob, &filterResKnob, &filterEnvAmountKnob, &snareFilterTargetSegment,
                          &filterModeSegment, &filterEnvAmountSlider });
    addTo (sculptGroup, { &envelopeEditor, &contourTargetSegment });
    distortModeSwitch.setLabels ("FUZZ", "DRIVE");
    distortModeSwitch.setLabelGap (2.0f);
    addTo (dirtGroup, { &dirtCrustKnob, &distortKnob, &punchKnob, &distortModeSwitch, &dirtPlacementSegment });
    // The meter only displays, so clicks on it go through to whatever lies behind it in the
    // section.
    outputMeter.setInterceptsMouseClicks (false, false);
    addTo (masterGroup, { &masterPitchKnob, &masterVolumeKnob, &masterPanKnob, &outputMeter, &chokeEnabledSegment });

    // The refresh comes last, when the controls have their parents, captions, formatters and
    // callbacks, because it sets their values and may relabel and lay them out.
    assignValueFormatters();
    bindControlCallbacks();
    refreshFromVoiceState();
}

SoundDesignPanel::~SoundDesignPanel()
{
    // The host must see the end of an open distort gesture before the knob goes.
    endDistortDrag();
    // Called directly as well, so that closing the gesture does not depend on the knob reporting
    // the end of a drag.
    endDistortGesture();
    removeMouseListener (this);
}

//==============================================================================
void SoundDesignPanel::paint (juce::Graphics& g)
{
    fillWithBackgroundTexture (g, getLocalBounds(), panelColour, 0.0f);
}

void SoundDesignPanel::visibilityChanged()
{
    // isShowing is also false when a parent is hidden. A panel that disappears in the middle of a
    // drag may not receive the mouse up, so the drag is ended here and no section is left lit for
    // the next time it is shown.
    if (isShowing())
        return;
    endDistortDrag();
    clearSectionHoverStates();
}

void SoundDesignPanel::endDistortDrag()
{
    // The knob's gesture end closes the host gesture of the drag.
    distortKnob.endDrag();
}

//==============================================================================
void SoundDesignPanel::mouseMove (const juce::MouseEvent& e) { updateSectionHoverStates (e, e.mods.isAnyMouseButtonDown()); }
void SoundDesignPanel::mouseEnter (const juce::MouseEvent& e) { updateSectionHoverStates (e, e.mods.isAnyMouseButtonDown()); }
// Leaving one component for another inside the panel also arrives here. The section stays lit
// because the pointer position decides; only the pressed look is dropped, until the next event
// reports the buttons again.
void SoundDesignPanel::mouseExit (const juce::MouseEvent& e) { updateSectionHoverStates (e, false); }
void SoundDesignPanel::mouseDown (const juce::MouseEvent& e) { updateSectionHoverStates (e, true); }
void SoundDesignPanel::mouseDrag (const juce::MouseEvent& e) { updateSectionHoverStates (e, e.mods.isAnyMouseButtonDown()); }
// The modifiers of a mouse up event still contain the button being released, so asking them would
// report it as held. False is passed instead.
void SoundDesignPanel::mouseUp (const juce::MouseEvent& e) { updateSectionHoverStates (e, false); }

void SoundDesignPanel::updateSectionHoverStates (const juce::MouseEvent& event, bool buttonDown)
{
    // The pointer's own screen position, not the event's: moving from a section onto one of its
    // controls keeps the section lit.
    auto position = event.source.getScreenPosition();
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (scale != 1.0f)
        position /= scale;
    const auto point = position.roundToInt();

    // These cases clear the lights and do not just return, otherwise the section lit by the
    // previous event would stay lit after the pointer left the panel.
    if (! isShowing() || textureBrowser.isVisible() || ! getScreenBounds().contains (point))
    {
        clearSectionHoverStates();
        return;
    }

    // Each section gets the same screen point and decides for itself, so one call can light a
    // section, put out the one just left, or light two that overlap.
    for (auto* section : { &soundSourcesGroup, &timbreGroup, &blendGroup, &filterGroup, &sculptGroup, &dirtGroup,
                           &masterGroup })
        section->updateHoverState (point, buttonDown);
}

// Also used when the browser opens and when the panel is hidden, where no mouse event can be
// relied on to put the lights out.
void SoundDesignPanel::clearSectionHoverStates()
{
    for (auto* section : { &soundSourcesGroup, &timbreGroup, &blendGroup, &filterGroup, &sculptGroup, &dirtGroup,
                           &masterGroup })
        section->clearHoverState();
}
