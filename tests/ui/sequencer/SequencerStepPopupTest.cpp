/*
 * Drives the sequencer's roll popup with simulated clicks and checks what it shows, what it writes
 * to the pattern and where it sits. Most tests put the panel into edit mode 2, click a grid cell
 * to open the popup, choose an item in one of its controls and read the step back from the
 * processor. The mode and the pattern have to be in place before the cell is clicked, since the
 * popup takes its contents from the step it opens on. The placement rule is tested as a plain
 * function, and the last test uses a whole editor to check layering and hiding.
 */
#include "ui/sequencer/SequencerTestSupport.h"

#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

using Pattern = PLOVEKAudioProcessor::Pattern;
using RollTiming = PLOVEKAudioProcessor::StepData::RollTiming;

// Counts every host parameter change the processor announces.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    // The listener interface requires this callback too; changes that are not parameter values are
    // left out of the count.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

class GuiSequencerStepPopup : public tamzo::test::SequencerPanelTest
{
protected:
    RollDividePopupOverlay& popup() { return panel->rollDividePopup; }

    void showInRollMode()
    {
        show (*panel);
        // Calling onChange runs the panel's handler directly, without a mouse click;
        // setSelectedIndex then gives the control the matching selection.
        panel->editModeControl.onChange (2);
        panel->editModeControl.setSelectedIndex (2);
        // A failed ASSERT returns from this helper only, so the calling test would still go on to
        // its next line.
        ASSERT_EQ (panel->grid.editMode, 2);
    }

    void clickCell (int lane, int column)
    {
        click (*panel, cellCentre (lane, column));
        pump (320); // no double click on the next press
    }

    // Clicks item i of one of the popup's controls as a user would.
    void choose (SegmentedControlComponent& control, int item)
    {
        click (control, control.getButtonBounds (item).getCentre().toFloat());
        pump (320);
    }

    // One flag per button in display order, so the result compares directly with a row's list in
    // the case table.
    std::vector<bool> enabledGlueItems()
    {
        std::vector<bool> enabled;
        for (int i = 0; i < popup().glueControl.getNumButtons(); ++i)
            enabled.push_back (popup().glueControl.getButton (i)->isEnabled());
        return enabled;
    }

    // Comparing two of these blobs catches a write to any part of the serialised state, not just
    // to the step a test looks at.
    juce::MemoryBlock stateBlob()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }
};

// The steps left before the next obstacle decide which glue items are enabled. From step 10 of 16
// there are six left, so only the last item is off; from step 2 with a region starting at step 4
// there are two, so only the first two items stay on.
TEST_F (GuiSequencerStepPopup, OffersTheGlueThatFitsAndEditsTheRegionsOwner)
{
    struct Case
    {
        const char* name;
        std::function<void (Pattern&)> pattern;
        // clickedStep and owner count within the shown bar, from 0 to 15, while shownStep counts
        // through the whole pattern and so selects the bar.
        int shownStep, clickedStep, owner;
        std::vector<bool> enabled;
        bool limitShown;
        int glueItem;
    } cases[] = {
        { "six steps before the bar's end", [] (Pattern&) {}, 0, 10, 10, { true, true, true, true, true, false }, true, 0 },
        { "a later region cuts the span", [] (Pattern& p) { p.lanes[0].steps[4].rollGlueLength = 4; }, 0, 2, 2,
          { true, true, false, false, false, false }, false, 0 },
        { "a click inside a region edits its start", [] (Pattern& p) { p.lanes[0].steps[0].rollGlueLength = 4; }, 0, 2, 0,
          { true, true, true, true, true, true }, false, 3 },
        { "the second bar", [] (Pattern& p) { p.patternBars = 2; p.lanes[0].activeLength = 32; }, 16, 3, 3,
          { true, true, true, true, true, true }, false, 0 },
    };

    showInRollMode();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // setPattern starts from the empty pattern each time, so the division written by one case
        // does not reach the next.
        setPattern (c.pattern);
        // setPattern has already refreshed the panel, but with the previous displayed step, so a
        // second refresh is needed after this store.
        processor->displayedStep.store (c.shownStep);
        panel->refreshFromProcessor();
        clickCell (0, c.clickedStep);
        ASSERT_TRUE (popup().isVisible());
        EXPECT_EQ (panel->getRollPopupStep(), c.owner);
        EXPECT_EQ (enabledGlueItems(), c.enabled);
        EXPECT_EQ (popup().limitLabel.isVisible(), c.limitShown);
        EXPECT_EQ (popup().glueControl.getSelectedIndex(), c.glueItem);

        // A choice writes the owner's step of the shown bar.
        choose (popup().divisionControl, 3);
        // In the last case column 3 of the second bar is step 3 + 16 = 19 of the lane, although
        // the popup itself reports step 3.
        const int written = c.owner + (c.shownStep >= 16 ? 16 : 0);
        EXPECT_EQ (lane (0).steps[(size_t) written].rollDivision, 4);
        for (int s = 0; s < 32; ++s)
            if (s != written)
            {
                EXPECT_EQ (lane (0).steps[(size_t) s].rollDivision, 1) << s;
            }
        click (popup(), popup().closeButtonBounds.getCentre().toFloat());
        EXPECT_FALSE (popup().isVisible());
        pump (320);
    }
}

