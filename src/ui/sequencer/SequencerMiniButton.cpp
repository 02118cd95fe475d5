/*
 * Paints a per-lane button, its caption on top of the shared action-button face, and confines
 * clicks to the upper part of that face. The caption is a drawing when one with real extent is
 * set, otherwise the button text in a size that depends on that text.
 */
#include "ui/sequencer/SequencerMiniButton.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"

bool SequencerMiniButton::hitTest (int x, int y)
{
    return juce::TextButton::hitTest (x, y) && y < clickableHeight;
}

void SequencerMiniButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace tamzo::ui;

    const auto caption = getButtonText();
    const bool lengthButton = caption == "-" || caption == "+";
    const bool enabled = isEnabled();
    drawTamzoActionButtonBackground (g, getLocalBounds().toFloat(), highlighted, down, enabled,
                                     getToggleState() && (caption == "MUTE" || caption == "SOLO"), true);

    // A face 39 tall gives 38.75, cut to 31.75 and rounded to 32, so a drawn caption's centre at
    // 32 / 2 - 1 = 15 is the middle of the 30 clickable pixels.
    const juce::Rectangle<int> textArea (0, 0, getWidth(), juce::roundToInt (juce::jlimit (1.0f, 31.75f, (float) getHeight() - 0.25f)));
    const auto colour = juce::Colour (lengthButton ? 0xff848282 : 0xff9f9d9d).withAlpha ((juce::uint8) (enabled ? 0xff : 0x73));

    if (labelDrawable != nullptr && labelHeight > 0.0f)
    {
        const auto bounds = labelDrawable->getDrawableBounds();
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        {
            const juce::Point<float> centre ((float) (getWidth() / 2 - 1), (float) (textArea.getHeight() / 2 - 1));
            const auto area = juce::Rectangle<float> (labelHeight * bounds.getWidth() / bounds.getHeight(), labelHeight)
                                  .withCentre (centre);
            // An untinted drawing keeps its own colours, so the dimming of a disabled button does
            // not reach it.
            if (isUntintedSvgAsset (labelDrawable.get()))
                labelDrawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
            else
                drawTintedSvg (g, labelDrawable.get(), area, colour);
            return;
        }
    }

    g.setColour (colour);
    g.setFont (TamzoFonts::semiBold (lengthButton ? 16.0f : 12.0f));
    g.drawFittedText (caption, textArea, juce::Justification::centred, 1);
}
