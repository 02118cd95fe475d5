#include "ui/editor/PluginEditor.h"

#include "ui/editor/DisplayKeyboard.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/sequencer/SequencerDisplayMath.h"

namespace
{
constexpr int editorTimerRate = 30;
// Idle ticks before the timer sleeps: a second, so that sparse notes or edits do not wake it each time.
constexpr int idleTicksBeforeSleep = 30;

// One field of the live state, copied under the processor's lock.
template <typename Value>
Value readLocked (PLOVEKAudioProcessor& processor, const Value& field)
{
    const juce::SpinLock::ScopedLockType lock (processor.stateLock);
    return field;
}
} // namespace

//==============================================================================
void PLOVEKAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioProcessor)
        requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSoundPanel
                        | EditorRefreshFlags::refreshSequencerPanel);
}

void PLOVEKAudioProcessorEditor::requestRefresh (int refreshFlags)
{
    pendingRefreshFlags |= refreshFlags;
    triggerAsyncUpdate();
}

void PLOVEKAudioProcessorEditor::handleAsyncUpdate()
{
    const int refreshFlags = std::exchange (pendingRefreshFlags, 0);
    if (refreshFlags != 0)
        refreshFromProcessorState (refreshFlags);
}

void PLOVEKAudioProcessorEditor::refreshFromProcessorState (int refreshFlags)
{
    ++refreshCount;
    lastRefreshFlags = refreshFlags;
    if ((refreshFlags & EditorRefreshFlags::refreshHeader) != 0)
        refreshHeaderFromProcessor();

    if ((refreshFlags & EditorRefreshFlags::refreshSoundPanel) != 0)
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

    if ((refreshFlags & EditorRefreshFlags::refreshSequencerPanel) != 0)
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

    if ((refreshFlags & EditorRefreshFlags::refreshPresetMenu) != 0)
        refreshCustomPresetMenu();

    if ((refreshFlags & EditorRefreshFlags::refreshLayout) != 0)
        resized();

    updateVisiblePanel();
}

// Every write compares first, so that an idle refresh repaints nothing.
void PLOVEKAudioProcessorEditor::refreshHeaderFromProcessor()
{
    masterVolumeSlider.setValue (readLocked (audioProcessor, audioProcessor.masterVolume));
    swingSlider.setValue (readLocked (audioProcessor, audioProcessor.swing));

    const auto status = audioProcessor.getSequencerTimingStatus();
    const bool hosted = status.pluginHosted;
    const auto& signature = status.timeSignature;

    auto& field = timeSignatureDropdown;
    if (field.isLocked != hosted)
    {
        field.isLocked = hosted;
        field.repaint();
    }
    const auto fieldText = hosted ? juce::String ("HOST")
                                  : (juce::String (signature.numerator) + "/" + juce::String (signature.denominator)).trim();
    const auto fieldAsset = hosted ? juce::String() : SoundsMenuLookAndFeel::timeSignatureAssetName (fieldText);
    if (field.text != fieldText || field.svgAsset != fieldAsset)
    {
        field.text = fieldText;
        field.svgAsset = fieldAsset;
        field.repaint();
    }

    {
        const juce::ScopedValueSetter<bool> guard (refreshingFromProcessor, true);
        const int bars = readLocked (audioProcessor, audioProcessor.pattern.patternBars);
        const int items = barCountSelector.getItems().size();
        if (items > 0)
        {
            const int wanted = bars <= 0 ? 0 : juce::jmin (items - 1, bars - 1);
            if (wanted != barCountSelector.getSelectedIndex())
            {
                barCountSelector.setSelectedIndex (wanted);
                if (barCountSelector.onChange)
                    barCountSelector.onChange (wanted);
            }
        }
    }

    refreshBarsPlayheadIndicators();

    if (tempoControl.isLocked != hosted)
    {
        tempoControl.isLocked = hosted;
        if (hosted)
            tempoControl.releaseForLock();
        tempoControl.repaint();
    }
    const auto tempoText = hosted ? juce::String ("HOST")
                                  : (juce::String (tamzo::sequencer::roundHalfEven (status.internalBpm))
                                     + " BPM")
                                        .trim();
    if (tempoControl.valueText != tempoText)
    {
        tempoControl.valueText = tempoText;
        tempoControl.repaint();
    }

    refreshDynamicControls();
    dynamicModeOverlay.setDynamicState (readLocked (audioProcessor, audioProcessor.kitDynamics));
    refreshMutateControl();
    refreshBrowserStrip();

    // A second bar that came by other means answers the prompt's question.
    if (readLocked (audioProcessor, audioProcessor.pattern.patternBars) == 2 && barPromptOverlay.isVisible())
        barPromptOverlay.dismiss();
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
    followKeyboardFocus();
}

