#pragma once

#include <juce_core/juce_core.h>

// Bringing the files of older library layouts into the present one. Copies only: nothing of an
// older layout is moved, renamed or deleted, and no file of the present layout is overwritten.
// Folders come from the user: a symbolic link back to a folder already being copied is not
// followed again, and the depth is bounded, so a link loop cannot make a start endless.
namespace tamzo::presets
{
// Copies every regular file below `source` that `destination` lacks, keeping the folder structure.
// Fails with "Could not create migrated preset directory: " or "Could not migrate preset file to: "
// and the path; what was copied before stays.
juce::Result copyMissingFilesRecursively (const juce::File& source, const juce::File& destination);

// Copies an older user library root into the present one: "Kits", "Drums" and "Sequences" as they
// are, "Patterns" into "Sequences", and the loose drums of the older "Drums" also into the lane
// folders their documents name ("Unknown" for a lane past the nine). Nothing happens when the
// older root is not a folder or is the present root itself.
juce::Result migrateOlderUserPresetRoot (const juce::File& olderRoot, const juce::File& presentRoot);
} // namespace tamzo::presets
