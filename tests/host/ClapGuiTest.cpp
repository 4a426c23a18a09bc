// The CLAP's window as a CLAP host embeds it: 460 × 440, twice that at a
// scale of 2, inside the host's X11 window, run by the host's timers and
// file descriptors. Needs an X server: CTest runs it on a bare Xvfb, which
// no window manager has run on.

#include "BuildPaths.h"
#include "ClapHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would rewrite the headers above.
#include "EmbeddedWindow.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
using tarnwick::clap::Plugin;
const std::string builtClap { tarnwick::build::clapFile };

using Size = tarnwick::test::WindowSize;
using tarnwick::test::embeddedSize;
using tarnwick::test::embeddedWindow;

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

/** The pixels of a window as the X server shows them, or nothing while it
    is not shown at that size. */
std::vector<unsigned long> pixelsOf (Display* display, Window window, const Size& size)
{
    XSync (display, False);
    std::vector<unsigned long> pixels;
    XWindowAttributes attributes {};

    if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable
        || Size { attributes.width, attributes.height } != size)
        return pixels;

    if (auto* image = XGetImage (display, window, 0, 0, (unsigned int) size.width, (unsigned int) size.height, AllPlanes, ZPixmap))
    {
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                pixels.push_back (XGetPixel (image, x, y));

        XDestroyImage (image);
    }

    return pixels;
}

/** How many pixels of two pictures of one size differ. */
size_t differingPixels (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());

    size_t differing = 0;

    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1u : 0u;

    return differing;
}

/** A host of the plug-in's window: an X11 window of its own that the
    plug-in embeds in, at a scale of 1. */
struct HostWindow
{
    HostWindow (Display* d, Plugin& p) : display (d), plugin (p), gui (p.extension<clap_plugin_gui> (CLAP_EXT_GUI)) {}

    ~HostWindow()
    {
        close();
    }

    /** Opens the plug-in's window and waits until it is drawn: shown at
        its size, no longer one colour, and the same in two pictures in a
        row with the plug-in's main-thread work run between them (the
        plug-in draws through an X connection of its own, whose drawing
        the server may be part way through when one picture is taken). */
    bool open()
    {
        const auto& raw = plugin.raw();

        if (gui == nullptr || ! gui->create (&raw, CLAP_WINDOW_API_X11, false) || ! gui->set_scale (&raw, 1.0))
            return false;

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned int) size.width, (unsigned int) size.height, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        clap_window window { CLAP_WINDOW_API_X11, {} };
        window.x11 = parent;

        std::vector<unsigned long> last;

