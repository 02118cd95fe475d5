#include "library/DependencyIndex.h"
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using tamzo::test::makeKit;
using tamzo::test::makeKitWithDrums;

class DependencyIndex : public tamzo::test::LibraryTest
{
protected:
    void SetUp() override
    {
        manager.factoryPresets = { makeFactoryPatch ("ZERO", "zero", 0.1), makeFactoryPatch ("NEON", "neon", 0.2) };
        manager.factoryPresets[1].linkedKitId = "zero-kit";  // two factory patches sharing a kit
        manager.initPresetIndex = 2;
    }

    void writePatch (const juce::String& relative, const juce::String& presetId, const juce::String& kitId,
                     const juce::String& sequenceId = {})
    {
        juce::ValueTree patch ("PLOVEKState");
        if (presetId.isNotEmpty())
            patch.setProperty ("presetId", presetId, nullptr);
        patch.setProperty ("linkedKitId", kitId, nullptr);
        patch.setProperty ("linkedSequenceId", sequenceId, nullptr);
        writeDocument (userFolder (Type::Patch).getChildFile (relative), patch);
    }

    void writeKit (const juce::String& relative, const juce::String& kitId, const std::array<juce::String, 9>& drums)
    {
        writeDocument (userFolder (Type::Kit).getChildFile (relative), makeKitWithDrums (kitId, drums));
    }

    static juce::String users (const std::map<juce::String, std::set<juce::String>>& map, const juce::String& id)
    {
        juce::StringArray names;
        if (const auto found = map.find (id); found != map.end())
            for (const auto& user : found->second)
                names.add (user);
        return names.joinIntoString ("|");
    }
};

TEST_F (DependencyIndex, WithoutUserFilesOnlyTheFactoryLinksCount)
{
    manager.getUserPresetDirectory (Type::Patch).deleteRecursively();
    const auto index = manager.buildDependencyIndex();
    EXPECT_EQ (users (index.patchesByKit, "zero-kit"), "neon|zero");
    EXPECT_EQ (users (index.patchesBySequence, "neon-sequence"), "neon");
    EXPECT_EQ (index.patchesByKit.size(), 1u);
    EXPECT_TRUE (index.kitsByDrum.empty());
    EXPECT_EQ (index.otherKitCountForDrum ("zero-kit-kick", {}), 0);
    EXPECT_EQ (index.otherPatchCountForKit ("zero-kit", "zero"), 1);
}

TEST_F (DependencyIndex, CountsEachUserOnceAndOnlyThoseTheFilesName)
{
    writePatch ("a.tamzopreset", "user-patch-a", "user-kit-1", "user-sequence-1");
    writePatch ("Category/Deep/b.tamzopreset", "user-patch-b", "user-kit-1");
    writePatch ("copy of a.tamzopreset", "user-patch-a", "user-kit-1");   // the same user twice
    writePatch ("zero.tamzopreset", "zero", "zero-kit");                  // a factory patch's own id
    writePatch ("no id.tamzopreset", {}, "user-kit-1", "user-sequence-1");
    writePatch ("case.tamzopreset", "user-patch-c", "USER-KIT-1");
    writePatch ("spaced.tamzopreset", "user-patch-d", " user-kit-1 ");
    writePatch ("other.tamzokit", "user-patch-e", "user-kit-1");          // not a patch file
    ASSERT_TRUE (manager.getUserPresetDirectory (Type::Patch).getChildFile ("broken.tamzopreset").replaceWithText ("<PLOVEKState presetId="));
    ASSERT_TRUE (manager.getUserPresetDirectory (Type::Patch).getChildFile ("text.tamzopreset").replaceWithText ("not xml"));

    std::array<juce::String, 9> drums;
    drums[0] = "user-drum-kick";
    drums[1] = "user-drum-snare";
    writeKit ("one.tamzokit", "user-kit-1", drums);
    writeKit ("sub/two.tamzokit", "user-kit-2", drums);
    writeKit ("two again.tamzokit", "user-kit-2", drums);
    writeKit ("anonymous.tamzokit", "", drums);

    // A reference without a drum id, and one nested deeper than the kit's own children.
    auto kit = makeKit ("user-kit-3", 0.5, "Three");
    kit.appendChild (juce::ValueTree ("DrumRef").setProperty ("index", 2, nullptr), nullptr);
    juce::ValueTree nested ("Extra");
    nested.appendChild (juce::ValueTree ("DrumRef").setProperty ("index", 3, nullptr).setProperty ("drumId", "user-drum-hidden", nullptr), nullptr);
    kit.appendChild (nested, nullptr);
    writeDocument (manager.getUserPresetDirectory (Type::Kit).getChildFile ("three.tamzokit"), kit);

    const auto index = manager.buildDependencyIndex();
    EXPECT_EQ (users (index.patchesByKit, "user-kit-1"), "user-patch-a|user-patch-b");
    EXPECT_EQ (users (index.patchesByKit, "zero-kit"), "neon|zero");
    EXPECT_EQ (users (index.patchesByKit, "USER-KIT-1"), "user-patch-c");
    EXPECT_EQ (users (index.patchesByKit, " user-kit-1 "), "user-patch-d");
    EXPECT_EQ (users (index.patchesBySequence, "user-sequence-1"), "user-patch-a");
    EXPECT_EQ (users (index.kitsByDrum, "user-drum-kick"), "user-kit-1|user-kit-2");
    EXPECT_EQ (index.kitsByDrum.count (""), 0u);
    EXPECT_EQ (index.kitsByDrum.count ("user-drum-hidden"), 0u);
    for (const auto& [id, kits] : index.kitsByDrum)
        EXPECT_EQ (kits.count (""), 0u) << id;

    const struct
    {
        const char* kit;
        const char* patch;
        int others;
    } kitCounts[] = {
        { "user-kit-1", "user-patch-a", 1 }, { "user-kit-1", "", 2 }, { "user-kit-1", "user-patch-x", 2 },
        { "USER-KIT-1", "user-patch-c", 0 }, { "USER-KIT-1", "", 1 }, { "missing", "", 0 },
        { "zero-kit", "zero", 1 },
    };
    for (const auto& c : kitCounts)
        EXPECT_EQ (index.otherPatchCountForKit (c.kit, c.patch), c.others) << c.kit << " / " << c.patch;

    EXPECT_EQ (index.otherKitCountForDrum ("user-drum-kick", "user-kit-1"), 1);
    EXPECT_EQ (index.otherKitCountForDrum ("user-drum-kick", ""), 2);
    EXPECT_EQ (index.otherKitCountForDrum ("user-drum-snare", "user-kit-2"), 1);
    EXPECT_EQ (index.otherKitCountForDrum ("USER-DRUM-KICK", ""), 0);
}
} // namespace
