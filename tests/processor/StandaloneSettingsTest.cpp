/*
 * Puts documents, FIFOs, links and folders at the path of the standalone settings and checks what
 * the settings code makes of them. checkSettingsFile tells whether an entry can be read, and
 * prepareSettingsFile moves an unreadable one to a free name beside it, so that the path is clear
 * for a new file. The saving tests fill a SettingsFile from a seed, make the write fail at
 * different points and compare the folder with what it held before. Cases in a table share one
 * path, so each has to clear or restore it before the next one runs.
 */
#include "processor/StandaloneSettings.h"
#include "support/FileFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace tamzo::standalone;

// The values go in as raw XML, without escaping, so a caller can pass a malformed one or a number
// the wrapper would never write.
juce::String settingsDocument (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// The framework's text form of a memory block is its size in bytes, a dot, then six bits to a
// character: 64 bytes become "64." and 86 characters. Size and text can therefore contradict each
// other, which the cases below make use of.
juce::String session (const juce::String& blob) { return "<VALUE name=\"filterState\" val=\"" + blob + "\"/>\n"; }

class StandaloneSettings : public tamzo::test::ProcessorTest
{
protected:
    // Resolved while the fixture is constructed, after its base class and before SetUp creates the
    // folder.
    juce::File settings = settingsFileOptions().getDefaultFile();

    // Neither mkfifo nor a symbolic link creates missing parents, so the folder must exist before
    // a test puts anything at the path.
    void SetUp() override { settings.getParentDirectory().createDirectory(); }
};
} // namespace

TEST_F (StandaloneSettings, TheFileIsWhereTheWrapperKeepsIt)
{
    // The path is spelled out instead of being taken from the options: a changed folder or name
    // would leave the settings users already have unfound, and has to fail here.
    EXPECT_EQ (settings, home.folder().getChildFile (".config/TAMZO.settings"));
}

