#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Putting library documents on disk whole or not at all.
namespace tamzo::presets
{
// Writes `tree` as the whole content of `file` (UTF-8 declaration, "\r\n" line ends), creating the
// folder and its missing parents first. The text goes to a temporary file beside the target and is
// then moved onto it, so a reader only ever finds the old document or the new one, and a failure
// leaves the target as it was. A target reached through a symbolic link is written where the link
// leads and the link stays; the replacement keeps the permissions, owner and group of the file it
// replaces. A folder in the target's place is refused, and so is a file that has a second name (a
// hard link), which a replacement would split from this one. The message names the step that
// failed: "Could not create preset directory: ", "Could not serialise preset state.",
// "Could not write temporary preset file: " (followed by " (the disk may be full)" when the disk,
// a quota or a file-size limit cut the write short), "Could not replace preset file: " (a hard
// link) or "Could not atomically replace preset file: ".
juce::Result writeXmlAtomically (const juce::ValueTree& tree, const juce::File& file);

// The first half of writeXmlAtomically: the folder and the complete, synced temporary file, named
// in `temporary`. What is left when the program stops before the move. Its name is hidden and ends
// in no library extension, so no scan of the library takes it for a document.
juce::Result writeTemporaryXml (const juce::ValueTree& tree, const juce::File& file, juce::File& temporary);

// A copy of `source` as `target`, put in place whole or not at all, like the documents above.
// False when the source cannot be read or the copy cannot be written or moved into place.
bool copyFileAtomically (const juce::File& source, const juce::File& target);

// Where a write of `file` lands: the file itself, or the file its symbolic links lead to, resolved
// as the system resolves them (each link's text counts from the real folder the link sits in), in
// its real folder. A link is the user's choice, so it is kept and the file behind it is replaced.
// A chain that does not end (a loop) is handed back as the link it stopped at, which no write goes
// through.
juce::File writeDestination (const juce::File& file);

// What stopped a verified write.
enum class WriteFailure
{
    none,
    targetIsFolder, // a folder (or a link loop) stands where the file should go
    noTemporary,    // no file can be made in the destination's folder (gone, or not writable)
    notFilled,      // `fill` said it failed
    notAsMeant,     // the bytes on disk are not the bytes meant (a full disk, a failed flush)
    notMoved,       // the complete file could not take the destination's place
    hasOtherNames   // the destination has a second name (a hard link) that would keep the old bytes
};

// Whose file a write replaces.
enum class FileOwner
{
    user,    // keeps the permissions, owner and group the user gave it, and a second name is not split off
    program  // one of the program's own records: it gets what a new file gets, whatever a damaged
             // one before it had, and a second name keeps the old bytes
};

// The general form of the writes above, for any file the program makes. `fill` writes the hidden,
// empty temporary file beside the real destination that it is handed, through a stream of its own
// that it closes before it returns. The file is then synced, `holdsWhatWasMeant` looks at the bytes
// on disk, and only then is the file moved onto the destination. The temporary file is gone on every
// return, and on any failure the destination keeps every byte it had. A user's file keeps the
// permissions, owner and group of the file it replaces. The folder is not created.
WriteFailure writeFileVerified (const juce::File& target,
                                const std::function<bool (const juce::File& temporary)>& fill,
                                const std::function<bool (const juce::File& temporary)>& holdsWhatWasMeant,
                                FileOwner owner = FileOwner::user);

// True when `file` holds exactly these bytes, no more and no fewer.
bool fileHoldsExactly (const juce::File& file, const void* data, size_t size);
} // namespace tamzo::presets
