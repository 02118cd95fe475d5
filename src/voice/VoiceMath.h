#pragma once

#include "voice/VoiceDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The approximations below only pay off inline, where a loop over them vectorises.

// The functions a voice's render loop computes per sample, as one policy: the loop is written
// once and compiled with the policy it is given.
namespace tamzo::voicemath
{
// A filter design as JUCE stores it: b0, b1, b2, a1, a2, normalised so that a0 is 1.
struct Coefficients
{
    float c[5];
};

// The designs of a run of samples, one array per coefficient.
template <int length>
struct Designs
{
    static constexpr auto size = static_cast<std::size_t> (length);
    float b0[size], b1[size], b2[size], a1[size], a2[size];

    void set (int i, const float (&c)[5]) noexcept
    {
        b0[i] = c[0];
        b1[i] = c[1];
        b2[i] = c[2];
        a1[i] = c[3];
        a2[i] = c[4];
    }
};

// The standard library's functions and JUCE's filter designs, exactly, and true divisions.
struct Exact
{
    static constexpr bool reciprocals = false;

    static float tanh (float x) noexcept { return std::tanh (x); }

    // x to the power e for a level x above 0.
    static float levelPower (float x, float e) noexcept { return std::pow (x, e); }

    static float sinTurns (float turns) noexcept { return std::sin (juce::MathConstants<float>::twoPi * turns); }

    static float exp (float x) noexcept { return std::exp (x); }

    static Coefficients design (int mode, double sampleRate, double cutoffHz, double q) noexcept
    {
        const auto designed = voicedsp::makeCoefficients (mode, sampleRate, cutoffHz, q);
        Coefficients result;
        std::copy (designed.coefficients, designed.coefficients + 5, result.c);
        return result;
    }

    template <int length>
    static void designAll (int mode, double sampleRate, const float* cutoffHz, float q, Designs<length>& out, int first, int n) noexcept
    {
        for (int i = first; i < n; ++i)
            out.set (i, design (mode, sampleRate, cutoffHz[i], q).c);
    }
};

// Inline approximations within a few units in the last place of a float, written without
// branches so that a loop over them vectorises; multiplications by a reciprocal in place of
// divisions. The loop never uses them where a last-bit difference would move an oscillator's
// edge: phase increments and the pitch sweep stay exact.
struct Fast
{
    static constexpr bool reciprocals = true;

    [[gnu::always_inline]] static float bitsToFloat (std::int32_t i) noexcept
    {
        float f;
        std::memcpy (&f, &i, sizeof (f));
        return f;
    }

    [[gnu::always_inline]] static std::int32_t floatToBits (float f) noexcept
    {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof (i));
        return i;
    }

    // e^x: 2^n from the exponent bits times a polynomial on the remainder (a Cephes form).
    // Written without selects between computed values, which GCC would otherwise resolve by
    // running the polynomial once for each side.
    [[gnu::always_inline]] static float exp (float x) noexcept
    {
        x = std::min (std::max (x, -87.33654f), 88.0f);
        // Round to nearest; a NaN, which the clamp lets through, converts as 0 and stays NaN below.
        const auto n = (float) ((int) (x == x ? x * 1.44269504088896341f + 128.5f : 128.0f) - 128);
        const auto r = x - n * 0.693359375f + n * 2.12194440e-4f;
        auto p = 1.9875691500e-4f;
        p = p * r + 1.3981999507e-3f;
        p = p * r + 8.3334519073e-3f;
        p = p * r + 4.1665795894e-2f;
        p = p * r + 1.6666665459e-1f;
        p = p * r + 5.0000001201e-1f;
        const auto y = p * (r * r) + r + 1.0f;
        return y * bitsToFloat (((std::int32_t) n + 127) << 23);
    }

    // Natural logarithm of a positive float (a Cephes polynomial): the mantissa is taken to
    // sqrt(1/2) .. sqrt(2) by integer arithmetic on the bits.
    [[gnu::always_inline]] static float log (float x) noexcept
    {
        const auto bits = floatToBits (std::max (x, 1.17549435e-38f));
        const auto k = (bits - 0x3f3504f3) >> 23;
        const auto m = bitsToFloat (bits - k * (1 << 23)) - 1.0f;
        const auto e = (float) k;
        const auto z = m * m;
        auto p = 7.0376836292e-2f;
        p = p * m - 1.1514610310e-1f;
        p = p * m + 1.1676998740e-1f;
        p = p * m - 1.2420140846e-1f;
        p = p * m + 1.4249322787e-1f;
        p = p * m - 1.6668057665e-1f;
        p = p * m + 2.0000714765e-1f;
        p = p * m - 2.4999993993e-1f;
        p = p * m + 3.3333331174e-1f;
        auto y = p * m * z;
        y += -2.12194440e-4f * e;
        y += -0.5f * z;
        return m + y + 0.693359375f * e;
    }

