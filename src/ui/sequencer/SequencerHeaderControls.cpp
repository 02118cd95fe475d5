/*
 * Draws and drives three small controls: a clickable value field with a chevron, a bar-number
 * readout and a tempo stepper with an arrow at either end. The field and the stepper only call
 * their std::function members; the owner writes text, lamps and flags back and repaints. The
 * stepper turns a press into one step at once and then into timer-driven repeats, with pressedZone
 * naming the held button until release() clears it. Painting prefers SVG label drawings and falls
 * back to text where one cannot be had. The arrow drawings are loaded once and shared by the field
 * and the stepper.
 */
#include "ui/sequencer/SequencerHeaderControls.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include <memory>

using namespace tamzo::ui;

namespace
{
const juce::Colour fieldFill = juce::Colours::black.withAlpha ((juce::uint8) 0x66);
const juce::Colour hostLabel = juce::Colour (0xff9f9d9d).withAlpha ((juce::uint8) 0xb6);
const juce::Colour valueLabel = juce::Colours::white.withAlpha ((juce::uint8) 0x99);
const juce::Colour darkArrow (0xff323232);

// The chevron and the two arrows, recoloured once to the dark arrow grey and kept for the run.
struct SharedArrows
{
    std::unique_ptr<juce::Drawable> chevron, previous, next;
};

const SharedArrows& sharedArrows()
{
    static const auto* arrows = []
    {
        // Allocated once while the static is initialised and never deleted, so no drawing is
        // destroyed during static teardown at exit. A failed load leaves its pointer null, which
        // the paint methods test before drawing.
        auto* a = new SharedArrows();
        a->chevron = loadSvgDrawable ("chevron-down.svg");
        if (a->chevron != nullptr)
        {
            a->chevron->replaceColour (juce::Colour (0xffadadac), darkArrow);
            a->chevron->replaceColour (juce::Colour (0xff353535), darkArrow);
        }
        a->previous = loadSvgDrawable ("prev.svg");
        a->next = loadSvgDrawable ("next.svg");
        for (auto* arrow : { a->previous.get(), a->next.get() })
            if (arrow != nullptr)
                arrow->replaceColour (juce::Colour (0xff7f7f7f), darkArrow);
        return a;
    }();
    return *arrows;
}

juce::Font mediumFont()
{
    return TamzoFonts::fontFromTypeface (TamzoFonts::montserratMediumTypeface(), 12.0f);
}

// Width of a label drawing at a height: its aspect ratio, or the fallback width when it has no height.
float labelWidth (juce::Drawable* drawable, float height, float fallback)
{
    // The drawing must not be null. A 40 by 10 drawing at height 7 comes out 28 wide; the height
    // test keeps a drawing without extent from dividing by zero.
    const auto bounds = drawable->getDrawableBounds();
    return bounds.getHeight() > 0.0f ? height * bounds.getWidth() / bounds.getHeight() : fallback;
}

// A label drawing of that height, centred on x with its top at y.
void drawLabelCentred (juce::Graphics& g, juce::Drawable* drawable, float height, float centreX, float top, juce::Colour colour)
{
    const float w = labelWidth (drawable, height, height);
    drawTintedSvg (g, drawable, { centreX - w / 2.0f, top, w, height }, colour);
}

void fillField (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.setColour (fieldFill);
    g.fillRoundedRectangle (bounds.toFloat(), 3.0f);
}

juce::String digitsOf (const juce::String& valueText)
{
    const auto t = valueText.toUpperCase();
    // Upper-casing first lets "120 bpm" match as well, giving "120". Text without the suffix, such
    // as "HOST", gives an empty string, which tempoTextHasGlyphs() takes as no number.
    return t.endsWith (" BPM") ? t.dropLastCharacters (4).trim() : juce::String();
}
} // namespace

namespace tamzo::ui
{
bool tempoTextHasGlyphs (const juce::String& valueText)
{
    const auto number = digitsOf (valueText);
    if (number.isEmpty() || number.length() > 15 || getSvgAssetDrawable ("label-time-sig-bpm.svg") == nullptr)
        return false;
    // One unsuitable character sends the whole value to text, so "120.5 BPM" is never drawn half
    // as glyphs. The stepper's paint() relies on this check when it uses the same drawings without
    // testing them for null.
    for (auto c : number)
        if (! juce::CharacterFunctions::isDigit (c)
            || getSvgAssetDrawable ("label-time-sig-" + juce::String::charToString (c) + ".svg") == nullptr)
            return false;
    return true;
}
} // namespace tamzo::ui

//==============================================================================
void SequencerDropdownControlComponent::mouseDown (const juce::MouseEvent&)
{
    if (! isLocked && onClick)
        onClick();
}

void SequencerDropdownControlComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    fillField (g, getLocalBounds());
    // The caption area is inset 10 pixels at the sides and 2 at top and bottom, so o / 2 + 10 is
    // the middle of the field.
    const int o = juce::jmax (0, w - 20), m = juce::jmax (0, h - 4);

    if (isLocked)
    {
        if (auto* host = getSvgAssetDrawable ("label-host.svg"))
        {
            drawLabelCentred (g, host, 7.0f, (float) o / 2.0f + 10.0f, (float) m / 2.0f + 2.0f - 3.5f, hostLabel);
        }
        else
        {
            g.setColour (hostLabel);
            g.setFont (mediumFont());
            g.drawFittedText (text.toUpperCase(), { 10, 2, o, m }, juce::Justification::centred, 1);
        }
        return;
    }

    // Another 18 pixels go to the chevron, which moves the value's centre 9 pixels left of the
    // middle: in a field 100 wide the value spans 10 to 72 and the chevron box 80 to 92.
    const int valueWidth = juce::jmax (0, o - 18);
    auto* label = svgAsset.isNotEmpty() ? getSvgAssetDrawable (svgAsset) : nullptr;
    if (label != nullptr)
    {
        drawLabelCentred (g, label, 7.0f, (float) valueWidth / 2.0f + 10.0f, (float) m / 2.0f + 2.0f - 1.0f - 3.5f, valueLabel);
    }
    else
    {
        g.setColour (valueLabel);
        g.setFont (mediumFont());
        g.drawFittedText (text.toUpperCase(), { 10, 2, valueWidth, m }, juce::Justification::centred, 1);
    }

    if (auto* chevron = sharedArrows().chevron.get())
        chevron->drawWithin (g, juce::Rectangle<int> (w - 20, h / 2 - 4, 12, 8).toFloat(), juce::RectanglePlacement::centred, 0.95f);
}

//==============================================================================
void SequencerBarLightStripComponent::paint (juce::Graphics& g)
{
    if (! isActive)
        return;

    // The first lit lamp gives the number, counted from one: { false, true } shows BAR 2. With no
    // lamp lit, or no lamps at all, it stays at 1.
    int bar = 1;
    for (size_t i = 0; i < barLamps.size(); ++i)
        if (barLamps[i])
        {
            bar = (int) i + 1;
            break;
        }

    const auto font = mediumFont();
    const int w = getWidth(), h = getHeight();
    // Word and gap are cut to the strip's width so the number's width cannot go negative. If the
    // word measures 24 in a strip 40 wide, the number starts at 32 and gets 11 pixels.
    const int word = juce::jmin (w, measureTextWidth (font, "BAR"));
    const int gap = juce::jmin (5, w - word);
    g.setColour (colours::labelGrey);
    g.setFont (font);
    g.drawFittedText ("BAR", { 3, 4, word, h }, juce::Justification::centredLeft, 1);
    g.drawFittedText (juce::String (bar), { word + gap + 3, 4, w - word - gap, h }, juce::Justification::centredLeft, 1);
}

//==============================================================================
SequencerTempoControlComponent::~SequencerTempoControlComponent()
{
    stopTimer();
}

int SequencerTempoControlComponent::buttonWidth() const
{
    // Each button takes up to 30 pixels but no more than half the width, so the two never overlap:
    // 100 wide gives 30, 40 gives 20, and 1 gives none.
    return getWidth() / 2 < 1 ? 0 : juce::jmin (getWidth() / 2, 30);
}

int SequencerTempoControlComponent::zoneAt (juce::Point<int> p) const
{
    const int w = getWidth(), bw = buttonWidth();
    if (p.y < 0 || p.y >= getHeight())
        return 0;
    // Ranges are half open. At a width of 100 the left button covers 0 to 29 and the right one 70
    // to 99; 30 to 69 belongs to the value and yields 0.
    if (p.x >= 0 && p.x < bw)
        return 1;
    const int right = juce::jmax (0, w - bw);
    if (p.x >= right && p.x < right + juce::jmax (0, juce::jmin (w, bw)))
        return 2;
    return 0;
}

void SequencerTempoControlComponent::step (int zone)
{
    auto& callback = zone == 1 ? onDecrement : onIncrement;
    if (callback)
        callback();
}

// Ends a press but leaves hoverZone alone, so an arrow still under the pointer keeps its hover
// shade.
void SequencerTempoControlComponent::release()
{
    stopTimer();
    pressedZone = 0;
    repeatTicks = 0;
    repaint();
}

void SequencerTempoControlComponent::releaseForLock()
{
    release();
}

void SequencerTempoControlComponent::mouseMove (const juce::MouseEvent& e)
{
    if (isLocked)
        return;
    if (std::exchange (hoverZone, zoneAt (e.getPosition())) != hoverZone)
        repaint();
}

void SequencerTempoControlComponent::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone != 0)
    {
        hoverZone = 0;
        repaint();
    }
}

void SequencerTempoControlComponent::mouseDown (const juce::MouseEvent& e)
{
    if (isLocked)
        return;

    const int zone = zoneAt (e.getPosition());
    if (zone == 0)
    {
        release();
        return;
    }

    const int previous = pressedZone;
    pressedZone = hoverZone = zone;
    repeatTicks = 0;
    repaint();
    // A second press on the button already repeating, say with another mouse button, restarts the
    // delay but does not step again.
    if (zone != previous || ! isTimerRunning())
        step (zone);
    startTimer (repeatMilliseconds);
}

void SequencerTempoControlComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (isLocked)
        return;

    const int zone = zoneAt (e.getPosition());
    hoverZone = zone;
    if (zone == pressedZone)
    {
        repaint();
        return;
    }
    if (zone == 0)
    {
        // Dragging off a button stops its repeat; dragging onto one steps once and arms it again.
        release();
        return;
    }
    pressedZone = zone;
    repeatTicks = 0;
    repaint();
    step (zone);
    startTimer (repeatMilliseconds);
}

void SequencerTempoControlComponent::mouseUp (const juce::MouseEvent&)
{
    // Not tied to isLocked, so a press that began before the lock still ends here.
    release();
}

void SequencerTempoControlComponent::visibilityChanged()
{
    // A stepper hidden while held may get no mouse-up, and its timer would go on stepping the
    // tempo.
    if (! isShowing())
    {
        release();
        hoverZone = 0;
    }
}

void SequencerTempoControlComponent::timerCallback()
{
    if (pressedZone == 0)
        return;
    // The first repeat comes on the fourth tick, about a third of a second after the press.
    if (repeatTicks++ >= 3)
        step (pressedZone);
}

void SequencerTempoControlComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    fillField (g, getLocalBounds());

    if (isLocked)
    {
        if (auto* host = getSvgAssetDrawable ("label-host.svg"))
        {
            drawLabelCentred (g, host, 7.0f, (float) juce::jmax (0, w - 20) / 2.0f + 10.0f,
                              (float) juce::jmax (0, h - 4) / 2.0f + 2.0f - 3.5f, hostLabel);
        }
        else
        {
            g.setColour (colours::labelGrey.withAlpha ((juce::uint8) 0xb6));
            g.setFont (TamzoFonts::semiBold (12.0f));
            g.drawFittedText (valueText.toUpperCase(), { 10, 2, juce::jmax (0, w - 20), juce::jmax (0, h - 4) },
                              juce::Justification::centred, 1);
        }
        return;
    }

    const int bw = buttonWidth();
    const juce::Rectangle<int> valueArea (bw + 4, 2, juce::jmax (0, w - 2 * bw - 8), juce::jmax (0, h - 4));

    if (tempoTextHasGlyphs (valueText))
    {
        const auto number = digitsOf (valueText);
        constexpr float glyphHeight = 6.0f;
        std::vector<std::pair<juce::Drawable*, float>> row; // drawing and the gap after it
        for (int i = 0; i < number.length(); ++i)
            row.emplace_back (getSvgAssetDrawable ("label-time-sig-" + juce::String::charToString (number[i]) + ".svg"),
                              i == number.length() - 1 ? 6.0f : 2.0f);
        row.emplace_back (getSvgAssetDrawable ("label-time-sig-bpm.svg"), 0.0f);

        // The row is measured first so that it can be centred as one block. For "120" the gaps are
        // 2, 2 and 6, the wide one setting the digits off from BPM, so the total is the glyph
        // widths plus 10.
        float total = 0.0f;
        for (auto& [drawable, gap] : row)
            total += labelWidth (drawable, glyphHeight, 0.0f) + gap;

        float x = (float) valueArea.getX() + (float) valueArea.getWidth() / 2.0f - total / 2.0f;
        const float top = (float) juce::jmax (0, h - 4) / 2.0f + 2.0f - 3.0f;
        for (auto& [drawable, gap] : row)
        {
            const float glyphWidth = labelWidth (drawable, glyphHeight, 0.0f);
            drawTintedSvg (g, drawable, { x, top, glyphWidth, glyphHeight }, valueLabel);
            x += glyphWidth + gap;
        }
    }
    else
    {
        g.setColour (colours::labelGrey.withAlpha ((juce::uint8) 0xf2));
        g.setFont (mediumFont());
        g.drawFittedText (valueText.toUpperCase(), valueArea, juce::Justification::centred, 1);
    }

    const auto& arrows = sharedArrows();
    const auto opacityOf = [this] (int zone) { return pressedZone == zone ? 0.9f : (hoverZone == zone ? 0.86f : 0.78f); };
    const auto arrowBox = [] (float cx, float cy) { return juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ cx, cy }); };
    // The arrows sit 3 pixels outward of their button's centre and 1 below the middle: at 100 by
    // 24 they centre on (12, 13) and (88, 13).
    const float cy = (float) (h / 2) + 1.0f;
    if (arrows.previous != nullptr)
        arrows.previous->drawWithin (g, arrowBox ((float) bw / 2.0f - 3.0f, cy), juce::RectanglePlacement::centred, opacityOf (1));
    if (arrows.next != nullptr)
        arrows.next->drawWithin (g, arrowBox ((float) juce::jmax (0, w - bw) + (float) juce::jmax (0, juce::jmin (w, bw)) / 2.0f + 3.0f, cy),
                                 juce::RectanglePlacement::centred, opacityOf (2));
}
