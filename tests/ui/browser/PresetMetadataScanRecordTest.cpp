/*
 * Checks that a library scan can reuse what an earlier scan recorded about each document without
 * changing what the browser lists. The fixture fills its home with patches, kits, drums, sequences
 * and files that do not parse, and every simulated start builds a snapshot with a new processor in
 * that home. Snapshots are flattened to text so that two starts can be compared whole, while a
 * separate ScannedDocuments object counts the documents the record answers for. A test that relies
 * on record entries waits after writing its files and before scanning.
 */
#include "library/LibraryRecords.h"
#include "library/ScannedDocuments.h"
#include "support/LibraryFixtures.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using SnapshotPtr = std::shared_ptr<PresetMetadataSnapshot>;

// Every row, entry and index entry of a snapshot, one line each, in order.
juce::StringArray describe (const PresetMetadataSnapshot& snapshot)
{
    juce::StringArray lines;
    const auto addItems = [&lines] (const juce::String& what, const PresetMetadataSnapshot::Items& items)
    {
        // Only whether an item holds a tree is written, not the tree's content, so equal
        // descriptions say nothing about a difference inside a state.
        for (const auto& item : items)
            lines.add (what + " | " + item.name + " | " + item.category + " | " + item.id + " | " + item.linkedKitId + " | "
                       + item.linkedSequenceId + " | " + item.sourcePresetId + " | " + item.filePath.getFullPathName() + " | "
                       + juce::String (item.factoryIndex) + " | " + juce::String (item.sourceVoiceIndex) + " | "
                       + juce::String ((int) item.isUser) + juce::String ((int) item.isHeader) + juce::String ((int) item.stateInFile)
                       + juce::String ((int) item.state.isValid()));
    };
    for (const auto& [category, items] : snapshot.patchesByCategory)
        addItems ("patch " + category, items);
    for (const auto& [category, items] : snapshot.kitsByCategory)
        addItems ("kit " + category, items);
    for (const auto& [category, items] : snapshot.sequencesByCategory)
        addItems ("sequence " + category, items);
    for (const auto& [category, byType] : snapshot.drumsByCategory)
        for (const auto& [type, items] : byType)
            addItems ("drum " + category + " " + juce::String (type), items);
    for (const auto& [category, entries] : snapshot.presetEntriesByCategory)
        for (const auto& entry : entries)
            lines.add ("entry " + category + " | " + entry.name + " | " + entry.filePath.getFullPathName() + " | "
                       + juce::String (entry.factoryIndex) + juce::String ((int) entry.isUser));

    if (snapshot.libraryIndex != nullptr)
        for (const auto* assets : { &snapshot.libraryIndex->kits, &snapshot.libraryIndex->drums, &snapshot.libraryIndex->sequences })
            for (const auto& [id, asset] : *assets)
                lines.add ("asset " + id + " | " + asset.file.getFullPathName() + " | " + juce::String (asset.modificationTime));
    return lines;
}

class PresetMetadataScanRecord : public tamzo::test::LibraryTest
{
protected:
    juce::File recordFile() const { return tamzo::presets::libraryRecordFile (manager, ".scanned-documents"); }

    // A start: a new processor in the same home, scanning as the window does.
    static SnapshotPtr startAndScan()
    {
        // The processor is destroyed on return and the snapshot outlives it, so the next start
        // cannot lean on anything this processor kept in memory.
        const auto processor = tamzo::test::makeProcessor();
        return buildPresetMetadataSnapshot (*processor, true, 1, {}, {});
    }

    // How a scan now would find each document: taken from the record, or read.
    std::pair<int, int> takenAndRead (const juce::Array<juce::File>& files) const
    {
        // A new object over the record on disk is asked once for each file. The outlines are
        // dropped and only the two counters are returned, so { 31, 0 } means that the record
        // answered for 31 files and none had to be read.
        tamzo::presets::ScannedDocuments documents (recordFile());
        for (const auto& file : files)
        {
            std::optional<tamzo::files::FileStamp> stamp;
            documents.outline (file, stamp);
        }
        return { documents.taken(), documents.read() };
    }

