/*
 * Makes and describes preset documents: lane texts, ids, file stems, timestamps, and the kit and
 * sequence parts of a state. Cutting a part out and merging it back choose root keys and child
 * type through the same two helpers, so what one takes the other replaces. The factory builders
 * stamp id, name and source onto new trees and leave the entry's state alone. A factory drum id is
 * made from the kit id and the lane's label, both when a kit writes its references and when a
 * lookup searches for them, so the two must keep using one function.
 */
#include "library/PresetDocuments.h"

#include "state/ContentHash.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"

#include <ctime>

namespace tamzo::presets
{
namespace
{
namespace ids = StateTreeIds;

// The texts of one lane, whose number is its row in the table. Labels also go into factory drum
// ids, so changing one would cut off the references that saved kits hold.
struct LaneTexts
{
    const char* displayName;
    const char* typeCode;
    const char* label;
    const char* compatibilityGroup;
};

// Voice order; the type code is what documents store, the label what messages and slugs use.
constexpr LaneTexts laneTexts[] = {
    { "Kick", "KICK", "KICK", "KICK_TOM" },
    { "Snare", "SNARE", "SNARE", "SNARE" },
    { "HH", "HH", "HH", "HAT" },
    { "HH Open", "HH_OPEN", "HH OPEN", "HAT" },
    { "Clap", "CLAP", "CLAP", "CLAP" },
    { "Tom 1", "TOM_1", "TOM 1", "KICK_TOM" },
    { "Tom 2", "TOM_2", "TOM 2", "KICK_TOM" },
    { "Tom 3", "TOM_3", "TOM 3", "KICK_TOM" },
    { "Crash", "CRASH", "CRASH", "CYMBAL" },
};

// Follows the table, but LinkResolving.cpp checks and walks its lanes with a literal 9, so a
// change in the number of rows has to be made there too.
constexpr int numLanes = (int) std::size (laneTexts);

const LaneTexts* textsOf (int lane)
{
    return juce::isPositiveAndBelow (lane, numLanes) ? &laneTexts[lane] : nullptr;
}

const juce::Identifier& partChildType (PresetFileType type)
{
    // Any kind but Kit selects the sequence part, here and in partRootNames; both callers turn
    // Drum away before they ask.
    return type == PresetFileType::Kit ? ids::voice : ids::lane;
}

const juce::StringArray& partRootNames (PresetFileType type)
{
    return type == PresetFileType::Kit ? kitRootPropertyNames() : sequenceRootPropertyNames();
}

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

//==============================================================================
juce::String laneDisplayName (int lane)
{
    const auto* texts = textsOf (lane);
    return texts != nullptr ? texts->displayName : "Unknown";
}

juce::String laneTypeCode (int lane)
{
    const auto* texts = textsOf (lane);
    return texts != nullptr ? texts->typeCode : "UNKNOWN";
}

juce::String laneTypeLabel (int lane)
{
    const auto* texts = textsOf (lane);
    return texts != nullptr ? texts->label : "UNKNOWN";
}

juce::String getDrumCompatibilityGroupForIndex (int lane)
{
    const auto* texts = textsOf (lane);
    return texts != nullptr ? texts->compatibilityGroup : "";
}

//==============================================================================
juce::String presetTypeText (PresetFileType type)
{
    switch (type)
    {
        case PresetFileType::Kit: return "Kit";
        case PresetFileType::Drum: return "Drum";
        case PresetFileType::Sequence: return "Sequence";
        // "Full" names none of the other kinds, which is how detectPresetFileType reads it back as
        // a patch.
        case PresetFileType::Patch:
        default: return "Full";
    }
}

juce::String presetTypeDisplayName (PresetFileType type)
{
    return type == PresetFileType::Patch ? juce::String ("Full Preset") : presetTypeText (type);
}

juce::StringArray presetFileExtensions (PresetFileType type)
{
    switch (type)
    {
        case PresetFileType::Kit: return { ".tamzokit" };
        case PresetFileType::Drum: return { ".drum", ".tamzodrum", ".tamzovoice" };
        case PresetFileType::Sequence: return { ".tamzoseq" };
        case PresetFileType::Patch:
        default: return { ".tamzopreset" };
    }
}

juce::Identifier assetIdKey (PresetFileType type)
{
    switch (type)
    {
        case PresetFileType::Kit: return ids::kitId;
        case PresetFileType::Drum: return ids::drumId;
        case PresetFileType::Sequence: return ids::sequenceId;
        case PresetFileType::Patch:
        default: return ids::presetId;
    }
}

PresetFileType detectPresetFileType (const juce::ValueTree& tree, const juce::File& file)
{
    // A stored type decides alone, even against the extension: " voice " is trimmed and raised to
    // "VOICE", so that document is a drum even in a ".tamzokit" file.
    if (const auto* stored = tree.getPropertyPointer (ids::presetType))
    {
        const auto kind = stored->toString().trim().toUpperCase();
        if (kind == "KIT")
            return PresetFileType::Kit;
        if (kind == "DRUM" || kind == "VOICE")
            return PresetFileType::Drum;
        if (kind == "PATTERN" || kind == "SEQUENCE" || kind == "SEQ")
            return PresetFileType::Sequence;
        return PresetFileType::Patch;
    }

    const auto extension = file.getFileExtension();
    if (extension.equalsIgnoreCase (".tamzokit"))
        return PresetFileType::Kit;
    if (extension.equalsIgnoreCase (".drum") || extension.equalsIgnoreCase (".tamzodrum")
        || extension.equalsIgnoreCase (".tamzovoice"))
        return PresetFileType::Drum;
    if (extension.equalsIgnoreCase (".tamzoseq") || extension.equalsIgnoreCase (".tamzopattern"))
        return PresetFileType::Sequence;
    return PresetFileType::Patch;
}

juce::String formatPresetTimestamp (juce::int64 millisecondsSinceEpoch, int utcOffsetSeconds)
{
    // Wall-clock fields of the given offset, computed without the process's time zone so that the
    // text and its offset always belong together.
    const auto local = millisecondsSinceEpoch + (juce::int64) utcOffsetSeconds * 1000;
    auto seconds = local / 1000;
    auto millis = local % 1000;
    // Division rounds towards zero, so times before 1970 leave a negative remainder. For -1 ms it
    // gives 0 s and -1 ms, which become -1 s and 999 ms, printed as 1969-12-31T23:59:59.999.
    if (millis < 0)
    {
        millis += 1000;
        --seconds;
    }

    const auto clock = (std::time_t) seconds;
    std::tm fields {};
    // The offset is already part of `seconds`, so the UTC conversion is the right one; localtime_r
    // would shift the time a second time. The _r form fills our own struct, so threads share no
    // buffer.
    gmtime_r (&clock, &fields);

    juce::String text;
    text << juce::String (fields.tm_year + 1900).paddedLeft ('0', 4) << "-" << twoDigits (fields.tm_mon + 1) << "-"
         << twoDigits (fields.tm_mday) << "T" << twoDigits (fields.tm_hour) << ":" << twoDigits (fields.tm_min) << ":"
         << twoDigits (fields.tm_sec) << "." << juce::String ((int) millis).paddedLeft ('0', 3);

    if (utcOffsetSeconds == 0)
        return text + "Z";

    // The sign is written separately, so the digits come from the absolute value: -12600 s is 210
    // minutes, 3 hours and 30, written "-03:30". Seconds beyond a whole minute are dropped from
    // the text.
    const auto offsetMinutes = std::abs (utcOffsetSeconds) / 60;
    text << (utcOffsetSeconds < 0 ? "-" : "+") << twoDigits (offsetMinutes / 60) << ":" << twoDigits (offsetMinutes % 60);
    return text;
}

void applyPresetMetadata (juce::ValueTree& tree, PresetFileType type, const juce::String& name,
                          const juce::String& category, const juce::String& source)
{
    // ValueTree keeps an existing key in its place and appends a new one, as documents expect.
    const auto now = juce::Time::getCurrentTime();
    tree.setProperty (ids::presetName, name, nullptr);
    tree.setProperty (ids::presetCategory, category, nullptr);
    tree.setProperty (ids::presetPluginName, "TAMZO", nullptr);
    tree.setProperty (ids::presetVersion, "1.0.0", nullptr);
    tree.setProperty (ids::presetSource, source, nullptr);
    tree.setProperty (ids::presetType, presetTypeText (type), nullptr);
    tree.setProperty (ids::presetFormatVersion, 1, nullptr);
    // Time and offset come from the same `now`, so the offset is the one in force at that moment,
    // also close to a daylight saving change.
    tree.setProperty (ids::presetTimestamp, formatPresetTimestamp (now.toMilliseconds(), now.getUTCOffsetSeconds()), nullptr);
}

void copyNamedRootProperties (const juce::ValueTree& source, juce::ValueTree& destination,
                              const juce::StringArray& names)
{
    if (! destination.isValid())
        return;

    // The pointer tells a missing key from one with an empty value: the first leaves the
    // destination as it is, the second overwrites it.
    for (const auto& name : names)
        if (const auto* value = source.getPropertyPointer (name))
            destination.setProperty (name, *value, nullptr);
}

juce::String sanitisePresetFileStem (const juce::String& name)
{
    const auto text = name.trim();
    if (text.isEmpty())
        return "Untitled";

    // Only ASCII survives: file names travel between file systems and archive formats that
    // disagree about everything else.
    juce::String kept;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                             || c == '-' || c == '_';
        kept << (allowed ? juce::String::charToString (c) : juce::String (" "));
    }

