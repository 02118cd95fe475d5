/*
 * Tests how a preset metadata index scans on its own thread, publishes snapshots, and copes with
 * requests, saves and destruction that arrive at awkward moments. A gated builder replaces the
 * real scan, so a test can stop the scanner at a chosen point, act on the index, then let the scan
 * go on. The scanner posts its results as a pending update, and the test thread takes them over by
 * hand, which makes the callback count and the published generation predictable. Request
 * generations and scan numbers are counted apart: a generation rises with requests and saves, a
 * scan number with scans that really start. Two tests use the real builder on files, and another
 * notes which thread frees old snapshots. Builders capture the object that made them, so that
 * object must outlive the index.
 */
#include "support/LibraryFixtures.h"
#include "ui/browser/PresetMetadataIndex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace
{
using tamzo::presets::AssetKind;
using tamzo::presets::StartupIdentity;
using tamzo::test::makeDrum;
using tamzo::test::makeKit;
using tamzo::test::makeSequence;
using Type = TamzoPresetManager::PresetFileType;
using Clock = std::chrono::steady_clock;

// Upper limit for each wait. The waits end as soon as their condition holds, so the full time is
// spent only when a test is failing.
constexpr auto patience = std::chrono::seconds (20);

// Stands in for the library scan. Each scan reports itself and waits at a gate until the test lets
// it through; only the thread's exit ends the wait early, as a real scan stops at its next file.
// Past the gate it asks its cancel test once and gives a snapshot of its generation unless
// cancelled. A second gate, when closed, holds a finished build before it returns.
class ScanGate
{
public:
    PresetMetadataIndex::BuildFunction builder()
    {
        // The function captures this gate by pointer and runs on the scanner thread, so the index
        // has to be gone before the gate is.
        return [this] (PLOVEKAudioProcessor&, bool, int generation, const std::function<bool()>& shouldCancel,
                       const std::function<void (StartupIdentity)>& onStartupIdentity) -> std::shared_ptr<PresetMetadataSnapshot>
        {
            char name[32] {};
            ::pthread_getname_np (::pthread_self(), name, sizeof (name));

            // The shared fields are copied out under the lock, so the identity callback below runs
            // without holding it.
            std::optional<StartupIdentity> identity;
            int scan = 0;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                generations.push_back (generation);
                systemThreadName = name;
                identity = identityToReport;
                // Scan numbers start at 1: the push just above makes the first scan's size 1. Both
                // gates compare against this number, not against the generation.
                scan = (int) generations.size();
            }
            changed.notify_all();

            // Reported before the first gate, so a test can hand the identity over while the scan
            // itself is still held.
            if (identity.has_value())
                onStartupIdentity (*identity);

            // An empty result here means the thread was told to exit. Such a scan is counted
            // neither as finished nor as cancelled.
            if (! waitAtGate ([this, scan] { return startsLetThrough >= scan; }))
                return {};

            // Asked once, after the first gate. A request made while the scan was held is
            // therefore seen here, but one made while the finished build is held at the second
            // gate is not.
            const bool cancelled = shouldCancel();
            {
                const std::lock_guard<std::mutex> lock (mutex);
                cancelledScans += cancelled ? 1 : 0;
                // Cancelled scans count as finished too. The count rises before the second gate,
                // so it says that the cancel test is over, not that the builder has returned.
                ++finished;
            }
            changed.notify_all();
            if (cancelled)
                return {};

            if (! waitAtGate ([this, scan] { return ! holdFinishedBuilds || returnsLetThrough >= scan; }))
                return {};

            auto snapshot = std::make_shared<PresetMetadataSnapshot>();
            snapshot->generation = generation;
            return snapshot;
        };
    }

    // Waits until `count` scans have started; returns the generation of the last one.
    int waitForScan (int count)
    {
        // The count is 1-based: waitForScan (2) reads generations[1]. The predicate runs under the
        // mutex that waitFor holds, and the lock is taken anew for the read because waitFor has
        // released it by then.
        waitFor ([&] { return (int) generations.size() >= count; }, "scan " + std::to_string (count));
        const std::lock_guard<std::mutex> lock (mutex);
        return generations.empty() ? -1 : generations[(size_t) count - 1];
    }

    void waitForFinish (int count)
    {
        // Returns once that many scans have passed their cancel test, whether or not they were
        // cancelled.
        waitFor ([&] { return finished >= count; }, "finish " + std::to_string (count));
    }

    // Sets the highest scan number let through rather than adding to it. letStart (3) opens the
    // first gate for scans 1, 2 and 3, and repeating a call with the same number changes nothing.
    void letStart (int scan) { set (startsLetThrough, scan); }
    void letReturn (int scan) { set (returnsLetThrough, scan); }

    void holdFinished (bool hold)
    {
        // To hold the first build this must be set before that scan reaches the second gate; with
        // the flag off, scans pass that gate without any letReturn.
        const std::lock_guard<std::mutex> lock (mutex);
        holdFinishedBuilds = hold;
    }

    void reportIdentity (std::optional<StartupIdentity> identity)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        identityToReport = std::move (identity);
    }

    int started()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) generations.size();
    }

    int cancelled()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return cancelledScans;
    }

    std::string threadName()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return systemThreadName;
    }

