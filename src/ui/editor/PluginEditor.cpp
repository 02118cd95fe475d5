/*
 * Builds the plugin window and connects its controls to the processor, the two panels and the
 * preset library. The constructor creates the library index, adds the children, wires their
 * callbacks and only then loads the current state into them. User actions come in through those
 * callbacks, while the processor reaches the editor through a change listener and a wake listener.
 * Library results arrive in handleMetadataSnapshot(), which unlocks the library controls on the
 * first finished scan. Menus opened through showEditorMenu() and index callbacks can outlast the
 * editor, so both hold a SafePointer to it.
 */
#include "ui/editor/PluginEditor.h"

#include "ui/browser/BrowserStyle.h"
#include "ui/editor/ApplicationForeground.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

namespace
{
// The action buttons show their caption drawing at this height.
constexpr float actionCaptionHeight = 6.0f;

void configureActionButton (SequencerActionButton& button, const char* text, const char* captionAsset)
{
    button.setButtonText (text);
    button.setCaption (tamzo::ui::loadSvgDrawable (captionAsset), actionCaptionHeight);
}

// A two-item header selector: its labels, its segment widths measured from them, its label drawings.
void configureHeaderSelector (SegmentedControlComponent& selector, std::initializer_list<const char*> labels,
                              const juce::StringArray& labelAssets)
{
    juce::StringArray items;
    for (auto* label : labels)
        items.add (label);
    selector.setItems (items);
    // The segment widths are measured from the text labels, although drawings are supplied for
    // display, so labels and labelAssets must list the same items in the same order.
    selector.setItemWidthWeights (tamzo::ui::getSequencerSegmentWidthsForLabels (TamzoFonts::semiBold (11.0f), labels));
    selector.setItemSvgLabelAssets (labelAssets, std::vector<float> ((size_t) labelAssets.size(), 6.0f));
}

// Takes the field by reference so that it is read only once stateLock is held; by value, the
// caller would read it before the lock. The field must belong to this processor's locked state. A
// stored 1.2 comes back as 1.
float readClamped (PLOVEKAudioProcessor& processor, const float& field)
{
    const juce::SpinLock::ScopedLockType lock (processor.stateLock);
    return juce::jlimit (0.0f, 1.0f, field);
}
} // namespace

// Uses the regular scan function; the other constructor lets the caller supply a different one.
PLOVEKAudioProcessorEditor::PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit)
    : PLOVEKAudioProcessorEditor (processorToEdit, buildPresetMetadataSnapshot)
{
}

PLOVEKAudioProcessorEditor::PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit,
                                                        PresetMetadataIndex::BuildFunction scanBuilder)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      soundDesignPanel (processorToEdit),
      sequencerPanel (processorToEdit)
{
    // The index lists the factory content at once; the user library follows from its own thread.
    presetMetadataIndex = std::make_shared<PresetMetadataIndex> (audioProcessor, std::move (scanBuilder));
    // The browser works on the same index as the editor, so both see one set of results and flags.
    presetBrowser.metadataIndex = presetMetadataIndex;
    // The index is held by shared pointer and may call back after the window has closed; the
    // SafePointer is null by then and the result is dropped. The callback is set before the scan
    // is requested, so no result can be missed.
    presetMetadataIndex->onSnapshotReady = [safeThis = juce::Component::SafePointer<PLOVEKAudioProcessorEditor> (this)]
    {
        if (safeThis != nullptr)
            safeThis->handleMetadataSnapshot();
    };
    if (! presetMetadataIndex->snapshotReady && ! presetMetadataIndex->initialScanRequested)
    {
        // Marked before the request, so that code which checks the flag does not ask for a second
        // initial scan.
        presetMetadataIndex->initialScanRequested = true;
        presetMetadataIndex->requestRescan();
    }

    soundsMenuLookAndFeel = std::make_shared<SoundsMenuLookAndFeel>();
    alertLookAndFeel = std::make_unique<TamzoAlertLookAndFeel>();
    showAlert = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    { tamzo::ui::showTamzoMessageBoxAsync (icon, title, message); };
    // The default look is global to the process, not to this window, which is why the destructor
    // has to take it back.
    juce::LookAndFeel::setDefaultLookAndFeel (alertLookAndFeel.get());

    // Setting the size calls resized() at once, before any child is added or configured, so the
    // layout code must cope with that state.
    setSize (editorWidth, editorHeight);
    setWantsKeyboardFocus (true);
    audioProcessor.addChangeListener (this);
    audioProcessor.editorWake.setListener (this, [this] { wakeFromProcessor(); });
    // With true, the editor also receives the mouse events of all nested children, not just clicks
    // on its own background.
    addMouseListener (this, true);

    addChildrenInOrder();
    sequencerPanel.resized();

    framedDynamicControl.setShowsPanelBackground (true);
    plainDynamicControl.setShowsPanelBackground (false);

    // Wiring comes before the refreshes below, which fill the controls with current state and rely
    // on their items, labels and assets being set.
    configureChildren();

    refreshMutateControl();
    refreshCustomPresetMenu();
    refreshBrowserStrip();
    refreshFromProcessorState (EditorRefreshFlags::refreshAll);
    updateEditorTimerForVisibility();
}

