/*
 * Drives the kit dynamics switch and its overlay inside a shown editor and checks what reaches the
 * processor. Input goes in as clicks on the real controls, as direct calls on the editor or
 * overlay, or as a state written straight into the processor; results are read back from the
 * labels and sliders, from kitDynamics under stateLock, and from the bound parameters. Counters
 * and a host recorder are created only after a test's set-up, so they see just the action under
 * test. The fixture must have switched to view 1 before the selector can be clicked.
 */
#include "parameters/BindingTestSupport.h"
#include "support/ChangeMessageCounter.h"
#include "support/EditorFixtures.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using KitDynamicState = PLOVEKAudioProcessor::KitDynamicState;
} // namespace

class GuiKitDynamics : public tamzo::test::GuiTest
{
protected:
    void SetUp() override
    {
        // The dynamics selector is visible only in view 1, so the panel is switched before a test
        // clicks it, and the pump lets pending messages run first.
        show (editor);
        editor.panelSwitcher.onChange (1);
        pump (20);
    }

    // Clicks the middle of one half of the two-item selector: a quarter of the width for index 0
    // (OFF), three quarters for any other index (ON).
    void chooseDynamics (int index)
    {
        auto& selector = editor.dynamicsSelector;
        click (selector, { (float) selector.getWidth() * (index == 0 ? 0.25f : 0.75f), (float) selector.getHeight() / 2.0f });
        pump (20);
    }

    // Returns a copy made while stateLock is held, so callers can compare it at leisure without
    // keeping the lock.
    KitDynamicState live()
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->kitDynamics;
    }

    // Writes the state behind the editor's back: no handler is called here, so the controls show
    // the new values only after a refresh or when the overlay is opened again.
    void setLive (const KitDynamicState& s)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->kitDynamics = s;
    }

    // Offsets count from the start of the dynamics bindings: 0 is the on/off switch and 1 the
    // overall amount. The binding must have a parameter, since the pointer is dereferenced without
    // a check.
    juce::AudioProcessorParameter& parameter (size_t offset)
    {
        return *processor->automationBindings[processor->kitDynamicsBindingRange.start + offset].parameter;
    }

    // Declaration order matters here. The home exists before the processor is made, and the
    // editor, which refers to the processor, is destroyed before it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    PLOVEKAudioProcessorEditor editor { *processor, tamzo::test::quietLibraryScan() };
    DynamicModeOverlay& overlay = editor.dynamicModeOverlay;
};

TEST_F (GuiKitDynamics, OnOpensTheOverlayWithTheProcessorsSettingAndOffOpensNothing)
{
    chooseDynamics (1);
    EXPECT_TRUE (live().dynamicEnabled);
    EXPECT_EQ (parameter (0).getValue(), 1.0f) << "the host hears the switch";
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), editor.getLocalBounds());
    // The highest child index is the front of the stack, so nothing in the editor covers the
    // overlay.
    EXPECT_EQ (editor.getIndexOfChildComponent (&overlay), editor.getNumChildComponents() - 1);
    EXPECT_EQ (overlay.overallValueLabel.getText(), "70%");
    // Default weightings in row order, one entry per row; a new row needs a new entry here, or the
    // loop reads past the end.
    const char* percentages[] = { "100%", "100%", "95%", "80%", "68%", "60%", "40%" };
    for (int row = 0; row < DynamicModeOverlay::numRows; ++row)
    {
        EXPECT_EQ (overlay.rowNameLabels[(size_t) row].getText(), DynamicModeOverlay::rowNames[(size_t) row]);
        EXPECT_EQ (overlay.rowValueLabels[(size_t) row].getText(), percentages[row]) << row;
    }

    // The button is 28 by 22, so this is its centre.
    click (overlay.closeButton, { 14.0f, 11.0f });
    pump (20);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (live().dynamicEnabled) << "closing keeps the setting";

    chooseDynamics (0);
    EXPECT_FALSE (live().dynamicEnabled);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (editor.dynamicsSelector.getSelectedIndex(), 0);

    // Reopening shows the processor's setting of the moment, whatever the overlay showed before.
    auto changed = live();
    // Changed while the overlay is closed, so it can show 25% only by reading the processor again
    // on opening.
    changed.dynamicOverallAmount = 0.25f;
    setLive (changed);
    editor.showDynamicModeOverlay();
    EXPECT_EQ (overlay.overallValueLabel.getText(), "25%");

    // The never-shown controls stay hidden and empty.
    for (auto* hidden : std::initializer_list<juce::Component*> { &editor.framedDynamicControl, &editor.plainDynamicControl,
                                                                  &editor.dynamicsSettingsButton, &editor.settingsIcon })
    {
        EXPECT_FALSE (hidden->isVisible());
        EXPECT_TRUE (hidden->getBounds().isEmpty());
    }
}

