/*
 * Draws and lays out the strip of preset names: a patch field with previous and next arrows, then
 * three joined buttons for kit, drum and sequence. A name is split around its type word by
 * formatPresetNameWithType, measured and shortened by layoutPresetNameParts, and painted with the
 * type word in its own colour. The buttons cache the split parts and refresh them in their
 * setters, while clicks travel from the fields through the strip's callbacks to its owner. The
 * type words shown depend on the selected drum and on whether the referenced assets are ready.
 */
#include "ui/browser/PresetBrowserStripComponent.h"

#include "library/PresetDocuments.h"
#include "ui/browser/BrowserStyle.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

#include <cmath>
#include <cwctype>

namespace
{
const juce::Colour fieldFill { 0xff111113 };
const juce::Colour nameColour { 0xffadadac };
const juce::Colour nameTokenColour { 0xff279382 };
const juce::Colour dividerColour { 0xff262628 };
const juce::Colour arrowBoxIdle { 0xff2c2c2c };
const juce::Colour arrowBoxHover { 0xff343435 };
const juce::Colour arrowBoxPressed { 0xff242426 };
const juce::Colour chevronColour { 0xff353535 };

juce::Font nameFont() { return TamzoFonts::regular (11.0f); }

// Pressed wins over hovered: the opacity is about 86% when down, 76% when highlighted and 65% at
// rest.
juce::uint8 fieldAlpha (bool down, bool highlighted) { return down ? 0xdb : (highlighted ? 0xc2 : 0xa6); }

float iconOpacity (const juce::Component& c) { return c.isEnabled() ? 0.95f : 0.35f; }

// `end` is exclusive, and both positions index the text that was split, so a caller can cut out
// what lies before and after a word.
struct TokenSpan
{
    int start = 0, end = 0;
    juce::String text;
};

// Anything that is not a letter or digit separates words and is dropped. "TIGHT-KICK 2" gives
// TIGHT at 0 to 5, KICK at 6 to 10 and 2 at 11 to 12.
std::vector<TokenSpan> splitWords (const juce::String& text)
{
    std::vector<TokenSpan> words;
    const int length = text.length();
    int i = 0;
    while (i < length)
    {
        if (! std::iswalnum ((wint_t) text[i]))
        {
            ++i;
            continue;
        }
        const int start = i;
        while (i < length && std::iswalnum ((wint_t) text[i]))
            ++i;
        words.push_back ({ start, i, text.substring (start, i) });
    }
    return words;
}

void drawSegments (juce::Graphics& g, const std::vector<tamzo::ui::PresetNameSegment>& segments,
                   juce::Colour textColour, juce::Colour tokenColour)
{
    for (const auto& segment : segments)
    {
        g.setColour (segment.isToken ? tokenColour : textColour);
        // No ellipsis is asked for here, because the layout has already shortened the text to its
        // bounds.
        g.drawText (segment.text, segment.bounds, juce::Justification::centredLeft, false);
    }
}

void drawPresetNameParts (juce::Graphics& g, const juce::Font& font, const tamzo::ui::PresetNameParts& parts,
                          juce::Rectangle<int> area, juce::Colour textColour, juce::Colour tokenColour)
{
    g.setFont (font);
    // Without a token the whole name is in the prefix and the suffix is empty, so one fitted line
    // is enough.
    if (parts.token.isEmpty())
    {
        g.setColour (textColour);
        g.drawFittedText (parts.prefix, area, juce::Justification::centredLeft, 1);
        return;
    }
    drawSegments (g, tamzo::ui::layoutPresetNameParts (font, parts, area), textColour, tokenColour);
}

void drawIcon (juce::Graphics& g, juce::Drawable* icon, juce::Rectangle<float> area, float opacity)
{
    if (icon != nullptr)
        icon->drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
}
} // namespace

