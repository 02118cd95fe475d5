/*
 * Maps a fuzz setting to its response by finding the segment it falls in and interpolating between
 * the segment's ends.
 */
#include "voice/DirtStage.h"

#include <iterator>

namespace tamzo::dirt
{
namespace
{
struct Breakpoint
{
    float amount;
    float response;
};

constexpr Breakpoint fuzzCurve[] = {
    { 0.0f, 0.0f }, { 0.1f, 0.1f }, { 0.2f, 0.33f }, { 0.3f, 0.42f },
    { 0.5f, 0.57f }, { 0.75f, 0.81f }, { 0.9f, 0.9f }, { 1.0f, 1.0f },
};
} // namespace

float fuzzResponse (float amount) noexcept
{
    // Written so that a NaN ends up as 0.
    const auto f = amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f;

    for (size_t i = 1; i < std::size (fuzzCurve); ++i)
    {
        const auto& lo = fuzzCurve[i - 1];
        const auto& hi = fuzzCurve[i];
        // For 0.15: 0.1 + 0.23 * 0.05 / 0.1 = 0.215.
        if (f <= hi.amount)
            return lo.response + (hi.response - lo.response) * (f - lo.amount) / (hi.amount - lo.amount);
    }

    return 1.0f;
}
} // namespace tamzo::dirt
