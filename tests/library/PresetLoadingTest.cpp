/*
 * Drives the preset manager against a live processor and checks what a load changes, what it
 * records and what a refusal leaves alone. The tests write small documents into the user folders,
 * load them through the file, drum, kit or factory entry points, and compare a state captured
 * afterwards with one from before. A mark, one number stored in the voices, tells which document a
 * voice came from. Successful loads must also set workingOrigins, which holds the asset id, file
 * and content hash for the patch, kit, sequence and lanes.
 */
#include "state/StateXml.h"
#include "support/LibraryFixtures.h"
#include "support/PresetFiles.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::test::makeDrum;
using tamzo::test::makeDrumRef;
using tamzo::test::makeKit;
using tamzo::test::makeSequence;
using tamzo::test::markOf;
using Type = TamzoPresetManager::PresetFileType;

class PresetLoading : public tamzo::test::LibraryTest
{
protected:
    juce::ValueTree live() const { return processor->captureCurrentStateSnapshot(); }

    // The drum's lane is told by its group, type and index; null leaves a key out.
    static juce::ValueTree drumWith (const char* group, const char* type, const juce::var& index, double mark = 0.77)
    {
        // The voice is stored with index 0 whatever lane the drum claims, so a load has to move it
        // to the target lane. An index left as {} is a void var and adds no key, while 0 would be
        // a real lane.
        juce::ValueTree drum ("PLOVEKState");
        if (group != nullptr)
            drum.setProperty ("compatibilityGroup", group, nullptr);
        if (type != nullptr)
            drum.setProperty ("presetSourceDrumType", type, nullptr);
        if (! index.isVoid())
            drum.setProperty ("presetSourceDrumIndex", index, nullptr);
        drum.appendChild (tamzo::test::makeMarkedVoice (0, mark), nullptr);
        return drum;
    }

    static int voicesOnLane (const juce::ValueTree& state, int lane)
    {
        int count = 0;
        // Counts through all children, because a lookup by property stops at the first match and
        // would hide a second voice on the lane.
        for (const auto& child : state)
            count += child.hasType ("Voice") && (int) child["index"] == lane ? 1 : 0;
        return count;
    }

    // Everything a refused load must leave as it was.
    struct Snapshot
    {
        juce::ValueTree state;
        juce::String patchOrigin, kitOrigin;
    };

    Snapshot snapshot() const { return { live(), manager.workingOrigins.patch.assetId, manager.workingOrigins.kit.assetId }; }

    // The state is compared by content, and the two origin ids separately, since a refusal could
    // keep the sound and still replace the record of where it came from.
    void expectUnchanged (const Snapshot& before, const juce::String& what) const
    {
        EXPECT_TRUE (live().isEquivalentTo (before.state)) << what;
        EXPECT_EQ (manager.workingOrigins.patch.assetId, before.patchOrigin) << what;
        EXPECT_EQ (manager.workingOrigins.kit.assetId, before.kitOrigin) << what;
    }
};