namespace tamzo::ui
{
// Looks for the token as a run of whole words and takes the first match. "Deep Kick 2" with "kick"
// gives DEEP, KICK and 2, whereas "Kicker" does not match. Separators are ignored in the
// comparison and the token's own spelling is returned, so "TIGHT OPEN-HAT" with "OPEN HAT" gives
// TIGHT and OPEN HAT.
PresetNameParts formatPresetNameWithType (juce::String name, juce::String token, bool showTokenWhenUnmatched)
{
    const auto base = name.trim().toUpperCase();
    const auto tok = token.trim().toUpperCase();
    // "-" is what the fields show for no name, so it never gets a type word, even when unmatched
    // tokens are to be shown.
    if (tok.isEmpty() || base == "-")
        return { base, {}, {} };

    const auto baseWords = splitWords (base);
    const auto tokenWords = splitWords (tok);
    const auto count = tokenWords.size();

    // A token made only of punctuation has no words. It would match everywhere, so it is sent to
    // the unmatched case instead.
    if (count > 0 && count <= baseWords.size())
    {
        for (size_t i = 0; i + count <= baseWords.size(); ++i)
        {
            bool matches = true;
            for (size_t k = 0; k < count && matches; ++k)
                matches = baseWords[i + k].text.equalsIgnoreCase (tokenWords[k].text);
            if (matches)
                return { base.substring (0, baseWords[i].start).trimEnd(), tok,
                         base.substring (baseWords[i + count - 1].end).trimStart() };
        }
    }
    // With the flag set, "WARM" and "KIT" read as WARM KIT; without it the name stands alone.
    return { base, showTokenWhenUnmatched ? tok : juce::String(), {} };
}

std::vector<PresetNameSegment> layoutPresetNameParts (const juce::Font& font, const PresetNameParts& parts,
                                                      juce::Rectangle<int> area)
{
    const auto width = [&font] (const juce::String& text) { return presetTextWidth (font, text); };
    const int spaceWidth = width (" ");
    const int spaces = (parts.prefix.isNotEmpty() ? 1 : 0) + (parts.suffix.isNotEmpty() ? 1 : 0);
    // The token is given its full width first, and the name parts share what is left. In an area
    // of 100 with a token of 30 and two spaces of 4, they get 62.
    const int available = juce::jmax (area.getWidth() - width (parts.token) - spaces * spaceWidth, 0);
    const int prefixWidth = width (parts.prefix), suffixWidth = width (parts.suffix);

    auto prefix = parts.prefix, suffix = parts.suffix;
    if (prefixWidth + suffixWidth > available)
    {
        // The room is shared in proportion to the natural widths: with 62 available, a prefix of
        // 60 and a suffix of 40 give the prefix 37. The divisor cannot be zero, as the sum exceeds
        // an `available` of at least 0.
        const int prefixBudget = suffix.isEmpty()
                                     ? available
                                     : (int) std::lround ((double) available * prefixWidth
                                                          / (double) (prefixWidth + suffixWidth));
        prefix = truncatePresetBaseToFit (font, prefix, prefixBudget);
        // Uses the width of the prefix as cut, not its budget, so pixels the cut left over go to
        // the suffix. A prefix cut to 35 leaves 27 of the 62.
        suffix = truncatePresetBaseToFit (font, suffix, juce::jmax (available - width (prefix), 0));
    }

    std::vector<PresetNameSegment> segments;
    int x = area.getX(), remaining = area.getWidth();
    // Each segment is limited to the remaining width, so nothing extends past the right edge of
    // the area, and a segment with no room is left out.
    const auto place = [&] (const juce::String& text, bool isToken)
    {
        const int w = juce::jmin (width (text), remaining);
        if (w <= 0)
            return;
        segments.push_back ({ text, { x, area.getY(), w, area.getHeight() }, isToken });
        x += w;
        remaining -= w;
    };
    const auto gap = [&]
    {
        const int w = juce::jmin (spaceWidth, remaining);
        x += w;
        remaining -= w;
    };

    place (prefix, false);
    // Tests the shortened text, so a prefix cut down to nothing leaves no gap before the token.
    if (prefix.isNotEmpty())
        gap();
    place (parts.token, true);
    if (suffix.isNotEmpty())
    {
        gap();
        place (suffix, false);
    }
    return segments;
}
} // namespace tamzo::ui

//==============================================================================
PatchBrowserFieldComponent::PatchBrowserFieldComponent()
    : previousIcon (tamzo::ui::loadSvgDrawable ("prev.svg")), nextIcon (tamzo::ui::loadSvgDrawable ("next.svg"))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PatchBrowserFieldComponent::~PatchBrowserFieldComponent() = default;

void PatchBrowserFieldComponent::setPatchName (juce::String newName)
{
    newName = newName.trim();
    patchName = newName.isEmpty() ? juce::String ("-") : newName.toUpperCase();
    repaint();
}

