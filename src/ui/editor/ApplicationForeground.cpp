#include "ui/editor/ApplicationForeground.h"

// JUCE 7 on Linux notes whether the application is in front in one flag of its window class: a
// focus-in of any of its windows sets it, a focus-out clears it. Without a window manager, the
// focus-out of a window that has just closed (a dialog, a file chooser, a menu) can arrive after
// the focus went back to the main window, and then nothing sets the flag again until the focus
// leaves that window and returns: a click on a window that already has the focus changes no focus.
// Until then every popup menu sees a background application and closes at once.
#if JUCE_LINUX || JUCE_BSD
extern bool frameworkApplicationIsActive asm ("_ZN4juce18LinuxComponentPeer19isActiveApplicationE");
#endif

namespace tamzo::ui
{
bool frameworkSeesApplicationInFront() { return juce::Process::isForegroundProcess(); }

void setFrameworkSeesApplicationInFront (bool inFront)
{
#if JUCE_LINUX || JUCE_BSD
    frameworkApplicationIsActive = inFront;
#else
    juce::ignoreUnused (inFront);
#endif
}

void claimForegroundForClickIn (juce::Component& clicked)
{
    if (frameworkSeesApplicationInFront())
        return;
    if (auto* peer = clicked.getPeer(); peer != nullptr && peer->isFocused())
        setFrameworkSeesApplicationInFront (true);
}
} // namespace tamzo::ui
