#include "ui/editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"
#include "ui/sequencer/SequencerDisplayMath.h"

#include <numeric>

namespace
{
constexpr int editorTimerRate = 30;
const juce::Colour backgroundColour (0xff222226);
const juce::Colour backdropColour (0x540c3330);

// The action buttons show their caption drawing at this height.
constexpr float actionCaptionHeight = 6.0f;

// Width of an action button: its caption at the caption height plus 28, or its text plus 28.
int actionButtonWidth (const juce::Drawable* caption, float captionHeight, const juce::String& text)
{
    if (caption != nullptr && captionHeight > 0.0f)
    {
        const auto bounds = caption->getDrawableBounds();
        return (bounds.getHeight() > 0.0f ? juce::roundToInt (captionHeight * bounds.getWidth() / bounds.getHeight()) : 0) + 28;
    }
    return tamzo::ui::measureTextWidth (TamzoFonts::semiBold (12.0f), text) + 28;
}

int actionButtonWidth (const SequencerActionButton& button)
{
    return actionButtonWidth (button.getCaption(), button.getCaptionHeight(), button.getButtonText());
}

// The sequence LOAD and SAVE buttons at the right end of the row, whose room the row keeps.
int libraryButtonWidth (const char* captionAsset, const char* text)
{
    const auto caption = tamzo::ui::loadSvgDrawable (captionAsset);
    return actionButtonWidth (caption.get(), actionCaptionHeight, text);
}

// Brings the children to the front in this order, unless they already are the front-most in it:
// every reorder repaints, and the order is applied again at every refresh.
void raiseInOrder (juce::Component& parent, const std::vector<juce::Component*>& children)
{
    const int count = parent.getNumChildComponents(), wanted = (int) children.size();
    bool inPlace = count >= wanted;
    int index = count - wanted;
    for (auto* child : children)
        inPlace = inPlace && parent.getChildComponent (index++) == child;

    if (! inPlace)
        for (auto* child : children)
            child->toFront (false);
}

void configureActionButton (SequencerActionButton& button, const char* text, const char* captionAsset)
{
    button.setButtonText (text);
    button.setCaption (tamzo::ui::loadSvgDrawable (captionAsset), actionCaptionHeight);
}
} // namespace

PLOVEKAudioProcessorEditor::PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit), soundDesignPanel (processorToEdit)
{
    soundsMenuLookAndFeel = std::make_unique<SoundsMenuLookAndFeel>();
    alertLookAndFeel = std::make_unique<TamzoAlertLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (alertLookAndFeel.get());

    setResizable (false, false);
    setSize (editorWidth, editorHeight);
    setWantsKeyboardFocus (true);
    audioProcessor.addChangeListener (this);

    addAndMakeVisible (header);
    addAndMakeVisible (padGrid);
    addAndMakeVisible (panelSwitcher);
    addAndMakeVisible (soundDesignPanel);
    soundDesignPanel.onWaveformModelChanged = [this] (const StylisedWaveformPreview::Model& model)
    { handleWaveformModelChanged (model); };
    addChildComponent (sequencerPanel);
    for (auto* sequencerChild : std::initializer_list<juce::Component*> { &timeSignatureTitle, &timeSignatureDropdown, &barLightStrip,
                                                                          &tempoTitle, &tempoControl })
        addChildComponent (sequencerChild);
    addAndMakeVisible (randomButton);
    addAndMakeVisible (clearButton);
    addChildComponent (exportButton);
    // The step popup belongs to the panel but lies over the editor's controls above it as well.
    addChildComponent (sequencerPanel.rollDividePopup);
    // The export prompt dims and holds the whole window while it waits.
    addChildComponent (sequencerPanel.exportModal);
    sequencerPanel.resized();

    panelSwitcher.setItems ({ "SOUNDS", "SEQUENCER" });
    panelSwitcher.setItemSvgLabelAssets ({ "label-sounds-semibold.svg", "label-sequencer-semibold.svg" },
                                         { 7.583333f, 8.166666f });
    panelSwitcher.setItemViewIcons ({ "icon-sounds.svg", "icon-sequencer.svg" }, { 12.0f, 12.0f }, 9.0f);
    panelSwitcher.setItemTextOffsets ({ -1, -6 });
    panelSwitcher.setItemLabelYOffsets ({ 1, 1 });
    panelSwitcher.setLargeStyle (true);
    panelSwitcher.setFallbackInset (3);
    panelSwitcher.onChange = [this] (int index)
    {
        activePanel = index != 0 ? 1 : 0;
        updateVisiblePanel();
    };

    padGrid.onPadSelected = [this] (int index) { handlePadSelected (index); };

    sequencerPanel.onPatternRandomised = [this] { header.triggerGlitch(); };
    sequencerPanel.onOverlayVisibilityChanged = [this] { updateVisiblePanel(); };

    configureActionButton (randomButton, "RANDOM", "button-label-random.svg");
    configureActionButton (clearButton, "CLEAR", "button-label-clear.svg");
    randomButton.onClick = [this]
    {
        randomButton.triggerFlash();
        sequencerPanel.randomisePatternAction();
    };
    clearButton.onClick = [this] { sequencerPanel.clearPatternAction(); };
    configureActionButton (exportButton, "EXPORT", "button-label-export.svg");
    exportButton.onClick = [this] { sequencerPanel.showExportChoiceModal(); };

    timeSignatureTitle.setAsset ("title-time-sig-bold.svg", 7.0f);
    tempoTitle.setAsset ("title-time-tempo-bold.svg", 7.0f);
    tempoControl.onDecrement = [this] { stepTempo (-1); };
    tempoControl.onIncrement = [this] { stepTempo (1); };

    refreshFromProcessorState (EditorRefreshFlags::refreshAll);
    updateEditorTimerForVisibility();
}

