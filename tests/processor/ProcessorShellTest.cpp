/*
 * Checks the processor as a host sees it: its programs, bus layouts, folders on disk, standalone
 * settings and preset identity. Programs are numbered with the factory patches first, then the
 * host preset files found on disk, then INIT as the last. The tests run with a home folder
 * supplied by the fixture, write preset or settings files into it, create a processor and read
 * back what it made of them. State fields are read under stateLock, and the identity fields change
 * together or, when a load is refused, not at all.
 */
#include "library/TamzoPresetManager.h"
#include "state/StateXml.h"
#include "support/PresetFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::test::makeProcessor;
using tamzo::test::Wrapper;

// The factory patches the host sees before the host presets and INIT.
constexpr int factoryPrograms = 38;

juce::File hostPresetFolder()
{
    return getHostAUPresetDirectoryFor ("Quillow Audio");
}

juce::File standaloneSettingsFile()
{
    return juce::File ("~/.config/TAMZO.settings");
}

// Reads the XML file directly and not through the processor. A missing file, broken XML and an
// absent key all give an empty string, which cannot equal the full path the tests expect.
juce::String readLastStateFile()
{
    auto xml = juce::XmlDocument::parse (standaloneSettingsFile());
    if (xml == nullptr)
        return {};
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "lastStateFile")
            return value->getStringAttribute ("val");
    return {};
}

class ProcessorShell : public tamzo::test::ProcessorTest
{
};