private:
    // Runs on the scanner thread and gives false when that thread should exit. An open gate wins
    // over an exit request, because the predicate is tested first.
    template <typename Predicate>
    bool waitAtGate (Predicate&& isOpen)
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! isOpen())
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;
            // The exit request does not signal this condition variable, so the wait is cut into 1
            // ms slices to look at it again. Without the timeout, destroying an index with a held
            // scan would hang.
            changed.wait_for (lock, std::chrono::milliseconds (1));
        }
        return true;
    }

    template <typename Predicate>
    void waitFor (Predicate&& done, const std::string& what)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // On a timeout the test is marked as failed but goes on, since this failure is not fatal
        // and the helpers may return values.
        if (! changed.wait_for (lock, patience, done))
            ADD_FAILURE() << "waited in vain for " << what;
    }

    void set (int& counter, int value)
    {
        {
            // The value is changed under the lock so a gate cannot miss it between its test and
            // its wait; notifying after the unlock lets the woken thread take the mutex straight
            // away.
            const std::lock_guard<std::mutex> lock (mutex);
            counter = value;
        }
        changed.notify_all();
    }

    // Guards every field below, as the scanner thread and the test thread both use them.
    std::mutex mutex;
    std::condition_variable changed;
    // One entry for each started scan, in starting order; scan n has its generation at position n
    // - 1.
    std::vector<int> generations;
    std::optional<StartupIdentity> identityToReport;
    std::string systemThreadName;
    int startsLetThrough = 0, returnsLetThrough = 0, finished = 0, cancelledScans = 0;
    bool holdFinishedBuilds = false;
};

// Ends an index whose scans use a gate of the test's own before that gate goes.
struct IndexReset
{
    // A reference to the fixture's pointer, so whatever index it holds at the end of the scope is
    // destroyed. Locals go in reverse order, so declare this after the gate; it then also works
    // when an ASSERT leaves the test early.
    std::unique_ptr<PresetMetadataIndex>& index;
    ~IndexReset() { index.reset(); }
};

class PresetMetadataIndexTest : public tamzo::test::LibraryTest
{
protected:
    PresetMetadataIndexTest()
    {
        // The factory list only costs time here.
        setFactoryPatches ({ makeFactoryPatch ("ALPHA", "alpha", 0.1) });
    }

    // Ends the scanner while all the members still live. The callback counter is declared after
    // the index, so member destruction alone would end it first, though the index's callback
    // refers to it.
    ~PresetMetadataIndexTest() override { index.reset(); }

    void makeIndex (PresetMetadataIndex::BuildFunction builder)
    {
        index = std::make_unique<PresetMetadataIndex> (*processor, std::move (builder));
        // Counts every notification, whatever caused it; tests that make several indexes set the
        // counter back to 0 themselves.
        index->onSnapshotReady = [this] { ++callbacks; };
    }

    void makeGatedIndex() { makeIndex (gate.builder()); }

    bool waitForPostedUpdate() const
    {
        // Polls, because the scanner posts from its own thread. The test thread dispatches no
        // messages meanwhile, so a posted update stays pending until a test handles it.
        const auto deadline = Clock::now() + patience;
        while (! index->isUpdatePending() && Clock::now() < deadline)
            std::this_thread::yield();
        return index->isUpdatePending();
    }

    // Hands over what the scanner has posted, once it has posted something.
    void handOver()
    {
        // A failed ASSERT leaves this helper but not the test that called it; a caller that must
        // stop has to wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE (waitForPostedUpdate()) << "nothing was handed over";
        index->handleUpdateNowIfNeeded();
    }

    // With the real builder: hands over until a scanned snapshot has been accepted.
    void handOverUntilSnapshot()
    {
        // The real builder may have its identity and its snapshot handed over separately or
        // together, so this loops on the flag instead of counting updates. If snapshotReady is
        // already true it returns at once, so clear the flag before waiting for a later scan.
        const auto deadline = Clock::now() + patience;
        while (! index->snapshotReady && Clock::now() < deadline)
        {
            if (index->isUpdatePending())
                index->handleUpdateNowIfNeeded();
            else
                std::this_thread::yield();
        }
        ASSERT_TRUE (index->snapshotReady);
    }

    // The generation of the scan behind the current snapshot, which can lag behind the newest
    // request; 0 is the factory-only snapshot of a new index.
    int publishedGeneration() const { return index->getSnapshot()->generation; }

