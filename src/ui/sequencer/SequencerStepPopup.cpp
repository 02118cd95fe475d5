/*
 * Connects the roll popup to the pattern. Opening it turns the clicked cell into the step that
 * owns it, stores that lane and step, and sets the popup's choices from the pattern. A later
 * choice runs a small edit on the stored step through the processor, which supplies the page
 * offset, and repaints the grid.
 */
#include "ui/sequencer/SequencerPanel.h"

// The panel's side of the step popup: which step a click edits, what the popup offers and shows for it,
// and the edits its choices make through the processor.

using StepData = PLOVEKAudioProcessor::StepData;

void SequencerPanel::showRollDividePopup (int lane, int step, juce::Rectangle<int> anchor)
{
    using namespace tamzo::ui::sequencer;

    rollPopupLane = juce::jlimit (0, numLanes - 1, lane);
    const auto shown = processor.getDisplayedLanePattern (rollPopupLane);
    const int stepsPerBar = juce::jlimit (1, maxColumns, processor.getSequencerTimingStatus().stepsPerBar);
    // Only steps inside both the bar and the lane's length count: a 16-step bar with a lane length
    // of 12 gives 12, and a negative length gives 0.
    const int visible = shown.activeLength < 0 ? 0 : juce::jmin (stepsPerBar, shown.activeLength);

    const int clicked = juce::jlimit (0, maxColumns - 1, step);
    const int owner = rollPopupOwner (shown, clicked, visible);
    // The popup callbacks read this stored step when they fire, so a click inside a glued region
    // edits its owner, not the clicked cell.
    rollPopupStep = owner;

    const int span = rollPopupSpan (shown, owner, visible);
    const int glue = rollPopupEffectiveGlue (shown, owner, visible);
    const int remaining = visible - owner;

    auto& popup = rollDividePopup;
    // A division or glue above 1 switches an off step on. Choosing 1, or any timing, leaves the
    // step's on or off state alone.
    popup.onRollDivisionChanged = [this] (int division)
    { editPopupStep ([division] (StepData& s) { s.rollDivision = division; }, division > 1); };
    popup.onGlueLengthChanged = [this] (int length)
    { editPopupStep ([length] (StepData& s) { s.rollGlueLength = length; }, length > 1); };
    popup.onRollTimingChanged = [this] (StepData::RollTiming timing)
    { editPopupStep ([timing] (StepData& s) { s.rollTiming = timing; }, false); };

    const auto corner = rollPopupBoxPosition (anchor, popup.getWidth(), popup.getHeight());
    popup.boxBounds = { corner.x, corner.y, RollDividePopupOverlay::boxWidth, RollDividePopupOverlay::boxHeight };

    // Each glue choice needs enough room: a span of 5 enables the first four items and disables
    // the last two.
    const std::array<bool, 6> enabled { true, span >= 2, span >= 3, span >= 4, span >= 6, span >= 8 };
    if (enabled != popup.glueItemEnabled)
    {
        popup.glueItemEnabled = enabled;
        popup.glueControl.setItemEnabledStates (std::vector<bool> (enabled.begin(), enabled.end()));
        popup.glueControl.repaint();
    }
    // Counts from the owner to the end of the visible steps: with 16 visible and owner 10, 6
    // remain and the label shows.
    popup.limitLabel.setVisible (remaining < 8);

    // Showing the owner's values only selects them: opening the popup must not write the step (an off
    // step keeps its roll fields, and writing them would switch it on).
    const auto& data = shown.steps[(size_t) owner];
    popup.glueControl.setSelectedIndex (RollDividePopupOverlay::glueItemFor (glue));
    popup.divisionControl.setSelectedIndex (RollDividePopupOverlay::divisionItemFor (data.rollDivision));
    popup.timingControl.setSelectedIndex (data.rollTiming == StepData::RollTiming::swing ? 1 : 0);

    popup.setVisible (true);
    if (popup.onVisibilityChanged)
        popup.onVisibilityChanged (true);
    popup.toFront (false);
    popup.resized();
    popup.repaint();
}

// The edit changes one field group; activates says whether it may also switch the step on.
void SequencerPanel::editPopupStep (const std::function<void (StepData&)>& edit, bool activates)
{
    if (rollPopupLane < 0 || rollPopupLane >= numLanes || rollPopupStep < 0 || rollPopupStep >= maxColumns)
        return;

    const int step = rollPopupStep;
    processor.updateDisplayedLanePattern (rollPopupLane, [&] (PLOVEKAudioProcessor::LanePattern& lane, int pageOffset, int)
                                          {
                                              // The stored step is relative to the shown page:
                                              // step 3 with a page offset of 16 edits index 19. An
                                              // index outside the lane's array changes nothing.
                                              const int index = step + pageOffset;
                                              if (index < 0 || index >= maxColumns)
                                                  return;
                                              auto& s = lane.steps[(size_t) index];
                                              edit (s);
                                              // Only a step that was off gets the default velocity
                                              // and pitch; one already on keeps its own values.
                                              if (activates && ! s.active)
                                              {
                                                  s.active = true;
                                                  s.velocity = 1.0f;
                                                  s.pitch = 0.5f;
                                              }
                                          });
    // A glue or roll change can alter the look of neighbouring cells too, so one cell would not be
    // enough.
    grid.repaintAll();
}

// Takes a point in panel coordinates and does nothing outside ROLL mode, on the grid's 2-pixel
// border or where no cell is found.
void SequencerPanel::reopenRollPopupAt (juce::Point<int> point)
{
    if (editMode != 2)
        return;

    const auto inGrid = point - grid.getPosition();
    if (! grid.getLocalBounds().reduced (2).contains (inGrid))
        return;

    const auto g = grid.geometry();
    int lane = 0, step = 0;
    // The cell is in grid coordinates, while the popup's anchor must be in the panel's, so the
    // grid position is added back.
    if (g.find (inGrid, lane, step))
        showRollDividePopup (lane, step, g.cell (lane, step) + grid.getPosition());
}
