/*
 * Checks how text and juce::var values turn into doubles, integers and booleans. Hand-picked
 * tables fix the results at the edges of each range, and seeded random text is compared with what
 * JUCE's own readers return. Doubles go through sameDouble, which looks at bits, so the sign of a
 * zero counts in each of those comparisons. JUCE serves as the reference only for input inside its
 * limits; beyond them the tables alone say what is right, namely that results saturate and do not
 * wrap.
 */
#include "state/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
using tamzo::state::textToDouble;

constexpr auto infinity = std::numeric_limits<double>::infinity();

// Builds the very long digit runs. A count of 0 gives an empty string, which the random test
// relies on to leave a part out.
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// Equal to the bit, so that -0 differs from +0 and NaN equals NaN.
::testing::AssertionResult sameDouble (double expected, double actual)
{
    std::uint64_t a = 0, b = 0;
    // Any NaN matches any other here, whatever its sign or payload, so the "-nan" row can expect a
    // plain quiet NaN.
    if (std::isnan (expected) && std::isnan (actual))
        return ::testing::AssertionSuccess();
    // Copying the bytes is the defined way to see a double's bits; == on the doubles would take -0
    // and +0 as equal.
    std::memcpy (&a, &expected, sizeof (a));
    std::memcpy (&b, &actual, sizeof (b));
    if (a == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << (std::signbit (expected) ? " (negative)" : "")
                                         << ", read " << actual << (std::signbit (actual) ? " (negative)" : "");
}

TEST (NumberText, NumbersBeyondTheDoubleRangeReadAsTheNearestDoubleWhateverTheirLength)
{
    struct Case
    {
        juce::String text;
        double expected;
    };

    // Several exponents lie just past an integer width: 4294967297 is 2^32 + 1, so a 32-bit
    // exponent would wrap to 1 and read 10 instead of infinity. Digits and exponent must be
    // weighed together: 1 followed by 1017 zeros is out of range alone, yet with e-1017 it is
    // exactly 1. Leading zeros in an exponent do not count towards its size. The zero rows pin the
    // sign too: "-0" reads as +0, but "-0.0" as -0.
    const Case cases[] = {
        { "1e999999999999", infinity },
        { "-1e999999999999", -infinity },
        { "1e-999999999999", 0.0 },
        { "-1e-999999999999", -0.0 },
        { "1e2147483648", infinity },
        { "1e-2147483649", 0.0 },
        { "1e4294967297", infinity },
        { "2.5E+" + repeated ("9", 5000), infinity },
        { "-2.5e-" + repeated ("9", 5000), -0.0 },
        { "1e" + repeated ("0", 5000) + "5", 100000.0 },
        { "1" + repeated ("0", 1017), infinity },
        { "-1" + repeated ("0", 1017), -infinity },
        { "1" + repeated ("0", 1017) + "e-1017", 1.0 },
        { "1" + repeated ("0", 400), infinity },
        { repeated ("9", 100000), infinity },
        { "0." + repeated ("9", 100000), 1.0 },
        { "1e400", infinity },
        { "1e-400", 0.0 },
        { "1.7976931348623157e308", std::numeric_limits<double>::max() },
        { "2.2250738585072014e-308", std::numeric_limits<double>::min() },
        { "  240.5e0", 240.5 },
        { "-nan", std::numeric_limits<double>::quiet_NaN() },
        { "-INF", -infinity },
        { "inFinity", infinity },
        { "infx", infinity },
        { "in", 0.0 },
        { "", 0.0 },
        { "-", 0.0 },
        { ".", 0.0 },
        { "e5", 0.0 },
        { "-0", 0.0 },
        { "-0.0", -0.0 },
        { "12abc", 12.0 },
        { "1e", 1.0 },
        { "1e+", 1.0 },
    };

    // The message shows 60 characters at most, because some texts run to 100000 digits.
    for (const auto& c : cases)
        EXPECT_TRUE (sameDouble (c.expected, textToDouble (c.text))) << c.text.substring (0, 60);
}

TEST (NumberText, TheReaderStopsWhereTheFrameworksReaderStops)
{
    const char* const texts[] = { "  1.5e3xyz", "1e", "1e+", "1e-q", "-nanx", "inf5", "x", "  ", "0x1F", "3.", "-.5e-2,", "1.2.3" };
    for (const auto* text : texts)
    {
        const juce::String string (text);
        // Each reader moves the pointer it is given, so each needs its own copy starting at the
        // same character.
        auto ours = string.getCharPointer();
        auto framework = string.getCharPointer();
        EXPECT_TRUE (sameDouble (juce::CharacterFunctions::readDoubleValue (framework), tamzo::state::readDouble (ours))) << text;
        // Compares how many bytes were consumed. A reader can return the right value and still
        // stop in the wrong place, for instance after the "e" in "1e-q".
        EXPECT_EQ (ours.getAddress() - string.toRawUTF8(), framework.getAddress() - string.toRawUTF8()) << text;
    }
}

// Every number that the app, a host or a hand edit writes reads as the framework reads it. Only
// numbers the framework itself reads soundly are compared: exponents of at most nine digits, and
// fewer than a thousand digits before the point.
TEST (NumberText, WellFormedNumbersReadExactlyAsTheFrameworkReadsThem)
{
    // The fixed seed gives the same raw sequence on each run, so a failing text comes back when
    // the test is run again with the same standard library.
    std::mt19937_64 random (20261217);
    // Both ends are included, so pick (0, 3) == 0 holds about one time in four.
    const auto pick = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    const auto digits = [&] (int count)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << juce::String::charToString ((juce::juce_wchar) ('0' + pick (0, 9)));
        return text;
    };

    for (int i = 0; i < 200000; ++i)
    {
        juce::String text;
        // Remainders 2 and 3 both reach the default branch, so half of the rounds use the
        // hand-written form.
        switch (i % 4)
        {
            case 0:
            {
                // Doubles as the app and the framework write them.
                double value = 0;
                // Any 64-bit pattern may come up, so the values spread over all magnitudes and
                // include subnormals and infinities.
                const auto bits = random();
                std::memcpy (&value, &bits, sizeof (value));
                // Here continue belongs to the loop, not the switch: a NaN pattern skips the round
                // without a comparison.
                if (std::isnan (value))
                    continue;
                text = i % 8 == 0 ? juce::String (value) : juce::String (value, pick (0, 20));
                break;
            }
            case 1:
                text = juce::String (std::uniform_real_distribution<double> (-300.0, 300.0) (random), pick (0, 17));
                break;
            // At most 30 + 40 + 400 = 470 digits can precede the point and 9 can follow the "e",
            // which stays inside the limits set above the test. Raising these counts could leave
            // the range where JUCE is a valid reference. Any of the parts may also be empty, so
            // texts with no digits occur.
            default:
            {
                // Hand-written: spaces, signs, leading zeros, long digit runs, any exponent.
                text << repeated (" ", pick (0, 2)) << (pick (0, 3) == 0 ? "-" : pick (0, 3) == 0 ? "+" : "")
                     << repeated ("0", pick (0, 3) == 0 ? pick (1, 30) : 0) << digits (pick (0, 40))
                     << digits (pick (0, 3) == 0 ? pick (0, 400) : 0);
                if (pick (0, 1) == 0)
                    text << "." << digits (pick (0, 40));
                if (pick (0, 1) == 0)
                    text << (pick (0, 1) == 0 ? "e" : "E") << (pick (0, 2) == 0 ? "-" : pick (0, 2) == 0 ? "+" : "")
                         << digits (pick (0, 9));
                // "x1" is a tail that cannot belong to the number. ".5e2" carries the number on if
                // it has neither point nor exponent yet, and is a tail otherwise.
                if (pick (0, 3) == 0)
                    text << (pick (0, 1) == 0 ? "x1" : ".5e2");
                break;
            }
        }

        // ASSERT ends the test at the first mismatch, so a broken reader does not print thousands
        // of failures.
        ASSERT_TRUE (sameDouble (text.getDoubleValue(), textToDouble (text))) << text;
    }
}

