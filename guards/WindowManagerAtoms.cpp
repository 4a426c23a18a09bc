#include "WindowManagerAtoms.h"

#if defined(__linux__) || defined(__FreeBSD__)
 #include <dlfcn.h>
#endif

namespace tarnwick::guards
{
void makeWindowManagerAtoms()
{
#if defined(__linux__) || defined(__FreeBSD__)
    // Every atom that the framework's window code (JUCE 7 and 8) asks for
    // only if it exists.
    static const char* const names[] {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS",
        "_NET_WM_MOVERESIZE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS",
        "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
    };

    // Once a process. Atoms live as long as the server does without a
    // reset, and a server resets once its last client has gone: the
    // connection they are made on is kept until the plug-in is unloaded,
    // so that they are still there when the framework makes its own, which
    // may come later. Xlib is opened by name, as the framework opens it.
    struct KeptConnection
    {
        using CloseDisplay = int (*) (void*);

        ~KeptConnection()
        {
            if (display != nullptr)
                close (display);
        }

        void* display = nullptr;
        CloseDisplay close = nullptr;
    };

    static KeptConnection kept;
    static const bool made = []
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);

        if (xlib == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto open = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        const auto intern = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
        kept.close = reinterpret_cast<KeptConnection::CloseDisplay> (dlsym (xlib, "XCloseDisplay"));

        if (open == nullptr || intern == nullptr || kept.close == nullptr || (kept.display = open (nullptr)) == nullptr)
            return false;

        for (const auto* name : names)
            intern (kept.display, name, 0);

        return true;
    }();

    (void) made;
#endif
}
} // namespace tarnwick::guards
