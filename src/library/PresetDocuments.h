#pragma once

#include "library/TamzoPresetManager.h"

#include <juce_data_structures/juce_data_structures.h>

// The preset documents of the library: their metadata, identities, file names and kinds, the
// fixed texts of the nine drum lanes, and the kit and sequence parts of a state. Pure functions
// that touch no file and take no lock; any thread may call them.
namespace tamzo::presets
{
using PresetFileType = TamzoPresetManager::PresetFileType;

// Numbers the kinds like PresetFileType; the argument of makeAssetId.
enum class AssetKind
{
    Patch = 0,
    Kit = 1,
    Drum = 2,
    Sequence = 3
};

//==============================================================================
// Drum lanes 0..8

// "Kick", "Snare", "HH", "HH Open", … : folder and default file names; "Unknown" outside 0..8.
juce::String laneDisplayName (int lane);

// "KICK", "SNARE", "HH", "HH_OPEN", … : what drum documents store; "UNKNOWN" outside 0..8.
juce::String laneTypeCode (int lane);

// "KICK", "SNARE", "HH", "HH OPEN", … : the type code with spaces, for messages and slugs.
juce::String laneTypeLabel (int lane);

// Which drums a lane takes: "KICK_TOM", "SNARE", "HAT", "CLAP", "CYMBAL"; empty outside 0..8.
juce::String getDrumCompatibilityGroupForIndex (int lane);

//==============================================================================
// Documents

// "Full", "Kit", "Drum" or "Sequence": the "presetType" a writer stamps.
juce::String presetTypeText (PresetFileType type);

// "Full Preset", "Kit", "Drum" or "Sequence": how messages name a kind.
juce::String presetTypeDisplayName (PresetFileType type);

// The extensions a kind is listed under, with the dot: ".tamzokit"; ".drum", ".tamzodrum",
// ".tamzovoice"; ".tamzoseq"; ".tamzopreset" for patches and any other value.
juce::StringArray presetFileExtensions (PresetFileType type);

// The root key holding a document's own id: "presetId", "kitId", "drumId" or "sequenceId".
juce::Identifier assetIdKey (PresetFileType type);

// The kind of a document: its "presetType" when the root has one (any value that names no other
// kind is a patch), otherwise the extension of `file`, ignoring case.
PresetFileType detectPresetFileType (const juce::ValueTree& tree, const juce::File& file);

// "2024-05-01T14:03:07.250+02:00", or "…Z" when the offset is zero.
juce::String formatPresetTimestamp (juce::int64 millisecondsSinceEpoch, int utcOffsetSeconds);

// Stamps the eight metadata keys in their fixed order. A key the tree already has keeps its place
// among the attributes; new keys are appended. "presetFormatVersion" is 1; user writers raise it.
void applyPresetMetadata (juce::ValueTree& tree, PresetFileType type, const juce::String& name,
                          const juce::String& category, const juce::String& source);

// Copies those of `names` that `source` has as root properties; names it lacks are left alone.
void copyNamedRootProperties (const juce::ValueTree& source, juce::ValueTree& destination,
                              const juce::StringArray& names);

// The stem of a new file named after a preset: ASCII letters, digits, "-" and "_", one "-" for
// each run of anything else; "Untitled" when nothing is left.
juce::String sanitisePresetFileStem (const juce::String& name);

// The name a kit lends to the drums forked from it: the trimmed name without trailing lane or kind
// words ("808 Kit Kick" gives "808"); "Untitled" when nothing else is left.
juce::String normaliseDerivedDrumBaseName (const juce::String& kitName);

//==============================================================================
// Ids

// "user-kit-" (or patch, drum, sequence) and the 32 hex digits of a new version-4 UUID.
juce::String makeAssetId (AssetKind kind);

// A factory kit's drum: the trimmed kit id, "-" and the slug of the lane's label
// ("zero-kit-hh-open"); empty when the kit id is blank.
juce::String makeFactoryDrumAssetId (const juce::String& kitId, int lane);

// The same drum as older versions named it: "factory-drum-zero-hh-open".
juce::String makeLegacyFactoryDrumAssetId (const juce::String& presetName, int lane);

// Appends nine DrumRef children (lanes 0..8) naming the factory drums of `kitId`.
void addFactoryDrumReferences (juce::ValueTree& kit, const juce::String& kitId);

// The assets a factory patch provides, as the library finds them: the kit part with "kitId"
// (the entry's linkedKitId) and nine factory drum references; the sequence part with
// "sequenceId"; the voices of one lane with the given "drumId". Each carries the entry's name
// (trimmed, "Untitled" when blank) and "presetSource" "factory".
juce::ValueTree makeFactoryKitState (const FactoryPreset& entry);
juce::ValueTree makeFactorySequenceState (const FactoryPreset& entry);
juce::ValueTree makeFactoryDrumState (const FactoryPreset& entry, int lane, const juce::String& drumId);

//==============================================================================
// Kit and sequence parts of a state

// The nine kit dynamics keys, in their order.
const juce::StringArray& kitRootPropertyNames();

// The nine sequencer keys, in their order.
const juce::StringArray& sequenceRootPropertyNames();

// A new root holding the kit part (kit dynamics keys and Voice children) or the sequence part
// (sequencer keys and Lane children) of `source`; a bare root for the drum kind. Keys that
// `source` lacks are not created.
juce::ValueTree buildSnapshotForPresetType (const juce::ValueTree& source, PresetFileType type);

// A deep copy of `base` whose kit or sequence part is that of `snapshot`: the snapshot's keys
// overwrite, keys it lacks keep the base's value, and the base's Voice (or Lane) children are
// replaced by the snapshot's. Invalid when `base` is.
juce::ValueTree mergeSnapshotForPresetType (const juce::ValueTree& base, const juce::ValueTree& snapshot,
                                            PresetFileType type);
} // namespace tamzo::presets
