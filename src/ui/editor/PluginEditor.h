#pragma once

#include "processor/PluginProcessor.h"
#include "ui/browser/CustomPresetMenuComponent.h"
#include "ui/browser/LibraryIdentity.h"
#include "ui/browser/PresetBrowserComponent.h"
#include "ui/browser/PresetBrowserStripComponent.h"
#include "ui/browser/PresetMetadataIndex.h"
#include "ui/editor/DynamicModeOverlay.h"
#include "ui/editor/ExportModalOverlay.h"
#include "ui/editor/MeterBallistics.h"
#include "ui/editor/MutateControlComponent.h"
#include "ui/editor/SaveDialog.h"
#include "ui/editor/SequencerBarPromptOverlay.h"
#include "ui/editor/WindowActivationWatch.h"
#include "ui/kit/HeaderComponent.h"
#include "ui/kit/ImageSlidersAndToggles.h"
#include "ui/kit/LookAndFeels.h"
#include "ui/kit/OutputMeterComponent.h"
#include "ui/kit/PadGridComponent.h"
#include "ui/kit/PanelGroupComponent.h"
#include "ui/kit/QueuedWindowEventWatch.h"
#include "ui/kit/SegmentedControlComponent.h"
#include "ui/kit/SequencerActionButton.h"
#include "ui/sequencer/SequencerHeaderControls.h"
#include "ui/sequencer/SequencerPanel.h"
#include "ui/sound/SoundDesignPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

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

