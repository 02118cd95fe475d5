/*
 * Paints alert windows, their buttons and title bar, and popup menus in the house colours, fonts
 * and background texture. The constructors register colours for JUCE code that looks them up by
 * id, while the overrides mostly paint from the shared palette directly. A popup menu passes
 * through here twice: its items are measured first, then drawn. Both passes upper-case the text
 * and take the font from getPopupMenuFont, so a measured width holds for what is drawn. The menu
 * settings are read afresh on each call, so changing them between measuring and drawing would make
 * the two disagree.
 */
#include "ui/kit/LookAndFeels.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

using namespace tamzo::ui;

namespace
{
constexpr int menuBorder = 12;
const juce::Colour alertOutline (0xff2f2f2c);
const juce::Colour menuHighlight (0xff192929);
} // namespace

//==============================================================================
TamzoAlertLookAndFeel::TamzoAlertLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::AlertWindow::textColourId, colours::labelGrey);
    setColour (juce::AlertWindow::outlineColourId, alertOutline);
    // drawButtonBackground ignores the colour it is handed, so these two reach only code that
    // looks the ids up.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1e1e1f));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1e1e1f));
    setColour (juce::TextButton::textColourOffId, colours::labelGrey);
    setColour (juce::TextButton::textColourOnId, colours::labelGrey);
}

void TamzoAlertLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
{
    drawTamzoActionButtonBackground (g, button.getLocalBounds().toFloat(), highlighted, down,
                                     button.isEnabled(), false, false);
}

void TamzoAlertLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (colours::labelGrey.withAlpha ((juce::uint8) (button.isEnabled() ? 0xeb : 0x73)));
    g.setFont (TamzoFonts::semiBold (12.0f));
    // The text box starts one pixel above the button and is at most 32 high. A button of the
    // standard 39 gives 38.75, limited to 31.75 and rounded to 32; one of 20 gives 19.75, so 20; a
    // height of zero still gives 1.
    const int h = juce::roundToInt (juce::jlimit (1.0f, 31.75f, (float) button.getHeight() - 0.25f));
    g.drawFittedText (button.getButtonText().toUpperCase(), { 3, -1, juce::jmax (0, button.getWidth() - 8), h },
                      juce::Justification::centred, 1);
}

void TamzoAlertLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
                                          const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const float w = (float) juce::jmax (window.getWidth() - 4, 0);
    const float h = (float) juce::jmax (window.getHeight() - 4, 0);

    // Each layer grows by 3 and starts 1.5 further up and left than the one before, so all four
    // share one centre, a pixel below that of the box. Their alphas add up where they overlap,
    // which makes the shadow fade outwards. A new layer has to keep that 3 to 1.5 ratio or the
    // shadow leans to one side.
    static constexpr struct
    {
        juce::uint8 alpha;
        float x, y, grow, corner;
    } shadow[] = { { 0x29, 2.0f, 3.0f, 0.0f, 3.0f },
                   { 0x1c, 0.5f, 1.5f, 3.0f, 3.25f },
                   { 0x14, -1.0f, 0.0f, 6.0f, 3.5f },
                   { 0x0d, -2.5f, -1.5f, 9.0f, 3.75f } };
    for (auto& layer : shadow)
    {
        g.setColour (juce::Colours::black.withAlpha (layer.alpha));
        g.fillRoundedRectangle (layer.x, layer.y, w + layer.grow, h + layer.grow, layer.corner);
    }

    juce::Path outline;
    outline.addRoundedRectangle (2.0f, 2.0f, w, h, 3.0f);
    {
        // The clip must end with this block. If it stayed, the stroke below would lose its outer
        // half, since a stroke is centred on its path.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        fillWithBackgroundTexture (g, juce::Rectangle<float> (2.0f, 2.0f, w, h).getSmallestIntegerContainer(),
                                   colours::modalFill, 3.0f);
    }
    g.setColour (alertOutline);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    g.setColour (colours::labelGrey.withAlpha ((juce::uint8) 0xe6));
    textLayout.draw (g, textArea.toFloat());
}

