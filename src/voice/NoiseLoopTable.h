#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace tamzo
{
constexpr int noiseLoopLength = 32768;

// Smoothed noise that can be read round and round without a click at the seam.
using NoiseLoopTable = std::array<float, noiseLoopLength>;

// Fills the table from the generator: white noise, a one-pole smoothing pass, then
// the last 1024 samples glide towards the first so the wrap from end to start is
// no larger than one ordinary step.
void buildNoiseLoopTable (NoiseLoopTable& table, juce::Random& random) noexcept;

// The all-zero table that every voice without a table of its own reads, one for the whole
// process. It is constant data, zero before any code runs, so no thread ever builds it.
const NoiseLoopTable& silentNoiseLoopTable() noexcept;

// Where a voice keeps a noise table. A voice prepared for a type that reads the table owns one,
// allocated when it is prepared (never on the audio thread); the other voices own none and read
// the silent table, which is what their own all-zero table gave them. A copy copies the table.
class NoiseLoopSlot
{
public:
    NoiseLoopSlot() = default;
    NoiseLoopSlot (const NoiseLoopSlot& other) { *this = other; }
    NoiseLoopSlot (NoiseLoopSlot&&) noexcept = default;
    NoiseLoopSlot& operator= (NoiseLoopSlot&&) noexcept = default;

    NoiseLoopSlot& operator= (const NoiseLoopSlot& other)
    {
        if (this != &other)
            own = other.own != nullptr ? std::make_unique<NoiseLoopTable> (*other.own) : nullptr;
        return *this;
    }

    // The table to read.
    const NoiseLoopTable& table() const noexcept { return own != nullptr ? *own : silentNoiseLoopTable(); }

    // The voice's own table, all zero when it is new. Allocates the first time.
    NoiseLoopTable& ownTable()
    {
        if (own == nullptr)
            own = std::make_unique<NoiseLoopTable>();
        return *own;
    }

    // The voice's own table, or nullptr where it has none.
    NoiseLoopTable* ownTableIfAny() noexcept { return own.get(); }

private:
    std::unique_ptr<NoiseLoopTable> own;
};
} // namespace tamzo
