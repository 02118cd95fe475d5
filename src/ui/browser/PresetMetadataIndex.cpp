#include "ui/browser/PresetMetadataIndex.h"

#include "processor/PluginProcessor.h"
#include "state/StateTreeIds.h"

#include <algorithm>
#include <iterator>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
using Item = PresetBrowserComponent::BrowserItem;
using tamzo::presets::AssetKind;

// Linux takes at most 15 characters and refuses a longer name outright.
constexpr int maxSystemThreadNameLength = 15;
} // namespace

PresetMetadataIndex::PresetMetadataIndex (PLOVEKAudioProcessor& processorToUse, BuildFunction scanBuilder)
    : juce::Thread ("TAMZO Preset Metadata Scanner"),
      processor (processorToUse),
      buildSnapshot (std::move (scanBuilder)),
      publishedSnapshot (buildPresetMetadataSnapshot (processorToUse, false, 0, {}, {}))
{
}

PresetMetadataIndex::~PresetMetadataIndex()
{
    // Never killed: killed while it holds one of the library's locks, the thread would leave the next
    // save waiting forever. No read of the scan can block, and the scan asks whether to stop before
    // every file, so the wait is one file's work at most.
    signalThreadShouldExit();
    wakeScanner();
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

void PresetMetadataIndex::wakeScanner()
{
    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        wakeRequested = true;
    }
    wakeCondition.notify_all();
}

void PresetMetadataIndex::requestRescan()
{
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        ++requestedGeneration;
        rescanPending = true;
    }

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);

    wakeScanner();
}

std::shared_ptr<const PresetMetadataSnapshot> PresetMetadataIndex::getSnapshot() const
{
    const std::lock_guard<std::mutex> lock (snapshotMutex);
    return publishedSnapshot;
}

//==============================================================================
void PresetMetadataIndex::run()
{
    juce::Thread::setCurrentThreadName (getThreadName().substring (0, maxSystemThreadNameLength));

    while (! threadShouldExit())
    {
        {
            std::unique_lock<std::mutex> lock (wakeMutex);
            wakeCondition.wait (lock, [this] { return wakeRequested.load(); });
            wakeRequested = false;
        }

        freeRetired();

        // Requests that arrive during a scan are served by one more scan, of the newest of them.
        int generation = 0;
        while (takeRequest (generation))
        {
            const auto shouldCancel = [this, generation]
            {
                if (threadShouldExit())
                    return true;
                const std::lock_guard<std::mutex> lock (requestMutex);
                return requestedGeneration != generation;
            };

            const auto onStartupIdentity = [this, generation] (tamzo::presets::StartupIdentity identity)
            {
                {
                    const std::lock_guard<std::mutex> lock (resultMutex);
                    pendingStartupIdentity = std::move (identity);
                    pendingStartupIdentityGeneration = generation;
                }
                triggerAsyncUpdate();
            };

            deliver (buildSnapshot (processor, true, generation, shouldCancel, onStartupIdentity), generation);
            freeRetired();
            returnFreedMemory();   // what the scan read and dropped
        }
    }
}

bool PresetMetadataIndex::takeRequest (int& generation)
{
    const std::lock_guard<std::mutex> lock (requestMutex);
    if (! rescanPending || threadShouldExit())
        return false;

    rescanPending = false;
    scanRunning = true;
    generation = requestedGeneration;
    return true;
}

void PresetMetadataIndex::deliver (std::shared_ptr<PresetMetadataSnapshot> snapshot, int generation)
{
    bool current = false;
    if (snapshot != nullptr)
    {
        // A request made while this scan was building finds the result stale here.
        const std::lock_guard<std::mutex> lock (requestMutex);
        current = generation == requestedGeneration;
        if (! current)
            rescanPending = true;
    }

    if (current)
    {
        const std::lock_guard<std::mutex> lock (resultMutex);
        std::swap (pendingSnapshot, snapshot);
    }

    // The scan counts as running until its result waits for the hand-over, so a save in between
    // sees one or the other.
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        scanRunning = false;
    }

    if (current)
        triggerAsyncUpdate();
}

//==============================================================================
void PresetMetadataIndex::handleAsyncUpdate()
{
    std::shared_ptr<PresetMetadataSnapshot> snapshot;
    std::optional<tamzo::presets::StartupIdentity> identity;
    int identityGeneration = 0;
    {
        const std::lock_guard<std::mutex> lock (resultMutex);
        snapshot = std::exchange (pendingSnapshot, nullptr);
        identity = std::exchange (pendingStartupIdentity, std::nullopt);
        identityGeneration = pendingStartupIdentityGeneration;
    }

    const auto newestGeneration = [this]
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        return requestedGeneration;
    };

    auto& manager = *processor.presetManager;

    // Only while the patch the scan started with is still the pending one.
    if (identity.has_value() && identityGeneration == newestGeneration() && manager.isCurrentStartupIdentity (*identity))
    {
        acceptedStartupIdentity = std::move (identity);
        if (! startupIdentityReady)
        {
            startupIdentityReady = true;
            if (onSnapshotReady != nullptr)
                onSnapshotReady();
        }
    }

    if (snapshot == nullptr)
        return;

    if (snapshot->generation != newestGeneration())
    {
        retire (std::move (snapshot));
        return;
    }

    // The manager keeps the origins of everything loaded since; only a host state that still waits
    // for an index is rebuilt with this one. The index it lets go of is freed by the scanner.
    if (snapshot->libraryIndex != nullptr && snapshot->libraryIndex->complete)
    {
        std::shared_ptr<const TamzoPresetManager::LibraryAssetIndex> replaced;
        {
            const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
            replaced = manager.publishedLibraryIndex;
        }
        manager.adoptPublishedLibraryIndex (snapshot->libraryIndex);
        retire (std::move (replaced));
    }

    publish (std::move (snapshot));
}