TEST_F (PresetLoading, EveryRefusalSaysWhyAndChangesNothing)
{
    const auto patchFolder = userFolder (Type::Patch);
    const auto missing = patchFolder.getChildFile ("Missing.tamzopreset");
    // The folder has the right extension and exists, yet must be reported like a missing file,
    // because only a regular file can be loaded.
    const auto folder = patchFolder.getChildFile ("Folder.tamzopreset");
    folder.createDirectory();
    const auto notXml = patchFolder.getChildFile ("Text.tamzopreset");
    ASSERT_TRUE (notXml.replaceWithText ("this is not xml"));
    const auto foreign = writeDocument (patchFolder.getChildFile ("Foreign.tamzopreset"), juce::ValueTree ("SomethingElse"));
    auto kitDocument = makeKit ("user-kit-k", 0.5, "  Kit Named  ");
    // The same kit document is written twice. Under the patch extension it passes the check of the
    // file name and is refused for its stored type; under its own extension the browsable loader
    // refuses it by name.
    const auto kitAsPatch = writeDocument (patchFolder.getChildFile ("Kitlike.tamzopreset"), kitDocument);
    const auto kitFile = writeAsset (Type::Kit, "K.tamzokit", kitDocument);
    auto voiceless = drumWith ("KICK_TOM", nullptr, {});
    voiceless.removeAllChildren (nullptr);
    const auto drumFile = writeAsset (Type::Drum, "Kick/Empty.drum", voiceless);

    // A patch with a linked kit is loaded first, so that both origins have something to lose.
    // Without this a refusal that cleared them could go unnoticed.
    ASSERT_TRUE (manager.loadUserPreset (writeAsset (Type::Patch, "Start.tamzopreset", makePatch ("Start", 0.2, "user-kit-k")),
                                         Type::Patch, -1, false).wasOk());
    const auto before = snapshot();
    ASSERT_EQ (before.patchOrigin, "user-patch-start");

    struct Case
    {
        const char* what;
        // Held as a function so that the load runs inside the loop, after the starting state has
        // been captured, and not while the table is being built.
        std::function<juce::Result()> load;
        juce::String message;
    };

    const Case cases[] = {
        { "missing file", [&] { return manager.loadUserPreset (missing, Type::Patch, -1, true); },
          "Preset file does not exist: " + missing.getFullPathName() },
        { "missing file, browsable", [&] { return manager.loadBrowsablePresetFile (missing); },
          "Preset file does not exist: " + missing.getFullPathName() },
        { "a folder", [&] { return manager.loadUserPreset (folder, Type::Patch, -1, true); },
          "Preset file does not exist: " + folder.getFullPathName() },
        { "a folder, browsable", [&] { return manager.loadBrowsablePresetFile (folder); },
          "Preset file does not exist: " + folder.getFullPathName() },
        { "not XML", [&] { return manager.loadUserPreset (notXml, Type::Patch, -1, true); },
          "Could not parse preset file: " + notXml.getFullPathName() },
        { "foreign root", [&] { return manager.loadUserPreset (foreign, Type::Patch, -1, true); },
          "Preset file is not a valid TAMZO preset: " + foreign.getFullPathName() },
        { "kit named as a patch", [&] { return manager.loadBrowsablePresetFile (kitAsPatch); },
          "Preset type mismatch. Expected a Full Preset file, but got a Kit file." },
        { "kit file, browsable", [&] { return manager.loadBrowsablePresetFile (kitFile); },
          "Unsupported preset file type: " + kitFile.getFullPathName() },
        { "patch given as a kit", [&] { return manager.loadUserPreset (patchFolder.getChildFile ("Start.tamzopreset"), Type::Kit, -1, true); },
          "Preset type mismatch. Expected a Kit file, but got a Full Preset file." },
        { "drum without a voice", [&] { return manager.loadUserPreset (drumFile, Type::Drum, 0, false); },
          "Drum preset does not contain a drum voice." },
        { "kit that is no state", [&] { return manager.applyKitState (juce::ValueTree ("Kit")); },
          "Kit preset is not a valid TAMZO state." },
        { "drum that is no state", [&] { return manager.applyDrumState (0, {}); },
          "Drum preset is not a valid TAMZO state." },
    };

    // One starting snapshot serves the whole table, as no case may change anything. If one does,
    // the cases after it will fail too, so look at the first failure.
    for (const auto& c : cases)
    {
        const auto result = c.load();
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.what;
        expectUnchanged (before, c.what);
    }

    // The name of a refused patch file is still delivered: the stored one, trimmed.
    juce::String name;
    EXPECT_TRUE (manager.loadBrowsablePresetFile (kitAsPatch, &name).failed());
    EXPECT_EQ (name, "Kit Named");
    // This file cannot be parsed and so has no stored name; the name delivered is that of the file
    // without its extension.
    EXPECT_TRUE (manager.loadBrowsablePresetFile (notXml, &name).failed());
    EXPECT_EQ (name, "Text");
}