TEST_F (ProcessorShell, StartsOnTheInitPresetAsTheLastProgram)
{
    auto p = makeProcessor();
    {
        // The scope ends before the getters below are called. juce::SpinLock cannot be entered
        // twice by one thread, so a getter that took it as well would hang.
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        EXPECT_EQ (p->presetName, "INIT");
        EXPECT_EQ (p->presetCategory, "FACTORY");
        EXPECT_EQ (p->presetSource, "init");
        EXPECT_EQ (p->currentProgramIndex, factoryPrograms);
    }
    // With no host preset files there are 38 factory patches at 0 to 37 and INIT at 38, which
    // makes 39 programs. An index past the last one has an empty name.
    EXPECT_EQ (p->getNumPrograms(), factoryPrograms + 1);
    EXPECT_EQ (p->getCurrentProgram(), factoryPrograms);
    EXPECT_EQ (p->getProgramName (0), "THE OFFERING");
    EXPECT_EQ (p->getProgramName (factoryPrograms), "INIT");
    EXPECT_EQ (p->getProgramName (factoryPrograms + 1), "");
    EXPECT_EQ (p->getName(), "TAMZO");
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 6.0);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_TRUE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorShell, SupportsMonoAndStereoOutputsOnly)
{
    auto p = makeProcessor();
    // Builds a layout with a single output bus and no inputs, matching the processor's channel
    // counts.
    auto layoutWith = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };
    EXPECT_TRUE (p->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (p->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
}

TEST_F (ProcessorShell, ConstructorCreatesTheUserFolders)
{
    auto p = makeProcessor();
    const auto& manager = *p->presetManager;
    using Type = TamzoPresetManager::PresetFileType;
    const auto config = home.folder().getChildFile (".config");

    EXPECT_EQ (manager.getUserPresetDirectory (Type::Patch), config.getChildFile ("Quillow Audio/TAMZO/Presets/User"));
    for (auto type : { Type::Patch, Type::Kit, Type::Drum, Type::Sequence })
        EXPECT_TRUE (manager.getUserPresetDirectory (type).isDirectory());
    // A value outside the known types falls back to the patch folder, so a caller still gets a
    // usable directory.
    EXPECT_EQ (manager.getUserPresetDirectory ((Type) 7), manager.getUserPresetDirectory (Type::Patch));
    EXPECT_EQ (manager.getUserPresetDirectory (Type::Drum).getFileName(), "Drums");

    EXPECT_EQ (manager.getTextureDirectory(), config.getChildFile ("Quillow Audio/TAMZO/Textures"));
    EXPECT_TRUE (manager.getTextureDirectory().isDirectory());
    EXPECT_EQ (hostPresetFolder(), home.folder().getChildFile ("Library/Audio/Presets/Quillow Audio/TAMZO"));
    EXPECT_TRUE (hostPresetFolder().isDirectory());
}

TEST_F (ProcessorShell, StandaloneSeedsTheWrapperStateFileOnEveryStart)
{
    const auto expected = hostPresetFolder().getChildFile ("TAMZO.aupreset").getFullPathName();

    // The returned processor is dropped at once, so the check sees what its construction and
    // destruction left on disk.
    makeProcessor (Wrapper::standalone);
    EXPECT_EQ (readLastStateFile(), expected);

    // The user chose another file in the wrapper's dialog; the next start points back at ours.
    {
        // These options name the same file that standaloneSettingsFile returns, so the test edits
        // the settings the next start will read.
        juce::PropertiesFile::Options options;
        options.applicationName = "TAMZO";
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile settings (options);
        settings.setValue ("lastStateFile", "/somewhere/else.aupreset");
        // A setting unrelated to the state file. It shows later that the next start changes its
        // one key and does not write the file anew.
        settings.setValue ("windowX", 42);
        ASSERT_TRUE (settings.save());
    }
    makeProcessor (Wrapper::standalone);
    EXPECT_EQ (readLastStateFile(), expected);

    auto xml = juce::XmlDocument::parse (standaloneSettingsFile());
    ASSERT_NE (xml, nullptr);
    bool keptOtherSetting = false;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        keptOtherSetting |= value->getStringAttribute ("name") == "windowX";
    EXPECT_TRUE (keptOtherSetting);
}

TEST_F (ProcessorShell, PluginFormDoesNotTouchTheStandaloneSettings)
{
    makeProcessor (Wrapper::plugin);
    EXPECT_FALSE (standaloneSettingsFile().exists());
}

TEST_F (ProcessorShell, StartUpSurvivesAnUnwritableHome)
{
    // The inner folder is locked separately, because the call on the home folder is not recursive.
    home.folder().getChildFile (".config").setReadOnly (true, false);
    home.folder().setReadOnly (true, false);

    auto p = makeProcessor (Wrapper::standalone);
    EXPECT_EQ (p->getNumPrograms(), factoryPrograms + 1);
    EXPECT_EQ (p->getProgramName (factoryPrograms), "INIT");
    // Gives write access back, so the folder can be changed or removed afterwards. The checks
    // above are EXPECT and not ASSERT, so a failure there still reaches these lines.
    home.folder().setReadOnly (false, false);
    home.folder().getChildFile (".config").setReadOnly (false, false);
}

TEST_F (ProcessorShell, PresetIdentityRules)
{
    auto p = makeProcessor();
    auto identity = [&p]
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        return std::make_tuple (p->presetName, p->presetCategory, p->presetSource, p->currentProgramIndex);
    };

    p->setCurrentPresetIdentity ("Song", "USER", "user", 3);
    EXPECT_EQ (identity(), std::make_tuple (juce::String ("Song"), juce::String ("USER"), juce::String ("user"), 3));

    // An empty name becomes "Manual" and an empty source becomes "manual", while an empty category
    // stays empty.
    p->setCurrentPresetIdentity ({}, {}, {}, -1);
    EXPECT_EQ (identity(), std::make_tuple (juce::String ("Manual"), juce::String(), juce::String ("manual"), -1));

    p->setCurrentPresetIdentity ("A", "X", "factory", 2);
    // For a factory source, -1 means that the index is not known and the earlier one, here 2, is
    // kept. The source is compared without regard to case.
    p->setCurrentPresetIdentity ("B", "Y", "Factory", -1);
    EXPECT_EQ (std::get<3> (identity()), 2);

    // For another source, -1 is stored as it is, so the index of the factory patch does not stick
    // to a user preset.
    p->setCurrentPresetIdentity ("C", "", "user", -1);
    EXPECT_EQ (std::get<3> (identity()), -1);
}

// Adds helpers that write host preset files and read back which one was loaded. The files are
// written before the processor is created.
class HostPrograms : public tamzo::test::ProcessorTest
{
protected:
    // Without a state, the file carries five bytes that are no state blob.
    void writePreset (const juce::String& relativePath, const juce::String& storedName, juce::int64 subtype = 0x546D7A6F,
                      const juce::MemoryBlock& state = juce::MemoryBlock ("state", 5))
    {
        // The path may contain a subfolder, which is created when needed. An ASSERT in a helper
        // leaves only the helper, so the calling test would go on.
        auto file = hostPresetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (tamzo::test::makeAUPresetPlist (storedName, state, subtype)));
    }

    // A real state blob whose tempo says which preset it is.
    static juce::MemoryBlock makeStateBlob (double tempo)
    {
        // Starts from a snapshot of a real processor, so the blob has the full layout of a state
        // and differs only in the two properties set here.
        auto source = makeProcessor();
        auto tree = source->captureCurrentStateSnapshot();
        tree.setProperty ("internalTempoBpm", tempo, nullptr);
        // Differs from the names given in the preset files. A test that expects "Good Groove"
        // therefore also shows that the file's name wins over the one in the state.
        tree.setProperty ("presetName", "Stored", nullptr);
        juce::MemoryBlock blob;
        tamzo::state::writeStateBlob (*tree.createXml(), blob);
        return blob;
    }

    // Reads the four values under one hold of the lock, so they belong to the same moment and can
    // be compared as a set.
    static std::tuple<juce::String, juce::String, int, double> identityAndTempo (PLOVEKAudioProcessor& p)
    {
        const juce::SpinLock::ScopedLockType lock (p.stateLock);
        return { p.presetName, p.presetSource, p.currentProgramIndex, p.internalTempoBpm };
    }
};

