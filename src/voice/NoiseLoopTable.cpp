/*
 * Fills a noise table in place, each pass reworking the one before, and hands out one shared table
 * of zeros.
 */
#include "voice/NoiseLoopTable.h"

namespace tamzo
{
void buildNoiseLoopTable (NoiseLoopTable& table, juce::Random& random) noexcept
{
    for (auto& sample : table)
        sample = 2.0f * random.nextFloat() - 1.0f;

    // Runs upwards because table[i - 1] must already be smoothed; weights summing to 1 keep
    // samples within -1 to 1.
    for (size_t i = 1; i < table.size(); ++i)
        table[i] = 0.58f * table[i - 1] + 0.42f * table[i];

    constexpr int blendLength = 1024;
    constexpr int blendStart = noiseLoopLength - blendLength;
    const auto first = table[0];

    for (int k = 0; k < blendLength; ++k)
    {
        // From 1/1025 up to 1024/1025, so the last sample keeps 1/1025 of its own value.
        const auto w = (float) (k + 1) / (float) (blendLength + 1);
        auto& sample = table[(size_t) (blendStart + k)];
        sample = w * first + (1.0f - w) * sample;
    }
}

const NoiseLoopTable& silentNoiseLoopTable() noexcept
{
    // Zero-initialised, so constant-initialised: it sits in zeroed memory from the start.
    static const NoiseLoopTable silence {};
    return silence;
}
} // namespace tamzo