    // Trimmed a second time because refused characters at the ends have become spaces: "!Kick!" is
    // " Kick " by now, and its first space would put a hyphen in front of the stem.
    const auto words = kept.trim();
    juce::String stem;
    bool spacePending = false;
    for (auto p = words.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == ' ')
        {
            spacePending = true;
            continue;
        }
        // The hyphen is written only when another character follows, so a run of spaces gives one:
        // "Café & Bass_2" becomes "Caf-Bass_2". Hyphens of the name itself are kept beside it, so
        // "A - B" gives "A---B".
        if (spacePending)
            stem << '-';
        spacePending = false;
        stem << juce::String::charToString (c);
    }

    return stem.isEmpty() ? juce::String ("Untitled") : stem;
}

juce::String normaliseDerivedDrumBaseName (const juce::String& kitName)
{
    // "HH OPEN" before "HH", so an open hat is never cut to "… OPEN".
    static const juce::StringArray suffixes { "HH OPEN", "TOM 1", "TOM 2", "TOM 3", "KICK", "SNARE",
                                              "CLAP", "HH", "CRASH", "PATCH", "KIT" };

    auto base = kitName.trim();
    if (base.isEmpty())
        base = "Untitled";

    // Each pass cuts one ending and then starts again at the top of the list, so stacked words go
    // one by one: "Dusty Snare Kit", "Dusty Snare", "Dusty". It ends because a cut either shortens
    // the name or sets "Untitled", which has none of the endings.
    for (bool cut = true; cut;)
    {
        cut = false;
        const auto upper = base.toUpperCase().trim();
        for (const auto& suffix : suffixes)
        {
            if (upper == suffix)
            {
                base = "Untitled";
                cut = true;
                break;
            }
            // The space belongs to the match, so only whole words are cut: "Toolkit" keeps its
            // end. The cut below therefore takes one character more than the suffix has.
            if (upper.endsWith (" " + suffix))
            {
                base = base.dropLastCharacters (suffix.length() + 1).trim();
                cut = true;
                break;
            }
        }
    }

    return base.isNotEmpty() ? base : juce::String ("Untitled");
}

