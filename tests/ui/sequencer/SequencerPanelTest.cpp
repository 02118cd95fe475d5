/*
 * Tests the sequencer panel from cell arithmetic up to the whole editor. Geometry and the
 * transport face are called as plain functions, while the panel tests click and drag on a panel
 * and read the result back from the processor's pattern or step parameters, so they cover the way
 * from mouse position to stored step. The shown bar follows the processor's displayedStep, which
 * several tests set by hand before they click. Where a test writes processor->pattern itself it
 * holds stateLock, and a 320 ms pump separates presses that must count as single clicks.
 */
#include "ui/sequencer/SequencerTestSupport.h"

#include "ui/editor/PluginEditor.h"
#include "ui/kit/UiAssets.h"

#include <gtest/gtest.h>

using tamzo::test::coloursClose;
using Grid = SequencerPanel::GridComponent;
using Pattern = PLOVEKAudioProcessor::Pattern;

//==============================================================================
TEST (SequencerGridGeometry, CellsRoundHalvesToEvenForSixteenAndTwentyEightColumns)
{
    // The standard grid is 762 x 324: an inner area of 758 x 320, rows of 35.56 pixels.
    struct Case
    {
        // Columns are 758 / 16 = 47.375 pixels wide, and a cell starts 2 pixels inside its slot,
        // after the border of 2. Column 2 starts at 2 + 94.75 + 2 = 98.75, rounded to 99, and lane
        // 1 at 2 + 35.56 + 2 = 39.56, rounded to 40. The size 43.375 x 31.56 becomes 43 x 32.
        int columns, lane, column;
        juce::Rectangle<int> cell;
    } cases[] = {
        { 16, 0, 0, { 4, 4, 43, 32 } },       { 16, 0, 1, { 51, 4, 43, 32 } },
        { 16, 1, 2, { 99, 40, 43, 32 } },     { 16, 8, 15, { 715, 288, 43, 32 } },
        // 28 columns of 27.07 pixels; 2 + 2 + 6 x 27.0714 = 166.43.
        { 28, 4, 6, { 166, 146, 23, 32 } },   { 28, 8, 27, { 735, 288, 23, 32 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Grid::geometryFor (762, 324, c.columns).cell (c.lane, c.column), c.cell) << c.columns << " " << c.column;

    // Column 1 of two at 2 + cell width + 2 lands on halves: 6.5 rounds to 6, 7.5 to 8, 8.5 to 8.
    EXPECT_EQ (Grid::geometryFor (9, 40, 2).cell (0, 1).getX(), 6);
    // (11 - 4) / 2 = 3.5 per column puts the edge on 7.5, and 4.5 in the next case puts it on 8.5.
    // Rounding halves up would give 8 and 9.
    EXPECT_EQ (Grid::geometryFor (11, 40, 2).cell (0, 1).getX(), 8);
    EXPECT_EQ (Grid::geometryFor (13, 40, 2).cell (0, 1).getX(), 8);

    int lane = -1, step = -1;
    const auto g = Grid::geometryFor (762, 324, 16);
    // The border of 2 pixels belongs to no cell: the inner area covers x from 2 to 759, so 1 and
    // 760 both miss.
    EXPECT_FALSE (g.find ({ 1, 100 }, lane, step));
    EXPECT_FALSE (g.find ({ 760, 100 }, lane, step));
    // The last pixel inside: (759 - 2) / 47.375 = 15.98 gives step 15, and (321 - 2) / 35.56 =
    // 8.97 gives lane 8.
    ASSERT_TRUE (g.find ({ 759, 321 }, lane, step));
    EXPECT_EQ (lane, 8);
    EXPECT_EQ (step, 15);
    EXPECT_FALSE (Grid::geometryFor (4, 4, 16).find ({ 2, 2 }, lane, step)) << "no inner area, no cell";
}

//==============================================================================
class GuiSequencerPanel : public tamzo::test::SequencerPanelTest
{
protected:
    void clickItem (SegmentedControlComponent& control, int index)
    {
        click (control, control.getButtonBounds (index).getCentre().toFloat());
        pump (320); // no double click on the next press
    }

    void clickButton (juce::Component& button)
    {
        // A fixed 12 pixels below the top lies within the 30 pixels in which a lane button takes
        // clicks. The wait afterwards lets two calls in a row act as two single clicks.
        click (button, { (float) button.getWidth() / 2.0f, 12.0f });
        pump (320);
    }
};

// Rows follow the grid: lane 8 lies 8 x 36 = 288 pixels below lane 0, so its title is at 429
// instead of 141 and its SOLO button at 432 instead of 144. A lane's - and + overlap by 4 pixels
// (902 + 37 against 935), and so do MUTE and SOLO (976 + 58 against 1030).
TEST_F (GuiSequencerPanel, LaysOutTheStandardSizeAsATable)
{
    struct Case
    {
        const char* what;
        // A reference, as components cannot be copied. The bounds are read in the loop below,
        // before the resize at the end changes them.
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } cases[] = {
        // Source segments measure 119 pixels in all, the edit-mode segments 211.
        { "mode title", panel->modeTitle, { 135, 20, 119, 20 } },
        { "source", panel->sourceControl, { 132, 48, 125, 37 } },
        { "edit title", panel->editTitle, { 264, 20, 211, 20 } },
        { "edit mode", panel->editModeControl, { 261, 48, 217, 37 } },
        { "transport", panel->transportButton, { 25, 14, 77, 77 } },
        { "grid", panel->grid, { 132, 141, 762, 324 } },
        { "kick title", panel->laneTitles[0], { 30, 141, 74, 36 } },
        { "crash title", panel->laneTitles[8], { 30, 429, 74, 36 } },
        { "kick -", panel->lengthDownButtons[0], { 902, 144, 37, 39 } },
        { "kick +", panel->lengthUpButtons[0], { 935, 144, 37, 39 } },
        { "kick MUTE", panel->muteButtons[0], { 976, 144, 58, 39 } },
        { "kick SOLO", panel->soloButtons[0], { 1030, 144, 58, 39 } },
        { "crash SOLO", panel->soloButtons[8], { 1030, 432, 58, 39 } },
        { "steps title", panel->stepsTitle, { 913, 115, 72, 20 } },
        { "mix title", panel->mixTitle, { 1020, 115, 72, 20 } },
        { "random", panel->randomButton, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.bounds) << c.what;

    // The editor has a random button of its own; this one gets no bounds and stays hidden.
    EXPECT_FALSE (panel->randomButton.isVisible());
    EXPECT_EQ (panel->transportButton.getName(), "playStop");

    // Too low for anything: every height collapses without failing.
    panel->setSize (300, 20);
    // Subtracting the fixed parts from 20 pixels goes below zero. A height must stop at 0, while a
    // position may be negative, as the transport button's -30 shows.
    EXPECT_EQ (panel->grid.getHeight(), 0);
    EXPECT_EQ (panel->transportButton.getY(), -30);
}

// A press on a cell can become a click that toggles the step or a vertical drag that sets the
// value of the current edit mode. That value comes from the pointer's position in the lane's band
// and not from the distance moved, so it does not matter where in the cell the drag began.
TEST_F (GuiSequencerPanel, ClicksSwitchStepsAndVerticalDragsSetVelocityOrPitch)
{
    show (*panel);

    // A click switches an off step on at full velocity and middle pitch; the next click switches it off.
    click (*panel, cellCentre (0, 1));
    EXPECT_EQ (stepParameter (0, 1, "On"), 1.0f);
    EXPECT_EQ (stepParameter (0, 1, "Velocity"), 1.0f);
    EXPECT_EQ (stepParameter (0, 1, "Pitch"), 0.5f);
    pump (320);
    click (*panel, cellCentre (0, 1));
    EXPECT_EQ (stepParameter (0, 1, "On"), 0.0f);

    // Switching on and moving less than 4 pixels sets no value; further, the value follows the band.
    const auto cell = cellInPanel (0, 3).toFloat();
    // The band is the lane's whole row, so it begins right after the grid's 2-pixel border and 2
    // pixels above the cell itself.
    const float bandTop = (float) panel->grid.getY() + 2.0f;
    press (*panel, cell.getCentre());
    drag (*panel, cell.getCentre().translated (0.0f, 3.0f));
    EXPECT_EQ (stepParameter (0, 3, "Velocity"), 1.0f);
    drag (*panel, { cell.getCentreX(), bandTop + 9.0f });
    EXPECT_NEAR (stepParameter (0, 3, "Velocity"), 0.75f, 0.001f) << "9 of the band's 36 pixels down";
    // 1 - 35 / 36 would be 0.028, so the floor applies.
    drag (*panel, { cell.getCentreX(), bandTop + 35.0f });
    EXPECT_EQ (stepParameter (0, 3, "Velocity"), 0.05f) << "never below 0.05";
    drag (*panel, { cell.getCentreX(), bandTop + 60.0f });
    EXPECT_EQ (stepParameter (0, 3, "Velocity"), 0.05f) << "over the next lane: no edit";
    // The gesture survives its trip over the next lane: back at the top of its own band it sets
    // 1.0 again.
    drag (*panel, { cell.getCentreX(), bandTop });
    release (*panel, { cell.getCentreX(), bandTop });
    EXPECT_EQ (stepParameter (0, 3, "Velocity"), 1.0f);
    EXPECT_EQ (stepParameter (0, 3, "On"), 1.0f) << "a drag keeps the step on";
    pump (320);

    // An on step that is pressed and dragged by a pixel stays on.
    press (*panel, cell.getCentre());
    // One pixel is too little to set a value but enough to make the press a drag. A plain click on
    // this step would have switched it off, as the second click on step 1 did.
    drag (*panel, cell.getCentre().translated (0.0f, 1.0f));
    release (*panel, cell.getCentre().translated (0.0f, 1.0f));
    EXPECT_EQ (stepParameter (0, 3, "On"), 1.0f);
    pump (320);

    // PITCH mode writes pitch down to the bottom of the band, below the velocity floor.
    clickItem (panel->editModeControl, 1);
    ASSERT_EQ (panel->grid.editMode, 1);
    const auto crash = cellInPanel (8, 5).toFloat();
    // The last lane's band runs from 286 to 322 within the grid, so 321 is 35 pixels down and
    // gives 1 - 35 / 36 = 0.028, where a velocity would have stopped at 0.05.
    const float crashBottom = (float) panel->grid.getY() + 321.0f;
    press (*panel, crash.getCentre());
    drag (*panel, { crash.getCentreX(), crashBottom });
    release (*panel, { crash.getCentreX(), crashBottom });
    EXPECT_NEAR (stepParameter (8, 5, "Pitch"), 1.0f / 36.0f, 0.001f);
    EXPECT_EQ (stepParameter (8, 5, "Velocity"), 1.0f);
}

TEST_F (GuiSequencerPanel, SidewaysDragsPaintStepsOnAndGoingBackChangesNothing)
{
    setPattern ([] (Pattern& p)
                {
                    // Step 4 lies in the middle of the range painted below. Its velocity of 0.3
                    // would show if painting wrote the default of 1.0 over a step that is already
                    // on.
                    p.lanes[1].steps[4].active = true;
                    p.lanes[1].steps[4].velocity = 0.3f;
                });
    show (*panel);

    press (*panel, cellCentre (1, 2));
    // The drag names only its end cell, yet the steps in between must come on too, so a fast mouse
    // leaves no gaps. Steps 1 and 7 show that painting stops at both ends.
    drag (*panel, cellCentre (1, 6));
    for (int s = 2; s <= 6; ++s)
        EXPECT_EQ (stepParameter (1, s, "On"), 1.0f) << s;
    EXPECT_EQ (stepParameter (1, 4, "Velocity"), 0.3f) << "a step that was on keeps its values";
    EXPECT_EQ (stepParameter (1, 7, "On"), 0.0f);
    EXPECT_EQ (stepParameter (1, 1, "On"), 0.0f);

    drag (*panel, cellCentre (1, 4));
    drag (*panel, cellCentre (1, 2));
    // The pointer is now about 15 pixels above the point of the press, far more than the 4 that
    // start a value edit, and 3 pixels down the band. An edit would give about 1 - 3 / 36 = 0.92,
    // so the 1.0 below shows that a gesture which has painted sideways sets no value.
    drag (*panel, cellInPanel (1, 2).toFloat().getTopLeft().translated (5.0f, 1.0f));
    release (*panel, cellInPanel (1, 2).toFloat().getTopLeft().translated (5.0f, 1.0f));
    EXPECT_EQ (stepParameter (1, 2, "Velocity"), 1.0f) << "back on its first step the gesture sets no value";
    EXPECT_EQ (stepParameter (1, 2, "On"), 1.0f);
}

TEST_F (GuiSequencerPanel, StepsOutsideTheLaneOnTheShownBarIgnoreEveryMode)
{
    setPattern ([] (Pattern& p)
                {
                    p.patternBars = 2;
                    // Lane 0 ends in the middle of the first bar, lane 1 fills both bars, and lane
                    // 2 ends exactly at the bar line.
                    p.lanes[0].activeLength = 8;
                    p.lanes[1].activeLength = 32;
                    p.lanes[2].activeLength = 16;
                });
    std::vector<std::pair<int, int>> popups;
    panel->grid.onStepPopupRequested = [&] (int lane, int step, juce::Rectangle<int> cell)
    {
        popups.emplace_back (lane, step);
        EXPECT_EQ (cell, panel->grid.geometry().cell (lane, step));
    };
    show (*panel);

    for (int mode = 0; mode < 3; ++mode)
    {
        clickItem (panel->editModeControl, mode);
        // Step 0 shows the first bar, where column 10 is past lane 0's eight steps. Step 20 shows
        // the second, where column 3 means step 16 + 3 = 19, past lane 2's sixteen.
        processor->displayedStep.store (0);
        click (*panel, cellCentre (0, 10));
        pump (320);
        processor->displayedStep.store (20); // the second bar is on show
        click (*panel, cellCentre (2, 3));
        pump (320);
    }
    for (int s = 0; s < 32; ++s)
        EXPECT_TRUE (! lane (0).steps[(size_t) s].active && ! lane (2).steps[(size_t) s].active) << s;
    EXPECT_TRUE (popups.empty());

    // The long lane's second bar takes edits at its own steps; in ROLL mode a click only asks for the popup.
    click (*panel, cellCentre (1, 3));
    // The loop has left the panel in mode 2 with the second bar on show. The request carries
    // column 3 of that bar, not step 19, while the edit in mode 0 below lands on step 19. A
    // handler that needs the step within the pattern has to add the bar's 16.
    EXPECT_EQ (popups, (std::vector<std::pair<int, int>> { { 1, 3 } }));
    EXPECT_FALSE (lane (1).steps[19].active);
    pump (320);
    clickItem (panel->editModeControl, 0);
    click (*panel, cellCentre (1, 3));
    EXPECT_TRUE (lane (1).steps[19].active);
    EXPECT_FALSE (lane (1).steps[3].active);
    EXPECT_EQ (stepParameter (1, 19, "On"), 1.0f);
}

TEST_F (GuiSequencerPanel, LaneButtonsKeepLengthsInRangeAndMuteAndSoloExcludeEachOther)
{
    setPattern ([] (Pattern& p)
                {
                    // Lanes 0 and 1 start one click from a limit, so the first of two clicks
                    // reaches it and the second must change nothing: 2 goes to 1 and stays, 15
                    // goes to 16 and stays.
                    p.lanes[0].activeLength = 2;
                    p.lanes[1].activeLength = 15;
                    p.lanes[2].activeLength = 32; // left over from two bars
                    p.lanes[3].solo = true;
                    p.lanes[4].muted = true;
                });
    show (*panel);

    clickButton (panel->lengthDownButtons[0]);
    clickButton (panel->lengthDownButtons[0]);
    EXPECT_EQ (lane (0).activeLength, 1);
    clickButton (panel->lengthUpButtons[1]);
    clickButton (panel->lengthUpButtons[1]);
    EXPECT_EQ (lane (1).activeLength, 16);
    // A press on + shortens this lane, because the result is limited to the 16 steps of the single
    // bar.
    clickButton (panel->lengthUpButtons[2]);
    EXPECT_EQ (lane (2).activeLength, 16) << "cut to one bar's maximum";

    {
        // The inner block releases the lock before the clicks. A juce::SpinLock is not re-entrant,
        // so a handler that took it on this same thread while the test still held it would wait
        // for ever.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->pattern.patternBars = 2;
        processor->pattern.lanes[1].activeLength = 31;
    }
    for (int i = 0; i < 3; ++i)
        clickButton (panel->lengthUpButtons[1]);
    EXPECT_EQ (lane (1).activeLength, 32);

    // Lane 3 starts soloed, so MUTE has to clear that flag, and the SOLO button has to go dark
    // although it was not clicked itself.
    clickButton (panel->muteButtons[3]);
    EXPECT_TRUE (lane (3).muted);
    EXPECT_FALSE (lane (3).solo);
    EXPECT_FALSE (panel->soloButtons[3].getToggleState());
    // The other way round, lane 4 starts muted. Lanes 0 and 5 are read as well, to catch a click
    // that reaches the wrong lane.
    clickButton (panel->soloButtons[4]);
    EXPECT_TRUE (lane (4).solo);
    EXPECT_FALSE (lane (4).muted);
    EXPECT_FALSE (lane (5).muted || lane (5).solo || lane (0).muted || lane (0).solo);
    clickButton (panel->soloButtons[4]);
    EXPECT_FALSE (lane (4).solo);
    EXPECT_FALSE (lane (4).muted) << "switching SOLO off leaves MUTE off";

    // Only the top 30 pixels of a lane button take clicks.
    click (panel->muteButtons[6], { 20.0f, 34.0f });
    EXPECT_FALSE (lane (6).muted);
}

TEST_F (GuiSequencerPanel, SourceSwitchStopsAndRewindsAndTheTransportDimsWhenItCannotBeUsed)
{
    show (*panel);
    auto& transport = panel->transportButton;
    clickButton (transport);
    ASSERT_TRUE (processor->transportPlaying);
    EXPECT_TRUE (transport.isPlaying);
    // This test runs no audio blocks, so the counters are set by hand to give the switch something
    // to rewind.
    processor->currentStep.store (7);
    processor->displayedStep.store (7);

    clickItem (panel->sourceControl, 1);
    EXPECT_EQ (processor->sequencerMode, 1);
    EXPECT_FALSE (processor->transportPlaying);
    EXPECT_EQ (processor->displayedStep.load(), 0);
    EXPECT_FALSE (transport.isPlaying);
    EXPECT_FALSE (transport.isTransportEnabled);
    EXPECT_FALSE (transport.isEnabled());

    clickButton (transport);
    EXPECT_FALSE (processor->transportPlaying) << "a disabled transport takes no clicks";
    const auto picture = tamzo::ui::loadUiImage ("play-button.png");
    ASSERT_TRUE (picture.isValid());
    const auto centre = snapshot (transport).getPixelAt (38, 38);
    const auto expected = picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2);
    // Half of the picture's own alpha is expected, not half of 255, since its middle need not be
    // opaque. The tolerance allows for rounding and scaling.
    EXPECT_NEAR (centre.getAlpha(), expected.getAlpha() * 0.5f, 3.0f);

    clickItem (panel->sourceControl, 0);
    EXPECT_TRUE (transport.isTransportEnabled);
    // Storing the flag notifies nobody, so the panel is refreshed by a direct call instead of
    // waiting for its timer.
    processor->hostPlaying.store (true);
    panel->refreshTransportControlsFromProcessor();
    EXPECT_FALSE (transport.isTransportEnabled);
    EXPECT_FALSE (transport.isEnabled());
    processor->hostPlaying.store (false);
}

TEST_F (GuiSequencerPanel, ClearResetsOneBarPatternsAndOnlyTheBarHoldingTheStepOfTwo)
{
    // Fills both bars in each lane, so that what a clear removes and what it leaves can be told
    // apart at the line between steps 15 and 16.
    auto everyStepOn = [] (Pattern& p)
    {
        for (auto& l : p.lanes)
        {
            l.activeLength = 32;
            for (int s = 0; s < 32; ++s)
                l.steps[(size_t) s].active = true;
        }
    };
    setPattern ([&] (Pattern& p) { everyStepOn (p); p.patternBars = 2; });
    int cleared = 0;
    panel->onPatternCleared = [&] { ++cleared; };

    // Step 20 selects the second bar, steps 16 to 31: step 15 must survive, while 16 and 31 must
    // go.
    processor->displayedStep.store (20);
    panel->clearPatternAction();
    EXPECT_EQ (cleared, 1);
    EXPECT_TRUE (lane (3).steps[15].active);
    EXPECT_FALSE (lane (3).steps[16].active);
    EXPECT_FALSE (lane (8).steps[31].active);

    // Filled afresh, because the first clear has emptied the second bar. Step 3 now selects the
    // first bar and the result at the bar line is reversed.
    setPattern ([&] (Pattern& p) { everyStepOn (p); p.patternBars = 2; });
    processor->displayedStep.store (3);
    panel->clearPatternAction();
    EXPECT_FALSE (lane (3).steps[15].active);
    EXPECT_TRUE (lane (3).steps[16].active);

    setPattern ([&] (Pattern& p) { everyStepOn (p); });
    // The shown step is still 3 and step 20 lies past the single bar, yet it is switched off too,
    // and the length of 32 falls back to 16.
    panel->clearPatternAction();
    EXPECT_FALSE (lane (0).steps[20].active) << "one bar: the whole pattern resets";
    EXPECT_EQ (lane (0).activeLength, 16);
}

//==============================================================================
TEST_F (GuiSequencerPanel, PaintsCellsBarsAndRegionsInTheThreeModes)
{
    setPattern ([] (Pattern& p)
                {
                    // Switches a step on and returns it by reference, so each line below sets just
                    // the one property it tests.
                    auto on = [&] (int l, int s) -> PLOVEKAudioProcessor::StepData&
                    {
                        auto& step = p.lanes[(size_t) l].steps[(size_t) s];
                        step.active = true;
                        return step;
                    };
                    on (0, 4).velocity = 0.05f;
                    on (1, 6).pitch = 0.5f;
                    on (2, 2).rollGlueLength = 4;  // shortened to two by the next glued step
                    on (2, 4).rollGlueLength = 2;
                    on (3, 8).rollDivision = 3;
                    on (4, 9).velocity = 1.0f;
                });
    panel->grid.tealTexture = {};
    show (*panel);
    const auto grid = panel->grid.getPosition();
    auto cell = [&] (int l, int s) { return cellInPanel (l, s); };

    // VELOCITY: off cells, a full-height bar and the 2-pixel floor, plain teal without the texture.
    auto image = snapshot (*panel);
    EXPECT_EQ (image.getPixelAt (cell (5, 7).getCentreX(), cell (5, 7).getCentreY()), juce::Colour (0xff101010));
    EXPECT_EQ (image.getPixelAt (cell (4, 9).getCentreX(), cell (4, 9).getY() + 2), juce::Colour (0xff34746a));
    // 0.05 of a cell 32 pixels high is 1.6 pixels, so the minimum applies: the two bottom rows are
    // teal and the third is not.
    const auto low = cell (0, 4);
    EXPECT_EQ (image.getPixelAt (low.getCentreX(), low.getBottom() - 1), juce::Colour (0xff34746a));
    EXPECT_EQ (image.getPixelAt (low.getCentreX(), low.getBottom() - 2), juce::Colour (0xff34746a));
    EXPECT_NE (image.getPixelAt (low.getCentreX(), low.getBottom() - 3), juce::Colour (0xff34746a));

    // With the texture the bar shows the teal grain instead.
    panel->grid.tealTexture = tamzo::ui::loadUiImage ("teal-bg.jpg");
    ASSERT_TRUE (panel->grid.tealTexture.isValid());
    image = snapshot (*panel);
    // The texture is a photo-like JPEG without one fixed colour, so only its green tint is tested.
    const auto grain = image.getPixelAt (cell (4, 9).getCentreX(), cell (4, 9).getCentreY());
    EXPECT_GT (grain.getGreen(), grain.getRed());

    // PITCH: the upper half of off cells is lighter; a middle pitch fills the lower half.
    clickItem (panel->editModeControl, 1);
    image = snapshot (*panel);
    const auto off = cell (5, 7);
    EXPECT_EQ (image.getPixelAt (off.getCentreX(), off.getY() + 2), juce::Colour (0xff151515));
    EXPECT_EQ (image.getPixelAt (off.getCentreX(), off.getBottom() - 2), juce::Colour (0xff101010));
    const auto pitched = cell (1, 6);
    EXPECT_EQ (image.getPixelAt (pitched.getCentreX(), pitched.getBottom() - 3), juce::Colour (0xff857730));
    EXPECT_EQ (image.getPixelAt (pitched.getCentreX(), pitched.getCentreY() + 1), juce::Colour (0xff857730));
    // The samples lie 1 pixel below and 2 above the middle, so an edge that rounds differently by
    // a pixel does not decide the test.
    EXPECT_NE (image.getPixelAt (pitched.getCentreX(), pitched.getCentreY() - 2), juce::Colour (0xff857730));

    // ROLL: rose blocks, one block across a glued region, two dividers for a division of 3.
    clickItem (panel->editModeControl, 2);
    image = snapshot (*panel);
    const juce::Colour rose (0xffa5676d);
    EXPECT_EQ (image.getPixelAt (cell (4, 9).getCentreX(), cell (4, 9).getCentreY()), rose);
    // Cells are about 4 pixels apart, so one pixel to the right of a cell lies in the gap, and
    // rose there means that a block runs on into the next cell. Step 2 asks for steps 2 to 5 but
    // is cut before step 4, which asks for a glue too. Step 4 then stands alone, as it lies within
    // the reach step 2 asked for.
    const int y = cell (2, 2).getCentreY();
    EXPECT_EQ (image.getPixelAt (cell (2, 2).getRight() + 1, y), rose) << "steps 2 and 3 are one region";
    EXPECT_NE (image.getPixelAt (cell (2, 3).getRight() + 1, y), rose) << "the region ends before step 4";
    EXPECT_EQ (image.getPixelAt (cell (2, 4).getCentreX(), y), rose);
    EXPECT_NE (image.getPixelAt (cell (2, 4).getRight() + 1, y), rose) << "inside the first glue's reach: no glue of its own";

    const auto rolled = cell (3, 8);
    int dividers = 0;
    bool inDivider = false;
    // Counts changes from light to dark, so a divider several pixels wide counts once. The
    // outermost pixels are skipped to keep the block's edge out of the count.
    for (int x = rolled.getX() + 1; x < rolled.getRight() - 1; ++x)
    {
        const bool dark = image.getPixelAt (x, rolled.getCentreY()).getBrightness() < rose.getBrightness() * 0.8f;
        dividers += dark && ! inDivider ? 1 : 0;
        inDivider = dark;
    }
    EXPECT_EQ (dividers, 2);
    juce::ignoreUnused (grid);
}

//==============================================================================
TEST (SequencerTransportFace, PicturesDimWhenDisabledAndTheDiscStandsInWithoutThem)
{
    const auto play = tamzo::ui::loadUiImage ("play-button.png");
    ASSERT_TRUE (play.isValid());
    const auto pictureAlpha = (float) play.getPixelAt (play.getWidth() / 2, play.getHeight() / 2).getAlpha();

    struct Case
    {
        // Disabled is a flat 0.5, whatever the other two flags say. When enabled, hovering
        // multiplies by 1.04 and pressing by 0.92, so both together give 0.957, while hovering
        // alone is capped at 1.0.
        bool enabled, highlighted, down;
        float opacity;
    } cases[] = { { false, true, true, 0.5f },  { false, false, false, 0.5f }, { true, true, true, 1.04f * 0.92f },
                  { true, false, true, 0.92f }, { true, true, false, 1.0f },   { true, false, false, 1.0f } };
    for (const auto& c : cases)
    {
        const auto image = tamzo::test::paintInto (77, 77, [&] (juce::Graphics& g)
                                                   { SequencerTransportButton::drawFace (g, { 0, 0, 77, 77 }, play, false,
                                                                                         c.enabled, c.highlighted, c.down); });
        EXPECT_NEAR (image.getPixelAt (38, 38).getAlpha(), pictureAlpha * c.opacity, 2.5f)
            << c.enabled << c.highlighted << c.down;
    }

    // Without pictures: a 59-pixel face with a triangle while stopped, a 16-pixel square while playing.
    auto fallback = [] (bool playing, bool enabled, int w)
    {
        // The empty image in place of the picture is what selects the drawn face.
        return tamzo::test::paintInto (w, 77, [&] (juce::Graphics& g)
                                       { SequencerTransportButton::drawFace (g, { 0, 0, w, 77 }, {}, playing, enabled, false, false); });
    };
    const auto stopped = fallback (false, true, 77), playing = fallback (true, true, 77);
    const juce::Colour icon = juce::Colour (0xff214b45);
    // The point 6 pixels right of the middle lies in both icons. The one that is also 6 pixels up
    // lies in the square, which reaches 8 pixels from the middle, but outside the triangle, so it
    // tells the two apart.
    EXPECT_TRUE (coloursClose (stopped.getPixelAt (38 + 6, 38), icon, 12));
    EXPECT_TRUE (coloursClose (playing.getPixelAt (38 + 6, 38 - 6), icon, 12));
    EXPECT_FALSE (coloursClose (stopped.getPixelAt (38 + 6, 38 - 6), icon, 12)) << "no square while stopped";
    EXPECT_GT (stopped.getPixelAt (38 - 20, 38).getGreen(), stopped.getPixelAt (38 - 20, 38).getRed() + 40) << "teal face";
    // A 59-pixel face centred in 77 starts at 9, so rows 2 and 5 are both above it.
    EXPECT_EQ (stopped.getPixelAt (38, 2).getAlpha(), stopped.getPixelAt (38, 5).getAlpha()) << "outside the face: the shadow disc";
    EXPECT_LT (stopped.getPixelAt (38, 2).getAlpha(), 60);

    const auto dimmed = fallback (false, false, 77);
    EXPECT_LT (dimmed.getPixelAt (38 - 20, 38).getSaturation(), stopped.getPixelAt (38 - 20, 38).getSaturation());

    // A narrow button: the outer disc takes the width, the face keeps 59 pixels.
    const auto narrow = fallback (false, true, 61);
    // The disc now starts at (77 - 61) / 2 = 8, which leaves row 5 empty. The face spans x from 1
    // to 60, so x = 2 already belongs to it.
    EXPECT_EQ (narrow.getPixelAt (30, 5).getAlpha(), 0) << "outside the 61-pixel disc";
    EXPECT_GT (narrow.getPixelAt (30 - 28, 38).getAlpha(), 200);
}

//==============================================================================
class GuiSequencerEditor : public tamzo::test::GuiTest
{
protected:
    // Declared before the processor, so it is constructed first and destroyed last and the
    // processor's whole life falls within it.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
};

TEST_F (GuiSequencerEditor, RandomFlashesBothButtonsAndGlitchesTheHeaderAndClearResets)
{
    PLOVEKAudioProcessorEditor editor (*processor);
    EXPECT_EQ (editor.sequencerPanel.getBounds(), juce::Rectangle<int> (10, 225, 1113, 487));
    // SAVE and LOAD keep the right end of the row; CLEAR and RANDOM overlap their neighbours by 3.
    EXPECT_EQ (editor.clearButton.getRight(), editor.randomButton.getRight() + editor.clearButton.getWidth() - 3);
    EXPECT_EQ (editor.clearButton.getY(), 184);
    EXPECT_EQ (editor.clearButton.getHeight(), 39);

    show (editor);
    EXPECT_FALSE (editor.randomButton.isVisible());
    // Calls the switcher's callback directly to open the sequencer page, as RANDOM is hidden until
    // then.
    editor.panelSwitcher.onChange (1);
    ASSERT_TRUE (editor.randomButton.isShowing());
    ASSERT_TRUE (editor.sequencerPanel.isShowing());

    {
        // From an empty pattern, steps found on after the click can only come from RANDOM. The
        // block ends first, so the lock is free while the click is handled.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->pattern = tamzo::test::makeEmptyPattern (16);
    }
    click (editor.randomButton, { 20.0f, 12.0f });
    EXPECT_TRUE (editor.randomButton.isFlashing());
    EXPECT_TRUE (editor.sequencerPanel.randomButton.isFlashing());
    EXPECT_TRUE (editor.header.isGlitchActive());
    int onSteps = 0;
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        for (auto& l : processor->pattern.lanes)
            for (auto& s : l.steps)
                onSteps += s.active ? 1 : 0;
    }
    // Which steps come on is random, so only their presence can be tested.
    EXPECT_GT (onSteps, 0);

    pump (320);
    click (editor.clearButton, { 20.0f, 12.0f });
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        for (auto& l : processor->pattern.lanes)
            for (auto& s : l.steps)
                EXPECT_FALSE (s.active);
    }
}
