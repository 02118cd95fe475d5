/*
 * Draws four mouse-driven controls and turns pointer positions into their values. A press or drag
 * is mapped to a value or a side, and only a real change is stored, repainted and reported through
 * the callback. Each paint works the layout out again from the current size and state, so the
 * pointer mapping and the drawing must use the same numbers. Missing artwork is replaced by plain
 * shapes or text, except for the picture of ImageToggle, which is left out. The two switches share
 * the label helpers at the top.
 */
#include "ui/kit/ImageSlidersAndToggles.h"

#include "ui/kit/KitMath.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

using namespace tamzo::ui;

namespace
{
const juce::Colour widgetText (0xff9f9d9d);
const juce::Colour plainFill (0xff9c9c9c);

// Component::isEnabled already takes the parents into account, so a disabled panel disables the
// switches inside it.
bool enabledWithParents (const juce::Component& c) { return c.isEnabled(); }

// An SVG label fitted to a height inside a half, placed by justification; false when it has no size.
bool drawLabel (juce::Graphics& g, juce::Drawable* drawable, juce::Rectangle<float> area, float height,
                juce::Justification placement, bool enabled)
{
    // A false result tells the caller to write the label as text instead, so nothing may be drawn
    // before these checks have passed.
    if (drawable == nullptr || area.isEmpty() || ! (height > 0.0f))
        return false;
    const auto bounds = drawable->getDrawableBounds();
    if (! (bounds.getHeight() > 0.0f) || ! (bounds.getWidth() > 0.0f))
        return false;
    // The height is limited to the area and the width follows the artwork's proportions: 40 x 10
    // artwork at height 6 becomes 24 x 6. The width itself is not limited, so long artwork can
    // reach beyond its half.
    const float h = juce::jmin (height, area.getHeight());
    const float w = bounds.getWidth() * h / bounds.getHeight();
    auto target = placement.appliedToRectangle (juce::Rectangle<float> (w, h), area);
    // Artwork marked as untinted keeps its own colours and takes the opacity directly. The rest is
    // recoloured to the text colour, and a transparency layer around it dims the finished label as
    // a whole.
    if (isUntintedSvgAsset (drawable))
    {
        drawable->drawWithin (g, target, juce::RectanglePlacement::centred, enabled ? 1.0f : 0.38f);
    }
    else
    {
        juce::Graphics::ScopedSaveState state (g);
        g.beginTransparencyLayer (enabled ? 1.0f : 0.38f);
        drawTintedSvg (g, drawable, target, widgetText);
        g.endTransparencyLayer();
    }
    return true;
}

void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification placement, bool enabled)
{
    // 0x61 is 97 of 255, the same 0.38 that drawLabel uses for a disabled label. The cast selects
    // the 0 to 255 overload of withAlpha rather than the float one.
    g.setColour (widgetText.withAlpha ((juce::uint8) (enabled ? 0xff : 0x61)));
    g.setFont (TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 11.0f));
    g.drawText (text, area, placement, false);
}
} // namespace

//==============================================================================
ImageVerticalSliderComponent::ImageVerticalSliderComponent()
    : backgroundImage (loadUiImage ("slider-background.png")),
      knobImage (loadUiImage ("slider-knob.png")),
      scaleDrawable (loadSvgDrawable ("slider-scale.svg"))
{
}

float ImageVerticalSliderComponent::knobHeight() const
{
    // The knob is drawn 40 wide, so an 80 x 144 image gives a height of 72, which is also the
    // height of the plain knob used without an image.
    return knobImage.isValid() ? (float) knobImage.getHeight() * 40.0f / (float) juce::jmax (knobImage.getWidth(), 1) : 72.0f;
}

float ImageVerticalSliderComponent::getTopY() const
{
    // The first term is how far paint moves the track down to make room for the knob, and 8 is the
    // scale's offset within the track. With a knob 72 high this gives 28 + 8 + 6.36 = 42.36, so at
    // value 1 the knob's top edge is at 6.36, still inside the component.
    return juce::jmax (0.0f, knobHeight() / 2.0f - 8.0f) + 8.0f + 6.363636f;
}

