#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The sequencer's timing in the editor's header: the time-signature field, the bar lamps and the tempo
// stepper. Their owner writes the shown values into the members and repaints; the field only reports a
// click and the stepper only reports steps. While the program runs hosted, field and stepper are
// locked: they show the host label and ignore the mouse.

class SequencerDropdownControlComponent : public juce::Component
{
public:
    SequencerDropdownControlComponent() = default;

    std::function<void()> onClick;
    juce::String text { "4/4" };
    juce::String svgAsset { "label-time-sig-4-4.svg" };
    bool isLocked = false;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerDropdownControlComponent)
};

class SequencerBarLightStripComponent : public juce::Component
{
public:
    SequencerBarLightStripComponent() = default;

    std::vector<bool> barLamps { true, false };
    bool isActive = false;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerBarLightStripComponent)
};

class SequencerTempoControlComponent : public juce::Component, public juce::Timer
{
public:
    SequencerTempoControlComponent() = default;
    ~SequencerTempoControlComponent() override;

    std::function<void()> onDecrement;
    std::function<void()> onIncrement;
    juce::String valueText { "120 BPM" };
    bool isLocked = false;
    int pressedZone = 0;  // 0 none, 1 left, 2 right
    int hoverZone = 0;
    int repeatTicks = 0;

    // The button under a point: 1 left, 2 right, 0 between or outside.
    int zoneAt (juce::Point<int> p) const;
    // What a locking owner does besides setting the flag: no repeat, nothing pressed.
    void releaseForLock();

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void timerCallback() override;

    static constexpr int repeatMilliseconds = 83;

private:
    int buttonWidth() const;
    void step (int zone);
    void release();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerTempoControlComponent)
};

namespace tamzo::ui
{
// True when the stepper shows its value as digit and BPM drawings ("120 BPM"); false when it falls back
// to text ("HOST", letters, more than fifteen digits, a missing drawing).
bool tempoTextHasGlyphs (const juce::String& valueText);
} // namespace tamzo::ui