TEST_F (GuiKitDynamics, TheOverlayIsLaidOutInTheMiddleOfTheWindow)
{
    editor.showDynamicModeOverlay();
    // Centred in the 1126 by 744 editor: (1126 - 470) / 2 = 328, and (744 - 405) / 2 = 169.5,
    // rounded down to 169.
    EXPECT_EQ (overlay.getPanelBounds(), R (328, 169, 470, 405));
    EXPECT_EQ (overlay.closeButton.getBounds(), R (752, 181, 28, 22));
    // Contents keep 18 pixels from the panel's sides: 328 + 18 = 346 on the left and 798 - 18 =
    // 780 on the right.
    EXPECT_EQ (overlay.titleLabel.getBounds(), R (346, 183, 406, 22));
    EXPECT_EQ (overlay.descriptionLabel.getBounds(), R (346, 210, 434, 30));
    EXPECT_EQ (overlay.overallTitleLabel.getBounds(), R (346, 237, 374, 20));
    EXPECT_EQ (overlay.overallValueLabel.getBounds(), R (720, 237, 60, 20));
    EXPECT_EQ (overlay.overallSlider.getBounds(), R (346, 260, 434, 17));
    EXPECT_EQ (overlay.weightingsTitleLabel.getBounds(), R (346, 304, 434, 18));
    EXPECT_EQ (overlay.weightingsDescriptionLabel.getBounds(), R (346, 326, 434, 22));
    for (int row = 0; row < DynamicModeOverlay::numRows; ++row)
    {
        // Rows are 22 high without gaps, from 354 for row 0 to 486 for row 6. Across, the name
        // ends at 450, the slider runs from 458 to 730 and the value from 738 to 780, with 8
        // pixels between them.
        const int y = 354 + 22 * row;
        EXPECT_EQ (overlay.rowNameLabels[(size_t) row].getBounds(), R (346, y, 104, 22)) << row;
        EXPECT_EQ (overlay.rowSliders[(size_t) row].getBounds(), R (458, y + 3, 272, 17)) << row;
        EXPECT_EQ (overlay.rowValueLabels[(size_t) row].getBounds(), R (738, y, 42, 22)) << row;
    }
    EXPECT_EQ (overlay.resetButton.getPosition(), juce::Point<int> (346, 530));
    EXPECT_EQ (overlay.saveButton.getBottom(), 530 + 39);
    EXPECT_EQ (overlay.saveButton.getRight(), 780);
    // Only minimum widths are checked, 126 and 78, while the positions above pin the outer edges.
    EXPECT_GE (overlay.resetButton.getWidth(), 98 + 28);
    EXPECT_GE (overlay.saveButton.getWidth(), 50 + 28);
}

TEST_F (GuiKitDynamics, ResetDefaultsSetsTheWeightingsInOneChange)
{
    KitDynamicState custom;
    custom.dynamicEnabled = true;
    custom.dynamicOverallAmount = 0.3f;
    for (int row = 0; row < DynamicModeOverlay::numRows; ++row)
        DynamicModeOverlay::weighting (custom, row) = 0.1f;
    // Every weighting is 0.1, below the lowest default of 0.4, so a row the reset missed would
    // show.
    setLive (custom);
    editor.showDynamicModeOverlay();

    int reports = 0;
    // The editor's handler is copied before it is replaced and is still called, so the reports are
    // counted while the change goes on to the processor.
    auto handler = overlay.onStateChanged;
    overlay.onStateChanged = [&] (const KitDynamicState& s)
    {
        ++reports;
        handler (s);
    };
    tamzo::test::ChangeMessageCounter messages (*processor);
    click (overlay.resetButton, { 30.0f, 12.0f });
    pump (20);

    // Seven weightings change, yet they must arrive as one report and one message rather than one
    // per row.
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (messages.count(), 1);
    const auto after = live();
    // The switch and the overall amount are not weightings, so the reset leaves the custom values
    // in place.
    EXPECT_TRUE (after.dynamicEnabled);
    EXPECT_FLOAT_EQ (after.dynamicOverallAmount, 0.3f);
    const KitDynamicState defaults;
    for (int row = 0; row < DynamicModeOverlay::numRows; ++row)
    {
        EXPECT_EQ (DynamicModeOverlay::weighting (after, row), DynamicModeOverlay::weighting (defaults, row)) << row;
        EXPECT_EQ (overlay.rowSliders[(size_t) row].getValue(), DynamicModeOverlay::weighting (defaults, row)) << row;
    }
    EXPECT_EQ (overlay.rowValueLabels[6].getText(), "40%");
    EXPECT_TRUE (overlay.isVisible());
}

