/*
 * Builds the index of kits, drums and sequences from factory patches and files on disk, and checks
 * lookups, cancelling, the startup identity and later updates. A build enters the factory assets
 * first, then lists the user files, reports the identity of the pending host state, and last reads
 * and reports the files one by one. A finished index is published as a shared pointer to a const
 * object, so an update swaps in a new index and earlier holders keep theirs. The pending state and
 * the published pointer each have their own mutex, which the fixture's helpers take.
 */
#include "support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using Type = TamzoPresetManager::PresetFileType;
using Index = TamzoPresetManager::LibraryAssetIndex;
using tamzo::presets::StartupIdentity;
using tamzo::test::makeDrum;
using tamzo::test::makeDrumRef;
using tamzo::test::makeKit;
using tamzo::test::makeKitWithDrums;
using tamzo::test::makeSequence;
using tamzo::test::markOf;

// The fixture has the same name as the manager's nested type, so the tests call that type Index.
class LibraryAssetIndex : public tamzo::test::LibraryTest
{
protected:
    // One call of the file callback. The tree is invalid when the file could not be parsed.
    struct Reported
    {
        Type type;
        juce::File file;
        juce::ValueTree tree;
    };

    // Kept in callback order, which the tests compare. Only build() fills it; tests that call the
    // manager directly bring callbacks of their own.
    std::vector<Reported> reported;

    void SetUp() override
    {
        // The last argument is the mark that markOf reads back, so a tree can be traced to its
        // entry: 0.1 means ZERO and 0.2 means NEON.
        manager.factoryPresets = { makeFactoryPatch ("ZERO", "zero", 0.1), makeFactoryPatch ("NEON", "neon", 0.2) };
        manager.initPresetIndex = (int) manager.factoryPresets.size();
    }

    juce::File kits() const { return userFolder (Type::Kit); }
    juce::File drums() const { return userFolder (Type::Drum); }
    juce::File sequences() const { return userFolder (Type::Sequence); }

    Index build (std::function<bool()> shouldCancel = {},
                 std::function<void (StartupIdentity)> onIdentity = {})
    {
        // Without this, a second build in the same test would add to the first one's files and the
        // counts would be off.
        reported.clear();
        return manager.buildLibraryAssetIndex (shouldCancel, onIdentity,
                                               [this] (Type type, const juce::File& file, const juce::ValueTree& tree)
                                               { reported.push_back ({ type, file, tree }); });
    }

    void setPending (const juce::String& presetId, const juce::String& kitId, const juce::String& sequenceId)
    {
        juce::ValueTree pending ("PLOVEKState");
        pending.setProperty ("presetId", presetId, nullptr);
        pending.setProperty ("linkedKitId", kitId, nullptr);
        pending.setProperty ("linkedSequenceId", sequenceId, nullptr);
        // The tree is finished before the lock is taken. The lock is needed because a build on
        // another thread may be reading the pending state at this moment.
        const std::lock_guard<std::mutex> lock (manager.managerMutex);
        manager.pendingHostState = pending;
    }

    void publish (Index index)
    {
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        // The index is replaced as a whole and is const from here on, so a reader that took the
        // old pointer can go on using it without a lock.
        manager.publishedLibraryIndex = std::make_shared<const Index> (std::move (index));
    }

    std::shared_ptr<const Index> published() const
    {
        // The lock covers only the copy of the pointer. The copy keeps its index alive even when
        // another one is published right afterwards.
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        return manager.publishedLibraryIndex;
    }
};