float ImageVerticalSliderComponent::getBottomY() const
{
    // Must keep the same first two terms as getTopY. For a knob 72 high it gives 283.44, so the
    // travel is about 241 pixels whatever the height of the component.
    return juce::jmax (0.0f, knobHeight() / 2.0f - 8.0f) + 8.0f + 247.43939f;
}

void ImageVerticalSliderComponent::setValue (float newValue)
{
    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    // A stored value that is not finite skips the comparison, so the next call replaces it.
    if (std::isfinite (value) && approximatelyEqual (newValue, value))
        return;
    value = newValue;
    repaint();
}

void ImageVerticalSliderComponent::mouseDown (const juce::MouseEvent& e) { updateFromMouse (e); }
void ImageVerticalSliderComponent::mouseDrag (const juce::MouseEvent& e) { updateFromMouse (e); }

void ImageVerticalSliderComponent::updateFromMouse (const juce::MouseEvent& e)
{
    // The knob centre jumps to the pointer, with no grab offset kept. With the ends at 42.36 and
    // 283.44, a pointer at 102.63 is a quarter of the way down and gives 0.75.
    const float top = getTopY(), bottom = getBottomY();
    const float y = juce::jlimit (top, bottom, e.position.y);
    const float newValue = juce::jlimit (0.0f, 1.0f, 1.0f - (y - top) / juce::jmax (1.0f, bottom - top));
    // Dragging on past either end keeps giving the same clamped value, so the callback is not
    // repeated.
    if (approximatelyEqual (newValue, value))
        return;
    // Stored before the callback, so that getValue already returns the new value inside it.
    value = newValue;
    repaint();
    if (onValueChange)
        onValueChange (value);
}

void ImageVerticalSliderComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float kh = knobHeight();
    const float t = juce::jmax (0.0f, kh / 2.0f - 8.0f);

    const juce::Rectangle<float> track (w / 2.0f - 32.0f, t, 24.0f, 270.0f);
    if (backgroundImage.isValid())
    {
        g.drawImage (backgroundImage, track);
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (track, 3.0f);
    }

    // Stretched to exactly 254 high because the end positions in getTopY and getBottomY are
    // measured on a scale of that height; a fit that kept proportions could shift the marks away
    // from the knob.
    if (scaleDrawable != nullptr)
        scaleDrawable->drawWithin (g, { w / 2.0f, t + 8.0f, 32.0f, 254.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);

    // The reverse of updateFromMouse: 0.75 puts the centre back at 102.63.
    const float centre = getBottomY() - juce::jlimit (0.0f, 1.0f, value) * (getBottomY() - getTopY());
    if (knobImage.isValid())
    {
        g.drawImage (knobImage, { w / 2.0f - 40.0f, centre - kh / 2.0f, 40.0f, kh });
    }
    else
    {
        g.setColour (plainFill);
        g.fillRoundedRectangle ({ w / 2.0f - 40.0f, centre - 36.0f, 40.0f, 72.0f }, 3.0f);
    }
}

//==============================================================================
ImageToggleSwitchComponent::ImageToggleSwitchComponent()
    : leftLabelDrawable (loadSvgDrawable ("label-osc.svg")),
      rightLabelDrawable (loadSvgDrawable ("label-noise.svg")),
      backgroundImage (loadUiImage ("select-background.png")),
      switchImage (loadUiImage ("select-switch.png"))
{
}

void ImageToggleSwitchComponent::setLabels (const juce::String& left, const juce::String& right)
{
    leftText = left;
    rightText = right;
    // Artwork is used only when both names match a known pair exactly. For any other pair the old
    // drawables have to be dropped, since paint prefers them and would go on showing the previous
    // labels.
    if (left == "OSC" && right == "NOISE")
    {
        leftLabelDrawable = loadSvgDrawable ("label-osc.svg");
        rightLabelDrawable = loadSvgDrawable ("label-noise.svg");
    }
    else if (left == "FUZZ" && right == "DRIVE")
    {
        leftLabelDrawable = loadSvgDrawable ("label-fuzz.svg");
        rightLabelDrawable = loadSvgDrawable ("label-drive.svg");
    }
    else
    {
        leftLabelDrawable.reset();
        rightLabelDrawable.reset();
    }
    repaint();
}

