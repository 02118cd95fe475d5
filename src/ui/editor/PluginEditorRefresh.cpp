#include "ui/editor/PluginEditor.h"

#include "ui/sequencer/SequencerDisplayMath.h"

namespace
{
constexpr int editorTimerRate = 30;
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

    if ((flags & EditorRefreshFlags::refreshPresetMenu) != 0)
        refreshCustomPresetMenu();

    if ((flags & EditorRefreshFlags::refreshLayout) != 0)
        resized();

    updateVisiblePanel();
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

//==============================================================================
void PLOVEKAudioProcessorEditor::visibilityChanged()
{
    updateEditorTimerForVisibility();
    requestInitialKeyboardFocus();
}

void PLOVEKAudioProcessorEditor::minimisationStateChanged (bool) { updateEditorTimerForVisibility(); }

void PLOVEKAudioProcessorEditor::parentHierarchyChanged()
{
    updateEditorTimerForVisibility();
    requestInitialKeyboardFocus();
}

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
    if (isShowing() && (editorTimerHz != editorTimerRate || ! isTimerRunning()))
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

//==============================================================================
// The space bar and the window's first keyboard focus.
void PLOVEKAudioProcessorEditor::requestInitialKeyboardFocus() {}
bool PLOVEKAudioProcessorEditor::keyPressed (const juce::KeyPress&) { return false; }
bool PLOVEKAudioProcessorEditor::keyStateChanged (bool) { return false; }
bool PLOVEKAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*) { return keyPressed (key); }
bool PLOVEKAudioProcessorEditor::keyStateChanged (bool isKeyDown, juce::Component*) { return keyStateChanged (isKeyDown); }
