/*
 * Checks the functions that turn a control's value into the text shown for it. A table row names a
 * formatter, or an envelope view and lane, with the value to feed in and the exact text expected,
 * and one loop per table runs the rows.
 */
#include "ui/sound/SoundValueText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tamzo::sound;

TEST (SoundValueText, TheExamplesReadAsMusiciansWriteThem)
{
    struct Case
    {
        const char* what;
        std::function<juce::String (float)> format;
        float value;
        const char* text;
    };
    // The unit is chosen before rounding: 999.6 is under 1000, so it reads 1000 Hz and not 1.0
    // kHz, and 0.9996 s reads 1000 ms. Pitch is (value - 0.5) * 24 semitones, held to 12 either
    // way; pan and envelope amount are (value - 0.5) * 200. Pan 0.507 gives 1.4 and still reads C,
    // while 0.51 gives 2 and R2; amount 0.503 gives 0.6 and rounds to +1%. Volume is 20 * log10
    // (value), so 0.0002 gives -73.98 dB.
    const Case cases[] = {
        { "frequency", formatFrequencyValue, 80.0f, "80 Hz" },
        { "frequency rounds after the unit", formatFrequencyValue, 999.6f, "1000 Hz" },
        { "frequency", formatFrequencyValue, 1000.0f, "1.0 kHz" },
        { "frequency", formatFrequencyValue, 9999.0f, "10.0 kHz" },
        { "frequency", formatFrequencyValue, 12000.0f, "12 kHz" },
        { "frequency", formatFrequencyValue, 10234.6f, "10.2346 kHz" },
        { "time", formatMillisecondsOrSeconds, -1.0f, "0 ms" },
        { "time", formatMillisecondsOrSeconds, 0.125f, "125 ms" },
        { "time", formatMillisecondsOrSeconds, 0.9996f, "1000 ms" },
        { "time", formatMillisecondsOrSeconds, 1.04f, "1.0 s" },
        { "time halves away", formatMillisecondsOrSeconds, 1.25f, "1.3 s" },
        { "time", formatMillisecondsOrSeconds, 12.3f, "12.3 s" },
        { "cutoff", formatFilterCutoff, 0.5f, "980 Hz" },
        { "osc 1", formatOsc1Frequency, 1.0f, "2.2 kHz" },
        { "osc 1", formatOsc1Frequency, 0.0f, "38 Hz" },
        { "osc 2", formatOsc2Frequency, 0.5f, "310 Hz" },
        { "volume", formatMasterVolume, 0.0f, "-inf dB" },
        { "volume", formatMasterVolume, 0.0002f, "-74.0 dB" },
        { "volume", formatMasterVolume, 1.0f, "0.0 dB" },
        { "volume", formatMasterVolume, 0.5f, "-6.0 dB" },
        { "pitch", formatMasterPitch, 0.5f, "0 st" },
        { "pitch", formatMasterPitch, 0.501f, "0 st" },
        { "pitch", formatMasterPitch, 1.0f, "+12 st" },
        { "pitch", formatMasterPitch, 0.0f, "-12 st" },
        { "pitch", formatMasterPitch, -3.0f, "-12 st" },
        { "pitch", formatMasterPitch, 0.5f - 2.5f / 24.0f, "-2.5 st" },
        { "pan", formatMasterPan, 0.5f, "C" },
        { "pan", formatMasterPan, 0.507f, "C" },
        { "pan", formatMasterPan, 0.51f, "R2" },
        { "pan", formatMasterPan, 0.0f, "L100" },
        { "pan", formatMasterPan, 1.5f, "R100" },
        { "envelope amount", formatEnvelopeAmount, 0.5f, "0%" },
        { "envelope amount", formatEnvelopeAmount, 0.502f, "0%" },
        { "envelope amount", formatEnvelopeAmount, 0.503f, "+1%" },
        { "envelope amount", formatEnvelopeAmount, -1.0f, "-100%" },
        { "envelope amount", formatEnvelopeAmount, 1.0f, "+100%" },
    };
    for (auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.what << " of " << c.value;
}

TEST (SoundValueText, EnvelopeLanesFollowTheView)
{
    struct Case
    {
        int view, lane;
        float value;
        const char* text;
    };
    // Halves do not round up in the percent lanes: 12.5 reads 12% and 62.5 reads 62%. Lane 0 of
    // view 2 is value * 48, so 0.51 gives 24.48 and reads 24.5 st. A lane or view without a text
    // gives an empty string.
    const Case cases[] = {
        { 0, 0, 1.0f, "500 ms" }, { 1, 1, 1.0f, "2.0 s" },  { 0, 2, 0.125f, "12%" }, { 0, 2, 0.625f, "62%" },
        { 1, 3, 0.5f, "500 ms" }, { 0, 4, 0.5f, "" },       { 2, 0, 0.5f, "24 st" }, { 2, 0, 1.0f, "48 st" },
        { 2, 0, 0.51f, "24.5 st" }, { 2, 1, 0.0f, "5 ms" }, { 2, 1, 1.0f, "500 ms" }, { 2, 2, 0.125f, "12%" },
        { 2, 3, 0.7f, "" },       { 3, 0, 0.5f, "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (formatEnvelopeLane (c.view, c.lane, c.value), c.text) << c.view << " " << c.lane << " " << c.value;
}
