/*
 * Builds old preset folder layouts in a temporary home, starts the plugin processor, and checks
 * what that start left on disk. The start itself is the code under test: old files must exist
 * before makeProcessor runs, and the checks come after it. The tests cover precedence between
 * layouts, a repeated start, symbolic link loops, and a root that cannot be created. Files are
 * compared by path relative to a root, so a result reads the same wherever the home lies.
 */
#include "library/LibraryFiles.h"
#include "library/TamzoPresetManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

namespace
{
using tamzo::test::makeProcessor;

// The paths hang off the fixture's home folder and are computed at each call. None of these
// helpers except write and link creates anything, so a test decides which layouts exist.
class LibraryMigration : public tamzo::test::ProcessorTest
{
protected:
    juce::File config() const { return home.folder().getChildFile (".config"); }
    juce::File presentRoot() const { return config().getChildFile ("Quillow Audio/TAMZO/Presets/User"); }
    juce::File olderRoot() const { return config().getChildFile ("TAMZO/Presets/User"); }
    juce::File voskRoot() const { return config().getChildFile ("VOSK/TAMZO/Presets/User"); }
    // The vendor is the path level between Presets and TAMZO, so one relative path can be set up
    // under one vendor and looked for under another.
    juce::File hostFolder (const char* vendor) const
    {
        return home.folder().getChildFile ("Library/Audio/Presets").getChildFile (vendor).getChildFile ("TAMZO");
    }

    // Creates missing parents first, because the text cannot be written into a folder that does
    // not exist. It uses EXPECT since a fatal ASSERT needs a function returning void.
    static juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // A null argument leaves its attribute out entirely, which is a different case from an
    // attribute with an unknown value.
    static juce::String drumXml (const char* type, const char* index)
    {
        juce::XmlElement drum ("PLOVEKState");
        if (type != nullptr)
            drum.setAttribute ("presetSourceDrumType", type);
        if (index != nullptr)
            drum.setAttribute ("presetSourceDrumIndex", index);
        drum.createNewChildElement ("Voice")->setAttribute ("index", 0);
        return drum.toString();
    }

