/*
 * Paints a command button in one of two looks and runs a short one-shot flash on a timer. Setters
 * store state and request a repaint, and paintButton then picks the standard or the modal painter
 * from modalStyle. The standard painter shows a caption, an icon with text, or text alone, in that
 * order of preference; the modal one shows only text over a layered fill. Both share textFont and
 * the same dimming of text when disabled.
 */
#include "ui/kit/SequencerActionButton.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

using namespace tamzo::ui;

namespace
{
constexpr int faceHeight = 32;
constexpr int buttonImageHeight = 39;
const juce::Colour buttonText (0xff9f9d9d);
const juce::Colour modalFill (0xff1e1e1f);
} // namespace

SequencerActionButton::SequencerActionButton() = default;
SequencerActionButton::~SequencerActionButton() = default;

juce::Colour SequencerActionButton::brighter (juce::Colour colour, float amount)
{
    // Divides the distance to white by 1 + amount, so 0 leaves a channel alone and 255 stays 255.
    // Channel 30 with 0.05 gives 255 - 225 / 1.05 = 40.7, stored as 41. Keep amount at 0 or above:
    // a negative one can push the result below 0, outside the byte range.
    auto channel = [amount] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - c) / (1.0f + amount)); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

void SequencerActionButton::triggerFlash()
{
    flashActive = true;
    repaint();
    // Starting a running timer resets its countdown, so a second trigger during a flash extends it
    // instead of ending it early.
    startTimer (flashMilliseconds);
}

void SequencerActionButton::timerCallback()
{
    // juce::Timer repeats until stopped, and one tick is all the flash needs.
    stopTimer();
    if (flashActive)
    {
        flashActive = false;
        repaint();
    }
}

void SequencerActionButton::visibilityChanged()
{
    // The base call comes first so that the button's own handling of a visibility change still
    // runs.
    juce::TextButton::visibilityChanged();
    // isShowing also takes the parents into account. Dropping the flash here keeps a button from
    // reappearing still lit, and no repaint is needed while it is off screen.
    if (! isShowing())
    {
        stopTimer();
        flashActive = false;
    }
}

bool SequencerActionButton::hitTest (int x, int y)
{
    // A button 39 high accepts y 31 but not y 32, while one 38 high accepts clicks over its full
    // height.
    return juce::TextButton::hitTest (x, y) && (getHeight() < buttonImageHeight || y < faceHeight);
}

void SequencerActionButton::setModalStyle (bool shouldUseModalStyle)
{
    // std::exchange stores the new value and returns the old one, so setting the same value again
    // costs no repaint.
    if (std::exchange (modalStyle, shouldUseModalStyle) != shouldUseModalStyle)
        repaint();
}

void SequencerActionButton::setUseCustomFill (bool shouldUseCustomFill)
{
    if (std::exchange (useCustomFill, shouldUseCustomFill) != shouldUseCustomFill)
        repaint();
}

void SequencerActionButton::setFillColours (juce::Colour fill, juce::Colour highlight, juce::Colour down)
{
    // These colours show only when the modal style and the custom fill are both on; the order of
    // the three setters does not matter.
    fillColour = fill;
    fillHighlightColour = highlight;
    fillDownColour = down;
    repaint();
}

void SequencerActionButton::setUseMediumFont (bool shouldUseMediumFont)
{
    if (std::exchange (useMediumFont, shouldUseMediumFont) != shouldUseMediumFont)
        repaint();
}

void SequencerActionButton::setFontHeight (float height)
{
    if (std::exchange (fontHeight, height) != height)
        repaint();
}

void SequencerActionButton::setCustomTextColour (bool shouldUseCustomColour, juce::Colour colour)
{
    useCustomTextColour = shouldUseCustomColour;
    customTextColour = colour;
    repaint();
}

void SequencerActionButton::setIcon (std::unique_ptr<juce::Drawable> newIcon, float size, float gap)
{
    // The button takes ownership and frees the previous icon. Null or a size of 0 brings back the
    // plain centred text.
    icon = std::move (newIcon);
    iconSize = size;
    iconGap = gap;
    repaint();
}

void SequencerActionButton::setCaption (std::unique_ptr<juce::Drawable> newCaption, float height, float yOffset)
{
    // While a caption with a positive height is set, the standard look draws neither text nor
    // icon.
    caption = std::move (newCaption);
    captionHeight = height;
    captionYOffset = yOffset;
    repaint();
}

juce::Font SequencerActionButton::textFont() const
{
    return useMediumFont ? TamzoFonts::fontFromTypeface (TamzoFonts::montserratMediumTypeface(), fontHeight)
                         : TamzoFonts::semiBold (fontHeight);
}

void SequencerActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (modalStyle)
        paintModal (g, highlighted, down);
    else
        paintStandard (g, highlighted, down);
}

