/*
 * Normalises alert texts, paints flat buttons and fits library names to a pixel width. The name
 * functions build on one another: drawing a name with its token first measures the token, then
 * asks the truncation for a base that fits the rest, and both measure through the same width
 * function, so the sizes reserved agree with the sizes tested. Nothing is kept between calls, but
 * the painting functions leave the graphics context with their own colour and font set.
 */
#include "ui/browser/BrowserStyle.h"

#include "ui/kit/TamzoFonts.h"

#include <cmath>

namespace tamzo::ui
{
std::pair<juce::String, juce::String> tamzoMessageBoxTexts (const juce::String& title, const juce::String& message)
{
    const auto shownTitle = title.toUpperCase().trim();
    auto body = message.trim().toUpperCase().trim();
    const auto key = title.trim().toUpperCase();

    // Each pass strips one leading line equal to the title, so the body shrinks until it no longer
    // matches. With the title "Save failed", a message of two such lines and then "Disk full" ends
    // as "DISK FULL", while the single line "Save failed: disk full" stays whole because a line
    // break must follow the title.
    while (key.isNotEmpty())
    {
        if (body == key)
        {
            body = {};
            break;
        }
        if (body.startsWith (key + "\n"))
        {
            body = body.fromFirstOccurrenceOf ("\n", false, false).trim();
            continue;
        }
        break;
    }
    return { shownTitle, body };
}

void showTamzoMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    const auto [shownTitle, body] = tamzoMessageBoxTexts (title, message);
    juce::AlertWindow::showMessageBoxAsync (icon, shownTitle, body, {});
}

void drawBrowserStyleActionButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                                   bool filled, bool withPlayIcon, bool hovered)
{
    const auto bounds = area.toFloat();
    // The casts select the overload of withAlpha that takes 0 to 255; the other one takes a
    // fraction from 0 to 1.
    if (filled)
        g.setColour (hovered ? juce::Colour (0xfff0f0ec).withAlpha ((juce::uint8) 0xfa)
                             : juce::Colour (0xffd6d6d2).withAlpha ((juce::uint8) 0xe6));
    else
        g.setColour ((hovered ? juce::Colour (0xff111113) : juce::Colour (0xff1a1a1d)).withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (bounds, 2.0f);

    if (filled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (hovered ? 0xb8 : 0x47)));
        // Insetting by half a pixel puts the one-pixel stroke on pixel centres, so it stays sharp
        // and inside the filled face.
        g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                                juce::jmax (bounds.getHeight() - 1.0f, 0.0f), 2.0f, 1.0f);
    }

    const auto font = TamzoFonts::regular (11.0f);
    const auto textColour = juce::Colour (0xff939393).withAlpha ((juce::uint8) (hovered ? 0xff : 0xf0));
    const auto text = label.toUpperCase();
    g.setFont (font);

    if (! withPlayIcon)
    {
        g.setColour (filled ? juce::Colour (0xff1c1c1f) : textColour);
        g.drawText (text, juce::Rectangle<int> (area.getX() + 8, area.getY() + 2, juce::jmax (area.getWidth() - 16, 0),
                                                juce::jmax (area.getHeight(), 4) - 4),
                    juce::Justification::centred, false);
        return;
    }

    // Glyph, a 4 pixel gap and text are centred as one block. For text 50 wide in an area at x 100
    // and 77 wide, the play glyph is 7.36 wide and the block 61.36, so it starts at 138 - 30.68 =
    // 107.32 and the text at 119.
    const float tw = (float) measureTextWidth (font, text);
    const bool stop = label.equalsIgnoreCase ("STOP");
    const float gs = stop ? 7.0f : 8.0f;
    const float gw = stop ? gs : 0.92f * gs;
    const float total = 4.0f + gw + tw;
    const float sx = (float) (area.getX() + area.getWidth() / 2) - total / 2.0f;
    const float cy = (float) area.getY() + (float) area.getHeight() / 2.0f;

    g.setColour (textColour);
    if (stop)
    {
        g.fillRect (sx, cy - gs / 2.0f, gw, gs);
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle (sx, cy - gs / 2.0f, sx, cy + gs / 2.0f, sx + gw, cy);
        g.fillPath (triangle);
    }
    g.drawText (text, juce::Rectangle<float> ((float) juce::roundToInt (sx + gw + 4.0f), (float) area.getY(), tw,
                                              (float) area.getHeight()),
                juce::Justification::centredLeft, false);
}

int presetTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The last argument counts white space. Without it a lone or trailing space would add no
    // width, and a name would run into the token drawn after it.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

juce::String truncatePresetBaseToFit (const juce::Font& font, juce::String text, int maxWidth)
{
    text = text.trim();
    if (maxWidth < 1 || text.isEmpty())
        return {};
    if (presetTextWidth (font, text) <= maxWidth)
        return text;

    // One character goes at a time, along with any spaces this exposes, so "KICK 2" shortens to
    // "KICK..." and not "KICK ...". Once the text is used up, the dots alone are tried below.
    while (text.isNotEmpty())
    {
        text = text.dropLastCharacters (1).trimEnd();
        if (text.isNotEmpty() && presetTextWidth (font, text + "...") <= maxWidth)
            return text + "...";
    }
    return presetTextWidth (font, "...") <= maxWidth ? juce::String ("...") : juce::String();
}

void drawPresetNameWithTypeToken (juce::Graphics& g, const juce::Font& font, juce::String name, juce::String token,
                                  juce::Rectangle<int> area, juce::Colour textColour, juce::Colour tokenColour)
{
    name = name.toUpperCase().trim();
    token = token.toUpperCase().trim();
    g.setFont (font);

    if (token.isEmpty())
    {
        g.setColour (textColour);
        g.drawFittedText (name, area, juce::Justification::centredLeft, 1);
        return;
    }

    auto base = name;
    // A token already at the end is taken off here so that it can be drawn in its own colour:
    // "KICK 2 KIT" leaves "KICK 2" and "KIT" leaves nothing. The space in the test keeps "TOOLKIT"
    // whole.
    if (base == token)
        base = {};
    else if (base.endsWith (" " + token))
        base = base.dropLastCharacters (token.length() + 1).trim();

    // The token's width is reserved first: in 100 pixels, a token of 20 and a space of 3 leave 77
    // for the base.
    const auto available = juce::jmax (area.getWidth() - presetTextWidth (font, token)
                                           - (base.isNotEmpty() ? presetTextWidth (font, " ") : 0), 0);
    const auto fitted = truncatePresetBaseToFit (font, base, available);
    const auto first = fitted.isNotEmpty() ? fitted + " " : juce::String();
    // The trailing space is part of this width and becomes the gap before the token. The limit
    // keeps the token's area from getting a negative width.
    const auto firstWidth = juce::jmin (presetTextWidth (font, first), area.getWidth());

    g.setColour (textColour);
    g.drawText (first, area.withWidth (firstWidth), juce::Justification::centredLeft, false);
    g.setColour (tokenColour);
    g.drawText (token, area.withTrimmedLeft (firstWidth), juce::Justification::centredLeft, false);
}
} // namespace tamzo::ui
