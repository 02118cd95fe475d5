/*
 * Checks the functions that turn live state into drum, sequence and kit documents: the names
 * derived for drums, the order of keys, hashes, roles, and the choice between rewriting a drum and
 * forking it. A test takes a snapshot of the processor and hands it to a writer with a name, an id
 * and a target file. In a kit, a lane that still matches the drum it was loaded from is stored as
 * a reference to it; an edited lane gets its drum written first, and the kit document follows
 * last. The kit and sequence writers return the finished tree through an argument.
 */
#include "library/LibraryFiles.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::test::attributeNames;
using tamzo::test::makeDrum;
using tamzo::test::makeKitWithDrums;
using tamzo::test::markOf;
using Type = TamzoPresetManager::PresetFileType;
using Index = TamzoPresetManager::LibraryAssetIndex;

class AssetWriters : public tamzo::test::LibraryTest
{
protected:
    juce::ValueTree live() const { return processor->captureCurrentStateSnapshot(); }

    // Changes the live voice and not the drum origin. The default 0.81 differs from the 0.3 given
    // to the drums of loadUserKit, so an edited lane can be told from a stored one.
    void editLane (int lane, float pitch = 0.81f) const
    {
        processor->updateDrumVoiceState (lane, [pitch] (auto& voice) { voice.masterPitch = pitch; });
    }

    // A user kit whose nine lanes name user drums "user-drum-<prefix>-<lane>", written and loaded.
    juce::File loadUserKit (const juce::String& kitId, const juce::String& prefix, const juce::String& role = {},
                            std::array<juce::String, 9> drumIds = {}) const
    {
        for (int lane = 0; lane < 9; ++lane)
        {
            // An id given by the caller stays. An empty one is filled in: prefix mine and lane 4
            // give user-drum-mine-4.
            if (drumIds[(size_t) lane].isEmpty())
                drumIds[(size_t) lane] = "user-drum-" + prefix + "-" + juce::String (lane);
            auto drum = makeDrum (drumIds[(size_t) lane], lane, 0.3, "Drum " + juce::String (lane));
            if (role.isNotEmpty())
                drum.setProperty ("assetRole", role, nullptr);
            // The file is written for the first lane that names an id; a later lane with the same
            // id finds it and writes nothing. With user-drum-mine-2 on lanes 2 and 3 there is one
            // file, in the folder of lane 2.
            if (! manager.findAssetState (Type::Drum, drumIds[(size_t) lane]).isValid())
                writeDocument (manager.getDrumPresetDirectory (lane).getChildFile (drumIds[(size_t) lane] + ".drum"), drum);
        }

        const auto kitFile = writeAsset (Type::Kit, kitId + ".tamzokit", makeKitWithDrums (kitId, drumIds, 0.3, "Mine"));
        // EXPECT_ and not ASSERT_, because ASSERT_ returns without a value and this function has
        // to return the kit file.
        EXPECT_TRUE (manager.loadUserPreset (kitFile, Type::Kit, -1, false).wasOk());
        return kitFile;
    }

    // Gives entries such as 4:user-drum-mine-4 in the order of the kit's children. The lane is
    // part of the text, so a reference on the wrong lane is caught, and the form matches
    // originIds.
    static juce::StringArray drumRefIds (const juce::ValueTree& kit)
    {
        juce::StringArray refs;
        for (const auto& child : kit)
            if (child.hasType ("DrumRef"))
                refs.add (child["index"].toString() + ":" + child["drumId"].toString());
        return refs;
    }

    juce::StringArray originIds() const
    {
        juce::StringArray refs;
        for (int lane = 0; lane < 9; ++lane)
            refs.add (juce::String (lane) + ":" + manager.workingOrigins.drums[(size_t) lane].assetId);
        return refs;
    }

    std::vector<juce::File> drumFiles() const
    {
        return tamzo::files::listFiles (userFolder (Type::Drum), { ".drum" });
    }

};

TEST_F (AssetWriters, DerivedDrumNamesLoseTrailingLaneAndKindWords)
{
    // Words are taken from the end until none fits: Trap Kit Kick loses Kick, then Kit. Case is
    // ignored but whole words are needed, so BigKick stays. A lane word at the front, as in Crash
    // Test, stays too, with its double space. Open HH loses HH alone. When nothing is left the
    // result is Untitled.
    const std::pair<const char*, const char*> cases[] = {
        { "808 Kit", "808" }, { "Trap Kit Kick", "Trap" }, { "Kick", "Untitled" }, { "BigKick", "BigKick" },
        { "Kit", "Untitled" }, { "  ", "Untitled" }, { "Rock hh open", "Rock" }, { "Open HH", "Open" },
        { "Deep Tom 1 Patch", "Deep" }, { "kick kit", "Untitled" }, { "Crash  Test", "Crash  Test" },
    };
    for (const auto& [name, base] : cases)
        EXPECT_EQ (tamzo::presets::normaliseDerivedDrumBaseName (name), base) << name;
}