    // The target is stored as given, so a relative one resolves from the folder holding the link,
    // not from the working directory. A failed ASSERT here leaves only this helper, and the test
    // goes on.
    static void link (const char* target, const juce::File& at)
    {
        at.getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (target, at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
    }

    // Every file below `folder`, relative, with the number of times it was found.
    static std::map<juce::String, int> filesBelow (const juce::File& folder)
    {
        std::map<juce::String, int> files;
        // Counting instead of collecting a set makes a file that is listed twice under one path
        // show up as 2.
        for (const auto& file : tamzo::files::listFiles (folder, {}))
            ++files[file.getRelativePathFrom (folder)];
        return files;
    }
};

TEST_F (LibraryMigration, OlderLayoutsAreCopiedInWithoutReplacingAnything)
{
    write (presentRoot().getChildFile ("Kits/a.tamzokit"), "present a");
    write (olderRoot().getChildFile ("Kits/a.tamzokit"), "older a");
    write (olderRoot().getChildFile ("Kits/sub/b.tamzokit"), "older b");
    write (olderRoot().getChildFile ("Kits/.hidden.tamzokit"), "hidden");
    write (voskRoot().getChildFile ("Kits/a.tamzokit"), "vosk a");
    write (voskRoot().getChildFile ("Kits/c.tamzokit"), "vosk c");
    write (olderRoot().getChildFile ("Patterns/p.tamzoseq"), "p");
    write (olderRoot().getChildFile ("Patterns/q.tamzopattern"), "q");
    write (olderRoot().getChildFile ("Full/f.tamzopreset"), "full");
    write (olderRoot().getChildFile ("loose.tamzopreset"), "loose");

    // The index outranks the type: KICK with index 4 goes to Clap, the fifth lane counting from 0,
    // and KICK with 11, past the nine lanes, goes to Unknown. With no index the type decides, and
    // one that names no lane, such as COWBELL, gives no lane copy. Unparsable XML and a foreign
    // extension still reach Drums itself.
    const struct
    {
        const char* file;
        juce::String text;
        const char* laneFolder;  // null: only straight into "Drums"
    } drums[] = {
        { "open.tamzodrum", drumXml ("HH_OPEN", nullptr), "HH Open" },
        { "eleven.tamzovoice", drumXml ("KICK", "11"), "Unknown" },
        { "indexed.tamzodrum", drumXml ("KICK", "4"), "Clap" },
        { "plain.tamzodrum", drumXml (nullptr, nullptr), nullptr },
        { "cowbell.tamzodrum", drumXml ("COWBELL", nullptr), nullptr },
        { "broken.tamzodrum", "<PLOVEKState presetSourceDrumType=", nullptr },
        { "other.drum", drumXml ("SNARE", nullptr), nullptr },
    };
    for (const auto& d : drums)
        write (voskRoot().getChildFile ("Drums").getChildFile (d.file), d.text);

    write (hostFolder ("").getChildFile ("x.aupreset"), "x");
    write (hostFolder ("VOSK").getChildFile ("deeper/y.aupreset"), "y");

    const auto olderBefore = filesBelow (config().getChildFile ("TAMZO"));
    // The returned processor is dropped at once, so the checks below see only what its start and
    // end left on disk.
    makeProcessor();

    // The name a.tamzokit exists in all three roots with different text, so this shows the present
    // file winning. The older and VOSK roots only fill gaps, as b and c do.
    EXPECT_EQ (presentRoot().getChildFile ("Kits/a.tamzokit").loadFileAsString(), "present a");
    EXPECT_EQ (presentRoot().getChildFile ("Kits/sub/b.tamzokit").loadFileAsString(), "older b");
    EXPECT_EQ (presentRoot().getChildFile ("Kits/.hidden.tamzokit").loadFileAsString(), "hidden");
    EXPECT_EQ (presentRoot().getChildFile ("Kits/c.tamzokit").loadFileAsString(), "vosk c");
    // Both pattern extensions keep their names, but their folder changes from Patterns to
    // Sequences.
    EXPECT_EQ (presentRoot().getChildFile ("Sequences/p.tamzoseq").loadFileAsString(), "p");
    EXPECT_EQ (presentRoot().getChildFile ("Sequences/q.tamzopattern").loadFileAsString(), "q");
    EXPECT_FALSE (presentRoot().getChildFile ("Full").exists());
    EXPECT_FALSE (presentRoot().getChildFile ("loose.tamzopreset").exists());

    const auto presentDrums = filesBelow (presentRoot().getChildFile ("Drums"));
    for (const auto& d : drums)
    {
        SCOPED_TRACE (d.file);
        EXPECT_EQ (presentDrums.count (d.file), 1u);
        int copies = 0;
        // Matches by ending so that a copy in a wrong lane folder is counted too. For
        // open.tamzodrum the paths "open.tamzodrum" and "HH Open/open.tamzodrum" give 2. No file
        // name in the table may be the ending of another.
        for (const auto& [path, count] : presentDrums)
            copies += path.endsWith (d.file) ? count : 0;
        EXPECT_EQ (copies, d.laneFolder != nullptr ? 2 : 1);
        if (d.laneFolder != nullptr)
        {
            EXPECT_EQ (presentDrums.count (juce::String (d.laneFolder) + "/" + d.file), 1u);
        }
    }

    // Every lane gets its folder, including those such as Kick that received no drum here.
    for (auto* lane : { "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash" })
        EXPECT_TRUE (presentRoot().getChildFile ("Drums").getChildFile (lane).isDirectory()) << lane;
    EXPECT_TRUE (home.folder().getChildFile (".config/Quillow Audio/TAMZO/Textures").isDirectory());

    EXPECT_EQ (hostFolder ("Quillow Audio").getChildFile ("x.aupreset").loadFileAsString(), "x");
    EXPECT_EQ (hostFolder ("Quillow Audio").getChildFile ("deeper/y.aupreset").loadFileAsString(), "y");

    // Nothing of the older layouts moved or changed.
    EXPECT_EQ (filesBelow (config().getChildFile ("TAMZO")), olderBefore);
    EXPECT_EQ (olderRoot().getChildFile ("Kits/a.tamzokit").loadFileAsString(), "older a");
}

TEST_F (LibraryMigration, ASecondStartChangesNoFile)
{
    write (olderRoot().getChildFile ("Kits/a.tamzokit"), "a");
    write (olderRoot().getChildFile ("Patterns/p.tamzopattern"), "p");
    write (voskRoot().getChildFile ("Drums/open.tamzodrum"), drumXml ("HH_OPEN", nullptr));
    write (hostFolder ("VOSK").getChildFile ("x.aupreset"), "x");
    write (presentRoot().getChildFile ("dark-thud.tamzopreset"), "<PLOVEKState presetName=\"x\"/>");
    makeProcessor();

    struct Seen
    {
        juce::int64 modified;
        juce::String text;
        // Comparing two maps of Seen needs this. The time is part of it so that rewriting a file
        // with identical text still counts as a change.
        bool operator== (const Seen& other) const { return modified == other.modified && text == other.text; }
    };
    const auto snapshot = [this]
    {
        std::map<juce::String, Seen> files;
        // The stamp is dereferenced unchecked, so every listed path must be a regular file.
        for (const auto& file : tamzo::files::listFiles (home.folder(), {}))
            files[file.getRelativePathFrom (home.folder())] = { *tamzo::files::regularFileModificationTime (file),
                                                                file.loadFileAsString() };
        return files;
    };

    const auto before = snapshot();
    // Proves the first start produced something, so the final comparison cannot pass on a library
    // left untouched.
    ASSERT_EQ (before.count (".config/Quillow Audio/TAMZO/Presets/User/PHAT AND NASTY/TOM-TOM-BOOM.tamzopreset"), 1u);
    // Lets the clock move on, so a file rewritten by the second start gets a different
    // modification time.
    juce::Thread::sleep (20);
    makeProcessor();
    EXPECT_TRUE (snapshot() == before);
}

TEST_F (LibraryMigration, LinkLoopsEndAndEachRealFileIsCopiedOnce)
{
    write (olderRoot().getChildFile ("Kits/a.tamzokit"), "a");
    write (olderRoot().getChildFile ("Kits/sub/b.tamzokit"), "b");
    write (olderRoot().getChildFile ("Drums/open.tamzodrum"), drumXml ("HH_OPEN", nullptr));
    // Resolved from Kits/sub, this leads back to Kits, and the next link to the User root, so
    // following either without a check never ends.
    link ("..", olderRoot().getChildFile ("Kits/sub/up"));
    link ("../..", olderRoot().getChildFile ("Kits/sub/root"));
    link ("../Drums", olderRoot().getChildFile ("Kits/drums"));
    // Puts the destination inside the source: a copy that followed it would meet its own output.
    link (presentRoot().getFullPathName().toRawUTF8(), olderRoot().getChildFile ("Kits/present"));
    link ("../..", hostFolder ("").getChildFile ("nested/loop"));
    write (hostFolder ("").getChildFile ("x.aupreset"), "x");

    // The present library loops too, and the VOSK root is the present root under another name.
    link (".", presentRoot().getChildFile ("self"));
    link ("..", presentRoot().getChildFile ("Kits/up"));
    write (presentRoot().getChildFile ("stomp.tamzopreset"), "<PLOVEKState presetName=\"stomp\"/>");
    voskRoot().getParentDirectory().createDirectory();
    // symlink fails on an existing name, so nothing may be written below the VOSK root before
    // this.
    link (presentRoot().getFullPathName().toRawUTF8(), voskRoot());

    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);