void SequencerActionButton::paintStandard (juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    drawTamzoActionButtonBackground (g, getLocalBounds().toFloat(), highlighted, down, enabled, getToggleState(), false);

    // The uint8 cast selects the 0 to 255 overload of withAlpha rather than the float one. 0x73 is
    // about 45%.
    const auto colour = (useCustomTextColour ? customTextColour : buttonText).withAlpha ((juce::uint8) (enabled ? 0xff : 0x73));
    const int w = juce::jmax (0, getWidth() - 8);
    // Limits the content to the face, so a taller button does not centre its text over the shadow
    // strip. Height 39 gives 31.75, rounded to 32; height 24 gives 24; height 0 still gives 1.
    const int h = juce::roundToInt (juce::jlimit (1.0f, 31.75f, (float) getHeight() - 0.25f));
    // Matches the centre of the plain text box below. At 100 by 39, w is 92 and h is 32, so both
    // centre on (49, 15).
    const juce::Point<float> faceCentre ((float) (w / 2 + 3), (float) (h / 2 - 1));

    if (caption != nullptr && captionHeight > 0.0f)
    {
        const auto bounds = caption->getDrawableBounds();
        // Width follows the drawing's proportions: 60 by 12 at height 10 becomes 50 wide. A
        // drawing without height gets width 0 and is skipped, which also avoids dividing by zero.
        const float width = bounds.getHeight() > 0.0f ? captionHeight * bounds.getWidth() / bounds.getHeight() : 0.0f;
        if (width > 0.0f)
        {
            const auto area = juce::Rectangle<float> (width, captionHeight).withCentre (faceCentre).translated (0.0f, captionYOffset);
            if (isUntintedSvgAsset (caption.get()))
                caption->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
            else
                drawTintedSvg (g, caption.get(), area, colour);
        }
        return;
    }

    const auto font = textFont();
    g.setFont (font);
    g.setColour (colour);

    if (icon != nullptr && iconSize > 0.0f)
    {
        // Capping the text keeps the group within w while the icon and gap fit. With w 92, icon 12
        // and gap 4, text gets at most 76, so the group starts no further left than x 3.
        const int textWidth = juce::jmin (measureTextWidth (font, getButtonText()),
                                          juce::jmax (1, w - juce::roundToInt (iconSize + iconGap)));
        const float groupWidth = iconSize + iconGap + (float) textWidth;
        const float left = (float) (w / 2 + 3) - groupWidth / 2.0f;
        const float centreY = (float) (h / 2 + 3);
        icon->drawWithin (g, { left, centreY - iconSize / 2.0f, iconSize, iconSize }, juce::RectanglePlacement::centred,
                          enabled ? 0.92f : 0.45f);
        const int x = juce::roundToInt (left + iconSize + iconGap);
        g.setColour (colour);
        // The box always ends at w + 3, the right edge of the plain text box, unless the minimum
        // width of 1 applies.
        g.drawFittedText (getButtonText(), { x, -1, juce::jmax (1, w + 3 - x), h }, juce::Justification::centredLeft, 1);
        return;
    }

    g.drawFittedText (getButtonText(), { 3, -1, w, h }, juce::Justification::centred, 1);
}

void SequencerActionButton::paintModal (juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xbf));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    juce::Colour fill;
    // Pressed wins over hovered, since a pressed button is usually hovered too.
    if (useCustomFill)
        fill = down ? fillDownColour : (highlighted ? fillHighlightColour : fillColour);
    else
        fill = down ? brighter (modalFill, 0.05f) : (highlighted ? brighter (modalFill, 0.03f) : modalFill);
    // Applied after the state colour is chosen, so it stacks: hover lifts channel 30 to 37, and
    // the flash then lifts 37 to 53.
    if (flashActive)
        fill = brighter (fill, 0.08f);
    if (! enabled)
        fill = fill.withMultipliedAlpha (0.55f);

    const juce::Rectangle<float> inner (3.0f, 3.0f, (float) juce::jmax (0, getWidth() - 6), (float) juce::jmax (0, getHeight() - 6));
    // Loaded on the first modal paint and shared by every button. A failed load is remembered too,
    // so later paints keep using the flat fill.
    static const auto face = loadUiImage ("button.png");
    if (face.isValid())
    {
        // Restores the clip at the end of this block, so the rounded clip does not affect the text
        // drawn afterwards.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (inner, 3.0f);
        g.reduceClipRegion (clip);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (face, inner);
        // 0x33 is 20% opacity, so the fill tints the image instead of covering it.
        g.setColour (fill.withAlpha ((juce::uint8) 0x33));
        g.fillRect (inner);
    }
    else
    {
        g.setColour (fill);
        g.fillRect (inner);
    }

    g.setColour (buttonText.withAlpha ((juce::uint8) (enabled ? 0xff : 0x73)));
    g.setFont (textFont());
    g.drawFittedText (getButtonText(), { 4, 4, getWidth() - 8, getHeight() - 8 }, juce::Justification::centred, 1);
}
