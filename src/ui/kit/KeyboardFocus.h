#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamzo::ui
{
// A window that lost the display's focus (to a menu of ours that was clicked, say) and gets it back
// through a component's grab hears of that later, from the display: the framework then hands the
// keys to whatever had them when the window last lost the focus, taking them from the component.

// Handles the display's notices already read off the connection, and gives the keys back to
// `component` if the framework handed them to where they were when the window lost the focus (or
// to the window itself, where nothing was remembered); a click handled among those notices keeps
// what it took. For a caller that may handle events.
void keepKeyboardFocusThroughQueuedNotices (juce::Component& component);

// Gives `component` the keyboard focus and keeps it there through the notice, which is handled
// from the message loop (an overlay opening in the middle of other work handles no events); returns
// whether the grab took.
bool takeKeyboardFocus (juce::Component& component);
} // namespace tamzo::ui
