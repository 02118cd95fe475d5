#pragma once

namespace tamzo::clap
{
// A clap is four short bursts; their spacing follows the clap spread. The offsets
// and the later bursts' amplitude factors depend only on the spread, so a loop that
// needs both burst shapes every sample computes them once.
struct PreparedBurstEnvelope
{
    float spread = 0.0f;
    float offset1 = 0.0f;
    float offset2Ms = 5.0f;
    float offset3Ms = 10.0f;
    float offset4Ms = 15.0f;
    float factor3 = 1.0f;
    float factor4 = 1.0f;
};

PreparedBurstEnvelope prepareBurstEnvelope (float spread) noexcept;

// The burst envelope timeMs milliseconds after the hit; soft = true for the soft
// shape, false for the tight one. Bursts overlap, so the sum can exceed 1.
float getPreparedBurstEnvelopeValue (float timeMs, bool soft, const PreparedBurstEnvelope& prepared) noexcept;
} // namespace tamzo::clap