//==============================================================================
juce::String makeAssetId (AssetKind kind)
{
    const char* prefix = "user-patch-";
    switch (kind)
    {
        case AssetKind::Kit: prefix = "user-kit-"; break;
        case AssetKind::Drum: prefix = "user-drum-"; break;
        case AssetKind::Sequence: prefix = "user-sequence-"; break;
        case AssetKind::Patch:
        default: break;
    }

    return juce::String (prefix) + juce::Uuid().toString().removeCharacters ("-").toLowerCase();
}

juce::String makeFactoryDrumAssetId (const juce::String& kitId, int lane)
{
    const auto kit = kitId.trim();
    // Without this, all kits that have no id would share the same nine drum ids, made of a hyphen
    // and the lane's slug.
    if (kit.isEmpty())
        return {};
    return kit + "-" + makeStableContentId (laneTypeLabel (lane));
}

juce::String makeLegacyFactoryDrumAssetId (const juce::String& presetName, int lane)
{
    // Built from the preset's name and not its kit id, so renaming a factory preset cuts off
    // references saved in this form.
    return "factory-drum-" + makeStableContentId (presetName + " " + laneTypeLabel (lane));
}

void addFactoryDrumReferences (juce::ValueTree& kit, const juce::String& kitId)
{
    // Does not look for references already present, so a second call would add nine more.
    // makeFactoryKitState starts from a snapshot, which holds only voices.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        juce::ValueTree reference ("DrumRef");
        reference.setProperty (ids::index, lane, nullptr);
        reference.setProperty (ids::drumId, makeFactoryDrumAssetId (kitId, lane), nullptr);
        kit.appendChild (reference, nullptr);
    }
}

namespace
{
void nameFactoryAsset (juce::ValueTree& asset, const FactoryPreset& entry)
{
    const auto name = entry.name.trim();
    asset.setProperty (ids::presetName, name.isNotEmpty() ? name : juce::String ("Untitled"), nullptr);
    asset.setProperty (ids::presetSource, "factory", nullptr);
}
} // namespace

