/*
 * Turns the model's numbers into two polylines and strokes them as a waveform. rebuildCachedPaths
 * does the shaping arithmetic and stores the result, and paint strokes what is stored. A new size
 * leads to a rebuild through resized, but the model is a plain public member, so whoever changes
 * it must call rebuildCachedPaths and then repaint. Noise comes from a hash of the seed and the
 * point index instead of a random generator, which keeps the picture repeatable.
 */
#include "ui/kit/StylisedWaveformPreview.h"

#include <algorithm>
#include <cmath>

namespace
{
// A 32-bit integer hash to -1..1.
float hashNoise (std::uint32_t key)
{
    std::uint32_t u = key ^ 0x7fffffffu;
    u ^= u >> 13;
    u *= 1274126177u;
    // Folding the two halves gives 0 to 65535, so the result runs from 0 / 32767.5 - 1 = -1 to
    // 65535 / 32767.5 - 1 = 1.
    return (float) ((u & 0xffffu) ^ (u >> 16)) / 32767.5f - 1.0f;
}
} // namespace

void StylisedWaveformPreview::resized()
{
    rebuildCachedPaths();
}

void StylisedWaveformPreview::rebuildCachedPaths()
{
    mainPath.clear();
    shadowPath.clear();
    pointCount = 0;

    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 5.0f || h < 5.0f)
        return;
    const float wi = std::max (w - 6.0f, 0.0f), hi = std::max (h - 6.0f, 0.0f);
    if (wi <= 3.0f || hi <= 3.0f)
        return;

    const auto& m = model;
    // About one point per pixel, held between 24 and 96: a width of 60 gives wi = 54 and 54
    // points, a width of 206 gives 200, cut to 96. The lower bound also keeps n - 1 above zero
    // where t is computed.
    int n = (int) std::nearbyint (wi);
    n = std::min (n, 96);
    if (n < 25)
        n = 24;

    const float twoPi = 6.2831853f;
    const float p = m.pitch < 0.0f ? 0.62f : std::min (m.pitch, 1.0f) * 1.3f + 0.62f;
    const float yc = 3.0f + 0.5f * hi, a = 0.43f * hi;
    const float c = m.filterMode == 1 ? 1.0f - m.filterCutoff : m.filterCutoff;
    const float b = std::clamp (c * 0.52f + m.filterResonance * 0.34f + std::abs (m.filterEnvAmount - 0.5f) * 0.28f, 0.0f, 1.0f);
    const float cycles = (0.86f + 0.32f * b) * p
                         * (3.2f + 0.7f * (float) (m.drumIndex % 4) + 5.2f * m.body + 3.8f * m.overtone);
    const float v = m.decay * 0.84f + (1.0f - c) * 0.16f;
    // The fade rate runs from -7 at v = 0 to -(7 - 5.75) = -1.25 at v = 1, so a longer decay
    // leaves more of the curve standing at the right edge.
    const float e = v < 0.0f ? -7.0f : -(7.0f - 5.75f * std::min (v, 1.0f));
    const float k = m.transient * 24.0f + 18.0f;
    const float phi = (float) (m.seed & 255u) / 255.0f * twoPi;

    float gain = 1.0f;
    int hold = 3;
    if (m.noiseType == 1) { gain = 0.72f; hold = 5; }
    else if (m.noiseType == 2) { gain = 1.18f; hold = 2; }

    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / (float) (n - 1);
        const float x = 3.0f + t * wi;
        const float env = std::exp (e * t);
        const float s1 = std::sin (twoPi * cycles * t + phi);
        const float s2 = m.overtone * std::sin (twoPi * (t * (2.7f * cycles + 3.0f) + m.sweep * t * t) + 0.37f * phi);
        const float nP = hashNoise (m.seed ^ ((std::uint32_t) i * 374761393u));
        // Integer division lets neighbours share a value: with hold = 3, points 0 to 2 use key 0
        // and points 3 to 5 use key 1, a coarser grain than nP.
        const float nH = hashNoise (m.seed ^ ((std::uint32_t) (i / hold) * 374761393u));
        const float click = (m.transient * 0.82f + 0.18f) * std::exp (-k * t);
        auto bump = [t] (float centre, float width) { const float d = (t - centre) * width; return std::exp (-(d * d)); };
        const float bursts = m.clap * (bump (0.08f, 38.0f) + 0.82f * bump (0.18f, 34.0f) + 0.58f * bump (0.30f, 30.0f));
        const float ring = 0.1f * b * m.filterResonance
                           * std::sin (twoPi * (m.filterResonance * 2.2f + 1.6f) * cycles * t + 0.61f * phi);
        const float noiseTerm = (m.filterResonance * 0.4f + 0.88f) * (c * 0.68f + 0.52f) * gain * m.noise * (0.48f * nP + 0.2f * nH);

        float y = (s1 * (0.62f * m.body + 0.28f) + 0.36f * s2 + noiseTerm + ring) * env + click * env + bursts;
        if (m.filterMode == 2)
            y *= m.filterResonance * 0.32f + 0.84f;
        else if (m.filterMode == 1)
            y -= 0.13f * (1.0f - m.filterCutoff) * env;
        if (m.drive > 0.02f)
        {
            const float kd = m.drive * 4.5f + 1.0f;
            // Dividing by tanh (kd) brings an input of 1 back to 1, so drive flattens the peaks
            // without lowering them.
            y = std::tanh (y * kd) / std::tanh (kd);
        }
        y = std::clamp (y + nP * m.drive * 0.035f, -1.0f, 1.0f);

        const float py = yc - y * a;
        if (i == 0)
        {
            mainPath.startNewSubPath (x, py);
            shadowPath.startNewSubPath (x, py + 0.8f);
        }
        else
        {
            mainPath.lineTo (x, py);
            shadowPath.lineTo (x, py + 0.8f);
        }
    }
    pointCount = n;
}

void StylisedWaveformPreview::paint (juce::Graphics& g)
{
    const juce::Colour colour (0xff639595);
    auto stroke = [&] (const juce::Path& path, float width, juce::uint8 alpha)
    {
        if (path.isEmpty())
            return;
        g.setColour (colour.withAlpha (alpha));
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    stroke (shadowPath, 2.4f, 0x1c);
    stroke (mainPath, 1.8f, 0x33);
    stroke (mainPath, 1.1f, 0xeb);
}
