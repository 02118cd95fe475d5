#pragma once

#include "voice/VoiceDsp.h"

#include <cmath>

// The functions a voice's render loop computes per sample, as one policy: the loop is written
// once and compiled with the policy it is given.
namespace tamzo::voicemath
{
// The standard library's functions and JUCE's filter designs, exactly.
struct Exact
{
    static float tanh (float x) noexcept { return std::tanh (x); }

    // x to the power e for a level x above 0.
    static float levelPower (float x, float e) noexcept { return std::pow (x, e); }

    static float sinTurns (float turns) noexcept { return std::sin (juce::MathConstants<float>::twoPi * turns); }

    static float exp (float x) noexcept { return std::exp (x); }

    static juce::IIRCoefficients design (int mode, double sampleRate, double cutoffHz, double q) noexcept
    {
        return voicedsp::makeCoefficients (mode, sampleRate, cutoffHz, q);
    }
};
} // namespace tamzo::voicemath