// The whole window: header with the library strip and the transport controls, the pads, the
// SOUNDS/SEQUENCER switcher with each view's panel and actions, and the overlays over all of it. Kept
// in step with the processor by one coalesced asynchronous refresh and a 33 ms timer that runs only
// while the window shows and something it follows moves; the processor's wake signal starts it again.
//
// The construction and the wiring of the children are in PluginEditor.cpp, the layout, the view
// switching and the front-to-back order in PluginEditorLayout.cpp, the refresh and the timer in
// PluginEditorRefresh.cpp, and the actions the children call in PluginEditorActions.cpp.
class PLOVEKAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::ChangeListener,
                                   public juce::AsyncUpdater,
                                   public juce::Timer,
                                   public juce::KeyListener
{
public:
    static constexpr int editorWidth = 1126;
    static constexpr int editorHeight = 744;
    static constexpr int waveformPreviewMilliseconds = 1200;

    explicit PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit);
    // The same with the library scan of the editor's metadata index given (tests hold a scan with it).
    PLOVEKAudioProcessorEditor (PLOVEKAudioProcessor& processorToEdit, PresetMetadataIndex::BuildFunction scanBuilder);
    ~PLOVEKAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void minimisationStateChanged (bool) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    //==============================================================================
    // Refresh and views
    void requestRefresh (int refreshFlags);
    void refreshFromProcessorState (int refreshFlags);
    void refreshBarsPlayheadIndicators();
    void refreshHeaderFromProcessor();
    void updateVisiblePanel();
    void updateOverlayZOrder();
    void updateEditorTimerForVisibility();
    // What each tick of a showing editor does: meter, refresh flag, bar lamps, preview deadline.
    void followAudio();
    // Whether the tick has anything to follow: a level that falls, a transport that plays, a preview
    // that waits for its deadline, or a peak or a refresh flag not taken yet.
    bool editorTimerHasWork() const;
    // Message thread, called by the processor's wake signal: the sleeping timers look again.
    void wakeFromProcessor();
    // In the standalone application, while the editor shows: whenever its window is active and no
    // component in it holds the keyboard focus (at the start, after a menu or a dialog closes), the
    // editor takes it, so that the space bar plays.
    void followKeyboardFocus();
    void takeKeyboardFocusIfFree();
    // Whether the editor may take the focus: it shows, nothing inside it holds the focus, no modal
    // component is in front, and no component holds it but the window itself.
    bool keyboardFocusIsFree() const;
    bool toggleSequencerPlaybackFromShortcut();
    // True in the standalone application: its wrapper made the processor, or an application object exists.
    bool isStandaloneApplication() const;
    bool followsKeyboardFocus() const { return keyboardFocusWatch.isWatching(); }

    // The library identity in the header, the preset menu and the mutate control follow the processor.
    void refreshMutateControl();
    void refreshCustomPresetMenu();
    void refreshBrowserStrip();
    std::vector<CustomPresetMenuComponent::PresetEntry> getCustomPresetEntriesForCategory (const juce::String& category) const;
    void syncCurrentCustomPresetIdentityFromProcessor();
    void refreshDynamicControls();

    //==============================================================================
    // What the children's callbacks do
    void handlePadSelected (int index);
    void handleWaveformModelChanged (const StylisedWaveformPreview::Model& model);
    void handleRandomButton();
    void stepTempo (int delta);
    void setMasterVolumeFromSlider (float value);
    void setSwingFromSlider (float value);
    void handleDynamicsSelection (int index);
    void applyKitDynamicsFromOverlay (const PLOVEKAudioProcessor::KitDynamicState& state);
    void showDynamicModeOverlay();
    void handleBarCountSelection (int index);
    void showBarActivationPrompt();
    // EMPTY (0) or COPY BAR 1 (1) of the bar prompt.
    void handleBarPromptResult (int choice);
    void showTimeSignatureMenu();
    // The seven signatures, the current one ticked.
    juce::PopupMenu buildTimeSignatureMenu();
    // The menu's answer (0 when dismissed): restores the menu look and changes the metre.
    void handleTimeSignatureChoice (int itemId);
    void mutateSelectedDrum (float amount);
    void resetSelectedDrum();

    // The library loads: the patch named by all twelve strip names, a factory or user patch made the
    // current one, and what the browser loaded taken into the names.
    void setCurrentPatchPartsFromPresetName (const juce::String& presetName);
    void loadCustomFactoryPreset (int factoryIndex);
    void loadCustomUserPreset (const juce::File& file);

    void openPresetBrowser();
    void openKitBrowser();
    void openDrumPresetBrowser();
    void openSequenceBrowser();
    void navigateCustomPreset (int direction);
    void handleBrowserItemLoaded (PresetBrowserComponent::BrowserTab tab, const PresetBrowserComponent::BrowserItem* item);
    void handleBrowserSave (PresetBrowserComponent::BrowserTab tab, int lane);
    void handleBrowserSaveAs (PresetBrowserComponent::BrowserTab tab, int lane);
    void saveCurrentCustomPreset();
    void saveEntireKit();
    void saveSequence();
    void saveSelectedDrum (int lane);
    void showSaveCustomPresetAs();
    void showSaveEntireKitAs();
    void showSaveSequenceAs();
    void showSaveSelectedDrumAs (int lane);
    // The patch write of every patch save: an empty text on success, else what failed.
    juce::String savePatchAndMaybeLinkedKit (const juce::File& file, const juce::String& name, const juce::String& category);
    // Makes a saved patch the current identity and refreshes the header, the browser and the preset menu.
    void commitSavedCustomPresetState (const juce::File& file, const juce::String& name, const juce::String& category);
    // Lists the kit, drum (of `lane`) or sequence just saved in the browser and selects it there.
    void publishCurrentSharedAssetLibraryMutation (TamzoPresetManager::PresetFileType type, int lane);
    void showLoadKitMenu();
    void showSaveKitMenu();
    void showLoadSequenceMenu();
    void showSaveSequenceMenu();

    // The save-as dialogs open through this; tests answer in place of the platform's dialog.
    tamzo::ui::SaveDialogLauncher launchSaveDialog = tamzo::ui::launchNativeSaveDialog;
    // A failed save or load is shown through this: the non-blocking alert unless a test listens instead.
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> showAlert;

    // Shows a popup menu in the editor's menu look. The look stays alive until that menu's window is
    // gone, even when the editor closes first: JUCE deletes a dismissed menu's window later.
    void showEditorMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult,
                         juce::PopupMenu::Options options = {});

    //==============================================================================
    // The output meter the timer feeds; the sound panel provides it.
    OutputMeterComponent* getOutputMeter() { return &soundDesignPanel.outputMeter; }

    // The wall clock of the timer's meter fall and preview hiding, in milliseconds; tests step it.
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    int getActivePanel() const { return activePanel; }
    int getSelectedPadIndex() const { return selectedPadIndex; }
    bool isSoundPanelStale() const { return soundPanelStale; }
    bool isSequencerPanelStale() const { return sequencerPanelStale; }
    int getEditorTimerHz() const { return editorTimerHz; }
    // How many refreshes ran, and the bits of the last one.
    int getRefreshCount() const { return refreshCount; }
    int getLastRefreshFlags() const { return lastRefreshFlags; }
    int getPendingRefreshFlags() const { return pendingRefreshFlags; }
    bool isLibraryIndexReady() const { return libraryIndexReady; }
    juce::Rectangle<int> getBackdropBounds() const { return backdropBounds; }
    const std::shared_ptr<PresetMetadataIndex>& getPresetMetadataIndex() const { return presetMetadataIndex; }
    SoundsMenuLookAndFeel* getMenuLookAndFeel() const { return soundsMenuLookAndFeel.get(); }
    const juce::File& getCurrentCustomPresetFile() const { return currentCustomPresetFile; }
    const juce::String& getCurrentCustomPresetCategory() const { return currentCustomPresetCategory; }
    bool hasOpenSaveDialog() const { return saveFileChooser != nullptr; }

    // The names shown in the strip, upper-case, "-" where a name is not known.
    using CurrentPatchParts = tamzo::ui::LibraryNames;
    int getCurrentFactoryPresetIndex() const { return currentFactoryPresetIndex; }

