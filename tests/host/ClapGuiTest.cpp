// The CLAP's window as a CLAP host embeds it: 460 × 440, twice that at a
// scale of 2, inside the host's X11 window, run by the host's timers and
// file descriptors. Needs a desktop: CTest runs it on Xvfb under a window
// manager.

#include "BuildPaths.h"
#include "ClapHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

// Last: Xlib's macros (None, Bool, ...) would rewrite the headers above.
#include <X11/Xlib.h>

namespace
{
using tarnwick::clap::Plugin;
const std::string builtClap { tarnwick::build::clapFile };

struct Size
{
    std::uint32_t width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

std::ostream& operator<< (std::ostream& out, const Size& size) { return out << size.width << " x " << size.height; }

/** Runs the plug-in's main-thread work until the condition holds, for at
    most ten seconds (a bound on a failure, not a wait); returns the
    condition. */
template <typename Condition>
bool runUntil (Plugin& plugin, Condition&& condition)
{
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);;)
    {
        plugin.runMainThread();

        if (condition())
            return true;

        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

/** The size of the host window's one child, as the X server has it once
    every client's requests before this are through. */
Size embeddedSize (Display* display, Window parent)
{
    XSync (display, False);
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    Size size;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0 && count == 1)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, children[0], &attributes);
        size = { (std::uint32_t) attributes.width, (std::uint32_t) attributes.height };
    }

    if (children != nullptr)
        XFree (children);

    return size;
}

TEST (ClapGui, IsItsFixedSizeInTheHostsWindowAndTwiceThatAtAScaleOf2)
{
    // The framework loads Xlib by name; it stays loaded, as in a host.
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    for (const double scale : { 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        std::string error;
        auto plugin = Plugin::load (builtClap, error);
        ASSERT_NE (plugin, nullptr) << error;
        const auto& raw = plugin->raw();
        const auto* gui = plugin->extension<clap_plugin_gui> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (gui->is_api_supported (&raw, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->create (&raw, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->can_resize (&raw));

        // Scales no screen has, and parents that are not there, are refused.
        for (const double impossible : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -1.0, 1e9 })
            EXPECT_FALSE (gui->set_scale (&raw, impossible)) << impossible;

        const clap_window noHandle { CLAP_WINDOW_API_X11, { nullptr } };
        const clap_window otherSystem { CLAP_WINDOW_API_WAYLAND, { reinterpret_cast<void*> (0x1234) } };
        EXPECT_FALSE (gui->set_parent (&raw, nullptr));
        EXPECT_FALSE (gui->set_parent (&raw, &noHandle));
        EXPECT_FALSE (gui->set_parent (&raw, &otherSystem));

        ASSERT_TRUE (gui->set_scale (&raw, scale));
        Size asked;
        ASSERT_TRUE (gui->get_size (&raw, &asked.width, &asked.height));
        const Size expected { (std::uint32_t) (460 * scale), (std::uint32_t) (440 * scale) };
        EXPECT_EQ (asked, expected);

        const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, asked.width, asked.height, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        clap_window window { CLAP_WINDOW_API_X11, {} };
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (&raw, &window));
        EXPECT_TRUE (gui->show (&raw));
        EXPECT_TRUE (runUntil (*plugin, [&] { return embeddedSize (display, parent) == expected; }))
            << embeddedSize (display, parent);

        gui->hide (&raw);
        gui->destroy (&raw);
        EXPECT_TRUE (runUntil (*plugin, [&] { return embeddedSize (display, parent) == Size {}; })) << "the window is gone";
        XDestroyWindow (display, parent);
        XSync (display, False);
    }

    XCloseDisplay (display);
}
} // namespace