void PLOVEKAudioProcessorEditor::minimisationStateChanged (bool) { updateEditorTimerForVisibility(); }

void PLOVEKAudioProcessorEditor::parentHierarchyChanged()
{
    updateEditorTimerForVisibility();
    followKeyboardFocus();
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
        idleTicks = 0;
    }
}

void PLOVEKAudioProcessorEditor::timerCallback()
{
    if (! isShowing())
    {
        updateEditorTimerForVisibility();
        return;
    }

    if (editorTimerHz != editorTimerRate || ! isTimerRunning())
    {
        startTimerHz (editorTimerRate);
        editorTimerHz = editorTimerRate;
        idleTicks = 0;
    }
    followAudio();

    if (editorTimerHasWork())
    {
        idleTicks = 0;
        return;
    }
    if (++idleTicks < idleTicksBeforeSleep)
        return;
    audioProcessor.editorWake.arm (tamzo::EditorWakeSignal::everything);
    // What moved between this tick's reads and the arming woke nobody: one more look.
    refreshBarsPlayheadIndicators();
    if (editorTimerHasWork())
        return;
    stopTimer();
    editorTimerHz = 0;
}

bool PLOVEKAudioProcessorEditor::editorTimerHasWork() const
{
    if (! meterBallistics.isAtRest() || waveformPreviewActive)
        return true;
    if (audioProcessor.outputPeakLeft.load() > 0.0f || audioProcessor.outputPeakRight.load() > 0.0f
        || audioProcessor.guiRefreshPending.load() || audioProcessor.hostPlaying.load())
        return true;
    return readLocked (audioProcessor, audioProcessor.transportPlaying);
}

void PLOVEKAudioProcessorEditor::wakeFromProcessor()
{
    // The transport controls of a sleeping sequencer view had their last look when it fell asleep.
    if (sequencerPanel.isShowing())
        sequencerPanel.refreshTransportControlsFromProcessor();
    updateEditorTimerForVisibility();
}

void PLOVEKAudioProcessorEditor::followAudio()
{
    const auto now = clock();
    const float left = audioProcessor.outputPeakLeft.exchange (0.0f);
    const float right = audioProcessor.outputPeakRight.exchange (0.0f);
    if (meterBallistics.update (left, right, now))
        if (auto* meter = getOutputMeter())
            meter->setLevels (meterBallistics.left().lit, meterBallistics.right().lit, meterBallistics.left().clip,
                              meterBallistics.right().clip);

    // Host automation and pattern edits without a change message raise this flag instead.
    if (audioProcessor.guiRefreshPending.exchange (false))
    {
        audioProcessor.notifyHostOfSettledParameters();
        requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSoundPanel
                        | EditorRefreshFlags::refreshSequencerPanel);
    }

    refreshBarsPlayheadIndicators();

    if (waveformPreviewActive && waveformPreviewHideAtMs > 0 && clock() >= waveformPreviewHideAtMs)
    {
        waveformPreviewActive = false;
        waveformPreviewHideAtMs = 0;
        padGrid.padPreview.setVisible (false);
    }
}

//==============================================================================
bool PLOVEKAudioProcessorEditor::isStandaloneApplication() const
{
    return audioProcessor.isStandaloneWrapper() || juce::JUCEApplicationBase::createInstance != nullptr;
}

bool PLOVEKAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    constexpr int shiftCtrlAltCommand = 15;
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;
    auto modifiers = key.getModifiers().getRawFlags() & shiftCtrlAltCommand;
    // Alt is left held for the framework by a window manager's menu (Alt+Space) or key binding
    // (Alt+F4) that took its release: the display knows which keys are down.
    if (modifiers != 0 && isStandaloneApplication())
        modifiers = tamzo::ui::refreshModifierKeysFromDisplay().getRawFlags() & shiftCtrlAltCommand;
    if (modifiers != 0)
        return false;
    // A text field keeps its spaces.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;
    for (auto* overlay : std::initializer_list<juce::Component*> { &presetBrowser, &libraryPromptOverlay, &dynamicModeOverlay,
                                                                   &barPromptOverlay })
        if (overlay->isVisible())
            return false;
    for (auto* overlay : sequencerPanelOverlays())
        if (overlay->isVisible())
            return false;
    return toggleSequencerPlaybackFromShortcut();
}

