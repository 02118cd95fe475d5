#include "ui/kit/KeyboardFocus.h"

#include "ui/kit/QueuedWindowEventWatch.h"

namespace tamzo::ui
{
namespace
{
// Where the framework puts the keys as a window gets the display's focus back: on the component
// that had them when the window lost it, if that still shows and takes keys, else on the window.
juce::Component* frameworkHandBackTarget (juce::ComponentPeer& peer)
{
    auto* remembered = peer.getLastFocusedSubcomponent();
    return remembered->getWantsKeyboardFocus() ? remembered : &peer.getComponent();
}
} // namespace

void keepKeyboardFocusThroughQueuedNotices (juce::Component& component)
{
    const juce::Component::SafePointer<juce::Component> safe (&component);
    QueuedWindowEventWatch::handleQueuedEvents();
    if (safe == nullptr || safe->hasKeyboardFocus (true) || ! safe->isShowing()
        || safe->isCurrentlyBlockedByAnotherModalComponent())
        return;

    // Only the framework's hand-back is undone. A click queued behind the notice, on another
    // component of the window, or a move to another window or program, is the user's.
    auto* peer = safe->getPeer();
    if (peer == nullptr)
        return;
    if (juce::Component::getCurrentlyFocusedComponent() == frameworkHandBackTarget (*peer))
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
