#include "ui/editor/PluginEditor.h"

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

void PLOVEKAudioProcessorEditor::handleRandomButton()
{
    randomButton.triggerFlash();
    sequencerPanel.randomisePatternAction();
}

void PLOVEKAudioProcessorEditor::stepTempo (int delta)
{
    {
        const juce::SpinLock::ScopedLockType lock (audioProcessor.stateLock);
        audioProcessor.internalTempoBpm = juce::jlimit (40.0, 240.0, audioProcessor.internalTempoBpm + delta);
    }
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
void PLOVEKAudioProcessorEditor::showTimeSignatureMenu() {}
void PLOVEKAudioProcessorEditor::mutateSelectedDrum (float) {}
void PLOVEKAudioProcessorEditor::resetSelectedDrum() {}
void PLOVEKAudioProcessorEditor::refreshMutateControl() {}

void PLOVEKAudioProcessorEditor::handleBrowserSave (PresetBrowserComponent::BrowserTab tab, int lane)
{
    using Tab = PresetBrowserComponent::BrowserTab;
    switch (tab)
    {
        case Tab::patches: saveCurrentCustomPreset(); break;
        case Tab::kits: saveEntireKit(); break;
        case Tab::sequences: saveSequence(); break;
        case Tab::drums:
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

std::vector<juce::Component*> PLOVEKAudioProcessorEditor::sequencerPanelOverlays() { return { &sequencerPanel.exportModal, &sequencerPanel.rollDividePopup }; }
