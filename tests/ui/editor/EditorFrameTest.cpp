/*
 * Checks the editor as a frame around its panels: start-up state, child order and bounds, view
 * switching, overlays, and what closing leaves behind. Most tests pass in a scan that waits until
 * it is cancelled, which keeps the library index unfinished while the test inspects or closes the
 * editor; one test uses the real scan instead. Handlers such as onChange and onSnapshotReady are
 * often called directly, so those tests need neither clicks nor a shown window. Editors are made
 * inside the tests, so they are gone before the fixture's scan and processor are destroyed.
 */
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"
#include "ui/kit/SharedPainters.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using Tab = PresetBrowserComponent::BrowserTab;

// A library scan that runs until it is told to stop, so an editor can close in the middle of one.
struct HeldScan
{
    // The scan sets these while the test polls them, hence atomics. They are not reset, so a
    // second editor using the same HeldScan finds them as the first one left them.
    std::atomic<bool> started { false }, cancelled { false };

    // The returned function captures this object by pointer, so the HeldScan must outlive any
    // editor that runs it.
    PresetMetadataIndex::BuildFunction builder()
    {
        return [this] (PLOVEKAudioProcessor& processor, bool, int generation, const std::function<bool()>& shouldCancel,
                       const std::function<void (tamzo::presets::StartupIdentity)>&)
        {
            started = true;
            // A limit of 10 seconds, so a scan that nobody cancels still ends and the test fails
            // instead of hanging.
            const auto until = juce::Time::getMillisecondCounter() + 10000;
            while (! shouldCancel() && juce::Time::getMillisecondCounter() < until)
                juce::Thread::sleep (2);
            // Read once more after the loop to tell the two ways out apart: true if the scan was
            // told to stop, false if it ran into the time limit.
            cancelled = shouldCancel();
            // Even a cancelled scan returns a proper snapshot for the generation it was given. The
            // cancel and identity callbacks are left empty, so this build is not cut short.
            return buildPresetMetadataSnapshot (processor, false, generation, {}, {});
        };
    }
};

// A higher index lies further in front; a component that is not a child of the parent gives -1.
int childIndex (const juce::Component& parent, const juce::Component& child) { return parent.getIndexOfChildComponent (&child); }
} // namespace

class GuiEditorFrame : public tamzo::test::GuiTest
{
protected:
    // Members are destroyed in reverse order, so the home is still there while the processor goes.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    HeldScan scan;

    // The controls that need a finished library index: they start disabled and are enabled
    // together by the first scanned snapshot.
    std::vector<juce::Component*> libraryControls (PLOVEKAudioProcessorEditor& e)
    {
        return { &e.browserStrip, &e.loadKitButton, &e.saveKitButton, &e.loadSequenceButton, &e.saveSequenceButton };
    }
};

