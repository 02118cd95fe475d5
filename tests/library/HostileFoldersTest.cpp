/*
 * Starts whole processors over preset folders that contain symbolic links, then checks what the
 * library lists and which files it moves. Each test lays out the user patch folder and the host's
 * AU preset folder on disk, makes a standalone processor, and looks at the presets shown to the
 * host and the files left behind. The order matters: the disk must be ready before that processor
 * is made, because its start is what is being tested.
 */
#include "library/TamzoPresetManager.h"
#include "support/PresetFiles.h"
#include "support/TestEnvironment.h"

#include <unistd.h>

namespace
{
class HostileFolders : public tamzo::test::ProcessorTest
{
};
} // namespace

// Links back to a folder's own parents made every listing at start recurse without end.
TEST_F (HostileFolders, FoldersThatLinkBackToThemselvesAreListedOnceAtStart)
{
    const auto hostFolder = getHostAUPresetDirectoryFor ("Quillow Audio");
    ASSERT_TRUE (hostFolder.createDirectory());
    // Two links to the folder itself double the paths at each level: after two steps there are
    // here/here, here/again, again/here and again/again. A walk that goes by path alone grows out
    // of hand.
    ASSERT_EQ (::symlink (".", hostFolder.getChildFile ("here").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (".", hostFolder.getChildFile ("again").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", hostFolder.getChildFile ("up").getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock state;
    tamzo::test::makeProcessor()->getStateInformation (state);
    hostFolder.getChildFile ("Mine.aupreset").replaceWithText (tamzo::test::makeAUPresetPlist ("Mine", state));

    const auto patches = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Quillow Audio/TAMZO/Presets/User");
    ASSERT_TRUE (patches.createDirectory());
    ASSERT_EQ (::symlink (".", patches.getChildFile ("here").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", patches.getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    patches.getChildFile ("stomp.tamzopreset").replaceWithText (tamzo::test::makePatchXml ("STOMP"));

    auto processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    auto& library = *processor->presetManager;

    // Counting matters here: the same preset can also be reached as here/Mine.aupreset, so a
    // lookup by name would not notice a second entry.
    int listed = 0;
    for (const auto& entry : library.getHostVisiblePresets())
        listed += entry.name == "Mine" ? 1 : 0;
    EXPECT_EQ (listed, 1);
    // The start files the old stomp patch under its new category and name, which shows that the
    // links did not keep it from reaching the real file beside them.
    EXPECT_TRUE (patches.getChildFile ("PHAT AND NASTY/ZERO.tamzopreset").existsAsFile());
}

// A link from the library into an unrelated tree made every start walk all of it, and files found
// deep inside were taken for the library's own: a patch named like a renamed factory patch was
// moved out of that tree into the library.
TEST_F (HostileFolders, ALinkIntoAnUnrelatedTreeIsNotTakenForPartOfTheLibrary)
{
    const auto foreign = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("usr");
    for (int f = 0; f < 10; ++f)
    {
        // Documents will lie in libN/share, two levels below the folder the links point to, among
        // a thousand files of no interest.
        const auto folder = foreign.getChildFile ("lib" + juce::String (f) + "/share");
        ASSERT_TRUE (folder.createDirectory());
        for (int i = 0; i < 100; ++i)
            folder.getChildFile ("file" + juce::String (i) + ".so").replaceWithText ("x");
    }
    const auto stomp = foreign.getChildFile ("lib4/share/stomp.tamzopreset");
    ASSERT_TRUE (stomp.replaceWithText (tamzo::test::makePatchXml ("STOMP")));
    juce::MemoryBlock state;
    tamzo::test::makeProcessor()->getStateInformation (state);
    ASSERT_TRUE (foreign.getChildFile ("lib5/share/Theirs.aupreset").replaceWithText (tamzo::test::makeAUPresetPlist ("Theirs", state)));

    const auto patches = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Quillow Audio/TAMZO/Presets/User");
    const auto hostFolder = getHostAUPresetDirectoryFor ("Quillow Audio");
    for (const auto& folder : { patches, hostFolder })
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (::symlink (foreign.getFullPathName().toRawUTF8(), folder.getChildFile ("usr-link").getFullPathName().toRawUTF8()), 0);
    }

    auto processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    // Both halves are needed: the patch is still in its own tree, and no copy of it has turned up
    // in the library.
    EXPECT_TRUE (stomp.existsAsFile());
    EXPECT_FALSE (patches.getChildFile ("PHAT AND NASTY/ZERO.tamzopreset").existsAsFile());
    for (const auto& entry : processor->presetManager->getHostVisiblePresets())
        EXPECT_NE (entry.name, "Theirs");
}
