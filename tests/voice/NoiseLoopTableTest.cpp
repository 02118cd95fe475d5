/*
 * Checks that buildNoiseLoopTable fills a loop with smoothed random noise and blends its last 1024
 * samples towards the first one, so that wrapping round leaves no large step. smoothedNoise
 * rebuilds the table as it stands before the blend, and two of the tests measure the finished
 * table against it. That comparison holds only while both sides start from the same seed and draw
 * their numbers in the same order.
 */
#include "voice/NoiseLoopTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using tamzo::NoiseLoopTable;
using tamzo::noiseLoopLength;

// The table before the seam blend: drawn noise after its smoothing pass.
std::unique_ptr<NoiseLoopTable> smoothedNoise (juce::int64 seed)
{
    auto table = std::make_unique<NoiseLoopTable>();
    juce::Random random (seed);
    for (auto& s : *table)
        s = 2.0f * random.nextFloat() - 1.0f;
    // Works forwards in place, so each sample mixes with a neighbour that is already smoothed. The
    // weights add up to 1, which keeps the values inside the drawn range of -1 to 1.
    for (size_t i = 1; i < table->size(); ++i)
        (*table)[i] = 0.58f * (*table)[i - 1] + 0.42f * (*table)[i];
    return table;
}

TEST (NoiseLoopTable, IsSmoothedNoiseUpToTheBlend)
{
    const auto expected = smoothedNoise (77);
    auto table = std::make_unique<NoiseLoopTable>();
    juce::Random random (77);
    tamzo::buildNoiseLoopTable (*table, random);

    for (int i = 0; i < noiseLoopLength - 1024; ++i)
        ASSERT_EQ ((*table)[(size_t) i], (*expected)[(size_t) i]) << i;

    float peak = 0.0f;
    for (auto s : *table)
        peak = std::max (peak, std::abs (s));
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.3f);
}

TEST (NoiseLoopTable, SeamHasNoStepLargerThanTheBlendAllows)
{
    for (const juce::int64 seed : { 1, 2, 3, 99, 123456789 })
    {
        const auto before = smoothedNoise (seed);
        auto table = std::make_unique<NoiseLoopTable>();
        juce::Random random (seed);
        tamzo::buildNoiseLoopTable (*table, random);

        const auto first = (*table)[0];
        const auto last = (*table)[noiseLoopLength - 1];
        const auto gapBefore = first - (*before)[noiseLoopLength - 1];

        // The last sample keeps 1/1025 of the gap it had to the first.
        EXPECT_NEAR (first - last, gapBefore / 1025.0f, 1.0e-6f) << seed;
        // With samples between -1 and 1 the gap is at most 2, so no more than 2 / 1025, about
        // 0.002, may remain.
        EXPECT_LE (std::abs (first - last), 2.0f / 1025.0f) << seed;

        // Inside the blend each sample moves w of the way to the first one.
        for (int k = 0; k < 1024; ++k)
        {
            const auto index = (size_t) (noiseLoopLength - 1024 + k);
            // Grows from 1/1025 at k = 0 to 1024/1025 at k = 1023.
            const auto w = (float) (k + 1) / 1025.0f;
            ASSERT_NEAR ((*table)[index], w * first + (1.0f - w) * (*before)[index], 1.0e-6f) << k;
        }

        // Wrapping round is no rougher than the table's ordinary steps.
        float largestStep = 0.0f;
        for (int i = 1; i < noiseLoopLength; ++i)
            largestStep = std::max (largestStep, std::abs ((*table)[(size_t) i] - (*table)[(size_t) i - 1]));
        EXPECT_LT (std::abs (first - last), largestStep) << seed;
    }
}

TEST (NoiseLoopTable, DifferentGeneratorsGiveDifferentTables)
{
    auto a = std::make_unique<NoiseLoopTable>();
    auto b = std::make_unique<NoiseLoopTable>();
    juce::Random ra (5), rb (6);
    tamzo::buildNoiseLoopTable (*a, ra);
    tamzo::buildNoiseLoopTable (*b, rb);
    EXPECT_NE (*a, *b);
}
} // namespace
