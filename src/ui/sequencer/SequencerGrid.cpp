/*
 * Maps mouse positions to cells and turns presses and drags into step edits. A press switches its
 * step on and opens a gesture; dragging within that step sets a value, and dragging to other steps
 * of the lane paints them on. Release switches off a step that was already on and was not dragged,
 * then endGesture clears the state. Edit mode 0 sets velocity, mode 2 only asks for a popup, and
 * any other mode sets pitch. Painting uses the same geometryFor, so the cells hit are the cells
 * drawn.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "ui/kit/UiAssets.h"

#include <cmath>

// The grid's geometry and gestures. Every read and edit goes through the processor's displayed-lane
// operations, which page by the bar on show; nothing of the pattern is kept between events, so an
// edit always lands on the live lane of the bar the grid shows at that moment.

namespace
{
using Grid = SequencerPanel::GridComponent;
using LanePattern = PLOVEKAudioProcessor::LanePattern;

constexpr int lastLane = SequencerPanel::numLanes - 1;
// Also the highest index an edit may touch in a lane's steps: offset plus column is clamped to it.
constexpr int lastStep = SequencerPanel::maxColumns - 1;

// Grid positions round to the nearest pixel, halves to even.
int roundEven (double value)
{
    return tamzo::sequencer::roundHalfEven (value);
}

// Defaults are set only on a step that was off, so painting across steps already on keeps their
// velocity and pitch.
void switchOn (PLOVEKAudioProcessor::StepData& step)
{
    if (! step.active)
    {
        step.active = true;
        step.velocity = 1.0f;
        step.pitch = 0.5f;
    }
}

// The velocity texture is decoded once for the whole run.
const juce::Image& sharedTealTexture()
{
    static const auto image = tamzo::ui::loadUiImage ("teal-bg.jpg");
    return image;
}
} // namespace

//==============================================================================
juce::Rectangle<int> Grid::Geometry::cell (int lane, int column) const
{
    // The first 2 is the grid's frame, the second the cell's own margin, which leaves about 4
    // pixels between neighbours. For a width of 324 and 16 columns, cellWidth is 20, so column 1
    // starts at 24 and is 16 wide, and column 2 starts at 44. A cell never gets thinner than 1
    // pixel.
    return { roundEven (2.0 + column * (double) cellWidth + 2.0), roundEven (2.0 + lane * (double) rowHeight + 2.0),
             roundEven (juce::jmax ((double) cellWidth - 4.0, 1.0)), roundEven (juce::jmax ((double) rowHeight - 4.0, 1.0)) };
}

// Gaps between cells count as part of a cell: with 20-pixel columns, x = 43 gives floor (41 / 20)
// = 2, though column 2 is drawn from 44. Outside the frame it returns false and leaves lane and
// step untouched.
bool Grid::Geometry::find (juce::Point<int> p, int& lane, int& step) const
{
    if (! inner.contains (p))
        return false;
    // Sizes below one pixel are taken as 1, so a collapsed grid does not divide by zero.
    const double r = rowHeight > 1.0f ? rowHeight : 1.0;
    const double c = cellWidth > 1.0f ? cellWidth : 1.0;
    lane = juce::jlimit (0, lastLane, (int) std::floor ((p.y - 2) / r));
    step = juce::jlimit (0, columns - 1, (int) std::floor ((p.x - 2) / c));
    return true;
}

Grid::Geometry Grid::geometryFor (int width, int height, int stepsPerBar)
{
    Geometry g;
    // At least one column, since the width is divided by this below.
    g.columns = juce::jlimit (1, SequencerPanel::maxColumns, stepsPerBar);
    g.inner = { 2, 2, juce::jmax (width - 4, 0), juce::jmax (height - 4, 0) };
    g.cellWidth = (float) g.inner.getWidth() / (float) g.columns;
    // Nine rows, one for each lane. getLockedDragValueForPosition has its own division by nine,
    // and the two must agree.
    g.rowHeight = (float) g.inner.getHeight() / 9.0f;
    return g;
}

Grid::GridComponent (PLOVEKAudioProcessor& processorToUse) : tealTexture (sharedTealTexture()), processor (&processorToUse)
{
    playheadColumns.fill (-1);
}

int Grid::stepsPerBar() const
{
    return processor->getSequencerTimingStatus().stepsPerBar;
}

Grid::Geometry Grid::geometry() const
{
    return geometryFor (getWidth(), getHeight(), stepsPerBar());
}

//==============================================================================
void Grid::requestRepaint (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    if (repaintProbe)
        repaintProbe (area);
    repaint (area);
}

void Grid::repaintAll()
{
    requestRepaint (getLocalBounds());
}

// Accepts the two steps in either order. The 2 extra pixels match the band paint tests against the
// clip region, and cover the cells' margins.
void Grid::repaintCellRange (int lane, int fromStep, int toStep)
{
    if (lane < 0 || lane > lastLane)
    {
        repaintAll();
        return;
    }

    const auto g = geometry();
    const int first = juce::jlimit (0, g.columns - 1, juce::jmin (fromStep, toStep));
    const int last = juce::jlimit (0, g.columns - 1, juce::jmax (fromStep, toStep));
    const auto area = g.cell (lane, first).getUnion (g.cell (lane, last)).expanded (2).getIntersection (getLocalBounds());
    requestRepaint (area);
}

// Turns a height into 1 at the top of the gesture's lane and 0 at its bottom, clamped beyond
// either edge. For a height of 274, rows are 30 high and lane 1 runs from 32 to 62, so y = 47
// gives 1 - 15 / 30 = 0.5.
float Grid::getLockedDragValueForPosition (int y) const
{
    if (gestureLane < 0 || gestureLane > lastLane)
        return 1.0f;

    const double rh = juce::jmax (getHeight() - 4, 0) / 9.0;
    const int top = roundEven (rh * gestureLane + 2.0);
    const int bottom = roundEven (rh * (gestureLane + 1) + 2.0);
    const int span = bottom - top >= 2 ? bottom - top : 1;
    const int offset = y < top ? 0 : juce::jmin (y, bottom) - top;
    return juce::jlimit (0.0f, 1.0f, 1.0f - (float) offset / (float) span);
}

//==============================================================================
void Grid::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (editMode == 2 ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
}

void Grid::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Grid::mouseDown (const juce::MouseEvent& e)
{
    const auto g = geometry();
    int lane = 0, step = 0;
    if (! g.find (e.getPosition(), lane, step))
        return;

    const auto shown = processor->getDisplayedLanePattern (lane);
    // A lane can be shorter than the bar; columns past its length take no popup and no edit.
    const int visible = juce::jlimit (0, g.columns, shown.activeLength);

    if (editMode == 2)
    {
        if (step < visible && onStepPopupRequested)
            onStepPopupRequested (lane, step, g.cell (lane, step));
        return;
    }

    if (step > lastStep || step >= visible)
        return;

    // The step's earlier state comes from the copy read before the edit below. Read afterwards, it
    // would be on every time, and mouseUp could not tell which click should switch it off.
    gestureActive = true;
    gestureStepWasActive = shown.steps[(size_t) step].active;
    gestureActivatedStep = ! gestureStepWasActive;
    gestureDragged = false;
    gestureSpansSteps = false;
    gestureDownPosition = e.getPosition();
    gestureLane = lane;
    gestureStep = step;

    // The edit receives an offset to add to the column: offset 16 and column 3 give index 19, or
    // lastStep if that is smaller.
    processor->updateDisplayedLanePattern (lane, [step] (LanePattern& l, int offset, int)
                                           { switchOn (l.steps[(size_t) juce::jmin (offset + step, lastStep)]); });
    repaintCellRange (lane, step, step);
}

void Grid::mouseDrag (const juce::MouseEvent& e)
{
    if (editMode == 2 || ! gestureActive || gestureLane > lastLane || gestureStep > lastStep)
        return;

    const auto g = geometry();
    const auto position = e.getPosition();
    int lane = 0, step = 0;
    if (! g.find (position, lane, step))
        return;
    // Set before the lane and length tests, so even a drag that changes nothing keeps mouseUp from
    // switching the step off.
    gestureDragged = true;

    const int visible = juce::jlimit (0, g.columns, processor->getDisplayedLanePattern (lane).activeLength);
    // The gesture stays locked to the lane it began in; moving over another lane edits neither.
    if (step > lastStep || step >= visible || lane != gestureLane)
        return;

    if (step == gestureStep)
    {
        // Once the gesture has crossed to other steps it only paints them on; a click that switched a
        // step on sets no value until the mouse has moved 4 pixels up or down.
        if (gestureSpansSteps || (gestureActivatedStep && std::abs (position.y - gestureDownPosition.y) < 4))
        {
            if (gestureSpansSteps)
                repaintCellRange (lane, step, step);
            return;
        }

        const float value = getLockedDragValueForPosition (position.y);
        const bool velocityMode = editMode == 0;
        processor->updateDisplayedLanePattern (lane, [step, value, velocityMode] (LanePattern& l, int offset, int)
                                               {
                                                   auto& s = l.steps[(size_t) juce::jmin (offset + step, lastStep)];
                                                   s.active = true;
                                                   // Velocity stops at 0.05, so dragging to the bottom
                                                   // leaves the step some level, whereas pitch uses the
                                                   // full range from 0 to 1.
                                                   if (velocityMode)
                                                       s.velocity = juce::jlimit (0.05f, 1.0f, value);
                                                   else
                                                       s.pitch = value;
                                               });
        repaintCellRange (lane, step, step);
        return;
    }

    // Mouse events can skip columns, so the whole stretch is filled: a jump from step 2 to step 5
    // switches on 2, 3, 4 and 5. gestureStep then becomes 5, where the next stretch begins.
    gestureSpansSteps = true;
    const int from = juce::jmin (step, gestureStep), to = juce::jmax (step, gestureStep);
    processor->updateDisplayedLanePattern (lane, [from, to] (LanePattern& l, int offset, int)
                                           {
                                               for (int i = from; i <= to; ++i)
                                                   switchOn (l.steps[(size_t) juce::jmin (offset + i, lastStep)]);
                                           });
    gestureStep = step;
    repaintCellRange (lane, from, to);
}

void Grid::mouseUp (const juce::MouseEvent&)
{
    if (editMode == 2)
        return;

    // Only a plain click on a step that was already on gets here. Just the active flag is cleared,
    // and switchOn resets velocity and pitch when the step comes back.
    if (gestureActive && gestureStepWasActive && ! gestureActivatedStep && ! gestureDragged && gestureLane >= 0
        && gestureLane <= lastLane && gestureStep >= 0 && gestureStep <= lastStep)
    {
        const int step = gestureStep;
        processor->updateDisplayedLanePattern (gestureLane, [step] (LanePattern& l, int offset, int)
                                               { l.steps[(size_t) juce::jmin (offset + step, lastStep)].active = false; });
        repaintCellRange (gestureLane, gestureStep, gestureStep);
    }

    endGesture();
}

void Grid::endGesture()
{
    gestureSpansSteps = gestureActive = gestureStepWasActive = gestureActivatedStep = gestureDragged = false;
    gestureLane = gestureStep = -1;
}
