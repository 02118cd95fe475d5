#pragma once

#include "voice/NoiseLoopTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Building blocks the voice's trigger and its render loop share.
namespace tamzo::voicedsp
{
// Settings are limited before use; a value that is not a number counts as the low end.
inline float unit (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
inline float limit (float x, float lo, float hi) noexcept { return x > lo ? (x < hi ? x : hi) : lo; }

// Signals are limited without touching non-finite values, so they pass through to the
// processor, which clears them from the mixed block.
inline float clampSignal (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }

inline bool isTextureType (int type) noexcept { return type == 0 || type == 1 || (type >= 5 && type <= 7); }
inline bool isMetalType (int type) noexcept { return type == 2 || type == 3 || type == 4 || type == 8; }
inline bool isCymbalType (int type) noexcept { return type == 2 || type == 3 || type == 8; }

// Row of a per-type table; the last row serves any other type.
template <typename Row, size_t size>
const Row& rowFor (const Row (&table)[size], int type) noexcept
{
    return table[type >= 0 && type < (int) size - 1 ? (size_t) type : size - 1];
}

// The noise FM: the snare's is brighter and deeper than the kick's and toms'.
struct NoiseFmConstants
{
    float decaySlope;          // seconds of decay per unit of amount, plus 35 ms
    float bandCentreHz, bandCentreSlope, bandQ;
    float exponent;
    float smoothingSlope;
    float readSpeedSlope, readSpeedOffset;
    float phaseOffsetScale, phaseOffsetLimit;
    float frequencySlope, frequencyOffset, frequencyLimit;
    float crossScale, crossLimit;
    float crossGain1, crossGain2;
    float frequencyShare2;
};

inline constexpr NoiseFmConstants snareNoiseFm { 0.265f, 1500.0f, 5000.0f, 1.25f, 1.45f, 0.34f, 17.2f, 1.3f, 0.30f, 0.32f, 3.2f, 1350.0f, 4200.0f, 1.7f, 2.0f, 0.42f, 0.28f, 0.58f };
inline constexpr NoiseFmConstants otherNoiseFm { 0.185f, 650.0f, 2950.0f, 1.05f, 1.32f, 0.22f, 9.2f, 0.8f, 0.16f, 0.18f, 1.15f, 320.0f, 1600.0f, 0.65f, 0.8f, 0.18f, 0.12f, 0.34f };

// One design of the cymbal chain. The hats' designs follow the tone ratio and are
// limited; the crash's are fixed.
struct MetalFilterRow
{
    int mode;
    float hz;
    float lowestHz, highestHz;
    float q;
};

struct CymbalConstants
{
    MetalFilterRow filters[5];
    float envelope0Seconds, envelope1Seconds, envelope2Seconds, envelope3Seconds;
    float noiseBandGain;
    float saturationDrive;
    float oscWeightSlope, oscWeightOffset;
    float squareDrive;
    float squareWeight;
};

inline constexpr float noLimit = 1.0e9f;

// Closed hat, open hat, crash.
inline constexpr CymbalConstants cymbalConstants[] = {
    { { { 1, 5200.0f, 1800.0f, 11000.0f, 0.72f }, { 0, 11800.0f, 5200.0f, 11800.0f, 0.7f },  { 2, 5600.0f, 2200.0f, 9500.0f, 1.05f },
        { 0, 4300.0f, 1800.0f, 9000.0f, 0.72f },  { 0, 7800.0f, 2800.0f, 10400.0f, 0.74f } },
      0.008f, 0.05f, 0.08f, 0.0725f, 0.24f, 1.10f, 0.78f, 0.14f, 1.108f, 0.10f },
    { { { 1, 4300.0f, 1600.0f, 10200.0f, 0.72f }, { 0, 11100.0f, 5000.0f, 11100.0f, 0.72f }, { 2, 5000.0f, 2000.0f, 9000.0f, 0.92f },
        { 0, 5000.0f, 1800.0f, 9000.0f, 0.7f },   { 0, 7300.0f, 2600.0f, 10000.0f, 0.72f } },
      0.012f, 0.115f, 0.23f, 0.16675f, 0.21f, 1.16f, 0.78f, 0.14f, 1.108f, 0.10f },
    { { { 1, 3400.0f, 0.0f, noLimit, 0.7f },      { 0, 9800.0f, 0.0f, noLimit, 0.72f },      { 2, 4100.0f, 0.0f, noLimit, 0.82f },
        { 0, 4700.0f, 0.0f, noLimit, 0.68f },     { 0, 6700.0f, 0.0f, noLimit, 0.7f } },
      0.016f, 0.28f, 0.62f, 0.406f, 0.18f, 1.26f, 0.72f, 0.10f, 1.118f, 0.18f },
};

inline const CymbalConstants& cymbalConstantsFor (int type) noexcept
{
    return cymbalConstants[type == 2 ? 0 : (type == 3 ? 1 : 2)];
}

// The three designs every filter of the voice uses: 0 low-pass, 1 high-pass,
// 2 band-pass, anything else low-pass. The designs only make sense below half the
// sample rate; at rates so low that a cutoff reaches it, the cutoff is held just
// under it so the filter stays stable instead of blowing up.
juce::IIRCoefficients makeCoefficients (int mode, double sampleRate, double cutoffHz, double q) noexcept;
} // namespace tamzo::voicedsp