PLOVEKAudioProcessorEditor::~PLOVEKAudioProcessorEditor()
{
    // An update still queued must not run on an editor that is being destroyed.
    cancelPendingUpdate();
    // The cache lives outside the editor, so its drawings would otherwise stay in memory after the
    // window has closed.
    tamzo::ui::getTintedSvgCache().clear();
    tamzo::ui::getTintedSvgCacheUseCounter() = 0;
    // The look is about to be destroyed with its owner and must not remain the default. If another
    // editor has installed its own look since, that one is left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == alertLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Closes all open popup menus, not only this editor's. Their callbacks may still run later,
    // which the null check in showEditorMenu() allows for.
    juce::PopupMenu::dismissAllActiveMenus();
    removeMouseListener (this);
    // Both registrations with the processor end here, because the processor lives on and would
    // otherwise call a deleted editor.
    audioProcessor.editorWake.removeListener (this);
    audioProcessor.removeChangeListener (this);
}

//==============================================================================
void PLOVEKAudioProcessorEditor::addChildrenInOrder()
{
    // The order is the stacking order: a child added later lies in front of earlier ones.
    // addChildComponent() leaves a child hidden until something shows it, while
    // addAndMakeVisible() shows it at once.
    addAndMakeVisible (header);
    addAndMakeVisible (browserStrip);
    addChildComponent (customPresetMenu);
    addAndMakeVisible (padGrid);
    addAndMakeVisible (panelSwitcher);
    addAndMakeVisible (libraryPromptOverlay);
    addChildComponent (dynamicModeOverlay);
    addAndMakeVisible (framedDynamicControl);
    addAndMakeVisible (plainDynamicControl);
    addAndMakeVisible (volumeTitle);
    addAndMakeVisible (masterVolumeSlider);
    addAndMakeVisible (soundDesignPanel);
    addChildComponent (sequencerPanel);
    addChildComponent (presetBrowser);
    // The element type is spelled out because the list mixes component classes, from which the
    // compiler cannot deduce a common pointer type.
    for (auto* child : std::initializer_list<juce::Component*> { &timeSignatureTitle, &timeSignatureDropdown, &sequenceLengthTitle,
                                                                 &barCountSelector, &barLightStrip, &barPromptOverlay, &tempoTitle,
                                                                 &tempoControl, &dynamicsTitle, &dynamicsSelector,
                                                                 &dynamicsSettingsButton })
        addChildComponent (child);
    addAndMakeVisible (settingsIcon);
    addChildComponent (swingTitle);
    addChildComponent (swingSlider);
    addAndMakeVisible (mutateControl);
    for (auto* button : { &loadKitButton, &saveKitButton, &randomButton, &clearButton, &exportButton, &loadSequenceButton,
                          &saveSequenceButton })
        addAndMakeVisible (button);
    // The sequencer panel's export prompt and step popup lie over the whole window.
    addChildComponent (sequencerPanel.exportModal);
    // The panel still owns both, but as children of the editor they are placed in the editor's
    // coordinates and are not clipped to the panel.
    addChildComponent (sequencerPanel.rollDividePopup);
}