TEST_F (PresetLoading, APatchFileLoadsResolvedAndDeliversItsName)
{
    // The patch carries voices marked 0.2 and a link to this kit, marked 0.55. Finding 0.55 live
    // below shows that the linked kit was looked up and its voices won over those in the patch
    // file.
    writeAsset (Type::Kit, "K.tamzokit", makeKit ("user-kit-k", 0.55));
    const auto file = writeAsset (Type::Patch, "On Disk.tamzopreset", makePatch ("Stored Name", 0.2, "user-kit-k"));

    juce::String name;
    ASSERT_TRUE (manager.loadBrowsablePresetFile (file, &name).wasOk());
    EXPECT_EQ (name, "Stored Name");
    EXPECT_FLOAT_EQ ((float) (double) live().getChildWithProperty ("index", 3)["masterPitch"], 0.55f);
    EXPECT_EQ (manager.workingOrigins.patch.file, file);
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "user-kit-k");

    // Without a stored name the file's own name serves.
    auto unnamed = makePatch ("x", 0.3);
    // A name made of spaces counts as no name. The file is also written with its extension in
    // capitals, which must be accepted.
    unnamed.setProperty ("presetName", "  ", nullptr);
    juce::String fallback;
    ASSERT_TRUE (manager.loadBrowsablePresetFile (writeAsset (Type::Patch, "Plain.TAMZOPRESET", unnamed), &fallback).wasOk());
    EXPECT_EQ (fallback, "Plain");
}

