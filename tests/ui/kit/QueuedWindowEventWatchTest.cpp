// Before the X headers, whose macros (None) clash with its names.
#include <gtest/gtest.h>

// Reaches the framework's display connection through the headers it offers for this.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/EditorFixtures.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/PluginEditor.h"
#include "ui/kit/QueuedWindowEventWatch.h"

namespace
{
struct ClickCounter : public juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
    int presses = 0, releases = 0;
};

::Display* frameworkDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

int eventsReadButNotHandled()
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return XEventsQueued (frameworkDisplay(), QueuedAlready);
}
} // namespace

// A click that the X library has read off the display outside the framework's event handler (as a
// paint looking for its completion or a look at the pointer does on the message thread) lies in
// the library's queue with nothing left on the connection to wake the loop for it.
class GuiQueuedWindowEvents : public tamzo::test::GuiTest
{
protected:
    // A press and release at `position` of the shown window, sent by another client as the display
    // delivers a click, then read into the framework's queue without handling them. True once both
    // are there.
    bool clickReadButNotHandled (juce::Component& shown, juce::Point<int> position)
    {
        auto* peer = shown.getPeer();
        if (peer == nullptr)
            return false;
        const auto target = (::Window) peer->getNativeHandle();
        const auto onScreen = shown.localPointToGlobal (position);

        auto* sender = XOpenDisplay (nullptr);
        if (sender == nullptr)
            return false;
        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            auto& button = event.xbutton;
            button.type = type;
            button.display = sender;
            button.window = target;
            button.root = DefaultRootWindow (sender);
            button.x = position.x;
            button.y = position.y;
            button.x_root = onScreen.x;
            button.y_root = onScreen.y;
            button.state = type == ButtonRelease ? Button1Mask : 0;
            button.button = Button1;
            button.same_screen = True;
            XSendEvent (sender, target, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XSync (sender, False);
        XCloseDisplay (sender);

        const auto before = eventsReadButNotHandled();
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                XSync (frameworkDisplay(), False);
            }
            if (eventsReadButNotHandled() >= before + 2)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }
};

TEST_F (GuiQueuedWindowEvents, AClickAlreadyReadReachesTheComponentWhileTheWatchLives)
{
    ClickCounter counter;
    tamzo::ui::QueuedWindowEventWatch watch { counter };
    counter.setSize (120, 80);
    show (counter);
    pumpUntil ([] { return eventsReadButNotHandled() == 0; });

    ASSERT_TRUE (clickReadButNotHandled (counter, { 60, 40 }));
    const auto waited = pumpUntil ([&] { return counter.releases == 1; }, 2000.0);
    EXPECT_EQ (counter.presses, 1);
    EXPECT_EQ (counter.releases, 1) << "after " << waited << " ms";
    EXPECT_EQ (eventsReadButNotHandled(), 0);
}

TEST_F (GuiQueuedWindowEvents, APadClickAlreadyReadSelectsThePadInTheEditor)
{
    tamzo::test::TemporaryHome home;
    auto processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);
    pumpUntil ([] { return eventsReadButNotHandled() == 0; });
    ASSERT_EQ (editor.getSelectedPadIndex(), 0);

    const auto pad = boundsIn (editor.padGrid.getPad (2), editor).getCentre();
    ASSERT_TRUE (clickReadButNotHandled (editor, pad));
    const auto waited = pumpUntil ([&] { return editor.getSelectedPadIndex() == 2; }, 2000.0);
    EXPECT_EQ (editor.getSelectedPadIndex(), 2) << "after " << waited << " ms";
}
