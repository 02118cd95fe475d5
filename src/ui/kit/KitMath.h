#pragma once

#include <cmath>
#include <limits>

namespace tamzo::ui
{
// Float equality of the widget kit: equal within one float epsilon of the larger magnitude, or closer
// than the smallest normal float; values that are not finite compare exactly. (JUCE's own
// approximatelyEqual uses other tolerances.)
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float difference = std::abs (a - b);
    return difference < std::numeric_limits<float>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}
} // namespace tamzo::ui