PLOVEKAudioProcessorEditor::~PLOVEKAudioProcessorEditor()
{
    cancelPendingUpdate();
    tamzo::ui::getTintedSvgCache().clear();
    tamzo::ui::getTintedSvgCacheUseCounter() = 0;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == alertLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    audioProcessor.removeChangeListener (this);
}

//==============================================================================
void PLOVEKAudioProcessorEditor::paint (juce::Graphics& g)
{
    tamzo::ui::fillWithBackgroundTexture (g, getLocalBounds(), backgroundColour, 0.0f);
    if (backdropBounds.getWidth() > 0 && backdropBounds.getHeight() > 0)
    {
        g.setColour (backdropColour);
        g.fillRect (backdropBounds);
    }
}

void PLOVEKAudioProcessorEditor::resized()
{
    const int contentWidth = juce::jmax (getWidth() - 20, 13) - 13;
    const int areaHeight = juce::jmax (getHeight() - 5, 44) - 44;

    const int headerHeight = juce::jmin (areaHeight, 42);
    int remaining = areaHeight - headerHeight;
    const int gap = juce::jmin (remaining, 5);
    remaining -= gap;
    header.setBounds (20, 5, contentWidth, headerHeight);

    const int padHeight = juce::jmin (remaining, 120);
    remaining -= padHeight;
    padGrid.setBounds (20, headerHeight + gap + 5, contentWidth, padHeight);
    const int padBottom = headerHeight + gap + padHeight + 5;

    const int tabGap = juce::jmin (remaining, 6);
    remaining -= tabGap;
    const int tabY = padBottom + tabGap;
    const int tabHeight = juce::jmin (remaining, 48);
    panelSwitcher.setBounds (20, tabY, juce::jmin (contentWidth, 327), tabHeight);
    const int lowerHeight = juce::jmax (remaining - tabHeight - 7, 0);

    backdropBounds = { panelSwitcher.getX() - 6, panelSwitcher.getY() - 3,
                       padGrid.getX() - panelSwitcher.getX() + 1104, panelSwitcher.getHeight() };

    // The SEQUENCER action row ends at the pad grid's right edge, each button overlapping its right
    // neighbour by 3 pixels: SAVE, LOAD, EXPORT, CLEAR, RANDOM from the right.
    const int buttonY = tabY + tabHeight / 2 - 18;
    const int rowRight = padGrid.getX() + 1092;
    int x = rowRight - libraryButtonWidth ("button-label-save.svg", "SAVE")
            - libraryButtonWidth ("button-label-load.svg", "LOAD") + 3;
    const int exportWidth = actionButtonWidth (exportButton);
    x -= exportWidth - 3;
    exportButton.setBounds (x, buttonY, exportWidth, 39);
    for (auto* button : { &clearButton, &randomButton })
    {
        const int w = actionButtonWidth (*button);
        x -= w - 3;
        button->setBounds (x, buttonY, w, 39);
    }

    // The timing controls line up beside the places of the sequencer panel's own selectors and of the
    // bar-count and dynamics selectors, measured from their labels.
    using tamzo::ui::getSequencerSegmentWidthsForLabels;
    const auto sum = [] (const std::vector<int>& widths) { return std::accumulate (widths.begin(), widths.end(), 0); };
    const int rowWidth = juce::jmax (juce::jmin (contentWidth, 1093), 30);
    const int s1 = sum (getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (12.0f), { "SEQ", "MIDI" }));
    const int s3 = sum (getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (12.0f), { "VELOCITY", "PITCH", "ROLL" })) + 30;
    const int b = sum (getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (11.0f), { "1 BAR", "2 BARS" }));
    const int o = sum (getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (11.0f), { "OFF", "ON" }));
    const int d = juce::jmax (rowWidth - 600 - s1 - b - o, s3);

    const int seqRowHeight = juce::jmin (lowerHeight, 88);
    const int seqRowGap = juce::jmin (lowerHeight - seqRowHeight, 10);
    const int seqTop = tabY + tabHeight + 7;
    const int seqMid = seqTop + seqRowHeight / 2;
    const int titleY = seqMid - 32, controlY = seqMid - 6;
    const int timeSignatureX = s1 + d + o + b + 234, tempoX = s1 + d + o + b + 313;
    timeSignatureTitle.setBounds (timeSignatureX, titleY, 69, 20);
    timeSignatureDropdown.setBounds (timeSignatureX, controlY, 69, 32);
    barLightStrip.setBounds (142, seqTop + seqRowHeight + seqRowGap + 2, 96, 25);
    tempoTitle.setBounds (tempoX, titleY, 98, 20);
    tempoControl.setBounds (tempoX, controlY, 98, 32);

    sequencerPanel.exportModal.setBounds (getLocalBounds());

    const int panelWidth = juce::jmin (contentWidth, 1093) + 20;
    soundDesignPanel.setBounds (10, seqTop - 8, panelWidth, lowerHeight + 41);
    sequencerPanel.setBounds (10, seqTop - 8, panelWidth, lowerHeight + 20);

    updateOverlayZOrder();
}

