/*
 * Checks how .aupreset files in the host's preset folder are listed and how choosing one as a
 * program restores its state. The tests put files into that folder, either ready-made fixtures or
 * property lists written on the spot, and read the result through the preset manager's list or the
 * processor's program calls. Programs are numbered with the factory presets first, then the files,
 * then INIT. The last tests change the folder between calls, or during them from another thread,
 * and expect the list to match the disk.
 */
#include "library/TamzoPresetManager.h"
#include "state/StateXml.h"
#include "support/PresetFiles.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// `form` is the subfolder, "xml" or "binary", and both hold files of the same names, so one table
// of cases serves the two. A missing file is not noticed here; the callers assert on the file or
// on copying it.
juce::File fixture (const juce::String& form, const juce::String& name)
{
    return juce::File (TAMZO_TEST_FIXTURES).getChildFile ("library/fixtures/host-presets").getChildFile (form).getChildFile (name + ".aupreset");
}

juce::File hostFolder() { return getHostAUPresetDirectoryFor ("Quillow Audio"); }

class HostPresets : public tamzo::test::ProcessorTest
{
protected:
    // The folder is created here because the tests copy and write straight into it.
    void SetUp() override
    {
        processor = tamzo::test::makeProcessor();
        hostFolder().createDirectory();
    }

    // The names of the host preset entries, in list order.
    juce::StringArray listedFiles() const
    {
        // Entries with a factoryIndex of 0 or more are passed over, which leaves those backed by a
        // file. Their order is kept, as the tests check it too.
        juce::StringArray names;
        for (const auto& entry : processor->presetManager->getHostVisiblePresets())
            if (entry.factoryIndex < 0)
                names.add (entry.name);
        return names;
    }

    // The index of INIT among the factory presets is also their number, and so the program number
    // of the first host file.
    int factoryEntries() const { return processor->presetManager->initPresetIndex; }

    // Belongs to the derived class, so it is destroyed before the members of the base class.
    std::unique_ptr<PLOVEKAudioProcessor> processor;
};
} // namespace

//==============================================================================
TEST_F (HostPresets, EveryFixtureIsListedOrLeftOutAlikeInBothForms)
{
    struct Case
    {
        const char* fixture;
        const char* listedAs; // null: left out
    };
    // The last three names expected are the fixtures' own file names: without a usable stored
    // name, a file is listed under its name on disk instead of being left out.
    const Case cases[] = {
        { "with-state", "Stored Groove" },
        { "no-codes", "No Codes" },
        { "other-instrument", nullptr },
        { "other-maker", nullptr },
        { "subtype-beyond-32-bits", "Wide" },
        { "subtype-beyond-64-bits", "Wider" },
        { "subtype-as-string", "Text Code" },
        { "subtype-as-real", "Real Code" },
        { "other-subtype-as-real", nullptr },
        { "empty-data", nullptr },
        { "string-data", nullptr },
        { "no-name", "no-name" },
        { "empty-name", "empty-name" },
        { "name-as-number", "name-as-number" },
        { "top-level-array", nullptr },
    };

    for (const auto* form : { "xml", "binary" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (form) + " " + c.fixture);
            const auto source = fixture (form, c.fixture);
            ASSERT_TRUE (source.existsAsFile());
            // Keeps the fixture's file name, which the cases without a usable stored name are
            // expected to show.
            const auto file = hostFolder().getChildFile (source.getFileName());
            ASSERT_TRUE (source.copyFileTo (file));

            const auto listed = listedFiles();
            if (c.listedAs == nullptr)
                EXPECT_TRUE (listed.isEmpty()) << listed.joinIntoString (", ");
            else
                EXPECT_EQ (listed, juce::StringArray (c.listedAs));

            // Filled beforehand with nine known bytes, so that a failed extraction that cleared or
            // partly filled the block would show.
            juce::MemoryBlock data ("untouched", 9);
            juce::String name;
            const bool readable = extractJuceStateFromAUPresetFile (file, data, &name);
            // Reading the file directly must agree with the listing: what is left out of the list
            // is also refused here.
            EXPECT_EQ (readable, c.listedAs != nullptr);
            if (! readable)
            {
                EXPECT_EQ (data, juce::MemoryBlock ("untouched", 9));
            }
            // The next case expects a list with its own file alone.
            file.deleteFile();
        }
    }
}

