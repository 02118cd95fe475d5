#pragma once

#include <juce_events/juce_events.h>

namespace tamzo::ui
{
// JUCE 7 on Linux handles the display's events when its connection to the display has bytes to
// read. A call that waits for the display's answer anywhere else (a paint looking for its
// completion, a look at the pointer or at a window property) reads every event that came in the
// meantime into the X library's own queue, where that handler never hears of them: a click read
// that way waits until the display sends something more, and on a still window nothing more comes.
// On a busy machine the gap between a paint and the next click is wide enough for that to happen
// often. While the watch lives, such events are handled within a tick.
class QueuedWindowEventWatch : private juce::Timer
{
public:
    QueuedWindowEventWatch();
    ~QueuedWindowEventWatch() override;

    // Handles the events already read off the display and not yet handled; returns how many
    // there were (0 where there is no display).
    static int handleQueuedEvents();

    static constexpr int tickMilliseconds = 20;

private:
    void timerCallback() override;
};
} // namespace tamzo::ui