std::vector<juce::Component*> PLOVEKAudioProcessorEditor::frontOrder()
{
    std::vector<juce::Component*> order { &randomButton,  &clearButton, &exportButton, &timeSignatureTitle, &timeSignatureDropdown,
                                          &barLightStrip, &tempoTitle,  &tempoControl };
    for (auto* overlay : std::initializer_list<juce::Component*> { &sequencerPanel.exportModal, &sequencerPanel.rollDividePopup })
        if (overlay->isVisible())
            order.push_back (overlay);
    return order;
}

void PLOVEKAudioProcessorEditor::updateOverlayZOrder()
{
    raiseInOrder (*this, frontOrder());
}

//==============================================================================
void PLOVEKAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioProcessor)
        requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSoundPanel
                        | EditorRefreshFlags::refreshSequencerPanel);
}

void PLOVEKAudioProcessorEditor::requestRefresh (int flags)
{
    pendingRefreshFlags |= flags;
    triggerAsyncUpdate();
}

void PLOVEKAudioProcessorEditor::handleAsyncUpdate()
{
    const int flags = std::exchange (pendingRefreshFlags, 0);
    if (flags != 0)
        refreshFromProcessorState (flags);
}

void PLOVEKAudioProcessorEditor::refreshFromProcessorState (int flags)
{
    if ((flags & EditorRefreshFlags::refreshHeader) != 0)
    {
        const auto status = audioProcessor.getSequencerTimingStatus();
        const bool hosted = status.pluginHosted;
        const auto& signature = status.timeSignature;
        double tempo = 120.0;
        {
            const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
            tempo = audioProcessor.internalTempoBpm;
        }

        auto& field = timeSignatureDropdown;
        const auto fieldText = hosted ? juce::String ("HOST") : (juce::String (signature.numerator) + "/" + juce::String (signature.denominator));
        const auto fieldAsset = hosted ? juce::String() : "label-time-sig-" + juce::String (signature.numerator) + "-"
                                                              + juce::String (signature.denominator) + ".svg";
        if (field.isLocked != hosted || field.text != fieldText || field.svgAsset != fieldAsset)
        {
            field.isLocked = hosted;
            field.text = fieldText;
            field.svgAsset = fieldAsset;
            field.repaint();
        }

        refreshBarsPlayheadIndicators();

        if (tempoControl.isLocked != hosted)
        {
            tempoControl.isLocked = hosted;
            if (hosted)
                tempoControl.releaseForLock();
            tempoControl.repaint();
        }
        const auto tempoText = hosted ? juce::String ("HOST") : juce::String (tamzo::sequencer::roundHalfEven (tempo)) + " BPM";
        if (tempoControl.valueText != tempoText)
        {
            tempoControl.valueText = tempoText;
            tempoControl.repaint();
        }
    }

    if ((flags & EditorRefreshFlags::refreshSoundPanel) != 0)
    {
        if (activePanel == 0)
        {
            soundPanelStale = false;
            soundDesignPanel.refreshFromVoiceState();
        }
        else
        {
            soundPanelStale = true;
        }
    }

    if ((flags & EditorRefreshFlags::refreshSequencerPanel) != 0)
    {
        if (activePanel != 0)
        {
            sequencerPanel.refreshFromProcessor();
            sequencerPanel.repaint();
            sequencerPanelStale = false;
        }
        else
        {
            sequencerPanelStale = true;
        }
    }

    if ((flags & EditorRefreshFlags::refreshLayout) != 0)
        resized();

    updateVisiblePanel();
}

