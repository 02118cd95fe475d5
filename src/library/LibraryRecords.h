#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class TamzoPresetManager;

// The records the library keeps of its own between starts (what a scan or a migration already
// learned), so that a start costs what changed since the last one. Losing one costs only work.
namespace tamzo::presets
{
// Where the library keeps a record of its own: beside the product's "Presets" folder, where no
// listing of the library looks.
juce::File libraryRecordFile (const TamzoPresetManager& manager, const juce::String& name);

// The bytes of a record the library kept: a regular file of its own (not a link, folder or device)
// no larger than `largest`. Nothing otherwise, and nothing when it cannot be read.
std::optional<juce::MemoryBlock> readLibraryRecord (const juce::File& file, juce::int64 largest);

// Puts a record in place whole, with the verified write. A link standing in its place is taken away
// first, never written through: the record is the program's, the file behind a link may not be. For
// the same reason it gets the mode a new file gets, never the one of the record it replaces (one
// the program cannot read would be read at no start again). A record that cannot be written costs
// only work at the next start, so false is all a caller hears.
bool writeLibraryRecord (const juce::File& file, const void* data, size_t size);
} // namespace tamzo::presets
