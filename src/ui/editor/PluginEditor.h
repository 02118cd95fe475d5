#pragma once

#include "ui/editor/MeterBallistics.h"
#include "ui/kit/HeaderComponent.h"
#include "ui/kit/LookAndFeels.h"
#include "ui/kit/OutputMeterComponent.h"
#include "ui/kit/PadGridComponent.h"
#include "ui/kit/SegmentedControlComponent.h"
#include "ui/kit/SequencerActionButton.h"
#include "ui/sequencer/SequencerHeaderControls.h"
#include "ui/sequencer/SequencerPanel.h"
#include "ui/sound/SoundDesignPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PLOVEKAudioProcessor;

// The refresh bits the editor's asynchronous refresh serves.
namespace EditorRefreshFlags
{
enum
{
    refreshHeader = 1,
    refreshSoundPanel = 2,
    refreshSequencerPanel = 4,
    refreshPresetMenu = 8,
    refreshLayout = 16,
    refreshAll = 31
};
}

// The whole window: header, pads, the SOUNDS/SEQUENCER switcher and the two lower panels, kept in
// step with the processor by one coalesced asynchronous refresh and a 33 ms timer that runs only while
// the window shows.
class PLOVEKAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::ChangeListener,
                                   public juce::AsyncUpdater,
                                   public juce::Timer
{
public:
    static constexpr int editorWidth = 1126;
    static constexpr int editorHeight = 744;

    explicit PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit);
    ~PLOVEKAudioProcessorEditor() override;

    void visibilityChanged() override;
    void minimisationStateChanged (bool) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void requestRefresh (int flags);
    void refreshFromProcessorState (int flags);
    void updateVisiblePanel();
    void updateOverlayZOrder();
    void refreshBarsPlayheadIndicators();

    // The tempo stepper's action: the internal tempo moves by delta BPM within 40..240.
    void stepTempo (int delta);
    void updateEditorTimerForVisibility();

    // What the pad grid's selection and the sound panel's waveform model do.
    void handlePadSelected (int index);
    void handleWaveformModelChanged (const StylisedWaveformPreview::Model& model);

    // The output meter the timer feeds; the sound panel provides it.
    OutputMeterComponent* getOutputMeter() { return &soundDesignPanel.outputMeter; }

    // The wall clock of the timer's meter fall and preview hiding, in milliseconds; tests step it.
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    int getActivePanel() const { return activePanel; }
    int getSelectedPadIndex() const { return selectedPadIndex; }
    bool isSoundPanelStale() const { return soundPanelStale; }
    bool isSequencerPanelStale() const { return sequencerPanelStale; }
    int getEditorTimerHz() const { return editorTimerHz; }
    juce::Rectangle<int> getBackdropBounds() const { return backdropBounds; }

    static constexpr int waveformPreviewMilliseconds = 1200;

private:
    // The controls and overlays kept in front, front-most last.
    std::vector<juce::Component*> frontOrder();

    PLOVEKAudioProcessor& audioProcessor;
    int selectedPadIndex = 0;

public:
    HeaderComponent header;
    PadGridComponent padGrid;
    SegmentedControlComponent panelSwitcher;
    // The SEQUENCER view's pattern actions.
    SequencerActionButton randomButton, clearButton, exportButton;
    // The SEQUENCER view's timing controls over the top of its panel.
    SvgTitleLabel timeSignatureTitle;
    SequencerDropdownControlComponent timeSignatureDropdown;
    SequencerBarLightStripComponent barLightStrip;
    SvgTitleLabel tempoTitle;
    SequencerTempoControlComponent tempoControl;
    // The lower SOUNDS view.
    SoundDesignPanel soundDesignPanel;
    SequencerPanel sequencerPanel { audioProcessor };

private:
    std::unique_ptr<SoundsMenuLookAndFeel> soundsMenuLookAndFeel;
    std::unique_ptr<TamzoAlertLookAndFeel> alertLookAndFeel;
    juce::Rectangle<int> backdropBounds;
    int activePanel = 0;
    int pendingRefreshFlags = 0;
    bool soundPanelStale = false;
    bool sequencerPanelStale = false;
    bool waveformPreviewActive = false;
    juce::int64 waveformPreviewHideAtMs = 0;
    int editorTimerHz = 0;
    int lastShownBarCount = -1;
    int lastPlayheadBar = -1;
    bool lastBarLampsPlaying = false;
    tamzo::ui::MeterBallistics meterBallistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLOVEKAudioProcessorEditor)
};
