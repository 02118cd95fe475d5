#pragma once

#include "ui/kit/StylisedWaveformPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// One drum pad: a button drawn from the pad images of its state with the drum's lettering.
class PadButtonComponent : public juce::Button
{
public:
    PadButtonComponent();

    void setSelected (bool shouldBeSelected);
    bool isSelected() const { return selected; }
    bool isHovered() const { return hovered; }
    bool isActive() const { return active; }
    // The pad image the current state shows.
    juce::String getImageName() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool hovered = false, active = false, selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadButtonComponent)
};

// The row of nine pads in voice order with the selection and the waveform preview over the selected
// pad. Every pad click calls onPadSelected, also on the selected pad; setSelectedPad never does.
class PadGridComponent : public juce::Component
{
public:
    PadGridComponent();

    std::function<void (int)> onPadSelected;

    void setSelectedPad (int index);
    int getSelectedPad() const { return selectedPad; }
    PadButtonComponent& getPad (int index) { return pads[(size_t) index]; }

    StylisedWaveformPreview padPreview;

    void resized() override;

    static constexpr int numPads = 9;
    static constexpr int padWidth = 117, padHeight = 120, padStep = 122;

private:
    std::array<PadButtonComponent, numPads> pads;
    int selectedPad = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadGridComponent)
};
