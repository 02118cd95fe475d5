#pragma once

#include "ui/kit/ImageSlidersAndToggles.h"
#include "ui/kit/OutputMeterComponent.h"
#include "ui/kit/PanelGroupComponent.h"
#include "ui/kit/PlaceholderKnobComponent.h"
#include "ui/kit/SegmentedControlComponent.h"
#include "ui/kit/SequencerActionButton.h"
#include "ui/kit/StylisedWaveformPreview.h"
#include "ui/sound/EnvelopePlaceholderComponent.h"
#include "state/StateTypes.h"
#include "ui/sound/TextureBrowserOverlay.h"

#include <array>
#include <functional>

class PLOVEKAudioProcessor;

// The SOUNDS view: every synthesis setting of the selected drum in seven titled sections side by side
// (SOUND SOURCES, TIMBRE, BLEND, FILTER, SCULPT, DIRT, MASTER). Its content follows the kind of drum:
// tone voices (kick, snare, toms) take a texture and have the FM source and distort switches, the hats
// and the crash get TIMBRE, the clap turns its oscillator columns into four faders. It reads the voice
// under the processor's lock and edits it only through the processor's edit functions.
class SoundDesignPanel : public juce::Component
{
public:
    explicit SoundDesignPanel (PLOVEKAudioProcessor& processorToEdit);
    ~SoundDesignPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Lights the sections under the pointer (the overlap strips light both neighbours), none while
    // the texture browser is open or the pointer is off the panel.
    void updateSectionHoverStates (const juce::MouseEvent& event, bool buttonDown);
    void clearSectionHoverStates();

    // Brings every control in line with the selected voice, without writing anything back; shows,
    // hides and relabels controls for the kind of drum and lays out again when that changed.
    void refreshFromVoiceState();

    // Derives the waveform picture's model from the selected voice and hands it to the editor,
    // except during a refresh.
    void updateWaveformPreviewFromVoiceState();

    // How many layout passes the panel has run (a relayout is skipped when nothing moved).
    int getLayoutPassCount() const { return layoutPassCount; }
    bool isRefreshingNow() const { return isRefreshing; }
    int getEnvelopeView() const { return envelopeView; }

    std::function<void (const StylisedWaveformPreview::Model&)> onWaveformModelChanged;

private:
    PLOVEKAudioProcessor& processor;

public:
    // The voice being edited, 0..8; the editor writes it and then refreshes.
    int selectedVoice = 0;
    StylisedWaveformPreview::Model waveformModel;

private:
    bool isRefreshing = false;
    int envelopeView = 0; // 0 AMP, 1 FILTER, 2 PITCH
    std::array<int, 9> fmSourceIsNoise {};
    std::array<int, 9> distortUsesDrive {};
    size_t activeDistortBinding = ~(size_t) 0;
    int layoutPassCount = 0;
    juce::String textureButtonCaption { "button-label-load.svg" };

public:
    PanelGroupComponent soundSourcesGroup { "SOUND SOURCES" }, timbreGroup { "TIMBRE" }, blendGroup { "BLEND" },
        filterGroup { "FILTER" }, sculptGroup { "SCULPT" }, dirtGroup { "DIRT" }, masterGroup { "MASTER" };

    TextureBrowserOverlay textureBrowser;

    HybridTitleLabel osc1Title, osc2Title, spreadTitle, noiseTitle;
    HybridTitleLabel hardSyncTitle, metalTitle, cymbalModeTitle, chokeTitle, tailTitle, textureTitle, filterTargetTitle,
        filterTypeTitle, filterEnvAmountTitle;

    SegmentedControlComponent osc1WaveformSegment;
    PlaceholderKnobComponent osc1FrequencyKnob { {} };
    ImageVerticalSliderComponent clapBodySlider;
    SegmentedControlComponent osc2WaveformSegment;
    PlaceholderKnobComponent osc2FrequencyKnob { {} };
    ImageVerticalSliderComponent clapSnapSlider;
    ImageVerticalSliderComponent clapSpreadSlider;
    ImageVerticalSliderComponent textureAmountSlider;
    SegmentedControlComponent noiseTypeSegment;
    PlaceholderKnobComponent fmAmountKnob { {} };
    ImageToggleSwitchComponent fmSourceSwitch;
    PlaceholderKnobComponent textureAmountKnob { {} };
    SequencerActionButton textureButton;
    ImageToggle hardSyncToggle;
    ImageVerticalSliderComponent metalAmountSlider;
    SegmentedControlComponent useLegacyCymbalDSPSegment;
    PlaceholderKnobComponent blendOsc1Knob { {} }, blendOsc2Knob { {} }, blendNoiseKnob { {} };
    PlaceholderKnobComponent filterCutoffKnob { {} }, filterResKnob { {} }, filterEnvAmountKnob { {} };
    MasterVolumeSliderComponent filterEnvAmountSlider;
    SegmentedControlComponent snareFilterTargetSegment;
    SegmentedControlComponent filterModeSegment;
    EnvelopePlaceholderComponent envelopeEditor;
    SegmentedControlComponent contourTargetSegment;
    PlaceholderKnobComponent dirtCrustKnob { {} }, distortKnob { {} }, punchKnob { {} };
    ImageToggleSwitchComponent distortModeSwitch;
    SegmentedControlComponent dirtPlacementSegment;
    PlaceholderKnobComponent masterPitchKnob { {} }, masterVolumeKnob { {} }, masterPanKnob { {} };
    SegmentedControlComponent chokeEnabledSegment;

    OutputMeterComponent outputMeter;

private:
    void bindControlCallbacks();
    void assignValueFormatters();
    // Runs one edit on the selected voice through the processor, then updates the waveform picture.
    void editSelectedVoice (const std::function<void (tamzo::DrumVoiceState&)>& edit);
    void editEnvelopeLane (int lane, float value);

    // The distort knob moves the voice's Fuzz or Drive parameter inside one gesture per drag.
    size_t chooseDistortBinding() const;
    void beginDistortGesture();
    void sendDistortValue (float value);
    void endDistortGesture();
    void endDistortDrag();
    int preferredSegmentWidth (const juce::Component& control) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundDesignPanel)
};
