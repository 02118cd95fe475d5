/*
 * Turns two JUCE notices, a window brought to the front and a moved keyboard focus, into one
 * callback. watch registers for both and stop, which the destructor also runs, removes them; the
 * watching flag makes a repeated stop harmless.
 */
#include "ui/editor/WindowActivationWatch.h"

namespace tamzo::ui
{
// The function must not be empty, as it is called without a check.
WindowActivationWatch::WindowActivationWatch (std::function<void()> onChangeToCall) : onChange (std::move (onChangeToCall)) {}

WindowActivationWatch::~WindowActivationWatch() { stop(); }

void WindowActivationWatch::watch (juce::Component& component)
{
    stop();
    window = component.getTopLevelComponent();
    if (window != nullptr)
        window->addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    watching = true;
}

void WindowActivationWatch::stop()
{
    if (! watching)
        return;
    watching = false;
    // The safe pointer reads null once the window is destroyed, and then there is nothing to
    // unregister from.
    if (window != nullptr)
        window->removeComponentListener (this);
    window = nullptr;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void WindowActivationWatch::componentBroughtToFront (juce::Component&)
{
    if (watching)
        onChange();
}

void WindowActivationWatch::globalFocusChanged (juce::Component*)
{
    if (watching)
        onChange();
}
} // namespace tamzo::ui