// Step 14 starts off. Choosing a division turns it on with default velocity and pitch, whereas a
// timing choice is stored without touching the active flag.
TEST_F (GuiSequencerStepPopup, SlicingSwitchesAnOffStepOnButSwingAndDisabledGlueDoNot)
{
    showInRollMode();
    clickCell (2, 14);
    ASSERT_TRUE (popup().isVisible());

    choose (popup().timingControl, 1);
    EXPECT_EQ (lane (2).steps[14].rollTiming, RollTiming::swing);
    EXPECT_FALSE (lane (2).steps[14].active) << "swing alone leaves the step off";

    // Taken after the swing choice, so the comparison below covers the click on the disabled item
    // alone.
    const auto before = stateBlob();
    choose (popup().glueControl, 3); // four steps do not fit two steps before the bar's end
    EXPECT_EQ (lane (2).steps[14].rollGlueLength, 1);
    EXPECT_EQ (stateBlob(), before);

    choose (popup().divisionControl, 2);
    const auto step = lane (2).steps[14];
    EXPECT_TRUE (step.active);
    EXPECT_EQ (step.rollDivision, 3);
    EXPECT_FLOAT_EQ (step.velocity, 1.0f);
    EXPECT_FLOAT_EQ (step.pitch, 0.5f);
    // The host parameters must follow the pattern. Step index 14 of lane 2 is looked up as
    // hHStep15On, because the ids count steps from 01.
    EXPECT_FLOAT_EQ (stepParameter (2, 14, "On"), 1.0f);
    EXPECT_FLOAT_EQ (stepParameter (2, 14, "Velocity"), 1.0f);
    EXPECT_FLOAT_EQ (stepParameter (2, 14, "Pitch"), 0.5f);

    // The state blob carries it: a fresh processor restored from it has the step on.
    const auto blob = stateBlob();
    auto fresh = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    fresh->setStateInformation (blob.getData(), (int) blob.getSize());
    // The lock is declared after the processor that owns it, so it is released before that
    // processor is destroyed.
    const juce::SpinLock::ScopedLockType lock (fresh->stateLock);
    EXPECT_TRUE (fresh->pattern.lanes[2].steps[14].active);
    EXPECT_EQ (fresh->pattern.lanes[2].steps[14].rollDivision, 3);
}

// Filling the controls for a newly opened step must not count as a user's choice. The first popup
// shows item 0 in both controls, so opening the second one has to move both selections, which is
// when a stray write would occur.
TEST_F (GuiSequencerStepPopup, OpeningWritesNothingWhateverThePreviousPopupShowed)
{
    setPattern ([] (Pattern& p)
                {
                    auto& off = p.lanes[1].steps[5];
                    off.rollDivision = 3;
                    off.rollGlueLength = 2;
                });
    showInRollMode();

    clickCell (1, 0); // shows 1x and 1 STEP
    ASSERT_EQ (popup().divisionControl.getSelectedIndex(), 0);
    ASSERT_EQ (popup().glueControl.getSelectedIndex(), 0);
    click (popup(), popup().closeButtonBounds.getCentre().toFloat());
    pump (320);

    // The baseline is taken once the first popup is closed, so only the second opening can make a
    // difference.
    const auto before = stateBlob();
    const auto offBefore = lane (1).steps[5];
    ParameterChangeCounter counter;
    processor->addListener (&counter);
    clickCell (1, 5);
    // The counter is a local that dies before the fixture's processor, so it must be unregistered
    // within the test.
    processor->removeListener (&counter);

    ASSERT_TRUE (popup().isVisible());
    EXPECT_EQ (popup().divisionControl.getSelectedIndex(), 2) << "3x shown";
    EXPECT_EQ (popup().glueControl.getSelectedIndex(), 1) << "2 STEPS shown";
    const auto offAfter = lane (1).steps[5];
    EXPECT_FALSE (offAfter.active);
    EXPECT_EQ (offAfter.rollDivision, offBefore.rollDivision);
    EXPECT_EQ (offAfter.rollGlueLength, offBefore.rollGlueLength);
    EXPECT_EQ (stateBlob(), before);
    EXPECT_EQ (counter.changes, 0);
}