// With a width of 208 and an arrowSize of 20, this box spans 172 to 188 and the next one 190 to
// 206, leaving 2 pixels between them and at the right edge.
juce::Rectangle<int> PatchBrowserFieldComponent::getPreviousBox() const
{
    const int s = arrowSize();
    return { getWidth() - 2 * s + 4, 2, s - 4, s - 4 };
}

juce::Rectangle<int> PatchBrowserFieldComponent::getNextBox() const
{
    const int s = arrowSize();
    return { getWidth() - s + 2, 2, s - 4, s - 4 };
}

// Repeats the edges of getPreviousBox and getNextBox, so a change to either box must be made here
// too. Right and bottom edges are exclusive, and the pixels around and between the arrows count as
// the name.
int PatchBrowserFieldComponent::partAt (juce::Point<int> p) const
{
    const int w = getWidth(), s = arrowSize();
    const bool inArrowRow = p.y >= 2 && p.y < s - 2;
    if (inArrowRow && p.x >= w - 2 * s + 4 && p.x < w - s)
        return previousArrow;
    if (inArrowRow && p.x >= w - s + 2 && p.x < w - 2)
        return nextArrow;
    return getLocalBounds().contains (p) ? name : none;
}

void PatchBrowserFieldComponent::mouseMove (const juce::MouseEvent& event)
{
    const int part = partAt (event.getPosition());
    // Repaints only when the pointer crosses into another part, not on every move.
    if (part != hoveredPart)
    {
        hoveredPart = part;
        repaint();
    }
}

void PatchBrowserFieldComponent::mouseExit (const juce::MouseEvent&)
{
    hoveredPart = none;
    pressedPart = none;
    repaint();
}

void PatchBrowserFieldComponent::mouseDown (const juce::MouseEvent& event)
{
    pressedPart = partAt (event.getPosition());
    repaint();
}

void PatchBrowserFieldComponent::mouseUp (const juce::MouseEvent& event)
{
    const int part = partAt (event.getPosition());
    const int wasPressed = pressedPart;
    // The state is settled and the repaint requested before the callback, which may run arbitrary
    // code.
    pressedPart = none;
    hoveredPart = part;
    repaint();

    // A click needs press and release on the same part; pressing an arrow and sliding onto the
    // name does nothing.
    if (wasPressed != part)
        return;
    // The chain falls through to onNextClicked for `none` as well, so the test below is what keeps
    // a release outside the field from stepping on.
    const auto& callback = part == name ? onNameClicked : part == previousArrow ? onPreviousClicked : onNextClicked;
    if (part != none && callback)
        callback();
}

void PatchBrowserFieldComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight(), s = arrowSize();

    // Only the name part changes this shade. The fill covers the whole field, and the arrows are
    // painted over it with shades of their own.
    g.setColour (fieldFill.withAlpha (fieldAlpha (pressedPart == name, hoveredPart == name)));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    // The text starts at 12 and stops short of the arrows: at width 208 and arrowSize 20 it is 156
    // wide and ends at 168, 4 pixels before the first box. The limits keep the width from going
    // negative in a narrow field.
    tamzo::ui::drawPresetNameWithTypeToken (g, nameFont(), patchName.toUpperCase(), "PATCH",
                                            { 12, 0, juce::jmax (juce::jmax (w - 12, 0) - 2 * s, 0), h }, nameColour,
                                            nameTokenColour);

    const auto drawArrow = [&] (juce::Rectangle<int> box, int part, juce::Drawable* icon)
    {
        g.setColour (pressedPart == part ? arrowBoxPressed : (hoveredPart == part ? arrowBoxHover : arrowBoxIdle));
        g.fillRoundedRectangle (box.toFloat(), 2.0f);
        drawIcon (g, icon, box.toFloat().withSizeKeepingCentre (10.0f, 10.0f), iconOpacity (*this));
    };
    drawArrow (getPreviousBox(), previousArrow, previousIcon.get());
    drawArrow (getNextBox(), nextArrow, nextIcon.get());
}

//==============================================================================
BrowserFieldButton::BrowserFieldButton (juce::String buttonName, Affordance a)
    : juce::Button (buttonName), affordance (a)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BrowserFieldButton::~BrowserFieldButton() = default;