    [[gnu::always_inline]] static float levelPower (float x, float e) noexcept { return exp (e * log (x)); }

    // tanh: a polynomial near 0, 1 - 2 / (e^2|x| + 1) beyond, 1 where a float cannot tell.
    [[gnu::always_inline]] static float tanh (float x) noexcept
    {
        const auto a = std::abs (x);
        const auto z = x * x;
        auto p = -5.70498872745e-3f;
        p = p * z + 2.06390887954e-2f;
        p = p * z - 5.37397155531e-2f;
        p = p * z + 1.33314422036e-1f;
        p = p * z - 3.33332819422e-1f;
        const auto near = p * z * x + x;
        const auto far = std::copysign (1.0f - 2.0f / (exp (2.0f * std::min (a, 12.0f)) + 1.0f), x);
        return a < 0.625f ? near : far;
    }

    // sin (2 pi turns) for 0 <= turns < 1: folded by symmetry to a quarter turn either side of
    // 0, where its Taylor series is accurate to a billionth.
    [[gnu::always_inline]] static float sinTurns (float turns) noexcept
    {
        const auto b = 0.5f - turns; // sin (2 pi turns) = sin (2 pi b)
        const auto v = std::copysign (std::min (std::abs (b), 0.5f - std::abs (b)), b);
        const auto z = v * v;
        auto p = 3.8199525848482803f;
        p = p * z - 15.094642576822984f;
        p = p * z + 42.058693944897634f;
        p = p * z - 76.70585975306136f;
        p = p * z + 81.60524927607504f;
        p = p * z - 41.341702240399755f;
        p = p * z + 6.283185307179586f;
        return p * v;
    }

    // sin x for 0 <= x <= pi/2, in double, by its Taylor series (accurate to 1e-12 there, so
    // that the float coefficients come out as JUCE's but for a rare last bit).
    [[gnu::always_inline]] static double sinQuarter (double x) noexcept
    {
        const auto z = x * x;
        auto p = 2.8114572543455206e-15;
        p = p * z - 7.647163731819816e-13;
        p = p * z + 1.6059043836821613e-10;
        p = p * z - 2.505210838544172e-08;
        p = p * z + 2.7557319223985893e-06;
        p = p * z - 0.0001984126984126984;
        p = p * z + 0.008333333333333333;
        p = p * z - 0.16666666666666666;
        return x + x * z * p;
    }

    // JUCE's three designs over a run of cutoffs. With s and c the sine and cosine of the
    // bilinear transform's angle, each from its own series so that neither loses its relative
    // accuracy near the top of the range, every coefficient is a ratio over one denominator
    // D = s^2 + s c / q + c^2: the low-pass's c1 = 1 / (1 + n / q + n^2) with n = c / s is s^2 / D,
    // the high-pass's (n = s / c) is c^2 / D, and all three share a1 and a2.
    template <int length>
    [[gnu::always_inline]] static void designAll (int mode, double sampleRate, const float* cutoffHz, float q, Designs<length>& out, int first, int n) noexcept
    {
        const auto highest = sampleRate * 0.499;
        const auto lowest = std::min (1.0, highest);
        const auto radiansPerHz = juce::MathConstants<double>::pi / sampleRate;
        const auto inverseQ = 1.0 / (double) q;

        constexpr auto size = static_cast<std::size_t> (length);
        double ss[size], cc[size], sc[size], inverseD[size];
        for (int i = first; i < n; ++i)
        {
            const auto angle = radiansPerHz * std::max (std::min ((double) cutoffHz[i], highest), lowest);
            const auto s = sinQuarter (angle);
            const auto c = sinQuarter (juce::MathConstants<double>::halfPi - angle);
            ss[i] = s * s;
            cc[i] = c * c;
            sc[i] = s * c * inverseQ;
            inverseD[i] = 1.0 / (ss[i] + sc[i] + cc[i]);
        }

        const auto* numerator = mode == 1 ? cc : (mode == 2 ? sc : ss);
        for (int i = first; i < n; ++i)
        {
            out.a1[i] = (float) (2.0 * (ss[i] - cc[i]) * inverseD[i]);
            out.a2[i] = (float) ((ss[i] - sc[i] + cc[i]) * inverseD[i]);
            out.b0[i] = (float) (numerator[i] * inverseD[i]);
        }

        switch (mode)
        {
            case 1:
                for (int i = first; i < n; ++i)
                {
                    out.b1[i] = -2.0f * out.b0[i];
                    out.b2[i] = out.b0[i];
                }
                break;
            case 2:
                for (int i = first; i < n; ++i)
                {
                    out.b1[i] = 0.0f;
                    out.b2[i] = -out.b0[i];
                }
                break;
            default:
                for (int i = first; i < n; ++i)
                {
                    out.b1[i] = 2.0f * out.b0[i];
                    out.b2[i] = out.b0[i];
                }
                break;
        }
    }
};
} // namespace tamzo::voicemath
