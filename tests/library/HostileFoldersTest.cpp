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

    int listed = 0;
    for (const auto& entry : library.getHostVisiblePresets())
        listed += entry.name == "Mine" ? 1 : 0;
    EXPECT_EQ (listed, 1);
    EXPECT_TRUE (patches.getChildFile ("PHAT AND NASTY/ZERO.tamzopreset").existsAsFile());
}