TEST_F (StandaloneSettings, FilesTheWrapperCannotReadAreTold)
{
    juce::MemoryBlock session64;
    // The second argument zeroes the bytes, so the blob is the same in each run.
    session64.setSize (64, true);
    const auto goodBlob = session64.toBase64Encoding();

    struct Case
    {
        const char* what;
        // Puts the entry to be judged at the given path, which is free when this is called.
        std::function<void (const juce::File&)> make;
        // True also where there is nothing to read: a missing file is no reason to refuse a start.
        bool readable;
    };
    // The inner lambda keeps its own copy of the content, because it runs long after the call that
    // made it has returned.
    auto text = [] (juce::String content) { return [content] (const juce::File& f) { f.replaceWithText (content); }; };
    auto audioSetup = [] (const juce::String& element) { return "<VALUE name=\"audioSetup\">" + element + "</VALUE>\n"; };
    // The coordinates are text so that a case can give numbers that do not fit an int.
    auto window = [] (const char* x, const char* y)
    { return juce::String ("<VALUE name=\"windowX\" val=\"") + x + "\"/>\n<VALUE name=\"windowY\" val=\"" + y + "\"/>\n"; };
    // A complete set-up as a reference for the broken ones; its output mask is written in binary
    // digits, here 32 channels switched on.
    const char* const realDevice = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\" audioInputDeviceName=\"\" "
                                   "audioDeviceRate=\"44100.0\" audioDeviceBufferSize=\"512\" audioDeviceInChans=\"\" "
                                   "audioDeviceOutChans=\"11111111111111111111111111111111\"/>";

    // Sizes past 32 bits are chosen for what they become when cut to an int: 4294967300 turns into
    // 4, 4294967808 into 512, 4294967306 into 10 and 4294967296 into 0. All of these look harmless
    // after the cut, so the check has to judge the number as written. The size 100000 is refused
    // for another reason: the eight characters after its dot hold 48 bits, which is 6 bytes.
    const Case cases[] = {
        { "no file", [] (const juce::File&) {}, true },
        { "an empty file", text (""), true },
        { "what the wrapper writes", text (settingsDocument (session (goodBlob) + "<VALUE name=\"windowX\" val=\"10\"/>\n"
                                                             "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\"/></VALUE>\n")), true },
        { "an empty session", text (settingsDocument (session ("0."))), true },
        // The wrapper allocates the size before the first character is decoded.
        { "a negative session size", text (settingsDocument (session ("-5.AAAA"))), false },
        { "a session size of 2^31", text (settingsDocument (session ("2147483648.AAAA"))), false },
        { "a session size of 2^32 + 4", text (settingsDocument (session ("4294967300.AAAA"))), false },
        { "a session size beyond its text", text (settingsDocument (session ("100000.AAAAAAAA"))), false },
        { "a session without its size", text (settingsDocument (session ("AAAAAAAA"))), false },
        { "another document", text ("<?xml version=\"1.0\"?>\n<PLOVEKState/>"), false },
        { "words", text ("just some words"), false },
        { "a document nested far too deep", text (juce::String::repeatedString ("<PROPERTIES>", 100000)), false },
        { "thousands of values", text (settingsDocument (juce::String::repeatedString ("<VALUE name=\"a\" val=\"1\"/>", 5000))), false },
        { "a file larger than any settings", [] (const juce::File& f) {
              f.replaceWithText (settingsDocument (""));
              // Growing the file adds zeros without writing 64 MiB of text, so the case stays
              // quick. The document at its start is a valid one, and the length is what sets it
              // apart from a readable file.
              std::filesystem::resize_file (f.getFullPathName().toStdString(), 64 * 1024 * 1024); }, false },
        // Numbers as the device manager and the window write them, and ones they could not have.
        { "a real audio set-up and window place", text (settingsDocument (audioSetup (realDevice) + window ("-1920", "2160")
                                                                          + "<VALUE name=\"shouldMuteInput\" val=\"1\"/>\n")), true },
        { "an audio set-up kept as text", text (settingsDocument ("<VALUE name=\"audioSetup\" val=\"" + juce::String (realDevice).replace ("<", "&lt;").replace ("\"", "&quot;") + "\"/>")), true },
        { "a sample rate with a long exponent", text (settingsDocument (audioSetup ("<DEVICESETUP audioDeviceRate=\"1e999999999999\"/>"))), false },
        { "a sample rate beyond any device", text (settingsDocument (audioSetup ("<DEVICESETUP audioDeviceRate=\"1e300\"/>"))), false },
        { "a sample rate that is no number", text (settingsDocument (audioSetup ("<DEVICESETUP audioDeviceRate=\"nan\"/>"))), false },
        { "a buffer size of 2^32 + 512", text (settingsDocument (audioSetup ("<DEVICESETUP audioDeviceBufferSize=\"4294967808\"/>"))), false },
        { "a channel mask of a million digits", text (settingsDocument (audioSetup ("<DEVICESETUP audioDeviceOutChans=\""
                                                                                    + juce::String::repeatedString ("1", 1000000) + "\"/>"))), false },
        { "a channel mask that is no mask", text (settingsDocument (audioSetup ("<DEVICESETUP audioDeviceInChans=\"12\"/>"))), false },
        { "an audio set-up kept as damaged text", text (settingsDocument ("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP\"/>")), false },
        { "a window far off any screen", text (settingsDocument (window ("2147483000", "0"))), false },
        { "a window far off any screen the other way", text (settingsDocument (window ("0", "-2147483000"))), false },
        { "a window place of 2^32 + 10", text (settingsDocument (window ("4294967306", "10"))), false },
        { "an input setting of 2^32", text (settingsDocument ("<VALUE name=\"shouldMuteInput\" val=\"4294967296\"/>")), false },
        { "a FIFO", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, false },
        { "a link to a device", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, false },
        { "a link to nothing", [] (const juce::File& f) { f.getSiblingFile ("gone").createSymbolicLink (f, true); }, false },
    };

    for (const auto& c : cases)
    {
        // Names the case in each failure below, since the same lines run for the whole table.
        SCOPED_TRACE (c.what);
        c.make (settings);
        const auto result = checkSettingsFile (settings);
        EXPECT_EQ (result.wasOk(), c.readable) << result.getErrorMessage();
        // A refusal needs a text as well, because a bare failure would give the user nothing to
        // act on.
        if (! c.readable)
        {
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        }

        ::unlink (settings.getFullPathName().toRawUTF8());
        // unlink removes a file, a FIFO or a link itself without touching a link's target, but it
        // fails on a folder, which is left to this call. Without both, a leftover would be in the
        // way of the next case.
        settings.deleteRecursively (false);
    }
}

