/*
 * Paints the frame the in-window prompts share and tests for the key that closes them, keeping no
 * state between calls.
 */
#include "ui/editor/PromptPanelPainter.h"

#include "ui/kit/SharedPainters.h"

namespace tamzo::ui
{
void paintPromptPanel (juce::Graphics& g, juce::Rectangle<int> panel, const std::array<juce::uint8, 4>& shadowAlphas)
{
    constexpr float cornerRadius = 3.0f;
    const auto area = panel.toFloat();
    const float px = area.getX(), py = area.getY(), pw = area.getWidth(), ph = area.getHeight();

    // Rings relative to the panel, tightest first: offset x, offset y, growth of width and height, radius.
    constexpr struct
    {
        float dx, dy, grow, radius;
    } rings[] = { { 0.0f, 1.0f, 0.0f, 3.0f }, { -1.5f, -0.5f, 3.0f, 3.25f }, { -3.0f, -2.0f, 6.0f, 3.5f }, { -4.5f, -3.5f, 9.0f, 3.75f } };
    // Keeps rings[i] in range below: the build fails if the rings and the alphas differ in number.
    static_assert (std::size (rings) == std::tuple_size<std::array<juce::uint8, 4>>::value);

    for (size_t i = 0; i < shadowAlphas.size(); ++i)
    {
        const auto& ring = rings[i];
        g.setColour (juce::Colours::black.withAlpha (shadowAlphas[i]));
        // For a 100 by 50 panel at 6, 6 the third ring starts at 3, 4 and measures 106 by 56. It
        // shows 3 px on either side, 2 above and 4 below, so the shadow leans downwards.
        g.fillRoundedRectangle ({ px + ring.dx, py + ring.dy, juce::jmax (0.0f, pw + ring.grow), juce::jmax (0.0f, ph + ring.grow) },
                                ring.radius);
    }

    juce::Path shape;
    shape.addRoundedRectangle (area, cornerRadius);
    {
        // Ends the clip before the outline is drawn; the stroke is centred on the same path and
        // would lose its outer half.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        fillWithBackgroundTexture (g, panel, juce::Colour (0xf018181a), cornerRadius);
    }
    g.setColour (juce::Colour (0xff2f2f2c));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

bool isPlainEscape (const juce::KeyPress& key)
{
    // Command is the same flag as Ctrl except on Apple systems, where it is a key of its own, so
    // both are tested.
    const auto modifiers = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown()
           && ! modifiers.isAltDown() && ! modifiers.isCommandDown();
}
} // namespace tamzo::ui