TEST_F (HostPresets, NaturalOrderOfFullPathsIgnoringCase)
{
    // Four bytes with no document behind them are enough here, because these files are only listed
    // and never chosen.
    juce::MemoryBlock state ("VC2!", 4);
    for (auto* path : { "Beat 10.aupreset", "beat 2.aupreset", "sub/Alpha.aupreset", "Zed.aupreset", "sub/deeper/alpha 3.aupreset" })
    {
        const auto file = hostFolder().getChildFile (path);
        file.getParentDirectory().createDirectory();
        // An empty stored name makes each entry show its file name, so the expected list reads
        // like the paths.
        ASSERT_TRUE (file.replaceWithText (tamzo::test::makeAUPresetPlist ("", state)));
    }

    // Digits compare as numbers, so 2 comes before 10. "sub/" sorts between "beat" and "Zed" once
    // case is ignored, and Alpha stands after the beats because the folder counts, not the name
    // alone.
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "beat 2", "Beat 10", "Alpha", "alpha 3", "Zed" }));
}

TEST_F (HostPresets, TheFolderNamesItsVendorOnlyWhenOneIsGiven)
{
    const auto presets = home.folder().getChildFile ("Library/Audio/Presets");
    EXPECT_EQ (getHostAUPresetDirectoryFor ("Quillow Audio"), presets.getChildFile ("Quillow Audio/TAMZO"));
    // Spaces around the vendor are trimmed, and a vendor of nothing but spaces counts as none, so
    // no blank folder level appears in the path.
    EXPECT_EQ (getHostAUPresetDirectoryFor ("  VOSK "), presets.getChildFile ("VOSK/TAMZO"));
    EXPECT_EQ (getHostAUPresetDirectoryFor ("  "), presets.getChildFile ("TAMZO"));
    EXPECT_EQ (getHostAUPresetDirectoryFor ({}), presets.getChildFile ("TAMZO"));
}

//==============================================================================
TEST_F (HostPresets, ChoosingAFileProgramRestoresItsStateUnderItsStoredName)
{
    for (const auto* form : { "xml", "binary" })
    {
        SCOPED_TRACE (form);
        // The file name differs from the name stored inside it, so the checks below can tell which
        // of the two was used.
        const auto file = hostFolder().getChildFile ("Groove.aupreset");
        ASSERT_TRUE (fixture (form, "with-state").copyFileTo (file));

        const auto program = factoryEntries();
        // With N factory presets, programs 0 to N - 1 are theirs, N is the single file and N + 1
        // is INIT, which makes N + 2.
        ASSERT_EQ (processor->getNumPrograms(), program + 2);
        EXPECT_EQ (processor->getProgramName (program - 1), processor->presetManager->factoryPresets[(size_t) program - 1].name);
        EXPECT_EQ (processor->getProgramName (program), "Stored Groove");
        EXPECT_EQ (processor->getProgramName (program + 1), "INIT");

        processor->setCurrentProgram (program);
        {
            // Guards the fields read below and is released at the closing brace. A juce::SpinLock
            // is not re-entrant, so a processor call that takes it must not be made while it is
            // held.
            const juce::SpinLock::ScopedLockType lock (processor->stateLock);
            EXPECT_EQ (processor->internalTempoBpm, 133.0);
            EXPECT_EQ (processor->presetName, "Stored Groove");
            EXPECT_EQ (processor->presetCategory, "");
            EXPECT_EQ (processor->presetSource, "host-user");
            EXPECT_EQ (processor->currentProgramIndex, program);
        }
        EXPECT_EQ (processor->getCurrentProgram(), program);

        // Moves on to INIT, so the second form does not start out with the program number it is
        // about to choose.
        processor->setCurrentProgram (program + 1);
        EXPECT_EQ (processor->getCurrentProgram(), program + 1);
        file.deleteFile();
    }
}

TEST_F (HostPresets, AFileWithAnEmptyNameIsChosenUnderItsFileName)
{
    const auto file = hostFolder().getChildFile ("Nameless.aupreset");
    juce::MemoryBlock state;
    // A real state from the processor, since this file is chosen and its contents are loaded.
    processor->getStateInformation (state);
    ASSERT_TRUE (file.replaceWithText (tamzo::test::makeAUPresetPlist ("", state)));

    const auto program = factoryEntries();
    processor->setCurrentProgram (program);
    const juce::SpinLock::ScopedLockType lock (processor->stateLock);
    EXPECT_EQ (processor->presetName, "Nameless");
    EXPECT_EQ (processor->presetSource, "host-user");
}

