#include "processor/ShowingWindow.h"
#include "support/DisplayFixtures.h"
#include "support/GuiTest.h"

#include <gtest/gtest.h>

namespace
{
using Geometry = tamzo::test::DisplayConnection::Geometry;

// A framework window as the standalone wrapper makes it: its own title bar, sized to fit a content of
// a fixed size, created on the desktop before it is sized and placed.
class MainWindow : public tamzo::standalone::ShowingWindow<juce::DocumentWindow>
{
public:
    MainWindow() : ShowingWindow ("main", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        auto* content = new juce::Component();
        content->setSize (600, 400);
        setContentOwned (content, true);
        setTopLeftPosition (300, 200);
    }

    tamzo::test::DisplayWindow native() const
    {
        return (tamzo::test::DisplayWindow) (juce::pointer_sized_uint) getPeer()->getNativeHandle();
    }
};

Geometry geometryOf (juce::Rectangle<int> bounds)
{
    return { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };
}
} // namespace

class GuiShowingWindow : public tamzo::test::GuiTest
{
protected:
    tamzo::test::DisplayConnection display;
};

TEST_F (GuiShowingWindow, AReadOfTheWindowAsCreatedBeforeItsFirstPaintDoesNotStick)
{
    ASSERT_TRUE (display.isOpen());
    MainWindow mainWindow;
    const auto shown = mainWindow.getBounds();
    mainWindow.setVisible (true);
    ASSERT_TRUE (mainWindow.isHoldingShownBounds());

    // A window manager applies, late, a request from before the window was sized: the framework
    // hears of the change and reads the window as it was created, before its first paint.
    display.moveResize (mainWindow.native(), { 0, 0, 128, 128 });
    pumpUntil ([&] { return ! mainWindow.isHoldingShownBounds(); }, 5000.0);
    ASSERT_FALSE (mainWindow.isHoldingShownBounds()) << "the window never painted";
    pumpUntil ([&] { return display.geometry (mainWindow.native()) == geometryOf (shown); });

    EXPECT_EQ (mainWindow.getBounds(), shown);
    EXPECT_TRUE (display.geometry (mainWindow.native()) == geometryOf (shown));
    EXPECT_EQ (mainWindow.getContentComponent()->getBounds().getWidth(), 600);
    EXPECT_EQ (mainWindow.getContentComponent()->getBounds().getHeight(), 400);

    // Once painted, what the display says holds: the desktop moves the window.
    const Geometry moved { 500, 300, shown.getWidth(), shown.getHeight() };
    display.moveResize (mainWindow.native(), moved);
    pumpUntil ([&] { return mainWindow.getBounds().getPosition() == juce::Point<int> (500, 300); });
    EXPECT_EQ (mainWindow.getBounds(), juce::Rectangle<int> (500, 300, shown.getWidth(), shown.getHeight()));
    pumpUntil ([&] { return ! (display.geometry (mainWindow.native()) == moved); }, 500.0);
    EXPECT_TRUE (display.geometry (mainWindow.native()) == moved);
}

TEST_F (GuiShowingWindow, ShowingTakesNoFocusFromAnotherProgram)
{
    ASSERT_TRUE (display.isOpen());
    const tamzo::test::ForeignWindow other (display);
    display.setFocus (other.id());

    MainWindow mainWindow;
    mainWindow.setVisible (true);
    pumpUntil ([&] { return ! mainWindow.isHoldingShownBounds() || display.focus() != other.id(); }, 5000.0);
    EXPECT_EQ (display.focus(), other.id());
}