TEST_F (HostPrograms, HostPresetFilesComeBeforeInitInNaturalOrder)
{
    // No processor has run yet to create this folder, so the test does it.
    hostPresetFolder().createDirectory();
    writePreset ("Groove 10.aupreset", "");
    writePreset ("Groove 2.aupreset", "Second Groove");
    writePreset ("sub/Deep.aupreset", "Deep");
    writePreset ("Foreign.aupreset", "Foreign", 0x41424344);
    ASSERT_TRUE (hostPresetFolder().getChildFile ("Broken.aupreset").replaceWithText ("not a plist"));

    auto p = makeProcessor();
    const auto first = factoryPrograms;
    // Five files are written but three count: one has a foreign subtype and one is no property
    // list. With 38 factory patches and INIT that makes 42 programs.
    ASSERT_EQ (p->getNumPrograms(), first + 4);
    EXPECT_EQ (p->getProgramName (first - 1), "CRUST");
    // Files are ordered by file name with numbers compared as numbers, so 2 comes before 10. The
    // stored name is only shown, and a file without one shows its file name.
    EXPECT_EQ (p->getProgramName (first), "Second Groove");
    EXPECT_EQ (p->getProgramName (first + 1), "Groove 10");
    EXPECT_EQ (p->getProgramName (first + 2), "Deep");
    EXPECT_EQ (p->getProgramName (first + 3), "INIT");
    EXPECT_EQ (p->getProgramName (first + 4), "");
    EXPECT_EQ (p->getCurrentProgram(), first + 3);
}

TEST_F (HostPrograms, OutOfRangeProgramsAreClamped)
{
    hostPresetFolder().createDirectory();
    writePreset ("One.aupreset", "One", 0x546D7A6F, makeStateBlob (101.0));
    writePreset ("Two.aupreset", "Two", 0x546D7A6F, makeStateBlob (102.0));
    auto p = makeProcessor();

    const auto first = factoryPrograms;
    // With two host files the valid range is 0 to 40. A request of -5 ends at 0, and 1000 ends at
    // 40, which is INIT.
    const struct { int requested; juce::String name; juce::String source; int index; } cases[] = {
        { -5, "THE OFFERING", "factory", 0 },
        { first, "One", "host-user", first },
        { first + 1, "Two", "host-user", first + 1 },
        { 1000, "INIT", "init", first + 2 },
    };

    for (const auto& c : cases)
    {
        // Begins from a different program than the expected one, so a call that did nothing would
        // fail the check.
        p->setCurrentProgram (first == c.index ? first + 1 : first); // start elsewhere
        p->setCurrentProgram (c.requested);
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        EXPECT_EQ (p->presetName, c.name) << c.requested;
        EXPECT_EQ (p->presetSource, c.source) << c.requested;
        EXPECT_EQ (p->currentProgramIndex, c.index) << c.requested;
    }
    EXPECT_EQ (p->getCurrentProgram(), first + 2);
}