bool PLOVEKAudioProcessorEditor::toggleSequencerPlaybackFromShortcut()
{
    // Inside a plug-in host the space bar belongs to the host.
    if (! isStandaloneApplication())
        return false;

    auto& p = audioProcessor;
    const auto readMode = [&p] { const juce::SpinLock::ScopedLockType lock (p.stateLock); return p.sequencerMode; };
    if (readMode() != 0 || p.hostPlaying.load())
        return false;

    bool wasPlaying = false;
    {
        const juce::SpinLock::ScopedLockType lock (p.stateLock);
        wasPlaying = p.transportPlaying;
    }
    // The processor decides again under its lock: a switch to MIDI or a host start in between stops.
    p.setInternalTransportPlaying (! wasPlaying);
    requestRefresh (EditorRefreshFlags::refreshHeader | EditorRefreshFlags::refreshSequencerPanel);
    return true;
}

void PLOVEKAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // The keys come back into the window (Alt+Tab back, a dialog closed): a modifier pressed here
    // before they left was released where the framework could not hear it, and would hold every
    // key of every component modified. The display knows which are down.
    if (hasKeyboardFocus (true))
        tamzo::ui::refreshModifierKeysFromDisplay();
}

bool PLOVEKAudioProcessorEditor::keyStateChanged (bool) { return false; }
bool PLOVEKAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*) { return keyPressed (key); }
bool PLOVEKAudioProcessorEditor::keyStateChanged (bool isKeyDown, juce::Component*) { return keyStateChanged (isKeyDown); }

void PLOVEKAudioProcessorEditor::followKeyboardFocus()
{
    if (! isStandaloneApplication() || ! isShowing())
    {
        keyboardFocusWatch.stop();
        return;
    }
    // The window that holds the editor may be a new one.
    keyboardFocusWatch.watch (*this);
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PLOVEKAudioProcessorEditor> (this)]
    {
        if (auto* editor = safeThis.getComponent())
            editor->takeKeyboardFocusIfFree();
    });
}

bool PLOVEKAudioProcessorEditor::keyboardFocusIsFree() const
{
    if (! isShowing() || hasKeyboardFocus (true) || isCurrentlyBlockedByAnotherModalComponent())
        return false;
    // Nothing holds it, or the window itself does: that is where the framework puts it when the
    // window becomes active with no component to hand it to.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr || focused == getTopLevelComponent();
}

void PLOVEKAudioProcessorEditor::takeKeyboardFocusIfFree()
{
    if (! keyboardFocusIsFree())
        return;

    // The desktop decides which window is active. Only with no window manager, where nothing
    // else would ever make the window active, does the editor take the display's focus itself, and
    // then only when no window holds it. Asking for it any other way takes it from the program the
    // user is typing into.
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    switch (tamzo::ui::displayFocusHolder (*peer))
    {
        case tamzo::ui::DisplayFocusHolder::thisWindow:
        case tamzo::ui::DisplayFocusHolder::anotherOfOurWindows:
        case tamzo::ui::DisplayFocusHolder::unknown:
            break;
        case tamzo::ui::DisplayFocusHolder::nobody:
            if (tamzo::ui::windowManagerRuns())
                return;
            break;
        case tamzo::ui::DisplayFocusHolder::anotherProgram:
            return;
    }

    grabKeyboardFocus();
    if (! hasKeyboardFocus (false))
        return; // not on screen yet: the watch runs this again when the display maps the window

    // On the first event saying that its window has the display's focus, the framework gives the
    // keyboard focus to whatever in the window had it last (the window itself, where nothing had),
    // taking it from the editor. The grab asked the display whether the window has that focus, which
    // read such an event off the connection if one was still to come: handled now, before any key
    // that follows it, it moves the focus there once, and the editor takes it back.
    tamzo::ui::keepKeyboardFocusThroughQueuedNotices (*this);
}
