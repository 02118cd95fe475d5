#pragma once

#include "ui/browser/PresetMetadataIndex.h"

namespace tamzo::test
{
// A library scan that lists the factory content only, so that no background result of a user
// library interferes with an editor test.
inline PresetMetadataIndex::BuildFunction quietLibraryScan()
{
    return [] (PLOVEKAudioProcessor& processor, bool, int generation, const std::function<bool()>&,
               const std::function<void (tamzo::presets::StartupIdentity)>&)
    { return buildPresetMetadataSnapshot (processor, false, generation, {}, {}); };
}
} // namespace tamzo::test