//==============================================================================
TEST_F (HostPresets, FilesAddedRemovedOrRewrittenShowAtTheNextCall)
{
    juce::MemoryBlock state ("VC2!", 4);
    auto write = [&state] (const juce::String& fileName, const juce::String& storedName)
    {
        return hostFolder().getChildFile (fileName).replaceWithText (tamzo::test::makeAUPresetPlist (storedName, state));
    };

    ASSERT_TRUE (write ("a.aupreset", "First"));
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "First" }));

    ASSERT_TRUE (write ("b.aupreset", "Second"));
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "First", "Second" }));

    // The same size, and a modification time that differs only below the second.
    const auto a = hostFolder().getChildFile ("a.aupreset");
    // "First" and "Third" have equal length, so the rewrite leaves the size as it was and only the
    // times can differ.
    struct stat before {};
    ASSERT_EQ (::stat (a.getFullPathName().toRawUTF8(), &before), 0);
    ASSERT_TRUE (write ("a.aupreset", "Third"));
    timespec times[2] = { before.st_atim, before.st_mtim };
    // One nanosecond on, with the seconds unchanged. The remainder keeps the value within the
    // range utimensat accepts: 999999999 becomes 0, which still differs from the old time.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ (::utimensat (AT_FDCWD, a.getFullPathName().toRawUTF8(), times, 0), 0);
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "Third", "Second" }));

    // Replaced by a file of the same size and times, as a sync tool leaves it.
    ASSERT_EQ (::stat (a.getFullPathName().toRawUTF8(), &before), 0);
    ASSERT_TRUE (write ("a.aupreset", "Fifth"));
    ASSERT_EQ (a.getSize(), (juce::int64) before.st_size);
    // With size and modification time both equal, only something else can give the change away,
    // such as the inode number or the status change time, which utimensat cannot set to a chosen
    // value.
    const timespec kept[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, a.getFullPathName().toRawUTF8(), kept, 0), 0);
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "Fifth", "Second" }));

    ASSERT_TRUE (hostFolder().getChildFile ("b.aupreset").deleteFile());
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "Fifth" }));

    // A file that was unreadable and is now repaired.
    ASSERT_TRUE (hostFolder().getChildFile ("c.aupreset").replaceWithText ("not a list"));
    // An unreadable file is left out without disturbing the others. Having failed once must not
    // stick to it either, as the rewrite below shows.
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "Fifth" }));
    ASSERT_TRUE (write ("c.aupreset", "Repaired"));
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "Fifth", "Repaired" }));
}

// Hosts ask from their own threads while files come and go.
TEST_F (HostPresets, ThreadsListingAtOnceSeeWholeEntries)
{
    juce::MemoryBlock state ("VC2!", 4);
    // Each stored name equals the file name, so any entry can be checked against itself, whichever
    // files exist at that moment.
    for (auto* name : { "a", "b" })
        ASSERT_TRUE (hostFolder().getChildFile (juce::String (name) + ".aupreset").replaceWithText (tamzo::test::makeAUPresetPlist (name, state)));

    // Atomic because both listing threads may set it; the check waits until they are done.
    std::atomic<bool> wrongEntry { false };
    auto list = [this, &wrongEntry]
    {
        for (int i = 0; i < 20; ++i)
            for (const auto& entry : processor->presetManager->getHostVisiblePresets())
                if (entry.factoryIndex < 0 && entry.name != entry.file.getFileNameWithoutExtension())
                    wrongEntry = true;
    };
    std::thread first (list), second (list);
    for (int i = 0; i < 20; ++i)
    {
        const auto file = hostFolder().getChildFile ("c.aupreset");
        // Even rounds put c in place and odd ones remove it, so the listings meet it both
        // appearing and vanishing.
        if (i % 2 == 0)
        {
            // Written aside and renamed in: JUCE's own replace goes through a "c_temp….aupreset"
            // that a listing would rightly show under the name it holds.
            const auto aside = hostFolder().getChildFile ("c.writing");
            aside.replaceWithText (tamzo::test::makeAUPresetPlist ("c", state));
            aside.moveFileTo (file);
        }
        else
        {
            file.deleteFile();
        }
    }
    // Both threads use this test's locals by reference, so they must end before the result is read
    // and the locals go away.
    first.join();
    second.join();
    EXPECT_FALSE (wrongEntry);
}
