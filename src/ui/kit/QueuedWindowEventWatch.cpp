// The framework's display connection and its event loop's handler are reached through the headers
// it offers for this; nothing here talks to the display on its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/kit/QueuedWindowEventWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <vector>
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tamzo::ui
{
QueuedWindowEventWatch::QueuedWindowEventWatch (juce::Component& window)
    : refresh (&window, [] { handleQueuedEvents(); })
{
}

int QueuedWindowEventWatch::handleQueuedEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;

    auto& x = *juce::X11Symbols::getInstance();
    int queued = 0, connection = -1;
    {
        // Only looks at the library's queue: asking the display itself would read more into it.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x.xEventsQueued (display, QueuedAlready);
        connection = x.xConnectionNumber (display);
    }
    // The framework's own handler takes them from there, as if the connection had had bytes to read.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return queued;
#else
    return 0;
#endif
}
} // namespace tamzo::ui