TEST_F (GuiKitDynamics, EscapeAndAPressOutsideThePanelClose)
{
    editor.showDynamicModeOverlay();
    const auto panel = overlay.getPanelBounds();

    // With a modifier held, Escape is not consumed: the call returns false and the overlay stays.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());

    editor.showDynamicModeOverlay();
    // Four pixels above the panel's bottom edge is y = 570, just below the SAVE button, which ends
    // at 569.
    click (overlay, { (float) panel.getX() + 200.0f, (float) panel.getBottom() - 4.0f });
    EXPECT_TRUE (overlay.isVisible()) << "the panel's empty area";
    // One pixel left of the panel is the nearest point that counts as outside.
    click (overlay, { (float) panel.getX() - 1.0f, (float) panel.getCentreY() });
    EXPECT_FALSE (overlay.isVisible());

    // SAVE only closes.
    editor.showDynamicModeOverlay();
    click (overlay.saveButton, { 20.0f, 12.0f });
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (GuiKitDynamics, WeightingsAreStateOnlyAndTheOverallAmountMovesItsParameterOnce)
{
    editor.showDynamicModeOverlay();
    // Brings the parameters in line with the state before the recorder exists, so that leftovers
    // of the set-up are not recorded as changes.
    processor->syncAutomationParametersFromState (false);
    tamzo::test::HostRecorder host (*processor);

    auto& kick = overlay.rowSliders[0];
    click (kick, { (float) kick.getWidth() - 1.0f, 8.0f });
    EXPECT_FLOAT_EQ (live().dynamicWeightKick, 1.0f);
    EXPECT_EQ (overlay.rowValueLabels[0].getText(), "100%");
    auto& crash = overlay.rowSliders[6];
    click (crash, { 1.0f, 8.0f });
    EXPECT_FLOAT_EQ (live().dynamicWeightCymbalCrash, 0.0f);
    EXPECT_EQ (overlay.rowValueLabels[6].getText(), "0%");
    // Both weightings reached the state, but the host heard neither a value nor a gesture.
    EXPECT_TRUE (host.changes.empty());
    EXPECT_TRUE (host.gestureBegins.empty());

    auto& overall = overlay.overallSlider;
    // The usable track is inset by 2.5 pixels at both ends. For a width of 434 the click lands at
    // 2.5 + 0.5 * 429 = 217, which stands for 0.5.
    click (overall, { 2.5f + 0.5f * ((float) overall.getWidth() - 5.0f), 8.0f });
    EXPECT_NEAR (live().dynamicOverallAmount, 0.5f, 0.01f);
    EXPECT_EQ (overlay.overallValueLabel.getText(), "50%");
    const int overallIndex = parameter (1).getParameterIndex();
    // One click makes exactly one begin and one end, both for the overall amount's parameter.
    EXPECT_EQ (host.gestureBegins, std::vector<int> { overallIndex });
    EXPECT_EQ (host.gestureEnds, std::vector<int> { overallIndex });
    EXPECT_NEAR (parameter (1).getValue(), 0.5f, 0.01f);
    // juce::SpinLock is not re-entrant, so a host callback made with stateLock held would hang as
    // soon as a listener took that lock on the same thread.
    EXPECT_EQ (host.callbacksWithStateLockHeld, 0);
}

TEST_F (GuiKitDynamics, TheSelectorFollowsTheProcessorWithoutWritingBack)
{
    auto s = live();
    s.dynamicEnabled = true;
    setLive (s);
    // Counting starts after the direct write, so a message here could only come from the refresh
    // reporting its own update back.
    tamzo::test::ChangeMessageCounter messages (*processor);
    editor.refreshDynamicControls();
    EXPECT_EQ (editor.dynamicsSelector.getSelectedIndex(), 1);
    EXPECT_FALSE (overlay.isVisible()) << "a refresh opens nothing";

    s.dynamicEnabled = false;
    setLive (s);
    editor.refreshDynamicControls();
    EXPECT_EQ (editor.dynamicsSelector.getSelectedIndex(), 0);
    EXPECT_EQ (messages.count(), 0);
    EXPECT_FALSE (live().dynamicEnabled);

    // The one entry keeps every amount within 0..1.
    applyKitDynamicsEdit (*processor, [] (KitDynamicState& d)
    {
        d.dynamicOverallAmount = 1.5f;
        d.dynamicWeightClap = -0.5f;
    });
    // The edit itself writes values outside the range; 1.5 ends up as 1.0 and -0.5 as 0.0, so an
    // edit function need not clamp.
    EXPECT_EQ (live().dynamicOverallAmount, 1.0f);
    EXPECT_EQ (live().dynamicWeightClap, 0.0f);
}
