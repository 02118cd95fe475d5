#include "support/DisplayFixtures.h"
#include "support/GuiTest.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/QueuedWindowEventWatch.h"

#include <gtest/gtest.h>

namespace
{
struct Focusable : public juce::Component
{
    Focusable() { setWantsKeyboardFocus (true); }
};

// A window as the editor's is: it takes the keys itself when nothing in it is remembered, holds a
// button that takes them when clicked and an overlay that takes them when it opens, and handles
// display events already read off the connection at its refresh.
struct WindowWithOverlay : public Focusable
{
    WindowWithOverlay()
    {
        setSize (400, 300);
        button.setBounds (10, 10, 100, 30);
        overlay.setBounds (50, 50, 300, 200);
        field.setBounds (10, 260, 100, 30);
        addAndMakeVisible (button);
        addAndMakeVisible (field);
        addChildComponent (overlay);
    }

    Focusable button, overlay, field;
    tamzo::ui::QueuedWindowEventWatch queuedEvents { *this };
};

// The framework's window of an open popup menu, if one is on the desktop.
juce::Component* menuWindow (const juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* shown = desktop.getComponent (i); shown != &besides && shown->isShowing())
            return shown;
    return nullptr;
}
} // namespace

class GuiKeyboardFocus : public tamzo::test::GuiTest
{
protected:
    tamzo::test::DisplayConnection display;
};

// A click on a menu's item gives the menu's window the display's focus; the item opens the overlay
// as the menu goes. The window hears that it has the focus again only after the overlay took the
// keys, and the framework then gives them to the button that had them when the menu opened.
TEST_F (GuiKeyboardFocus, AnOverlayOpenedFromAMenuItemChosenWithTheMouseKeepsTheKeys)
{
    ASSERT_TRUE (display.isOpen());
    WindowWithOverlay appWindow;
    show (appWindow);
    pumpUntil ([&] { return display.isViewable (nativeWindowOf (appWindow)); });
    display.setFocus (nativeWindowOf (appWindow));
    appWindow.button.grabKeyboardFocus();
    pumpUntil ([&] { return appWindow.button.hasKeyboardFocus (false); });
    ASSERT_TRUE (appWindow.button.hasKeyboardFocus (false));

    juce::PopupMenu menu;
    menu.addItem (1, "Open");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&appWindow.button),
                        [&appWindow] (int result)
                        {
                            if (result != 1)
                                return;
                            appWindow.overlay.setVisible (true);
                            tamzo::ui::takeKeyboardFocus (appWindow.overlay);
                        });
    pumpUntil ([&] { return menuWindow (appWindow) != nullptr; });
    auto* shownMenu = menuWindow (appWindow);
    ASSERT_NE (shownMenu, nullptr);
    pumpUntil ([&] { return display.isViewable (nativeWindowOf (*shownMenu)); });

    // A menu takes no choice in its first quarter second: the click is made until it closes.
    const auto item = shownMenu->getScreenBounds().getCentre();
    for (int attempt = 0; attempt < 10 && ! appWindow.overlay.isVisible(); ++attempt)
    {
        display.click (item.x, item.y);
        pumpUntil ([&] { return appWindow.overlay.isVisible(); }, 300.0);
    }
    ASSERT_TRUE (appWindow.overlay.isVisible());

    pumpUntil ([&] { return ! appWindow.overlay.hasKeyboardFocus (false); }, 1000.0);
    EXPECT_TRUE (appWindow.overlay.hasKeyboardFocus (false));
    EXPECT_EQ (display.focus(), nativeWindowOf (appWindow));
}

// The window gets the display's focus back through the overlay's grab, and a click on another
// component of the window is handled right behind that notice: the click keeps the keys it took.
TEST_F (GuiKeyboardFocus, AClickHandledBehindTheNoticeKeepsTheKeysItTook)
{
    ASSERT_TRUE (display.isOpen());
    const tamzo::test::ForeignWindow menuWindowOfAnotherKind (display);
    WindowWithOverlay appWindow;
    show (appWindow);
    const auto shownWindow = nativeWindowOf (appWindow);
    pumpUntil ([&] { return display.isViewable (shownWindow); });
    // The window hears that it has the focus (it takes the keys itself) before the button takes them.
    display.setFocus (shownWindow);
    pumpUntil ([&] { return appWindow.hasKeyboardFocus (true); });
    appWindow.button.grabKeyboardFocus();
    pumpUntil ([&] { return appWindow.button.hasKeyboardFocus (false); });
    ASSERT_TRUE (appWindow.button.hasKeyboardFocus (false));

    // Another window takes the display's focus, as a clicked menu's does; the window remembers the button.
    display.setFocus (menuWindowOfAnotherKind.id());
    pumpUntil ([&] { return ! appWindow.hasKeyboardFocus (true); });
    ASSERT_FALSE (appWindow.hasKeyboardFocus (true));

    appWindow.overlay.setVisible (true);
    ASSERT_TRUE (tamzo::ui::takeKeyboardFocus (appWindow.overlay));
    const auto field = appWindow.field.getScreenBounds().getCentre();
    display.click (field.x, field.y);
    pumpUntil ([&] { return appWindow.field.hasKeyboardFocus (false); });
    ASSERT_TRUE (appWindow.field.hasKeyboardFocus (false));
    pumpUntil ([&] { return ! appWindow.field.hasKeyboardFocus (false); }, 500.0);
    EXPECT_TRUE (appWindow.field.hasKeyboardFocus (false)) << "the overlay took the keys from the clicked field";
    EXPECT_EQ (display.focus(), shownWindow);
}