    // The host state of a restored session that waits for the first complete index.
    void makeHostStatePending (const juce::String& kitId, const juce::String& sequenceId) const
    {
        // The patch is named "Host", for which the tests expect the id "user-patch-host".
        manager.restoreWorkingOriginsForHostState (makePatch ("Host", 0.6, kitId, sequenceId));
        const std::lock_guard<std::mutex> lock (manager.managerMutex);
        ASSERT_TRUE (manager.pendingHostState.isValid());
    }

    static StartupIdentity identityOf (const juce::String& presetId, const juce::String& kitId, const juce::String& sequenceId)
    {
        // The fixed kit name lets a test tell this reported identity from one that a real scan
        // read from a file.
        StartupIdentity identity;
        identity.presetId = presetId;
        identity.linkedKitId = kitId;
        identity.linkedSequenceId = sequenceId;
        identity.kitName = "Named";
        return identity;
    }

    static juce::ValueTree savedKit (const juce::String& id, const juce::String& name)
    {
        return makeKit (id, 0.5, name);
    }

    static const PresetMetadataSnapshot::Items& userKits (const PresetMetadataSnapshot& snapshot)
    {
        // Gives a reference into the snapshot, so the snapshot must stay held while it is used.
        // The lookup throws when there is no USER category.
        return snapshot.kitsByCategory.at ("USER");
    }

    ScanGate gate;
    std::unique_ptr<PresetMetadataIndex> index;
    int callbacks = 0;
};

//==============================================================================
TEST_F (PresetMetadataIndexTest, RequestsDuringAScanGiveOneFurtherScanForTheNewest)
{
    makeGatedIndex();
    // Held to the end of the test, so later pointer comparisons tell whether a new snapshot was
    // published.
    const auto factoryOnly = index->getSnapshot();
    EXPECT_EQ (factoryOnly->generation, 0);
    EXPECT_EQ (factoryOnly->kitsByCategory.count ("FACTORY"), 1u);
    EXPECT_FALSE (index->isThreadRunning());

    index->requestRescan();
    EXPECT_EQ (gate.waitForScan (1), 1);

    // The message thread never waits for a held scan.
    for (int i = 0; i < 3; ++i)
        index->requestRescan();
    // The same pointer as before: the requests returned while scan 1 was still held and published
    // nothing.
    EXPECT_EQ (index->getSnapshot(), factoryOnly);

    gate.letStart (1);
    // The first request took generation 1 and the three in the loop took 2, 3 and 4. Scan 2 starts
    // with 4, so the requests in between were merged, and scan 1 found itself cancelled.
    EXPECT_EQ (gate.waitForScan (2), 4);
    EXPECT_EQ (gate.cancelled(), 1);

    gate.letStart (2);
    handOver();
    EXPECT_EQ (publishedGeneration(), 4);
    EXPECT_EQ (callbacks, 1);
    EXPECT_TRUE (index->snapshotReady);

    // Nothing else ran: the next request is the third scan.
    index->requestRescan();
    // Had the merged requests caused an extra scan, that one would be scan 3 with generation 4.
    // Getting 5 shows that there was none.
    EXPECT_EQ (gate.waitForScan (3), 5);
    // Linux keeps at most 15 characters of a thread name, so the system shows a shortened form
    // while the index keeps the full one.
    EXPECT_EQ (gate.threadName(), "TAMZO Preset Me");
    EXPECT_EQ (index->getThreadName(), "TAMZO Preset Metadata Scanner");
}

TEST_F (PresetMetadataIndexTest, ARequestBetweenTheBuildAndItsCompareDropsTheResult)
{
    makeGatedIndex();
    // Set before the request, so scan 1 cannot slip through the second gate.
    gate.holdFinished (true);

    index->requestRescan();
    gate.waitForScan (1);
    gate.letStart (1);
    gate.waitForFinish (1);
    // The scan has passed its cancel test with no newer request in sight. From here only the
    // comparison of generations after the build can reject its result.
    EXPECT_EQ (gate.cancelled(), 0);

    index->requestRescan();
    gate.letReturn (1);
    // Generation 1 comes back when 2 is the newest. Once scan 2 has started, the same thread has
    // dealt with the first result, so the check below for a pending update is not a race.
    EXPECT_EQ (gate.waitForScan (2), 2);
    EXPECT_FALSE (index->isUpdatePending()) << "the stale result is never posted";

    gate.letStart (2);
    gate.letReturn (2);
    handOver();
    EXPECT_EQ (publishedGeneration(), 2);
    EXPECT_EQ (callbacks, 1);

    index->requestRescan();
    EXPECT_EQ (gate.waitForScan (3), 3);
}

