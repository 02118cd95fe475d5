#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small prompt beside the bar-count selector that asks how a second bar starts.
class SequencerBarPromptOverlay : public juce::Component
{
public:
    SequencerBarPromptOverlay() { setVisible (false); }

    // The pending choice; dropped uncalled whenever the prompt closes without one.
    std::function<void (int)> resultCallback;

    // Hides the prompt and forgets its choice without running it.
    void dismiss()
    {
        resultCallback = nullptr;
        setVisible (false);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerBarPromptOverlay)
};
