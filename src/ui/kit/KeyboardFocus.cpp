#include "ui/kit/KeyboardFocus.h"

#include "ui/kit/QueuedWindowEventWatch.h"

namespace tamzo::ui
{
void keepKeyboardFocusThroughQueuedNotices (juce::Component& component)
{
    const juce::Component::SafePointer<juce::Component> safe (&component);
    QueuedWindowEventWatch::handleQueuedEvents();
    if (safe == nullptr || safe->hasKeyboardFocus (true) || ! safe->isShowing()
        || safe->isCurrentlyBlockedByAnotherModalComponent())
        return;

    // Only a move inside the window is undone: one to another window or program is the user's.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused->getTopLevelComponent() == safe->getTopLevelComponent())
        safe->grabKeyboardFocus();
}

bool takeKeyboardFocus (juce::Component& component)
{
    component.grabKeyboardFocus();
    if (! component.hasKeyboardFocus (true))
        return false;

    // Asking the display whether the grab took read the notice it caused, if any, off the connection.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&component)]
    {
        if (safe != nullptr)
            keepKeyboardFocusThroughQueuedNotices (*safe);
    });
    return true;
}
} // namespace tamzo::ui
