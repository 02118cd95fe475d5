/*
 * Checks how the preset manager turns preset kinds, drum lanes and texture paths into locations on
 * disk, and how it arrives at a suggested name. Expected paths are built from the temporary home
 * that the base fixture supplies, and the tests question the manager owned by a freshly made
 * processor. The last test instead builds a second manager by hand under a read-only home, to show
 * that construction alone leaves the disk as it was.
 */
#include "library/TamzoPresetManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Type = TamzoPresetManager::PresetFileType;

class PresetManagerFolders : public tamzo::test::ProcessorTest
{
protected:
    // Declared before the reference below, which is bound through this pointer while the fixture
    // is being built; swapping the two would read an unset pointer.
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
    TamzoPresetManager& manager = *processor->presetManager;

    juce::File userRoot() const
    {
        return home.folder().getChildFile (".config/Quillow Audio/TAMZO/Presets/User");
    }

    void setPresetName (const juce::String& name)
    {
        // The write takes the processor's state lock and releases it on return, so no test calls
        // the manager while holding it.
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        processor->presetName = name;
    }
};

TEST_F (PresetManagerFolders, KindsAndLanesMapToTheirFolders)
{
    // The casts 7 and -1 match none of the kinds listed and must fall back to the patch folder,
    // which is the user root itself.
    const struct { Type type; const char* relative; } kinds[] = {
        { Type::Patch, "" }, { Type::Kit, "Kits" }, { Type::Drum, "Drums" }, { Type::Sequence, "Sequences" },
        { (Type) 7, "" }, { (Type) -1, "" },
    };
    for (const auto& c : kinds)
        EXPECT_EQ (manager.getUserPresetDirectory (c.type),
                   *c.relative == 0 ? userRoot() : userRoot().getChildFile (c.relative)) << c.relative;

    // Lanes outside 0 to 8 go to the nearest end: -3 gives Kick like lane 0, and 12 gives Crash
    // like lane 8.
    const struct { int lane; const char* folder; } lanes[] = {
        { -3, "Kick" }, { -1, "Kick" }, { 0, "Kick" }, { 1, "Snare" }, { 2, "HH" }, { 3, "HH Open" }, { 4, "Clap" },
        { 5, "Tom 1" }, { 6, "Tom 2" }, { 7, "Tom 3" }, { 8, "Crash" }, { 9, "Crash" }, { 12, "Crash" },
    };
    for (const auto& c : lanes)
        EXPECT_EQ (manager.getDrumPresetDirectory (c.lane), userRoot().getChildFile ("Drums").getChildFile (c.folder)) << c.lane;
}

TEST_F (PresetManagerFolders, FilePatternsPerKind)
{
    const std::pair<Type, const char*> cases[] = {
        { Type::Patch, "*.tamzopreset" },
        { Type::Kit, "*.tamzokit" },
        { Type::Drum, "*.drum;*.tamzodrum;*.tamzovoice" },
        { Type::Sequence, "*.tamzoseq" },
        { (Type) 9, "*.tamzopreset" },
    };
    for (const auto& [type, pattern] : cases)
        EXPECT_EQ (TamzoPresetManager::getPresetFileWildcard (type), pattern);
}

TEST_F (PresetManagerFolders, SuggestedNameIsTheTrimmedPresetNameThenTheProgramNameThenUntitled)
{
    setPresetName ("  Bright Room  ");
    EXPECT_EQ (manager.getSuggestedPresetName(), "Bright Room");

    setPresetName ("   ");
    // Three blanks trim to nothing, so the suggestion moves on to the current program's name,
    // trimmed as well.
    EXPECT_EQ (manager.getSuggestedPresetName(), processor->getProgramName (processor->getCurrentProgram()).trim());
    EXPECT_TRUE (manager.getSuggestedPresetName().isNotEmpty());

    // With no programs at all there is no program name either.
    manager.factoryPresets.clear();
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "");
    EXPECT_EQ (manager.getSuggestedPresetName(), "Untitled");
    setPresetName ({});
    EXPECT_EQ (manager.getSuggestedPresetName(), "Untitled");
}

TEST_F (PresetManagerFolders, TexturePathsAreStoredRelativeToTheUserTextureFolder)
{
    const auto textures = manager.getTextureDirectory();
    EXPECT_EQ (manager.normaliseTexturePath (textures.getChildFile ("Kicks/deep.wav")), "Kicks/deep.wav");
    EXPECT_EQ (manager.normaliseTexturePath (textures.getChildFile ("one.wav")), "one.wav");

    const auto outside = home.folder().getChildFile ("elsewhere/x.wav");
    EXPECT_EQ (manager.normaliseTexturePath (outside), outside.getFullPathName());
}

TEST_F (PresetManagerFolders, CreatingAManagerTouchesNoFile)
{
    // A second home, read-only and empty: the constructor must not even try to create folders.
    tamzo::test::TemporaryHome readOnlyHome;
    const auto config = readOnlyHome.folder().getChildFile (".config");
    config.setReadOnly (true, false);
    readOnlyHome.folder().setReadOnly (true, false);

    TamzoPresetManager fresh (*processor);

    // The dot in .config makes it hidden and keeps it out of this count; the next check looks
    // inside it instead.
    EXPECT_EQ (readOnlyHome.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    EXPECT_EQ (config.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (fresh.factoryPresets.empty());
    EXPECT_EQ (fresh.initPresetIndex, 0);
    EXPECT_FALSE (fresh.pendingHostState.isValid());
    EXPECT_EQ (fresh.publishedLibraryIndex, nullptr);
    EXPECT_TRUE (fresh.workingOrigins.patch.assetId.isEmpty());
    EXPECT_TRUE (fresh.factoryBaseState.hasType ("PLOVEKState"));
    EXPECT_TRUE (fresh.factoryBaseState.getChildWithName ("Voice").isValid());
    EXPECT_EQ (&fresh.processor, processor.get());

    // Entries cannot be deleted from a read-only folder, so write permission returns before the
    // temporary home goes out of scope.
    readOnlyHome.folder().setReadOnly (false, false);
    config.setReadOnly (false, false);
}
} // namespace