TEST_F (GuiEditorFrame, ANewEditorStartsStoppedOnSoundsWithTheLibraryControlsDisabled)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    EXPECT_FALSE (editor.isTimerRunning());
    EXPECT_EQ (editor.getEditorTimerHz(), 0);
    EXPECT_EQ (editor.getActivePanel(), 0);
    EXPECT_EQ (editor.getSelectedPadIndex(), 0);
    // The held scan has delivered nothing, so this and the disabled controls below show the state
    // before any snapshot.
    EXPECT_FALSE (editor.isLibraryIndexReady());
    for (auto* control : libraryControls (editor))
        EXPECT_FALSE (control->isEnabled());
    // These act on the sequence alone and do not wait for the library.
    for (auto* button : { &editor.randomButton, &editor.clearButton, &editor.exportButton })
        EXPECT_TRUE (button->isEnabled());
    for (auto* hidden : std::initializer_list<juce::Component*> { &editor.presetBrowser, &editor.customPresetMenu, &editor.barPromptOverlay,
                                                                  &editor.dynamicModeOverlay, &editor.libraryPromptOverlay })
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.getMenuLookAndFeel()->getPopupMenuBorderSize(), 12);

    // Children that are never raised keep the order they were added in.
    std::vector<int> order;
    // Listed in the order in which they are expected to be added, rearmost first.
    for (auto* child : std::initializer_list<juce::Component*> { &editor.header, &editor.browserStrip, &editor.customPresetMenu,
                                                                 &editor.padGrid, &editor.panelSwitcher, &editor.soundDesignPanel,
                                                                 &editor.sequencerPanel })
        order.push_back (childIndex (editor, *child));
    // Sorted indexes show that the order was kept. A component that is not a child would give -1
    // and fail here, or in the next check if it were the header.
    EXPECT_TRUE (std::is_sorted (order.begin(), order.end()));
    EXPECT_EQ (order.front(), 0);

    // The configured children.
    EXPECT_EQ (editor.panelSwitcher.getItems(), juce::StringArray ({ "SOUNDS", "SEQUENCER" }));
    EXPECT_EQ (editor.barCountSelector.getItems(), juce::StringArray ({ "1 BAR", "2 BARS" }));
    EXPECT_EQ (editor.dynamicsSelector.getItems(), juce::StringArray ({ "OFF", "ON" }));
    EXPECT_EQ (editor.exportButton.getButtonText(), "EXPORT");
    EXPECT_NE (editor.loadSequenceButton.getCaption(), nullptr);
    EXPECT_EQ (editor.timeSignatureTitle.getAssetName(), "title-time-sig-bold.svg");
    EXPECT_FLOAT_EQ (editor.masterVolumeSlider.getValue(), 0.78f);
    // The two dynamic controls differ in this setting, although neither is shown.
    EXPECT_TRUE (editor.framedDynamicControl.getShowsPanelBackground());
    EXPECT_FALSE (editor.plainDynamicControl.getShowsPanelBackground());
}

TEST_F (GuiEditorFrame, TheFirstScannedSnapshotEnablesTheLibraryControlsOnce)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    // The shared index is driven by hand from here on: the test sets its flags and calls its
    // callback in place of the scan.
    auto& index = *editor.getPresetMetadataIndex();
    EXPECT_TRUE (index.initialScanRequested);

    // A start-up identity alone: only the strip is refreshed.
    index.onSnapshotReady();
    EXPECT_FALSE (editor.isLibraryIndexReady());
    EXPECT_FALSE (index.libraryControlsEnabled);
    for (auto* control : libraryControls (editor))
        EXPECT_FALSE (control->isEnabled());

    // Stands in for the end of the scan. The callback then enables the controls and sets
    // libraryControlsEnabled, which marks that this has been done.
    index.snapshotReady = true;
    index.onSnapshotReady();
    EXPECT_TRUE (editor.isLibraryIndexReady());
    EXPECT_TRUE (index.libraryControlsEnabled);
    for (auto* control : libraryControls (editor))
        EXPECT_TRUE (control->isEnabled());

    // Later snapshots leave the enablement alone.
    editor.saveKitButton.setEnabled (false);
    // With that mark set, another snapshot does not enable the button again, so a control disabled
    // for some other reason stays disabled.
    index.onSnapshotReady();
    EXPECT_FALSE (editor.saveKitButton.isEnabled());
}

TEST_F (GuiEditorFrame, ARealScanReachesTheEditor)
{
    // Without a builder argument the editor runs its own scan. The result arrives through the
    // message loop, so the test has to pump for it, for at most 10 seconds.
    PLOVEKAudioProcessorEditor editor (*processor);
    pumpUntil ([&] { return editor.isLibraryIndexReady(); }, 10000.0);
    EXPECT_TRUE (editor.isLibraryIndexReady());
    EXPECT_TRUE (editor.saveSequenceButton.isEnabled());
}