TEST_F (PresetLoading, DrumsGoOnlyOntoLanesOfTheirGroup)
{
    struct Case
    {
        const char* what;
        juce::ValueTree drum;
        int lane;
        int landsOn; // -1: refused
        const char* message;
    };

    // The source lane is told by the group, else the type, else the index. Hats and the crash may
    // swap although their groups differ, and so may the kick and the toms, which share one. The
    // target lane is limited to 0 to 8, so -3 lands on the kick and 12 on the crash. A source
    // index is not: 12 stays unknown and is refused even on lane 8. The message shows the source
    // with spaces and the target with underscores, as in "HH OPEN" and "TOM_1"; an unknown type is
    // quoted as stored.
    const Case cases[] = {
        { "open hat on the crash", drumWith (nullptr, nullptr, 3), 8, 8, "" },
        { "crash on the closed hat", drumWith ("CYMBAL", "CRASH", 8), 2, 2, "" },
        { "crash on the open hat", drumWith (nullptr, "CRASH", {}), 3, 3, "" },
        { "tom on the kick", drumWith (nullptr, "TOM_2", {}), 0, 0, "" },
        { "group in any case", drumWith ("kick_tom ", nullptr, {}), 6, 6, "" },
        { "index alone", drumWith (nullptr, nullptr, 1), 1, 1, "" },
        { "lane below", drumWith ("KICK_TOM", nullptr, {}), -3, 0, "" },
        { "lane above", drumWith ("CYMBAL", nullptr, {}), 12, 8, "" },
        { "clap on the snare", drumWith (nullptr, "CLAP", 4), 1, -1,
          "This preset was created for CLAP and is not compatible with SNARE." },
        { "nothing known", drumWith (nullptr, nullptr, {}), 0, -1,
          "This preset was created for UNKNOWN and is not compatible with KICK." },
        { "open hat on a tom", drumWith (nullptr, "HH_OPEN", {}), 5, -1,
          "This preset was created for HH OPEN and is not compatible with TOM_1." },
        { "unknown type and index", drumWith (nullptr, "COWBELL", 11), 4, -1,
          "This preset was created for COWBELL and is not compatible with CLAP." },
        { "index out of range", drumWith (nullptr, nullptr, 12), 8, -1,
          "This preset was created for UNKNOWN and is not compatible with CRASH." },
    };

    for (const auto& c : cases)
    {
        // Puts the mark of all lanes back to 0.1, so that a drum accepted in one case cannot pass
        // for the result of the next.
        processor->applyStateSnapshot (makePatch ("Base", 0.1), false);
        const auto before = live();
        const auto result = manager.applyDrumState (c.lane, c.drum);

        if (c.landsOn < 0)
        {
            // A successful result has an empty message, so this comparison also catches a drum
            // that was wrongly accepted.
            EXPECT_EQ (result.getErrorMessage(), c.message) << c.what;
            EXPECT_TRUE (live().isEquivalentTo (before)) << c.what;
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
        const auto after = live();
        EXPECT_FLOAT_EQ (markOf (after, c.landsOn), 0.77) << c.what;
        for (int lane = 0; lane < 9; ++lane)
            if (lane != c.landsOn)
            {
                EXPECT_FLOAT_EQ (markOf (after, lane), 0.1) << c.what << " lane " << lane;
            }
    }
}

TEST_F (PresetLoading, ADrumReplacesExactlyItsLanesVoiceAndLeavesThePattern)
{
    processor->applyStateSnapshot (makePatch ("Base", 0.1), false);
    // Gives lane 2 a step that differs from the base pattern, so that a load which reset the lane
    // would show up in the comparison below.
    processor->updateLanePattern (2, [] (auto& lane) { lane.steps[5].active = true; lane.steps[5].velocity = 0.33f; });
    const auto before = live();

    auto drum = makeDrum ("user-drum-hat", 2, 0.88);
    // A second voice setting besides the mark shows that the voice is taken over as a whole.
    drum.getChild (0).setProperty ("filterCutoff", 0.61, nullptr);
    const auto file = writeAsset (Type::Drum, "HH/Hat.drum", drum);
    ASSERT_TRUE (manager.loadUserPreset (file, Type::Drum, 2, false).wasOk());

    const auto after = live();
    EXPECT_EQ (voicesOnLane (after, 2), 1);
    EXPECT_FLOAT_EQ (markOf (after, 2), 0.88);
    EXPECT_NEAR ((double) after.getChildWithProperty ("index", 2)["filterCutoff"], 0.61, 1e-6);
    // Needed for the loop below: if the state had no lanes, both lookups would return an invalid
    // tree, and two of those count as equivalent.
    EXPECT_TRUE (after.getChildWithName ("Lane").isValid());
    for (int lane = 0; lane < 9; ++lane)
    {
        const auto laneOf = [lane] (const juce::ValueTree& s)
        {
            for (const auto& child : s)
                if (child.hasType ("Lane") && (int) child["index"] == lane)
                    return child;
            return juce::ValueTree();
        };
        EXPECT_TRUE (laneOf (after).isEquivalentTo (laneOf (before))) << lane;
    }
    EXPECT_EQ (after["dynamicOverallAmount"].toString(), before["dynamicOverallAmount"].toString());
    EXPECT_EQ (after["presetName"].toString(), "Base");

    EXPECT_EQ (manager.workingOrigins.drums[2].assetId, "user-drum-hat");
    EXPECT_EQ (manager.workingOrigins.drums[2].file, file);
    // The recorded hash must match one computed from the live voice, so it has to describe the
    // drum as it is after loading.
    EXPECT_EQ (manager.workingOrigins.drums[2].contentHash, liveDrumHash (2));
}

TEST_F (PresetLoading, AnExtractedDrumFitsItsOwnLaneAndItsGroup)
{
    processor->applyStateSnapshot (makePatch ("Base", 0.1), false);
    processor->updateDrumVoiceState (3, [] (auto& voice) { voice.masterPitch = 0.66f; });

    const auto drum = manager.extractDrumState (3);
    // Type, index and group are written into the extracted drum so that applyDrumState can later
    // decide where it fits. The voice keeps its lane number, here 3.
    EXPECT_EQ (drum["presetSourceDrumType"].toString(), "HH_OPEN");
    EXPECT_EQ ((int) drum["presetSourceDrumIndex"], 3);
    EXPECT_EQ (drum["compatibilityGroup"].toString(), "HAT");
    ASSERT_EQ (drum.getNumChildren(), 1);
    EXPECT_EQ ((int) drum.getChild (0)["index"], 3);

    // Extraction sends an index outside the range to lane 8 on both sides, so -1 gives the crash.
    // applyDrumState differs there: a lane below 0 becomes the kick.
    EXPECT_EQ ((int) manager.extractDrumState (-1)["presetSourceDrumIndex"], 8);
    EXPECT_EQ ((int) manager.extractDrumState (9).getChild (0)["index"], 8);

    // Its own lane, the closed hat and the crash take the open hat; the kick below does not.
    for (int lane : { 3, 2, 8 })
        EXPECT_TRUE (manager.applyDrumState (lane, drum).wasOk()) << lane;
    EXPECT_NEAR (markOf (live(), 8), 0.66, 1e-6);
    EXPECT_TRUE (manager.applyDrumState (0, drum).failed());
}

TEST_F (PresetLoading, AKitMergesInAndASequenceToo)
{
    processor->applyStateSnapshot (makePatch ("Base", 0.1), false);
    const auto tempo = (double) live()["internalTempoBpm"];

    auto kit = makeKit ("user-kit-k", 0.45);
    // The kit has its own voice for lane 4, marked 0.45, and a reference to a drum marked 0.99.
    // The referenced drum must win on that lane while lane 0 keeps 0.45. The drum file is written
    // after the kit, which is enough because the reference is followed on loading.
    kit.appendChild (makeDrumRef (4, "user-drum-clap"), nullptr);
    const auto kitFile = writeAsset (Type::Kit, "K.tamzokit", kit);
    writeAsset (Type::Drum, "Clap/C.drum", makeDrum ("user-drum-clap", 4, 0.99));

    ASSERT_TRUE (manager.loadUserPreset (kitFile, Type::Kit, -1, false).wasOk());
    EXPECT_FLOAT_EQ (markOf (live(), 0), 0.45);
    EXPECT_FLOAT_EQ (markOf (live(), 4), 0.99);
    // The tempo belongs to the sequence part, so a kit load must leave it alone.
    EXPECT_DOUBLE_EQ ((double) live()["internalTempoBpm"], tempo);
    EXPECT_EQ (manager.workingOrigins.kit.file, kitFile);
    EXPECT_EQ (manager.workingOrigins.drums[4].assetId, "user-drum-clap");
    EXPECT_EQ (manager.workingOrigins.kit.contentHash, liveKitHash());

    const auto sequenceFile = writeAsset (Type::Sequence, "Old.tamzopattern", makeSequence ("user-sequence-s", 87.0));
    ASSERT_TRUE (manager.loadUserPreset (sequenceFile, Type::Sequence, -1, false).wasOk());
    EXPECT_FLOAT_EQ ((float) (double) live()["internalTempoBpm"], 87.0f);
    // The reverse holds for the sequence: it brings its tempo of 87 and leaves the voices and, as
    // checked last, the kit's origin.
    EXPECT_FLOAT_EQ (markOf (live(), 0), 0.45);
    EXPECT_EQ (manager.workingOrigins.sequence.assetId, "user-sequence-s");
    EXPECT_EQ (manager.workingOrigins.sequence.file, sequenceFile);
    EXPECT_EQ (manager.workingOrigins.sequence.contentHash, liveSequenceHash());
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "user-kit-k");
}