void ImageToggleSwitchComponent::setLabelGap (float gap)
{
    // std::exchange stores the new gap and returns the old one, so an unchanged value costs no
    // repaint.
    if (std::exchange (labelGap, gap) != gap)
        repaint();
}

void ImageToggleSwitchComponent::setMaxHeight (int height)
{
    // Zero or less means no limit; paint then uses the full height.
    if (std::exchange (maxHeight, height) != height)
        repaint();
}

void ImageToggleSwitchComponent::setSelectedIndex (int index)
{
    // The index is stored as given, so callers must pass 0 or 1: paint multiplies it into the
    // position of the switch image.
    if (std::exchange (selectedIndex, index) != index)
        repaint();
}

void ImageToggleSwitchComponent::mouseDown (const juce::MouseEvent& e)
{
    // JUCE delivers mouse events to disabled components as well, so the check has to be made here.
    if (! enabledWithParents (*this))
        return;
    // A click selects the side it lands on and does not flip the switch, so clicking the current
    // side does nothing. The exact middle counts as right: x = 50 at width 100 gives 1.
    const int index = e.position.x >= (float) getWidth() / 2.0f ? 1 : 0;
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    repaint();
    if (onChange)
        onChange (index);
}

void ImageToggleSwitchComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float a = (float) (maxHeight > 0 ? juce::jmin (maxHeight, getHeight()) : getHeight());
    // What remains above the labels and the gap, at most 26. A usable height of 40 with a gap of 4
    // leaves 19, and the switch is centred on 9.5. The images keep their size when the band
    // shrinks.
    const float band = juce::jlimit (0.0f, 26.0f, a - labelGap - 17.0f);
    const bool enabled = enabledWithParents (*this);

    if (backgroundImage.isValid() && switchImage.isValid())
    {
        g.drawImage (backgroundImage, { w / 2.0f - 29.0f, band / 2.0f - 9.0f, 58.0f, 18.0f });
        // The image is 36 wide and moves by 26, so it spans -31 to 5 around the middle for index 0
        // and -5 to 31 for index 1, which mirror each other.
        g.drawImage (switchImage, { w / 2.0f - 31.0f + 26.0f * (float) selectedIndex, band / 2.0f - 11.0f, 36.0f, 26.0f });
    }
    else
    {
        const juce::Rectangle<float> square (w / 2.0f - 23.0f, band / 2.0f - 23.0f, 46.0f, 46.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xbf));
        g.fillRoundedRectangle (square, 2.0f);
        g.setColour (plainFill.withAlpha ((juce::uint8) 0xbf));
        // The highlight covers 55 percent of the square from the chosen side: 0 to 25.3 for left,
        // 20.7 to 46 for right.
        g.fillRoundedRectangle (selectedIndex == 1 ? square.withTrimmedLeft (46.0f - 25.3f) : square.withWidth (25.3f), 2.0f);
    }

    const float h = juce::jmin (a, 12.0f);
    const float y = a - h;
    // Whole-pixel halves, with the odd pixel going to the right: a width of 101 splits into 50 and
    // 51, leaving no gap.
    const juce::Rectangle<float> leftHalf (0.0f, y, (float) (getWidth() / 2), h);
    const juce::Rectangle<float> rightHalf ((float) (getWidth() / 2), y, (float) (getWidth() - getWidth() / 2), h);
    const float labelHeight = juce::jmin (6.0f, h);

    // Artwork is at most 6 high, while the text that stands in for it gets the full strip of up to
    // 12.
    if (! drawLabel (g, leftLabelDrawable.get(), leftHalf, labelHeight, juce::Justification::centred, enabled))
        drawLabelText (g, leftText, leftHalf, juce::Justification::centred, enabled);
    if (! drawLabel (g, rightLabelDrawable.get(), rightHalf, labelHeight, juce::Justification::centred, enabled))
        drawLabelText (g, rightText, rightHalf, juce::Justification::centred, enabled);
}

//==============================================================================
ImageToggle::ImageToggle() : toggleImage (loadUiImage ("buttons-toggle.png"))
{
    // Two frames are stacked in the image, so a quarter of its height is one frame at half scale;
    // the extra 16 is the space paint reserves for the labels. A 120 x 160 image gives 60 x 56.
    // Without an image the size is left to the owner.
    if (toggleImage.isValid())
        setSize (toggleImage.getWidth() / 2, juce::roundToInt ((float) toggleImage.getHeight() / 4.0f) + 16);
}

