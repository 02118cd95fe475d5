#pragma once

#include "processor/PluginProcessor.h"
#include "ui/kit/SegmentedControlComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The ROLL-mode popup of one step: how many steps it glues together, into how many notes the region is
// sliced and whether those notes swing. It covers the sequencer panel's area and draws an 820 x 190 box
// inside it; its owner places the box, selects the shown values and says what a choice does.
class RollDividePopupOverlay : public juce::Component
{
public:
    RollDividePopupOverlay();
    ~RollDividePopupOverlay() override;

    static constexpr std::array<int, 6> glueLengths { 1, 2, 3, 4, 6, 8 };
    static constexpr std::array<int, 7> divisions { 1, 2, 3, 4, 6, 8, 16 };
    static constexpr int boxWidth = 820, boxHeight = 190;

    std::function<void (int)> onRollDivisionChanged;
    std::function<void (int)> onGlueLengthChanged;
    std::function<void (PLOVEKAudioProcessor::StepData::RollTiming)> onRollTimingChanged;
    std::function<void (bool)> onVisibilityChanged;
    // A press outside the box, in the overlay's coordinates (after the popup hid itself).
    std::function<void (juce::Point<int>)> onClickOutside;

    juce::Rectangle<int> boxBounds { 0, 0, boxWidth, boxHeight };
    juce::Rectangle<int> closeButtonBounds;

    juce::Label titleLabel, glueLabel, sliceLabel, limitLabel;
    std::unique_ptr<juce::Drawable> titleDrawable, glueHeadingDrawable, sliceHeadingDrawable;
    SegmentedControlComponent glueControl, divisionControl, timingControl;
    std::array<bool, 6> glueItemEnabled { true, true, true, true, true, true };

    // The item that shows each value (unknown values show the first item).
    static int glueItemFor (int glueLength);
    static int divisionItemFor (int division);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void hideAndReport();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollDividePopupOverlay)
};

namespace tamzo::ui::sequencer
{
// The largest glue a step of the shown bar may take: up to eight steps before the visible length ends,
// cut short where a later step's glued region begins, one step inside an earlier step's region.
int rollPopupSpan (const PLOVEKAudioProcessor::LanePattern& shownLane, int step, int visibleLength);

// The step's glue length reduced (8 to 6, 6 to 4, then by one) until it fits its span; 1 without glue.
int rollPopupEffectiveGlue (const PLOVEKAudioProcessor::LanePattern& shownLane, int step, int visibleLength);

// The step whose glued region holds the clicked step, or the clicked step itself.
int rollPopupOwner (const PLOVEKAudioProcessor::LanePattern& shownLane, int clickedStep, int visibleLength);

// Top-left corner of the box for a clicked cell: below it and centred on it where it fits, above it
// near the bottom, kept 12 pixels inside the panel.
juce::Point<int> rollPopupBoxPosition (juce::Rectangle<int> anchor, int panelWidth, int panelHeight);
} // namespace tamzo::ui::sequencer
