/*
 * Turns vertical mouse drags into a value from 0 to 1 and paints the knob with its value arc and
 * caption strip. The mouse handlers pass applyValue the value at the press plus the whole drag
 * distance, and it clamps, snaps, stores and reports the result. The dragging flag guards the
 * gesture callbacks, so a gesture closed by endDrag or by hiding is not closed again on release. A
 * visibility flag and a one-shot timer decide whether the strip holds the formatted value or the
 * caption. getKnobBounds sizes the disc around that strip, so it and the paint methods have to
 * agree on the strip's height.
 */
#include "ui/kit/PlaceholderKnobComponent.h"

#include "ui/kit/KitMath.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

using namespace tamzo::ui;

namespace
{
// Negative because y grows downwards: dragging 40 pixels up gives -40 * -0.005, which raises the
// value by 0.2.
constexpr float dragPerPixel = -0.005f;
constexpr float maximumDiameter = 74.0f;
constexpr float pi = juce::MathConstants<float>::pi;

// Angle of a value, clockwise from 12 o'clock: 0 at 7:30, 0.5 at 12, 1 at 4:30.
float valueAngle (float v) { return 5.0f * pi / 4.0f + v * 1.5f * pi; }

// Strokes an arc along the rim of the disc. The centre line at 0.45 d with a width of 0.1 d covers
// radii 0.40 d to 0.50 d, so its outer edge meets the disc's edge. The opacity goes to the texture
// fill only; the fallback colour has to carry its own alpha.
void fillArc (juce::Graphics& g, juce::Rectangle<float> square, float from, float to, float opacity, juce::Colour fallback)
{
    const float d = square.getWidth();
    juce::Path arc;
    arc.addCentredArc (square.getCentreX(), square.getCentreY(), 0.45f * d, 0.45f * d, 0.0f, from, to, true);
    juce::Path stroke;
    juce::PathStrokeType (0.1f * d, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, arc);
    if (! fillPathWithLightGreyTexture (g, stroke, square, opacity))
    {
        g.setColour (fallback);
        g.fillPath (stroke);
    }
}
} // namespace

PlaceholderKnobComponent::PlaceholderKnobComponent (const juce::String& captionText) : caption (captionText) {}

PlaceholderKnobComponent::~PlaceholderKnobComponent() = default;

void PlaceholderKnobComponent::applyValue (float newValue, bool notify)
{
    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    if (snapToDefault && std::abs (newValue - defaultValue) <= snapWidth)
        newValue = defaultValue;
    if (approximatelyEqual (newValue, value))
        return;

    value = newValue;
    // Stops a pending hide so the label stays up while the value moves. No new hide is started
    // here; mouseUp and resetToDefault do that.
    if (notify && valueFormatter)
    {
        stopTimer();
        if (! valueLabelVisible)
        {
            valueLabelVisible = true;
            repaint();
        }
    }
    repaint();
    if (notify && onValueChange)
        onValueChange (value);
}

void PlaceholderKnobComponent::showValueLabel()
{
    if (! valueFormatter)
        return;
    stopTimer();
    if (! valueLabelVisible)
    {
        valueLabelVisible = true;
        repaint();
    }
}

// Bypasses applyValue, so onValueChange fires even when the value was already the default. It
// makes no gesture callbacks of its own.
void PlaceholderKnobComponent::resetToDefault()
{
    // The drag origin moves too, so a drag that goes on after an Alt-click continues from the
    // default and not from the old value.
    value = dragStartValue = defaultValue;
    if (valueFormatter)
    {
        stopTimer();
        valueLabelVisible = true;
    }
    repaint();
    if (onValueChange)
        onValueChange (value);
    // Set again after the callback, which may run code that changes the label state. The hide
    // delay also counts from here, not from before the callback.
    if (valueFormatter)
    {
        valueLabelVisible = true;
        repaint();
        startTimer (valueLabelMilliseconds);
    }
}

void PlaceholderKnobComponent::setLabelAsset (const char* assetName, float height)
{
    // A null name counts as an empty one and removes the drawing, which brings the text caption
    // back.
    const auto name = juce::String::fromUTF8 (assetName != nullptr ? assetName : "");
    if (name == labelAssetName && approximatelyEqual (height, labelHeight))
        return;
    labelAssetName = name;
    labelHeight = height;
    labelDrawable = name.isNotEmpty() ? loadSvgDrawable (assetName) : nullptr;
    repaint();
}

void PlaceholderKnobComponent::setLabelText (const juce::String& text)
{
    if (text != caption)
    {
        caption = text;
        repaint();
    }
}

void PlaceholderKnobComponent::setTextureAsset (const char* assetName)
{
    textureAssetName = juce::String::fromUTF8 (assetName != nullptr ? assetName : "");
    textureImage = textureAssetName.isNotEmpty() ? loadUiImage (assetName) : juce::Image();
    repaint();
}

void PlaceholderKnobComponent::setBipolar (bool shouldBeBipolar)
{
    bipolar = shouldBeBipolar;
    repaint();
}

