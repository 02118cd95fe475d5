#pragma once

namespace tamzo::dirt
{
// The shaping stages a voice runs at its dirt point. Crush runs in every topology;
// the topology adds fuzz, drive or both after it.
enum class Path : int
{
    none = 0,
    fuzz = 1,
    drive = 2,
    fuzzDrive = 3,
    lightFuzzDrive = 4
};

// The fuzz amount as the ear wants it: fast through the first fifth, gentler above.
// Straight lines between breakpoints; the amount is limited to 0..1.
float fuzzResponse (float amount) noexcept;
} // namespace tamzo::dirt