TEST_F (LibraryAssetIndex, FactoryPatchesGiveAKitASequenceAndNineDrumsUnderBothDrumIds)
{
    // A second entry with the first one's kit id: the earlier entry's kit stays.
    auto twin = makeFactoryPatch ("ZERO TWIN", "zero-twin", 0.9);
    twin.linkedKitId = "zero-kit";
    manager.factoryPresets.push_back (twin);

    const auto index = build();
    ASSERT_TRUE (index.complete);
    EXPECT_TRUE (reported.empty());

    // Both results start with values the lookup has to change: a factory asset has no file, so the
    // path must come back empty.
    juce::File file { "/somewhere" };
    bool isFactory = false;
    const auto kit = index.find (Type::Kit, "zero-kit", &file, &isFactory);
    ASSERT_TRUE (kit.isValid());
    EXPECT_TRUE (isFactory);
    EXPECT_EQ (file, juce::File());
    EXPECT_EQ (kit["presetName"].toString(), "ZERO");
    EXPECT_EQ (kit["presetSource"].toString(), "factory");
    EXPECT_DOUBLE_EQ (markOf (kit, 0), 0.1);
    // The counter is also the expected lane: the first reference must carry the id of lane 0, the
    // next that of lane 1, and so on up to lane 8.
    int references = 0;
    for (const auto& child : kit)
        if (child.hasType ("DrumRef"))
        {
            EXPECT_EQ (child["drumId"].toString(), tamzo::presets::makeFactoryDrumAssetId ("zero-kit", references++));
        }
    EXPECT_EQ (references, 9);

    EXPECT_EQ (index.find (Type::Sequence, "neon-sequence")["presetName"].toString(), "NEON");

    const auto current = index.find (Type::Drum, "zero-kit-hh-open");
    // The older form of the id is built from the patch id, the current one from the kit id. Saved
    // documents may hold either, so both must resolve.
    const auto older = index.find (Type::Drum, "factory-drum-zero-hh-open");
    ASSERT_TRUE (current.isValid());
    // Comparing two value trees asks whether they are the same node, not whether their contents
    // match. Both ids must lead to one shared tree, which carries the current id.
    EXPECT_EQ (current, older);
    EXPECT_EQ (current["drumId"].toString(), "zero-kit-hh-open");
    EXPECT_EQ (current.getNumChildren(), 1);
    EXPECT_DOUBLE_EQ (markOf (current, 3), 0.1);

    // Patches are not kept in this index, and an id of spaces alone counts as no id, so both
    // lookups give an invalid tree.
    EXPECT_FALSE (index.find (Type::Patch, "zero").isValid());
    EXPECT_FALSE (index.find (Type::Kit, "   ").isValid());
}

TEST_F (LibraryAssetIndex, UserFilesOverrideFactoryEntriesAndTheFirstPathWins)
{
    writeDocument (kits().getChildFile ("Mine.tamzokit"), makeKit ("zero-kit", 0.5, "My Zero"));
    writeDocument (kits().getChildFile ("B.tamzokit"), makeKit ("user-kit-1", 0.5, "Second"));
    writeDocument (kits().getChildFile ("sub/a.tamzokit"), makeKit ("user-kit-2", 0.5, "Sub"));
    // Written last, yet it must win over B.tamzokit for the same id. A plain byte order would put
    // the capital B before the small a, so this pair also shows that case is ignored.
    writeDocument (kits().getChildFile ("a.tamzokit"), makeKit ("user-kit-1", 0.5, "First"));

    const auto index = build();
    ASSERT_TRUE (index.complete);

    juce::File file;
    // Starts as true so that the false below must come from the lookup.
    bool isFactory = true;
    EXPECT_EQ (index.find (Type::Kit, "zero-kit", &file, &isFactory)["presetName"].toString(), "My Zero");
    EXPECT_FALSE (isFactory);
    EXPECT_EQ (file, kits().getChildFile ("Mine.tamzokit"));

    EXPECT_EQ (index.find (Type::Kit, "user-kit-1", &file)["presetName"].toString(), "First");
    EXPECT_EQ (file, kits().getChildFile ("a.tamzokit"));

    // Every file is reported, in path order ignoring case, the losing duplicate too.
    juce::StringArray names;
    for (const auto& r : reported)
        names.add (r.file.getRelativePathFrom (kits()) + "=" + r.tree["presetName"].toString());
    EXPECT_EQ (names.joinIntoString ("|"), "a.tamzokit=First|B.tamzokit=Second|Mine.tamzokit=My Zero|sub/a.tamzokit=Sub");
}