// Also switches on snapping and the Alt-click reset, which are off until this is called. The
// current value is left as it is, even when it lies inside the new snap zone.
void PlaceholderKnobComponent::setDefaultValue (float newDefault, float newSnapWidth)
{
    defaultValue = newDefault;
    snapWidth = newSnapWidth;
    altClickResets = true;
    snapToDefault = true;
}

void PlaceholderKnobComponent::setLabelBelow (bool below)
{
    if (below != labelBelow)
    {
        labelBelow = below;
        repaint();
    }
}

//==============================================================================
void PlaceholderKnobComponent::mouseDown (const juce::MouseEvent& e)
{
    // The gesture opens before any value change is reported, including the reset by Alt-click
    // below; mouseUp closes it in both cases.
    if (! dragging)
    {
        dragging = true;
        if (onGestureStart)
            onGestureStart();
    }
    if (altClickResets && e.mods.isAltDown())
    {
        resetToDefault();
        return;
    }
    dragStartValue = value;
    showValueLabel();
    applyValue (dragStartValue, true);
}

void PlaceholderKnobComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    showValueLabel();
    const int offset = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Computed from the press and not from the last event, so snapping and clamping don't
    // accumulate. From 0.9, 60 pixels up gives 1.2, held at 1; the value starts to fall only once
    // the pointer is back within 20 pixels of the press.
    applyValue (dragStartValue + (float) offset * dragPerPixel, true);
}

void PlaceholderKnobComponent::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        if (onGestureEnd)
            onGestureEnd();
    }
    // Outside the dragging check on purpose of order: after endDrag the label is still up, and the
    // release that follows starts its hide timer.
    if (valueLabelVisible && valueFormatter)
    {
        repaint();
        startTimer (valueLabelMilliseconds);
    }
}

void PlaceholderKnobComponent::endDrag()
{
    if (! dragging)
        return;
    dragging = false;
    if (onGestureEnd)
        onGestureEnd();
}

void PlaceholderKnobComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    resetToDefault();
}

void PlaceholderKnobComponent::timerCallback()
{
    // Stopping first makes the repeating JUCE timer a one-shot.
    stopTimer();
    if (valueLabelVisible)
    {
        valueLabelVisible = false;
        repaint();
    }
}

void PlaceholderKnobComponent::visibilityChanged()
{
    if (isShowing())
        return;
    // A hidden knob can't count on receiving the release, so the gesture is closed here. The label
    // is dropped at once, so the knob comes back showing its caption.
    endDrag();
    stopTimer();
    valueLabelVisible = false;
}

//==============================================================================
juce::String PlaceholderKnobComponent::getStripText() const
{
    return valueLabelVisible && valueFormatter ? valueFormatter (value) : caption;
}

bool PlaceholderKnobComponent::usesSvgCaption() const
{
    // The value label takes precedence over the drawing, and a height of zero or less selects the
    // text caption.
    return ! valueLabelVisible && labelDrawable != nullptr && labelHeight > 0.0f;
}

juce::Rectangle<float> PlaceholderKnobComponent::getKnobBounds() const
{
    auto area = getLocalBounds().toFloat();
    // The text decides whether there is a strip at all, so an SVG caption gets room and is painted
    // only when the caption text is not empty.
    const bool hasStrip = getStripText().isNotEmpty();

    if (isCompact())
    {
        if (hasStrip)
        {
            // The strip painted by paintCompact is 18 pixels high; with the caption below, 20 are
            // reserved, which leaves 2 pixels between disc and text.
            if (labelBelow)
                area.setHeight (area.getHeight() - juce::jmin (area.getHeight(), 20.0f));
            else
                area.removeFromTop (juce::jmin (area.getHeight(), 18.0f));
        }
        const float d = juce::jmin (area.getWidth(), area.getHeight());
        return area.withSizeKeepingCentre (d, d);
    }

    if (hasStrip)
    {
        // Must match the strip height in paintFull. An SVG caption 16 high takes 16 pixels, but
        // the value label that replaces it takes 12, so the disc's bounds can differ while the
        // value is shown.
        const float stripHeight = juce::jmin (area.getHeight(), usesSvgCaption() ? juce::jmax (labelHeight, 12.0f) : 12.0f);
        if (labelBelow)
            area.removeFromBottom (stripHeight);
        else
            area.removeFromTop (stripHeight);
        const float gap = juce::jmin (area.getHeight(), 5.0f);
        if (labelBelow)
            area.removeFromBottom (gap);
        else
            area.removeFromTop (gap);
    }
    // For a 74 x 100 knob with a text caption, 100 - 12 - 5 leaves 83 pixels of height, and the
    // diameter is 74.
    const float d = juce::jmin (area.getHeight(), area.getWidth(), maximumDiameter);
    return area.withSizeKeepingCentre (d, d);
}

void PlaceholderKnobComponent::paint (juce::Graphics& g)
{
    if (isCompact())
        paintCompact (g);
    else
        paintFull (g);
}

