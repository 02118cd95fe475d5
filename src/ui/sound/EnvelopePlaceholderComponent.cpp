/*
 * Paints up to four vertical bars and turns the pointer position into a value for one of them.
 * Painting and hit testing share laneSpan, so the bar under the pointer is the one that changes.
 * Mouse down and drag both go through updateFromMouse, which stores the value in the public values
 * array, repaints and then calls onChange; mouse up only ends the drag state. While dragging is
 * set, paint also writes the active lane's value above its bar. Lane captions come from SVG
 * drawings, with the text letters as the fallback.
 */
#include "ui/sound/EnvelopePlaceholderComponent.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"
#include "ui/sound/SoundMath.h"

using namespace tamzo::ui;

namespace
{
constexpr int laneGap = 3;
constexpr int barTopY = 8;
constexpr int bandTopY = 15;      // the mouse band runs from here ...
constexpr int bandBottomInset = 31; // ... to this far above the bottom
constexpr int labelStripHeight = 16;
constexpr float svgLabelHeight = 8.0f;

// Half-transparent black, laid over the grain to darken the whole lane before the bar is drawn on
// it.
const juce::Colour laneShade (0x80000000);
const juce::Colour barFallback (0xff7f7f7f);
const juce::Colour textColour (0xffa3a3a3);

// The section grain at a quarter of its size, made once for the run; null when the art is missing.
const juce::Image& getSectionTextureImage()
{
    static const juce::Image image = []
    {
        const auto full = loadUiImage ("texture-section.png");
        if (! full.isValid())
            return juce::Image();
        // A quarter of a very small picture would round down to 0 pixels, so each side is kept at
        // 1 or more.
        return full.rescaled (juce::jmax (1, full.getWidth() / 4), juce::jmax (1, full.getHeight() / 4),
                              juce::Graphics::mediumResamplingQuality);
    }();
    return image;
}
} // namespace

EnvelopePlaceholderComponent::~EnvelopePlaceholderComponent() = default;

void EnvelopePlaceholderComponent::setLaneLabelAssets (std::vector<juce::String> assetNames)
{
    // labelHeight starts at 0, so the first call gets past this test even with an empty list.
    // Later calls with the same names return without loading or repainting.
    if (assetNames == laneLabelAssets && juce::approximatelyEqual (labelHeight, svgLabelHeight))
        return;

    laneLabelAssets = std::move (assetNames);
    labelHeight = svgLabelHeight;
    laneLabelDrawables.clear();
    // Drawings stay at the index of their name. An empty name stores null, and paint then falls
    // back to that lane's text letter.
    for (auto& name : laneLabelAssets)
        laneLabelDrawables.push_back (name.isNotEmpty() ? loadSvgDrawable (name.toRawUTF8()) : nullptr);
    repaint();
}

// Whole-pixel widths leave a remainder, which the last lane takes so that the bars end exactly at
// the right edge. Width 200 with 4 lanes gives (200 - 9) / 4 = 47, so the lanes start at 0, 50,
// 100 and 150 and the last is 50 wide.
EnvelopePlaceholderComponent::LaneSpan EnvelopePlaceholderComponent::laneSpan (int lane) const
{
    const int n = usedLaneCount();
    const int laneWidth = juce::jmax (1, (getWidth() - laneGap * (n - 1)) / n);
    const int x = lane * (laneWidth + laneGap);
    return { x, lane == n - 1 ? getWidth() - x : laneWidth };
}