TEST_F (PresetLoading, FactoryPatchesLoadByIndexButNotInitOrNegativeOnes)
{
    setFactoryPatches ({ makeFactoryPatch ("ZERO", "zero", 0.35), makeFactoryPatch ("ONE", "one", 0.45) });
    // INIT sits behind the two patches given here, at index 2. This entry point refuses it
    // although the index is in range, just as it refuses -1 and 99.
    ASSERT_EQ (manager.initPresetIndex, 2);
    const auto before = snapshot();

    EXPECT_FALSE (manager.loadFactoryPreset (2, false));
    EXPECT_FALSE (manager.loadFactoryPreset (-1, false));
    EXPECT_FALSE (manager.loadFactoryPreset (99, false));
    expectUnchanged (before, "refused indexes");

    EXPECT_TRUE (manager.loadFactoryPreset (1, false));
    EXPECT_FLOAT_EQ (markOf (live(), 0), 0.45);
    EXPECT_EQ (manager.workingOrigins.patch.assetId, "one");
    EXPECT_TRUE (manager.workingOrigins.patch.isFactory);
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "one-kit");
}

TEST_F (PresetLoading, TheDefaultDrumFileIsNamedAfterThePatchAndLane)
{
    {
        // The name is written under the lock that guards it. The block ends before the manager is
        // called, because a juce::SpinLock is not re-entrant and would hang if the same thread
        // took it again.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->presetName = "My Patch";
    }
    const auto drums = userFolder (Type::Drum);
    // Without a name the stem is the patch's name, a dash and the lane's display name, with spaces
    // turned into dashes. A given name, as in the next line, stands alone.
    EXPECT_EQ (manager.getDefaultDrumPresetFile (3, {}), drums.getChildFile ("HH Open/My-Patch-HH-Open.drum"));
    EXPECT_EQ (manager.getDefaultDrumPresetFile (0, "Deep  Kick!"), drums.getChildFile ("Kick/Deep-Kick.drum"));
    // Lane 12 uses the folder of lane 8, while the name part is taken from the index as given and
    // reads "Unknown".
    EXPECT_EQ (manager.getDefaultDrumPresetFile (12, {}), drums.getChildFile ("Crash/My-Patch-Unknown.drum"));
    // The call works out a path and creates no file.
    EXPECT_FALSE (manager.getDefaultDrumPresetFile (3, {}).exists());
}