void PlaceholderKnobComponent::paintFull (juce::Graphics& g)
{
    const auto square = getKnobBounds();
    const float d = square.getWidth(), r = d / 2.0f;
    const auto centre = square.getCentre();

    juce::Path disc;
    disc.addEllipse (square);
    disc.addEllipse (square.withSizeKeepingCentre (0.8f * d, 0.8f * d));
    // Both ellipses run the same way round, so with non-zero winding the inner one adds to the
    // outer and the result is a solid disc, not a ring.
    disc.setUsingNonZeroWinding (true);
    g.setColour (juce::Colours::black);
    g.fillPath (disc);

    const juce::Colour arcFallback (0xff9c9c9c);
    // Marks the centre position at 12 o'clock. The fallback alpha 0xa6 is 166 / 255, the same 0.65
    // as the texture opacity.
    if (bipolar)
        fillArc (g, square, 2.0f * pi - 0.018f, 2.0f * pi + 0.018f, 0.65f, arcFallback.withAlpha ((juce::uint8) 0xa6));

    // A bipolar arc grows from 12 o'clock to either side, hence the ordering of the two angles
    // below: at 0.25 it runs from 1.625 pi to 2 pi. A unipolar arc at 0 is skipped, since its
    // rounded caps would still leave a dot.
    const float start = bipolar ? 2.0f * pi : valueAngle (0.0f);
    if (bipolar || value > 0.0f)
    {
        const float end = valueAngle (value);
        fillArc (g, square, juce::jmin (start, end), juce::jmax (start, end), 1.0f, arcFallback);
    }

    if (textureImage.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addEllipse (square);
        g.reduceClipRegion (clip);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.setOpacity (0.85f);
        g.drawImage (textureImage, square);
    }

    static const auto cap = loadUiImage ("knob.png");
    if (cap.isValid())
    {
        // Places image pixel (73, 57) on the knob's centre. At the largest diameter, 74, the
        // radius is 37 and the image is drawn at half size.
        const float scale = r / 74.0f;
        g.setOpacity (1.0f);
        g.drawImageTransformed (cap, juce::AffineTransform::translation (-73.0f, -57.0f)
                                         .scaled (scale)
                                         .translated (centre.x, centre.y));
    }
    else
    {
        const float capDiameter = d * 59.0f / 74.0f;
        g.setColour (juce::Colours::black);
        g.fillEllipse (square.withSizeKeepingCentre (capDiameter, capDiameter));
    }

    g.setColour (juce::Colours::black);
    g.drawEllipse (square, 1.0f);

    if (getStripText().isEmpty())
        return;
    auto bounds = getLocalBounds().toFloat();
    const float stripHeight = juce::jmin (bounds.getHeight(), usesSvgCaption() ? juce::jmax (labelHeight, 12.0f) : 12.0f);
    const auto strip = labelBelow ? bounds.removeFromBottom (stripHeight) : bounds.removeFromTop (stripHeight);
    paintCaption (g, strip, true, false);
}

void PlaceholderKnobComponent::paintCompact (juce::Graphics& g)
{
    const auto square = getKnobBounds();
    const float d = square.getWidth();
    const bool hasStrip = getStripText().isNotEmpty();
    const auto outline = hasStrip ? juce::Colour (0xff2f2f2c) : colours::labelGrey;

    g.setColour (juce::Colour (0xff222226));
    g.fillEllipse (square);
    g.setColour (outline);
    g.drawEllipse (square, 1.0f);

    // The same sweep as valueAngle, but measured clockwise from 3 o'clock to suit cos and sin,
    // hence a quarter turn less: 0.75 pi points to 7:30.
    const float angle = 0.75f * pi + value * 1.5f * pi;
    const auto centre = square.getCentre();
    g.drawLine ({ centre, centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * (0.34f * d) }, 1.5f);

    if (! hasStrip)
        return;
    auto bounds = getLocalBounds().toFloat();
    const float stripHeight = juce::jmin (bounds.getHeight(), 18.0f);
    paintCaption (g, labelBelow ? bounds.removeFromBottom (stripHeight) : bounds.removeFromTop (stripHeight), false, true);
}

void PlaceholderKnobComponent::paintCaption (juce::Graphics& g, juce::Rectangle<float> strip, bool shiftDown, bool compact)
{
    if (usesSvgCaption())
    {
        auto target = strip.withSizeKeepingCentre (strip.getWidth(), labelHeight);
        if (shiftDown)
            target.translate (0.0f, 1.0f);
        // Drawings that keep their own colours are drawn as they are; the others are recoloured to
        // the label grey.
        if (isUntintedSvgAsset (labelDrawable.get()))
            labelDrawable->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);
        else
            drawTintedSvg (g, labelDrawable.get(), target, colours::labelGrey);
        return;
    }

    g.setColour (colours::labelGrey);
    g.setFont (compact ? TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 13.0f) : TamzoFonts::regular (14.0f));
    g.drawFittedText (getStripText(), strip.toNearestInt(), juce::Justification::centred, 1);
}
