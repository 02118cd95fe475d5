/*
 * Turns control values into short display texts with a unit. Most of the functions clamp a 0 to 1
 * control value, map it to hertz, seconds, semitones, decibels or percent, and pass the result to
 * a shared number formatter. The two oscillators and the filter end in formatFrequencyValue, and
 * the envelope times in formatMillisecondsOrSeconds. Nothing is stored between calls.
 */
#include "ui/sound/SoundValueText.h"

#include "ui/sound/SoundMath.h"

#include <cmath>
#include <cstdio>

namespace tamzo::sound
{
namespace
{
juce::String printed (const char* format, double x)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, x);
    return text;
}

// Exactly one digit after the point; a value that rounds to zero carries no sign.
juce::String oneDecimal (double x)
{
    if (std::abs (x) < 0.05)
        x = 0.0;
    return printed ("%.1f", x);
}

// At most six significant digits, no trailing zeros.
juce::String generalForm (double x) { return printed ("%.6g", x); }

// Semitone counts: whole when within a twentieth of a whole number, else one decimal.
juce::String semitones (double amount)
{
    // With 11.97 the nearest whole is 12, only 0.03 away, so the text is "12"; 11.9 is 0.1 away
    // and keeps its decimal.
    const int whole = roundHalfAway (amount);
    return std::abs (amount - whole) < 0.05 ? juce::String (whole) : oneDecimal (amount);
}

juce::String percent (float value) { return juce::String (roundHalfEven (clamp01 (value) * 100.0)) + "%"; }
} // namespace

juce::String formatFrequencyValue (float hertz)
{
    if (hertz < 1000.0f)
        return juce::String (roundHalfEven (hertz)) + " Hz";
    const double k = hertz / 1000.0;
    return (k < 10.0 ? oneDecimal (k) : generalForm (k)) + " kHz";
}

juce::String formatMillisecondsOrSeconds (float seconds)
{
    const double s = seconds < 0.0f ? 0.0 : (double) seconds;
    const double ms = s * 1000.0;
    if (ms < 1000.0)
        return juce::String (roundHalfEven (ms)) + " ms";
    // Rounding to tenths comes before the choice of form: 9.96 s becomes 10.0 and prints as "10
    // s", where testing the raw value would give "10.0 s".
    const double t = roundHalfAway (s * 10.0) / 10.0;
    return (t < 10.0 ? oneDecimal (t) : generalForm (t)) + " s";
}

juce::String formatOsc1Frequency (float value)
{
    // Exponential sweep from 38 Hz at 0 to about 2200 Hz at 1; the middle, 0.5, gives "289 Hz".
    return formatFrequencyValue ((float) (38.0 * std::pow (57.894737, clamp01 (value))));
}

juce::String formatOsc2Frequency (float value)
{
    return formatFrequencyValue ((float) (32.0 * std::pow (93.75, clamp01 (value))));
}

juce::String formatFilterCutoff (float value)
{
    return formatFrequencyValue ((float) (80.0 * std::pow (150.0, clamp01 (value))));
}

juce::String formatEnvelopeAmount (float value)
{
    double amount = value < 0.0f ? -100.0 : (std::min (value, 1.0f) - 0.5) * 200.0;
    if (std::abs (amount) < 0.5)
        amount = 0.0;
    const int rounded = roundHalfEven (amount);
    // The sign is chosen from the rounded number, so a tiny positive amount shows "0%" and not
    // "+0%". A value of 0.75 gives "+50%".
    return (rounded > 0 ? "+" : "") + juce::String (rounded) + "%";
}

juce::String formatMasterPitch (float value)
{
    double pitch = value < 0.0f ? -12.0 : (std::min (value, 1.0f) - 0.5) * 24.0;
    if (std::abs (pitch) < 0.05)
        pitch = 0.0;
    return (pitch > 0.0 ? "+" : "") + semitones (pitch) + " st";
}

juce::String formatMasterVolume (float value)
{
    const float gain = clamp01 (value);
    // Catches zero before the logarithm, which would be minus infinity there. The limit is -80 dB;
    // a gain of 0.5 gives "-6.0 dB".
    if (gain <= 0.0001f)
        return "-inf dB";
    return oneDecimal (20.0 * std::log10 ((double) gain)) + " dB";
}

juce::String formatMasterPan (float value)
{
    const double position = 2.0 * value - 1.0;
    const int amount = std::abs (position) > 1.0 ? 100 : roundHalfEven (std::abs (position) * 100.0);
    // One percent either side of the middle still reads as centre; 0.25 gives position -0.5 and so
    // "L50".
    if (amount <= 1)
        return "C";
    return (position < 0.0 ? "L" : "R") + juce::String (amount);
}

juce::String formatEnvelopeLane (int view, int lane, float value)
{
    const double x = clamp01 (value);
    if (view == 0 || view == 1)
    {
        switch (lane)
        {
            // Squaring gives finer steps at the short end: half travel is 125 ms of a 500 ms
            // range.
            case 0: return formatMillisecondsOrSeconds ((float) (0.5 * x * x));
            case 1:
            case 3: return formatMillisecondsOrSeconds ((float) (2.0 * x * x));
            case 2: return percent (value);
            default: return {};
        }
    }
    if (view == 2)
    {
        switch (lane)
        {
            case 0: return semitones (x * 48.0) + " st";
            case 1: return formatMillisecondsOrSeconds ((float) (0.005 + 0.495 * std::pow (x, 1.75)));
            case 2: return percent (value);
            default: return {};
        }
    }
    return {};
}
} // namespace tamzo::sound