TEST_F (PresetLoading, AfterConstructionInitIsLoadedAndIsTheLastProgram)
{
    const auto& init = manager.factoryPresets[(size_t) manager.initPresetIndex];
    ASSERT_TRUE (init.isInit);
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        EXPECT_EQ (processor->presetName, "INIT");
        EXPECT_EQ (processor->presetCategory, "FACTORY");
        EXPECT_EQ (processor->presetSource, "init");
    }
    EXPECT_EQ (processor->getCurrentProgram(), processor->getNumPrograms() - 1);
    EXPECT_TRUE (manager.workingOrigins.patch.isFactory);

    // The ids are read from the saved plugin state, which takes the route a host would: write the
    // block, read the XML back, rebuild the tree.
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto blob = juce::ValueTree::fromXml (*tamzo::state::readStateBlob (block.getData(), (int) block.getSize()));
    // INIT is the name shown, but the ids saved with it are those of the "samhain" patch and its
    // linked kit and sequence. The drum id for lane 3 is the kit's id followed by the lane's name.
    EXPECT_EQ (blob["presetId"].toString(), "samhain");
    EXPECT_EQ (blob["linkedKitId"].toString(), "samhain-kit");
    EXPECT_EQ (blob["linkedSequenceId"].toString(), "samhain-sequence");
    EXPECT_EQ (manager.workingOrigins.kit.assetId, "samhain-kit");
    EXPECT_TRUE (manager.workingOrigins.kit.isFactory);
    EXPECT_EQ (manager.workingOrigins.drums[3].assetId, "samhain-kit-hh-open");
    EXPECT_EQ (manager.workingOrigins.kit.contentHash, liveKitHash());
    EXPECT_EQ (manager.workingOrigins.sequence.contentHash, liveSequenceHash());
}
} // namespace