TEST_F (HostPrograms, AHostPresetWhoseDataIsNoStateChangesNothing)
{
    hostPresetFolder().createDirectory();
    writePreset ("Good.aupreset", "Good Groove", 0x546D7A6F, makeStateBlob (133.0));
    // Well formed as a preset file, so it gets a place in the program list. Its five bytes turn
    // out to be no state only when it is chosen.
    writePreset ("Junk.aupreset", "Junk");
    auto p = makeProcessor();
    const auto good = factoryPrograms, junk = factoryPrograms + 1;
    ASSERT_EQ (p->getNumPrograms(), factoryPrograms + 3);
    ASSERT_EQ (p->getProgramName (junk), "Junk");

    p->setCurrentProgram (good);
    const auto loaded = identityAndTempo (*p);
    EXPECT_EQ (loaded, std::make_tuple (juce::String ("Good Groove"), juce::String ("host-user"), good, 133.0));
    // A snapshot of the whole state, so the comparison after the refused load covers more than the
    // name, source, index and tempo.
    const auto state = p->captureCurrentStateSnapshot();

    p->setCurrentProgram (junk);
    EXPECT_EQ (identityAndTempo (*p), loaded);
    EXPECT_EQ (p->getCurrentProgram(), good);
    EXPECT_TRUE (p->captureCurrentStateSnapshot().isEquivalentTo (state));

    // The same through the browsable loader: refused, the name left as it was.
    juce::String name ("untouched");
    const auto junkFile = hostPresetFolder().getChildFile ("Junk.aupreset");
    const auto result = p->presetManager->loadBrowsablePresetFile (junkFile, &name);
    EXPECT_EQ (result.getErrorMessage(), "Could not parse AU preset file: " + junkFile.getFullPathName());
    EXPECT_EQ (name, "untouched");
    EXPECT_EQ (identityAndTempo (*p), loaded);

    // The same loader accepts the good file and fills in the name, so the refusal above was due to
    // the junk data.
    EXPECT_TRUE (p->presetManager->loadBrowsablePresetFile (hostPresetFolder().getChildFile ("Good.aupreset"), &name).wasOk());
    EXPECT_EQ (name, "Good Groove");
}

TEST_F (HostPrograms, AnUnreadableChosenPresetChangesNothing)
{
    hostPresetFolder().createDirectory();
    writePreset ("One.aupreset", "One");
    auto p = makeProcessor();
    ASSERT_EQ (p->getNumPrograms(), factoryPrograms + 2);

    // Spoils the file after the programs have been counted, so the list still offers an entry that
    // can no longer be read.
    hostPresetFolder().getChildFile ("One.aupreset").replaceWithText ("garbage");
    p->setCurrentProgram (factoryPrograms);
    const juce::SpinLock::ScopedLockType lock (p->stateLock);
    EXPECT_EQ (p->presetName, "INIT");
    EXPECT_EQ (p->presetSource, "init");
}

TEST_F (HostPrograms, WithoutAPresetManagerThereIsOneNamelessProgram)
{
    auto p = makeProcessor();
    // Program calls must cope with a missing manager. The index was 38 at the start, which lies
    // outside the single program now reported.
    p->presetManager.reset();
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getProgramName (0), "");
    p->setCurrentProgram (0);
    EXPECT_EQ (p->getCurrentProgram(), 0);
}

TEST_F (HostPrograms, PropertyListReaderChecksCodesAndData)
{
    const auto folder = home.folder();
    juce::MemoryBlock data;
    juce::String name;

    auto write = [&folder] (const juce::String& fileName, const juce::String& text)
    {
        auto f = folder.getChildFile (fileName);
        f.replaceWithText (text);
        return f;
    };

    const auto good = write ("good.aupreset", tamzo::test::makeAUPresetPlist ("Name", juce::MemoryBlock ("abc", 3)));
    // On success both outputs are filled: the data with the decoded bytes and the name with the
    // stored one.
    ASSERT_TRUE (extractJuceStateFromAUPresetFile (good, data, &name));
    EXPECT_EQ (data.toString(), "abc");
    EXPECT_EQ (name, "Name");

    // The last argument changes the manufacturer code. The data itself is fine, so the code alone
    // must cause the refusal.
    const auto wrongMaker = write ("maker.aupreset", tamzo::test::makeAUPresetPlist ("N", juce::MemoryBlock ("abc", 3), 0x546D7A6F, 1));
    const auto empty = write ("empty.aupreset", tamzo::test::makeAUPresetPlist ("N", juce::MemoryBlock()));
    const auto text = write ("text.aupreset", "<plist><array/></plist>");
    // 100,000 nested arrays that are never closed. The reader has to refuse this without running
    // out of stack.
    const auto deep = write ("deep.aupreset", "<plist>" + juce::String::repeatedString ("<array>", 100000) + "</plist>");
    juce::MemoryBlock untouched ("keep", 4);
    // The last two entries are a file that does not exist and a folder. Each case must return
    // false, accept a null name pointer and leave the caller's data as it was.
    for (const auto& f : { wrongMaker, empty, text, deep, folder.getChildFile ("missing.aupreset"), folder })
    {
        EXPECT_FALSE (extractJuceStateFromAUPresetFile (f, untouched, nullptr)) << f.getFileName();
        EXPECT_EQ (untouched.toString(), "keep");
    }
}
} // namespace
