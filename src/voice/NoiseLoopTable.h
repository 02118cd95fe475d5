#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tamzo
{
constexpr int noiseLoopLength = 32768;

// Smoothed noise that can be read round and round without a click at the seam.
using NoiseLoopTable = std::array<float, noiseLoopLength>;

// Fills the table from the generator: white noise, a one-pole smoothing pass, then
// the last 1024 samples glide towards the first so the wrap from end to start is
// no larger than one ordinary step.
void buildNoiseLoopTable (NoiseLoopTable& table, juce::Random& random) noexcept;
} // namespace tamzo
