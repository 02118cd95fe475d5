/*
 * Draws the header logo, reports clicks on it and plays a short glitch over it. triggerGlitch
 * starts a timer whose ticks make new random slices and repaint until the time is up, while paint
 * redraws the logo shifted within each slice. Image buffering is off during the glitch, when the
 * picture changes with every tick, and endGlitch turns it on again. paint also sets the
 * logoHitArea that mouseDown tests, so clicks follow the last painted layout.
 */
#include "ui/kit/HeaderComponent.h"

#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"

namespace
{
const std::array<juce::Colour, 4>& accentColours()
{
    static const std::array<juce::Colour, 4> colours { juce::Colour (0xff00f0ff), juce::Colour (0xffff3048),
                                                       juce::Colour (0xffffd84d), juce::Colour (0xff2fe6a6) };
    return colours;
}

// Nearest whole number, halves to the even neighbour.
int roundHalfEven (float v) { return (int) std::nearbyint (v); }
} // namespace

HeaderComponent::HeaderComponent() : logo (tamzo::ui::loadSvgDrawable ("tamzo-logo-3.svg"))
{
    setBufferedToImage (true);
}

HeaderComponent::~HeaderComponent() = default;

void HeaderComponent::mouseDown (const juce::MouseEvent& e)
{
    if (logoHitArea.contains (e.getPosition()) && onLogoClick)
        onLogoClick();
}

void HeaderComponent::triggerGlitch()
{
    setBufferedToImage (false);
    glitchActive = true;
    glitchStartMs = juce::Time::getMillisecondCounter();
    random.setSeedRandomly();
    generateGlitchSlices();
    repaint();
    startTimer (glitchTickMilliseconds);
}

void HeaderComponent::generateGlitchSlices()
{
    const int h = getHeight();
    const int minY = juce::jmin (h, 8), maxY = juce::jmin (h, 33);
    // Gives 5 to 7 slices, so the slices array must hold at least 7.
    sliceCount = 5 + random.nextInt (3);
    for (int i = 0; i < sliceCount; ++i)
    {
        auto& slice = slices[(size_t) i];
        const bool thick = random.nextFloat() > 0.68f;
        slice.height = thick ? 3 + random.nextInt (4) : 1 + random.nextInt (2);
        // Keeps a slice within the band: with a height of 33 or more, a slice 6 px thick gets top
        // = 28 and starts at 8 to 27, ending at 33 at the latest. The minY + 1 keeps the argument
        // of nextInt above zero in a very low header.
        const int top = juce::jmax (maxY + 1 - slice.height, minY + 1);
        slice.y = minY + random.nextInt (top - minY);
        const bool wide = random.nextFloat() > 0.84f;
        int shift = 0;
        // Draws again on 0, which would leave the slice in line with the logo. Wide shifts run
        // from -10 to 10, the others from -6 to 6.
        while (shift == 0)
            shift = wide ? -10 + random.nextInt (21) : -6 + random.nextInt (13);
        slice.xShift = (float) shift;
        slice.alpha = 0.82f + 0.18f * random.nextFloat();
        slice.accent = random.nextFloat() > 0.72f;
        slice.accentColour = accentColours()[(size_t) random.nextInt (4)];
    }
}

void HeaderComponent::endGlitch (bool repaintAfter)
{
    stopTimer();
    glitchActive = false;
    sliceCount = 0;
    setBufferedToImage (true);
    if (repaintAfter)
        repaint();
}

void HeaderComponent::timerCallback()
{
    const auto elapsed = juce::Time::getMillisecondCounter() - glitchStartMs;
    // Tested first, so a header hidden during a glitch ends it without a repaint and gets its
    // buffering back.
    if (! isShowing())
    {
        endGlitch (false);
        return;
    }
    if (! glitchActive)
    {
        stopTimer();
        return;
    }
    if (elapsed < (juce::uint32) glitchMilliseconds)
    {
        generateGlitchSlices();
        repaint();
        return;
    }
    endGlitch (true);
}

// Needs a loaded logo; paint calls it only after its null check. In a header 40 high, a 100 by 20
// drawing gets h = 18, w = 90 and y = 18 - 9 + 4 = 13.
juce::Rectangle<float> HeaderComponent::logoBounds() const
{
    const int hTop = juce::jmin (getHeight(), 36);
    const float h = (float) juce::jmin (18, hTop);
    const auto bounds = logo->getDrawableBounds();
    const float w = bounds.getHeight() > 0.0f ? h * bounds.getWidth() / bounds.getHeight() : 0.0f;
    return { 6.0f, (float) (hTop / 2) - h / 2.0f + 4.0f, w, h };
}

void HeaderComponent::paint (juce::Graphics& g)
{
    const int hTop = juce::jmin (getHeight(), 36);
    if (logo == nullptr)
    {
        logoHitArea = { -4, -2, 148, hTop + 4 };
        g.setColour (tamzo::ui::colours::labelGrey);
        g.setFont (TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 22.0f));
        g.drawFittedText ("TAMZO", { 0, 0, getWidth(), hTop }, juce::Justification::centredLeft, 1);
        return;
    }

    const auto area = logoBounds();
    // Wider than the drawing to make it easier to hit: a logo 90 by 18 at y = 13 gives an area 106
    // by 30 from -2, 7.
    logoHitArea = { -2, roundHalfEven (area.getY()) - 6, roundHalfEven (area.getWidth()) + 16,
                    roundHalfEven (area.getHeight()) + 12 };
    logo->drawWithin (g, area, juce::RectanglePlacement::centred, 0.75f);

    if (! glitchActive)
        return;
    const int bandWidth = juce::jmin (getWidth(), roundHalfEven (area.getWidth()) + 18);
    for (int i = 0; i < sliceCount; ++i)
    {
        const auto& slice = slices[(size_t) i];
        const int y0 = juce::jmax (0, slice.y), y1 = juce::jmin (getHeight(), slice.y + slice.height);
        if (y1 <= y0 || bandWidth <= 0)
            continue;
        juce::Graphics::ScopedSaveState state (g);
        // The clip is set before the shift, so the strip stays in place and only the logo moves
        // inside it. The inner state then drops the shift, and the accent fills the strip
        // unshifted.
        g.reduceClipRegion (0, y0, bandWidth, y1 - y0);
        {
            juce::Graphics::ScopedSaveState shifted (g);
            g.addTransform (juce::AffineTransform::translation (slice.xShift, 0.0f));
            logo->drawWithin (g, area, juce::RectanglePlacement::centred, slice.alpha);
        }
        if (slice.accent)
        {
            g.setColour (slice.accentColour.withAlpha ((juce::uint8) 0x33));
            g.fillRect (0, y0, bandWidth, y1 - y0);
        }
    }
}
