#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamzo::ui
{
// JUCE 7 on Linux handles the display's events when its connection to the display has bytes to
// read. A call that waits for the display's answer anywhere else (a paint looking for its
// completion, a look at the pointer or at a window property) reads every event that came in the
// meantime into the X library's own queue, where that handler never hears of them: a click read
// that way waits until the display sends something more, and on a still window nothing more comes.
// On a busy machine the gap between a paint and the next click is wide enough for that to happen
// often. While the watch lives, such events are handled at the next refresh of the window it rides
// on: the framework's refresh timer runs for as long as a window lives, so the watch adds no
// wake-up of its own to an idle window.
class QueuedWindowEventWatch
{
public:
    explicit QueuedWindowEventWatch (juce::Component& window);

    // Handles the events already read off the display and not yet handled; returns how many
    // there were (0 where there is no display).
    static int handleQueuedEvents();

private:
    juce::VBlankAttachment refresh;
};
} // namespace tamzo::ui
