/*
 * Measures the Fast approximations against reference values and bounds the worst error found.
 * Scalar functions are swept over a range of float inputs and compared with the standard library
 * in double precision; the filter designs are compared with the Exact versions over a grid of
 * rates, modes, cutoffs and q. Special points are checked for exact equality, since a small error
 * there would show up as a level or symmetry fault.
 */
#include "voice/VoiceMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Fast = tamzo::voicemath::Fast;
using Exact = tamzo::voicemath::Exact;

// Largest error over a sweep of n inputs from lo to hi, measured by error (approximation, exact).
template <typename Error>
double worstOver (double lo, double hi, int n, Error&& error)
{
    double worst = 0.0;
    // Runs over n + 1 inputs, both ends included. Each is worked out from i in double and rounded
    // to float once, so no step error builds up.
    for (int i = 0; i <= n; ++i)
        worst = std::max (worst, error ((float) (lo + (hi - lo) * i / n)));
    return worst;
}

TEST (VoiceMath, ExpAndLogAreAccurateToAboutOneUnitInTheLastPlace)
{
    // Both ends keep the result a normal float: e^-87 is about 1.6e-38 and e^88 about 1.7e38. The
    // next expectations leave that range on purpose.
    EXPECT_LT (worstOver (-87.0, 88.0, 400000, [] (float x)
    {
        return std::abs ((double) Fast::exp (x) - std::exp ((double) x)) / std::exp ((double) x);
    }), 2.0e-7);

    EXPECT_LT (worstOver (-87.0, 88.0, 400000, [] (float e)
    {
        // The sweep runs over the exponent, so x is spread evenly in its logarithm. The reference
        // uses x rounded to float, which keeps input rounding out of the error, and the divisor is
        // held at 1 or more because log (x) passes through zero at x = 1.
        const auto x = std::exp ((double) e);
        return std::abs ((double) Fast::log ((float) x) - std::log ((double) (float) x)) / std::max (1.0, std::abs (std::log (x)));
    }), 2.0e-7);

    EXPECT_EQ (Fast::exp (-200.0f), Fast::exp (-87.33654f)) << "underflow holds at the smallest normal";
    EXPECT_GT (Fast::exp (-200.0f), 0.0f);
    EXPECT_TRUE (std::isnan (Fast::exp (std::numeric_limits<float>::quiet_NaN())));
}

TEST (VoiceMath, LevelPowersStayWithinAFewMillionthsOverAnEnvelopesRange)
{
    for (const auto e : { 0.3f, 0.68f, 0.7f, 0.9f, 1.08f, 1.35f, 2.35f })
    {
        const auto worst = worstOver (-6.0, 0.0, 200000, [e] (float l)
        {
            // l from -6 to 0 gives levels from a millionth up to 1, that is from -120 dB to full
            // scale.
            const auto x = (float) std::pow (10.0, (double) l);
            const auto exact = std::pow ((double) x, (double) e);
            return std::abs ((double) Fast::levelPower (x, e) - exact) / exact;
        });
        EXPECT_LT (worst, 3.0e-6) << e;
    }
    EXPECT_EQ (Fast::levelPower (1.0f, 0.68f), 1.0f);
}

TEST (VoiceMath, TanhIsOddSaturatesAndStaysWithinTwoUnitsInTheLastPlace)
{
    // Between 0.5 and 1 a float's last place is worth about 6e-8, so the bound is two of them. The
    // sweep runs far into the flat part, where tanh rounds to 1.
    EXPECT_LT (worstOver (-20.0, 20.0, 800000, [] (float x) { return std::abs ((double) Fast::tanh (x) - std::tanh ((double) x)); }),
               1.2e-7);
    for (const auto x : { 0.0f, 1.0e-30f, 0.3f, 0.625f, 2.0f, 11.0f })
        EXPECT_EQ (Fast::tanh (-x), -Fast::tanh (x)) << x;
    EXPECT_EQ (Fast::tanh (1000.0f), 1.0f);
    EXPECT_EQ (Fast::tanh (-std::numeric_limits<float>::infinity()), -1.0f);
}

TEST (VoiceMath, SineOfATurnIsAccurateOverTheWholeCycle)
{
    // The upper end is the largest float below 1: the input is a phase within one turn, and 1
    // itself would already be the next one.
    EXPECT_LT (worstOver (0.0, 0.99999994, 1000000, [] (float t)
    {
        return std::abs ((double) Fast::sinTurns (t) - std::sin (2.0 * juce::MathConstants<double>::pi * (double) t));
    }), 3.0e-7);
    EXPECT_EQ (Fast::sinTurns (0.0f), 0.0f);
    EXPECT_EQ (Fast::sinTurns (0.25f), 1.0f);
    EXPECT_EQ (Fast::sinTurns (0.75f), -1.0f);
}

// The filter designs give JUCE's coefficients but for the last bit or two.
TEST (VoiceMath, FilterDesignsMatchJucesToTheLastBits)
{
    constexpr int count = 64;
    float cutoffs[count];
    for (int i = 0; i < count; ++i)
        cutoffs[i] = 80.0f * std::pow (150.0f, (float) i / (count - 1)); // 80 .. 12000 Hz

    // At 22050 Hz the last two cutoffs lie above the Nyquist frequency of 11025 Hz, so both
    // designers have to agree there as well.
    for (const auto rate : { 22050.0, 44100.0, 96000.0 })
        for (int mode = 0; mode <= 2; ++mode)
            for (const auto q : { 0.35f, 0.7071f, 1.15f })
            {
                tamzo::voicemath::Designs<count> fast, exact;
                Fast::designAll (mode, rate, cutoffs, q, fast, 0, count);
                Exact::designAll (mode, rate, cutoffs, q, exact, 0, count);

                const float* const pairs[5][2] = { { fast.b0, exact.b0 }, { fast.b1, exact.b1 }, { fast.b2, exact.b2 },
                                                   { fast.a1, exact.a1 }, { fast.a2, exact.a2 } };
                for (int i = 0; i < count; ++i)
                    for (int k = 0; k < 5; ++k)
                        EXPECT_NEAR (pairs[k][0][i], pairs[k][1][i], 4.0e-7 * std::max (1.0f, std::abs (pairs[k][1][i])))
                            << "mode " << mode << " at " << cutoffs[i] << " Hz, " << rate << " Hz, coefficient " << k;
            }
}
} // namespace
