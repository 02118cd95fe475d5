/*
 * Keeps a held level for each of two channels and turns it into a lit count and a clip flag. Each
 * update() lowers the level by the time since the last call, lifts it to the new peak, then
 * compares the results with the previous ones.
 */
#include "ui/editor/MeterBallistics.h"

#include <cmath>

namespace tamzo::ui
{
int MeterBallistics::litCountFor (float level)
{
    static constexpr float thresholds[] = { -48.0f, -42.0f, -36.0f, -30.0f, -24.0f, -18.0f, -15.0f,
                                            -12.0f, -9.0f,  -6.0f,  -4.0f,  -2.0f,  -0.5f };
    int count = 0;
    for (auto db : thresholds)
        if (std::pow (10.0f, db / 20.0f) <= level)
            ++count;
    return count;
}

bool MeterBallistics::update (float peakLeft, float peakRight, juce::int64 nowMs)
{
    // The first call has no earlier time to measure from, and a clock that steps back gives 0, so
    // neither lowers the level.
    const double dt = hasUpdated ? juce::jmax (0.0, (double) (nowMs - lastUpdateMs) / 1000.0) : 0.0;
    lastUpdateMs = nowMs;
    hasUpdated = true;

    bool changed = false;
    const float peaks[] = { juce::jmax (0.0f, peakLeft), juce::jmax (0.0f, peakRight) };
    for (size_t i = 0; i < 2; ++i)
    {
        auto& channel = channels[i];
        if (dt > 0.0 && channel.level > 0.0f)
        {
            // Full scale after 100 ms is 0 - 16 = -16 dB, a level of about 0.158, which reaches 6
            // thresholds.
            const double db = 20.0 * std::log10 ((double) channel.level) - fallDecibelsPerSecond * dt;
            channel.level = db < floorDecibels ? 0.0f : (float) std::pow (10.0, db / 20.0);
        }
        else if (channel.level < 0.0f)
        {
            channel.level = 0.0f;
        }
        channel.level = juce::jmax (channel.level, peaks[i]);
        if (peaks[i] >= 1.0f)
            channel.clipUntilMs = nowMs + clipHoldMs;

        const int lit = litCountFor (channel.level);
        const bool clip = channel.clipUntilMs > nowMs;
        changed |= lit != channel.lit || clip != channel.clip;
        channel.lit = lit;
        channel.clip = clip;
    }
    return changed;
}
} // namespace tamzo::ui
