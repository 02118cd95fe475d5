#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// MUTATE and RESET for the selected drum. Holding MUTATE charges a meter over 1.4 s; the mutation
// fires at full charge or on release with a chaos amount from 0.18 (a click) to 1 (a full charge).
// The control only reports gestures; the editor mutates and resets.
class MutateControlComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr double fullChargeMilliseconds = 1400.0;
    static constexpr int chargeTimerMilliseconds = 16;
    static constexpr float clickAmount = 0.18f;
    static constexpr int rowHeight = 39;

    MutateControlComponent();
    ~MutateControlComponent() override;

    std::function<void (float)> onMutate;    // once per MUTATE gesture, with the chaos amount
    std::function<void()> onReset;           // RESET clicked
    std::function<void()> onMutateReleased;  // end of every MUTATE gesture, after onMutate

    // Milliseconds of the charge; the editor hands in its own clock so tests can step it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // The upper-case drum name on the button; repaints only when it changes.
    void setDrumLabel (const juce::String& label);
    const juce::String& getDrumLabel() const { return drumLabel; }

    // The room of each button: its label drawings plus the button's margins. The control wants
    // both minus the 4 px the two buttons share.
    int getMutateButtonPreferredWidth() const;
    int getResetButtonPreferredWidth() const;
    int getPreferredWidth() const { return getMutateButtonPreferredWidth() + getResetButtonPreferredWidth() - 4; }

    juce::Rectangle<float> getMutateButtonBounds() const;
    juce::Rectangle<float> getResetButtonBounds() const;

    float getCharge() const { return charge; }
    bool isMutateHeld() const { return mutateHeld; }
    bool isResetHeld() const { return resetHeld; }

    // The chaos amount of a charge.
    static float amountForCharge (float charge);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    void timerCallback() override;
    void cancelHold();
    void fireMutation();

    juce::String drumLabel { "KICK" };
    double pressStartMs = 0.0;
    float charge = 0.0f;
    bool mutateHeld = false;
    bool mutationFired = false;
    bool resetHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MutateControlComponent)
};
