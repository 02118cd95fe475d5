/*
 * Works out which steps a glued roll covers and runs the popup that edits it. The free functions
 * read plain lane data: the owner lookup asks for each step's effective glue, which is cut down to
 * the span its neighbours leave. The overlay holds no pattern data; a choice on a control becomes
 * a value from the header's tables and leaves through a callback. Its geometry starts from
 * boxBounds, which resized() turns into child bounds and paint() reads again, so a moved box needs
 * a resized() call or its controls stay at the old place.
 */
#include "ui/sequencer/RollDividePopupOverlay.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include <algorithm>

using namespace tamzo::ui;
using RollTiming = PLOVEKAudioProcessor::StepData::RollTiming;

namespace
{
const juce::Colour labelGrey (0xffa3a3a3);
// Tints the heading drawings, while labelGrey colours the label texts and the close mark.
const juce::Colour headingGrey (0xff9f9d9d);

// A length of 1 is an ordinary step and not a glue, so it is refused here although the popup
// offers "1 STEP". Any other value outside the list, such as 0 or 5, counts as no glue too.
bool isGlueLength (int length)
{
    return length == 2 || length == 3 || length == 4 || length == 6 || length == 8;
}

void styleHeading (juce::Label& label, const juce::String& text, float height, juce::uint8 alpha)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (TamzoFonts::semiBold (height));
    label.setColour (juce::Label::textColourId, labelGrey.withAlpha (alpha));
    label.setJustificationType (juce::Justification::centredLeft);
    // Without a border the text starts at the label's left edge, the same x that headingArea()
    // gives a drawing.
    label.setBorderSize ({});
    // A press on a heading falls through to the overlay, whose mouseDown() decides by position
    // alone.
    label.setInterceptsMouseClicks (false, false);
}

// Every segment of a control as wide as its widest text.
void configureControl (SegmentedControlComponent& control, const juce::StringArray& texts)
{
    control.setItems (texts);
    control.setFontHeight (11.0f);
    control.setTextMargin (3);
    int widest = 0;
    for (const auto& text : texts)
        widest = juce::jmax (widest, measureTextWidth (TamzoFonts::semiBold (11.0f), text));
    // Equal weights keep the segments equal however short a single text is: if the widest measures
    // 40, each item gets 74.
    control.setItemWidthWeights (std::vector<int> ((size_t) texts.size(), widest + 34));
}

// A heading drawing at a height, its width from its proportions but at most the label's.
juce::Rectangle<float> headingArea (const juce::Drawable& drawable, const juce::Label& label, float height, float top)
{
    const auto bounds = drawable.getDrawableBounds();
    // A 200 x 10 drawing at height 7 would be 140 wide and is held to 70 by a label of that width.
    // A drawing without height gets a square, which avoids dividing by zero.
    const float natural = bounds.getHeight() > 0.0f ? height * bounds.getWidth() / bounds.getHeight() : height;
    return { (float) label.getX(), top, juce::jmin (natural, (float) label.getWidth()), height };
}
} // namespace