    // Listed without following the present library's own links.
    std::map<juce::String, int> copied;
    for (const auto& folder : { "Kits", "Drums", "Sequences" })
        for (const auto& [path, count] : filesBelow (presentRoot().getChildFile (folder)))
            if (! path.startsWith ("up/"))
                copied[juce::String (folder) + "/" + path] += count;

    const std::map<juce::String, int> expected {
        { "Kits/a.tamzokit", 1 }, { "Kits/sub/b.tamzokit", 1 }, { "Drums/open.tamzodrum", 1 },
        { "Drums/HH Open/open.tamzodrum", 1 },
    };
    // The drum is expected twice by design, straight in Drums and in its lane. Its alias
    // Kits/drums must add no third copy.
    EXPECT_EQ (copied, expected);
    EXPECT_TRUE (presentRoot().getChildFile ("PHAT AND NASTY/ZERO.tamzopreset").existsAsFile());
    EXPECT_EQ (filesBelow (hostFolder ("Quillow Audio")), (std::map<juce::String, int> { { "x.aupreset", 1 } }));
}

TEST_F (LibraryMigration, ARootThatCannotBeCreatedStopsNoStartButFailsTheSave)
{
    // A plain file at this path makes every folder below it impossible to create.
    write (config().getChildFile ("Quillow Audio"), "a file where the maker's folder belongs");

    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getProgramName (processor->getNumPrograms() - 1), "INIT");
    // The start tolerates the missing root, while asking for the folder directly reports the
    // failure with the full path.
    EXPECT_EQ (processor->presetManager->ensureUserPresetDirectoryExists().getErrorMessage(),
               "Could not create preset directory: " + presentRoot().getFullPathName());
}
} // namespace
