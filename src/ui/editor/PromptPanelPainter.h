#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tamzo::ui
{
// The panel of the in-window prompts: a soft four-step drop shadow (alphas from the tightest ring
// outwards), the dark background texture clipped to a 3 px rounded rectangle and a 1 px outline.
void paintPromptPanel (juce::Graphics& g, juce::Rectangle<int> panel, const std::array<juce::uint8, 4>& shadowAlphas);

// Escape with no modifier: the key that closes a prompt without an answer.
bool isPlainEscape (const juce::KeyPress& key);
} // namespace tamzo::ui
