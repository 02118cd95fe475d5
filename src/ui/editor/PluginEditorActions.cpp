/*
 * Carries out pad clicks, waveform preview updates, the random button, the tempo, volume and swing
 * controls, and the browser's save requests. The three value setters share one path: limit and
 * write the processor's value under stateLock, leave the lock's scope, then sync the one
 * automation binding that belongs to it. A pad click first moves the selection and what depends on
 * it, then asks the audio thread for a sound through atomics instead of the lock. Save requests
 * are only routed here, by browser tab, to the editor's save methods.
 */
#include "ui/editor/PluginEditor.h"

//==============================================================================
void PLOVEKAudioProcessorEditor::handlePadSelected (int index)
{
    // Any negative index selects the first pad and one past the end selects the last, so lane can
    // index the per-lane arrays below.
    const int lane = index < 0 ? 0 : juce::jmin (index, PadGridComponent::numPads - 1);
    const bool samePad = lane == selectedPadIndex;
    // Clicking the selected pad again leaves an open drum list and a waiting preview alone. Only a
    // real change closes the list and drops the preview with its deadline, since that waveform
    // belongs to the pad just left.
    if (! samePad)
    {
        // A drum list for another pad would load onto the wrong lane.
        if (presetBrowser.isVisible() && presetBrowser.currentTab == PresetBrowserComponent::BrowserTab::drums)
            presetBrowser.close();
        selectedPadIndex = lane;
        padGrid.setSelectedPad (lane);
        waveformPreviewActive = false;
        waveformPreviewHideAtMs = 0;
        padGrid.padPreview.setVisible (false);
    }

    // A texture list belongs to the voice it was opened for.
    if (soundDesignPanel.selectedVoice != lane && soundDesignPanel.textureBrowser.isVisible())
        soundDesignPanel.textureBrowser.closeBrowser();
    soundDesignPanel.selectedVoice = lane;
    soundDesignPanel.refreshFromVoiceState();
    if (samePad)
    {
        // The state is copied under the lock and handed to the overlay after it, so the audio
        // thread is not kept waiting for component work.
        PLOVEKAudioProcessor::KitDynamicState dynamics;
        {
            const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
            dynamics = audioProcessor.kitDynamics;
        }
        dynamicModeOverlay.setDynamicState (dynamics);
    }

    refreshMutateControl();
    refreshBrowserStrip();

    // Every pad click sounds the drum once: velocity and pitch first, then the count the audio
    // thread takes.
    auto& request = audioProcessor.laneAuditionRequests[(size_t) lane];
    request.velocity.store (1.0f);
    request.pitch.store (0.5f);
    // Adding to a count, not setting a flag, keeps two quick clicks as two requests. It stays last
    // because the increment announces the request: velocity and pitch must already be in place
    // when the count is seen.
    request.pendingCount.fetch_add (1);
}

void PLOVEKAudioProcessorEditor::handleWaveformModelChanged (const StylisedWaveformPreview::Model& model)
{
    auto& preview = padGrid.padPreview;
    // Paths are rebuilt only for a new signature, but the deadline below is renewed on every call.
    // A repeated model therefore costs no path work and still keeps the preview up.
    if (model.signature != preview.model.signature)
    {
        preview.model = model;
        preview.rebuildCachedPaths();
        preview.repaint();
    }
    waveformPreviewActive = true;
    // With the clock at 10000 ms the preview is due to hide at 11200 ms, and another model at
    // 10500 ms moves that to 11700 ms.
    waveformPreviewHideAtMs = clock() + waveformPreviewMilliseconds;
    // The preview shows only while panel 0 is active. On the other panel the flag and deadline are
    // still set, but the component stays hidden.
    preview.setVisible (activePanel == 0);
    if (activePanel == 0)
        preview.toFront (false);

    // The timer hides it; it may be asleep.
    if (isShowing() && ! isTimerRunning())
        updateEditorTimerForVisibility();
}

void PLOVEKAudioProcessorEditor::handleRandomButton()
{
    randomButton.triggerFlash();
    sequencerPanel.randomisePatternAction();
}

void PLOVEKAudioProcessorEditor::stepTempo (int delta)
{
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        // The step is added to the stored tempo inside the lock, so no other holder of the lock
        // can change it between the read and the write. From 238 a delta of 5 gives 240, not 243.
        audioProcessor.internalTempoBpm = juce::jlimit (40.0, 240.0, audioProcessor.internalTempoBpm + delta);
    }
    // The braces give a first binding and a count, here a single binding.
    audioProcessor.syncAutomationBindingRangeFromState ({ audioProcessor.internalTempoBindingIndex, 1 });
    requestRefresh (EditorRefreshFlags::refreshHeader);
}

void PLOVEKAudioProcessorEditor::setMasterVolumeFromSlider (float value)
{
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        audioProcessor.masterVolume = juce::jlimit (0.0f, 1.0f, value);
    }
    audioProcessor.syncAutomationBindingRangeFromState ({ audioProcessor.masterVolumeBindingIndex, 1 });
}

void PLOVEKAudioProcessorEditor::setSwingFromSlider (float value)
{
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        audioProcessor.swing = juce::jlimit (0.0f, 1.0f, value);
    }
    audioProcessor.syncAutomationBindingRangeFromState ({ audioProcessor.swingBindingIndex, 1 });
}

//==============================================================================
// Actions whose behaviour comes with the overlays, the library identity, the mutate control, the
// header menus and the library load and save flows. Until then they do nothing.

void PLOVEKAudioProcessorEditor::handleBrowserSave (PresetBrowserComponent::BrowserTab tab, int lane)
{
    using Tab = PresetBrowserComponent::BrowserTab;
    switch (tab)
    {
        case Tab::patches: saveCurrentCustomPreset(); break;
        case Tab::kits: saveEntireKit(); break;
        case Tab::sequences: saveSequence(); break;
        case Tab::drums:
            // A drum save needs a lane. The other tabs ignore the argument, and a negative lane
            // saves nothing.
            if (lane >= 0)
                saveSelectedDrum (lane);
            break;
    }
}

void PLOVEKAudioProcessorEditor::handleBrowserSaveAs (PresetBrowserComponent::BrowserTab tab, int lane)
{
    using Tab = PresetBrowserComponent::BrowserTab;
    switch (tab)
    {
        case Tab::patches: showSaveCustomPresetAs(); break;
        case Tab::kits: showSaveEntireKitAs(); break;
        case Tab::sequences: showSaveSequenceAs(); break;
        case Tab::drums:
            if (lane >= 0)
                showSaveSelectedDrumAs (lane);
            break;
    }
}

// The pointers refer to members of sequencerPanel, so they must not be kept beyond the editor's
// life.
std::vector<juce::Component*> PLOVEKAudioProcessorEditor::sequencerPanelOverlays() { return { &sequencerPanel.exportModal, &sequencerPanel.rollDividePopup }; }
