#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// The preset browser's shared look: its alert and its flat text buttons, also used by the texture
// browser and the exports.
namespace tamzo::ui
{
// Shows a non-blocking alert with the title and message upper-cased; the message loses leading lines
// that only repeat the title. Returns at once.
void showTamzoMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

// The title and message such an alert shows.
std::pair<juce::String, juce::String> tamzoMessageBoxTexts (const juce::String& title, const juce::String& message);

// One small flat text button: a light face with dark text when filled, dark with grey text otherwise,
// brighter when hovered; with a play (or, for "STOP", a square) glyph before the text when asked.
void drawBrowserStyleActionButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                                   bool filled, bool withPlayIcon, bool hovered);
} // namespace tamzo::ui