juce::ValueTree makeFactoryKitState (const FactoryPreset& entry)
{
    // The snapshot is a new tree with copied children, so the stamps below do not reach
    // entry.state. Its voices stay beside the references: a lane whose drum cannot be found keeps
    // the voice it has here.
    auto kit = buildSnapshotForPresetType (entry.state, PresetFileType::Kit);
    kit.setProperty (ids::kitId, entry.linkedKitId, nullptr);
    nameFactoryAsset (kit, entry);
    addFactoryDrumReferences (kit, entry.linkedKitId);
    return kit;
}

juce::ValueTree makeFactorySequenceState (const FactoryPreset& entry)
{
    auto sequence = buildSnapshotForPresetType (entry.state, PresetFileType::Sequence);
    sequence.setProperty (ids::sequenceId, entry.linkedSequenceId, nullptr);
    nameFactoryAsset (sequence, entry);
    return sequence;
}

juce::ValueTree makeFactoryDrumState (const FactoryPreset& entry, int lane, const juce::String& drumId)
{
    // Built by hand, as buildSnapshotForPresetType gives a bare root for drums. A lane without a
    // voice still yields a valid document, so the lookup ends with it and putDrumsIntoLanes leaves
    // that lane unchanged.
    juce::ValueTree drum (ids::root);
    for (const auto& child : entry.state)
        if (child.hasType (ids::voice) && tamzo::state::varToInt (child.getProperty (ids::index, -1)) == lane)
            drum.appendChild (child.createCopy(), nullptr);

    drum.setProperty (ids::drumId, drumId, nullptr);
    nameFactoryAsset (drum, entry);
    return drum;
}

//==============================================================================
const juce::StringArray& kitRootPropertyNames()
{
    // These are the names under which documents store the values. A key absent from this list is
    // not copied into a kit and not overwritten when a kit is merged.
    static const juce::StringArray names { "dynamicEnabled", "dynamicOverallAmount", "dynamicWeightKick",
                                           "dynamicWeightSnare", "dynamicWeightToms", "dynamicWeightClosedHat",
                                           "dynamicWeightOpenHat", "dynamicWeightClap", "dynamicWeightCymbalCrash" };
    return names;
}

const juce::StringArray& sequenceRootPropertyNames()
{
    static const juce::StringArray names { "sequencerMode", "internalTempoBpm", "internalTimeSignatureNumerator",
                                           "internalTimeSignatureDenominator", "patternBars", "bar1Active",
                                           "bar2Active", "currentEditBar", "swing" };
    return names;
}

juce::ValueTree buildSnapshotForPresetType (const juce::ValueTree& source, PresetFileType type)
{
    juce::ValueTree snapshot (ids::root);
    // An invalid source also gives a valid root, so the factory builders can stamp their ids and
    // names on the result without a check.
    if (type == PresetFileType::Drum || ! source.isValid())
        return snapshot;

    copyNamedRootProperties (source, snapshot, partRootNames (type));

    const auto& childType = partChildType (type);
    for (const auto& child : source)
        if (child.hasType (childType))
            snapshot.appendChild (child.createCopy(), nullptr);

    return snapshot;
}

juce::ValueTree mergeSnapshotForPresetType (const juce::ValueTree& base, const juce::ValueTree& snapshot,
                                            PresetFileType type)
{
    if (! base.isValid())
        return {};

    auto merged = base.createCopy();
    // A drum has no part that could be swapped as a whole, so the copy goes back unchanged; drums
    // get onto their lanes through putDrumsIntoLanes.
    if (type == PresetFileType::Drum)
        return merged;

    copyNamedRootProperties (snapshot, merged, partRootNames (type));

    const auto& childType = partChildType (type);
    // The old children go even when the snapshot brings none: merging a sequence without lanes
    // leaves the state without lanes, whereas root keys it lacks keep their values. Running
    // backwards keeps the remaining positions valid.
    for (int i = merged.getNumChildren(); --i >= 0;)
        if (merged.getChild (i).hasType (childType))
            merged.removeChild (i, nullptr);

    // Copied because a child belongs to one parent only: appending the originals would take them
    // out of `snapshot` while it is being iterated. They land behind whatever other children the
    // base has.
    for (const auto& child : snapshot)
        if (child.hasType (childType))
            merged.appendChild (child.createCopy(), nullptr);

    return merged;
}
} // namespace tamzo::presets