private:
    // Looks again each time the window comes on screen and each time the keyboard focus moves.
    tamzo::ui::WindowActivationWatch keyboardFocusWatch { [this] { takeKeyboardFocusIfFree(); } };
    PLOVEKAudioProcessor& audioProcessor;
    int selectedPadIndex = 0;

public:
    HeaderComponent header;
    PresetBrowserStripComponent browserStrip;
    CustomPresetMenuComponent customPresetMenu;
    PadGridComponent padGrid;
    SegmentedControlComponent panelSwitcher;
    ExportModalOverlay libraryPromptOverlay;
    DynamicModeOverlay dynamicModeOverlay;
    DynamicControlComponent framedDynamicControl;
    DynamicControlComponent plainDynamicControl;
    MutateControlComponent mutateControl;
    SequencerActionButton loadKitButton, saveKitButton, randomButton, clearButton, exportButton, loadSequenceButton,
        saveSequenceButton;
    HybridTitleLabel volumeTitle;
    MasterVolumeSliderComponent masterVolumeSlider;
    SvgTitleLabel timeSignatureTitle;
    SequencerDropdownControlComponent timeSignatureDropdown;
    SvgTitleLabel sequenceLengthTitle;
    SegmentedControlComponent barCountSelector;
    SequencerBarLightStripComponent barLightStrip;
    SequencerBarPromptOverlay barPromptOverlay;
    SvgTitleLabel tempoTitle;
    SequencerTempoControlComponent tempoControl;
    SvgTitleLabel dynamicsTitle;
    SegmentedControlComponent dynamicsSelector;
    SequencerActionButton dynamicsSettingsButton;
    juce::ImageComponent settingsIcon;
    SvgTitleLabel swingTitle;
    MasterVolumeSliderComponent swingSlider;

private:
    // Shared so that a menu still open when the editor closes keeps it until its window is deleted.
    std::shared_ptr<SoundsMenuLookAndFeel> soundsMenuLookAndFeel;
    std::unique_ptr<TamzoAlertLookAndFeel> alertLookAndFeel;
    // Clicks on this window and on the menus and dialogs it opens reach them on a busy machine.
    tamzo::ui::QueuedWindowEventWatch queuedWindowEventWatch { *this };

