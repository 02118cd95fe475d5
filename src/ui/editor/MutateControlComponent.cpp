/*
 * Draws two adjoining buttons and turns presses on them into callbacks. A press on MUTATE starts a
 * timer whose ticks derive the charge from the clock; the mutation then fires from the tick that
 * reaches full charge or from mouseUp(), and mutationFired keeps it to one of the two.
 * cancelHold() drops a hold when the control stops showing. Hit testing, presses and painting all
 * take their geometry from the same two bounds methods, so a change there moves everything
 * together.
 */
#include "ui/editor/MutateControlComponent.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

namespace
{
const juce::Colour contentsColour (0xff9f9d9d);
constexpr juce::uint8 disabledContentsAlpha = 0x73;
constexpr float iconHeight = 15.0f;
constexpr float labelHeight = 6.0f;
constexpr float partGap = 8.0f;

juce::Drawable* mutateIconDrawable() { return tamzo::ui::getSvgAssetDrawable ("icon-mutate.svg"); }

juce::Drawable* mutateWordDrawable()
{
    // The first drawing is preferred; the second stands in when the first cannot be had.
    if (auto* word = tamzo::ui::getSvgAssetDrawable ("mutate.svg"))
        return word;
    return tamzo::ui::getSvgAssetDrawable ("button-label-mutate.svg");
}

juce::Drawable* resetLabelDrawable() { return tamzo::ui::getSvgAssetDrawable ("button-label-reset.svg"); }

// The drum's lettering; a name outside the table shows the kick's.
juce::Drawable* drumLabelDrawable (const juce::String& name)
{
    static constexpr std::pair<const char*, const char*> table[] = {
        { "KICK", "kick.svg" },   { "SNARE", "snare.svg" }, { "HH", "hh.svg" },
        { "HH OPEN", "hh open.svg" }, { "CLAP", "clap.svg" }, { "TOM 1", "tom 1.svg" },
        { "TOM 2", "tom 2.svg" }, { "TOM 3", "tom 3.svg" }, { "CRASH", "crash.svg" },
    };
    for (const auto& [drum, asset] : table)
        if (name.equalsIgnoreCase (drum))
            return tamzo::ui::getSvgAssetDrawable (asset);
    return tamzo::ui::getSvgAssetDrawable (table[0].second);
}

// A drawing's width at a height, 0 without a drawing or a height.
float widthAtHeight (const juce::Drawable* drawable, float height)
{
    if (drawable == nullptr)
        return 0.0f;
    const auto bounds = drawable->getDrawableBounds();
    // Keeps the proportions: a 60 by 12 drawing at height 6 is 30 wide. The height check avoids a
    // division by zero for an empty drawing.
    return bounds.getHeight() > 0.0f ? bounds.getWidth() * height / bounds.getHeight() : 0.0f;
}

void drawSvg (juce::Graphics& g, juce::Drawable* drawable, juce::Rectangle<float> area, juce::Colour colour)
{
    if (drawable == nullptr || area.isEmpty())
        return;
    // An untinted asset keeps its own colours and is drawn at full opacity, so the dimmed colour
    // of a disabled control has no effect on it.
    if (tamzo::ui::isUntintedSvgAsset (drawable))
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    else
        tamzo::ui::drawTintedSvg (g, drawable, area, colour);
}

// Where a button's contents are centred.
juce::Rectangle<int> textAreaOf (juce::Rectangle<float> button)
{
    // The area is deliberately off the button's middle. For a button 39 px high it starts 1 px
    // above the top and is cut to 32 px, so its centre lies 15 px below the top, close to the
    // middle of the charge meter, which covers 5 to 26 px.
    return { juce::roundToInt (button.getX()) + 3, juce::roundToInt (button.getY()) - 1,
             juce::jmax (juce::roundToInt (button.getWidth()) - 8, 0), juce::jmin (juce::roundToInt (button.getHeight()), 32) };
}

juce::Point<int> centreOf (juce::Rectangle<int> area)
{
    // Integer halves keep the centre on a whole pixel.
    return { area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2 };
}
} // namespace

// paint() works out the hover state from the mouse position itself, so the mouse entering or
// leaving has to cause a repaint.
MutateControlComponent::MutateControlComponent() { setRepaintsOnMouseActivity (true); }

MutateControlComponent::~MutateControlComponent() { stopTimer(); }

void MutateControlComponent::setDrumLabel (const juce::String& label)
{
    if (label == drumLabel)
        return;
    drumLabel = label;
    repaint();
}

//==============================================================================
int MutateControlComponent::getResetButtonPreferredWidth() const
{
    const auto width = widthAtHeight (resetLabelDrawable(), labelHeight);
    // The 28 px are the margins; without a drawing they alone remain as the width.
    return width > 0.0f ? juce::roundToInt (width) + 28 : 28;
}