void PLOVEKAudioProcessorEditor::configureChildren()
{
    sequencerPanel.onPatternRandomised = [this] { header.triggerGlitch(); };
    sequencerPanel.onOverlayVisibilityChanged = [this] { updateVisiblePanel(); };
    // The flag is ignored: showing and hiding both lead to the same recalculation of the visible
    // panel and then of the stacking order.
    dynamicModeOverlay.onVisibilityChanged = [this] (bool)
    {
        updateVisiblePanel();
        updateOverlayZOrder();
    };
    dynamicModeOverlay.onStateChanged = [this] (const PLOVEKAudioProcessor::KitDynamicState& state)
    { applyKitDynamicsFromOverlay (state); };

    // The lists in the calls below go by position: the first entry is SOUNDS, the second
    // SEQUENCER. A new item needs an entry in each of them.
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
        // Any index other than 0 counts as the sequencer, so activePanel is only ever set to 0 or
        // 1 here.
        activePanel = index != 0 ? 1 : 0;
        updateVisiblePanel();
    };

    configureActionButton (loadKitButton, "LOAD", "button-label-load.svg");
    configureActionButton (saveKitButton, "SAVE", "button-label-save.svg");
    configureActionButton (exportButton, "EXPORT", "button-label-export.svg");
    configureActionButton (randomButton, "RANDOM", "button-label-random.svg");
    configureActionButton (clearButton, "CLEAR", "button-label-clear.svg");
    configureActionButton (loadSequenceButton, "LOAD", "button-label-load.svg");
    configureActionButton (saveSequenceButton, "SAVE", "button-label-save.svg");

    // Hidden before its callback is assigned, so this first change cannot trigger
    // updateOverlayZOrder() while the wiring is incomplete.
    libraryPromptOverlay.setVisible (false);
    libraryPromptOverlay.onVisibilityChanged = [this] (bool) { updateOverlayZOrder(); };

    // The handlers from here on capture a plain this, which is enough because the controls are
    // members and go away with the editor.
    loadKitButton.onClick = [this] { showLoadKitMenu(); };
    saveKitButton.onClick = [this] { showSaveKitMenu(); };
    exportButton.onClick = [this] { sequencerPanel.showExportChoiceModal(); };
    randomButton.onClick = [this] { handleRandomButton(); };
    clearButton.onClick = [this] { sequencerPanel.clearPatternAction(); };
    loadSequenceButton.onClick = [this] { showLoadSequenceMenu(); };
    saveSequenceButton.onClick = [this] { showSaveSequenceMenu(); };
    mutateControl.onMutate = [this] (float amount) { mutateSelectedDrum (amount); };
    mutateControl.onReset = [this] { resetSelectedDrum(); };
    mutateControl.onMutateReleased = [this] { header.triggerGlitch(); };
    mutateControl.clock = [this] { return (double) clock(); };
    browserStrip.onPatchNameClicked = [this] { openPresetBrowser(); };
    browserStrip.onPreviousPatchClicked = [this] { navigateCustomPreset (-1); };
    browserStrip.onNextPatchClicked = [this] { navigateCustomPreset (1); };
    browserStrip.onKitClicked = [this] { openKitBrowser(); };
    browserStrip.onDrumPresetClicked = [this] { openDrumPresetBrowser(); };
    browserStrip.onSequenceClicked = [this] { openSequenceBrowser(); };
    presetBrowser.onItemLoaded = [this] (PresetBrowserComponent::BrowserTab tab, const PresetBrowserComponent::BrowserItem* item)
    { handleBrowserItemLoaded (tab, item); };
    presetBrowser.onClose = [this] { updateOverlayZOrder(); };
    presetBrowser.onSave = [this] (PresetBrowserComponent::BrowserTab tab, int lane) { handleBrowserSave (tab, lane); };
    presetBrowser.onSaveAs = [this] (PresetBrowserComponent::BrowserTab tab, int lane) { handleBrowserSaveAs (tab, lane); };

    // The library controls wait for the first scan of the user library.
    for (auto* control : std::initializer_list<juce::Component*> { &browserStrip, &loadKitButton, &saveKitButton,
                                                                   &loadSequenceButton, &saveSequenceButton })
        control->setEnabled (false);

    volumeTitle.setText ("VOL");
    volumeTitle.setFontHeight (11.0f);
    volumeTitle.setJustification (juce::Justification::centredRight);
    volumeTitle.setAsset ("label-vol.svg", 7.0f);
    volumeTitle.setUseSvg (true);

    // The start value is set before onValueChange is assigned, so opening the window cannot write
    // the value back to the processor. The swing slider below follows the same order.
    masterVolumeSlider.setValue (readClamped (audioProcessor, audioProcessor.masterVolume));
    masterVolumeSlider.onValueChange = [this] (float value) { setMasterVolumeFromSlider (value); };

    timeSignatureTitle.setAsset ("title-time-sig-bold.svg", 7.0f);
    timeSignatureDropdown.onClick = [this] { showTimeSignatureMenu(); };

    sequenceLengthTitle.setAsset ("title-seq-length-bold.svg", 8.0f);

    configureHeaderSelector (barCountSelector, { "1 BAR", "2 BARS" }, { "label-1-bar.svg", "label-2-bars.svg" });
    barCountSelector.onChange = [this] (int index) { handleBarCountSelection (index); };

    tempoTitle.setAsset ("title-time-tempo-bold.svg", 7.0f);
    tempoControl.onDecrement = [this] { stepTempo (-1); };
    tempoControl.onIncrement = [this] { stepTempo (1); };

    dynamicsTitle.setAsset ("title-dynamics-bold.svg", 7.0f);

    configureHeaderSelector (dynamicsSelector, { "OFF", "ON" }, { "label-off.svg", "label-on.svg" });
    dynamicsSelector.onChange = [this] (int index) { handleDynamicsSelection (index); };

    swingTitle.setAsset ("title-time-swing-bold.svg", 7.0f);

    swingSlider.setValue (readClamped (audioProcessor, audioProcessor.swing));
    swingSlider.onValueChange = [this] (float value) { setSwingFromSlider (value); };

    padGrid.onPadSelected = [this] (int index) { handlePadSelected (index); };
    soundDesignPanel.onWaveformModelChanged = [this] (const StylisedWaveformPreview::Model& model)
    { handleWaveformModelChanged (model); };
}