TEST_F (PresetMetadataIndexTest, TheCallbackComesForTheFirstIdentityThenForEverySnapshotAndPublish)
{
    makeHostStatePending ("user-kit-a", "user-sequence-s");
    gate.reportIdentity (identityOf ("user-patch-host", "user-kit-a", "user-sequence-s"));
    makeGatedIndex();

    // Set by hand to show that the flag survives the identity's hand-over and is cleared by the
    // first snapshot.
    index->initialScanRequested = true;
    index->requestRescan();
    gate.waitForScan (1);
    // Scan 1 is still held at its first gate, so this update can carry the identity but no
    // snapshot.
    handOver();
    EXPECT_EQ (callbacks, 1);
    EXPECT_TRUE (index->startupIdentityReady);
    EXPECT_FALSE (index->snapshotReady);
    EXPECT_TRUE (index->initialScanRequested);
    ASSERT_TRUE (index->acceptedStartupIdentity.has_value());
    EXPECT_EQ (index->acceptedStartupIdentity->kitName, "Named");

    gate.letStart (1);
    handOver();
    EXPECT_EQ (callbacks, 2);
    EXPECT_TRUE (index->snapshotReady);
    EXPECT_FALSE (index->initialScanRequested);

    // A later identity only replaces the accepted one.
    auto renamed = identityOf ("user-patch-host", "user-kit-a", "user-sequence-s");
    renamed.kitName = "Renamed";
    gate.reportIdentity (renamed);
    // The new identity has to be in place before this request, since a scan copies it when it
    // starts.
    index->requestRescan();
    gate.waitForScan (2);
    handOver();
    EXPECT_EQ (callbacks, 2);
    EXPECT_EQ (index->acceptedStartupIdentity->kitName, "Renamed");

    gate.letStart (2);
    handOver();
    EXPECT_EQ (callbacks, 3);

    // A publish notifies within the call, with no update to hand over, which brings the count from
    // 3 to 4.
    EXPECT_TRUE (index->publishSavedAsset (savedKit ("user-kit-new", "New"), {}, AssetKind::Kit, -1));
    EXPECT_EQ (callbacks, 4);
}

TEST_F (PresetMetadataIndexTest, AStartupIdentityIsDroppedAfterALoadOrANewerRequest)
{
    const auto kitFile = writeAsset (Type::Kit, "A.tamzokit", makeKit ("user-kit-a", 0.6, "Kit A"));
    gate.reportIdentity (identityOf ("user-patch-host", "user-kit-a", "user-sequence-s"));
    makeGatedIndex();

    // The user loads a kit before the identity is handed over.
    makeHostStatePending ("user-kit-a", "user-sequence-s");
    index->requestRescan();
    gate.waitForScan (1);
    // The load happens while scan 1 is held, so the identity handed over next describes a state
    // the user has already left, even though the loaded kit has the same id.
    ASSERT_TRUE (manager.loadUserPreset (kitFile, Type::Kit, -1, false));
    handOver();
    EXPECT_FALSE (index->acceptedStartupIdentity.has_value());
    EXPECT_FALSE (index->startupIdentityReady);
    EXPECT_EQ (callbacks, 0);
    gate.letStart (1);
    handOver();
    // Only the identity was dropped; the snapshot of the same scan is still accepted and gives the
    // first callback.
    EXPECT_EQ (callbacks, 1);

    // A newer request makes the identity of the scan before it stale.
    makeHostStatePending ("user-kit-a", "user-sequence-s");
    index->requestRescan();
    gate.waitForScan (2);
    index->requestRescan();
    // The identity belongs to generation 2, but the request just above made 3 the newest.
    handOver();
    EXPECT_FALSE (index->acceptedStartupIdentity.has_value());
    EXPECT_EQ (callbacks, 1);

    // Opens the gate for scan 2, which is cancelled, and for scan 3 as well, so scan 3 is not held
    // when it starts.
    gate.letStart (3);
    EXPECT_EQ (gate.waitForScan (3), 3);
    // Scan 3's identity and snapshot may arrive in one update or in two, so the generation decides
    // when to stop. The failure check ends the loop if a hand-over times out.
    while (publishedGeneration() != 3 && ! ::testing::Test::HasFailure())
        handOver();  // the newest scan's identity, then its snapshot
    EXPECT_TRUE (index->acceptedStartupIdentity.has_value());
}