TEST_F (GuiSequencerStepPopup, ClosesOnTheGlyphAndOutsideAndReopensOnAnotherCell)
{
    showInRollMode();
    int shown = 0, hidden = 0;
    // The callback carries no argument, so the popup's visibility at the time of the call decides
    // which counter goes up.
    panel->onOverlayVisibilityChanged = [&] { (popup().isVisible() ? shown : hidden)++; };

    clickCell (0, 0);
    ASSERT_TRUE (popup().isVisible());
    EXPECT_EQ (shown, 1);

    // Empty space inside the box does nothing.
    click (popup(), popup().boxBounds.getBottomLeft().toFloat() + juce::Point<float> (6.0f, -4.0f));
    EXPECT_TRUE (popup().isVisible());

    click (popup(), popup().closeButtonBounds.getCentre().toFloat());
    EXPECT_FALSE (popup().isVisible());
    EXPECT_EQ (hidden, 1);
    pump (320);

    // Outside on another cell of the grid: closes and opens there.
    clickCell (8, 15);
    ASSERT_TRUE (popup().isVisible());
    const auto firstBox = popup().boxBounds;
    // The next click must land outside the open box, or it would test a press inside the popup
    // instead.
    ASSERT_FALSE (firstBox.contains (cellCentre (0, 1).roundToInt()));
    clickCell (0, 1);
    EXPECT_TRUE (popup().isVisible());
    EXPECT_EQ (panel->getRollPopupLane(), 0);
    EXPECT_EQ (panel->getRollPopupStep(), 1);
    EXPECT_NE (popup().boxBounds, firstBox);

    // Outside the grid it only closes; so it does in another mode.
    click (*panel, { 5.0f, 5.0f });
    EXPECT_FALSE (popup().isVisible());
    pump (320);
}

// The expected corners follow from a box of 820 by 190 in a panel of 1113 by 487. The right limit
// is 1113 - 820 - 12 = 281. Below the last anchor the box would span 462 to 652, past the panel's
// height, so it goes above at 420 - 12 - 190 = 218.
TEST (SequencerStepPopupPlacement, TheBoxStaysTwelvePixelsInsideAndOpensAboveNearTheBottom)
{
    using tamzo::ui::sequencer::rollPopupBoxPosition;
    struct Case
    {
        juce::Rectangle<int> anchor;
        juce::Point<int> corner;
    } cases[] = {
        { { 80, 100, 40, 30 }, { 12, 142 } },   // centre 100 px from the left
        { { 600, 100, 40, 30 }, { 190, 142 } }, // room on both sides: centred on the cell less 10
        { { 1050, 100, 40, 30 }, { 1113 - 832, 142 } },
        { { 600, 420, 40, 30 }, { 190, 218 } }, // near the bottom: above the cell
    };
    for (const auto& c : cases)
        EXPECT_EQ (rollPopupBoxPosition (c.anchor, 1113, 487), c.corner) << c.anchor.toString();
}

TEST_F (GuiSequencerStepPopup, TheKicksFirstStepOpensBesideItAtTheStandardSize)
{
    showInRollMode();
    clickCell (0, 0);
    const auto cell = cellInPanel (0, 0);
    // The overlay fills the whole panel while boxBounds is only the visible box, which is how it
    // can receive clicks outside the box.
    EXPECT_EQ (popup().getBounds(), panel->getLocalBounds());
    EXPECT_EQ (popup().boxBounds, juce::Rectangle<int> (12, cell.getBottom() + 12, 820, 190));
    EXPECT_EQ (popup().closeButtonBounds, juce::Rectangle<int> (12 + 820 - 32, cell.getBottom() + 21, 24, 24));
    EXPECT_EQ (popup().glueControl.getBounds(), juce::Rectangle<int> (34, cell.getBottom() + 12 + 69, 548, 37));
    EXPECT_EQ (popup().timingControl.getBounds(), juce::Rectangle<int> (12 + 594, cell.getBottom() + 12 + 133, 202, 37));
}

//==============================================================================
class GuiSequencerStepPopupEditor : public tamzo::test::GuiTest
{
protected:
    // Members are built in order and destroyed in reverse, so the temporary home exists before the
    // processor is made and outlasts it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
};

TEST_F (GuiSequencerStepPopupEditor, ThePopupLiesOverThePanelAndItsHeaderControlsAndHidesWithTheView)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    show (editor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;
    auto& popup = panel.rollDividePopup;
    // The popup is a child of the editor, not of the panel, so its bounds are in the editor's
    // coordinates and match the panel's own bounds there.
    EXPECT_EQ (popup.getParentComponent(), &editor);
    EXPECT_EQ (popup.getBounds(), panel.getBounds());

    panel.editModeControl.onChange (2);
    // The geometry gives cells relative to the grid; adding the grid's position turns them into
    // panel coordinates for the click.
    const auto cell = panel.grid.geometry().cell (3, 12) + panel.grid.getPosition();
    click (panel, cell.getCentre().toFloat());
    ASSERT_TRUE (popup.isVisible());
    // JUCE paints children in index order, so the last index is the frontmost.
    EXPECT_EQ (editor.getIndexOfChildComponent (&popup), editor.getNumChildComponents() - 1) << "in front of everything";

    editor.panelSwitcher.onChange (0);
    EXPECT_FALSE (popup.isVisible());
}
