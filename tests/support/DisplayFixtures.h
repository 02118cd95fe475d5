#pragma once

#include <memory>

// What another program (or the person at the keyboard, or a window manager) does on the test's
// virtual display, through a connection of the test's own: keys held down as the display knows them,
// plain windows that are no component's, the display's keyboard focus, and windows' places and sizes
// as the display has them. Xlib stays inside the source file: its macros (KeyPress, None) clash with
// the framework's names.
namespace tamzo::test
{
using DisplayWindow = unsigned long;
constexpr DisplayWindow noWindow = 0;
// The display's own default focus: keys go to the window under the pointer.
constexpr DisplayWindow pointerRoot = 1;

class DisplayConnection
{
public:
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection (const DisplayConnection&) = delete;
    DisplayConnection& operator= (const DisplayConnection&) = delete;

    bool isOpen() const;

    // The display's keyboard focus, as any program sees it, and a move of it (noWindow: to none;
    // pointerRoot: to whichever window the pointer is in).
    DisplayWindow focus() const;
    void setFocus (DisplayWindow window) const;

    // A top-level window's place (on the screen) and size as the display has them now, and a change
    // of them made on the display, as a window manager makes it.
    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator== (const Geometry& other) const
        {
            return x == other.x && y == other.y && width == other.width && height == other.height;
        }
    };
    Geometry geometry (DisplayWindow window) const;
    void moveResize (DisplayWindow window, Geometry geometry) const;

    // The screen, whose size a display chosen to watch the tests on may not share with the runner's own.
    Geometry screen() const;

    // Whether the window is on screen (mapped, with its ancestors): only then can it take the focus.
    bool isViewable (DisplayWindow window) const;

    // Moves the pointer to a place on the screen, as the person's mouse does, and clicks there.
    void movePointer (int x, int y) const;
    void click (int x, int y) const;

    // Presses and releases a key, named as X names it ("Escape", "space"), as if typed: it goes to
    // whichever window has the display's focus.
    void typeKey (const char* name) const;

    struct Native;
    const Native& native() const { return *connection; }

private:
    std::unique_ptr<Native> connection;
};

enum class ModifierKey
{
    shift,
    ctrl,
    alt
};

// A key held down on the display for as long as this lives, as if pressed on the keyboard.
class HeldKey
{
public:
    HeldKey (const DisplayConnection& display, ModifierKey key);
    ~HeldKey();
    HeldKey (const HeldKey&) = delete;
    HeldKey& operator= (const HeldKey&) = delete;

private:
    const DisplayConnection& display;
    unsigned int code;
};

// A mapped top-level window of another program, which can hold the display's focus.
class ForeignWindow
{
public:
    explicit ForeignWindow (const DisplayConnection& display);
    ~ForeignWindow();
    ForeignWindow (const ForeignWindow&) = delete;
    ForeignWindow& operator= (const ForeignWindow&) = delete;

    DisplayWindow id() const { return window; }

private:
    const DisplayConnection& display;
    DisplayWindow window;
};

// What a window manager that follows the desktop conventions leaves on the display: a window of
// its own named on the root and on itself. Nothing manages any window, but a program that asks
// whether a window manager runs is told so.
class PretendWindowManager
{
public:
    explicit PretendWindowManager (const DisplayConnection& display);
    ~PretendWindowManager();
    PretendWindowManager (const PretendWindowManager&) = delete;
    PretendWindowManager& operator= (const PretendWindowManager&) = delete;

private:
    const DisplayConnection& display;
    DisplayWindow window;
};
} // namespace tamzo::test