TEST_F (GuiEditorFrame, EveryChildHasItsPlace)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    using R = juce::Rectangle<int>;
    // Bounds in the coordinates of the 1126 by 744 editor, which the overlays fill. The two large
    // panels share their top left corner at (10, 225), and several sequencer controls lie inside
    // the sequencer panel's area, so their places also depend on the child order.
    const std::pair<juce::Component*, R> places[] = {
        { &editor.header, R (20, 5, 1093, 42) },           { &editor.padGrid, R (20, 52, 1093, 120) },
        { &editor.browserStrip, R (264, 10, 718, 32) },    { &editor.panelSwitcher, R (20, 178, 327, 48) },
        { &editor.masterVolumeSlider, R (1018, 20, 90, 13) }, { &editor.volumeTitle, R (990, 20, 26, 13) },
        { &editor.barLightStrip, R (142, 333, 96, 25) },   { &editor.swingSlider, R (914, 279, 184, 16) },
        { &editor.swingTitle, R (914, 245, 184, 20) },     { &editor.soundDesignPanel, R (10, 225, 1113, 508) },
        { &editor.sequencerPanel, R (10, 225, 1113, 487) }, { &editor.libraryPromptOverlay, R (0, 0, 1126, 744) },
        { &editor.dynamicModeOverlay, R (0, 0, 1126, 744) }, { &editor.presetBrowser, R (0, 0, 1126, 744) },
    };
    for (auto& [child, bounds] : places)
        EXPECT_EQ (child->getBounds(), bounds) << child->getBounds().toString();
    // Its bottom edge is 175 + 48 = 223, the same as that of the buttons below: 184 + 39.
    EXPECT_EQ (editor.getBackdropBounds(), R (14, 175, 1104, 48));

    // The buttons of both views form rows that end at the same right edge, 1112.
    for (auto row : { std::vector<juce::Component*> { &editor.loadKitButton, &editor.saveKitButton },
                      std::vector<juce::Component*> { &editor.randomButton, &editor.clearButton, &editor.exportButton,
                                                      &editor.loadSequenceButton, &editor.saveSequenceButton } })
    {
        EXPECT_EQ (row.back()->getRight(), 1112);
        // Neighbours overlap by 3 pixels: a button's right edge lies 3 past the left edge of the
        // next. The bound i + 1 < size() stops before the last button, which has no neighbour.
        for (size_t i = 0; i + 1 < row.size(); ++i)
            EXPECT_EQ (row[i]->getRight() - row[i + 1]->getX(), 3) << row[i]->getName();
        // Setting x and width to 0 leaves only y and height in the comparison, so the widths are
        // free to differ.
        for (auto* button : row)
            EXPECT_EQ (button->getBounds().withX (0).withWidth (0), R (0, 184, 0, 39));
    }
    EXPECT_EQ (editor.mutateControl.getY(), 180);
    // It may reach at most 6 pixels into the load button, and starts no closer than 10 pixels to
    // the panel switcher, whose right edge is 20 + 327 = 347.
    EXPECT_LE (editor.mutateControl.getRight(), editor.loadKitButton.getX() + 6);
    EXPECT_GE (editor.mutateControl.getX(), 357);

    // The never-shown dynamics controls stay empty and hidden in both views.
    for (int view : { 1, 0 })
    {
        // Switching the view is what could lay these out or show them, so both views are tried.
        editor.panelSwitcher.onChange (view);
        for (auto* never : std::initializer_list<juce::Component*> { &editor.framedDynamicControl, &editor.plainDynamicControl,
                                                                     &editor.dynamicsSettingsButton, &editor.settingsIcon })
        {
            EXPECT_TRUE (never->getBounds().isEmpty());
            EXPECT_FALSE (never->isVisible());
        }
    }
}