//==============================================================================
void EnvelopePlaceholderComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int strip = juce::jmin (h, labelStripHeight);
    // At height 200 the strip is 16, so the bars end at 200 - 16 - 8 - 7 = 169 and have 161 pixels
    // from y 8 down. At height 39 or less the lower limit applies, the area becomes 0 and nothing
    // is painted.
    const int barBottom = juce::jmax (bandTopY, h - strip - 8) - 7;
    const int barArea = barBottom - barTopY;
    if (w <= 0 || barArea <= 0)
        return;

    const auto& sectionTexture = getSectionTextureImage();
    const auto barTexture = getLightGreyTextureImage ("light-grey-texture.png");

    for (int i = 0; i < usedLaneCount(); ++i)
    {
        const auto lane = laneSpan (i);
        const juce::Rectangle<int> box (lane.x, barTopY, lane.width, barArea);

        if (sectionTexture.isValid())
        {
            // The tile origin is the same for every lane, so the grain runs on from one bar to the
            // next. The bar texture below starts at the bar's own top left corner instead and
            // moves with its value.
            g.setTiledImageFill (sectionTexture, -64, -42, 1.0f);
            g.fillRect (box);
        }
        g.setColour (laneShade);
        g.fillRect (box);

        const float value = values[(size_t) i];
        // With 161 pixels, a value of 0.26 gives 41.86, rounded to 42, so the bar top is at 169 -
        // 42 = 127.
        const int filled = tamzo::sound::roundHalfAway (value * (float) barArea);
        const int barTop = barBottom - filled;
        const juce::Rectangle<int> bar (lane.x, barTop, lane.width, filled);
        if (barTexture.isValid())
            g.setTiledImageFill (barTexture, lane.x, barTop, 1.0f);
        else
            g.setColour (barFallback);
        g.fillRect (bar);

        // The readout sits 5 pixels above the bar: a top at 127 puts the text at 104 to 122. The
        // limit of 31 stops it at y 8, so for tall bars it lies over the bar instead of leaving
        // the component.
        if (dragging && i == activeLane)
        {
            const auto text = valueToText
                                  ? valueToText (i, value)
                                  : juce::String (tamzo::sound::roundHalfEven (tamzo::sound::clamp01 (value) * 100.0f)) + "%";
            g.setColour (textColour);
            g.setFont (TamzoFonts::regular (12.0f));
            g.drawFittedText (text, { lane.x, juce::jmax (barTop, 31) - 23, lane.width, 18 }, juce::Justification::centred, 1);
        }

        // The owner may have given fewer names than there are lanes, or none, so the index is
        // checked first.
        auto* drawable = (size_t) i < laneLabelDrawables.size() ? laneLabelDrawables[(size_t) i].get() : nullptr;
        if (drawable != nullptr && labelHeight > 0.0f)
        {
            const float drawnHeight = juce::jmin (labelHeight, (float) strip);
            const auto bounds = drawable->getDrawableBounds();
            // The width follows from the drawing's aspect; a drawing without height gets width 0
            // and is not drawn, which avoids a division by zero.
            const float drawnWidth = bounds.getHeight() > 0.0f ? bounds.getWidth() * drawnHeight / bounds.getHeight() : 0.0f;
            if (drawnWidth > 0.0f && drawnHeight > 0.0f)
            {
                const juce::Point<float> centre ((float) (lane.x + lane.width / 2), (float) (h - strip + strip / 2));
                const auto target = juce::Rectangle<float> (drawnWidth, drawnHeight).withCentre (centre);
                if (isUntintedSvgAsset (drawable))
                    drawable->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);
                else
                    drawTintedSvg (g, drawable, target, colours::svgTitleGrey);
            }
            continue;
        }

        g.setColour (textColour);
        g.setFont (TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 13.0f));
        g.drawFittedText (laneLabels[i], { lane.x, h - strip, lane.width, strip }, juce::Justification::centred, 1);
    }
}

//==============================================================================
void EnvelopePlaceholderComponent::mouseDown (const juce::MouseEvent& e) { updateFromMouse (e.getPosition(), e.position.y); }
void EnvelopePlaceholderComponent::mouseDrag (const juce::MouseEvent& e) { updateFromMouse (e.getPosition(), e.position.y); }

// Runs for each press and drag event and looks the lane up anew, so a drag that crosses into
// another bar goes on by setting that one.
void EnvelopePlaceholderComponent::updateFromMouse (juce::Point<int> position, float y)
{
    const int w = getWidth(), h = getHeight();
    // Below a height of 47 the band would have no rows left. Returning here keeps bandHeight at 1
    // or more for the division and the row limits in order.
    if (w <= 0 || h - bandTopY < 32)
        return;

    const int n = usedLaneCount();
    // The 46 is bandTopY plus bandBottomInset (15 + 31) and has to change with them.
    const int bandHeight = h - 46;
    int lane = -1;
    for (int i = 0; i < n && lane < 0; ++i)
    {
        const auto span = laneSpan (i);
        if (juce::Rectangle<int> (span.x, bandTopY, span.width, bandHeight).contains (position))
            lane = i;
    }
    if (lane < 0)
    {
        // Off the bars, the lane under or nearest to the pointer horizontally.
        const int laneWidth = juce::jmax (1, (w - laneGap * (n - 1)) / n);
        // A gap belongs to the lane on its left: with a stride of 50, x 48 gives lane 0. The
        // limits catch positions outside the component during a drag.
        lane = juce::jlimit (0, n - 1, position.x / (laneWidth + laneGap));
    }

    // Has to be worked out before the two fields are overwritten, since it compares them with the
    // new state.
    const bool needsRepaint = lane != activeLane || ! dragging;
    activeLane = lane;
    dragging = true;

    const int row = juce::jlimit (bandTopY, h - bandBottomInset, (int) y);
    // At height 200 the rows run from 15 to 169: row 15 gives 1, row 92 gives 1 - 77 / 154 = 0.5
    // and row 169 gives 0. Rows beyond the band are held at its ends.
    const float value = tamzo::sound::clamp01 (1.0f - (float) (row - bandTopY) / (float) bandHeight);

    // onChange is called only for a different value, and after it is stored, so the callback finds
    // the array up to date. A press that changes nothing still repaints to show the readout.
    if (! juce::approximatelyEqual (value, values[(size_t) lane]))
    {
        values[(size_t) lane] = value;
        repaint();
        if (onChange)
            onChange (lane, value);
    }
    else if (needsRepaint)
    {
        repaint();
    }
}

void EnvelopePlaceholderComponent::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        activeLane = -1;
        repaint();
    }
    else if (activeLane >= 0)
    {
        activeLane = -1;
        repaint();
    }
    dragging = false;
}
