#include "library/LibraryRecords.h"
#include "library/ScannedDocuments.h"
#include "state/StateXml.h"
#include "support/AllocationCounter.h"
#include "support/LibraryFixtures.h"
#include "support/PresetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using tamzo::files::FileStamp;

// The scan record's layout, written here on its own so that a test can state any field as it likes:
// the header, a count of entries, each entry's path, stamp, count of children (-1: refused) and
// nodes, and the FNV-1a hash of all of it.
class RecordBytes
{
public:
    RecordBytes& count (juce::int32 n) { return out.writeInt (n), *this; }
    RecordBytes& text (const juce::String& t) { return out.writeString (t), *this; }
    RecordBytes& number (int n) { return out.writeCompressedInt (n), *this; }
    RecordBytes& bytes (std::initializer_list<int> raw)
    {
        for (const auto b : raw)
            out.writeByte ((char) b);
        return *this;
    }
    RecordBytes& repeat (const void* data, size_t size, int times)
    {
        for (int i = 0; i < times; ++i)
            out.write (data, size);
        return *this;
    }

    RecordBytes& head (const juce::String& path, const FileStamp& stamp)
    {
        text (path);
        for (const auto field : { stamp.size, stamp.modifiedNanoseconds, stamp.changedNanoseconds, (juce::int64) stamp.inode,
                                  (juce::int64) stamp.device })
            out.writeInt64 (field);
        return *this;
    }

    template <typename Keys>
    RecordBytes& node (const juce::ValueTree& tree, const Keys& keys)
    {
        text (tree.getType().toString()).number (tree.getNumProperties());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            const auto key = std::find (keys.begin(), keys.end(), name) - keys.begin();
            if (const auto* data = tree[name].getBinaryData())
                bytes ({ (int) key, 1 }).number ((int) data->getSize()).out.write (data->getData(), data->getSize());
            else
                bytes ({ (int) key, 0 }).text (tree[name].toString());
        }
        return *this;
    }

    RecordBytes& outline (const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return number (-1);
        number (tree.getNumChildren()).node (tree, tamzo::state::outlineRootIdentifiers());
        for (const auto& child : tree)
            node (child, tamzo::state::outlineChildIdentifiers());
        return *this;
    }

    // The whole record, its hash over whatever was written.
    juce::MemoryBlock finish (size_t cutTo = SIZE_MAX) const
    {
        juce::MemoryOutputStream record;
        record << "TAMZO scanned documents 1\n";
        record.write (out.getData(), std::min (cutTo, out.getDataSize()));
        juce::uint64 hash = 14695981039346656037ull;
        for (size_t i = 0; i < record.getDataSize(); ++i)
            hash = (hash ^ static_cast<const juce::uint8*> (record.getData())[i]) * 1099511628211ull;
        record.writeInt64 ((juce::int64) hash);
        return record.getMemoryBlock();
    }

    size_t size() const { return out.getDataSize(); }

private:
    juce::MemoryOutputStream out;
};

struct Document
{
    juce::File file;
    FileStamp stamp;
    juce::ValueTree outline;
};

// A few documents of every shape a record holds (children, a binary property, text outside ASCII,
// a refused one), written once for the suite and left long enough that a scan records them.
class LibraryRecords : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamzo-records", ""));
        ASSERT_TRUE (folder->createDirectory().wasOk());

        const juce::String texts[] = {
            tamzo::test::makeKitWithDrums ("kit-1", { "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8" }, 0.5, "Kit")
                .createXml()->toString(),
            tamzo::test::makePatchXml (juce::String::fromUTF8 ("\xc3\x9c" "ber Kick")),
            "<PLOVEKState presetName=\"Bin\" base64:presetId=\"3.ABCD\"><Voice index=\"2\"/><Lane/></PLOVEKState>",
            "<PLOVEKState presetName=\"broken",
        };
        int n = 0;
        for (const auto& text : texts)
            ASSERT_TRUE (folder->getChildFile ("doc-" + juce::String (n++) + ".tamzopreset").replaceWithText (text));

        // Documents a state reader takes but the program never writes: far more voices than a kit
        // has, and a name far longer than a state keeps.
        juce::String voices;
        for (int v = 0; v < 200; ++v)
            voices << "<Voice index=\"" << v << "\"/>";
        ASSERT_TRUE (folder->getChildFile ("odd-0.tamzopreset").replaceWithText ("<PLOVEKState presetName=\"Many\">" + voices + "</PLOVEKState>"));
        ASSERT_TRUE (folder->getChildFile ("odd-1.tamzopreset").replaceWithText (
            tamzo::test::makePatchXml (juce::String::repeatedString ("Long", 1000))));

        // A record keeps only files whose last change is safely older than the scan.
        std::this_thread::sleep_for (std::chrono::milliseconds (2100));
    }

    static void TearDownTestSuite()
    {
        folder->deleteRecursively();
        delete folder;
        folder = nullptr;
    }

    void SetUp() override
    {
        for (int n = 0; n < 4; ++n)
            add ("doc-" + juce::String (n) + ".tamzopreset");
        ASSERT_EQ (documents[0].outline.getNumChildren(), 18);
        ASSERT_FALSE (documents[3].outline.isValid());
    }

    void TearDown() override { record.deleteFile(); }

    void add (const juce::String& name)
    {
        const auto file = folder->getChildFile (name);
        documents.push_back ({ file, *tamzo::files::regularFileStamp (file), tamzo::state::readStateOutlineFile (file) });
    }

    // Every document's entry, laid out as the program lays it out.
    juce::MemoryBlock goodRecord() const
    {
        RecordBytes bytes;
        bytes.count ((int) documents.size());
        for (const auto& document : documents)
            bytes.head (document.file.getFullPathName(), document.stamp).outline (document.outline);
        return bytes.finish();
    }

    // A scan's start with the record as it is: how many documents it took from the record and how
    // many it read, each outline checked against a read of the document.
    std::pair<int, int> takenAndRead (long long* bytesAllocated = nullptr) const
    {
        std::optional<tamzo::presets::ScannedDocuments> scanned;
        {
            tamzo::test::ScopedAllocationCounter counter;
            scanned.emplace (record);
            if (bytesAllocated != nullptr)
                *bytesAllocated = counter.bytesAllocated();
        }
        for (const auto& document : documents)
        {
            std::optional<FileStamp> stamp;
            EXPECT_TRUE (scanned->outline (document.file, stamp).isEquivalentTo (document.outline)) << document.file.getFileName();
        }
        scanned->write();
        return { scanned->taken(), scanned->read() };
    }

    static inline juce::File* folder = nullptr;
    juce::File record = folder->getChildFile (".scanned-documents");
    std::vector<Document> documents;
};

