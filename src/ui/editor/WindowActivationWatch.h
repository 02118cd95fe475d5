#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tamzo::ui
{
// While it watches, calls back on the message thread each time the window that holds a component
// comes on screen (the display maps it) and each time the keyboard focus moves, which is how a
// window manager's activation of the window reaches the framework. The map is heard as the display's
// event is handled, before any key that follows it; the focus move is heard a little later, from the
// framework's own asynchronous focus notice.
class WindowActivationWatch : private juce::ComponentListener,
                              private juce::FocusChangeListener
{
public:
    explicit WindowActivationWatch (std::function<void()> onChange);
    ~WindowActivationWatch() override;

    // Watches the window that holds `component` now; stops watching any earlier one.
    void watch (juce::Component& component);
    void stop();
    bool isWatching() const { return watching; }

private:
    void componentBroughtToFront (juce::Component&) override;
    void globalFocusChanged (juce::Component*) override;

    std::function<void()> onChange;
    juce::Component::SafePointer<juce::Component> window;
    bool watching = false;
};
} // namespace tamzo::ui
