#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamzo::ui
{
// Whether the framework counts this application as the one in front. Its popup menus close
// themselves at their first tick while it does not.
bool frameworkSeesApplicationInFront();

// Tests stand in for the framework's own bookkeeping with this.
void setFrameworkSeesApplicationInFront (bool inFront);

// Called as a click in `clicked` opens a menu: when the window holding it has the keyboard focus,
// the application is in front, whatever the framework last noted.
void claimForegroundForClickIn (juce::Component& clicked);
} // namespace tamzo::ui