int MutateControlComponent::getMutateButtonPreferredWidth() const
{
    const auto icon = widthAtHeight (mutateIconDrawable(), iconHeight);
    const auto word = widthAtHeight (mutateWordDrawable(), labelHeight);
    const auto drum = widthAtHeight (drumLabelDrawable (drumLabel), labelHeight);
    // Must add up the same parts and gaps as the total in paint(), or the contents no longer fit
    // the button. With an icon of 15, a word of 36 and a drum of 24 px: 24 + 8 + 15 + 36 + 8 = 91,
    // plus 34 of margin gives 125.
    return juce::roundToInt (drum + ((icon > 0.0f ? partGap : 0.0f) + icon + word + (drum > 0.0f && word > 0.0f ? partGap : 0.0f)))
           + 34;
}

juce::Rectangle<float> MutateControlComponent::getMutateButtonBounds() const
{
    const auto h = juce::jmin ((float) getHeight(), (float) rowHeight);
    const auto y = ((float) getHeight() - h) / 2.0f + 4.0f;
    // MUTATE takes what RESET leaves, plus the 4 px overlap. In a control 200 px wide with a RESET
    // of 60, MUTATE spans 0 to 144 and RESET 140 to 200.
    const auto width = juce::jmax ((float) (getWidth() - getResetButtonPreferredWidth() + 4), 0.0f);
    return { 0.0f, y, width, h };
}

juce::Rectangle<float> MutateControlComponent::getResetButtonBounds() const
{
    const auto mutate = getMutateButtonBounds();
    return { mutate.getWidth() - 4.0f, mutate.getY(), (float) getResetButtonPreferredWidth(), mutate.getHeight() };
}

bool MutateControlComponent::hitTest (int x, int y)
{
    const juce::Point<float> point ((float) x, (float) y);
    // Points outside both buttons are refused, so the mouse there goes to whatever lies behind the
    // control.
    return getMutateButtonBounds().contains (point) || getResetButtonBounds().contains (point);
}

float MutateControlComponent::amountForCharge (float chargeAmount)
{
    // Linear from clickAmount up to 1: a charge of 0 gives 0.18, 0.5 gives 0.18 + 0.82 * 0.5 =
    // 0.59, and 1 gives 1.
    return juce::jlimit (clickAmount, 1.0f, clickAmount + (1.0f - clickAmount) * chargeAmount);
}

//==============================================================================
void MutateControlComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown())
        return;

    // The 4 px the buttons share belong to RESET.
    const auto point = e.position;
    if (getResetButtonBounds().contains (point))
    {
        resetHeld = true;
        repaint();
    }
    else if (getMutateButtonBounds().contains (point))
    {
        mutateHeld = true;
        // A new hold starts from a clean state; a mutationFired left true would keep this hold
        // from firing.
        mutationFired = false;
        charge = 0.0f;
        // Ticks measure from this time instead of counting themselves, so late or dropped ticks do
        // not slow the charge.
        pressStartMs = clock();
        startTimer (chargeTimerMilliseconds);
        repaint();
    }
}

void MutateControlComponent::mouseUp (const juce::MouseEvent& e)
{
    if (resetHeld)
    {
        resetHeld = false;
        repaint();
        // RESET acts on release, and only if the pointer is still over it; dragging off first
        // abandons the click.
        if (getResetButtonBounds().contains (e.position) && onReset)
            onReset();
        return;
    }

    // Covers a press that mouseDown() ignored and a hold that cancelHold() has already ended:
    // neither may report a release.
    if (! mutateHeld)
        return;

    // Wherever the pointer is let go, the hold mutates.
    if (! mutationFired)
        fireMutation();
    // The state is cleared before onMutateReleased runs, so the callback already sees the control
    // at rest. The mutation above used the charge of the last tick, so a release before the first
    // tick gives 0.18.
    stopTimer();
    mutateHeld = false;
    mutationFired = false;
    charge = 0.0f;
    repaint();
    if (onMutateReleased)
        onMutateReleased();
}

void MutateControlComponent::fireMutation()
{
    // Set before the callback, so a tick or release handled while onMutate runs cannot fire a
    // second time.
    mutationFired = true;
    if (onMutate)
        onMutate (amountForCharge (charge));
}

void MutateControlComponent::timerCallback()
{
    // isShowing() is also false when a parent is hidden, a case in which visibilityChanged() is
    // not called on this component.
    if (! isShowing())
    {
        cancelHold();
        return;
    }
    if (! mutateHeld)
    {
        stopTimer();
        return;
    }

    // 700 ms into the hold gives 700 / 1400 = 0.5. The limits hold the charge at 1 after the full
    // time and at 0 if the clock steps back.
    const auto newCharge = (float) juce::jlimit (0.0, 1.0, (clock() - pressStartMs) / fullChargeMilliseconds);
    if (newCharge != charge)
    {
        charge = newCharge;
        repaint();
    }
    if (charge >= 1.0f && ! mutationFired)
    {
        // Full charge fires while still held; the release then only ends the gesture.
        fireMutation();
        // mutateHeld stays true and charge stays at 1, so the meter is shown full until the button
        // is released.
        stopTimer();
    }
}