        return gui->set_parent (&raw, &window) && gui->show (&raw)
            && runUntil (plugin, [&]
                         {
                             const auto shown = pixels();
                             const bool drawn = ! shown.empty() && shown == last
                                             && std::any_of (shown.begin(), shown.end(), [&] (auto p) { return p != shown.front(); });
                             last = shown;
                             return drawn;
                         });
    }

    void close()
    {
        if (parent == 0)
            return;

        gui->destroy (&plugin.raw());
        XDestroyWindow (display, parent);
        XSync (display, False);
        parent = 0;
    }

    std::vector<unsigned long> pixels() const { return pixelsOf (display, embeddedWindow (display, parent), size); }

    /** Presses the mouse button at a point of the plug-in's window, moves
        it up by `up` pixels (or not at all) and lets go, as a hand does,
        through the X server's test extension. */
    void dragUp (int x, int y, int up) const
    {
        int rootX = 0, rootY = 0;
        Window unused = 0;
        XTranslateCoordinates (display, embeddedWindow (display, parent), DefaultRootWindow (display), x, y, &rootX, &rootY, &unused);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);

        for (int moved = 4; moved <= up; moved += 4)
            XTestFakeMotionEvent (display, -1, rootX, rootY - moved, CurrentTime);

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

    Display* display;
    Plugin& plugin;
    const clap_plugin_gui* gui;
    const Size size { 460, 440 };
    Window parent = 0;
};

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
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (&raw, &width, &height));
        const Size asked { (int) width, (int) height }, expected { (int) (460 * scale), (int) (440 * scale) };
        EXPECT_EQ (asked, expected);

        const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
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
// gui.h's contract for the window system: the window embeds in X11 alone;
// a floating window, another system's api, an unknown, an empty or no api
// is refused, never a crash. It keeps its size, and says so when a host
// asks how it resizes.
TEST (ClapGui, EmbedsInX11AloneAndSaysItKeepsItsSize)
{
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();
    std::string error;
    auto plugin = Plugin::load (builtClap, error);
    ASSERT_NE (plugin, nullptr) << error;
    const auto& raw = plugin->raw();
    const auto* gui = plugin->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    for (const char* api : { CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_COCOA, CLAP_WINDOW_API_WAYLAND, "x11 ", "X11", "", "bogus",
                             static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (api != nullptr ? "\"" + std::string (api) + "\"" : "no api");

        for (const bool floating : { false, true })
        {
            EXPECT_FALSE (gui->is_api_supported (&raw, api, floating));
            EXPECT_FALSE (gui->create (&raw, api, floating));
        }
    }

    EXPECT_FALSE (gui->is_api_supported (&raw, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->create (&raw, CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE (gui->is_api_supported (&raw, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->create (&raw, CLAP_WINDOW_API_X11, false));

    clap_gui_resize_hints hints;
    std::memset (&hints, 0xff, sizeof (hints));
    ASSERT_TRUE (gui->get_resize_hints (&raw, &hints));
    EXPECT_FALSE (hints.can_resize_horizontally);
    EXPECT_FALSE (hints.can_resize_vertically);
    EXPECT_FALSE (hints.preserve_aspect_ratio);
    EXPECT_FALSE (gui->can_resize (&raw));
    EXPECT_FALSE (gui->get_resize_hints (&raw, nullptr));
    gui->destroy (&raw);
}

// While the plug-in does not process, values travel through params.flush:
// a knob turned in the window asks the host for a flush, which hands the
// new value over, and to reread the values, for hosts that flush only from
// their audio calls; a knob pressed and let go unmoved hands over its
// value inside the gesture; a value the host flushes reaches the window,
// which then looks as it does when opened at that value.
TEST (ClapGui, WithoutProcessingAKnobTurnedInTheWindowAndAValueTheHostFlushesTravelThroughFlush)
{
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    std::string error;
    auto plugin = Plugin::load (builtClap, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->activate (48000.0, 1, 512));
    const auto ruin = plugin->parameterNamed ("Ruin")->id, mix = plugin->parameterNamed ("Mix")->id;

    const auto flushValue = [&] (clap_id id, double value)
    {
        tarnwick::clap::InputEvents events;
        events.addParameterValue (id, value);
        plugin->flush (events);
    };

    // The window as it opens at MIX 35, then at 100. A knob redrawn alone
    // can differ from one drawn with the whole window in a few pixels of
    // its edges' smoothing.
    constexpr size_t sameLook = 40;
    flushValue (mix, 35.0);
    std::vector<unsigned long> atMix35;
    {
        HostWindow window (display, *plugin);
        ASSERT_TRUE (window.open());
        atMix35 = window.pixels();
    }
    flushValue (mix, 100.0);

    HostWindow window (display, *plugin);
    ASSERT_TRUE (window.open());
    ASSERT_GT (differingPixels (window.pixels(), atMix35), sameLook);

    // The host's value reaches the open window.
    flushValue (mix, 35.0);
    EXPECT_TRUE (runUntil (*plugin, [&] { return differingPixels (window.pixels(), atMix35) <= sameLook; }))
        << "the window does not show MIX 35";

    // Flushes, as the host does when asked, until a gesture has ended.
    const auto flushUntilTheGestureEnds = [&] (tarnwick::clap::OutputEvents& out)
    {
        return runUntil (*plugin, [&]
        {
            plugin->flush (tarnwick::clap::InputEvents(), &out);
            return ! out.parameterEvents.empty() && out.parameterEvents.back().type == CLAP_EVENT_PARAM_GESTURE_END;
        });
    };

    // RUIN's knob (its centre at 230, 144) dragged up: the plug-in asks for
    // a flush and a reread, and the flush hands the host RUIN's new value.
    const auto requestsBefore = plugin->flushesRequested(), rescansBefore = plugin->valueRescansRequested();
    window.dragUp (230, 144, 60);
    ASSERT_TRUE (runUntil (*plugin, [&] { return plugin->flushesRequested() > requestsBefore; })) << "no flush asked for";
    tarnwick::clap::OutputEvents out;
    ASSERT_TRUE (flushUntilTheGestureEnds (out)) << "the drag handed over no gesture";
    EXPECT_GT (*plugin->value (ruin), 0.0);
    EXPECT_GT (plugin->valueRescansRequested(), rescansBefore) << "no reread of the values asked for";

    const auto lastRuin = std::find_if (out.values.rbegin(), out.values.rend(), [&] (const auto& v) { return v.id == ruin; });
    ASSERT_NE (lastRuin, out.values.rend()) << "the flush handed over no value of RUIN";
    EXPECT_EQ (lastRuin->value, *plugin->value (ruin));

    // WIDTH's knob (its centre near 337, 275) pressed and let go where it
    // is: a gesture that holds the value.
    const auto width = plugin->parameterNamed ("Width")->id;
    const auto held = *plugin->value (width);
    window.dragUp (337, 275, 0);
    tarnwick::clap::OutputEvents unmoved;
    ASSERT_TRUE (flushUntilTheGestureEnds (unmoved)) << "no gesture handed over";
    ASSERT_EQ (unmoved.parameterEvents.size(), 3u);
    EXPECT_EQ (unmoved.parameterEvents[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (unmoved.parameterEvents[1].type, CLAP_EVENT_PARAM_VALUE);
    ASSERT_EQ (unmoved.values.size(), 1u);
    EXPECT_EQ (unmoved.values[0].id, width);
    EXPECT_EQ (unmoved.values[0].value, held);
    EXPECT_EQ (*plugin->value (width), held);

    window.close();
    XCloseDisplay (display);
}
} // namespace