    // A small library of every kind: patches holding their parts and patches linking them (in
    // sub-folders too, one hidden, one internal), kits referring to drums, drums in lane folders,
    // sequences, and documents that are refused or of another kind.
    juce::Array<juce::File> writeLibrary() const
    {
        juce::Array<juce::File> files;
        const auto patches = userFolder (Type::Patch);
        // Patches 0, 3, 6 and 9 link their parts: i % 4 gives them kit-0, kit-3, kit-2 and kit-1,
        // and i % 2 gives sequence-0 and sequence-1 in turn. The others get empty link ids.
        for (int i = 0; i < 12; ++i)
        {
            auto patch = makePatch ("Patch " + juce::String (i), 0.05 * i, i % 3 == 0 ? "kit-" + juce::String (i % 4) : juce::String(),
                                    i % 3 == 0 ? "sequence-" + juce::String (i % 2) : juce::String());
            if (i % 3 == 0)
                patch.setProperty ("presetFormatVersion", 2, nullptr);
            if (i == 4)
                patch.removeProperty ("presetId", nullptr);
            if (i == 5)
                patch.setProperty ("assetRole", "internal", nullptr);
            // Children are dropped from the front until three are left, so the drums listed for a
            // patch with missing parts are compared between starts too.
            if (i == 7)
                while (patch.getNumChildren() > 3)
                    patch.removeChild (0, nullptr);
            const auto folder = i < 4 ? patches : patches.getChildFile (i < 8 ? "USER" : "FACTORY/deeper");
            files.add (writeDocument (folder.getChildFile ((i == 9 ? "." : "") + juce::String ("patch-") + juce::String (i) + ".tamzopreset"), patch));
        }

        for (int k = 0; k < 4; ++k)
        {
            auto kit = tamzo::test::makeKit ("kit-" + juce::String (k), 0.1 * k, "Kit " + juce::String (k));
            // Nine lanes share five drums, so each kit refers to some drums twice: in kit-1, lanes
            // 0 and 5 both get drum-1.
            for (int lane = 0; lane < 9; ++lane)
                kit.appendChild (tamzo::test::makeDrumRef (lane, "drum-" + juce::String ((k + lane) % 5)), nullptr);
            files.add (writeAsset (Type::Kit, "kit-" + juce::String (k) + ".tamzokit", kit));
        }
        for (int d = 0; d < 5; ++d)
            files.add (writeDocument (manager.getDrumPresetDirectory (d).getChildFile ("drum-" + juce::String (d) + ".drum"),
                                      tamzo::test::makeDrum ("drum-" + juce::String (d), d, 0.2, "Drum " + juce::String (d))));
        for (int s = 0; s < 2; ++s)
            files.add (writeAsset (Type::Sequence, "sequence-" + juce::String (s) + ".tamzoseq",
                                   tamzo::test::makeSequence ("sequence-" + juce::String (s), 120.0 + s, "Sequence " + juce::String (s))));

        // Refused, or of another kind: each is listed as the full read lists it.
        const char* const strangers[] = { "<PLOVEKState presetName=\"broken", "<other presetName=\"other\"/>", "",
                                           "<PLOVEKState presetName=\"&#x41;&amp;\" base64:presetId=\"3.ABCD\"><Voice index=\"2\"/></PLOVEKState>" };
        // Of the four texts only the last, a complete state, gives a patch row. Its name is
        // spelled with entities and reads A&, and JUCE takes a base64: attribute as binary data.
        // Each text goes in as a patch and as a kit, which adds eight files.
        int n = 0;
        for (const auto* text : strangers)
        {
            const auto name = "stranger-" + juce::String (n++);
            for (const auto& file : { patches.getChildFile (name + ".tamzopreset"), userFolder (Type::Kit).getChildFile (name + ".tamzokit") })
            {
                file.replaceWithText (text);
                files.add (file);
            }
        }
        return files;
    }

    // A record entry is written only for a file whose last change is safely older than the scan.
    static void waitUntilSettled()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2100));
    }
};

