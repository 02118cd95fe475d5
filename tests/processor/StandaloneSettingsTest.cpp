#include "processor/StandaloneSettings.h"
#include "support/TestEnvironment.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace tamzo::standalone;

juce::String settingsDocument (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

juce::String session (const juce::String& blob) { return "<VALUE name=\"filterState\" val=\"" + blob + "\"/>\n"; }

class StandaloneSettings : public tamzo::test::ProcessorTest
{
protected:
    juce::File settings = settingsFileOptions().getDefaultFile();

    void SetUp() override { settings.getParentDirectory().createDirectory(); }
};
} // namespace

TEST_F (StandaloneSettings, TheFileIsWhereTheWrapperKeepsIt)
{
    EXPECT_EQ (settings, home.folder().getChildFile (".config/TAMZO.settings"));
}

TEST_F (StandaloneSettings, FilesTheWrapperCannotReadAreTold)
{
    juce::MemoryBlock session64;
    session64.setSize (64, true);
    const auto goodBlob = session64.toBase64Encoding();

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        bool readable;
    };
    auto text = [] (juce::String content) { return [content] (const juce::File& f) { f.replaceWithText (content); }; };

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
              std::filesystem::resize_file (f.getFullPathName().toStdString(), 64 * 1024 * 1024); }, false },
        { "a FIFO", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, false },
        { "a link to a device", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, false },
        { "a link to nothing", [] (const juce::File& f) { f.getSiblingFile ("gone").createSymbolicLink (f, true); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make (settings);
        const auto result = checkSettingsFile (settings);
        EXPECT_EQ (result.wasOk(), c.readable) << result.getErrorMessage();
        if (! c.readable)
        {
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        }

        ::unlink (settings.getFullPathName().toRawUTF8());
        settings.deleteRecursively (false);
    }
}

TEST_F (StandaloneSettings, AnUnreadableFileIsKeptAsideAndNothingIsOverwritten)
{
    settings.getSiblingFile ("TAMZO.settings.unreadable").replaceWithText ("kept from an earlier start");

    const auto damaged = settingsDocument (session ("-1.AAAA"));
    settings.replaceWithText (damaged, false, false, nullptr);
    const auto first = prepareSettingsFile (settings);
    EXPECT_TRUE (first.wasUnreadable);
    EXPECT_EQ (first.keptAs, settings.getSiblingFile ("TAMZO.settings.unreadable-2"));
    EXPECT_EQ (first.keptAs.loadFileAsString(), damaged);
    EXPECT_EQ (settings.getSiblingFile ("TAMZO.settings.unreadable").loadFileAsString(), "kept from an earlier start");
    EXPECT_FALSE (settings.exists());

    ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fifo = prepareSettingsFile (settings);
    EXPECT_EQ (fifo.keptAs, settings.getSiblingFile ("TAMZO.settings.unreadable-3"));
    struct stat info {};
    ASSERT_EQ (::lstat (fifo.keptAs.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // Nothing to do for a readable file, or for none.
    EXPECT_FALSE (prepareSettingsFile (settings).wasUnreadable);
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
    ASSERT_EQ (::lstat (settings.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}
