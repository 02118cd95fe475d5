// The framework's display connection is reached through the headers it offers for this; nothing
// here opens a connection of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/editor/DisplayKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamzo::ui
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window rootWindow (::Display* display)
{
    auto& x = *juce::X11Symbols::getInstance();
    return x.xRootWindow (display, x.xDefaultScreen (display));
}

// The window that a window's property names, or 0.
::Window windowNamedBy (::Display* display, ::Window window, Atom property)
{
    juce::XWindowSystemUtilities::GetXProperty prop (display, window, property, 0, 1, false, XA_WINDOW);
    if (! prop.success || prop.actualType != XA_WINDOW || prop.actualFormat != 32 || prop.numItems != 1
        || prop.data == nullptr)
        return 0;
    unsigned long named = 0;
    std::memcpy (&named, prop.data, sizeof (named));
    return (::Window) named;
}
} // namespace

DisplayFocusHolder displayFocusHolder (juce::ComponentPeer& window)
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return DisplayFocusHolder::unknown;
    if (window.isFocused())
        return DisplayFocusHolder::thisWindow;

    auto& x = *juce::X11Symbols::getInstance();
    ::Window focused = 0;
    int revertTo = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xGetInputFocus (display, &focused, &revertTo);

        // With the focus on the pointer's root (X's default, kept where no window manager runs) or
        // on the root itself, keys go to the top-level window under the pointer.
        if (focused == PointerRoot || focused == rootWindow (display))
        {
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned int buttons = 0;
            if (! x.xQueryPointer (display, rootWindow (display), &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons))
                child = None; // the pointer is on another screen: no window of this one gets the keys
            focused = child;
        }
    }
    if (focused == None)
        return DisplayFocusHolder::nobody;
    if (focused == (::Window) (juce::pointer_sized_uint) window.getNativeHandle())
        return DisplayFocusHolder::thisWindow;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == focused)
            return DisplayFocusHolder::anotherOfOurWindows;
    return DisplayFocusHolder::anotherProgram;
}

bool windowManagerRuns()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return false;

    // A window manager that follows the desktop conventions names a window of its own on the root
    // and again on that window; a name left behind by one that has gone points nowhere or elsewhere.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto check = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTING_WM_CHECK");
    if (check == None)
        return false;
    const auto supporting = windowNamedBy (display, rootWindow (display), check);
    return supporting != 0 && windowNamedBy (display, supporting, check) == supporting;
}

juce::ModifierKeys refreshModifierKeysFromDisplay()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return juce::ModifierKeys::currentModifiers;

    auto& x = *juce::X11Symbols::getInstance();
    unsigned int held = 0, altMask = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        if (! x.xQueryPointer (display, rootWindow (display), &root, &child, &rootX, &rootY, &windowX, &windowY, &held))
            return juce::ModifierKeys::currentModifiers;

        // Alt is whichever modifier the left Alt key is mapped to, as the framework reads it.
        const auto altKey = x.xKeysymToKeycode (display, XK_Alt_L);
        if (auto* mapping = x.xGetModifierMapping (display))
        {
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int i = 0; i < mapping->max_keypermod; ++i)
                    if (altKey != 0 && mapping->modifiermap[modifier * mapping->max_keypermod + i] == altKey)
                        altMask = 1u << modifier;
            x.xFreeModifiermap (mapping);
        }
    }

    int keys = 0;
    if ((held & ShiftMask) != 0)
        keys |= juce::ModifierKeys::shiftModifier;
    if ((held & ControlMask) != 0)
        keys |= juce::ModifierKeys::ctrlModifier;
    if ((held & altMask) != 0)
        keys |= juce::ModifierKeys::altModifier;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withOnlyMouseButtons().withFlags (keys);
    return juce::ModifierKeys::currentModifiers;
}
#else
DisplayFocusHolder displayFocusHolder (juce::ComponentPeer& window)
{
    return window.isFocused() ? DisplayFocusHolder::thisWindow : DisplayFocusHolder::unknown;
}

bool windowManagerRuns() { return true; }

juce::ModifierKeys refreshModifierKeysFromDisplay() { return juce::ModifierKeys::currentModifiers; }
#endif
} // namespace tamzo::ui