//==============================================================================
TEST_F (PresetMetadataIndexTest, ASavedAssetIsPublishedInPlaceInNameOrderOnItsLane)
{
    makeGatedIndex();
    const auto factoryOnly = index->getSnapshot();

    const auto fileB = userFolder (Type::Kit).getChildFile ("b.tamzokit");
    // The spaces around the id are there on purpose: the row is expected under the trimmed
    // "user-kit-b".
    ASSERT_TRUE (index->publishSavedAsset (savedKit (" user-kit-b ", "Beta"), fileB, AssetKind::Kit, -1));
    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-a", "alpha 10"), {}, AssetKind::Kit, -1));
    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-c", "Alpha 9"), {}, AssetKind::Kit, -1));
    EXPECT_TRUE (index->snapshotReady);
    EXPECT_EQ (callbacks, 3);

    auto snapshot = index->getSnapshot();
    EXPECT_EQ (snapshot->kitsByCategory.count ("FACTORY"), 1u) << "published onto the factory-only snapshot";
    EXPECT_EQ (factoryOnly->kitsByCategory.count ("USER"), 0u) << "readers keep what they hold";
    juce::StringArray names;
    for (const auto& kit : userKits (*snapshot))
        names.add (kit.name);
    // The order ignores case and compares numbers by value: 9 comes before 10, though "1" sorts
    // before "9" as text. The rows were published in another order.
    EXPECT_EQ (names.joinIntoString ("|"), "Alpha 9|alpha 10|Beta");

    const auto& beta = userKits (*snapshot)[2];
    EXPECT_EQ (beta.id, "user-kit-b");
    EXPECT_EQ (beta.category, "USER");
    // A kit row links to itself and leaves the sequence link empty; for the sequence further down
    // it is the other way round.
    EXPECT_EQ (beta.linkedKitId, "user-kit-b");
    EXPECT_EQ (beta.linkedSequenceId, "");
    EXPECT_EQ (beta.sourcePresetId, "user-kit-b");
    EXPECT_EQ (beta.filePath, fileB);
    EXPECT_EQ (beta.state["kitId"].toString(), "user-kit-b");
    EXPECT_TRUE (beta.isUser);
    EXPECT_EQ (beta.factoryIndex, -1);
    EXPECT_EQ (beta.sourceVoiceIndex, -1);

    // The same id again replaces the row, which moves to its new name's place.
    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-b", "Aardvark"), fileB, AssetKind::Kit, -1));
    snapshot = index->getSnapshot();
    // Still three rows: "Beta" at position 2 was replaced, and its new name "Aardvark" sorts to
    // position 0.
    ASSERT_EQ (userKits (*snapshot).size(), 3u);
    EXPECT_EQ (userKits (*snapshot)[0].name, "Aardvark");

    // A fallback name from the file; the file's name when the document has none.
    ASSERT_TRUE (index->publishSavedAsset (makeSequence ("user-sequence-s", 99.0, ""),
                                           userFolder (Type::Sequence).getChildFile ("Groove.tamzoseq"), AssetKind::Sequence, -1));
    // The temporary pointer ends with this statement, but the index still holds the snapshot, so
    // the reference stays valid until the next publish.
    const auto& sequence = index->getSnapshot()->sequencesByCategory.at ("USER")[0];
    EXPECT_EQ (sequence.name, "Groove");
    EXPECT_EQ (sequence.linkedSequenceId, "user-sequence-s");
    EXPECT_EQ (sequence.linkedKitId, "");

    struct DrumCase
    {
        int lane, type;
    };
    // Drum rows are grouped by type, not by lane: lane 3 lands under type 4 and lane 4 under type
    // 2. The row still keeps its lane as the source voice index.
    for (const auto& drumCase : { DrumCase { 3, 4 }, DrumCase { 0, 0 }, DrumCase { 4, 2 }, DrumCase { 2, 3 } })
    {
        const auto id = "user-drum-" + juce::String (drumCase.lane);
        ASSERT_TRUE (index->publishSavedAsset (makeDrum (id, drumCase.lane, 0.4, "Drum " + juce::String (drumCase.lane)), {},
                                               AssetKind::Drum, drumCase.lane));
        const auto& items = index->getSnapshot()->drumsByCategory.at ("USER").at (drumCase.type);
        ASSERT_EQ (items.size(), 1u) << "lane " << drumCase.lane;
        EXPECT_EQ (items[0].id, id);
        EXPECT_EQ (items[0].sourceVoiceIndex, drumCase.lane);
        EXPECT_EQ (items[0].state["drumId"].toString(), id);
    }

    // The copy carries the manager's published index.
    const auto libraryIndex = std::make_shared<TamzoPresetManager::LibraryAssetIndex>();
    libraryIndex->complete = true;
    manager.adoptPublishedLibraryIndex (libraryIndex);
    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-d", "Delta"), {}, AssetKind::Kit, -1));
    // Compares pointers: the published copy shares the manager's index instead of duplicating it.
    EXPECT_EQ (index->getSnapshot()->libraryIndex, libraryIndex);
}

