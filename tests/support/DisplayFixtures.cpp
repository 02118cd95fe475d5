/*
 * Acts on an X display through a connection of its own. Xlib buffers requests, so the methods that
 * change something end with XSync, which returns once the server has processed them, and a test
 * can look at the result at once. The held key and the two window helpers borrow the connection by
 * reference and undo their effect in their destructors, so the connection must outlive them.
 */
#include "support/DisplayFixtures.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace tamzo::test
{
struct DisplayConnection::Native
{
    ::Display* display = nullptr;
    ::Window root() const { return DefaultRootWindow (display); }
};

DisplayConnection::DisplayConnection() : connection (std::make_unique<Native>())
{
    // Opens the display named by the DISPLAY variable. A failure leaves null here, which isOpen()
    // reports; check that first, since the other methods need an open display.
    connection->display = ::XOpenDisplay (nullptr);
}

DisplayConnection::~DisplayConnection()
{
    if (connection->display != nullptr)
        ::XCloseDisplay (connection->display);
}

bool DisplayConnection::isOpen() const { return connection->display != nullptr; }

DisplayWindow DisplayConnection::focus() const
{
    ::Window focused = 0;
    int revertTo = 0;
    ::XGetInputFocus (connection->display, &focused, &revertTo);
    // Xlib's None and PointerRoot are 0 and 1, the same values as noWindow and pointerRoot, so no
    // mapping is needed.
    return focused;
}

void DisplayConnection::setFocus (DisplayWindow window) const
{
    ::XSetInputFocus (connection->display, window == noWindow ? None : window, RevertToNone, CurrentTime);
    ::XSync (connection->display, False);
}

DisplayConnection::Geometry DisplayConnection::geometry (DisplayWindow window) const
{
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry places a window relative to its parent, which may be a window manager's frame.
    // Translating the window's own corner (0, 0) to the root overwrites x and y with its place on
    // the screen.
    if (! ::XGetGeometry (connection->display, window, &root, &x, &y, &width, &height, &border, &depth)
        || ! ::XTranslateCoordinates (connection->display, window, root, 0, 0, &x, &y, &child))
        return {};
    return { x, y, (int) width, (int) height };
}

void DisplayConnection::moveResize (DisplayWindow window, Geometry geometry) const
{
    ::XMoveResizeWindow (connection->display, window, geometry.x, geometry.y, (unsigned int) geometry.width,
                         (unsigned int) geometry.height);
    ::XSync (connection->display, False);
}

DisplayConnection::Geometry DisplayConnection::screen() const
{
    return geometry (connection->root());
}

bool DisplayConnection::isViewable (DisplayWindow window) const
{
    XWindowAttributes attributes {};
    return ::XGetWindowAttributes (connection->display, window, &attributes) && attributes.map_state == IsViewable;
}

void DisplayConnection::movePointer (int x, int y) const
{
    ::XWarpPointer (connection->display, None, connection->root(), 0, 0, 0, 0, x, y);
    ::XSync (connection->display, False);
}

void DisplayConnection::click (int x, int y) const
{
    // A fake button event carries no position and lands where the pointer is, so the move comes
    // first.
    movePointer (x, y);
    for (const auto down : { True, False })
        ::XTestFakeButtonEvent (connection->display, 1, down, CurrentTime);
    ::XSync (connection->display, False);
}

void DisplayConnection::typeKey (const char* name) const
{
    // Goes from the name to a keysym to the code of a physical key. No modifier is pressed, so "A"
    // types the same key as "a".
    const auto code = ::XKeysymToKeycode (connection->display, ::XStringToKeysym (name));
    for (const auto down : { True, False })
        ::XTestFakeKeyEvent (connection->display, code, down, CurrentTime);
    ::XSync (connection->display, False);
}

namespace
{
KeySym keySymOf (ModifierKey key)
{
    switch (key)
    {
        case ModifierKey::shift: return XK_Shift_L;
        case ModifierKey::ctrl: return XK_Control_L;
        case ModifierKey::alt: return XK_Alt_L;
    }
    return NoSymbol;
}
} // namespace

HeldKey::HeldKey (const DisplayConnection& displayToUse, ModifierKey key)
    : display (displayToUse), code (::XKeysymToKeycode (display.native().display, keySymOf (key)))
{
    ::XTestFakeKeyEvent (display.native().display, code, True, CurrentTime);
    ::XSync (display.native().display, False);
}

HeldKey::~HeldKey()
{
    ::XTestFakeKeyEvent (display.native().display, code, False, CurrentTime);
    ::XSync (display.native().display, False);
}

// Near the screen's far corner, away from the test windows.
ForeignWindow::ForeignWindow (const DisplayConnection& displayToUse)
    : display (displayToUse),
      window (::XCreateSimpleWindow (display.native().display, display.native().root(), display.screen().width - 600,
                                     display.screen().height - 400, 200, 100, 0, 0, 0))
{
    // On a 1920 x 1080 screen the window sits at (1320, 680). Its structure events are selected
    // before it is mapped, or the MapNotify awaited below could be missed.
    auto* x = display.native().display;
    ::XSelectInput (x, window, StructureNotifyMask);
    ::XMapWindow (x, window);
    // Mapped once the display says so: only a viewable window can take the focus.
    for (XEvent event; ! ::XCheckTypedWindowEvent (x, window, MapNotify, &event);)
        ::XSync (x, False);
}

ForeignWindow::~ForeignWindow()
{
    ::XDestroyWindow (display.native().display, window);
    ::XSync (display.native().display, False);
}

PretendWindowManager::PretendWindowManager (const DisplayConnection& displayToUse)
    : display (displayToUse),
      window (::XCreateSimpleWindow (display.native().display, display.native().root(), -10, -10, 1, 1, 0, 0, 0))
{
    auto* x = display.native().display;
    // A property of format 32 is passed as an array of longs, which is what ::Window is, so the
    // address of `named` can be handed over directly.
    const auto check = ::XInternAtom (x, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window named = window;
    for (const ::Window target : { named, display.native().root() })
        ::XChangeProperty (x, target, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&named), 1);
    ::XSync (x, False);
}

PretendWindowManager::~PretendWindowManager()
{
    // The root's property goes first, so the root never names a destroyed window. The window's own
    // property disappears with it.
    auto* x = display.native().display;
    ::XDeleteProperty (x, display.native().root(), ::XInternAtom (x, "_NET_SUPPORTING_WM_CHECK", False));
    ::XDestroyWindow (x, window);
    ::XSync (x, False);
}
} // namespace tamzo::test