TEST_F (StandaloneSettings, AnUnreadableFileIsKeptAsideAndNothingIsOverwritten)
{
    // Takes the first name a kept file would get, so the code has to find another one.
    settings.getSiblingFile ("TAMZO.settings.unreadable").replaceWithText ("kept from an earlier start");

    const auto damaged = settingsDocument (session ("-1.AAAA"));
    // With a null line ending the text is written as it is. The default would turn each "\n" into
    // "\r\n", and the comparison with the kept file below would fail.
    settings.replaceWithText (damaged, false, false, nullptr);
    const auto first = prepareSettingsFile (settings);
    EXPECT_TRUE (first.wasUnreadable);
    // The plain name is taken, so the count starts at 2; the FIFO further down finds 2 taken as
    // well and gets 3.
    EXPECT_EQ (first.keptAs, settings.getSiblingFile ("TAMZO.settings.unreadable-2"));
    EXPECT_EQ (first.keptAs.loadFileAsString(), damaged);
    EXPECT_EQ (settings.getSiblingFile ("TAMZO.settings.unreadable").loadFileAsString(), "kept from an earlier start");
    // The file was moved, not copied: the path is free for new settings.
    EXPECT_FALSE (settings.exists());

    ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fifo = prepareSettingsFile (settings);
    EXPECT_EQ (fifo.keptAs, settings.getSiblingFile ("TAMZO.settings.unreadable-3"));
    // lstat looks at the entry without opening it. Opening a FIFO to read its content would wait
    // for a writer that never comes.
    struct stat info {};
    ASSERT_EQ (::lstat (fifo.keptAs.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // Nothing to do for a readable file, or for none.
    EXPECT_FALSE (prepareSettingsFile (settings).wasUnreadable);
    // A document without values is still readable, so it stays where it is.
    settings.replaceWithText (settingsDocument (""));
    EXPECT_FALSE (prepareSettingsFile (settings).wasUnreadable);
    EXPECT_TRUE (settings.existsAsFile());
}

TEST_F (StandaloneSettings, TheProcessorLeavesAnUnreadableFileAlone)
{
    // Created by a standalone wrapper, the processor writes its state-file key into the settings;
    // a FIFO there must not make it wait, and must not be replaced.
    ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0600), 0);
    auto processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    ASSERT_NE (processor, nullptr);
    struct stat info {};
    // Had the processor put a regular file in place of the FIFO, the type seen here would have
    // changed.
    ASSERT_EQ (::lstat (settings.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

namespace
{
// Writes through to a file but keeps its last `heldBack` bytes in a buffer that its flush loses,
// saying nothing, as a full disk does to a stream's last block.
class StreamFailingInTheFinalFlush : public juce::OutputStream
{
public:
    StreamFailingInTheFinalFlush (const juce::File& file, size_t heldBackBytes) : out (file), heldBack (heldBackBytes) {}

    bool write (const void* data, size_t size) override
    {
        // New bytes join those held back, and what exceeds the limit goes on to the file, oldest
        // first. With 4096 held back, a first write of 10000 bytes passes on 5904 and keeps 4096,
        // so the bytes missing at the end are the last ones of the document.
        pending.append (data, size);
        if (pending.getSize() > heldBack)
        {
            const auto through = pending.getSize() - heldBack;
            if (! out.write (pending.getData(), through))
                return false;
            pending.removeSection (0, through);
        }
        // Success is reported for the held bytes too, so the caller cannot learn of the loss from
        // its writes.
        return true;
    }
    // The held bytes stay in the buffer and are dropped with the stream.
    void flush() override { out.flush(); }
    // Seeking is refused, because the held bytes belong to the end of what was written.
    bool setPosition (juce::int64) override { return false; }
    // Counts the held bytes as written, so comparing the position with the expected length shows
    // nothing missing either; the file itself has to be looked at.
    juce::int64 getPosition() override { return out.getPosition() + (juce::int64) pending.getSize(); }

private:
    juce::FileOutputStream out;
    size_t heldBack;
    juce::MemoryBlock pending;
};

// Settings of the size a real session makes: the wrapper's keys and a blob of 100 kB.
void fillLikeASession (juce::PropertySet& settings, int seed)
{
    juce::MemoryBlock blob;
    // A fixed seed gives the same blob on each call, which lets two files filled with the same
    // seed be compared byte for byte.
    juce::Random random (seed);
    // Each round adds one or two bytes, so the blob has 75000 to 150000 bytes and its text at
    // least 100000 characters.
    for (int i = 0; i < 75000; ++i)
        blob.append (&i, 1 + (size_t) random.nextInt (2));
    settings.setValue ("filterState", blob.toBase64Encoding());
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Card " + juce::String (seed) + "\"/>");
    settings.setValue ("shouldMuteInput", true);
    // Tells the generations apart in the saving tests: seed 1 gives 11, seed 2 gives 12.
    settings.setValue ("windowX", 10 + seed);
}

} // namespace

TEST_F (StandaloneSettings, TheFileIsTheDocumentTheFrameworkWritesAndReadsBack)
{
    // What the framework's own properties file writes, the settings file writes byte for byte, and
    // each reads the other's.
    const auto frameworks = settings.getSiblingFile ("framework.settings");
    {
        auto options = settingsFileOptions();
        // Just the folder and the name differ from the real options, so format and suffix stay
        // those of the wrapper, and the two files lie side by side.
        options.folderName = frameworks.getParentDirectory().getFullPathName();
        options.applicationName = "framework";
        juce::PropertiesFile theirs (options);
        fillLikeASession (theirs, 1);
        ASSERT_TRUE (theirs.save());
    }
    {
        SettingsFile ours (settings, -1);
        fillLikeASession (ours, 1);
        ASSERT_TRUE (ours.save().wasOk());
    }
    // Both files were filled with seed 1, so any difference comes from the way they are written.
    EXPECT_EQ (settings.loadFileAsString(), frameworks.loadFileAsString());

    SettingsFile reread (frameworks, -1);
    EXPECT_TRUE (reread.loadedOk());
    EXPECT_EQ (reread.getXmlValue ("audioSetup")->getStringAttribute ("audioOutputDeviceName"), "Card 1");
    EXPECT_EQ (reread.getIntValue ("windowX"), 11);
    // Loading must not count as a change, or each start would write the file again.
    EXPECT_FALSE (reread.needsToBeSaved());
}

TEST_F (StandaloneSettings, AWriteThatDoesNotReachTheDiskWholeLeavesTheEarlierFileByteForByte)
{
    {
        SettingsFile earlier (settings, -1);
        fillLikeASession (earlier, 1);
        ASSERT_TRUE (earlier.save().wasOk());
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (settings.loadFileAsData (before));
    // With a file this long, the 4096 bytes lost in the first case are its tail and not the whole
    // document.
    ASSERT_GT (before.getSize(), 100000u);

    const struct
    {
        const char* what;
        std::function<juce::Result (SettingsFile&)> save;
    } cases[] = {
        { "the final flush loses the last block",
          [] (SettingsFile& file)
          { return file.save ([] (const juce::File& t) { return std::make_unique<StreamFailingInTheFinalFlush> (t, 4096); }); } },
        { "the final flush loses one byte",
          [] (SettingsFile& file)
          { return file.save ([] (const juce::File& t) { return std::make_unique<StreamFailingInTheFinalFlush> (t, 1); }); } },
        // A nearly full disk: the file may grow to 100 kB, a little less than the new settings.
        { "the file-size limit stops the write in the middle",
          [] (SettingsFile& file)
          {
              // The limit has to span the save and end with the lambda, since the retry further
              // down needs room again.
              const tamzo::test::FileSizeLimit nearlyFull (100 * 1024);
              return file.save();
          } },
        { "the file-size limit stops the write at the start",
          [] (SettingsFile& file)
          {
              const tamzo::test::FileSizeLimit full (0);
              return file.save();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loads the earlier settings from seed 1; filling them with seed 2 then makes real
        // changes, so there is something to save.
        SettingsFile file (settings, -1);
        fillLikeASession (file, 2);
        ASSERT_TRUE (file.needsToBeSaved());

        const auto result = c.save (file);
        EXPECT_EQ (result.getErrorMessage(),
                   "Could not save the settings and the session: the new settings file could not be written whole "
                   "(the disk may be full): " + settings.getFullPathName());
        // If the failed save cleared this mark, the later saveIfNeeded would do nothing and the
        // change would be lost.
        EXPECT_TRUE (file.needsToBeSaved()) << "the change is still to be saved";

        juce::MemoryBlock after;
        ASSERT_TRUE (settings.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the earlier file keeps every byte";
        EXPECT_EQ (tamzo::test::entriesIn (settings.getParentDirectory()).joinIntoString ("|"), "TAMZO.settings") << "no temporary file stays";
        // A new object reads from the disk, while the one that failed still holds 12 in memory.
        EXPECT_EQ (SettingsFile (settings, -1).getValue ("windowX"), "11") << "the next start reads the earlier settings";

        // With room again the same settings go in whole.
        ASSERT_TRUE (file.saveIfNeeded().wasOk());
        EXPECT_EQ (SettingsFile (settings, -1).getValue ("windowX"), "12");
        // Puts back the bytes of seed 1, because the next case compares with them and expects 11
        // again.
        ASSERT_TRUE (settings.replaceWithData (before.getData(), before.getSize()));
    }
}

TEST_F (StandaloneSettings, LeftoversOfAnEarlierRunsWritesAreRemoved)
{
    const auto folder = settings.getParentDirectory();
    ASSERT_TRUE (settings.replaceWithText (settingsDocument ("<VALUE name=\"windowX\" val=\"10\"/>\n")));
    // Both forms of temporary name are covered, each with a document cut off in its first tag.
    for (const auto* leftover : { "TAMZO_temp3f2a9c01.settings", "TAMZO_temp77aa2.settings", ".TAMZO.settings.0badf00d.tmp" })
        ASSERT_TRUE (folder.getChildFile (leftover).replaceWithText ("<PROPERTIES"));
    // These resemble leftovers but are a kept unreadable file and the files of another program.
    for (const auto* kept : { "TAMZO.settings.unreadable", "Other_temp3f2a9c01.settings", ".Other.settings.0badf00d.tmp" })
        ASSERT_TRUE (folder.getChildFile (kept).replaceWithText ("kept"));
    // The name fits the pattern, but it is a folder, and it has to survive.
    ASSERT_TRUE (folder.getChildFile ("TAMZO_tempfolder.settings").createDirectory().wasOk());

    removeLeftoverTemporaryFiles (settings);
    // Comparing the whole listing catches a leftover that stayed as well as a file removed by
    // mistake.
    EXPECT_EQ (tamzo::test::entriesIn (folder).joinIntoString ("|"),
               ".Other.settings.0badf00d.tmp|Other_temp3f2a9c01.settings|TAMZO.settings|TAMZO.settings.unreadable|TAMZO_tempfolder.settings");
}