TEST_F (PresetMetadataIndexTest, RefusedAssetsChangeOnlyTheGeneration)
{
    makeGatedIndex();

    auto internal = savedKit ("user-kit-i", "Internal");
    internal.setProperty ("assetRole", "internal", nullptr);
    struct Refusal
    {
        const char* why;
        juce::ValueTree state;
        juce::File file;
        AssetKind kind;
    };
    // Each entry breaks one rule. Ids and names made of spaces count as empty. The nameless kit
    // passes no file, because a file name could stand in for the name, while the invalid tree does
    // pass one and is refused all the same.
    const Refusal refusals[] = {
        { "no id", savedKit ("  ", "Nameless Id"), {}, AssetKind::Kit },
        { "id of another kind", savedKit ("user-kit-x", "Wrong Kind"), {}, AssetKind::Sequence },
        { "no name", savedKit ("user-kit-n", " "), {}, AssetKind::Kit },
        { "invalid", {}, userFolder (Type::Kit).getChildFile ("x.tamzokit"), AssetKind::Kit },
        { "internal", internal, {}, AssetKind::Kit },
        { "a patch", savedKit ("user-kit-p", "Patch").setProperty ("presetId", "user-patch-p", nullptr), {}, AssetKind::Patch },
    };

    // The only request in this test. Every later scan comes from a refusal that raised the
    // generation under a held scan.
    index->requestRescan();
    for (int i = 0; i < (int) std::size (refusals); ++i)
    {
        const auto& refusal = refusals[i];
        const auto before = index->getSnapshot();
        gate.waitForScan (i + 1);

        EXPECT_FALSE (index->publishSavedAsset (refusal.state, refusal.file, refusal.kind, 0)) << refusal.why;
        // Pointer equality shows that no copy was published, not merely that the contents match.
        EXPECT_EQ (index->getSnapshot(), before) << refusal.why;
        EXPECT_EQ (callbacks, 0) << refusal.why;
        EXPECT_FALSE (index->snapshotReady) << refusal.why;

        // The held scan finds itself superseded, and the request it served runs again.
        gate.letStart (i + 1);
        // For i = 0, scan 1 holds generation 1 and the refusal raises it to 2, so scan 1 is
        // cancelled and scan 2 starts with 2. That scan stays held for the next round.
        EXPECT_EQ (gate.waitForScan (i + 2), i + 2) << refusal.why;
        EXPECT_EQ (gate.cancelled(), i + 1) << refusal.why;
    }
}

TEST_F (PresetMetadataIndexTest, APublishDuringAScanShowsAtOnceAndOneMoreScanServesTheRequest)
{
    enum class Phase
    {
        whileBuilding,
        afterTheBuild,
        beforeTheHandOver
    };

    for (const auto phase : { Phase::whileBuilding, Phase::afterTheBuild, Phase::beforeTheHandOver })
    {
        SCOPED_TRACE ((int) phase);
        ScanGate phaseGate;
        const IndexReset reset { index };  // before the gate its scans wait at goes
        makeIndex (phaseGate.builder());
        callbacks = 0;
        phaseGate.holdFinished (phase == Phase::afterTheBuild);

        index->requestRescan();
        phaseGate.waitForScan (1);
        if (phase != Phase::whileBuilding)
        {
            // Scan 1 passes its cancel test before the save, so the cancel test can no longer
            // catch it. It then waits at the second gate in one phase and goes on to post its
            // result in the other.
            phaseGate.letStart (1);
            phaseGate.waitForFinish (1);
        }
        if (phase == Phase::beforeTheHandOver)
        {
            ASSERT_TRUE (waitForPostedUpdate());
        }

        ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-saved", "Saved"), {}, AssetKind::Kit, -1));
        EXPECT_EQ (userKits (*index->getSnapshot()).size(), 1u) << "shown at once";
        EXPECT_EQ (callbacks, 1);

        // Releases whatever still holds scan 1. In the phases where it has already passed a gate,
        // these calls change nothing.
        phaseGate.letStart (1);
        phaseGate.letReturn (1);
        EXPECT_EQ (phaseGate.waitForScan (2), 2) << "one more scan, for the generation the save left";
        // Scan 2 is held at its first gate, so the pending update can only carry scan 1's result.
        // Handling it must not replace the saved kit's snapshot or notify.
        if (phase == Phase::beforeTheHandOver)
            index->handleUpdateNowIfNeeded();
        EXPECT_EQ (callbacks, 1) << "the superseded result is dropped";

        phaseGate.letStart (2);
        phaseGate.letReturn (2);
        handOver();
        EXPECT_EQ (publishedGeneration(), 2);
        EXPECT_EQ (callbacks, 2);

        index->requestRescan();
        // The save took generation 2, so this request takes 3. An extra scan in between would have
        // been scan 3 with generation 2.
        EXPECT_EQ (phaseGate.waitForScan (3), 3) << "and no other";
        index.reset();
    }
}

