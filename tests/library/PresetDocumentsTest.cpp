/*
 * Checks the helpers that name, stamp, classify and split preset documents, which are ValueTrees
 * with a PLOVEKState root. The first half runs tables of inputs through functions for file stems,
 * asset ids, timestamps, kinds and lane texts. The second half builds full states, takes a kit or
 * sequence part out with buildSnapshotForPresetType and puts it into another state with
 * mergeSnapshotForPresetType. A ValueTree is a handle to shared data, so those tests also compare
 * XML text from before and after to show that the inputs stay untouched.
 */
#include "library/PresetDocuments.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
namespace presets = tamzo::presets;
using Type = TamzoPresetManager::PresetFileType;

// Lists the names in stored order, so comparing two lists also checks where a key sits, which a
// lookup by name would miss.
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

// Writes the children as one line in tree order. A property the child lacks is a void var and adds
// an empty string, so a DrumRef with index 2 and no tag comes out as "DrumRef2".
juce::String childSummary (const juce::ValueTree& tree)
{
    juce::StringArray parts;
    for (const auto& child : tree)
        parts.add (child.getType().toString() + child["index"].toString() + child["tag"].toString());
    return parts.joinIntoString (" ");
}

TEST (PresetFileStem, KeepsAsciiLettersDigitsDashAndUnderscoreAndJoinsWordsWithDashes)
{
    // A run of replaced characters becomes one dash, and nothing is left of it at either end: the
    // "../../" in front of "etc/passwd" vanishes. A dash in the input is kept and does not merge
    // with its neighbours, so "a - b" gets three. When no usable character remains, the stem is
    // "Untitled".
    const std::pair<const char*, const char*> cases[] = {
        { "  Deep  Kick!  ", "Deep-Kick" },
        { "???", "Untitled" },
        { "a - b", "a---b" },
        { "Kit_01", "Kit_01" },
        { "", "Untitled" },
        { "   ", "Untitled" },
        { "My Patch-HH Open", "My-Patch-HH-Open" },
        { "TOM TOM BOOM", "TOM-TOM-BOOM" },
        { "../../etc/passwd", "etc-passwd" },
        { "a\tb\nc", "a-b-c" },
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ (presets::sanitisePresetFileStem (name), stem) << name;

    // Letters outside ASCII are replaced like any other character.
    EXPECT_EQ (presets::sanitisePresetFileStem (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\x9c" "ber")), "Caf-ber");
    // With no ASCII character at all the fallback applies. The literal above is split after \x9c
    // because a hex escape takes in the hex digits that follow it, and "ber" starts with two.
    EXPECT_EQ (presets::sanitisePresetFileStem (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac")), "Untitled");
}

TEST (AssetIds, UserIdsAreVersionFourUuidsBehindAKindPrefix)
{
    const std::pair<presets::AssetKind, const char*> cases[] = {
        { presets::AssetKind::Patch, "user-patch-" },
        { presets::AssetKind::Kit, "user-kit-" },
        { presets::AssetKind::Drum, "user-drum-" },
        { presets::AssetKind::Sequence, "user-sequence-" },
        { (presets::AssetKind) 9, "user-patch-" },
    };

    // Declared outside both loops, so the 5 x 20 = 100 ids are compared across kinds too. The kind
    // cast from 9 falls back to the patch prefix and must still give new ids.
    juce::StringArray seen;
    for (const auto& [kind, prefix] : cases)
    {
        for (int i = 0; i < 20; ++i)
        {
            const auto id = presets::makeAssetId (kind);
            ASSERT_TRUE (id.startsWith (prefix)) << id;
            const auto hex = id.substring ((int) strlen (prefix));
            ASSERT_EQ (hex.length(), 32) << id;
            EXPECT_TRUE (hex.containsOnly ("0123456789abcdef")) << id;
            // A UUID written without dashes has its version in the thirteenth digit. The top two
            // bits of the seventeenth are 10, which leaves 8, 9, a or b.
            EXPECT_EQ (hex[12], '4') << id;
            EXPECT_TRUE (juce::String ("89ab").containsChar (hex[16])) << id;
            EXPECT_FALSE (seen.contains (id));
            seen.add (id);
        }
    }

    // The prefix "user-sequence-" has 14 characters, and 14 + 32 digits makes 46.
    EXPECT_EQ (presets::makeAssetId (presets::AssetKind::Sequence).length(), 46);
}

TEST (AssetIds, FactoryDrumIdsInBothForms)
{
    // The kit id is trimmed before the lane's name is added. A lane outside 0 to 8 still gives an
    // id, ending in "unknown", while a blank kit id gives an empty one instead of a name without a
    // kit.
    const struct { const char* kitId; int lane; const char* id; } current[] = {
        { "  my-kit  ", 5, "my-kit-tom-1" },
        { "zero-kit", 3, "zero-kit-hh-open" },
        { "zero-kit", 0, "zero-kit-kick" },
        { "zero-kit", 8, "zero-kit-crash" },
        { "zero-kit", -1, "zero-kit-unknown" },
        { "zero-kit", 9, "zero-kit-unknown" },
        { "", 0, "" },
        { "   ", 4, "" },
    };
    for (const auto& c : current)
        EXPECT_EQ (presets::makeFactoryDrumAssetId (c.kitId, c.lane), c.id) << c.kitId << " " << c.lane;

    // This form is built from the preset's name in lower case. An empty name drops its part
    // together with the dash, where a blank kit id above empties the whole id.
    const struct { const char* presetName; int lane; const char* id; } legacy[] = {
        { "", 0, "factory-drum-kick" },
        { "ZERO", 3, "factory-drum-zero-hh-open" },
        { "808 PHATTY", 7, "factory-drum-808-phatty-tom-3" },
        { "ZERO", 12, "factory-drum-zero-unknown" },
    };
    for (const auto& c : legacy)
        EXPECT_EQ (presets::makeLegacyFactoryDrumAssetId (c.presetName, c.lane), c.id) << c.presetName << " " << c.lane;
}

TEST (AssetIds, FactoryKitsGetNineDrumReferencesAfterTheirChildren)
{
    juce::ValueTree kit ("PLOVEKState");
    kit.appendChild (juce::ValueTree ("Voice").setProperty ("index", 0, nullptr), nullptr);

    presets::addFactoryDrumReferences (kit, " zero-kit ");
    ASSERT_EQ (kit.getNumChildren(), 10);
    EXPECT_TRUE (kit.getChild (0).hasType ("Voice"));
    for (int lane = 0; lane < 9; ++lane)
    {
        const auto ref = kit.getChild (lane + 1);
        EXPECT_TRUE (ref.hasType ("DrumRef"));
        // The stored type is checked on its own, because the cast below would also turn the text
        // "3" into 3.
        EXPECT_TRUE (ref["index"].isInt());
        EXPECT_EQ ((int) ref["index"], lane);
        EXPECT_EQ (ref["drumId"].toString(), presets::makeFactoryDrumAssetId ("zero-kit", lane));
        EXPECT_FALSE (ref.hasProperty ("voice"));
    }

    juce::ValueTree blank ("PLOVEKState");
    presets::addFactoryDrumReferences (blank, "");
    ASSERT_EQ (blank.getNumChildren(), 9);
    EXPECT_EQ (blank.getChild (4)["drumId"].toString(), "");
}

TEST (PresetMetadata, ExistingKeysKeepTheirPlaceAndNewOnesFollowInOrder)
{
    // Setting a property that exists keeps its position, and a new one goes to the end. The three
    // keys here therefore stay in front, with swing untouched between the two that are
    // overwritten, and six new names follow.
    juce::ValueTree tree ("PLOVEKState");
    tree.setProperty ("presetName", "Old", nullptr);
    tree.setProperty ("swing", 0.25, nullptr);
    tree.setProperty ("presetSource", "factory", nullptr);

    presets::applyPresetMetadata (tree, Type::Kit, "New", "User", "user");

    EXPECT_EQ (propertyNames (tree),
               juce::StringArray ({ "presetName", "swing", "presetSource", "presetCategory", "presetPluginName",
                                    "presetVersion", "presetType", "presetFormatVersion", "presetTimestamp" }));
    EXPECT_EQ (tree["presetName"].toString(), "New");
    EXPECT_EQ (tree["presetCategory"].toString(), "User");
    EXPECT_EQ (tree["presetPluginName"].toString(), "TAMZO");
    EXPECT_EQ (tree["presetVersion"].toString(), "1.0.0");
    EXPECT_EQ (tree["presetSource"].toString(), "user");
    EXPECT_EQ (tree["presetType"].toString(), "Kit");
    EXPECT_TRUE (tree["presetFormatVersion"].isInt());
    EXPECT_EQ ((int) tree["presetFormatVersion"], 1);

    // The value depends on the clock and the local time zone, so its form is matched by a pattern
    // and the parsed moment may be up to a minute away from now.
    const auto stamp = tree["presetTimestamp"].toString().toStdString();
    EXPECT_TRUE (std::regex_match (stamp, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))"))) << stamp;
    const auto parsed = juce::Time::fromISO8601 (stamp);
    EXPECT_LT (std::abs ((parsed - juce::Time::getCurrentTime()).inSeconds()), 60.0) << stamp;

    const std::pair<Type, const char*> types[] = {
        { Type::Patch, "Full" }, { Type::Kit, "Kit" }, { Type::Drum, "Drum" }, { Type::Sequence, "Sequence" },
    };
    for (const auto& [type, text] : types)
    {
        juce::ValueTree fresh ("PLOVEKState");
        presets::applyPresetMetadata (fresh, type, "n", "c", "s");
        EXPECT_EQ (fresh["presetType"].toString(), text);
        EXPECT_EQ (propertyNames (fresh)[0], "presetName");
        EXPECT_EQ (propertyNames (fresh)[7], "presetTimestamp");
    }
}

TEST (PresetMetadata, TimestampsCarryMillisecondsAndTheirOffset)
{
    const juce::int64 moment = 1714572187250; // 2024-05-01 14:03:07.250 UTC
    // Offsets are seconds east of UTC: -12600 is three and a half hours back, so 14:03 becomes
    // 10:33. The -1800 row guards the sign, since its hour part is 0 and a sign taken from the
    // hours would be lost.
    const std::pair<int, const char*> cases[] = {
        { 0, "2024-05-01T14:03:07.250Z" },
        { 7200, "2024-05-01T16:03:07.250+02:00" },
        { -12600, "2024-05-01T10:33:07.250-03:30" },
        { -1800, "2024-05-01T13:33:07.250-00:30" },
        { 19800, "2024-05-01T19:33:07.250+05:30" },
    };
    for (const auto& [offset, text] : cases)
    {
        EXPECT_EQ (presets::formatPresetTimestamp (moment, offset), text) << offset;
        EXPECT_EQ (juce::Time::fromISO8601 (text).toMilliseconds(), moment) << text;
    }

    EXPECT_EQ (presets::formatPresetTimestamp (0, 0), "1970-01-01T00:00:00.000Z");
    // Moments before 1970 need rounding down: -1500 ms is second -2 plus 500 ms, hence 58.500.
    // Plain integer division would give second -1 and a negative remainder.
    EXPECT_EQ (presets::formatPresetTimestamp (-1500, 0), "1969-12-31T23:59:58.500Z");
}

TEST (PresetKinds, StoredTypeComesFirstThenTheExtensionIgnoringCase)
{
    struct Case
    {
        const char* presetType; // null: the key is absent
        const char* fileName;
        Type expected;
    };

    // A presetType that is present decides alone, compared without case or outer spaces. An empty
    // or unknown text gives Patch and does not hand over to the extension, so "" with a.tamzokit
    // is a Patch. The extension counts when the key is absent, and "tamzokit" without a dot has
    // none.
    const Case cases[] = {
        { "kit", "a.tamzopreset", Type::Kit },
        { " KiT ", "a.drum", Type::Kit },
        { "", "a.tamzokit", Type::Patch },
        { "Full", "a.tamzokit", Type::Patch },
        { "Voice", "a.tamzoseq", Type::Drum },
        { "drum", "a.tamzopreset", Type::Drum },
        { "Pattern", "a.tamzokit", Type::Sequence },
        { "seq", "a", Type::Sequence },
        { "Sequence", "a", Type::Sequence },
        { "Something", "a.tamzokit", Type::Patch },
        { nullptr, "x.TAMZOKIT", Type::Kit },
        { nullptr, "x.tamzopattern", Type::Sequence },
        { nullptr, "x.TamzoSeq", Type::Sequence },
        { nullptr, "x.drum", Type::Drum },
        { nullptr, "x.TAMZODRUM", Type::Drum },
        { nullptr, "x.tamzovoice", Type::Drum },
        { nullptr, "x.tamzopreset", Type::Patch },
        { nullptr, "x.txt", Type::Patch },
        { nullptr, "tamzokit", Type::Patch },
    };

    // A juce::File wants an absolute path, hence the folder; getChildFile builds the path and
    // creates nothing on disk.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("PLOVEKState");
        if (c.presetType != nullptr)
            tree.setProperty ("presetType", c.presetType, nullptr);
        EXPECT_EQ (presets::detectPresetFileType (tree, folder.getChildFile (c.fileName)), c.expected)
            << (c.presetType != nullptr ? c.presetType : "(none)") << " " << c.fileName;
    }

    EXPECT_EQ (presets::presetTypeDisplayName (Type::Patch), "Full Preset");
    EXPECT_EQ (presets::presetTypeDisplayName (Type::Sequence), "Sequence");
}

TEST (DrumLanes, TextsAndCompatibilityGroups)
{
    // Code and label differ in underscores against spaces, the display text in its capitals. An
    // index outside 0 to 8 gets an empty group, so it shares none with a real lane.
    const struct { int lane; const char* display; const char* code; const char* label; const char* group; } cases[] = {
        { 0, "Kick", "KICK", "KICK", "KICK_TOM" },
        { 1, "Snare", "SNARE", "SNARE", "SNARE" },
        { 2, "HH", "HH", "HH", "HAT" },
        { 3, "HH Open", "HH_OPEN", "HH OPEN", "HAT" },
        { 4, "Clap", "CLAP", "CLAP", "CLAP" },
        { 5, "Tom 1", "TOM_1", "TOM 1", "KICK_TOM" },
        { 6, "Tom 2", "TOM_2", "TOM 2", "KICK_TOM" },
        { 7, "Tom 3", "TOM_3", "TOM 3", "KICK_TOM" },
        { 8, "Crash", "CRASH", "CRASH", "CYMBAL" },
        { -1, "Unknown", "UNKNOWN", "UNKNOWN", "" },
        { 9, "Unknown", "UNKNOWN", "UNKNOWN", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (presets::laneDisplayName (c.lane), c.display) << c.lane;
        EXPECT_EQ (presets::laneTypeCode (c.lane), c.code) << c.lane;
        EXPECT_EQ (presets::laneTypeLabel (c.lane), c.label) << c.lane;
        EXPECT_EQ (presets::getDrumCompatibilityGroupForIndex (c.lane), c.group) << c.lane;
    }
}

//==============================================================================
// Kit and sequence parts

juce::ValueTree makeState (const juce::String& tag, bool withDynamicEnabled = true)
{
    // The tag "patch" selects one set of values and other tags a second one, so after a merge a
    // value tells where it came from: 120 bpm is the patch, 90 the other side. presetName and
    // masterVolume belong to neither part.
    juce::ValueTree state ("PLOVEKState");
    state.setProperty ("presetName", tag, nullptr);
    state.setProperty ("sequencerMode", 0, nullptr);
    state.setProperty ("internalTempoBpm", tag == "patch" ? 120.0 : 90.0, nullptr);
    state.setProperty ("swing", tag == "patch" ? 0.1 : 0.4, nullptr);
    if (withDynamicEnabled)
        state.setProperty ("dynamicEnabled", tag == "patch", nullptr);
    state.setProperty ("dynamicOverallAmount", tag == "patch" ? 0.5 : 0.9, nullptr);
    state.setProperty ("masterVolume", 0.7, nullptr);

    // Voices and lanes alternate, 18 children in all, so a merge has to pick one type out from
    // between the other.
    for (int i = 0; i < 9; ++i)
    {
        state.appendChild (juce::ValueTree ("Voice").setProperty ("index", i, nullptr).setProperty ("tag", tag, nullptr), nullptr);
        juce::ValueTree lane ("Lane");
        lane.setProperty ("index", i, nullptr).setProperty ("tag", tag, nullptr);
        lane.appendChild (juce::ValueTree ("Step").setProperty ("index", 0, nullptr), nullptr);
        state.appendChild (lane, nullptr);
    }
    return state;
}

TEST (StateParts, KitSnapshotHoldsOnlyTheKeysAndVoicesTheSourceHas)
{
    const auto source = makeState ("kit", false);
    // Kept as text, because a second ValueTree handle would refer to the same data and change
    // along with it.
    const auto before = source.toXmlString();

    const auto kit = presets::buildSnapshotForPresetType (source, Type::Kit);
    EXPECT_TRUE (kit.hasType ("PLOVEKState"));
    EXPECT_EQ (propertyNames (kit), juce::StringArray ({ "dynamicOverallAmount" }));
    EXPECT_EQ (kit.getNumChildren(), 9);
    for (const auto& child : kit)
        EXPECT_TRUE (child.hasType ("Voice"));
    EXPECT_EQ (source.toXmlString(), before);

    // Deep copies: editing the snapshot leaves the source alone.
    kit.getChild (0).setProperty ("tag", "edited", nullptr);
    EXPECT_EQ (source.toXmlString(), before);

    const auto sequence = presets::buildSnapshotForPresetType (source, Type::Sequence);
    EXPECT_EQ (propertyNames (sequence), juce::StringArray ({ "sequencerMode", "internalTempoBpm", "swing" }));
    EXPECT_EQ (sequence.getNumChildren(), 9);
    EXPECT_EQ (sequence.getChild (3).getNumChildren(), 1);
    for (const auto& child : sequence)
        EXPECT_TRUE (child.hasType ("Lane"));

    // The drum kind selects no root keys and no children. The result is an empty but valid root,
    // the same as for an invalid source.
    const auto drum = presets::buildSnapshotForPresetType (source, Type::Drum);
    EXPECT_TRUE (drum.hasType ("PLOVEKState"));
    EXPECT_EQ (drum.getNumProperties() + drum.getNumChildren(), 0);

    const auto fromNothing = presets::buildSnapshotForPresetType ({}, Type::Kit);
    EXPECT_TRUE (fromNothing.hasType ("PLOVEKState"));
    EXPECT_EQ (fromNothing.getNumProperties() + fromNothing.getNumChildren(), 0);
}

TEST (StateParts, MergingAKitReplacesVoicesAndOnlyTheKeysTheKitHas)
{
    auto patch = makeState ("patch");
    patch.appendChild (juce::ValueTree ("DrumRef").setProperty ("index", 2, nullptr), nullptr);
    auto kitSource = makeState ("kit");
    // The kit now has dynamicEnabled but no amount, so the first must come from the kit and the
    // second stay at the patch's 0.5.
    kitSource.removeProperty ("dynamicOverallAmount", nullptr);
    const auto kit = presets::buildSnapshotForPresetType (kitSource, Type::Kit);
    const auto patchBefore = patch.toXmlString();
    const auto kitBefore = kit.toXmlString();

    const auto merged = presets::mergeSnapshotForPresetType (patch, kit, Type::Kit);

    // A missing key would read as false as well; the comparison of names below rules that out.
    EXPECT_EQ ((bool) merged["dynamicEnabled"], false);
    EXPECT_EQ ((double) merged["dynamicOverallAmount"], 0.5);
    EXPECT_EQ ((double) merged["internalTempoBpm"], 120.0);
    EXPECT_EQ ((double) merged["swing"], 0.1);
    EXPECT_EQ (merged["presetName"].toString(), "patch");
    EXPECT_EQ (propertyNames (merged), propertyNames (patch));

    // Lanes and the reference keep their places; the kit's voices follow them.
    EXPECT_EQ (childSummary (merged),
               "Lane0patch Lane1patch Lane2patch Lane3patch Lane4patch Lane5patch Lane6patch Lane7patch Lane8patch "
               "DrumRef2 Voice0kit Voice1kit Voice2kit Voice3kit Voice4kit Voice5kit Voice6kit Voice7kit Voice8kit");

    EXPECT_EQ (patch.toXmlString(), patchBefore);
    EXPECT_EQ (kit.toXmlString(), kitBefore);

    // The merged tree owns its children.
    merged.getChild (10).setProperty ("tag", "edited", nullptr);
    // Child 10 is the kit's first voice, behind nine lanes at 0 to 8 and the reference at 9. A
    // shared voice would show the edit here.
    EXPECT_EQ (kit.toXmlString(), kitBefore);
}

TEST (StateParts, MergingASequenceReplacesLanesAndSequencerKeys)
{
    const auto patch = makeState ("patch");
    const auto sequence = presets::buildSnapshotForPresetType (makeState ("seq"), Type::Sequence);

    const auto merged = presets::mergeSnapshotForPresetType (patch, sequence, Type::Sequence);
    EXPECT_EQ ((double) merged["internalTempoBpm"], 90.0);
    EXPECT_EQ ((double) merged["swing"], 0.4);
    EXPECT_EQ ((double) merged["dynamicOverallAmount"], 0.5);
    EXPECT_TRUE (merged.getChildWithProperty ("tag", "patch").hasType ("Voice"));

    // Nine and not eighteen, because the new lanes replace the old ones instead of joining them.
    int lanes = 0;
    for (const auto& child : merged)
        if (child.hasType ("Lane"))
        {
            ++lanes;
            EXPECT_EQ (child["tag"].toString(), "seq");
        }
    EXPECT_EQ (lanes, 9);
}

TEST (StateParts, DrumKindAndInvalidTrees)
{
    const auto patch = makeState ("patch");
    const auto kit = presets::buildSnapshotForPresetType (makeState ("kit"), Type::Kit);

    const auto drumMerge = presets::mergeSnapshotForPresetType (patch, kit, Type::Drum);
    // isEquivalentTo compares content, while == and != on a ValueTree compare the underlying
    // object. Together they show an unchanged copy, not the patch itself.
    EXPECT_TRUE (drumMerge.isEquivalentTo (patch));
    EXPECT_NE (drumMerge, patch);

    EXPECT_FALSE (presets::mergeSnapshotForPresetType ({}, kit, Type::Kit).isValid());

    // An invalid snapshot still clears the part it would have replaced.
    const auto cleared = presets::mergeSnapshotForPresetType (patch, {}, Type::Kit);
    EXPECT_FALSE (cleared.getChildWithName ("Voice").isValid());
    // Root keys are taken over one by one from the snapshot, so without a snapshot the patch's
    // value remains.
    EXPECT_EQ ((double) cleared["dynamicOverallAmount"], 0.5);
}

TEST (StateParts, CopyingNamedRootPropertiesLeavesMissingNamesAlone)
{
    juce::ValueTree source ("PLOVEKState");
    source.setProperty ("internalTempoBpm", 99.0, nullptr);
    juce::ValueTree destination ("PLOVEKState");
    destination.setProperty ("swing", 0.3, nullptr);

    // swing is on the list but not in the source; copying it blindly would replace 0.3 with a void
    // value. The count of 2 below shows that no empty keys appear for the other names.
    presets::copyNamedRootProperties (source, destination, presets::sequenceRootPropertyNames());
    EXPECT_EQ ((double) destination["swing"], 0.3);
    EXPECT_EQ ((double) destination["internalTempoBpm"], 99.0);
    EXPECT_EQ (destination.getNumProperties(), 2);

    juce::ValueTree invalid;
    presets::copyNamedRootProperties (source, invalid, presets::sequenceRootPropertyNames());
    EXPECT_FALSE (invalid.isValid());

    EXPECT_EQ (presets::kitRootPropertyNames().size(), 9);
    EXPECT_EQ (presets::sequenceRootPropertyNames().size(), 9);
}
} // namespace
