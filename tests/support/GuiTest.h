#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tamzo::test
{
// Base fixture of the GUI tests: the component under test on a real desktop window of the virtual
// display, mouse input injected through the window's peer (so hit tests, listeners, enter and exit and
// drags run as they do for a user), the message loop pumped on request, and snapshots of what the
// component paints. A failing test leaves its last snapshot in "gui-snapshots" beside the test binary.
//
// Test suites built on it are named "Gui..." : the test runner starts a virtual display of its own for
// them (never the display it was started from), and the thread-sanitizer pass leaves them out.
class GuiTest : public ::testing::Test
{
public:
    // Runs the message loop for a while (0: only what is already queued).
    static void pump (int milliseconds = 0);

    // Runs the message loop until the condition holds (or the limit passes); returns the
    // milliseconds that took. Timers on a busy machine fire late, so waits measure, not assume.
    static double pumpUntil (const std::function<bool()>& condition, double limitMs = 3000.0);

protected:
    void TearDown() override;

    // Puts the component (sized by the caller) on its own desktop window at a screen position.
    void show (juce::Component& component, juce::Point<int> screenPosition = { 40, 40 });

    // Mouse input in the component's own coordinates, through the peer of its window.
    void move (juce::Component& component, juce::Point<float> position);
    void press (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void drag (juce::Component& component, juce::Point<float> position);
    void release (juce::Component& component, juce::Point<float> position);
    void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {});
    // Moves the pointer off every window.
    void moveAway();

    // What the component paints, at scale 1; kept for the failure dump.
    juce::Image snapshot (juce::Component& component);

    // Bounds of a component relative to another (an ancestor).
    static juce::Rectangle<int> boundsIn (const juce::Component& component, const juce::Component& ancestor);

    // The display's window that shows a component on the desktop, as DisplayConnection names windows.
    static unsigned long nativeWindowOf (const juce::Component& component);

private:
    void inject (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers);

    juce::Component::SafePointer<juce::Component> window;
    juce::ModifierKeys heldButtons;
    juce::Image lastSnapshot;
};

// True when every channel of the two colours differs by at most tolerance.
bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2);

// Draws a component-free painting into an ARGB image of that size (cleared to transparent).
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter);

// Opaque-colour count of pixels in an area whose colour is close to the given one.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches);
} // namespace tamzo::test
