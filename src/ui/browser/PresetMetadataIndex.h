#pragma once

#include "ui/browser/PresetMetadataSnapshot.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

// Keeps the one published metadata snapshot and renews it on a thread of its own whenever a rescan
// is asked for, so that the window never waits for the library. Only the newest request's results
// reach the message thread; a kit, drum or sequence that was just saved is published at once.
//
// Threads: the scanner thread runs `run` and the build; everything else (the hand-over, the
// callback, every public function) runs on the message thread. Locks are held only to copy or swap
// a few values and never across a build, a callback or a call into the preset manager, except that
// publishSavedAsset reads the manager's published index while it holds snapshotMutex.
class PresetMetadataIndex : public juce::Thread,
                            public juce::AsyncUpdater
{
public:
    using BuildFunction = std::function<std::shared_ptr<PresetMetadataSnapshot> (
        PLOVEKAudioProcessor&, bool, int, const std::function<bool()>&,
        const std::function<void (tamzo::presets::StartupIdentity)>&)>;

    // Publishes the factory-only snapshot at once; the thread starts with the first request. Scans
    // run `scanBuilder`.
    explicit PresetMetadataIndex (PLOVEKAudioProcessor& processor, BuildFunction scanBuilder = buildPresetMetadataSnapshot);

    // Returns once the thread has ended: a scan stops at its next file, and nothing it found is
    // handed over any more.
    ~PresetMetadataIndex() override;

    // Asks for a scan of the library as it is now. A scan that is running gives up at its next
    // file, and one scan follows however many requests arrive meanwhile.
    void requestRescan();

    // The published snapshot, never empty.
    std::shared_ptr<const PresetMetadataSnapshot> getSnapshot() const;

    // Puts one saved user kit, drum (`laneIndex` 0..8) or sequence into a copy of the published
    // snapshot and publishes it. False, changing nothing but the generation, for a document without
    // an id or a name, an invalid one or an internal one: the caller then asks for a rescan.
    bool publishSavedAsset (const juce::ValueTree& state, const juce::File& file, tamzo::presets::AssetKind kind,
                            int laneIndex);

    // Called after a snapshot is accepted, after a saved asset is published and after the first
    // start-up identity is accepted; never after destruction has begun.
    std::function<void()> onSnapshotReady;

    // The editor's flags and the accepted identity: message thread only.
    std::optional<tamzo::presets::StartupIdentity> acceptedStartupIdentity;
    bool snapshotReady = false;           // a scanned or save-updated snapshot has been published
    bool startupIdentityReady = false;    // a start-up identity has been accepted
    bool initialScanRequested = false;    // the first scan was asked for and nothing accepted since
    bool libraryControlsEnabled = false;  // the editor has made its first-snapshot changes

    void run() override;
    void handleAsyncUpdate() override;

private:
    void wakeScanner();
    bool takeRequest (int& generation);
    void deliver (std::shared_ptr<PresetMetadataSnapshot> snapshot, int generation);
    void renewRequestInFlight();
    void publish (std::shared_ptr<const PresetMetadataSnapshot> snapshot);
    void retire (std::shared_ptr<const void> released);
    void freeRetired();
    static void returnFreedMemory();

    PLOVEKAudioProcessor& processor;
    const BuildFunction buildSnapshot;

    mutable std::mutex snapshotMutex;
    std::mutex requestMutex;
    std::mutex resultMutex;
    std::mutex wakeMutex;
    std::mutex retiredMutex;
    std::condition_variable wakeCondition;
    std::atomic<bool> wakeRequested { false };

    std::shared_ptr<const PresetMetadataSnapshot> publishedSnapshot;      // snapshotMutex
    std::shared_ptr<PresetMetadataSnapshot> pendingSnapshot;              // resultMutex
    std::optional<tamzo::presets::StartupIdentity> pendingStartupIdentity; // resultMutex
    int pendingStartupIdentityGeneration = 0;                              // resultMutex
    int requestedGeneration = 0;                                           // requestMutex
    bool rescanPending = false;                                            // requestMutex
    bool scanRunning = false;                                              // requestMutex

    // Snapshots and library indexes the message thread let go of. A whole library's trees take as
    // long to free as to copy, so the scanner frees them once nobody else holds them.
    std::vector<std::shared_ptr<const void>> retired;                      // retiredMutex

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetadataIndex)
};
