#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace tamzo::factory
{
// Where the factory list finds its documents: the bytes of the embedded file of exactly this
// name and their count, or null and 0. The program passes BinaryData::getNamedResource.
using DocumentLookup = std::function<const char* (const char* fileName, int& sizeInBytes)>;

// The slug of `name`, made unique among the names already counted in `seen`: the second use of
// a slug gets "-2", the third "-3".
juce::String makeUniqueContentId (const juce::String& name, std::map<juce::String, int>& seen);
} // namespace tamzo::factory