//==============================================================================
namespace tamzo::ui::sequencer
{
int rollPopupSpan (const PLOVEKAudioProcessor::LanePattern& lane, int i, int visibleLength)
{
    // What the visible length leaves, between 1 and 8: step 13 of 16 starts with 3, and a step
    // beyond the visible length still gets 1.
    int span = std::clamp (visibleLength - i, 1, 8);
    for (int j = 0; j < tamzo::maxStepsPerLane; ++j)
    {
        const int glue = lane.steps[(size_t) j].rollGlueLength;
        // The other step's region is cut at the visible length before the test. An earlier step
        // counts only if that region reaches past i; a glued step after i passes whenever i itself
        // is visible.
        if (j == i || ! isGlueLength (glue) || std::min (j + glue, visibleLength) <= i)
            continue;
        // For i = 4, a glued step at 7 leaves a span of 3, while a glue of 4 at step 2 covers
        // steps 2 to 5 and forces 1. A span of 1 is final, since later steps can only lower it.
        span = j > i ? std::min (span, std::max (1, j - i)) : 1;
    }
    return span;
}

int rollPopupEffectiveGlue (const PLOVEKAudioProcessor::LanePattern& lane, int i, int visibleLength)
{
    if (i < 0 || i >= tamzo::maxStepsPerLane)
        return 1;
    int glue = lane.steps[(size_t) i].rollGlueLength;
    if (! isGlueLength (glue))
        return 1;
    const int span = rollPopupSpan (lane, i, visibleLength);
    // With a span of 5 a glue of 8 goes to 6 and then 4; with a span of 2 a glue of 4 goes to 3
    // and then 2. The span is at least 1, so the loop ends.
    while (glue > span)
        glue = glue == 8 ? 6 : (glue == 6 ? 4 : glue - 1);
    return std::max (glue, 1);
}

// Searches from step 0 upwards, so the earliest region that reaches past the clicked step wins.
// With an effective glue of 4 on step 4, a click on step 6 gives 4 because 4 + 4 > 6. A click at
// or beyond the visible length is returned unchanged.
int rollPopupOwner (const PLOVEKAudioProcessor::LanePattern& lane, int clicked, int visibleLength)
{
    if (clicked < visibleLength)
        for (int i = 0; i <= clicked; ++i)
            if (const int g = rollPopupEffectiveGlue (lane, i, visibleLength); g >= 2 && i + g > clicked)
                return i;
    return clicked;
}

juce::Point<int> rollPopupBoxPosition (juce::Rectangle<int> anchor, int panelWidth, int panelHeight)
{
    // With x = cx - 430 the 820 wide box ends at cx + 390, the edge tested below. The 202 is the
    // box height of 190 plus a gap of 12 to the cell, so these numbers must change together with
    // boxWidth and boxHeight.
    const int cx = anchor.getX() + anchor.getWidth() / 2, by = anchor.getBottom();
    int x = cx - 430, y = by + 12;
    if (cx + 390 > panelWidth - 12)
        x = panelWidth - 832;
    if (by + 202 > panelHeight - 12)
        y = anchor.getY() - 202;
    // The left and top margins are applied last and win: in a panel narrower than 844 the box
    // keeps x = 12 and runs past the right margin.
    return { std::max (x, 12), std::max (y, 12) };
}
} // namespace tamzo::ui::sequencer

