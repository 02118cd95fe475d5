#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tamzo::ui
{
// The output meter's ballistics, fed with the block peaks the editor timer takes from the processor:
// the held level falls 160 dB per second of wall-clock time, a peak of full scale lights the clip
// square for 500 ms, and the lit count is how many of the thresholds the held level reaches.
class MeterBallistics
{
public:
    struct Channel
    {
        float level = 0.0f;
        juce::int64 clipUntilMs = 0;
        int lit = 0;
        bool clip = false;
    };

    // Takes one tick's peaks at wall-clock time nowMs; true when a lit count or a clip flag changed.
    bool update (float peakLeft, float peakRight, juce::int64 nowMs);

    const Channel& left() const { return channels[0]; }
    const Channel& right() const { return channels[1]; }

    static int litCountFor (float level);

    // Nothing left to fall: both levels at 0 and both clip squares dark. Only a new peak changes it.
    bool isAtRest() const
    {
        return channels[0].level <= 0.0f && channels[1].level <= 0.0f && ! channels[0].clip && ! channels[1].clip;
    }

    static constexpr float fallDecibelsPerSecond = 160.0f;
    static constexpr float floorDecibels = -48.0f;
    static constexpr int clipHoldMs = 500;

private:
    std::array<Channel, 2> channels;
    juce::int64 lastUpdateMs = 0;
    bool hasUpdated = false;
};
} // namespace tamzo::ui