TEST_F (PresetMetadataIndexTest, APublishWhileTheScannerSleepsCostsNoScan)
{
    makeGatedIndex();
    index->requestRescan();
    gate.waitForScan (1);
    gate.letStart (1);
    handOver();

    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-saved", "Saved"), {}, AssetKind::Kit, -1));
    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-other", "Other"), {}, AssetKind::Kit, -1));
    EXPECT_EQ (publishedGeneration(), 1) << "the published copy keeps its scan's generation";

    index->requestRescan();
    // The request took generation 1, the two saves 2 and 3, and this request 4. Yet it is only the
    // second scan, so neither save started one.
    EXPECT_EQ (gate.waitForScan (2), 4);
}

//==============================================================================
TEST_F (PresetMetadataIndexTest, TheHandOverPublishesTheScansIndexAndGivesAPendingHostStateItsOrigins)
{
    auto kit = makeKit ("user-kit-a", 0.6, "Kit A");
    // The reference ties lane 2 of the kit to the drum saved below, so the drum's name and origin
    // can be checked as well.
    kit.appendChild (tamzo::test::makeDrumRef (2, "user-drum-hat"), nullptr);
    const auto kitFile = writeAsset (Type::Kit, "A.tamzokit", kit);
    writeAsset (Type::Drum, "HH/Hat.drum", makeDrum ("user-drum-hat", 2, 0.9, "Hat"));
    const auto sequenceFile = writeAsset (Type::Sequence, "S.tamzoseq", makeSequence ("user-sequence-s", 97.0, "Seq"));
    const auto otherKitFile = writeAsset (Type::Kit, "B.tamzokit", makeKit ("user-kit-b", 0.3, "Kit B"));

    makeHostStatePending ("user-kit-a", "user-sequence-s");
    makeIndex (buildPresetMetadataSnapshot);
    index->requestRescan();
    handOverUntilSnapshot();

    const auto snapshot = index->getSnapshot();
    ASSERT_NE (snapshot->libraryIndex, nullptr);
    {
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        // The manager and the snapshot share one index object, compared by pointer.
        EXPECT_EQ (manager.publishedLibraryIndex, snapshot->libraryIndex);
    }
    EXPECT_EQ (userKits (*snapshot).size(), 2u);
    ASSERT_TRUE (index->acceptedStartupIdentity.has_value());
    EXPECT_EQ (index->acceptedStartupIdentity->kitName, "Kit A");
    EXPECT_EQ (index->acceptedStartupIdentity->drumNames[2], "Hat");

    // A reference to the manager's live origins, so the checks after the later load and rescans
    // read current values.
    const auto& origins = manager.workingOrigins;
    EXPECT_EQ (origins.patch.assetId, "user-patch-host");
    EXPECT_EQ (origins.kit.assetId, "user-kit-a");
    EXPECT_EQ (origins.kit.file, kitFile);
    EXPECT_EQ (origins.drums[2].assetId, "user-drum-hat");
    EXPECT_EQ (origins.sequence.file, sequenceFile);

    // A kit loaded from its file keeps that origin across later rescans.
    ASSERT_TRUE (manager.loadUserPreset (otherKitFile, Type::Kit, -1, false));
    for (int rescan = 0; rescan < 2; ++rescan)
    {
        // Without this the helper would return at once on the flag left by the earlier scan, and
        // the checks would prove nothing about this rescan.
        index->snapshotReady = false;
        index->requestRescan();
        handOverUntilSnapshot();
        EXPECT_EQ (origins.kit.assetId, "user-kit-b");
        EXPECT_EQ (origins.kit.file, otherKitFile);
        EXPECT_EQ (origins.sequence.file, sequenceFile);
        EXPECT_EQ (origins.patch.assetId, "user-patch-host");
    }
    {
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        EXPECT_EQ (manager.publishedLibraryIndex, index->getSnapshot()->libraryIndex);
    }
}

//==============================================================================
// Each scan's snapshot carries an index that notes which thread frees it.
class FreeingThreads
{
public:
    PresetMetadataIndex::BuildFunction builder()
    {
        return [this] (PLOVEKAudioProcessor&, bool, int generation, const std::function<bool()>&,
                       const std::function<void (StartupIdentity)>&)
        {
            auto snapshot = std::make_shared<PresetMetadataSnapshot>();
            snapshot->generation = generation;
            // The deleter runs on whichever thread drops the last reference to this index, so a
            // snapshot released on the wrong thread gives itself away. It uses this object, which
            // must therefore outlive all the snapshots.
            snapshot->libraryIndex = std::shared_ptr<const TamzoPresetManager::LibraryAssetIndex> (
                new TamzoPresetManager::LibraryAssetIndex(), [this, generation] (const TamzoPresetManager::LibraryAssetIndex* freed)
                {
                    delete freed;
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        freedOn[generation] = std::this_thread::get_id();
                    }
                    changed.notify_all();
                });
            return snapshot;
        };
    }

    // The thread that freed the scan of that generation, once it has been freed.
    std::optional<std::thread::id> waitUntilFreed (int generation)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Gives nothing on a timeout, so the caller can tell an index that was not freed from one
        // freed on an unexpected thread.
        if (! changed.wait_for (lock, patience, [&] { return freedOn.count (generation) != 0; }))
            return std::nullopt;
        return freedOn[generation];
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::thread::id> freedOn;
};

