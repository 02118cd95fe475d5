#pragma once

#include "processor/PluginProcessor.h"

#include <string>

namespace tamzo::test
{
// Runs outside bytes through every road by which a state document reaches the processor: as
// the text of a preset file (text, tree, reader, content hash) and as a host blob. Returns a
// description of the first broken rule, or an empty string. Must never crash or hang.
// `alsoSave` saves the restored state as a blob and reads it back, which takes far longer
// than the rest.
std::string exerciseStateInput (PLOVEKAudioProcessor& processor, const void* data, size_t size, bool alsoSave);

// The same bytes wrapped as the text of a well-formed host blob header.
std::string wrapAsStateBlob (const void* data, size_t size);
} // namespace tamzo::test
