#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The small per-lane buttons of the sequencer ("-", "+", "MUTE", "SOLO"): the action-button face, a
// drawn or lettered caption, and only the top 30 pixels of the 39-pixel face take clicks.
class SequencerMiniButton : public juce::TextButton
{
public:
    SequencerMiniButton() = default;

    std::unique_ptr<juce::Drawable> labelDrawable;
    float labelHeight = 0.0f;

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr int clickableHeight = 30;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerMiniButton)
};