void ImageToggle::setLabelAssets (const juce::String& leftAsset, const juce::String& rightAsset, float leftHeight,
                                  float rightHeight)
{
    leftLabelAsset = leftAsset;
    rightLabelAsset = rightAsset;
    leftLabelHeight = leftHeight;
    rightLabelHeight = rightHeight;
    // An empty name clears the drawable, and paint then writes OFF or ON. A label height of zero
    // has the same effect, because drawLabel refuses it.
    leftLabelDrawable = leftAsset.isNotEmpty() ? loadSvgDrawable (leftAsset.toRawUTF8()) : nullptr;
    rightLabelDrawable = rightAsset.isNotEmpty() ? loadSvgDrawable (rightAsset.toRawUTF8()) : nullptr;
    repaint();
}

void ImageToggle::setOn (bool shouldBeOn)
{
    if (std::exchange (isOn, shouldBeOn) != shouldBeOn)
        repaint();
}

void ImageToggle::setLabelGap (float gap)
{
    if (! approximatelyEqual (gap, labelGap))
    {
        labelGap = gap;
        repaint();
    }
}

void ImageToggle::setImageOffsetY (float offset)
{
    if (! approximatelyEqual (offset, imageOffsetY))
    {
        imageOffsetY = offset;
        repaint();
    }
}

void ImageToggle::mouseDown (const juce::MouseEvent&)
{
    if (! enabledWithParents (*this))
        return;
    // Flipped before the callback, so getOn agrees with the argument. If the callback calls setOn,
    // that state stays and is the one painted.
    isOn = ! isOn;
    if (onToggle)
        onToggle (isOn);
    repaint();
}

void ImageToggle::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool enabled = enabledWithParents (*this);
    // A height of 56 with no gap leaves 40 for the picture; a component too short for the labels
    // leaves none.
    const float imageHeight = h - juce::jmin (h, labelGap + 16.0f);

    if (toggleImage.isValid())
    {
        const int frameHeight = toggleImage.getHeight() / 2;
        // Fits one frame, not the whole image, scaling up or down with its proportions kept. A 120
        // x 80 frame in 60 x 40 fills it exactly.
        const auto fitted = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .appliedTo (juce::Rectangle<float> ((float) toggleImage.getWidth(), (float) frameHeight),
                                            juce::Rectangle<float> (0.0f, 0.0f, w, imageHeight));
        const int x = juce::roundToInt (fitted.getX()), y = juce::roundToInt (fitted.getY() + imageOffsetY);
        // Drawn one pixel smaller than the fit and cut to whole pixels, so that example is drawn
        // at 59 x 39, and never below zero.
        const int dw = juce::jmax (0, (int) (fitted.getWidth() - 1.0f)), dh = juce::jmax (0, (int) (fitted.getHeight() - 1.0f));
        // drawImage uses the context's current opacity, so it is reset here. The picture stays at
        // full strength when disabled; only the labels dim.
        g.setOpacity (1.0f);
        g.drawImage (toggleImage, x, y, dw, dh, 0, isOn ? 0 : frameHeight, toggleImage.getWidth(), frameHeight);
    }

    const float stripHeight = juce::jmin (h, 12.0f);
    const float y = h - stripHeight;
    const float w2 = juce::jmax (0.0f, w - 2.0f);
    // One pixel is left free at each side and the rest is split in whole pixels: a width of 61
    // gives halves of 29 and 30.
    const float half = (float) ((int) w2 / 2);
    const juce::Rectangle<float> left (1.0f, y, half, stripHeight), right (1.0f + half, y, w2 - half, stripHeight);

    if (! drawLabel (g, leftLabelDrawable.get(), left, leftLabelHeight, juce::Justification::centredLeft, enabled))
        drawLabelText (g, "OFF", left, juce::Justification::centredLeft, enabled);
    if (! drawLabel (g, rightLabelDrawable.get(), right, rightLabelHeight, juce::Justification::centredRight, enabled))
        drawLabelText (g, "ON", right, juce::Justification::centredRight, enabled);
}