TEST_F (PresetMetadataScanRecord, ALaterStartListsWhatAFirstStartListsWithoutReadingTheDocumentsAgain)
{
    const auto files = writeLibrary();
    waitUntilSettled();

    const auto first = startAndScan();
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (recordFile().existsAsFile());
    // 12 patches, 4 kits, 5 drums, 2 sequences and 8 strangers make { 31, 0 }: documents that are
    // refused have entries too, or they would be counted as read.
    EXPECT_EQ (takenAndRead (files), std::make_pair (files.size(), 0)) << "every document is in the record";

    const auto later = startAndScan();
    ASSERT_NE (later, nullptr);
    const auto expected = describe (*first);
    EXPECT_GT (expected.size(), 60);
    EXPECT_EQ (describe (*later).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

// Patches read ahead on other threads stop with the scan, which leaves the record as it was.
TEST_F (PresetMetadataScanRecord, AScanStoppedWhilePatchesAreReadAheadWritesNoRecord)
{
    const auto files = writeLibrary();
    for (int i = 0; i < 40; ++i)
        writeDocument (userFolder (Type::Patch).getChildFile ("More/more-" + juce::String (i) + ".tamzopreset"),
                       makePatch ("More " + juce::String (i), 0.3));

    for (const auto stopAfter : { 1, 3, 20 })
    {
        SCOPED_TRACE (stopAfter);
        // The count is a plain int, so the scan has to poll from one thread while others read.
        // With stopAfter at 3, polls 1 to 3 answer false and the fourth and all later ones answer
        // true.
        int polls = 0;
        const auto freshProcessor = tamzo::test::makeProcessor();
        const auto stopped = buildPresetMetadataSnapshot (*freshProcessor, true, 1, [&polls, stopAfter] { return ++polls > stopAfter; }, {});
        EXPECT_EQ (stopped, nullptr);
        // No scan has completed in this test yet, so leaving the record as it was means that no
        // file appears.
        EXPECT_FALSE (recordFile().exists());
    }

    const auto scanned = startAndScan();
    ASSERT_NE (scanned, nullptr);
    // 12 library patches less the internal one, 40 more and one stranger make 52. The hidden patch
    // and those below FACTORY/deeper count as well, since a document's folder does not decide its
    // row's category.
    EXPECT_EQ (scanned->patchesByCategory["USER"].size(), 11u + 40u + 1u) << "every patch but the internal one, and the stranger that parses";
    EXPECT_TRUE (recordFile().existsAsFile());
}

TEST_F (PresetMetadataScanRecord, ARecordThatCannotBeTrustedIsIgnoredAndWrittenAnew)
{
    const auto files = writeLibrary();
    waitUntilSettled();
    const auto expected = describe (*startAndScan()).joinIntoString ("\n");
    juce::MemoryBlock good;
    ASSERT_TRUE (recordFile().loadFileAsData (good));

    // A link's target is kept apart from the library, and its bytes are left as they are.
    const auto elsewhere = home.folder().getChildFile ("elsewhere");
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> spoil;
    } cases[] = {
        { "cut short", [&] (const juce::File& f) { f.replaceWithData (good.getData(), good.getSize() / 2); } },
        { "cut by its last byte", [&] (const juce::File& f) { f.replaceWithData (good.getData(), good.getSize() - 1); } },
        { "of another version", [&] (const juce::File& f)
          {
              auto text = good;
              // Overwrites one character of what the case treats as the version, in place. The
              // offset is tied to the record's header, so a change of that header has to move it.
              static_cast<char*> (text.getData())[24] = '9';
              f.replaceWithData (text.getData(), text.getSize());
          } },
        { "one byte changed", [&] (const juce::File& f)
          {
              auto text = good;
              // Flipping a bit, unlike storing a fixed value, is sure to change the byte, and the
              // length stays as it was.
              static_cast<char*> (text.getData())[good.getSize() / 2] ^= 0x20;
              f.replaceWithData (text.getData(), text.getSize());
          } },
        { "random bytes", [&] (const juce::File& f)
          {
              juce::MemoryBlock noise (good.getSize());
              juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
              f.replaceWithData (noise.getData(), noise.getSize());
          } },
        { "empty", [&] (const juce::File& f) { f.replaceWithText (""); } },
        { "a link to a good record", [&] (const juce::File& f)
          {
              elsewhere.replaceWithData (good.getData(), good.getSize());
              // The linked bytes are a valid record, so only the link itself can make the scan
              // refuse it. A failed assertion here leaves just this lambda, not the test.
              ASSERT_TRUE (elsewhere.createSymbolicLink (f, true));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recordFile().deleteFile();
        c.spoil (recordFile());

        // A record not trusted costs a read of every document, and the scan lists the same.
        const auto scanned = startAndScan();
        ASSERT_NE (scanned, nullptr);
        EXPECT_EQ (describe (*scanned).joinIntoString ("\n"), expected);

        struct stat info {};
        // lstat looks at the path itself; stat would follow a link that was left in place and
        // report its target as a regular file.
        ASSERT_EQ (::lstat (recordFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode)) << "written anew as a file of its own";
        EXPECT_EQ (takenAndRead (files), std::make_pair (files.size(), 0));
    }
    juce::MemoryBlock target;
    ASSERT_TRUE (elsewhere.loadFileAsData (target));
    EXPECT_EQ (target, good) << "the file a link led to is not written";

    // A folder in its place is left there; every start then reads the library.
    recordFile().deleteFile();
    // With a folder under this name the record can be neither read nor written, and the scan still
    // has to deliver the full listing.
    ASSERT_TRUE (recordFile().createDirectory());
    const auto scanned = startAndScan();
    ASSERT_NE (scanned, nullptr);
    EXPECT_EQ (describe (*scanned).joinIntoString ("\n"), expected);
    EXPECT_TRUE (recordFile().isDirectory());
}

// Changes three documents in different ways while size and modification time stay as they were, so
// the second scan has to notice them by something else. Only names read again from the files turn
// AAAA,BBBB,CCCC into DDDD,EEEE,FFFF.
TEST_F (PresetMetadataScanRecord, AFileChangedBehindTheRecordsBackIsReadAgain)
{
    const auto patches = userFolder (Type::Patch);
    const auto write = [this] (const juce::File& file, const juce::String& name)
    { return writeDocument (file, makePatch (name, 0.5)); };
    // utimensat takes the access time first and the modification time second. It cannot set a
    // file's change time, which moves to the present with this call.
    const auto setTimes = [] (const juce::File& file, const struct stat& like)
    {
        const timespec times[] = { like.st_atim, like.st_mtim };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    };
    const auto statOf = [] (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        return info;
    };
    const auto patchNames = [] (const SnapshotPtr& snapshot)
    {
        juce::StringArray names;
        for (const auto& item : snapshot->patchesByCategory["USER"])
            names.add (item.name);
        return names.joinIntoString (",");
    };

    // Names of one length, so each rewrite keeps the size.
    const auto replaced = write (patches.getChildFile ("replaced.tamzopreset"), "AAAA");
    const auto rewritten = write (patches.getChildFile ("rewritten.tamzopreset"), "BBBB");
    const auto inMovedFolder = write (patches.getChildFile ("Folder/moved.tamzopreset"), "CCCC");
    waitUntilSettled();
    EXPECT_EQ (patchNames (startAndScan()), "AAAA,BBBB,CCCC");

    // Replaced by a file of the same size and times (a new inode), as a copy keeping times leaves it.
    const auto before = statOf (replaced);
    const auto copy = patches.getChildFile ("copy.tmp");
    write (copy, "DDDD");
    setTimes (copy, before);
    ASSERT_TRUE (copy.moveFileTo (replaced));

    // Written in place with the same size, and its times set back.
    const auto rewrittenBefore = statOf (rewritten);
    {
        auto text = rewritten.loadFileAsString().replace ("BBBB", "EEEE");
        // The stream must be closed before the times are set back, since a write flushed later
        // would move them again; the inner scope sees to that.
        juce::FileOutputStream out (rewritten);
        // JUCE opens an existing file positioned at its end, so without this the text would be
        // appended. Nothing is truncated either, which is fine as both texts have one length.
        out.setPosition (0);
        out.writeText (text, false, false, nullptr);
    }
    setTimes (rewritten, rewrittenBefore);

    // Its folder moved away and another put in its place, holding a file of the same name, size and times.
    const auto movedBefore = statOf (inMovedFolder);
    ASSERT_TRUE (patches.getChildFile ("Folder").moveFileTo (home.folder().getChildFile ("Away")));
    const auto newcomer = write (patches.getChildFile ("Folder/moved.tamzopreset"), "FFFF");
    setTimes (newcomer, movedBefore);

    // Confirms that the disguise worked to the nanosecond; a difference in size or time would let
    // the last check pass without testing anything new.
    for (const auto& [file, was] : { std::pair (replaced, before), std::pair (rewritten, rewrittenBefore), std::pair (newcomer, movedBefore) })
    {
        const auto now = statOf (file);
        EXPECT_EQ (now.st_size, was.st_size);
        EXPECT_EQ (now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ (now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    }
    EXPECT_EQ (patchNames (startAndScan()), "DDDD,EEEE,FFFF");
}
} // namespace