TEST_F (AssetWriters, DocumentsCarryTheirKeysInOrderWithTheHashLast)
{
    // An index built from empty lists is published first, so that the drum found in it further
    // down comes from the write.
    manager.adoptPublishedLibraryIndex (std::make_shared<Index> (manager.buildLibraryAssetIndex ({}, {}, {})));
    // Lane 9 is one past the last lane, 8. The drum is written all the same, with type UNKNOWN, an
    // empty group and 9 as the index of its voice.
    const auto lane9 = userFolder (Type::Drum).getChildFile ("Unknown/odd.drum");
    ASSERT_TRUE (manager.writeDrumAsset (tamzo::test::makeMarkedVoice (2, 0.4), 9, "Odd", "user-drum-odd", lane9, true).wasOk());
    EXPECT_EQ (attributeNames (lane9).joinIntoString (" "),
               "presetName presetCategory presetPluginName presetVersion presetSource presetType presetFormatVersion "
               "presetTimestamp drumId presetSourceDrumType presetSourceDrumIndex compatibilityGroup assetRole contentHash");
    const auto drum = juce::ValueTree::fromXml (lane9.loadFileAsString());
    EXPECT_EQ (drum["presetSourceDrumType"].toString(), "UNKNOWN");
    EXPECT_EQ (drum["presetSourceDrumIndex"].toString(), "9");
    EXPECT_EQ (drum["compatibilityGroup"].toString(), "");
    EXPECT_EQ (drum["presetFormatVersion"].toString(), "2");
    EXPECT_EQ (drum["assetRole"].toString(), "library");
    EXPECT_EQ (drum.getChild (0)["index"].toString(), "9");

    // Published as written, with the hash of the document it ends.
    std::shared_ptr<const Index> published;
    {
        // The lock covers only the copy of the shared pointer. The index behind it is const here
        // and is read after the lock is released.
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        published = manager.publishedLibraryIndex;
    }
    const auto stored = published->find (Type::Drum, "user-drum-odd");
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored["contentHash"].toString(), drum["contentHash"].toString());
    // The tree already carries its hash when the hash is computed again, and the values still
    // agree, so the contentHash property must stay out of its own hash.
    EXPECT_EQ (stored["contentHash"].toString(), tamzo::presets::contentHash (stored));

    const auto sequenceFile = userFolder (Type::Sequence).getChildFile ("s.tamzoseq");
    juce::ValueTree written;
    ASSERT_TRUE (manager.writeSequenceAsset (live(), "Groove", "user-sequence-g", sequenceFile, written).wasOk());
    EXPECT_TRUE (written.isEquivalentTo (juce::ValueTree::fromXml (sequenceFile.loadFileAsString())));
    EXPECT_TRUE (attributeNames (sequenceFile).joinIntoString (" ").endsWith ("presetTimestamp sequenceId contentHash"));
    EXPECT_EQ (written.getChildWithName ("Lane").isValid(), true);
    EXPECT_FALSE (written.getChildWithName ("Voice").isValid());
    EXPECT_EQ (written["contentHash"].toString(), tamzo::presets::contentHash (written));

    const auto kitFile = userFolder (Type::Kit).getChildFile ("k.tamzokit");
    ASSERT_TRUE (manager.writeKitGraph (live(), "Room", "user-kit-room", kitFile, written, true).wasOk());
    EXPECT_TRUE (attributeNames (kitFile).joinIntoString (" ").endsWith ("presetTimestamp kitId assetRole contentHash"));
    EXPECT_EQ (drumRefIds (written).size(), 9);
    EXPECT_EQ (written.getChild (written.getNumChildren() - 1)["voice"].toString(), "CRASH");

    // The references, ids and metadata stay out of the kit's hash: it is the hash of its sound.
    const auto sound = tamzo::presets::buildSnapshotForPresetType (live(), Type::Kit);
    EXPECT_EQ (written["contentHash"].toString(), tamzo::presets::contentHash (sound));
}