public:
    const CurrentPatchParts& getCurrentPatchParts() const { return currentPatchParts; }
    SoundDesignPanel soundDesignPanel;
    SequencerPanel sequencerPanel;

private:
    std::shared_ptr<PresetMetadataIndex> presetMetadataIndex;

public:
    PresetBrowserComponent presetBrowser { audioProcessor };

private:
    juce::Rectangle<int> backdropBounds;
    int activePanel = 0;
    int pendingRefreshFlags = 0;
    bool soundPanelStale = false;
    bool sequencerPanelStale = false;
    bool refreshingFromProcessor = false;
    bool refreshingDynamicControls = false;
    bool waveformPreviewActive = false;
    juce::int64 waveformPreviewHideAtMs = 0;
    int lastShownBarCount = -1;
    int lastPlayheadBar = -1;
    bool lastBarLampsPlaying = false;
    int editorTimerHz = 0;
    int idleTicks = 0;   // ticks in a row that had nothing to follow
    juce::File currentCustomPresetFile;
    int currentFactoryPresetIndex = -1;
    juce::String currentCustomPresetCategory { "FACTORY" };
    bool customPresetLoadInProgress = false;
    bool libraryIndexReady = false;
    std::unique_ptr<tamzo::ui::SaveDialog> saveFileChooser;
    std::map<juce::String, std::vector<CustomPresetMenuComponent::PresetEntry>> customPresetEntriesByCategory;
    std::array<juce::ValueTree, tamzo::numVoices> perPadResetStates;
    CurrentPatchParts currentPatchParts;
    // The factory-only listing the preset menu falls back on before an index exists; the factory
    // list never changes, so it is built once.
    mutable std::shared_ptr<const PresetMetadataSnapshot> factoryOnlySnapshot;

    tamzo::ui::MeterBallistics meterBallistics;
    int refreshCount = 0, lastRefreshFlags = 0;

    // The controls and overlays kept in front, front-most last.
    std::vector<juce::Component*> frontOrder();
    // The sequencer panel's own overlays, which the editor holds as its children.
    std::vector<juce::Component*> sequencerPanelOverlays();

    // The saves' shared steps (PluginEditorSaves.cpp, PluginEditorSaveAs.cpp).
    void finishSharedAssetSave (TamzoPresetManager::PresetFileType type, int lane, TamzoPresetManager::SharedAssetSaveMode mode);
    // Saves at once an item nobody else uses, else asks first: the protected prompt before the shared one.
    void saveOrAskFirst (TamzoPresetManager::PresetFileType type, int lane, bool isProtected, bool isShared,
                         const juce::String& protectedMessage, const juce::String& sharedMessage, juce::StringArray sharedLabels);
    void showSharedAssetFailure (const juce::String& error);
    using OnSaveDialogChosen = std::function<void (PLOVEKAudioProcessorEditor&, const juce::File& chosen, const juce::String& chosenName)>;
    void showSaveDialog (const tamzo::ui::SaveDialogRequest& request, const juce::String& suggestedName, OnSaveDialogChosen onChosen);
    void showAssetSaveAs (TamzoPresetManager::PresetFileType type, int lane, const juce::String& suggestedName);
    // Writes the kit, drum or sequence as a new asset, records it as the item's origin and links it; the
    // error text, or empty.
    juce::String saveAssetAs (TamzoPresetManager::PresetFileType type, int lane, const juce::File& chosen,
                              const juce::String& chosenName);
    void updateSavedPartName (TamzoPresetManager::PresetFileType type, int lane);

    void addChildrenInOrder();
    // Opens the browser on a tab, hanging under that tab's strip field.
    void openBrowserOn (PresetBrowserComponent::BrowserTab tab, const juce::Component& field);
    void configureChildren();
    void handleMetadataSnapshot();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PLOVEKAudioProcessorEditor)
};