// Must run after any change to the text, the token or the flag, since painting uses only these
// cached parts.
void BrowserFieldButton::updateParts()
{
    const auto parts = tamzo::ui::formatPresetNameWithType (displayText, presetTypeToken, showTokenWhenUnmatched);
    namePrefix = parts.prefix;
    tokenPart = parts.token;
    nameSuffix = parts.suffix;
}

void BrowserFieldButton::setDisplayText (juce::String newText)
{
    newText = newText.trim();
    displayText = newText.isEmpty() ? juce::String ("-") : newText.toUpperCase();
    updateParts();
    repaint();
}

void BrowserFieldButton::setPresetTypeToken (juce::String token, bool showWhenUnmatched)
{
    token = token.trim().toUpperCase();
    // Compared after trimming and upper-casing, so "Kick" and "KICK" count as the same token and
    // cause no repaint.
    if (token == presetTypeToken && showWhenUnmatched == showTokenWhenUnmatched)
        return;
    presetTypeToken = token;
    showTokenWhenUnmatched = showWhenUnmatched;
    updateParts();
    repaint();
}

void BrowserFieldButton::setSegmentPosition (int position)
{
    if (position == segmentPosition)
        return;
    segmentPosition = position;
    repaint();
}

juce::Rectangle<int> BrowserFieldButton::getTextArea() const
{
    const int inner = juce::jmax (getWidth() - 20, 0);
    // Leaves 10 pixels on each side and up to 18 for the chevron, whether or not one is drawn. At
    // width 158 the text runs from 10 to 130 and the chevron from 138 to 150.
    return { 10, 2, inner - juce::jmin (18, inner), juce::jmax (getHeight() - 4, 0) };
}

void BrowserFieldButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Loaded at the first paint and shared by all buttons. Only parts of the icon in exactly
    // nameColour are recoloured.
    static std::unique_ptr<juce::Drawable> chevronIcon = []
    {
        auto icon = tamzo::ui::loadSvgDrawable ("chevron-down.svg");
        if (icon != nullptr)
            icon->replaceColour (nameColour, chevronColour);
        return icon;
    }();

    const int w = getWidth(), h = getHeight();
    // Position 1 is the left end of a joined group, 2 the middle and 3 the right end. Any other
    // value means a button standing alone, with all four corners rounded.
    const bool left = segmentPosition < 1 || segmentPosition > 3 || segmentPosition == 1;
    const bool right = segmentPosition < 1 || segmentPosition > 3 || segmentPosition == 3;

    juce::Path background;
    background.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 2.0f, 2.0f, left, right, left, right);
    g.setColour (fieldFill.withAlpha (fieldAlpha (down, highlighted)));
    g.fillPath (background);

    // Each joined button after the first draws the divider on its own left edge, so a boundary
    // gets one line and not two.
    if ((segmentPosition == 2 || segmentPosition == 3) && h > 0)
    {
        g.setColour (dividerColour);
        g.fillRect (0, 0, 1, h);
    }

    drawPresetNameParts (g, nameFont(), getNameParts(), getTextArea(), nameColour, nameTokenColour);

    if (affordance != Affordance::chevron)
        return;
    const int cx = w - 14, cy = h / 2;
    if (chevronIcon != nullptr)
    {
        drawIcon (g, chevronIcon.get(), juce::Rectangle<int> (cx - 6, cy - 4, 12, 8).toFloat(), iconOpacity (*this));
        return;
    }
    // Drawn by hand when the icon could not be loaded, about the same centre and with a similar
    // dimming when disabled.
    juce::Path chevron;
    chevron.startNewSubPath ((float) cx - 5.0f, (float) cy - 2.0f);
    chevron.lineTo ((float) cx, (float) cy + 3.0f);
    chevron.lineTo ((float) cx + 5.0f, (float) cy - 2.0f);
    g.setColour (chevronColour.withAlpha ((juce::uint8) (isEnabled() ? 0xeb : 0x59)));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