void PLOVEKAudioProcessorEditor::updateVisiblePanel()
{
    const bool showSounds = activePanel == 0;
    const bool showSequencer = ! showSounds;
    const bool needsRepaint = soundDesignPanel.isVisible() != showSounds || sequencerPanel.isVisible() != showSequencer
                              || timeSignatureDropdown.isVisible() != showSequencer;

    soundDesignPanel.setVisible (showSounds);
    sequencerPanel.setVisible (showSequencer);
    for (auto* sequencerChild : std::initializer_list<juce::Component*> { &timeSignatureTitle, &timeSignatureDropdown, &barLightStrip,
                                                                          &tempoTitle, &tempoControl, &randomButton, &clearButton, &exportButton })
        sequencerChild->setVisible (showSequencer);

    if (panelSwitcher.getNumButtons() > 0)
    {
        const int wanted = juce::jmin (panelSwitcher.getItems().size() - 1, showSequencer ? 1 : 0);
        if (wanted != panelSwitcher.getSelectedIndex())
        {
            panelSwitcher.setSelectedIndex (wanted);
            if (panelSwitcher.onChange)
                panelSwitcher.onChange (wanted);
        }
    }

    if (showSequencer)
    {
        if (sequencerPanelStale)
        {
            sequencerPanel.refreshFromProcessor();
            sequencerPanel.repaint();
            sequencerPanelStale = false;
        }
        padGrid.padPreview.setVisible (false);
        auto order = frontOrder();
        order.insert (order.begin(), &sequencerPanel);
        raiseInOrder (*this, order);
        refreshBarsPlayheadIndicators();
    }
    else
    {
        if (soundPanelStale)
        {
            soundPanelStale = false;
            soundDesignPanel.refreshFromVoiceState();
        }
        padGrid.padPreview.setVisible (waveformPreviewActive);
        if (waveformPreviewActive)
            padGrid.padPreview.toFront (false);
    }

    updateOverlayZOrder();

    if (needsRepaint)
        repaint();
}

void PLOVEKAudioProcessorEditor::refreshBarsPlayheadIndicators()
{
    if (! barLightStrip.isShowing())
        return;

    const auto stepsPerBar = audioProcessor.getSequencerTimingStatus().stepsPerBar;
    const auto step = audioProcessor.displayedStep.load();
    int bars = 1;
    bool playing = false;
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        bars = audioProcessor.pattern.patternBars;
        playing = audioProcessor.transportPlaying;
    }
    playing = playing || audioProcessor.hostPlaying.load();

    const int shownBars = bars >= 2 ? 2 : 1;
    const int playheadBar = tamzo::ui::sequencer::displayedBarFor (step, stepsPerBar, bars);
    if (shownBars != lastShownBarCount || playheadBar != lastPlayheadBar)
    {
        lastShownBarCount = shownBars;
        lastPlayheadBar = playheadBar;
        const std::vector<bool> lamps { playheadBar == 0, playheadBar == 1 && bars >= 2 };
        if (barLightStrip.barLamps != lamps)
        {
            barLightStrip.barLamps = lamps;
            barLightStrip.repaint();
        }
    }

    if (playing != lastBarLampsPlaying)
    {
        lastBarLampsPlaying = playing;
        if (barLightStrip.isActive != playing)
        {
            barLightStrip.isActive = playing;
            barLightStrip.repaint();
        }
    }
}

