/*
 * Gives library and save tests marked documents and a preset manager to try them on. The voices
 * carry a number, `mark`, as their master pitch, and markOf() reads it back to tell whose sound
 * arrived. LibraryTest owns a processor, borrows its manager, and writes documents below the user
 * library or puts them in an index built by hand. SaveTest adds the steps of a save: load the
 * first factory patch, edit a lane or the sequence, save, then look at files and drum references.
 */
#pragma once

#include "library/LibraryFiles.h"
#include "library/PresetDocuments.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "state/ContentHash.h"
#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tamzo::test
{
using PresetFileType = TamzoPresetManager::PresetFileType;

// A voice that tells where it came from: its master pitch is `mark`, its cutoff follows the lane.
inline juce::ValueTree makeMarkedVoice (int lane, double mark)
{
    juce::ValueTree voice ("Voice");
    voice.setProperty ("index", lane, nullptr);
    voice.setProperty ("masterPitch", mark, nullptr);
    // Lane 0 gets 0.3 and lane 8 gets 0.7, so voices with the same mark still differ by lane.
    voice.setProperty ("filterCutoff", 0.3 + 0.05 * lane, nullptr);
    return voice;
}

inline juce::ValueTree makeDrumRef (int lane, const juce::String& drumId)
{
    juce::ValueTree ref ("DrumRef");
    ref.setProperty ("index", lane, nullptr);
    ref.setProperty ("drumId", drumId, nullptr);
    return ref;
}

// The master pitch of the lane's (first) voice, or -1 when the lane has none.
inline double markOf (const juce::ValueTree& tree, int lane)
{
    // The default of -1 matters: a voice without an index would otherwise read as lane 0. The
    // first match wins. A matching voice without a pitch gives 0, not -1.
    for (const auto& child : tree)
        if (child.hasType ("Voice") && (int) child.getProperty ("index", -1) == lane)
            return (double) child["masterPitch"];
    return -1.0;
}

// A library document of one kind, nine voices (or one, for a drum) marked `mark`.
inline juce::ValueTree makeKit (const juce::String& kitId, double mark, const juce::String& name = "Kit")
{
    juce::ValueTree kit ("PLOVEKState");
    tamzo::presets::applyPresetMetadata (kit, PresetFileType::Kit, name, "User", "user");
    kit.setProperty ("kitId", kitId, nullptr);
    kit.setProperty ("dynamicOverallAmount", mark, nullptr);
    for (int lane = 0; lane < 9; ++lane)
        kit.appendChild (makeMarkedVoice (lane, mark), nullptr);
    return kit;
}

inline juce::ValueTree makeDrum (const juce::String& drumId, int savedFromLane, double mark, const juce::String& name = "Drum")
{
    juce::ValueTree drum ("PLOVEKState");
    tamzo::presets::applyPresetMetadata (drum, PresetFileType::Drum, name, "User", "user");
    drum.setProperty ("drumId", drumId, nullptr);
    // The source lane is recorded as type code, index and compatibility group, and the voice below
    // carries the same lane, so the document agrees with itself.
    drum.setProperty ("presetSourceDrumType", tamzo::presets::laneTypeCode (savedFromLane), nullptr);
    drum.setProperty ("presetSourceDrumIndex", savedFromLane, nullptr);
    drum.setProperty ("compatibilityGroup", tamzo::presets::getDrumCompatibilityGroupForIndex (savedFromLane), nullptr);
    drum.appendChild (makeMarkedVoice (savedFromLane, mark), nullptr);
    return drum;
}

inline juce::ValueTree makeSequence (const juce::String& sequenceId, double tempo, const juce::String& name = "Sequence")
{
    juce::ValueTree sequence ("PLOVEKState");
    tamzo::presets::applyPresetMetadata (sequence, PresetFileType::Sequence, name, "User", "user");
    sequence.setProperty ("sequenceId", sequenceId, nullptr);
    sequence.setProperty ("internalTempoBpm", tempo, nullptr);
    sequence.setProperty ("swing", 0.2, nullptr);
    for (int lane = 0; lane < 9; ++lane)
    {
        juce::ValueTree laneNode ("Lane");
        laneNode.setProperty ("index", lane, nullptr);
        laneNode.setProperty ("activeLength", 16, nullptr);
        for (int step = 0; step < 16; ++step)
        {
            juce::ValueTree stepNode ("Step");
            stepNode.setProperty ("index", step, nullptr);
            // Shifts the pattern by lane: lane 0 plays steps 0, 4, 8 and 12, lane 1 plays 3, 7, 11
            // and 15. Lanes 4 apart share a pattern.
            stepNode.setProperty ("active", (step + lane) % 4 == 0, nullptr);
            stepNode.setProperty ("velocity", 0.5 + 0.02 * step, nullptr);
            laneNode.appendChild (stepNode, nullptr);
        }
        sequence.appendChild (laneNode, nullptr);
    }
    return sequence;
}

// A kit with the given drum references, one per non-empty id, in lane order.
inline juce::ValueTree makeKitWithDrums (const juce::String& kitId, const std::array<juce::String, 9>& drumIds,
                                         double mark = 0.5, const juce::String& name = "Kit")
{
    auto kit = makeKit (kitId, mark, name);
    // References follow the nine voices; a lane with an empty id keeps its voice and gets no
    // reference.
    for (int lane = 0; lane < 9; ++lane)
        if (drumIds[(size_t) lane].isNotEmpty())
            kit.appendChild (makeDrumRef (lane, drumIds[(size_t) lane]), nullptr);
    return kit;
}

// Two origins equal in all six fields.
inline void expectSameOrigin (const TamzoPresetManager::AssetOrigin& actual, const TamzoPresetManager::AssetOrigin& expected,
                              const juce::String& what)
{
    EXPECT_EQ (actual.assetId, expected.assetId) << what;
    EXPECT_EQ (actual.name, expected.name) << what;
    EXPECT_EQ (actual.contentHash, expected.contentHash) << what;
    EXPECT_EQ (actual.file, expected.file) << what;
    // Compares the trees by content; == would ask whether both are the same shared object.
    EXPECT_TRUE (actual.state.isEquivalentTo (expected.state)) << what;
    EXPECT_EQ (actual.isFactory, expected.isFactory) << what;
}

inline void expectSameOrigins (const TamzoPresetManager::WorkingOrigins& actual,
                               const TamzoPresetManager::WorkingOrigins& expected, const juce::String& what)
{
    expectSameOrigin (actual.patch, expected.patch, what + " patch");
    expectSameOrigin (actual.kit, expected.kit, what + " kit");
    expectSameOrigin (actual.sequence, expected.sequence, what + " sequence");
    // Each drum slot is labelled with its lane, so a failure message names the one that differs,
    // such as "drum 3".
    for (size_t lane = 0; lane < expected.drums.size(); ++lane)
        expectSameOrigin (actual.drums[lane], expected.drums[lane], what + " drum " + juce::String ((int) lane));
}

inline juce::ValueTree readDocument (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    // A missing or unparsable file gives an invalid tree, so callers can test isValid().
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The root attribute names of a document, in the order written.
inline juce::StringArray attributeNames (const juce::File& file)
{
    juce::StringArray names;
    if (const auto xml = juce::parseXML (file))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add (xml->getAttributeName (i));
    return names;
}

// Sets a file's modification time to the millisecond, which the framework cannot do here.
inline void setModificationTime (const juce::File& file, juce::int64 millisecondsSinceEpoch)
{
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t) (millisecondsSinceEpoch / 1000);
    // 2345 ms become 2 s and 345,000,000 ns. The time must not lie before 1970, as a negative
    // nanosecond count is rejected.
    times[1].tv_nsec = (long) (millisecondsSinceEpoch % 1000) * 1000000L;
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

// A manager inside its own temporary home, with helpers to fill the user library.
class LibraryTest : public ProcessorTest
{
protected:
    std::unique_ptr<PLOVEKAudioProcessor> processor = makeProcessor();
    // Must stay declared after `processor`: members are initialised in declaration order, and this
    // reference is taken from the processor's manager. It is valid as long as the processor keeps
    // that manager.
    TamzoPresetManager& manager = *processor->presetManager;

    juce::File userFolder (PresetFileType type) const { return manager.getUserPresetDirectory (type); }

    // Writes `tree` as a document; the file's modification time is set apart from any earlier one.
    juce::File writeDocument (const juce::File& file, const juce::ValueTree& tree) const
    {
        file.getParentDirectory().createDirectory();
        // An EXPECT, since ASSERT needs a function that returns void. The file is returned even
        // after a failure.
        EXPECT_TRUE (file.replaceWithText (tree.toXmlString()));
        return file;
    }

    juce::File writeAsset (PresetFileType type, const juce::String& relativePath, const juce::ValueTree& tree) const
    {
        return writeDocument (userFolder (type).getChildFile (relativePath), tree);
    }

    // A complete patch: the processor's default state with the kit marked `mark` and the given links.
    juce::ValueTree makePatch (const juce::String& name, double mark, const juce::String& kitId = {},
                               const juce::String& sequenceId = {}) const
    {
        auto patch = processor->captureCurrentStateSnapshot();
        tamzo::presets::applyPresetMetadata (patch, PresetFileType::Patch, name, "USER", "user");
        // Backwards, because removing a child moves the later ones down one index.
        for (int i = patch.getNumChildren(); --i >= 0;)
            if (patch.getChild (i).hasType ("Voice"))
                patch.removeChild (i, nullptr);
        for (int lane = 0; lane < 9; ++lane)
            patch.appendChild (makeMarkedVoice (lane, mark), nullptr);
        patch.setProperty ("dynamicOverallAmount", mark, nullptr);
        // "Deep Kick" gets the id "user-patch-deepkick", so names that differ just in case or
        // spaces share an id.
        patch.setProperty ("presetId", "user-patch-" + name.toLowerCase().removeCharacters (" "), nullptr);
        patch.setProperty ("linkedKitId", kitId, nullptr);
        patch.setProperty ("linkedSequenceId", sequenceId, nullptr);
        return patch;
    }

    // Puts one factory patch before INIT (or replaces the list's earlier ones).
    void setFactoryPatches (const std::vector<FactoryPreset>& patches) const
    {
        auto& list = processor->presetManager->factoryPresets;
        std::vector<FactoryPreset> entries (patches);
        // The INIT entries are copied out before the list is replaced. With two patches they start
        // at index 2, which is what initPresetIndex is set to; the list has to hold an INIT entry
        // for that index to be right.
        for (const auto& entry : list)
            if (entry.isInit)
                entries.push_back (entry);
        list = entries;
        processor->presetManager->initPresetIndex = (int) patches.size();
    }

    FactoryPreset makeFactoryPatch (const juce::String& name, const juce::String& slug, double mark) const
    {
        auto state = makePatch (name, mark, slug + "-kit", slug + "-sequence");
        // From here on the user metadata that makePatch() wrote is replaced by the factory's, id
        // included.
        state.setProperty ("presetSource", "factory", nullptr);
        state.setProperty ("presetCategory", "FACTORY", nullptr);
        state.setProperty ("presetId", slug, nullptr);
        return { name, "FACTORY", slug, slug + "-kit", slug + "-sequence", state, false };
    }

    // An index holding the given user files (kind and file), as a complete build would.
    static std::shared_ptr<TamzoPresetManager::LibraryAssetIndex>
        makeIndex (const std::vector<std::pair<PresetFileType, juce::File>>& files)
    {
        auto index = std::make_shared<TamzoPresetManager::LibraryAssetIndex>();
        for (const auto& [type, file] : files)
            addToIndex (*index, type, file);
        index->complete = true;
        return index;
    }

    static void addToIndex (TamzoPresetManager::LibraryAssetIndex& index, PresetFileType type, const juce::File& file)
    {
        auto tree = juce::ValueTree::fromXml (file.loadFileAsString());
        // A kind that is neither Kit nor Drum lands among the sequences, so patches must not be
        // passed.
        auto& map = type == PresetFileType::Kit ? index.kits : type == PresetFileType::Drum ? index.drums : index.sequences;
        // The key is the trimmed id: two files with the same id leave one entry, the later one,
        // and a file without an id goes under the empty key. The time falls back to 0 when none
        // can be read.
        map[tree[tamzo::presets::assetIdKey (type)].toString().trim()] =
            { tree, file, tamzo::files::regularFileModificationTime (file).value_or (0), false };
    }

    // Every file below the user library, relative to its root and sorted.
    juce::StringArray libraryFiles() const
    {
        // The patch folder serves as the library's root, so the paths of the other kinds begin
        // with their folder's name; filesIn() relies on that.
        const auto root = userFolder (PresetFileType::Patch);
        juce::StringArray names;
        for (const auto& file : tamzo::files::listFiles (root, {}))
            names.add (file.getRelativePathFrom (root));
        names.sort (false);
        return names;
    }

    // Writes that must fail even for root, which ignores permissions: a file where a folder must
    // be made, or a folder where a document must go.
    static void putFileInPlaceOfFolder (const juce::File& folder)
    {
        folder.deleteRecursively();
        folder.getParentDirectory().createDirectory();
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
    }

    // Not empty: the framework's move takes the place of an empty folder.
    static void putFolderInPlaceOfFile (const juce::File& file)
    {
        file.deleteRecursively();
        // Creating the child makes `file` itself a folder.
        ASSERT_TRUE (file.getChildFile ("in the way").create().wasOk());
    }

    void adoptIndexOfTheLibrary() const
    {
        // Builds the index on the calling thread and hands it over before returning; files written
        // afterwards need another call.
        manager.adoptPublishedLibraryIndex (
            std::make_shared<TamzoPresetManager::LibraryAssetIndex> (manager.buildLibraryAssetIndex ({}, {}, {})));
    }

    std::shared_ptr<const TamzoPresetManager::LibraryAssetIndex> publishedIndex() const
    {
        // The lock covers just the copying of the pointer. The caller's copy keeps that index
        // alive even after another one is published.
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        return manager.publishedLibraryIndex;
    }

    juce::String liveKitHash() const
    {
        // Reduces the live state to its kit part before hashing, so the result can be compared
        // with the content hash of a kit.
        return tamzo::presets::contentHash (
            tamzo::presets::buildSnapshotForPresetType (processor->captureCurrentStateSnapshot(), PresetFileType::Kit));
    }

    juce::String liveDrumHash (int lane) const
    {
        const auto live = processor->captureCurrentStateSnapshot();
        for (const auto& child : live)
            if (child.hasType ("Voice") && (int) child["index"] == lane)
                return tamzo::presets::drumContentHash (child);
        // A lane without a voice gives an empty string, so two such results compare equal.
        return {};
    }

    juce::String liveSequenceHash() const
    {
        return tamzo::presets::contentHash (
            tamzo::presets::buildSnapshotForPresetType (processor->captureCurrentStateSnapshot(), PresetFileType::Sequence));
    }
};

// Saves of the live state, starting from the first factory patch.
class SaveTest : public LibraryTest
{
protected:
    const FactoryPreset& factory() const { return manager.factoryPresets[0]; }

    void loadFactory() const { ASSERT_TRUE (manager.loadFactoryPreset (0, false)); }

    juce::File patchFile (const juce::String& fileName) const { return userFolder (PresetFileType::Patch).getChildFile (fileName); }

    juce::Result save (const juce::String& fileName, const juce::String& name) const
    {
        return manager.savePatchCopyOnWrite (patchFile (fileName), name, "USER");
    }

    void editLane (int lane, float pitch = 0.81f) const
    {
        // A repeat with the same pitch changes nothing, so a second edit of a lane needs another
        // value.
        processor->updateDrumVoiceState (lane, [pitch] (auto& voice) { voice.masterPitch = pitch; });
    }

    void editSequence (int step = 1) const
    {
        // Toggles one step of lane 3, so calling it twice with the same step restores the pattern.
        processor->updateLanePattern (3, [step] (auto& lane) { lane.steps[(size_t) step].active = ! lane.steps[(size_t) step].active; });
    }

    // The library's files of one kind, relative to the library root.
    juce::StringArray filesIn (PresetFileType type) const
    {
        juce::StringArray names;
        // The slash makes the whole folder name match, so "Kits/" would not take in "Kits Old/".
        for (const auto& file : libraryFiles())
            if (file.startsWith (userFolder (type).getFileName() + "/"))
                names.add (file);
        return names;
    }

    static juce::StringArray drumRefIds (const juce::ValueTree& kit)
    {
        juce::StringArray refs;
        // Ids come in document order without their lanes: references for lanes 2 and 5 give a list
        // of two.
        for (const auto& child : kit)
            if (child.hasType ("DrumRef"))
                refs.add (child["drumId"].toString());
        return refs;
    }
};
} // namespace tamzo::test