PresetBrowserStripComponent::PresetBrowserStripComponent()
{
    patchField.setPatchName ("-");
    // The strip's callback is looked up at click time, so the owner may set or replace it after
    // construction, or leave it empty.
    patchField.onNameClicked = [this] { if (onPatchNameClicked) onPatchNameClicked(); };
    patchField.onPreviousClicked = [this] { if (onPreviousPatchClicked) onPreviousPatchClicked(); };
    patchField.onNextClicked = [this] { if (onNextPatchClicked) onNextPatchClicked(); };

    int position = 1;
    // The order of this list gives the positions 1 to 3 and must match the order in resized(), or
    // the rounded ends and dividers fall in the wrong places.
    for (auto* field : { &kitField, &drumPresetField, &sequenceField })
    {
        field->setDisplayText ("-");
        field->setSegmentPosition (position++);
    }
    kitField.setPresetTypeToken ("KIT", true);
    drumPresetField.setPresetTypeToken ("Kick", true);
    sequenceField.setPresetTypeToken ("SEQUENCE", true);

    addAndMakeVisible (patchField);
    addAndMakeVisible (kitField);
    addAndMakeVisible (drumPresetField);
    addAndMakeVisible (sequenceField);

    kitField.onClick = [this] { if (onKitClicked) onKitClicked(); };
    drumPresetField.onClick = [this] { if (onDrumPresetClicked) onDrumPresetClicked(); };
    sequenceField.onClick = [this] { if (onSequenceClicked) onSequenceClicked(); };
}

PresetBrowserStripComponent::~PresetBrowserStripComponent() = default;

juce::String PresetBrowserStripComponent::drumToken() const
{
    return tamzo::presets::laneDisplayName (selectedDrumIndex).toUpperCase();
}

void PresetBrowserStripComponent::setSelectedDrumIndex (int index)
{
    // Indices 0 to 8 are kept; anything else, such as -1 or 9, becomes 8.
    selectedDrumIndex = juce::isPositiveAndBelow (index, 9) ? index : 8;
    // While the assets are not ready only the index is remembered, and
    // setReferencedAssetsReady(true) later turns it into the token.
    if (referencedAssetsReady)
        drumPresetField.setPresetTypeToken (drumToken(), true);
    else
        drumPresetField.setPresetTypeToken ({}, false);
}

void PresetBrowserStripComponent::setReferencedAssetsReady (bool ready)
{
    referencedAssetsReady = ready;
    // An empty token also stops a type word inside the name from being coloured, so an unready
    // field shows its name in one colour.
    kitField.setPresetTypeToken (ready ? "KIT" : "", ready);
    drumPresetField.setPresetTypeToken (ready ? drumToken() : juce::String(), ready);
    sequenceField.setPresetTypeToken (ready ? "SEQUENCE" : "", ready);
}

void PresetBrowserStripComponent::resized()
{
    const int w = getWidth();
    int patchWidth, fieldWidth, sequenceWidth;
    if (w >= 690)
    {
        // At 690 the widths are 208, 158, 158 and 158 plus 8 for the gaps. Extra width is split
        // four ways and the sequence field takes the remainder: at 703, e is 3, giving 211, 161,
        // 161 and 162.
        const int e = (w - 690) / 4;
        patchWidth = 208 + e;
        fieldWidth = 158 + e;
        sequenceWidth = w - 3 * e - 532;
    }
    else
    {
        // Each field shrinks only to its minimum, so the sum can exceed the strip. At 650 it is
        // 204 + 148 + 148 + 146 + 8 = 654, and place() then cuts the sequence field to 142.
        const int d = (690 - w) / 4;
        patchWidth = juce::jmax (208 - d, 204);
        fieldWidth = juce::jmax (158 - d, 146);
        sequenceWidth = juce::jmax (w - patchWidth - 2 * fieldWidth - 8, 146);
    }

    // Centres the 20-pixel row; a strip lower than that puts it at 0 rather than above the top
    // edge.
    const int y = (juce::jmax (getHeight(), 20) - 20) / 2;
    int x = 0, remaining = w;
    // Takes no more than is left, so on a very narrow strip the later fields shrink to zero width
    // instead of running over the edge.
    const auto place = [&] (juce::Component& c, int width)
    {
        const int taken = juce::jmin (width, remaining);
        c.setBounds (x, y, taken, 20);
        x += taken;
        remaining -= taken;
    };
    const auto gap = [&] (int width)
    {
        const int taken = juce::jmin (width, remaining);
        x += taken;
        remaining -= taken;
    };

    place (patchField, patchWidth);
    gap (6);
    place (kitField, fieldWidth);
    gap (1);
    place (drumPresetField, fieldWidth);
    gap (1);
    place (sequenceField, sequenceWidth);
}
