#pragma once

#include <cmath>

// The two roundings the sound panel's numbers are specified with.
namespace tamzo::sound
{
// Nearest integer, halves to even (2.5 gives 2, 3.5 gives 4).
inline int roundHalfEven (double x) noexcept { return (int) std::nearbyint (x); }

// Nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3).
inline int roundHalfAway (double x) noexcept { return (int) std::lround (x); }

inline float clamp01 (float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
} // namespace tamzo::sound