void PresetMetadataIndex::publish (std::shared_ptr<const PresetMetadataSnapshot> snapshot)
{
    {
        const std::lock_guard<std::mutex> lock (snapshotMutex);
        std::swap (publishedSnapshot, snapshot);
    }
    retire (std::move (snapshot));

    snapshotReady = true;
    initialScanRequested = false;
    if (onSnapshotReady != nullptr)
        onSnapshotReady();
}

void PresetMetadataIndex::retire (std::shared_ptr<const void> released)
{
    if (released == nullptr)
        return;

    // Before the first request nothing but the factory list and a few saves was ever published.
    if (! isThreadRunning())
        return;

    {
        const std::lock_guard<std::mutex> lock (retiredMutex);
        retired.push_back (std::move (released));
    }
    wakeScanner();
}

void PresetMetadataIndex::freeRetired()
{
    // Only the list holds one whose count is 1, and nobody can copy it from there: it is ours to free.
    std::vector<std::shared_ptr<const void>> unused;
    {
        const std::lock_guard<std::mutex> lock (retiredMutex);
        const auto held = std::stable_partition (retired.begin(), retired.end(),
                                                 [] (const auto& released) { return released.use_count() > 1; });
        std::move (held, retired.end(), std::back_inserter (unused));
        retired.erase (held, retired.end());
    }

    if (! unused.empty())
    {
        unused.clear();
        returnFreedMemory();
    }
}

void PresetMetadataIndex::returnFreedMemory()
{
    // A listing is many small blocks; the allocator keeps freed ones for reuse, so without this a
    // rescan of a large library leaves the memory of the listing it replaced resident.
#if defined(__GLIBC__)
    ::malloc_trim (0);
#endif
}

//==============================================================================
void PresetMetadataIndex::renewRequestInFlight()
{
    // A save makes a running scan, and a result not yet handed over, stale. The request they
    // serve must still be answered, so it stays pending; a save while the scanner sleeps costs no
    // scan. Only this thread sets a request pending while the scanner is idle, so nothing starts
    // between the two looks.
    bool renew = false;
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        ++requestedGeneration;
        rescanPending = rescanPending || scanRunning;
        renew = rescanPending;
    }

    if (! renew)
    {
        {
            const std::lock_guard<std::mutex> lock (resultMutex);
            renew = pendingSnapshot != nullptr;
        }
        if (renew)
        {
            const std::lock_guard<std::mutex> lock (requestMutex);
            rescanPending = true;
        }
    }

    if (renew)
        wakeScanner();
}

bool PresetMetadataIndex::publishSavedAsset (const juce::ValueTree& state, const juce::File& file, AssetKind kind,
                                             int laneIndex)
{
    renewRequestInFlight();

    const auto id = tamzo::presets::assetIdForBrowserItem (state, kind, {});
    const auto name = tamzo::presets::assetDisplayName (state, file.getFileNameWithoutExtension());
    if (kind == AssetKind::Patch || id.isEmpty() || name.isEmpty() || ! state.isValid()
        || state["assetRole"].toString() == "internal")
        return false;

    const auto idKey = tamzo::presets::assetIdKey ((TamzoPresetManager::PresetFileType) kind);

    Item item;
    item.name = name;
    item.category = "USER";
    item.id = id;
    item.linkedKitId = kind == AssetKind::Kit ? id : juce::String();
    item.linkedSequenceId = kind == AssetKind::Sequence ? id : juce::String();
    item.sourcePresetId = id;
    item.filePath = file;
    item.state = state.createCopy();
    item.state.setProperty (idKey, id, nullptr);
    item.sourceVoiceIndex = kind == AssetKind::Drum ? laneIndex : -1;
    item.isUser = true;

    auto current = getSnapshot();
    if (current == nullptr)
        return false;

    // A copy: readers keep the snapshot they hold, unchanged.
    auto copy = std::make_shared<PresetMetadataSnapshot> (*current);
    current.reset();  // so that the scanner finds the replaced one unheld and frees it
    auto& items = kind == AssetKind::Kit        ? copy->kitsByCategory["USER"]
                  : kind == AssetKind::Sequence ? copy->sequencesByCategory["USER"]
                                                : copy->drumsByCategory["USER"][browserDrumTypeForLane (laneIndex)];

    const auto sameId = std::find_if (items.begin(), items.end(), [&id] (const Item& existing) { return existing.id == id; });
    if (sameId != items.end())
        *sameId = std::move (item);
    else
        items.push_back (std::move (item));

    std::stable_sort (items.begin(), items.end(), [] (const Item& a, const Item& b)
                      { return a.name.compareNatural (b.name, false) < 0; });

    // The save has just entered the asset into the manager's index.
    {
        auto& manager = *processor.presetManager;
        const std::lock_guard<std::mutex> lock (manager.libraryIndexMutex);
        copy->libraryIndex = manager.publishedLibraryIndex;
    }

    publish (std::move (copy));
    return true;
}