//==============================================================================
void PLOVEKAudioProcessorEditor::handleMetadataSnapshot()
{
    // There are three cases: no snapshot yet, a later snapshot, and the first finished one. Only
    // the last enables the library controls.
    auto& index = *presetMetadataIndex;
    if (! index.snapshotReady)
    {
        refreshBrowserStrip();
        return;
    }
    // The controls are already enabled, so a later scan only has to renew the menu and the
    // browser's content.
    if (index.libraryControlsEnabled)
    {
        refreshCustomPresetMenu();
        presetBrowser.refreshContent();
        return;
    }

    // Set first, so a further snapshot takes the short path above.
    index.libraryControlsEnabled = true;
    refreshCustomPresetMenu();
    presetBrowser.refreshContent();
    // Already true when the strip is refreshed on the next line; the other order would refresh it
    // with the old value.
    libraryIndexReady = true;
    refreshBrowserStrip();
    // The same five controls that configureChildren() disables; a control added to one list must
    // be added to the other, or it stays disabled or is usable too early.
    for (auto* control : std::initializer_list<juce::Component*> { &browserStrip, &loadKitButton, &saveKitButton,
                                                                   &loadSequenceButton, &saveSequenceButton })
        control->setEnabled (true);
}

// Shows a menu without blocking and passes the chosen item's id to onResult, or 0 if the menu was
// dismissed. To learn the menu's screen area it compares the desktop's windows before and after
// opening.
void PLOVEKAudioProcessorEditor::showEditorMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult,
                                                 juce::PopupMenu::Options options)
{
    menu.setLookAndFeel (soundsMenuLookAndFeel.get());
    // A menu opens on a click in this window; one the framework took for a background click
    // would close again at once.
    tamzo::ui::claimForegroundForClickIn (target);

    // Where the menu's window lay on the screen. A menu closed by choosing an item goes away
    // while still mapped, and without a window manager the pixels it covered were seen to stay on
    // the window; the editor paints that area again itself once the menu has gone.
    auto menuArea = std::make_shared<juce::Rectangle<int>>();
    auto& desktop = juce::Desktop::getInstance();
    // These pointers are only compared later, never followed, so it does not matter if one of the
    // windows has closed by then.
    std::vector<juce::Component*> windowsBefore;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        windowsBefore.push_back (desktop.getComponent (i));

    // The callback owns a share of the look: JUCE destroys it only after the menu's window.
    menu.showMenuAsync (options.withTargetComponent (&target),
                        [keepLook = soundsMenuLookAndFeel, safeThis = juce::Component::SafePointer<PLOVEKAudioProcessorEditor> (this),
                         menuArea, onResult = std::move (onResult)] (int result)
                        {
                            // The editor may have closed while the menu was open; onResult is then
                            // skipped, since it may refer to the editor.
                            if (safeThis == nullptr)
                                return;
                            // The area is in screen coordinates; a null source component makes
                            // getLocalArea() convert from the screen to the editor. It is
                            // repainted before onResult, which may open something new.
                            if (! menuArea->isEmpty())
                                safeThis->repaint (safeThis->getLocalArea (nullptr, *menuArea));
                            if (onResult)
                                onResult (result);
                        });

    // showMenuAsync() has created the menu's window by the time it returns, so any window not in
    // the earlier list is taken as the menu's. The callback holds the same shared rectangle and
    // sees the area filled in here, although it was created before this loop ran. If no new window
    // is found the area stays empty and nothing is repainted.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i);
            std::find (windowsBefore.begin(), windowsBefore.end(), window) == windowsBefore.end())
            *menuArea = menuArea->getUnion (window->getScreenBounds());
}
