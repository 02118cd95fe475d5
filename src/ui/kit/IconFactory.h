#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Twenty small line icons, defined once as paths in a unit square and stroked in any colour and size.
class IconFactory
{
public:
    IconFactory() = delete;

    enum IconType
    {
        sine, triangle, saw, square, pulse, lowPass, highPass, bandPass, envelopeHold, envelopeRebound,
        envelopeWobble, mute, crosshair, play, stop, shuffle, reset, exportArrow, keyboard, wave
    };

    // Strokes the icon into area reduced by 2 pixels on each side; an unknown type draws nothing.
    static void drawIcon (juce::Graphics& g, IconType type, juce::Rectangle<float> area, juce::Colour colour);

    // The icon's path in the unit square (empty for an unknown type).
    static juce::Path createPath (int type);
};