TEST_F (GuiEditorFrame, EachViewShowsItsOwnChildren)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    // Together the three lists say which children belong to which view. A new child of a view
    // should be added to its list, or its visibility goes unchecked here.
    const std::vector<juce::Component*> soundsOnly { &editor.soundDesignPanel, &editor.mutateControl, &editor.loadKitButton,
                                                     &editor.saveKitButton };
    const std::vector<juce::Component*> sequencerOnly {
        &editor.sequencerPanel, &editor.timeSignatureTitle, &editor.timeSignatureDropdown, &editor.sequenceLengthTitle,
        &editor.barCountSelector, &editor.barLightStrip, &editor.tempoTitle, &editor.tempoControl, &editor.dynamicsTitle,
        &editor.dynamicsSelector, &editor.swingTitle, &editor.swingSlider, &editor.randomButton, &editor.clearButton,
        &editor.exportButton, &editor.loadSequenceButton, &editor.saveSequenceButton
    };
    const std::vector<juce::Component*> always { &editor.header, &editor.browserStrip, &editor.padGrid, &editor.panelSwitcher,
                                                 &editor.volumeTitle, &editor.masterVolumeSlider };

    // View 0 comes twice: the second time shows that returning hides the sequencer's children
    // again and brings back those of the sounds view.
    for (int view : { 0, 1, 0 })
    {
        editor.panelSwitcher.onChange (view);
        EXPECT_EQ (editor.getActivePanel(), view);
        // The handler is called without a click, so the switcher's own selection has to be updated
        // by the editor.
        EXPECT_EQ (editor.panelSwitcher.getSelectedIndex(), view);
        for (auto* c : soundsOnly)
            EXPECT_EQ (c->isVisible(), view == 0) << view;
        for (auto* c : sequencerOnly)
            EXPECT_EQ (c->isVisible(), view == 1) << view;
        for (auto* c : always)
            EXPECT_TRUE (c->isVisible());
        EXPECT_FALSE (editor.customPresetMenu.isVisible());
    }

    // The SEQUENCER view's panel lies under its controls, which lie under the overlays.
    editor.panelSwitcher.onChange (1);
    // The light strip at (142, 333) lies within the sequencer panel's bounds, so with a lower
    // index than the panel it would be covered.
    EXPECT_LT (childIndex (editor, editor.sequencerPanel), childIndex (editor, editor.barLightStrip));
    EXPECT_LT (childIndex (editor, editor.sequencerPanel), childIndex (editor, editor.randomButton));
}

TEST_F (GuiEditorFrame, BarPromptClosesWithoutItsChoiceOnLeavingOrAClickOutside)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    show (editor);
    editor.panelSwitcher.onChange (1);
    int choices = 0;
    // Opens the prompt by hand, 40 pixels below the selector, with a callback that counts the
    // choices. It is called again before the second part because closing drops the callback.
    auto openPrompt = [&]
    {
        editor.barPromptOverlay.setBounds (editor.barCountSelector.getBounds().translated (0, 40).withSize (180, 60));
        editor.barPromptOverlay.resultCallback = [&] (int) { ++choices; };
        editor.barPromptOverlay.setVisible (true);
    };

    openPrompt();
    editor.panelSwitcher.onChange (0);
    EXPECT_FALSE (editor.barPromptOverlay.isVisible());
    // An empty callback means that a choice arriving late has nothing to call.
    EXPECT_FALSE (editor.barPromptOverlay.resultCallback);

    editor.panelSwitcher.onChange (1);
    openPrompt();
    press (editor.barCountSelector, { 3.0f, 3.0f });
    release (editor.barCountSelector, { 3.0f, 3.0f });
    EXPECT_TRUE (editor.barPromptOverlay.isVisible()) << "a press on the bar-count selector keeps the prompt";
    // Waits longer than JUCE's default double-click time of 400 ms, so the next press is a click
    // of its own and not the second half of a double click.
    pump (450);
    press (editor.barPromptOverlay, { 10.0f, 10.0f });
    release (editor.barPromptOverlay, { 10.0f, 10.0f });
    EXPECT_TRUE (editor.barPromptOverlay.isVisible());
    pump (450);
    // A point on the panel, away from both the prompt and the selector, is what counts as outside.
    click (editor.sequencerPanel, { 600.0f, 300.0f });
    EXPECT_FALSE (editor.barPromptOverlay.isVisible());
    // Covers both ways of closing, leaving the view and clicking elsewhere: neither reports a
    // choice.
    EXPECT_EQ (choices, 0);
}