TEST_F (LibraryAssetIndex, OnlyStateDocumentsWithAnIdAreIndexed)
{
    writeDocument (kits().getChildFile ("blank.tamzokit"), makeKit ("   ", 0.5, "Blank"));
    // The id is trimmed on both sides: it is entered as user-kit-p here, and the lookup below
    // finds it with a leading space and a trailing tab.
    writeDocument (kits().getChildFile ("padded.tamzokit"), makeKit ("  user-kit-p  ", 0.5, "Padded"));
    writeDocument (kits().getChildFile ("foreign.tamzokit"),
                   juce::ValueTree ("Other").setProperty ("kitId", "user-kit-f", nullptr));
    ASSERT_TRUE (kits().getChildFile ("broken.tamzokit").replaceWithText ("<PLOVEKState kitId=\"user-kit-b\""));
    // Were the entity expanded, this would be a kit with the id user-kit-d. It must instead count
    // as a file that does not parse.
    ASSERT_TRUE (kits().getChildFile ("doctype.tamzokit").replaceWithText (
        "<!DOCTYPE x [<!ENTITY e \"user-kit-d\">]><PLOVEKState kitId=\"&e;\"/>"));
    // Opening a pipe for reading blocks until someone writes to it, so a build that tried to read
    // this one would hang. It must not appear among the reported files either.
    ASSERT_EQ (::mkfifo (kits().getChildFile ("pipe.tamzokit").getFullPathName().toRawUTF8(), 0600), 0);
    writeDocument (sequences().getChildFile ("old.tamzopattern"), makeSequence ("user-sequence-o", 96.0, "Old"));
    writeDocument (sequences().getChildFile ("new.tamzoseq"), makeSequence ("user-sequence-n", 96.0, "New"));
    // Two folders deep and with another extension than the .drum files of the other tests, to
    // cover both.
    writeDocument (drums().getChildFile ("HH Open/deeper/hat.tamzovoice"), makeDrum ("user-drum-h", 3, 0.5, "Hat"));

    const auto index = build();
    ASSERT_TRUE (index.complete);

    EXPECT_EQ (index.kits.size(), 2u + 1u);  // two factory kits and the padded one
    EXPECT_EQ (index.find (Type::Kit, " user-kit-p\t")["presetName"].toString(), "Padded");
    for (auto* id : { "user-kit-f", "user-kit-b", "user-kit-d", "" })
        EXPECT_FALSE (index.find (Type::Kit, id).isValid()) << id;
    EXPECT_FALSE (index.find (Type::Sequence, "user-sequence-o").isValid());
    EXPECT_TRUE (index.find (Type::Sequence, "user-sequence-n").isValid());
    EXPECT_TRUE (index.find (Type::Drum, "user-drum-h").isValid());

    // Files that do not parse are still reported, with an invalid tree; the pattern file is not seen.
    juce::StringArray names;
    for (const auto& r : reported)
        names.add (r.file.getFileName() + (r.tree.isValid() ? "" : "!"));
    // The order is kits, then drums, then sequences, each by path. The blank and foreign kits have
    // valid trees although neither is indexed: being reported depends on the file, being indexed
    // on its content.
    EXPECT_EQ (names.joinIntoString ("|"),
               "blank.tamzokit|broken.tamzokit!|doctype.tamzokit!|foreign.tamzokit|padded.tamzokit|hat.tamzovoice|new.tamzoseq");
}

