#pragma once

#include <algorithm>

// Which bar the grid shows and where each lane's playhead stands on it, from the processor's displayed
// step. Shared by the grid's painting and the panel's animation so both agree on every column.
namespace tamzo::ui::sequencer
{
// Steps of the whole loop as the grid pages it: one bar of at most 28 steps, doubled for two bars.
inline int loopStepsFor (int stepsPerBar, int patternBars) noexcept
{
    return std::clamp (stepsPerBar, 1, 28) * (patternBars >= 2 ? 2 : 1);
}

inline int displayedBarFor (int step, int stepsPerBar, int patternBars) noexcept
{
    const auto total = loopStepsFor (stepsPerBar, patternBars);
    const auto position = ((step % total) + total) % total;
    return std::clamp (position / std::max (stepsPerBar, 1), 0, patternBars >= 2 ? 1 : 0);
}

// The lane's playhead column on the shown bar, or -1 when its own step lies in the other bar.
inline int playheadColumnFor (int step, int stepsPerBar, int patternBars, int activeLength, int bar) noexcept
{
    const auto laneLength = std::clamp (activeLength, 1, loopStepsFor (stepsPerBar, patternBars));
    const auto laneStep = step % laneLength;
    const auto pageOffset = bar >= 1 ? std::max (stepsPerBar, 1) : 0;
    return (laneStep >= pageOffset && laneStep < pageOffset + stepsPerBar) ? laneStep - pageOffset : -1;
}
} // namespace tamzo::ui::sequencer