//==============================================================================
void MasterVolumeSliderComponent::setValue (float newValue)
{
    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    // As in the vertical fader, a stored value that is not finite is always replaced.
    if (std::isfinite (value) && approximatelyEqual (newValue, value))
        return;
    value = newValue;
    repaint();
}

void MasterVolumeSliderComponent::mouseDown (const juce::MouseEvent& e) { setFromPointer (e.position.x); }
void MasterVolumeSliderComponent::mouseDrag (const juce::MouseEvent& e) { setFromPointer (e.position.x); }

void MasterVolumeSliderComponent::setFromPointer (float x)
{
    float newValue = 0.0f;
    // The 2.5 pixel margin and this length match the bar that paint fills, so the bar ends under
    // the pointer. At width 205 the length is 200, and x = 102.5 gives 0.5. If there is no room
    // for a bar, the value becomes 0.
    const float length = (float) getWidth() - 5.0f;
    if (length > 0.0f && (float) getHeight() - 5.0f > 0.0f)
        newValue = x < 2.5f ? 0.0f : (juce::jmin (x, length + 2.5f) - 2.5f) / juce::jmax (length, 1.0f);
    newValue = juce::jlimit (0.0f, 1.0f, newValue);

    if (std::isfinite (value) && approximatelyEqual (newValue, value))
        return;
    value = newValue;
    repaint();
    if (onValueChange)
        onValueChange (value);
}

void MasterVolumeSliderComponent::paint (juce::Graphics& g)
{
    const int iw = juce::jmax (0, getWidth() - 1), ih = juce::jmax (0, getHeight() - 1);
    const float fw = (float) juce::jmax (0, iw - 4), fh = (float) juce::jmax (0, ih - 4);

    if (backgroundImage.isValid() && useEndCapSlicing)
    {
        const int imageW = backgroundImage.getWidth(), imageH = backgroundImage.getHeight();
        // The cap is the right end of the image. Its source width is kept between one pixel and
        // the whole image.
        const int capSource = endCapSourceWidth <= 0 ? 1 : juce::jmin (endCapSourceWidth, imageW);
        // The cap is scaled by the height ratio alone, so its rounded end keeps its shape while
        // the body stretches. With a 100 x 20 image, a cap of 8 and a drawn size of 200 x 40, the
        // cap is 16 wide and the body stretches 92 source pixels over 184.
        int capDrawn = juce::jmin (iw, juce::roundToInt ((float) capSource * (float) ih / (float) juce::jmax (imageH, 1)));
        if (capDrawn <= 0)
            capDrawn = 1;
        const int bodyDrawn = iw - capDrawn;
        const int bodySource = imageW - capSource;
        // When the cap takes up the whole image, the body still needs a source, so the first
        // column is stretched.
        if (bodyDrawn > 0)
            g.drawImage (backgroundImage, 0, 0, bodyDrawn, ih, 0, 0, juce::jmax (bodySource, 1), imageH);
        g.drawImage (backgroundImage, bodyDrawn, 0, capDrawn, ih, bodySource, 0, capSource, imageH);
    }
    else if (backgroundImage.isValid())
    {
        g.drawImage (backgroundImage, 0, 0, iw, ih, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (0.5f, 0.5f, (float) iw, (float) ih, (float) ih / 2.0f);
        g.fillRoundedRectangle (2.5f, 2.5f, fw, fh, fh / 2.0f);
    }

    // At 0 there is no bar at all, only the background.
    const float f = fw * juce::jlimit (0.0f, 1.0f, value);
    if (! (f > 0.0f))
        return;
    juce::Path bar;
    bar.addRoundedRectangle (2.5f, 2.5f, f, fh, fh / 2.0f);
    // The texture comes first. Only if it cannot be drawn does the flat colour count, and
    // fillColour is used only when hasFillColour is set as well, since a default juce::Colour is
    // transparent.
    if (! fillPathWithLightGreyTexture (g, bar, { 2.5f, 2.5f, f, fh }, 1.0f))
    {
        g.setColour (hasFillColour ? fillColour : plainFill);
        g.fillPath (bar);
    }
}