TEST_F (LibraryAssetIndex, AFileChangedOnDiskCountsAsMissingEvenWithinTheSameSecond)
{
    const auto file = kits().getChildFile ("kit.tamzokit");
    writeDocument (file, makeKit ("user-kit-1", 0.5, "One"));
    // A whole second in milliseconds, so that adding 100 and adding 600 both stay inside it.
    const juce::int64 second = 1700000000000;
    tamzo::test::setModificationTime (file, second + 100);

    const auto index = build();
    EXPECT_TRUE (index.find (Type::Kit, "user-kit-1").isValid());

    // Rewritten twice within the same second as the build's read: the framework's time here has
    // whole seconds and would see no change.
    writeDocument (file, makeKit ("user-kit-1", 0.5, "Two"));
    tamzo::test::setModificationTime (file, second + 600);
    // Guards the premise of the test: the framework's time must really be the same for both
    // writes, or the lookup below would prove nothing.
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds() / 1000, (second + 100) / 1000);
    EXPECT_FALSE (index.find (Type::Kit, "user-kit-1").isValid());

    // With the recorded time restored the entry is found again, although the file now says Two. A
    // lookup compares the file's stamp and does not read the content; the names One and Two are
    // equally long, so size gives no hint.
    tamzo::test::setModificationTime (file, second + 100);
    EXPECT_TRUE (index.find (Type::Kit, "user-kit-1").isValid());

    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (index.find (Type::Kit, "user-kit-1").isValid());
    // Something exists at the path again, but a folder is not a regular file and must not bring
    // the entry back.
    ASSERT_TRUE (file.createDirectory().wasOk());
    EXPECT_FALSE (index.find (Type::Kit, "user-kit-1").isValid());

    // Factory entries have no file to go stale.
    EXPECT_TRUE (index.find (Type::Kit, "zero-kit").isValid());
}

TEST_F (LibraryAssetIndex, ACancelledBuildKeepsOnlyWhatRanBeforeAndReportsNoIdentityAfterwards)
{
    writeDocument (kits().getChildFile ("a.tamzokit"), makeKit ("user-kit-a", 0.5, "A"));
    writeDocument (kits().getChildFile ("b.tamzokit"), makeKit ("user-kit-b", 0.5, "B"));
    writeDocument (drums().getChildFile ("Kick/k.drum"), makeDrum ("user-drum-k", 0, 0.5, "K"));
    writeDocument (sequences().getChildFile ("s.tamzoseq"), makeSequence ("user-sequence-s", 96.0, "S"));
    // The link to a kit gives the build an identity to report; the poll count below includes the
    // two polls around it.
    setPending ("user-patch-1", "user-kit-a", "");

    // A full build polls once per factory entry (2), once per listed file (4), twice around the
    // identity, and once per file in the final passes (4).
    int polls = 0;
    bool identityReported = false;
    auto full = build ([&polls] { ++polls; return false; }, [&identityReported] (StartupIdentity) { identityReported = true; });
    ASSERT_TRUE (full.complete);
    ASSERT_TRUE (identityReported);
    // The loop below relies on this number. A changed order or number of polls in the build needs
    // new thresholds in all the checks that follow.
    ASSERT_EQ (polls, 12);

    for (int cancelAt = 1; cancelAt <= polls; ++cancelAt)
    {
        SCOPED_TRACE (cancelAt);
        int count = 0;
        identityReported = false;
        // Answers true from poll number cancelAt on, so each round stops the build at a different
        // point, from before the first factory entry to before the last file.
        const auto index = build ([&] { return ++count >= cancelAt; },
                                  [&identityReported] (StartupIdentity) { identityReported = true; });
        EXPECT_FALSE (index.complete);
        EXPECT_EQ (count, cancelAt);  // nothing polls again once cancelled

        // Polls 1 and 2 come before the two factory entries, 3 to 6 belong to the listing, 7 and 8
        // to the identity, and 9 to 12 come before a.tamzokit, b.tamzokit, k.drum and s.tamzoseq.
        // Poll 8 still precedes the report, so cancelling there gives no identity.
        const bool inFactory = cancelAt <= 2;
        const bool beforeFinalPasses = cancelAt <= 8;
        EXPECT_EQ (identityReported, ! beforeFinalPasses);
        EXPECT_EQ (index.kits.count ("zero-kit"), 1u * (cancelAt > 1));
        EXPECT_EQ (index.kits.count ("neon-kit"), 1u * ! inFactory);
        // Each factory entry brings nine drums under two ids, so 18. A cancel at poll 2 leaves 18,
        // one at poll 3 leaves 36, and one at poll 12 leaves 37 with the kick from disk.
        EXPECT_EQ (index.drums.size(), 18u * (size_t) (cancelAt > 1) + 18u * (size_t) ! inFactory
                                           + (size_t) (cancelAt > 11));

        // In the final passes only the files reached before the cancel are kept.
        EXPECT_EQ (index.kits.count ("user-kit-a"), 1u * (cancelAt > 9));
        EXPECT_EQ (index.kits.count ("user-kit-b"), 1u * (cancelAt > 10));
        // The sequence is guarded by the last poll, number 12, so no cancelled round gets as far
        // as entering it.
        EXPECT_EQ (index.sequences.count ("user-sequence-s"), 0u);
        // A cancel at poll 9 stops before the first file and gives 0, one at poll 12 gives 3. The
        // lower bound covers the earlier cancels, where the difference is negative.
        EXPECT_EQ (reported.size(), (size_t) std::max (0, cancelAt - 9));
    }
}

