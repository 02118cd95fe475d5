/*
 * Drives components through JUCE's real window peers. A test calls show() first, which remembers
 * the window; the mouse methods then go through inject(), which turns a component's coordinates
 * into those of its window and hands the event to the peer. The button held between press() and
 * release() lives in heldButtons, so moves in between count as drags. TearDown() writes the last
 * snapshot of a failed test, then lets go of the mouse and takes the window away.
 */
#include "support/GuiTest.h"

namespace tamzo::test
{
namespace
{
// Near the screen's far corner, far from every test window, so no real pointer crosses them.
juce::Point<int> parkingPosition()
{
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // A 1920 x 1080 screen gives (1820, 980); the fixed point serves when no display is known.
    return screen != nullptr ? screen->totalArea.getBottomRight() - juce::Point<int> (100, 100) : juce::Point<int> (2300, 1500);
}

juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile ("gui-snapshots");
}
} // namespace

void GuiTest::TearDown()
{
    if (HasFailure() && lastSnapshot.isValid())
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto folder = snapshotFolder();
        folder.createDirectory();
        auto file = folder.getChildFile (juce::String (info->test_suite_name()) + "." + info->name() + ".png");
        // A FileOutputStream appends to an existing file, so an image left by an earlier run has
        // to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (lastSnapshot, stream);
        std::cerr << "snapshot left in " << file.getFullPathName() << std::endl;
    }

    // The safe pointer is null when the test's component has already been destroyed, and then
    // there is no window to clean up.
    if (auto* shown = window.getComponent())
    {
        // A test that stopped mid-drag still holds the button, so it is let go far outside the
        // window before that disappears.
        if (heldButtons.isAnyMouseButtonDown())
            release (*shown, { -1000.0f, -1000.0f });
        moveAway();
        shown->removeFromDesktop();
    }
    window = nullptr;
    pump();
}

void GuiTest::show (juce::Component& component, juce::Point<int> screenPosition)
{
    // The pointer is parked before the window appears, so the window does not open under it and
    // receive a stray enter.
    juce::Desktop::getInstance().setMousePosition (parkingPosition());
    component.setTopLeftPosition (screenPosition);
    component.addToDesktop (0);
    component.setVisible (true);
    window = &component;
    pump (20);
}

void GuiTest::pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, milliseconds));
}

// The condition is tested before any pumping, so one that already holds costs next to nothing.
// After a timeout the result is at least limitMs; test the condition itself to tell the cases
// apart.
double GuiTest::pumpUntil (const std::function<bool()>& condition, double limitMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! condition() && juce::Time::getMillisecondCounterHiRes() - start < limitMs)
        pump (2);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

void GuiTest::inject (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    auto& top = *component.getTopLevelComponent();
    auto* peer = top.getPeer();
    ASSERT_NE (peer, nullptr) << "show() the component first";

    const auto inPeer = top.getLocalPoint (&component, position);
    juce::ModifierKeys::currentModifiers = modifiers;

    // Components that ask the mouse source where the pointer is get the live pointer position, so the
    // pointer goes there too. The pointer motion this causes reaches the window later at the same
    // place, with the buttons held here.
    juce::Desktop::setMousePosition (component.localPointToGlobal (position).roundToInt());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

void GuiTest::move (juce::Component& component, juce::Point<float> position)
{
    inject (component, position, heldButtons);
}

void GuiTest::press (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // The peer gets the position without buttons first, so the pointer is already over the
    // component when the button goes down. The second event differs just in the left button, which
    // makes it a press.
    inject (component, position, modifiers.withoutMouseButtons());
    heldButtons = modifiers.withoutMouseButtons().withFlags (juce::ModifierKeys::leftButtonModifier);
    inject (component, position, heldButtons);
}

void GuiTest::drag (juce::Component& component, juce::Point<float> position)
{
    inject (component, position, heldButtons);
}

void GuiTest::release (juce::Component& component, juce::Point<float> position)
{
    // Keyboard modifiers stay for the button-up event, so a shift-click ends with shift held, and
    // are cleared after it.
    heldButtons = heldButtons.withoutMouseButtons();
    inject (component, position, heldButtons);
    heldButtons = {};
    juce::ModifierKeys::currentModifiers = {};
}

void GuiTest::click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    press (component, position, modifiers);
    release (component, position);
}

void GuiTest::moveAway()
{
    if (window.getComponent() == nullptr)
        return;
    const auto away = window->getLocalPoint (nullptr, parkingPosition()).toFloat();
    inject (*window, away, {});
}

juce::Image GuiTest::snapshot (juce::Component& component)
{
    lastSnapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
                       .convertedToFormat (juce::Image::ARGB);
    // Image copies share their pixels, so drawing into the returned image also changes the one
    // kept for the dump.
    return lastSnapshot;
}

juce::Rectangle<int> GuiTest::boundsIn (const juce::Component& component, const juce::Component& ancestor)
{
    return ancestor.getLocalArea (&component, component.getLocalBounds());
}

unsigned long GuiTest::nativeWindowOf (const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    // Clipping keeps the loops inside the image; an area wholly outside becomes empty and counts
    // 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
} // namespace tamzo::test
