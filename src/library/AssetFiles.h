#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Putting library documents on disk whole or not at all.
namespace tamzo::presets
{
// Writes `tree` as the whole content of `file` (UTF-8 declaration, "\r\n" line ends), creating the
// folder and its missing parents first. The text goes to a temporary file beside the target and is
// then moved onto it, so a reader only ever finds the old document or the new one, and a failure
// leaves the target as it was. The message names the step that failed:
// "Could not create preset directory: ", "Could not serialise preset state.",
// "Could not write temporary preset file: " or "Could not atomically replace preset file: ".
juce::Result writeXmlAtomically (const juce::ValueTree& tree, const juce::File& file);

// The first half of writeXmlAtomically: the folder and the complete, synced temporary file, named
// in `temporary`. What is left when the program stops before the move. Its name is hidden and ends
// in no library extension, so no scan of the library takes it for a document.
juce::Result writeTemporaryXml (const juce::ValueTree& tree, const juce::File& file, juce::File& temporary);

// A copy of `source` as `target`, put in place whole or not at all, like the documents above.
// False when the source cannot be read or the copy cannot be written or moved into place.
bool copyFileAtomically (const juce::File& source, const juce::File& target);
} // namespace tamzo::presets