TEST_F (AssetWriters, AnUneditedKitWritesNoDrumAndAnEditedFactorySnareForksOne)
{
    ASSERT_TRUE (manager.loadFactoryPreset (4, false));
    const auto origins = originIds();
    ASSERT_TRUE (origins[1].endsWith ("-kit-snare")) << origins[1];

    juce::ValueTree written;
    const auto kitFile = userFolder (Type::Kit).getChildFile ("808.tamzokit");
    ASSERT_TRUE (manager.writeKitGraph (live(), "808 Kit", "user-kit-808", kitFile, written, false).wasOk());
    // Nothing was edited, so each lane refers to the drum it was loaded from and no drum file is
    // needed.
    EXPECT_TRUE (drumFiles().empty());
    EXPECT_EQ (drumRefIds (written), origins);
    EXPECT_EQ (written["assetRole"].toString(), "internal");  // a new kit that is not a library kit

    editLane (1);
    ASSERT_TRUE (manager.writeKitGraph (live(), "808 Kit", "user-kit-808", kitFile, written, false).wasOk());
    const auto files = drumFiles();
    ASSERT_EQ (files.size(), 1u);
    // The kit name 808 Kit is cut to 808 and the lane name is added. The stored name is 808 SNARE,
    // and the file name has a hyphen in place of the space.
    EXPECT_EQ (files[0], manager.getDrumPresetDirectory (1).getChildFile ("808-SNARE.drum"));

    const auto fork = juce::ValueTree::fromXml (files[0].loadFileAsString());
    EXPECT_EQ (fork["presetName"].toString(), "808 SNARE");
    EXPECT_EQ (fork["assetRole"].toString(), "internal");
    EXPECT_TRUE (fork["drumId"].toString().startsWith ("user-drum-"));
    EXPECT_NEAR (markOf (fork, 1), 0.81, 1e-6);

    // Only entry 1 is swapped in the old list, so this also fails if an unedited lane gets another
    // drum.
    auto expected = origins;
    expected.set (1, "1:" + fork["drumId"].toString());
    EXPECT_EQ (drumRefIds (written), expected);
    // The stored kit now exists and has a role: it keeps it.
    EXPECT_EQ (written["assetRole"].toString(), "internal");
}

TEST_F (AssetWriters, ADrumOnlyThisKitUsesIsRewrittenInPlaceOthersAreForked)
{
    // Another kit shares the kick; the kit itself uses its hat drum on lanes 2 and 3.
    std::array<juce::String, 9> ids;
    // Lane 2 gets this same id by default, so the kit has nine lanes but eight drum files.
    ids[3] = "user-drum-mine-2";
    const auto kitFile = loadUserKit ("user-kit-mine", "mine", "internal", ids);
    std::array<juce::String, 9> otherIds;
    otherIds[0] = "user-drum-mine-0";
    // This kit is written but not loaded, so user-kit-mine stays the working kit while its kick is
    // now used by two kits.
    const auto otherKit = writeAsset (Type::Kit, "other.tamzokit", makeKitWithDrums ("user-kit-other", otherIds));
    const auto otherBytes = otherKit.loadFileAsString();
    const auto sharedKick = manager.getDrumPresetDirectory (0).getChildFile ("user-drum-mine-0.drum");
    const auto sharedKickBytes = sharedKick.loadFileAsString();

    // Three edits for three cases: lane 0 is shared with another kit, lane 2 with lane 3 of the
    // same kit, and lane 4 with nobody.
    editLane (0, 0.61f);
    editLane (2, 0.62f);
    editLane (4, 0.64f);

    juce::ValueTree written;
    ASSERT_TRUE (manager.writeKitGraph (live(), "Mine", "user-kit-mine", kitFile, written, false).wasOk());
    const auto refs = drumRefIds (written);

    // Lane 4: only this kit uses it, so its file is rewritten with its id, name and role.
    EXPECT_EQ (refs[4], "4:user-drum-mine-4");
    const auto clap = juce::ValueTree::fromXml (manager.getDrumPresetDirectory (4).getChildFile ("user-drum-mine-4.drum").loadFileAsString());
    EXPECT_EQ (clap["drumId"].toString(), "user-drum-mine-4");
    EXPECT_EQ (clap["presetName"].toString(), "Drum 4");
    EXPECT_EQ (clap["assetRole"].toString(), "internal");
    EXPECT_NEAR (markOf (clap, 4), 0.64, 1e-6);

    // Lane 0 is shared with another kit and lane 2's drum is on lane 3 as well: both fork.
    for (int lane : { 0, 2 })
    {
        EXPECT_FALSE (refs[lane].contains ("user-drum-mine-")) << refs[lane];
        const auto fork = manager.findAssetState (Type::Drum, refs[lane].fromFirstOccurrenceOf (":", false, false));
        EXPECT_EQ (fork["assetRole"].toString(), "internal");
    }
    EXPECT_EQ (refs[3], "3:user-drum-mine-2");
    EXPECT_EQ (otherKit.loadFileAsString(), otherBytes);
    EXPECT_EQ (sharedKick.loadFileAsString(), sharedKickBytes);
    EXPECT_EQ (written["assetRole"].toString(), "library");  // a stored kit without a role
    // Eight files come from the helper and one fork each from lanes 0 and 2; lane 4 was rewritten
    // in place and adds none.
    EXPECT_EQ (drumFiles().size(), 8u + 2u);

    // A drum stored as a library drum stays one when written over.
    const auto libraryKitFile = loadUserKit ("user-kit-lib", "lib", "library");
    editLane (5);
    ASSERT_TRUE (manager.writeKitGraph (live(), "Lib", "user-kit-lib", libraryKitFile, written, true).wasOk());
    const auto tom = juce::ValueTree::fromXml (manager.getDrumPresetDirectory (5).getChildFile ("user-drum-lib-5.drum").loadFileAsString());
    EXPECT_EQ (tom["assetRole"].toString(), "library");
    EXPECT_NEAR (markOf (tom, 5), 0.81, 1e-6);
}