TEST_F (LibraryRecords, AScanRecordStatingMoreThanARealEntryHoldsIsAsGoodAsNone)
{
    // A scan without a record reads every document and records it, and the next takes them all;
    // so does one from the layout written here.
    EXPECT_EQ (takenAndRead(), std::make_pair (0, 4));
    EXPECT_EQ (takenAndRead(), std::make_pair (4, 0));
    const auto good = goodRecord();
    ASSERT_TRUE (record.replaceWithData (good.getData(), good.getSize()));
    EXPECT_EQ (takenAndRead(), std::make_pair (4, 0));

    const auto& kit = documents[0];
    const auto kitPath = kit.file.getFullPathName();
    const auto root = juce::ValueTree (kit.outline.getType());
    const auto& rootKeys = tamzo::state::outlineRootIdentifiers();
    const char smallChild[] = { 'V', 0, 0 };
    const auto longName = juce::String::repeatedString ("n", 100000);

    // Each record has a valid header and hash, so only the field the case states can refuse it. The
    // kit's entry, written by the case, comes after the three other documents.
    const struct
    {
        const char* what;
        std::function<void (RecordBytes&)> lastEntry;
        int count = 4;
        size_t cutBy = 0;
    } cases[] = {
        { "three million children of three bytes each",
          [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).number (3'000'000).node (root, rootKeys).repeat (smallChild, 3, 3'000'000); } },
        { "far more children than a real document has",
          [&] (RecordBytes& r)
          {
              r.head (kitPath, kit.stamp).number (1000).node (root, rootKeys);
              for (int c = 0; c < 1000; ++c)
                  r.node (kit.outline.getChild (c % 18), tamzo::state::outlineChildIdentifiers());
          } },
        { "a child count of INT_MIN (the size byte's sign bit)", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).bytes ({ 0x84, 0, 0, 0, 0x80 }); } },
        { "a child count of five bytes", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).bytes ({ 0x05, 1, 0, 0, 0, 0 }); } },
        { "a child count below the refused mark", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).number (-2); } },
        { "millions of properties",
          [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (5'000'000).repeat ("\0\0\0", 3, 100); } },
        { "a property key beyond the outline's keys",
          [&] (RecordBytes& r)
          { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ (int) rootKeys.size(), 0 }).text ("x"); } },
        { "one key twice",
          [&] (RecordBytes& r)
          { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (2).bytes ({ 0, 0 }).text ("a").bytes ({ 0, 0 }).text ("b"); } },
        { "a name longer than a state keeps",
          [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ 0, 0 }).text (longName); } },
        { "a name that does not end",
          [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ 0, 0, 'a', 'b' }); } },
        { "a name that is not UTF-8",
          [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ 0, 0, 0xff, 0xfe, 0 }); } },
        { "binary data of two gigabytes",
          [&] (RecordBytes& r)
          { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ 0, 1, 0x04, 0xff, 0xff, 0xff, 0x7f, 1, 2 }); } },
        { "binary data of INT_MIN bytes",
          [&] (RecordBytes& r)
          { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ 0, 1, 0x84, 0, 0, 0, 0x80, 1, 2 }); } },
        { "binary data longer than a state keeps",
          [&] (RecordBytes& r)
          { r.head (kitPath, kit.stamp).number (0).text ("PLOVEKState").number (1).bytes ({ 0, 1 }).number (longName.length()).text (longName); } },
        { "more entries than its bytes can hold", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).outline (kit.outline); }, INT_MAX },
        { "one entry more than it holds", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).outline (kit.outline); }, 5 },
        { "a negative count of entries", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).outline (kit.outline); }, -1 },
        { "an entry cut short", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).outline (kit.outline); }, 4, 7 },
        { "bytes after its last entry", [&] (RecordBytes& r) { r.head (kitPath, kit.stamp).outline (kit.outline).bytes ({ 0 }); } },
        { "one path twice",
          [&] (RecordBytes& r) { r.head (documents[1].file.getFullPathName(), documents[1].stamp).outline (documents[1].outline); } },
        { "a path that is not absolute", [&] (RecordBytes& r) { r.head (kit.file.getFileName(), kit.stamp).outline (kit.outline); } },
        { "a path longer than the system opens",
          [&] (RecordBytes& r) { r.head ("/" + juce::String::repeatedString ("p/", 3000), kit.stamp).outline (kit.outline); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordBytes bytes;
        bytes.count (c.count);
        for (size_t i = 1; i < 4; ++i)
            bytes.head (documents[i].file.getFullPathName(), documents[i].stamp).outline (documents[i].outline);
        c.lastEntry (bytes);
        const auto data = bytes.finish (bytes.size() - c.cutBy);
        ASSERT_TRUE (record.replaceWithData (data.getData(), data.getSize()));

        // Every document is read again, and the record costs no more than its own bytes.
        long long allocated = 0;
        EXPECT_EQ (takenAndRead (&allocated), std::make_pair (0, 4));
        if (tamzo::test::ScopedAllocationCounter::isAvailable())
        {
            EXPECT_LT (allocated, 3 * (long long) data.getSize() + (1 << 20));
        }

        // That scan wrote the record anew, and the next start takes it whole.
        EXPECT_EQ (takenAndRead(), std::make_pair (4, 0));
    }
}