void MutateControlComponent::visibilityChanged()
{
    // The timer check catches a timer still running without a hold; with neither there is nothing
    // to cancel.
    if (! isShowing() && (mutateHeld || isTimerRunning()))
        cancelHold();
}

void MutateControlComponent::cancelHold()
{
    stopTimer();
    mutateHeld = false;
    mutationFired = false;
    charge = 0.0f;
    repaint();
}

//==============================================================================
void MutateControlComponent::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto mutateButton = getMutateButtonBounds();
    const auto resetButton = getResetButtonBounds();
    const auto mouse = getMouseXYRelative().toFloat();
    const bool over = isMouseOver();
    // RESET wins in the shared strip, as it does in mouseDown(), so the highlighted button is the
    // one a press would reach.
    const bool resetHovered = over && resetButton.contains (mouse);
    const bool mutateHovered = over && ! resetHovered && mutateButton.contains (mouse);
    const bool enabled = isEnabled();
    auto contents = contentsColour;
    if (! enabled)
        contents = contents.withAlpha (disabledContentsAlpha);

    tamzo::ui::drawTamzoActionButtonBackground (g, mutateButton, mutateHovered || mutateHeld, mutateHeld, enabled, mutateHeld, true);

    // Loaded at the first paint and shared by every instance of the control.
    static const auto heatImage = tamzo::ui::loadUiImage ("mutate-indicator.png");
    const auto y = mutateButton.getY(), h = mutateButton.getHeight();
    // A button 144 px wide has a meter of 124 px; at a charge of 0.5 the clip below lets 62 px of
    // it show.
    const auto meterWidth = juce::jmax (mutateButton.getWidth() - 20.0f, 0.0f);
    const auto meterHeight = juce::jmax (h - 18.0f, 0.0f);
    if (mutateHeld && heatImage.isValid())
    {
        // The meter fills from the left: the whole picture, clipped to the charge.
        const int filled = juce::roundToInt (charge * meterWidth);
        if (filled > 0)
        {
            // Restores the clip region at the end of this block; otherwise the lettering and RESET
            // would be cut to the meter.
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (9, juce::roundToInt (y + 5.0f), filled, juce::roundToInt (meterHeight));
            g.drawImage (heatImage, { 9.0f, y + 5.0f, meterWidth, meterHeight }, juce::RectanglePlacement::stretchToFit);
        }
    }

    const auto mutateText = textAreaOf (mutateButton);
    const auto mutateCentre = centreOf (mutateText);
    // If the picture failed to load, a hold falls through to the text of the next branch, so the
    // button is not left blank.
    if (mutateHeld && heatImage.isValid())
    {
        // Only the meter while charging.
    }
    else if (mutateHovered || mutateHeld)
    {
        g.setColour (contents);
        g.setFont (TamzoFonts::regular (11.5f));
        g.drawText ("HOLD FOR MORE", mutateText, juce::Justification::centred, false);
    }
    else
    {
        auto* icon = mutateIconDrawable();
        auto* word = mutateWordDrawable();
        auto* drum = drumLabelDrawable (drumLabel);
        const auto iconWidth = widthAtHeight (icon, iconHeight);
        const auto wordWidth = widthAtHeight (word, labelHeight);
        const auto drumWidth = widthAtHeight (drum, labelHeight);
        const auto total = iconWidth + (iconWidth > 0.0f ? partGap : 0.0f) + wordWidth
                           + (drumWidth > 0.0f && wordWidth > 0.0f ? partGap : 0.0f) + drumWidth;
        const auto cx = (float) mutateCentre.x, cy = (float) mutateCentre.y;
        // The parts are laid out as one centred run from here. A part without a drawing has width
        // 0 and takes no gap, so the rest stays centred.
        auto x = cx - total / 2.0f;
        if (iconWidth > 0.0f)
        {
            drawSvg (g, icon, { x, cy - iconHeight / 2.0f, iconWidth, iconHeight }, contents);
            x += iconWidth + partGap;
        }
        if (wordWidth > 0.0f)
        {
            drawSvg (g, word, { x, cy - labelHeight / 2.0f, wordWidth, labelHeight }, contents);
            x += wordWidth + (drumWidth > 0.0f ? partGap : 0.0f);
        }
        if (drumWidth > 0.0f)
            drawSvg (g, drum, { x, cy - labelHeight / 2.0f, drumWidth, labelHeight }, contents);
    }

    // Drawn after MUTATE, so RESET's background lies on top in the 4 px both cover.
    tamzo::ui::drawTamzoActionButtonBackground (g, resetButton, resetHovered, resetHeld, enabled, false, false);
    auto* resetLabel = resetLabelDrawable();
    const auto resetWidth = widthAtHeight (resetLabel, labelHeight);
    if (resetWidth > 0.0f)
    {
        const auto centre = centreOf (textAreaOf (resetButton));
        drawSvg (g, resetLabel, { (float) centre.x - resetWidth / 2.0f, (float) centre.y - labelHeight / 2.0f, resetWidth, labelHeight },
                 contents);
    }
}
