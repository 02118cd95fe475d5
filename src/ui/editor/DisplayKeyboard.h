#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamzo::ui
{
// Who holds the display's keyboard focus, as seen from one of our windows. Where keys follow the
// pointer (the focus is on the pointer's root or on the root), the window under the pointer holds it.
enum class DisplayFocusHolder
{
    thisWindow,          // the window (or a window inside it)
    anotherOfOurWindows, // a window of this program that the framework shows (a dialog, a menu)
    nobody,              // no window: none, or the root where keys follow a pointer on no window
    anotherProgram,      // any other window
    unknown              // no display to ask
};

DisplayFocusHolder displayFocusHolder (juce::ComponentPeer& window);

// Whether a window manager looks after the display: then it, not the program, decides which
// window becomes active.
bool windowManagerRuns();

// The framework notes Shift, Ctrl and Alt from the key events its windows receive, and from
// nothing else: a release that went elsewhere (to a window manager's menu or key binding, to a
// window that closed) leaves the key held for it until the next mouse event, and every key looks
// modified. This asks the display which are held now, puts that in the framework's note and
// returns it; where there is no display, returns the note as it is.
juce::ModifierKeys refreshModifierKeysFromDisplay();
} // namespace tamzo::ui
