/*
 * Checks the coefficients that updateFilterForMode gives a voice's oscillator filter, the cache
 * that lets it skip a repeated design, and how the filter behaves on fading tails and extreme
 * cutoffs. The tests prepare a voice, call updateFilterForMode with the voice's own filter and
 * cache, then read the coefficients back or send an impulse through the filter. Expected
 * coefficients are worked out here in double precision, apart from the code under test. Order
 * matters in the cache test, because each call is compared with what the call before it stored.
 */
#include "VoiceTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using tamzo::DrumSynthVoice;

// Mode 1 is a high-pass, mode 2 a band-pass and any other number a low-pass, so the cases with
// modes 7 and -3 cover that fallback.
struct DesignCase
{
    int mode;
    double cutoff;
    double q;
};

// b0, b1, b2, a1, a2 from the textbook bilinear designs.
std::array<double, 5> expectedCoefficients (const DesignCase& c, double fs)
{
    const auto pi = juce::MathConstants<double>::pi;
    if (c.mode == 1)
    {
        // At a quarter of the sample rate n is tan (pi / 4) = 1. With q = 1 that gives k = 1/3 and
        // b = 1/3, -2/3, 1/3, which sum to zero: a high-pass blocks DC.
        const auto n = std::tan (pi * c.cutoff / fs);
        const auto k = 1.0 / (1.0 + n / c.q + n * n);
        return { k, -2.0 * k, k, 2.0 * k * (n * n - 1.0), k * (1.0 - n / c.q + n * n) };
    }

    const auto n = 1.0 / std::tan (pi * c.cutoff / fs);
    const auto k = 1.0 / (1.0 + n / c.q + n * n);
    if (c.mode == 2)
        return { k * n / c.q, 0.0, -k * n / c.q, 2.0 * k * (1.0 - n * n), k * (1.0 - n / c.q + n * n) };

    return { k, 2.0 * k, k, 2.0 * k * (1.0 - n * n), k * (1.0 - n / c.q + n * n) };
}

TEST (VoiceFilters, DesignsFollowTheModeAndSampleRate)
{
    const DesignCase cases[] = {
        { 0, 980.0, 0.35 }, { 1, 6500.0, 0.72 }, { 2, 3000.0, 1.15 }, { 7, 200.0, 0.7071 }, { -3, 12000.0, 1.0 },
    };

    for (const auto rate : { 44100.0, 96000.0 })
    {
        auto voice = tamzo::test::makePreparedVoice (2, rate);
        for (const auto& c : cases)
        {
            voice->updateFilterForMode (voice->oscFilter, voice->oscFilterCache, c.mode, (float) c.cutoff, (float) c.q);
            // updateFilterForMode takes floats, so the expected design has to start from the same
            // rounded values; 0.35 as a float is not quite 0.35.
            const auto expected = expectedCoefficients ({ c.mode, (double) (float) c.cutoff, (double) (float) c.q }, rate);
            const auto& actual = voice->oscFilter.getCoefficients().coefficients;

            // The tolerance is absolute below a magnitude of 1 and relative above it, so an a1
            // near -2 may be off by about 2e-6.
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR (actual[i], expected[i], 1.0e-6 * std::max (1.0, std::abs (expected[i])))
                    << "mode " << c.mode << " coefficient " << i << " at " << rate;
        }
    }
}