TEST_F (GuiEditorFrame, OverlaysKeepTheirFrontToBackOrder)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    for (auto* overlay : std::initializer_list<juce::Component*> { &editor.presetBrowser, &editor.dynamicModeOverlay,
                                                                   &editor.libraryPromptOverlay })
    {
        // Sent to the back after being shown, so an order applied on showing cannot satisfy the
        // checks below by itself.
        overlay->setVisible (true);
        overlay->toBack();
    }
    editor.updateOverlayZOrder();
    const int top = editor.getNumChildComponents() - 1;
    // From the front: the preset browser, the dynamics overlay, then the library prompt, in the
    // three topmost places.
    EXPECT_EQ (childIndex (editor, editor.presetBrowser), top);
    EXPECT_EQ (childIndex (editor, editor.dynamicModeOverlay), top - 1);
    EXPECT_EQ (childIndex (editor, editor.libraryPromptOverlay), top - 2);

    // Their own hooks re-apply it.
    editor.libraryPromptOverlay.toBack();
    // The hook restores the whole order and does not simply raise its own overlay: the prompt
    // returns to third place, not to the top.
    editor.libraryPromptOverlay.onVisibilityChanged (true);
    EXPECT_EQ (childIndex (editor, editor.libraryPromptOverlay), top - 2);
    editor.presetBrowser.toBack();
    editor.presetBrowser.onClose();
    EXPECT_EQ (childIndex (editor, editor.presetBrowser), top);
}

TEST_F (GuiEditorFrame, TheBrowserSaveActionsIgnoreADrumWithoutALane)
{
    // Every tab reaches a save action; only the drum tab checks its lane. With the library flows not
    // yet in place this shows that nothing throws or asserts on any combination.
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    for (auto tab : { Tab::patches, Tab::kits, Tab::drums, Tab::sequences })
        for (int lane : { -1, 0, 8 })
        {
            editor.presetBrowser.onSave (tab, lane);
            editor.presetBrowser.onSaveAs (tab, lane);
        }
}

TEST_F (GuiEditorFrame, SlidersStoreClampedValuesAndPushTheirParameters)
{
    PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
    // A case names a slider, the processor field it writes, the binding of its parameter, the
    // value given and the value that must be stored.
    struct Case
    {
        MasterVolumeSliderComponent* slider;
        float* field;
        size_t binding;
        float given, stored;
    } cases[] = {
        { &editor.masterVolumeSlider, &processor->masterVolume, processor->masterVolumeBindingIndex, 1.7f, 1.0f },
        { &editor.masterVolumeSlider, &processor->masterVolume, processor->masterVolumeBindingIndex, 0.25f, 0.25f },
        { &editor.swingSlider, &processor->swing, processor->swingBindingIndex, -0.5f, 0.0f },
        { &editor.swingSlider, &processor->swing, processor->swingBindingIndex, 0.6f, 0.6f },
    };
    for (auto& c : cases)
    {
        // Calling the callback directly skips whatever the slider does to its own value, so the
        // handler has to clamp: 1.7 is stored as 1.0 and -0.5 as 0.0.
        c.slider->onValueChange (c.given);
        EXPECT_FLOAT_EQ (*c.field, c.stored);
        // getValue() is normalised to 0..1. Only a ranged parameter can convert it back to the
        // units of the field, hence the cast, and the assertion stops the test before a null
        // pointer is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->automationBindings[c.binding].parameter);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.stored, 1e-4f);
    }

    // Tempo steps by 1 and stays within 40 to 240: 240 plus 1 remains 240, 40 minus 1 remains 40,
    // and 120 becomes 121.
    for (auto [delta, start, wanted] : { std::tuple { 1, 240.0, 240.0 }, std::tuple { -1, 40.0, 40.0 }, std::tuple { 1, 120.0, 121.0 } })
    {
        // Set directly in the processor, so the step must start from the stored tempo and not from
        // one the control remembers.
        processor->internalTempoBpm = start;
        (delta > 0 ? editor.tempoControl.onIncrement : editor.tempoControl.onDecrement)();
        EXPECT_DOUBLE_EQ (processor->internalTempoBpm, wanted);
    }
}