TEST_F (LibraryAssetIndex, TheStartupIdentityNamesTheLinkedAssetsBeforeAnyFileIsReported)
{
    writeDocument (drums().getChildFile ("Kick/boom.drum"), makeDrum ("user-drum-boom", 0, 0.5, " Boom "));
    writeDocument (drums().getChildFile ("HH Open/hiss.drum"), makeDrum ("user-drum-hiss", 3, 0.5, "Hiss"));
    std::array<juce::String, 9> references;
    // Four kinds of lane: user drums in 0 and 3, a factory drum in 5, an id that nothing has in 7,
    // and no reference in the rest. The last two kinds both end as an empty name.
    references[0] = "user-drum-boom";
    references[3] = "user-drum-hiss";
    references[5] = "neon-kit-tom-1";
    references[7] = "user-drum-gone";
    auto kit = makeKitWithDrums ("user-kit-mine", references, 0.5, "  My Kit ");

    // References outside the nine lanes give no name.
    for (int lane : { -1, 9 })
        kit.appendChild (juce::ValueTree ("DrumRef").setProperty ("index", lane, nullptr).setProperty ("drumId", "user-drum-hiss", nullptr), nullptr);
    writeDocument (kits().getChildFile ("mine.tamzokit"), kit);
    writeDocument (kits().getChildFile ("other.tamzokit"), makeKit ("user-kit-other", 0.5, "Other"));

    setPending ("user-patch-7", "user-kit-mine", "zero-sequence");

    std::vector<juce::String> events;
    std::optional<StartupIdentity> identity;
    // Called directly rather than through build(), because both callbacks must write to one list
    // for their order to show.
    const auto index = manager.buildLibraryAssetIndex (
        {},
        [&] (StartupIdentity received) { events.push_back ("identity"); identity = received; },
        [&] (Type, const juce::File& file, const juce::ValueTree&) { events.push_back (file.getFileName()); });

    ASSERT_TRUE (index.complete);
    ASSERT_TRUE (identity.has_value());
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front(), "identity");
    // One identity and four files: two drums and two kits.
    EXPECT_EQ (events.size(), 5u);

    EXPECT_EQ (identity->presetId, "user-patch-7");
    EXPECT_EQ (identity->linkedKitId, "user-kit-mine");
    EXPECT_EQ (identity->linkedSequenceId, "zero-sequence");
    EXPECT_EQ (identity->kitName, "My Kit");
    EXPECT_EQ (identity->sequenceName, "ZERO");
    // Names are trimmed, so " Boom " becomes Boom. The factory drum in lane 5 goes by the name of
    // its patch, NEON.
    const std::array<juce::String, 9> names { "Boom", "", "", "Hiss", "", "NEON", "", "", "" };
    EXPECT_EQ (identity->drumNames, names);

    EXPECT_TRUE (manager.isCurrentStartupIdentity (*identity));
    // Only the kit link differs from the identity received. That is enough to make it outdated, so
    // a late result cannot be shown for another state.
    setPending ("user-patch-7", "user-kit-other", "zero-sequence");
    EXPECT_FALSE (manager.isCurrentStartupIdentity (*identity));
    {
        const std::lock_guard<std::mutex> lock (manager.managerMutex);
        manager.pendingHostState = {};
    }
    EXPECT_FALSE (manager.isCurrentStartupIdentity (*identity));
    // An empty identity must not match the absence of a pending state, though both are empty.
    EXPECT_FALSE (manager.isCurrentStartupIdentity ({}));

    // Nothing pending, or no link in it, or nobody to tell: no identity.
    int identities = 0;
    build ({}, [&identities] (StartupIdentity) { ++identities; });
    setPending ("user-patch-7", "", "");
    build ({}, [&identities] (StartupIdentity) { ++identities; });
    EXPECT_EQ (identities, 0);
    // Here there is a link to report but no callback; the build must still run to its end.
    setPending ("user-patch-7", "user-kit-mine", "");
    EXPECT_TRUE (build().complete);
}