TEST (VoiceFilters, SameDesignTwiceChangesNothing)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    auto& cache = voice->oscFilterCache;

    voice->updateFilterForMode (voice->oscFilter, cache, 0, 1000.0f, 0.7f);
    EXPECT_TRUE (cache.valid);
    EXPECT_EQ (cache.mode, 0);
    EXPECT_EQ (cache.cutoff, 1000.0f);
    EXPECT_EQ (cache.q, 0.7f);

    // Put other coefficients in behind the cache's back: a cache hit must leave them alone.
    const auto marker = juce::IIRCoefficients::makeHighPass (44100.0, 50.0, 0.5);
    voice->oscFilter.setCoefficients (marker);
    voice->updateFilterForMode (voice->oscFilter, cache, 0, 1000.0f, 0.7f);
    // b1 is negative for the high-pass marker and positive for a low-pass, so a redesign could not
    // produce this value by accident.
    EXPECT_EQ (voice->oscFilter.getCoefficients().coefficients[1], marker.coefficients[1]);

    // One float step above 1000 is about 0.00006 Hz. The cache has to compare exactly, with no
    // tolerance, for this to count as a new cutoff.
    voice->updateFilterForMode (voice->oscFilter, cache, 0, std::nextafter (1000.0f, 2000.0f), 0.7f);
    EXPECT_NE (voice->oscFilter.getCoefficients().coefficients[1], marker.coefficients[1]);
    EXPECT_EQ (cache.cutoff, std::nextafter (1000.0f, 2000.0f));

    voice->oscFilter.setCoefficients (marker);
    voice->updateFilterForMode (voice->oscFilter, cache, 0, cache.cutoff, std::nextafter (0.7f, 0.0f));
    EXPECT_NE (voice->oscFilter.getCoefficients().coefficients[1], marker.coefficients[1]);

    voice->oscFilter.setCoefficients (marker);
    voice->updateFilterForMode (voice->oscFilter, cache, 1, cache.cutoff, cache.q);
    EXPECT_NE (voice->oscFilter.getCoefficients().coefficients[0], marker.coefficients[0]);

    voice->oscFilter.setCoefficients (marker);
    voice->reset();
    // Passing the cache's own fields back makes mode, cutoff and q match, which leaves the cleared
    // valid flag as the sole cause of a redesign.
    voice->updateFilterForMode (voice->oscFilter, cache, cache.mode, cache.cutoff, cache.q);
    EXPECT_NE (voice->oscFilter.getCoefficients().coefficients[0], marker.coefficients[0]) << "reset forces a new design";
}

TEST (VoiceFilters, RedesignKeepsTheHistory)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    voice->updateFilterForMode (voice->oscFilter, voice->oscFilterCache, 0, 500.0f, 0.7f);
    // The impulse loads the history. With zero input afterwards, a nonzero output can come from
    // that history alone, so a redesign that cleared it would give 0.
    voice->oscFilter.processSingleSampleRaw (1.0f);

    voice->updateFilterForMode (voice->oscFilter, voice->oscFilterCache, 0, 520.0f, 0.7f);
    EXPECT_NE (voice->oscFilter.processSingleSampleRaw (0.0f), 0.0f);
}

TEST (VoiceFilters, DecayingOutputSnapsToExactSilence)
{
    auto voice = tamzo::test::makePreparedVoice (0);
    voice->updateFilterForMode (voice->oscFilter, voice->oscFilterCache, 0, 200.0f, 1.15f);

    auto y = voice->oscFilter.processSingleSampleRaw (1.0f);
    int firstZero = -1;
    for (int i = 1; i < 200000; ++i)
    {
        y = voice->oscFilter.processSingleSampleRaw (0.0f);
        // A faint output such as 5e-9 fails here: the tail has to jump from above 1e-8 straight to
        // exact zero instead of creeping down through ever smaller numbers.
        ASSERT_TRUE (y == 0.0f || std::abs (y) > 1.0e-8f) << "sample " << i << " is " << y;
        if (y == 0.0f && firstZero < 0)
            firstZero = i;
    }

    EXPECT_GT (firstZero, 0);
    // Once the history has collapsed the filter stays silent.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (voice->oscFilter.processSingleSampleRaw (0.0f), 0.0f);
}

TEST (VoiceFilters, CutoffsAtOrPastHalfTheRateStayStable)
{
    // At rates far below the usual, the designs would pass Nyquist.
    for (const auto rate : { 1.0, 8000.0, 22050.0 })
    {
        auto voice = tamzo::test::makePreparedVoice (0, rate);
        for (const auto mode : { 0, 1, 2 })
        {
            voice->oscFilter.reset();
            voice->updateFilterForMode (voice->oscFilter, voice->oscFilterCache, mode, 12000.0f, 1.15f);
            float peak = 0.0f;
            for (int i = 0; i < 4096; ++i)
                peak = std::max (peak, std::abs (voice->oscFilter.processSingleSampleRaw (i == 0 ? 1.0f : 0.0f)));
            EXPECT_TRUE (std::isfinite (peak)) << rate << " mode " << mode;
            EXPECT_LT (peak, 100.0f) << rate << " mode " << mode;
        }
    }
}
} // namespace