//==============================================================================
RollDividePopupOverlay::RollDividePopupOverlay()
{
    titleDrawable = loadSvgDrawable ("title-edit-steps.svg");
    glueHeadingDrawable = loadSvgDrawable ("label-glue-bold.svg");
    sliceHeadingDrawable = loadSvgDrawable ("label-slice-bold.svg");

    styleHeading (titleLabel, "EDIT STEPS", 14.0f, 0xff);
    styleHeading (glueLabel, "GLUE", 10.0f, 0xc7);
    styleHeading (sliceLabel, "SLICE", 10.0f, 0xc7);
    styleHeading (limitLabel, "LIMITED BY BAR END", 10.0f, 0x8a);
    // Added hidden, because each heading label is only the stand-by for its drawing and is shown
    // below when that drawing is null. The limit label has no drawing and stays hidden here.
    addChildComponent (titleLabel);
    addChildComponent (glueLabel);
    addChildComponent (sliceLabel);
    addChildComponent (limitLabel);
    titleLabel.setVisible (titleDrawable == nullptr);
    glueLabel.setVisible (glueHeadingDrawable == nullptr);
    sliceLabel.setVisible (sliceHeadingDrawable == nullptr);

    const auto digit = [] (int n) { return "label-time-sig-" + juce::String (n) + ".svg"; };

    configureControl (glueControl, { "1 STEP", "2 STEPS", "3 STEPS", "4 STEPS", "6 STEPS", "8 STEPS" });
    // The parts are built from glueLengths, so the item texts above must keep the same order and
    // count as that array.
    std::vector<juce::StringArray> glueParts;
    for (auto length : glueLengths)
        glueParts.push_back ({ digit (length), length == 1 ? "label-step.svg" : "label-steps.svg" });
    glueControl.setItemCompositeSvgLabelAssets (glueParts, std::vector<std::vector<float>> (6, { 6.0f, 6.0f }),
                                                std::vector<std::vector<float>> (6, { 8.0f }), {});

    configureControl (divisionControl, { "1x", "2x", "3x", "4x", "6x", "8x", "16x" });
    std::vector<juce::StringArray> divisionParts;
    std::vector<std::vector<float>> heights, gaps, offsets;
    for (auto division : divisions)
    {
        // The only two-digit division needs three parts and therefore two gaps, one fewer than its
        // parts; the others have two parts and one gap.
        if (division == 16)
        {
            divisionParts.push_back ({ digit (1), digit (6), "label-x.svg" });
            heights.push_back ({ 6.0f, 6.0f, 5.0f });
            gaps.push_back ({ 2.0f, 4.0f });
            offsets.push_back ({ 0.0f, 0.0f, 0.5f });
            continue;
        }
        divisionParts.push_back ({ digit (division), "label-x.svg" });
        heights.push_back ({ 6.0f, 5.0f });
        gaps.push_back ({ 4.0f });
        offsets.push_back ({ 0.0f, 0.5f });
    }
    divisionControl.setItemCompositeSvgLabelAssets (divisionParts, heights, gaps, offsets);

    configureControl (timingControl, { "STRAIGHT", "SWING" });
    timingControl.setItemSvgLabelAssets ({ "label-straight.svg", "label-swing.svg" }, { 6.0f, 6.0f });

    glueControl.onChange = [this] (int index)
    {
        // The range test comes first because the index is then used to read glueItemEnabled. A
        // choice of a disabled item ends here and no callback hears of it.
        if (index < 0 || index >= (int) glueLengths.size() || ! glueItemEnabled[(size_t) index])
            return;
        if (onGlueLengthChanged)
            onGlueLengthChanged (glueLengths[(size_t) index]);
    };
    divisionControl.onChange = [this] (int index)
    {
        if (onRollDivisionChanged)
            onRollDivisionChanged (divisions[(size_t) juce::jlimit (0, (int) divisions.size() - 1, index)]);
    };
    timingControl.onChange = [this] (int index)
    {
        if (onRollTimingChanged)
            onRollTimingChanged (index == 1 ? RollTiming::swing : RollTiming::straight);
    };

    for (auto* control : { &glueControl, &divisionControl, &timingControl })
        addAndMakeVisible (control);

    // Starts hidden without calling onVisibilityChanged, which has no listener yet during
    // construction.
    setVisible (false);
}

RollDividePopupOverlay::~RollDividePopupOverlay() = default;

// The position in glueLengths is also the item index: 6 gives item 4, and 5, which is not in the
// table, gives item 0.
int RollDividePopupOverlay::glueItemFor (int glueLength)
{
    const auto* found = std::find (glueLengths.begin(), glueLengths.end(), glueLength);
    return found == glueLengths.end() ? 0 : (int) (found - glueLengths.begin());
}

int RollDividePopupOverlay::divisionItemFor (int division)
{
    const auto* found = std::find (divisions.begin(), divisions.end(), division);
    return found == divisions.end() ? 0 : (int) (found - divisions.begin());
}

// Hides first, so a listener that asks isVisible() already gets the new state.
void RollDividePopupOverlay::hideAndReport()
{
    setVisible (false);
    if (onVisibilityChanged)
        onVisibilityChanged (false);
}

void RollDividePopupOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // The close button lies inside the box, so it must be tested before the box test, which
    // swallows every other press there.
    if (closeButtonBounds.contains (position))
    {
        hideAndReport();
        return;
    }
    if (boxBounds.contains (position))
        return;

    // The callbacks may show the popup again elsewhere, so this object is only touched before them.
    hideAndReport();
    if (onClickOutside)
        onClickOutside (position);
}