TEST_F (LibraryAssetIndex, UpdatesEnterASavedAssetOnlyIntoACompletePublishedIndex)
{
    const auto file = kits().getChildFile ("saved.tamzokit");
    auto saved = makeKit ("user-kit-saved", 0.5, "Saved");
    writeDocument (file, saved);

    manager.upsertPublishedLibraryAsset (Type::Kit, "user-kit-saved", saved, file);
    // Without a published index an update does nothing; it does not start an index with a single
    // entry.
    EXPECT_EQ (published(), nullptr);

    Index incomplete;
    publish (incomplete);
    manager.upsertPublishedLibraryAsset (Type::Kit, "user-kit-saved", saved, file);
    // An incomplete index is left as it is, so it does not pass for one that knows the library.
    EXPECT_TRUE (published()->kits.empty());

    // The file must be gone during the build, or the kit would come from the scan and the update
    // would prove nothing.
    ASSERT_TRUE (file.deleteFile());
    publish (build());
    const auto before = published();
    ASSERT_TRUE (before->complete);

    // Written before the update, since the lookup further down compares the entry's stamp with the
    // file on disk.
    writeDocument (file, saved);
    manager.upsertPublishedLibraryAsset (Type::Kit, " user-kit-saved ", saved, file);
    const auto drum = makeDrum ("user-drum-saved", 1, 0.5, "Snap");
    manager.upsertPublishedLibraryAsset (Type::Drum, "user-drum-saved", drum, {});
    // An empty id and an invalid tree must both be ignored, which the unchanged number of
    // sequences confirms.
    manager.upsertPublishedLibraryAsset (Type::Sequence, "", makeSequence ("x", 96.0, "X"), {});
    manager.upsertPublishedLibraryAsset (Type::Sequence, "user-sequence-x", {}, {});

    const auto after = published();
    // Compares pointers: the update has published a new index object instead of changing the one
    // held in before.
    ASSERT_NE (after, before);
    EXPECT_TRUE (after->complete);
    juce::File found;
    const auto kit = after->find (Type::Kit, "user-kit-saved", &found);
    ASSERT_TRUE (kit.isValid());
    EXPECT_EQ (found, file);
    EXPECT_TRUE (kit.isEquivalentTo (saved));
    EXPECT_NE (kit, saved);  // a copy: the caller may go on editing its own tree

    // The drum has no file, so a lookup counts it stale; it is there all the same.
    EXPECT_EQ (after->drums.count ("user-drum-saved"), 1u);
    EXPECT_EQ (after->sequences.size(), before->sequences.size());
    EXPECT_EQ (after->kits.size(), before->kits.size() + 1);

    // The factory trees are shared, and the index taken earlier is as it was.
    EXPECT_EQ (after->find (Type::Kit, "zero-kit"), before->find (Type::Kit, "zero-kit"));
    EXPECT_FALSE (before->find (Type::Kit, "user-kit-saved").isValid());
    EXPECT_EQ (before->drums.count ("user-drum-saved"), 0u);
}