TEST_F (PresetMetadataIndexTest, ReplacedSnapshotsAreFreedByTheScannerOnceNobodyHoldsThem)
{
    FreeingThreads freeing;
    const IndexReset reset { index };
    makeIndex (freeing.builder());
    const auto messageThread = std::this_thread::get_id();

    index->requestRescan();
    handOverUntilSnapshot();
    // Keeps scan 1's snapshot alive while scan 2 replaces it, making the reader the one that lets
    // go later.
    auto reader = index->getSnapshot();
    ASSERT_EQ (reader->generation, 1);

    index->requestRescan();
    // A single hand-over, because snapshotReady is still true from scan 1 and the looping helper
    // would not wait. The wrapper stops the test if nothing arrives.
    ASSERT_NO_FATAL_FAILURE (handOver());
    ASSERT_EQ (publishedGeneration(), 2);

    // The reader lets go of the replaced snapshot last; it is still not freed here.
    reader.reset();

    // A publish replaces the second scan's snapshot and wakes the scanner, which frees both.
    ASSERT_TRUE (index->publishSavedAsset (savedKit ("user-kit-saved", "Saved"), {}, AssetKind::Kit, -1));
    for (const int generation : { 1, 2 })
    {
        const auto freedOn = freeing.waitUntilFreed (generation);
        ASSERT_TRUE (freedOn.has_value()) << "scan " << generation << " was never freed";
        EXPECT_NE (*freedOn, messageThread) << "scan " << generation;
    }
}

//==============================================================================
TEST_F (PresetMetadataIndexTest, DestructionNeverWaitsLongAndNothingArrivesAfterIt)
{
    enum class Moment
    {
        beforeAnyRequest,
        duringAHeldScan,
        withAnUpdatePending,
        withAFinishedBuildHeld
    };

    for (const auto moment : { Moment::beforeAnyRequest, Moment::duringAHeldScan, Moment::withAnUpdatePending,
                               Moment::withAFinishedBuildHeld })
    {
        SCOPED_TRACE ((int) moment);
        ScanGate momentGate;
        const IndexReset reset { index };  // before the gate its scans wait at goes
        makeIndex (momentGate.builder());
        callbacks = 0;
        // Must come before the request, or the build could return before the hold applies.
        momentGate.holdFinished (moment == Moment::withAFinishedBuildHeld);

        if (moment != Moment::beforeAnyRequest)
        {
            index->requestRescan();
            momentGate.waitForScan (1);
        }
        if (moment == Moment::withAnUpdatePending || moment == Moment::withAFinishedBuildHeld)
        {
            momentGate.letStart (1);
            momentGate.waitForFinish (1);
        }
        if (moment == Moment::withAnUpdatePending)
        {
            ASSERT_TRUE (waitForPostedUpdate());
        }

        const auto start = Clock::now();
        // In the held cases no gate is opened, so the scan ends only because its wait notices the
        // thread's exit. The time limit is far above the 1 ms polling step but fails if
        // destruction has to wait for the gate.
        index.reset();
        EXPECT_LT (Clock::now() - start, std::chrono::seconds (5));

        // Gives any message posted before the destruction a chance to arrive; the counter must
        // still be 0 afterwards.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (callbacks, 0);
    }
}

TEST_F (PresetMetadataIndexTest, AHundredIndexesComeAndGoWhileTheyScan)
{
    // Files for the real builder to read, so that destruction can fall within actual scanning
    // work.
    writeAsset (Type::Kit, "K.tamzokit", makeKit ("user-kit-k", 0.6));
    writeDocument (userFolder (Type::Patch).getChildFile ("P.tamzopreset"), makePatch ("P", 0.2));

    for (int i = 0; i < 100; ++i)
    {
        makeIndex (buildPresetMetadataSnapshot);
        // Together the two conditions give every index a request: for i = 0, 1, 2, 3 there are 1,
        // 2, 1 and 1, and the pattern repeats. The second request of i = 1 comes right after the
        // first, while a scan may be starting or running.
        if (i % 4 != 3)
            index->requestRescan();
        if (i % 2 == 1)
            index->requestRescan();
        index.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // No messages are dispatched inside the loop, so each index goes before any update of its own
    // is handled, and none may arrive later.
    EXPECT_EQ (callbacks, 0);
}
} // namespace