void PLOVEKAudioProcessorEditor::stepTempo (int delta)
{
    double tempo = 120.0;
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        tempo = audioProcessor.internalTempoBpm;
    }
    const double wanted = tempo + delta;
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        audioProcessor.internalTempoBpm = wanted < 40.0 ? 40.0 : juce::jmin (wanted, 240.0);
    }
    audioProcessor.syncAutomationBindingRangeFromState ({ audioProcessor.internalTempoBindingIndex, 1 });
    requestRefresh (EditorRefreshFlags::refreshHeader);
}

//==============================================================================
void PLOVEKAudioProcessorEditor::handlePadSelected (int index)
{
    const int lane = juce::jlimit (0, PadGridComponent::numPads - 1, index);
    if (lane != selectedPadIndex)
    {
        selectedPadIndex = lane;
        padGrid.setSelectedPad (lane);
        waveformPreviewActive = false;
        waveformPreviewHideAtMs = 0;
        padGrid.padPreview.setVisible (false);
        soundDesignPanel.textureBrowser.closeBrowser();
    }
    soundDesignPanel.selectedVoice = lane;
    refreshFromProcessorState (EditorRefreshFlags::refreshSoundPanel);

    // Every pad click sounds the drum once: velocity and pitch first, then the count the audio
    // thread takes.
    auto& request = audioProcessor.laneAuditionRequests[(size_t) lane];
    request.velocity.exchange (1.0f);
    request.pitch.exchange (0.5f);
    request.pendingCount.fetch_add (1);
}

void PLOVEKAudioProcessorEditor::handleWaveformModelChanged (const StylisedWaveformPreview::Model& model)
{
    auto& preview = padGrid.padPreview;
    if (model.signature != preview.model.signature)
    {
        preview.model = model;
        preview.rebuildCachedPaths();
        preview.repaint();
    }
    waveformPreviewActive = true;
    waveformPreviewHideAtMs = clock() + waveformPreviewMilliseconds;
    preview.setVisible (activePanel == 0);
    if (activePanel == 0)
        preview.toFront (false);
}

//==============================================================================
void PLOVEKAudioProcessorEditor::visibilityChanged() { updateEditorTimerForVisibility(); }
void PLOVEKAudioProcessorEditor::minimisationStateChanged (bool) { updateEditorTimerForVisibility(); }
void PLOVEKAudioProcessorEditor::parentHierarchyChanged() { updateEditorTimerForVisibility(); }

void PLOVEKAudioProcessorEditor::updateEditorTimerForVisibility()
{
    sequencerPanel.updateTimerForVisibility();
    if (! isShowing())
    {
        stopTimer();
        editorTimerHz = 0;
        return;
    }
    refreshBarsPlayheadIndicators();
    if (editorTimerHz != editorTimerRate || ! isTimerRunning())
    {
        startTimerHz (editorTimerRate);
        editorTimerHz = editorTimerRate;
    }
}

void PLOVEKAudioProcessorEditor::timerCallback()
{
    if (! isShowing())
    {
        updateEditorTimerForVisibility();
        return;
    }

    const auto now = clock();
    const float left = audioProcessor.outputPeakLeft.exchange (0.0f);
    const float right = audioProcessor.outputPeakRight.exchange (0.0f);
    if (meterBallistics.update (left, right, now))
        if (auto* meter = getOutputMeter())
            meter->setLevels (meterBallistics.left().lit, meterBallistics.right().lit, meterBallistics.left().clip,
                              meterBallistics.right().clip);

    // Host automation and pattern edits without a change message raise this flag instead.
    if (audioProcessor.guiRefreshPending.exchange (false))
        requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSoundPanel
                        | EditorRefreshFlags::refreshSequencerPanel);

    refreshBarsPlayheadIndicators();

    if (waveformPreviewActive && waveformPreviewHideAtMs > 0 && clock() >= waveformPreviewHideAtMs)
    {
        waveformPreviewActive = false;
        waveformPreviewHideAtMs = 0;
        padGrid.padPreview.setVisible (false);
    }
}
