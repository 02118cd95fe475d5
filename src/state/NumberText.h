#pragma once

#include <juce_core/juce_core.h>

// Numbers written as text in files from outside (preset documents, host blobs, host presets, the
// settings file). The framework's own readers overflow an int on a long exponent or a long run of
// digits and then give any value at all; these give the framework's value for every number it
// reads soundly and the nearest value for every other, whatever the length of the text.
namespace tamzo::state
{
// Reads a number at `text` exactly as the framework's double reader does (white space first, an
// optional sign, "nan" and "inf", at most 18 significant digits, an optional exponent) and leaves
// `text` where that reader would. A number beyond the range of a double reads as the nearest one
// would: infinity or zero, with its sign, however long its digits or its exponent.
double readDouble (juce::String::CharPointerType& text) noexcept;

// The whole text as the framework's String::getDoubleValue reads it, with the bound above.
double textToDouble (const juce::String& text) noexcept;

// A leading integer, as the framework's String::getIntValue / getLargeIntValue read it (white
// space, an optional '-' or '+', digits up to the first other character), except that a value
// beyond the type's range saturates instead of wrapping.
int textToInt (const juce::String& text) noexcept;
juce::int64 textToInt64 (const juce::String& text) noexcept;

// A property value as the framework's var converts it, with the readers above for text: strings
// are read by them, out-of-range or NaN doubles saturate (NaN gives 0 as an int), and a boolean
// written as an integer is true whenever the integer is not zero, however large.
double varToDouble (const juce::var& value) noexcept;
int varToInt (const juce::var& value) noexcept;
bool varToBool (const juce::var& value) noexcept;
} // namespace tamzo::state