// What the record cannot hold is not written to it, so the rest of the record stays of use.
TEST_F (LibraryRecords, ADocumentBeyondWhatTheRecordHoldsIsReadAtEachStartAndTheRestTaken)
{
    add ("odd-0.tamzopreset");
    add ("odd-1.tamzopreset");
    ASSERT_EQ (documents[4].outline.getNumChildren(), 200);

    EXPECT_EQ (takenAndRead(), std::make_pair (0, 6));
    const auto written = tamzo::files::regularFileStamp (record);
    ASSERT_TRUE (written.has_value());
    for (int start = 0; start < 2; ++start)
        EXPECT_EQ (takenAndRead(), std::make_pair (4, 2));
    EXPECT_TRUE (tamzo::files::regularFileStamp (record) == written) << "a start that learned nothing new leaves the record as it was";
}

// A record is the program's own file: whatever mode a damaged one was left with (none at all, which
// the program cannot read at any start, or more than it gives), the next one gets what a new file
// gets here, and a second name (a backup's hard link) does not stop it being written.
TEST_F (LibraryRecords, ARecordIsWrittenWithTheModeOfANewFileWhateverTheOneItReplacesHad)
{
    const auto fresh = folder->getChildFile ("fresh");
    const auto fd = ::open (fresh.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    ASSERT_GE (fd, 0);
    ::close (fd);
    struct stat newFile {};
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &newFile), 0);
    fresh.deleteFile();

    // Cut short: as little use to the program as one it may not read. Tests run as root, who reads
    // any mode, so the content is what makes the scan write it anew.
    const auto good = goodRecord();
    const auto path = record.getFullPathName().toRawUTF8();
    const bool mayGiveAway = ::geteuid() == 0;
    for (const mode_t mode : { 0000u, 0200u, 0444u, 0666u, 0777u })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode / 64) + std::to_string (mode / 8 % 8) + std::to_string (mode % 8));
        ASSERT_TRUE (record.replaceWithData (good.getData(), good.getSize() / 2));
        ASSERT_EQ (::chmod (path, mode), 0);
        if (mayGiveAway)
        {
            ASSERT_EQ (::chown (path, 4321, 4322), 0);
        }

        EXPECT_EQ (takenAndRead(), std::make_pair (0, 4));
        struct stat after {};
        ASSERT_EQ (::lstat (path, &after), 0);
        EXPECT_EQ (after.st_mode & 07777, newFile.st_mode & 07777);
        EXPECT_EQ (after.st_uid, newFile.st_uid);
        EXPECT_EQ (after.st_gid, newFile.st_gid);
        EXPECT_EQ (takenAndRead(), std::make_pair (4, 0)) << "a whole record";
    }

    const auto otherName = folder->getChildFile ("backup of record");
    ASSERT_TRUE (record.replaceWithData (good.getData(), good.getSize() / 2));
    ASSERT_EQ (::link (path, otherName.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (takenAndRead(), std::make_pair (0, 4));
    EXPECT_EQ (takenAndRead(), std::make_pair (4, 0));
    juce::MemoryBlock kept;
    ASSERT_TRUE (otherName.loadFileAsData (kept));
    EXPECT_EQ (kept, juce::MemoryBlock (good.getData(), good.getSize() / 2)) << "the other name keeps the old bytes";
    otherName.deleteFile();
}
} // namespace
