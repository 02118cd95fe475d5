/*
 * Builds the embedded fonts on demand and measures text with them. The four weight getters go
 * through typefaceOf, which has loadedWeights create what is needed and pickWeight choose from it;
 * regular and semiBold then add the height. The weights sit in a function-local static array that
 * has no lock around its changes.
 */
#include "ui/kit/TamzoFonts.h"

#include "ui/kit/UiAssets.h"

namespace
{
juce::Typeface::Ptr makeTypeface (const char* resourceName)
{
    int size = 0;
    auto* data = tamzo::ui::getTamzoFontResourceData (resourceName, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// Each weight is made at its first request and never retried.
const TamzoFonts::Weights& loadedWeights (int upTo)
{
    static TamzoFonts::Weights weights;
    static bool made[4] = {};
    static constexpr const char* resources[] = { "MontserratRegular_ttf", "MontserratMedium_ttf",
                                                 "MontserratSemiBold_ttf", "MontserratBold_ttf" };
    // Going downwards ends at the first weight that exists, so a lighter font is parsed only after
    // the heavier ones failed: asked for Bold and with Bold made, the loop leaves the other three
    // alone.
    for (int i = upTo; i >= 0; --i)
    {
        // A null entry can mean not tried yet or failed; the flag tells the two apart.
        if (! made[i])
        {
            weights[(size_t) i] = makeTypeface (resources[i]);
            made[i] = true;
        }
        if (weights[(size_t) i] != nullptr)
            break;
    }
    return weights;
}

juce::Typeface::Ptr typefaceOf (TamzoFonts::Weight weight)
{
    return TamzoFonts::pickWeight (loadedWeights (weight), weight);
}
} // namespace

juce::Typeface::Ptr TamzoFonts::pickWeight (const Weights& weights, Weight asked)
{
    for (int i = asked; i >= 0; --i)
        if (weights[(size_t) i] != nullptr)
            return weights[(size_t) i];
    return nullptr;
}

juce::Typeface::Ptr TamzoFonts::montserratRegularTypeface() { return typefaceOf (regularWeight); }
juce::Typeface::Ptr TamzoFonts::montserratMediumTypeface() { return typefaceOf (mediumWeight); }
juce::Typeface::Ptr TamzoFonts::montserratSemiBoldTypeface() { return typefaceOf (semiBoldWeight); }
juce::Typeface::Ptr TamzoFonts::montserratBoldTypeface() { return typefaceOf (boldWeight); }

juce::Font TamzoFonts::fontFromTypeface (juce::Typeface::Ptr typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);
    return juce::Font (typeface).withHeight (height);
}

juce::Font TamzoFonts::regular (float height) { return fontFromTypeface (montserratRegularTypeface(), height); }
juce::Font TamzoFonts::semiBold (float height) { return fontFromTypeface (montserratSemiBoldTypeface(), height); }

namespace tamzo::ui
{
int measureTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    juce::GlyphArrangement glyphs;
    // The huge width limit keeps the line from being cut short with an ellipsis, and the true
    // passed to getBoundingBox counts white space, so trailing blanks add to the width.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, true);
    return juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace tamzo::ui
