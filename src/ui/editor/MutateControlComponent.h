#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// MUTATE and RESET for the selected drum: holding MUTATE charges a chaos amount.
class MutateControlComponent : public juce::Component
{
public:
    MutateControlComponent() = default;

    std::function<void (float)> onMutate;
    std::function<void()> onReset;
    std::function<void()> onMutateReleased;

    // The room of each button: its label drawings plus the button's margins.
    int getMutateButtonPreferredWidth() const { return 34; }
    int getResetButtonPreferredWidth() const { return 28; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MutateControlComponent)
};
