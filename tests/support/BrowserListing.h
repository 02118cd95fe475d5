#pragma once

#include "ui/browser/PresetMetadataIndex.h"
#include "ui/browser/PresetMetadataSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tamzo::test
{
// A metadata index whose scans hand over a copy of `listing`, which the test writes and which must
// outlive the index.
inline std::shared_ptr<PresetMetadataIndex> makeListingIndex (PLOVEKAudioProcessor& processor,
                                                              const PresetMetadataSnapshot& listing)
{
    return std::make_shared<PresetMetadataIndex> (
        processor, [&listing] (PLOVEKAudioProcessor&, bool, int generation, const std::function<bool()>&,
                               const std::function<void (tamzo::presets::StartupIdentity)>&)
        {
            auto snapshot = std::make_shared<PresetMetadataSnapshot> (listing);
            snapshot->generation = generation;
            return snapshot;
        });
}

// Hands the listing over through a scan of the index.
inline void publishListing (PresetMetadataIndex& index)
{
    index.requestRescan();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! index.isUpdatePending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE (index.isUpdatePending());
    index.handleUpdateNowIfNeeded();
}
} // namespace tamzo::test
