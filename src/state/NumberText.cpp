#include "state/NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace tamzo::state
{
namespace
{
// The framework hands the C library at most this many significant digits (one more than a double
// needs, for the rounding), dropping the rest without rounding; so do we, to give its value.
constexpr int maxSignificantDigits = 18;

// Beyond this an exponent's size no longer matters: the value is infinite or zero either way.
// Far below the point where the sum with the digits' own exponent could overflow.
constexpr std::int64_t exponentCeiling = std::int64_t { 1 } << 40;

constexpr int lowestExponent = std::numeric_limits<double>::min_exponent10 - 1;
constexpr int highestExponent = std::numeric_limits<double>::max_exponent10 + 1;

template <typename Int>
Int readInteger (const juce::String& text) noexcept
{
    using Unsigned = std::make_unsigned_t<Int>;
    constexpr auto largest = (Unsigned) std::numeric_limits<Int>::max();

    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;

    // One beyond the largest positive value is the most negative one.
    const auto limit = negative ? largest + 1 : largest;
    Unsigned magnitude = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = (Unsigned) (c - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }

    if (! negative)
        return (Int) magnitude;
    return magnitude == largest + 1 ? std::numeric_limits<Int>::min() : (Int) -(Int) magnitude;
}

// Three digits, as the framework writes an exponent (the value is below 1000 here).
char* writeExponentDigits (int exponent, char* destination) noexcept
{
    *destination++ = (char) ('0' + exponent / 100);
    *destination++ = (char) ('0' + exponent / 10 % 10);
    *destination++ = (char) ('0' + exponent % 10);
    return destination;
}

double parseInCLocale (const char* text) noexcept
{
    static const auto cLocale = ::newlocale (LC_ALL_MASK, "C", nullptr);
    return ::strtod_l (text, nullptr, cLocale);
}
} // namespace

double readDouble (juce::String::CharPointerType& text) noexcept
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    // A sign, the significant digits, a point, 'e', the exponent's sign and three digits, a zero.
    char buffer[1 + maxSignificantDigits + 1 + 2 + 3 + 1] = {};
    auto* write = buffer;

    const auto endOfWhitespace = text.findEndOfWhitespace();
    text = endOfWhitespace;

    bool negative = false;
    auto c = *text;
    if (c == '-' || c == '+')
    {
        negative = c == '-';
        if (negative)
            *write++ = '-';
        c = *++text;
    }

    if (c == 'n' || c == 'N' || c == 'i' || c == 'I')
    {
        const bool isNan = c == 'n' || c == 'N';
        const auto matches = [] (juce::juce_wchar found, char wanted)
        { return found == (juce::juce_wchar) wanted || found == (juce::juce_wchar) (wanted - 'a' + 'A'); };

        if (matches (text[1], isNan ? 'a' : 'n') && matches (text[2], isNan ? 'n' : 'f'))
        {
            text += 3;
            if (isNan)
                return std::numeric_limits<double>::quiet_NaN();
            return negative ? -infinity : infinity;
        }

        text = endOfWhitespace;
        return 0.0;
    }

    // Leading zeros of the whole part are dropped, but not those after the point, which count as
    // significant digits: the framework's quirk, kept so that every value stays what it was.
    int significantDigits = 0;
    std::int64_t droppedWholeDigits = 0;
    bool pointFound = false, leadingZeros = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = (char) (text.getAndAdvance() - '0');

            if (pointFound)
            {
                if (significantDigits >= maxSignificantDigits)
                    continue;
            }
            else
            {
                if (significantDigits >= maxSignificantDigits)
                {
                    ++droppedWholeDigits;
                    continue;
                }

                if (significantDigits == 0 && digit == 0)
                {
                    leadingZeros = true;
                    continue;
                }
            }

            *write++ = (char) ('0' + digit);
            ++significantDigits;
        }
        else if (! pointFound && *text == '.')
        {
            ++text;
            *write++ = '.';
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significantDigits == 0)
    {
        text = endOfWhitespace;
        return 0.0;
    }

    std::int64_t exponent = droppedWholeDigits;
    bool exponentWritten = false;

    if (*text == 'e' || *text == 'E')
    {
        const auto startOfExponent = text;
        bool exponentNegative = false;

        const auto sign = *++text;
        if (sign == '-' || sign == '+')
        {
            exponentNegative = sign == '-';
            ++text;
        }

        const auto startOfDigits = text;
        std::int64_t written = 0;
        while (text.isDigit())
            written = std::min (exponentCeiling, written * 10 + (text.getAndAdvance() - '0'));

        // An 'e' without digits is not part of the number; it still reads as a zero exponent.
        if (text == startOfDigits)
            text = startOfExponent;

        exponent += exponentNegative ? -written : written;
        exponentWritten = true;
    }

    if (exponent < lowestExponent)
        return negative ? -0.0 : 0.0;
    if (exponent > highestExponent)
        return negative ? -infinity : infinity;

    if (exponentWritten || exponent > 0)
    {
        *write++ = 'e';
        if (exponent < 0)
        {
            *write++ = '-';
            exponent = -exponent;
        }
        writeExponentDigits ((int) exponent, write);
    }

    return parseInCLocale (buffer);
}

double textToDouble (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    return readDouble (p);
}

int textToInt (const juce::String& text) noexcept { return readInteger<int> (text); }
juce::int64 textToInt64 (const juce::String& text) noexcept { return readInteger<juce::int64> (text); }

double varToDouble (const juce::var& value) noexcept
{
    return value.isString() ? textToDouble (value.toString()) : (double) value;
}

int varToInt (const juce::var& value) noexcept
{
    if (value.isDouble())
    {
        const auto d = (double) value;
        if (std::isnan (d))
            return 0;
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), d);
    }

    if (value.isString())
        return textToInt (value.toString());

    return (int) value;
}

bool varToBool (const juce::var& value) noexcept
{
    if (! value.isString())
        return (bool) value;

    const auto text = value.toString();
    if (textToInt64 (text) != 0)
        return true;
    const auto word = text.trim();
    return word.equalsIgnoreCase ("true") || word.equalsIgnoreCase ("yes");
}
} // namespace tamzo::state
