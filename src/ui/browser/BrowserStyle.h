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

// Width of the text set on one line, its spaces included, rounded up to a whole pixel: what library
// names are fitted by.
int presetTextWidth (const juce::Font& font, const juce::String& text);

// The text cut to fit `maxWidth` with "..." at its end; empty when not even "..." fits.
juce::String truncatePresetBaseToFit (const juce::Font& font, juce::String text, int maxWidth);

// A library name, upper-cased, followed by its type token in the token colour ("KICK 2 KIT"): a name
// that already ends with the token shows it once, and the name gives way to the token.
void drawPresetNameWithTypeToken (juce::Graphics& g, const juce::Font& font, juce::String name, juce::String token,
                                  juce::Rectangle<int> area, juce::Colour textColour, juce::Colour tokenColour);
} // namespace tamzo::ui
