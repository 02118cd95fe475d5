/*
 * Checks the clap's envelope, a sum of four short bursts whose start times depend on a spread
 * setting. Spread first goes through prepareBurstEnvelope, which gives the offsets and factors,
 * and the envelope is then read at a time in milliseconds for the soft or the tight shape. The
 * tests compare both the prepared values and the finished curve, and hold the one-call form to the
 * same results as the two-step form.
 */
#include "voice/DrumSynthVoice.h"

#include <gtest/gtest.h>

namespace
{
using tamzo::DrumSynthVoice;

struct BurstCase
{
    const char* what;
    bool soft;
    float spread;
    float timeMs;
    float expected;
};

constexpr bool soft = true;
constexpr bool tight = false;

// Times are a burst's start plus a little: at spread 0 the second burst starts at 5 ms, so 5.85 ms
// is its 0.85 ms peak. Bursts add up with no ceiling at 1, hence 1.9932 where four soft ones
// overlap.
const BurstCase burstCases[] = {
    { "tight first burst peak", tight, 0.0f, 0.85f, 1.0f },
    { "tight second burst over first tail", tight, 0.0f, 5.85f, 0.9527f },
    { "tight third burst", tight, 0.0f, 10.85f, 0.6947f },
    { "tight widest spread", tight, 1.0f, 12.9f, 0.7704f },
    { "soft first burst peak", soft, 0.0f, 2.9f, 0.86f },
    { "soft overlap of two", soft, 0.0f, 7.9f, 1.5043f },
    { "soft overlap of all four", soft, 0.0f, 17.9f, 1.9932f },
    { "before the hit", tight, 0.5f, -1.0f, 0.0f },
    { "at the hit", soft, 0.5f, 0.0f, 0.0f },
    { "after the last tight burst", tight, 1.0f, 48.36f, 0.0f },
    { "after the last soft burst", soft, 1.0f, 74.91f, 0.0f },
};

TEST (ClapBurstEnvelope, MatchesCheckValues)
{
    for (const auto& c : burstCases)
        EXPECT_NEAR (DrumSynthVoice::getClapBurstEnvelopeValue (c.timeMs, c.soft, c.spread), c.expected, 1.0e-4f) << c.what;
}

TEST (ClapBurstEnvelope, LastBurstEndsAtItsOffsetPlusLength)
{
    // At spread 1 the fourth burst starts at 38 ms: tight bursts last 10.35 ms, soft 36.9 ms.
    EXPECT_GT (DrumSynthVoice::getClapBurstEnvelopeValue (48.3f, tight, 1.0f), 0.0f);
    EXPECT_GT (DrumSynthVoice::getClapBurstEnvelopeValue (74.8f, soft, 1.0f), 0.0f);
}

TEST (ClapBurstEnvelope, OffsetsAreContinuousAtQuarterSpread)
{
    const auto below = tamzo::clap::prepareBurstEnvelope (0.25f);
    // Just past 0.25, where a jump between the two ranges of the offset curve would show up.
    const auto above = tamzo::clap::prepareBurstEnvelope (0.2500001f);

    EXPECT_FLOAT_EQ (below.offset2Ms, 7.0f);
    EXPECT_FLOAT_EQ (below.offset3Ms, 14.0f);
    EXPECT_FLOAT_EQ (below.offset4Ms, 23.0f);
    EXPECT_NEAR (above.offset2Ms, 7.0f, 1.0e-5f);
    EXPECT_NEAR (above.offset3Ms, 14.0f, 1.0e-5f);
    EXPECT_NEAR (above.offset4Ms, 23.0f, 1.0e-5f);

    const auto widest = tamzo::clap::prepareBurstEnvelope (1.0f);
    EXPECT_FLOAT_EQ (widest.offset2Ms, 12.0f);
    EXPECT_FLOAT_EQ (widest.offset3Ms, 24.0f);
    EXPECT_FLOAT_EQ (widest.offset4Ms, 38.0f);
    EXPECT_FLOAT_EQ (widest.factor3, 0.94f);
    EXPECT_FLOAT_EQ (widest.factor4, 0.88f);
}

// Compares exactly, so both forms must do the same arithmetic, for spreads beyond 0 to 1 as well.
TEST (ClapBurstEnvelope, PreparedAndDirectFormsAgree)
{
    for (const auto spread : { -0.5f, 0.0f, 0.1f, 0.25f, 0.6f, 1.0f, 3.0f })
    {
        const auto prepared = tamzo::clap::prepareBurstEnvelope (spread);
        // Runs from before the hit to past 74.9 ms, where the longest burst ends.
        for (float t = -2.0f; t < 90.0f; t += 0.37f)
            for (const auto shape : { soft, tight })
                EXPECT_EQ (tamzo::clap::getPreparedBurstEnvelopeValue (t, shape, prepared),
                           DrumSynthVoice::getClapBurstEnvelopeValue (t, shape, spread));
    }
}

TEST (ClapBurstEnvelope, SpreadOutsideRangeIsLimited)
{
    EXPECT_FLOAT_EQ (tamzo::clap::prepareBurstEnvelope (-1.0f).offset2Ms, 5.0f);
    EXPECT_FLOAT_EQ (tamzo::clap::prepareBurstEnvelope (2.0f).offset4Ms, 38.0f);
    // NaN has to be caught on purpose, as comparisons with it are false; it gives the same offset
    // as the lowest spread.
    EXPECT_FLOAT_EQ (tamzo::clap::prepareBurstEnvelope (std::numeric_limits<float>::quiet_NaN()).offset2Ms, 5.0f);
}
} // namespace
