#pragma once

#include "ui/kit/SequencerActionButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The small prompt beside the bar-count selector that asks how a second bar starts. A choice hides
// it and reports the button's index once; Escape, or its owner, closes it without a choice.
class SequencerBarPromptOverlay : public juce::Component
{
public:
    SequencerBarPromptOverlay();
    ~SequencerBarPromptOverlay() override;

    juce::Label messageLabel;
    std::array<SequencerActionButton, 2> buttons;
    juce::StringArray buttonLabels;
    // The pending choice; dropped uncalled whenever the prompt closes without one.
    std::function<void (int)> resultCallback;

    // Asks the question in the bounds the owner gave: visible, in front, with the keyboard focus.
    void show (const juce::String& message, juce::StringArray labels, std::function<void (int)> onResult);

    // Hides the prompt and forgets its choice without running it.
    void dismiss();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void buttonClicked (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerBarPromptOverlay)
};