int TamzoAlertLookAndFeel::getAlertWindowButtonHeight() { return 39; }

juce::Font TamzoAlertLookAndFeel::getAlertWindowTitleFont()
{
    return TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 18.0f);
}

juce::Font TamzoAlertLookAndFeel::getAlertWindowMessageFont() { return TamzoFonts::regular (12.0f); }

void TamzoAlertLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                        int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                        bool drawTitleTextOnLeft)
{
    // Inside a plug-in host the stock title bar is used. The standalone app gets the bar below,
    // which shows the icon and no title text.
    if (! juce::JUCEApplicationBase::isStandaloneApp())
    {
        LookAndFeel_V4::drawDocumentWindowTitleBar (window, g, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
        return;
    }
    if (w * h == 0)
        return;

    g.setColour (getCurrentColourScheme().getUIColour (ColourScheme::widgetBackground));
    g.fillAll();

    // Serves only as a measure for the icon: a bar 26 high gives 16.9, so an icon 16 high. A
    // square icon is then given a width of 16 + 4 = 20.
    const juce::Font font ((float) h * 0.65f, juce::Font::plain);
    // Also guards the division by the icon's height below.
    if (icon == nullptr || icon->getHeight() <= 0)
        return;

    const int iconH = (int) font.getHeight();
    const int iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    // Centred over the whole bar, then pushed back into the title space. With w = 400 and iconW =
    // 20 it starts at 190; if the title space ends at 200, it moves to 180.
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - iconW) / 2);
    if (textX + iconW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - iconW;

    g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
    g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
}

//==============================================================================
SoundsMenuLookAndFeel::SoundsMenuLookAndFeel()
{
    // JUCE makes the menu window opaque when this colour is opaque, and the corners outside the
    // rounded panel would then no longer be see-through.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::textColourId, colours::labelGrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, menuHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::labelGrey);
}

void SoundsMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The panel is inset by half a pixel so that its one-pixel outline covers whole pixels. For a
    // width of 200, w is 199, the outline runs from 0.5 to 199.5, and area rounds back up to the
    // full 200.
    const float w = (float) juce::jmax (width - 1, 0);
    const float h = (float) juce::jmax (height - 1, 0);
    const juce::Rectangle<int> area (0, 0, (int) std::ceil (w + 0.5f), (int) std::ceil (h + 0.5f));

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x94), 22, { 0, 8 }).drawForRectangle (g, area);

    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, w, h, 3.0f);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        fillWithBackgroundTexture (g, area, colours::modalFill, 3.0f);
    }
    g.setColour (colours::menuOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 3.0f, 1.0f);
}

juce::String SoundsMenuLookAndFeel::timeSignatureAssetName (const juce::String& itemText)
{
    // Trimmed before the name is built, so " 6/8 " finds the same asset as "6/8".
    const auto trimmed = itemText.trim();
    if (! trimmed.containsChar ('/') || trimmed.isEmpty())
        return {};
    // Never looked for on disk: any item with a slash would name a file there (a preset "A/B" too).
    const auto name = "label-time-sig-" + trimmed.replaceCharacter ('/', '-').toLowerCase() + ".svg";
    int size = 0;
    return getBundledUiAssetData (name.toRawUTF8(), size) != nullptr ? name : juce::String();
}

void SoundsMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                               bool isActive, bool isHighlighted, bool, bool,
                                               const juce::String& text, const juce::String&, const juce::Drawable*,
                                               const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (colours::menuOutline.withAlpha ((juce::uint8) 0xdb));
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 16, 0), 1);
        return;
    }

    // The highlight leaves 4 pixels free at each side and 2 above and below. inner can go negative
    // in a very narrow item, so each use below limits it.
    const int inner = area.getWidth() - 8;
    const int b = juce::jmax (area.getHeight() - 4, 0);
    if (isHighlighted && isActive)
    {
        g.setColour (menuHighlight);
        g.fillRoundedRectangle ((float) area.getX() + 4.0f, (float) area.getY() + 2.0f, (float) juce::jmax (inner, 0),
                                (float) b, 2.0f);
    }

    // A colour set on the item wins outright, alpha included, so the dimming to 107 applies only
    // to items without one. The lettering below dims every inactive item.
    const auto colour = textColour != nullptr ? *textColour
                                              : juce::Colour (0xff8d8d8d).withAlpha ((juce::uint8) (isActive ? 255 : 107));

    if (const auto assetName = timeSignatureAssetName (text); assetName.isNotEmpty())
    {
        // Without a drawable the item falls through and is written as text.
        if (auto* lettering = getSvgAssetDrawable (assetName))
        {
            const auto bounds = lettering->getDrawableBounds();
            // The lettering is 7 high and keeps its proportions: a drawing of 24 by 12 becomes 14
            // wide. One without height gets a 7 by 7 box instead of a division by zero.
            const float q = bounds.getHeight() > 0.0f ? 7.0f * bounds.getWidth() / bounds.getHeight() : 7.0f;
            // Centres the lettering 1.5 pixels right of the item's middle. At a width of 155,
            // inner is 147, so the centre lies at 19 + 60 = 79 and a lettering 14 wide starts at
            // 72.
            const float x = (float) area.getX() + 19.0f + (float) (juce::jmax (inner, 27) - 27) / 2.0f - q / 2.0f;
            const auto tint = colours::svgTitleGrey.withAlpha (isActive ? colour.getAlpha() : (juce::uint8) 107);
            drawTintedSvg (g, lettering, { x, (float) area.getY() + (float) b / 2.0f - 2.5f, q, 7.0f }, tint);
            return;
        }
    }

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    // The text box is 30 narrower than the item, which ties it to the 34 added in
    // itemWidthForTextWidth. A text 130.5 wide asks for 131 + 34 = 165 and gets a box of 135.
    // Change both together, or texts get squeezed.
    g.drawFittedText (text.toUpperCase(), { area.getX() + 16, area.getY() + 2, inner >= 23 ? inner - 22 : 0, b },
                      juce::Justification::centredLeft, 1);
}

juce::Font SoundsMenuLookAndFeel::getPopupMenuFont()
{
    if (fontWeight == FontWeight::medium)
        return TamzoFonts::fontFromTypeface (TamzoFonts::montserratMediumTypeface(), 14.0f);
    return TamzoFonts::semiBold (14.0f);
}

void SoundsMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                       int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = minimumItemWidth;
        idealHeight = 10;
        return;
    }

    float textWidth = 0.0f;
    // A fixed width makes the measured one irrelevant, so the glyph layout is skipped.
    if (! fixedItemWidth.has_value())
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (getPopupMenuFont(), text.toUpperCase(), 0.0f, 0.0f);
        // -1 takes in all glyphs, and true counts white space as well.
        textWidth = glyphs.getBoundingBox (0, -1, true).getWidth();
    }
    idealWidth = itemWidthForTextWidth (textWidth);
    // A standard height of zero or less means none was given, and 28 is used.
    idealHeight = standardMenuItemHeight >= 1 ? standardMenuItemHeight : 28;
}

int SoundsMenuLookAndFeel::itemWidthForTextWidth (float textWidth) const
{
    if (fixedItemWidth.has_value())
        return *fixedItemWidth;
    return juce::jmax (minimumItemWidth, (int) std::ceil (textWidth) + 34);
}

int SoundsMenuLookAndFeel::getPopupMenuBorderSize() { return menuBorder; }

// Returns the same as the variant without options, so the border does not depend on which of the
// two the menu calls.
int SoundsMenuLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return menuBorder; }