TEST_F (GuiEditorFrame, ClosingDuringAHeldScanStopsTheScanFirst)
{
    // On the heap, so the test can choose the moment of destruction and measure how long it takes.
    auto editor = std::make_unique<PLOVEKAudioProcessorEditor> (*processor, scan.builder());
    // A weak pointer, so that the test itself does not keep the index alive.
    std::weak_ptr<PresetMetadataIndex> index = editor->getPresetMetadataIndex();
    // Closing before the scan has started would not exercise the cancellation at all.
    pumpUntil ([&] { return scan.started.load(); });
    ASSERT_TRUE (scan.started);

    const auto before = juce::Time::getMillisecondCounter();
    editor.reset();
    // The held scan would run for 10 seconds by itself, so finishing within 2.5 shows that closing
    // cancels it. The unsigned difference stays right even if the counter wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2500u);
    // The flag is set only after the scan has left its loop, so finding it true right here means
    // that closing waited for the scan to notice.
    EXPECT_TRUE (scan.cancelled);
    // No thread or pending callback still owns the index once the editor is gone.
    EXPECT_TRUE (index.expired());
    pump (50); // nothing is delivered to the closed editor
}

TEST_F (GuiEditorFrame, ClosingWithAMenuOpenDismissesItAndReportsNothing)
{
    auto editor = std::make_unique<PLOVEKAudioProcessorEditor> (*processor, scan.builder());
    show (*editor);
    int results = 0;
    juce::PopupMenu menu;
    menu.addItem (1, "4/4");
    menu.addItem (2, "7/8");
    editor->showEditorMenu (menu, editor->timeSignatureDropdown, [&] (int) { ++results; });
    // The menu may open only after messages have run, and closing the editor before that would
    // test nothing.
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
    ASSERT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The menu window goes after the editor; its look and its callback must not need the editor.
    editor->removeFromDesktop();
    editor.reset();
    // Gives the dismissed menu time to finish and to deliver any result it still has before the
    // checks.
    pump (200);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Dismissal by closing must not call back even with the 0 that JUCE menus use for no choice.
    EXPECT_EQ (results, 0) << "a menu of a closed editor reports nothing";
}

TEST_F (GuiEditorFrame, ADefaultLookInstalledBySomeoneElseIsLeftAlone)
{
    // Declared outside the block so that it outlives the editor, as a look owned by someone else
    // would.
    juce::LookAndFeel_V4 otherLook;
    {
        PLOVEKAudioProcessorEditor editor (*processor, scan.builder());
        // The editor installs its own look as JUCE's global default while it is open.
        EXPECT_NE (dynamic_cast<TamzoAlertLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (&otherLook);
    }
    // On closing, the editor may withdraw only its own look; clearing the default regardless would
    // lose the one set in the meantime.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &otherLook);
    // Goes back to JUCE's built-in look while otherLook still exists, so the global default does
    // not refer to it when it goes out of scope, nor carry over into later tests.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (GuiEditorFrame, TwoEditorsInARowShareNothing)
{
    std::weak_ptr<PresetMetadataIndex> firstIndex;
    {
        PLOVEKAudioProcessorEditor first (*processor, scan.builder());
        firstIndex = first.getPresetMetadataIndex();
        // Moves the first editor away from its starting view and pad, so that anything kept in
        // shared state would show up in the second.
        first.panelSwitcher.onChange (1);
        first.handlePadSelected (4);
    }
    EXPECT_TRUE (firstIndex.expired());
    // The cache of tinted images is shared by the process, so it has to be emptied when the editor
    // closes.
    EXPECT_TRUE (tamzo::ui::getTintedSvgCache().empty());

    // Uses the same processor as the first editor, so the view and pad checked below must belong
    // to the editor and not be stored there.
    PLOVEKAudioProcessorEditor second (*processor, scan.builder());
    EXPECT_NE (second.getPresetMetadataIndex(), nullptr);
    EXPECT_EQ (second.getActivePanel(), 0);
    EXPECT_EQ (second.getSelectedPadIndex(), 0);
    EXPECT_FALSE (second.isLibraryIndexReady());
    EXPECT_FALSE (second.getPresetMetadataIndex()->libraryControlsEnabled);
}