TEST (NumberText, IntegersSaturateInsteadOfWrapping)
{
    struct Case
    {
        juce::String text;
        juce::int64 expected32, expected64;
    };

    constexpr auto max32 = std::numeric_limits<int>::max(), min32 = std::numeric_limits<int>::min();
    constexpr auto max64 = std::numeric_limits<juce::int64>::max(), min64 = std::numeric_limits<juce::int64>::min();
    // 4294967304 is 2^32 + 8, so wrapping to 32 bits would give 8 where the largest int is
    // expected. The 64-bit rows step one past each limit in the same way. A single sign directly
    // before the digits is accepted; a second sign or a space after it gives 0. Reading stops at
    // the first character that is no digit, so "1e9" is 1.
    const Case cases[] = {
        { "2147483647", max32, 2147483647 },
        { "2147483648", max32, 2147483648 },
        { "-2147483648", min32, -2147483648LL },
        { "-2147483649", min32, -2147483649LL },
        { "4294967296", max32, 4294967296LL },
        { "4294967304", max32, 4294967304LL },
        { "9223372036854775807", max32, max64 },
        { "9223372036854775808", max32, max64 },
        { "-9223372036854775808", min32, min64 },
        { "-9223372036854775809", min32, min64 },
        { repeated ("9", 10000), max32, max64 },
        { "-" + repeated ("9", 10000), min32, min64 },
        { "  -12abc", -12, -12 },
        { "+5", 5, 5 },
        { " \t+2147483648", max32, 2147483648 },
        { "+" + repeated ("9", 10000), max32, max64 },
        { "++5", 0, 0 },
        { "+-5", 0, 0 },
        { "-+5", 0, 0 },
        { "+ 5", 0, 0 },
        { "-0", 0, 0 },
        { "", 0, 0 },
        { "1e9", 1, 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tamzo::state::textToInt (c.text), c.expected32) << c.text.substring (0, 40);
        EXPECT_EQ (tamzo::state::textToInt64 (c.text), c.expected64) << c.text.substring (0, 40);
    }

    // Within range, as the framework reads them, with or without white space and a sign.
    std::mt19937 random (7);
    const char* const leads[] = { "", " ", "\t\n ", "+", " +" };
    for (int i = 0; i < 10000; ++i)
    {
        // The generator yields 32 bits, so the cast covers the whole int range, negative values
        // included.
        const auto value = (int) random();
        // Only values that are not negative get a lead: "+" before "-5" would make "+-5", which
        // the table above reads as 0.
        const auto lead = juce::String (value < 0 ? "" : leads[i % 5]);
        const auto text = lead + juce::String (value) + (i % 3 == 0 ? "x" : "");
        EXPECT_EQ (tamzo::state::textToInt (text), text.getIntValue()) << text;
        // The product stays below about 2.2e15 in size, so it cannot overflow 64 bits, though it
        // is mostly far outside the int range.
        const auto large = lead + juce::String ((juce::int64) value * 1000003) + (i % 3 == 0 ? "x" : "");
        EXPECT_EQ (tamzo::state::textToInt64 (large), large.getLargeIntValue()) << large;
    }
}

