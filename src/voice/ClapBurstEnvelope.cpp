/*
 * Computes the level of a clap as the sum of four delayed copies of one burst shape. The spread is
 * turned into delays and amplitude factors once, and the value function then only adds up the four
 * bursts for a given time. Soft and tight shapes share the delays and differ in their times, curve
 * and amplitudes.
 */
#include "voice/ClapBurstEnvelope.h"

#include <algorithm>
#include <cmath>

namespace tamzo::clap
{
namespace
{
struct BurstShape
{
    float attackMs;
    float fallMs;
    float exponent;
    float burstAmplitudes[4];
};

constexpr BurstShape softShape { 2.9f, 34.0f, 1.08f, { 0.86f, 0.78f, 0.64f, 0.46f } };
constexpr BurstShape tightShape { 0.85f, 9.5f, 2.35f, { 1.0f, 0.78f, 0.56f, 0.32f } };

float burst (const BurstShape& shape, float u) noexcept
{
    // Before its delay has passed, and after its fall, a burst adds nothing.
    if (u < 0.0f || u > shape.attackMs + shape.fallMs)
        return 0.0f;

    if (u <= shape.attackMs)
        return std::clamp (u / shape.attackMs, 0.0f, 1.0f);

    // An exponent above 1 makes the fall steep at first: halfway down, the tight shape is at about
    // 0.2.
    return std::pow (std::max (0.0f, 1.0f - (u - shape.attackMs) / shape.fallMs), shape.exponent);
}
} // namespace

PreparedBurstEnvelope prepareBurstEnvelope (float spread) noexcept
{
    // A spread that is not a number counts as 0, like any other out-of-range value.
    const auto s = spread > 0.0f ? std::min (spread, 1.0f) : 0.0f;

    PreparedBurstEnvelope prepared;
    prepared.spread = s;
    prepared.offset1 = 0.0f;

    // Both branches meet at a spread of 0.25 with delays of 7, 14 and 23 ms, so there is no jump;
    // full spread gives 12, 24 and 38 ms.
    if (s <= 0.25f)
    {
        prepared.offset2Ms = 5.0f + 8.0f * s;
        prepared.offset3Ms = 10.0f + 16.0f * s;
        prepared.offset4Ms = 15.0f + 32.0f * s;
    }
    else
    {
        const auto l = (s - 0.25f) / 0.75f;
        prepared.offset2Ms = 7.0f + 5.0f * l;
        prepared.offset3Ms = 14.0f + 10.0f * l;
        prepared.offset4Ms = 23.0f + 15.0f * l;
    }

    prepared.factor3 = 1.0f - 0.06f * s;
    prepared.factor4 = 1.0f - 0.12f * s;
    return prepared;
}

float getPreparedBurstEnvelopeValue (float timeMs, bool soft, const PreparedBurstEnvelope& prepared) noexcept
{
    const auto& shape = soft ? softShape : tightShape;

    return shape.burstAmplitudes[0] * burst (shape, timeMs - prepared.offset1)
         + shape.burstAmplitudes[1] * burst (shape, timeMs - prepared.offset2Ms)
         + shape.burstAmplitudes[2] * prepared.factor3 * burst (shape, timeMs - prepared.offset3Ms)
         + shape.burstAmplitudes[3] * prepared.factor4 * burst (shape, timeMs - prepared.offset4Ms);
}
} // namespace tamzo::clap