// Lays the children out from boxBounds, not from the overlay's own size. In the full 820 x 190 box
// the glue row spans y + 69 to y + 106 and the slice row y + 133 to y + 170; the jmin and jmax
// calls keep sizes from going negative in a smaller box.
void RollDividePopupOverlay::resized()
{
    const int x = boxBounds.getX(), y = boxBounds.getY(), w = boxBounds.getWidth(), h = boxBounds.getHeight();
    closeButtonBounds = { x + w - 32, y + 9, 24, 24 };

    const int contentWidth = juce::jmax (0, w - 44);
    const int titleHeight = juce::jmax (0, juce::jmin (22, h - 36));
    titleLabel.setBounds (x + 25, y + 18, juce::jmax (0, w - 72), titleHeight);

    int top = y + 18 + titleHeight + juce::jmin (14, juce::jmax (0, h - 18 - titleHeight));
    const int controlWidth = juce::jmin (548, contentWidth);
    // Moves top down by 15 for the heading and 37 for the row on each call, so the calls must
    // follow the order on screen.
    const auto headingAndRow = [&] (juce::Label& heading, int headingWidth)
    {
        heading.setBounds (x + 25, top - 5, headingWidth, juce::jmax (0, juce::jmin (15, y + h - top)));
        top += 15;
        const auto row = juce::Rectangle<int> (x + 22, top, controlWidth, juce::jmax (0, juce::jmin (37, y + h - top)));
        top += 37;
        return row;
    };

    const auto glueRow = headingAndRow (glueLabel, 70);
    glueControl.setBounds (glueRow);
    const int limitX = glueRow.getRight() + 15;
    limitLabel.setBounds (limitX, glueRow.getY(), juce::jmax (0, contentWidth - controlWidth - 15), glueRow.getHeight());

    top += juce::jmin (12, juce::jmax (0, y + h - top));
    const auto sliceRow = headingAndRow (sliceLabel, contentWidth);
    divisionControl.setBounds (sliceRow);
    // At full width 776 - 548 - 24 leaves 204, so the timing control gets its whole 202.
    timingControl.setBounds (sliceRow.getRight() + 24, sliceRow.getY(),
                             juce::jmax (0, juce::jmin (202, contentWidth - controlWidth - 24)), sliceRow.getHeight());
}

void RollDividePopupOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));

    const auto box = boxBounds.toFloat();
    const std::pair<float, juce::uint8> shadows[] = { { 0.0f, 0x29 }, { 1.5f, 0x1c }, { 3.0f, 0x14 }, { 4.5f, 0x0d } };
    // Each larger layer is fainter, and since they overlap the shadow is darkest at the box and
    // fades out over 4.5 pixels.
    for (const auto& [grow, alpha] : shadows)
    {
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.fillRoundedRectangle (box.translated (0.0f, 1.0f).expanded (grow), 3.0f + grow / 6.0f);
    }

    juce::Path shape;
    shape.addRoundedRectangle (box, 3.0f);
    {
        // The clip keeps the texture inside the rounded corners. It is restored before the outline
        // is stroked, as the outer half of that line lies outside the shape and would be cut off.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        fillWithBackgroundTexture (g, boxBounds, juce::Colour (0xf018181a), 3.0f);
        g.setColour (juce::Colour (0xff714348).withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (box, 3.0f);
    }
    g.setColour (juce::Colour (0xff2f2f2c));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    if (titleDrawable != nullptr)
    {
        const auto area = headingArea (*titleDrawable, titleLabel, 8.0f,
                                       (float) titleLabel.getY() + (float) titleLabel.getHeight() / 2.0f - 4.0f);
        // An asset marked as untinted keeps its own colours; the two smaller headings below are
        // tinted without this test.
        if (isUntintedSvgAsset (titleDrawable.get()))
            titleDrawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        else
            drawTintedSvg (g, titleDrawable.get(), area, headingGrey);
    }
    // The labels are hidden when their drawings exist, yet their bounds still place the drawings.
    // Subtracting 3.5, half the drawing height of 7, centres each on its label.
    for (const auto& [drawable, label] : { std::pair<juce::Drawable*, juce::Label*> { glueHeadingDrawable.get(), &glueLabel },
                                           std::pair<juce::Drawable*, juce::Label*> { sliceHeadingDrawable.get(), &sliceLabel } })
        if (drawable != nullptr)
            drawTintedSvg (g, drawable, headingArea (*drawable, *label, 7.0f, (float) label->getY() + (float) label->getHeight() / 2.0f - 3.5f),
                           headingGrey);

    g.setColour (labelGrey.withAlpha ((juce::uint8) 0xe6));
    g.setFont (TamzoFonts::semiBold (16.0f));
    g.drawFittedText ("x", closeButtonBounds, juce::Justification::centred, 1);
}