TEST_F (LibraryAssetIndex, ABuildOnItsOwnThreadMeetsUpdatesAndLookupsOnTheMessageThread)
{
    for (int i = 0; i < 6; ++i)
    {
        writeDocument (kits().getChildFile ("k" + juce::String (i) + ".tamzokit"),
                       makeKit ("user-kit-" + juce::String (i), 0.5, "K"));
        writeDocument (drums().getChildFile ("Snare/d" + juce::String (i) + ".drum"),
                       makeDrum ("user-drum-" + juce::String (i), 1, 0.5, "D"));
    }
    // Updates go only into a complete index, so one has to be in place before the first round.
    publish (build());

    // As the metadata index does: the scanner hands complete builds over, the message thread adopts them.
    std::mutex handOver;
    std::shared_ptr<const Index> latest;
    std::atomic<bool> stop { false };
    std::atomic<int> identities { 0 };
    // Everything is captured by reference, so the thread must be joined before these locals go
    // away.
    std::thread scanner ([&]
    {
        while (! stop)
        {
            auto index = manager.buildLibraryAssetIndex ([&stop] { return stop.load(); },
                                                         [&identities] (StartupIdentity) { ++identities; }, {});
            // A build cut short by stop is dropped here; adopting it would lose entries.
            if (index.complete)
            {
                const std::lock_guard<std::mutex> lock (handOver);
                latest = std::make_shared<const Index> (std::move (index));
            }
        }
    });

    // The checks inside use EXPECT because an early return would destroy a thread that is still
    // joinable, which ends the program.
    for (int round = 0; round < 60; ++round)
    {
        setPending ("user-patch-" + juce::String (round), "user-kit-" + juce::String (round % 6), "");
        const auto id = "user-drum-new-" + juce::String (round);
        const auto file = drums().getChildFile ("Snare/new" + juce::String (round) + ".drum");
        writeDocument (file, makeDrum (id, 1, 0.5, "New"));
        manager.upsertPublishedLibraryAsset (Type::Drum, id, makeDrum (id, 1, 0.5, "New"), file);

        // Checked before a new build is adopted. That build may have listed the folder before this
        // file was written, so a round asks only for its own drum and for a kit that has been
        // there from the beginning.
        EXPECT_TRUE (published()->find (Type::Drum, id).isValid());
        EXPECT_EQ (published()->find (Type::Kit, "user-kit-3")["presetName"].toString(), "K");
        // The result does not matter; the call reads the pending state while the scanner may be
        // reading it too.
        manager.isCurrentStartupIdentity ({});

        std::shared_ptr<const Index> adopted;
        {
            const std::lock_guard<std::mutex> lock (handOver);
            // Taking the pointer and clearing it under one lock means that a build is adopted at
            // most once.
            adopted = std::exchange (latest, nullptr);
        }
        if (adopted != nullptr)
        {
            const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
            manager.publishedLibraryIndex = adopted;
        }
    }

    // However slow the machine, the scanner gets through to an identity before it is stopped.
    for (int wait = 0; wait < 1000 && identities == 0; ++wait)
        juce::Thread::sleep (10);
    // The same flag ends the loop and cancels a build in progress, so the join waits only until
    // the next poll.
    stop = true;
    scanner.join();
    EXPECT_GT (identities.load(), 0);
}
} // namespace
