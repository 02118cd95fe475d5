#pragma once

#include <juce_core/juce_core.h>

namespace tamzo::plist
{
// Parses an XML property list into vars: dict -> DynamicObject, array -> Array,
// integer -> int64, real -> double, true/false -> bool, string -> String, data -> MemoryBlock,
// date -> String. Returns a void var when the text is not a property list.
juce::var parse (const juce::String& text);
} // namespace tamzo::plist