TEST_F (AssetWriters, AFailingLaneOrWriteStopsBeforeTheKitAndLeavesWrittenAlone)
{
    ASSERT_TRUE (manager.loadFactoryPreset (0, false));
    const auto kitFile = userFolder (Type::Kit).getChildFile ("k.tamzokit");
    // Comparing two ValueTree objects with == asks whether they share one underlying node, not
    // whether their contents match. The check at the end therefore shows that no failing call put
    // another tree into written.
    const juce::ValueTree untouched ("Untouched");
    auto written = untouched;

    auto withoutOpenHat = live();
    withoutOpenHat.removeChild (withoutOpenHat.getChildWithProperty ("index", 3), nullptr);
    EXPECT_EQ (manager.writeKitGraph (withoutOpenHat, "K", "user-kit-k", kitFile, written, true).getErrorMessage(),
               "Kit has no HH OPEN voice.");
    // Lanes are checked in order. Without lane 3 the first three pass and HH OPEN is named, while
    // an empty tree already fails at lane 0, KICK.
    EXPECT_EQ (manager.writeKitGraph ({}, "K", "user-kit-k", kitFile, written, true).getErrorMessage(),
               "Kit has no KICK voice.");

    // The snare's fork cannot be written: the kick's fork stays, the kit is not written.
    editLane (0);
    editLane (1);
    const auto snareFolder = manager.getDrumPresetDirectory (1);
    snareFolder.deleteRecursively();
    // The parent folder has to exist before a plain file can be put where the snare's folder was.
    snareFolder.getParentDirectory().createDirectory();
    ASSERT_TRUE (snareFolder.replaceWithText ("not a folder"));
    EXPECT_EQ (manager.writeKitGraph (live(), "K", "user-kit-k", kitFile, written, true).getErrorMessage(),
               "Could not create preset directory: " + snareFolder.getFullPathName());
    EXPECT_EQ (drumFiles().size(), 1u);
    EXPECT_FALSE (kitFile.exists());

    // This path lies below a plain file, so its folder cannot be created and the sequence write
    // fails too.
    const auto blocked = snareFolder.getChildFile ("s.tamzoseq");
    EXPECT_TRUE (manager.writeSequenceAsset (live(), "S", "user-sequence-s", blocked, written).failed());
    EXPECT_EQ (written, untouched);
}

TEST_F (AssetWriters, DrumsAreEnteredIntoThePublishedIndexButTheKitIsNot)
{
    manager.adoptPublishedLibraryIndex (std::make_shared<Index> (manager.buildLibraryAssetIndex ({}, {}, {})));
    ASSERT_TRUE (manager.loadFactoryPreset (0, false));
    editLane (6);

    juce::ValueTree written;
    ASSERT_TRUE (manager.writeKitGraph (live(), "K", "user-kit-k", userFolder (Type::Kit).getChildFile ("k.tamzokit"),
                                       written, true).wasOk());
    const auto forkId = drumRefIds (written)[6].fromFirstOccurrenceOf (":", false, false);

    std::shared_ptr<const Index> published;
    {
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        published = manager.publishedLibraryIndex;
    }
    juce::File file;
    // The lookup also hands back the file through its third argument. Lane 6 is the only edited
    // lane, so its fork is the one drum file on disk.
    EXPECT_NEAR (markOf (published->find (Type::Drum, forkId, &file), 6), 0.81, 1e-6);
    EXPECT_EQ (file, drumFiles().front());
    // A caller cannot count on finding the kit in the published index after this call, although
    // the drums it refers to are there.
    EXPECT_FALSE (published->find (Type::Kit, "user-kit-k").isValid());
}
} // namespace
