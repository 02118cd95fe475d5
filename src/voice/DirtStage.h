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
} // namespace tamzo::dirt
