/*
 * Stores the levels last given to setLevels and paints them as two rows of squares, repainting on
 * every call, changed or not.
 */
#include "ui/kit/OutputMeterComponent.h"

void OutputMeterComponent::setLevels (int litLeft, int litRight, bool newClipLeft, bool newClipRight)
{
    litSegmentsLeft = litLeft;
    litSegmentsRight = litRight;
    clipLeft = newClipLeft;
    clipRight = newClipRight;
    // The last column ends at 6 * 13 + 4 = 82 and the second row at 5 + 4 = 9.
    repaint (0, 0, 82, 9);
}

juce::Colour OutputMeterComponent::segmentColour (int index, bool lit)
{
    static constexpr juce::uint32 colours[] = { 0xff265750, 0xff265750, 0xff34746a, 0xff34746a, 0xff7d9339,
                                                0xffc7b208, 0xffc7b208, 0xffb28b0c, 0xffb28b0c, 0xff9b660f,
                                                0xff6e1916, 0xff6e1916, 0xff7f150e, 0xff7f150e };
    const juce::Colour colour (colours[juce::jlimit (0, 13, index)]);
    if (lit)
        return colour;
    // Unlit squares keep their hue, nearly grey and at 14% of the brightness.
    return colour.withSaturation (0.1f).withBrightness (colour.getBrightness() * 0.14f);
}

void OutputMeterComponent::paint (juce::Graphics& g)
{
    const int lit[] = { litSegmentsLeft, litSegmentsRight };
    const bool clip[] = { clipLeft, clipRight };
    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < 14; ++i)
        {
            // Column 13 follows the clip flag alone, so even a count of 14 leaves it dark.
            const bool on = i == 13 ? clip[row] : i < lit[row];
            g.setColour (segmentColour (i, on));
            g.fillRect (6 * i, 5 * row, 4, 4);
        }
    }
}