TEST (NumberText, PropertyValuesConvertAsTheFrameworkConvertsThemButNeverWrap)
{
    using tamzo::state::varToBool;
    using tamzo::state::varToDouble;
    using tamzo::state::varToInt;

    struct BoolCase
    {
        juce::var value;
        bool expected;
    };
    // 4294967296 is 2^32 and 18446744073709551616 is 2^64: their low 32 or 64 bits are all zero,
    // so a wrapped read would call them false. Text that is no boolean word is judged by its
    // integer part, which makes "0.9" false, while the double 0.5 is true because it is not zero.
    const BoolCase booleans[] = {
        { "4294967296", true }, { "18446744073709551616", true }, { repeated ("9", 1000), true },
        { "-1", true }, { "1", true }, { "0", false }, { "", false }, { "00", false },
        { "+1", true }, { " +0", false }, { "+-1", false },
        { " true ", true }, { "YES", true }, { "false", false }, { "no", false }, { "0.9", false },
        { 0, false }, { 2, true }, { 0.5, true }, { false, false }, { true, true }, { juce::var(), false },
    };
    for (const auto& c : booleans)
        EXPECT_EQ (varToBool (c.value), c.expected) << c.value.toString().substring (0, 40);

    // 2^32 + 8 would wrap to 8, and -4294967295 in the next line would wrap to 1.
    EXPECT_EQ (varToInt ("4294967304"), std::numeric_limits<int>::max());
    EXPECT_EQ (varToInt ("-4294967295"), std::numeric_limits<int>::min());
    // Casting a double outside the int range, or a NaN, is undefined in C++, so the conversion
    // must settle these cases before any cast.
    EXPECT_EQ (varToInt (1.0e300), std::numeric_limits<int>::max());
    EXPECT_EQ (varToInt (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (varToInt (" 8"), 8);
    EXPECT_EQ (varToInt ("+8"), 8);
    EXPECT_EQ (varToInt (7), 7);

    EXPECT_EQ (varToDouble ("1e999999999999"), infinity);
    EXPECT_EQ (varToDouble ("0.25"), 0.25);
    EXPECT_EQ (varToDouble (0.5), 0.5);
    EXPECT_EQ (varToDouble (3), 3.0);
    EXPECT_EQ (varToDouble (true), 1.0);
}
} // namespace
