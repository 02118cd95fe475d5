/*
 * Builds a prepared drum voice, renders one hit offline and measures the resulting samples. A test
 * usually passes a voice from makePreparedVoice to renderHit, then hands one channel of the
 * StereoRender to the level or spectrum helpers. The measuring functions share no state: they read
 * plain sample vectors and return numbers. The frequency helpers both go through
 * magnitudeSpectrum, so its window and power-of-two size rule apply to them too.
 */
#pragma once

#include "voice/DrumSynthVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace tamzo::test
{
// Voices carry two 32768-sample tables, so tests keep them on the heap.
inline std::unique_ptr<DrumSynthVoice> makePreparedVoice (int voiceType, double sampleRate = 44100.0, juce::int64 seed = 1234)
{
    auto voice = std::make_unique<DrumSynthVoice>();
    voice->setRandomSeed (seed);
    voice->prepare (sampleRate, voiceType);
    return voice;
}

struct StereoRender
{
    std::vector<float> left, right;
    int endSample = -1; // first sample after which the voice was inactive, -1 if it still sounds
};

// Triggers the voice with its default settings (or the given ones) and renders up to
// maxSeconds in blocks, recording where it ended.
inline StereoRender renderHit (DrumSynthVoice& voice,
                               const DrumVoiceState& settings,
                               int voiceType,
                               double maxSeconds,
                               float velocity = 1.0f,
                               float pitch = 0.5f,
                               int blockSize = 256,
                               KitDynamicState dynamics = {})
{
    // The length depends on the voice's own rate, so the voice must have been prepared first; 0.5
    // s at 44100 Hz gives 22050 samples.
    const auto total = (int) std::ceil (maxSeconds * voice.sampleRate);
    juce::AudioBuffer<float> buffer (2, total);
    // JUCE leaves a new buffer's samples uninitialised. Without this, the part after an early end
    // would hold garbage, because the full length is copied out below.
    buffer.clear();

    voice.trigger (settings, dynamics, voiceType, velocity, pitch, {}, 0.0);

    StereoRender result;
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block shrinks to fit: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232.
        const auto n = std::min (blockSize, total - start);
        voice.render (buffer, start, n);
        if (! voice.active)
        {
            // This is the end of the block in which the voice stopped, so its precision is one
            // block: a stop at sample 300 with blocks of 256 reports 512.
            result.endSample = start + n;
            break;
        }
    }

    result.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + total);
    result.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + total);
    return result;
}

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    const auto end = std::min (to, x.size());
    float peak = 0.0f;
    // Clamping the start as well makes a range beyond the data empty, which gives 0.
    for (auto i = std::min (from, end); i < end; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline double energyOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    const auto end = std::min (to, x.size());
    double sum = 0.0;
    for (auto i = std::min (from, end); i < end; ++i)
        sum += (double) x[i] * (double) x[i];
    return sum;
}

inline double rmsOf (const std::vector<float>& x, size_t from, size_t to)
{
    to = std::min (to, x.size());
    // The comparison comes before the subtraction because size_t would wrap if from lay beyond the
    // clamped end; an empty range gives 0.
    return to > from ? std::sqrt (energyOf (x, from, to) / (double) (to - from)) : 0.0;
}

// Magnitude spectrum of x[from .. from + size) (size a power of two), Hann windowed.
inline std::vector<double> magnitudeSpectrum (const std::vector<float>& x, size_t from, size_t size)
{
    std::vector<std::complex<double>> a (size);
    for (size_t i = 0; i < size; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) size);
        // Positions past the end of the signal count as zero, so a short last frame is padded.
        a[i] = from + i < x.size() ? w * x[from + i] : 0.0;
    }

    // Reorders the input by bit-reversed index, with j tracking the reverse of i. For size 8, i =
    // 1 gives j = 4 and i = 3 gives j = 6; the i < j test stops a pair from being swapped back.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    // Merges transforms of length len / 2 into length len, in place: size 8 takes passes of 2, 4
    // and 8.
    for (size_t len = 2; len <= size; len <<= 1)
    {
        const auto angle = -2.0 * juce::MathConstants<double>::pi / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < size; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }

    // Real input mirrors its upper half, so half the bins suffice. Magnitudes are unscaled: a unit
    // sine centred on a bin reads about size / 4.
    std::vector<double> magnitudes (size / 2);
    for (size_t i = 0; i < size / 2; ++i)
        magnitudes[i] = std::abs (a[i]);
    return magnitudes;
}

// Share of the energy of a whole hit above splitHz, from one spectrum per 4096-sample frame.
inline double energyShareAbove (const std::vector<float>& x, double sampleRate, double splitHz)
{
    constexpr size_t frame = 4096;
    double above = 0.0, total = 0.0;
    for (size_t from = 0; from < x.size(); from += frame)
    {
        const auto spectrum = magnitudeSpectrum (x, from, frame);
        // Bin 0 is skipped to leave out DC. At 44100 Hz the bins lie about 10.77 Hz apart, so a
        // 1000 Hz split starts counting at bin 93.
        for (size_t bin = 1; bin < spectrum.size(); ++bin)
        {
            const auto e = spectrum[bin] * spectrum[bin];
            total += e;
            if ((double) bin * sampleRate / (double) frame >= splitHz)
                above += e;
        }
    }
    return total > 0.0 ? above / total : 0.0;
}

// Frequency of the strongest bin, refined by parabolic interpolation.
inline double peakFrequency (const std::vector<float>& x, size_t from, size_t size, double sampleRate)
{
    const auto spectrum = magnitudeSpectrum (x, from, size);
    // The search stays off both end bins, so the neighbours read below exist.
    size_t best = 1;
    for (size_t bin = 2; bin + 1 < spectrum.size(); ++bin)
        if (spectrum[bin] > spectrum[best])
            best = bin;

    // The tiny offset keeps the logarithm finite for an empty bin.
    const auto l = std::log (spectrum[best - 1] + 1e-30), c = std::log (spectrum[best] + 1e-30), r = std::log (spectrum[best + 1] + 1e-30);
    const auto denominator = l - 2.0 * c + r;
    // Finds the parabola's vertex in bins relative to best: logs of -1, 0 and -0.5 give about
    // +0.17, towards the louder neighbour. A flat top would divide by zero, so it gets no offset.
    const auto offset = denominator != 0.0 ? 0.5 * (l - r) / denominator : 0.0;
    return ((double) best + offset) * sampleRate / (double) size;
}
} // namespace tamzo::test
