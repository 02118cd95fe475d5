#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The embedded Montserrat weights as typefaces, made once and kept for the run. A weight that cannot
// be made falls back to a lighter one and finally to the default font, so a request never fails.
class TamzoFonts
{
public:
    TamzoFonts() = delete;

    static juce::Typeface::Ptr montserratRegularTypeface();
    static juce::Typeface::Ptr montserratMediumTypeface();
    static juce::Typeface::Ptr montserratSemiBoldTypeface();
    static juce::Typeface::Ptr montserratBoldTypeface();

    // With a typeface, that typeface at the height; with none, the default plain font of the height.
    static juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height);

    static juce::Font regular (float height);
    static juce::Font semiBold (float height);

    // The weights in order Regular, Medium, SemiBold, Bold, as far as each could be made.
    using Weights = std::array<juce::Typeface::Ptr, 4>;
    enum Weight { regularWeight, mediumWeight, semiBoldWeight, boldWeight };

    // The asked weight, else the first lighter one that exists (null when none does).
    static juce::Typeface::Ptr pickWeight (const Weights& weights, Weight asked);
};

namespace tamzo::ui
{
// Width in pixels of text set on one line in font, rounded to the nearest whole pixel.
int measureTextWidth (const juce::Font& font, const juce::String& text);
} // namespace tamzo::ui
