#pragma once

// The host's side of a plug-in's window on X11, as the window tests read
// it: the one child window the plug-in puts into the host's window, and its
// size. Include last: Xlib's macros (None, Bool, ...) would rewrite the
// headers after it.

#include <X11/Xlib.h>

#include <ostream>

namespace tarnwick::test
{
struct WindowSize
{
    int width = 0, height = 0;
    bool operator== (const WindowSize& other) const { return width == other.width && height == other.height; }
    bool operator!= (const WindowSize& other) const { return ! (*this == other); }
};

inline std::ostream& operator<< (std::ostream& out, const WindowSize& size) { return out << size.width << " x " << size.height; }

/** The host window's one child once every client's requests before this
    are through at the X server, or 0 while it has none. */
inline Window embeddedWindow (Display* display, Window parent)
{
    XSync (display, False);
    Window root = 0, parentOfParent = 0, *children = nullptr, child = 0;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0 && count == 1)
        child = children[0];

    if (children != nullptr)
        XFree (children);

    return child;
}

/** The size of the host window's one child, or nothing while it has none. */
inline WindowSize embeddedSize (Display* display, Window parent)
{
    XWindowAttributes attributes {};
    const auto child = embeddedWindow (display, parent);
    return child != 0 && XGetWindowAttributes (display, child, &attributes) != 0 ? WindowSize { attributes.width, attributes.height }
                                                                                 : WindowSize {};
}
} // namespace tarnwick::test
