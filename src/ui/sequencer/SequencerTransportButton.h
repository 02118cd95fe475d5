#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round play/stop button of the sequencer: the play picture while the internal transport is
// stopped, the stop picture while it runs, dimmed while it cannot be used from here. The owner writes
// both flags and repaints; without the pictures an equivalent disc is drawn in code.
class SequencerTransportButton : public juce::Button
{
public:
    SequencerTransportButton();

    bool isPlaying = false;
    bool isTransportEnabled = true;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The whole face for a given picture (null image: the drawn disc), so both looks can be shown.
    static void drawFace (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& picture, bool playing,
                          bool enabled, bool highlighted, bool down);

    static constexpr float pictureSize = 77.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerTransportButton)
};
