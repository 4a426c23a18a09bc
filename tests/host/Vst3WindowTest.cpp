// The plug-in's VST3 window opened, rescaled and closed inside a host's X
// window, on the host's own thread, as Linux hosts do: the host's frame
// offers its run loop, which makes the host's thread the framework's
// message thread. There the framework's message manager lock must not be
// taken: taken on the thread that already holds the message manager, it
// returns without unlocking its mutex and then destroys it locked. Needs an
// X server: CTest runs it on a bare Xvfb, which no window manager has run
// on.

#include "PluginHost.h"
#include "TestHelpers.h"
#include "Vst3Plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

// Last: Xlib's macros (None, Status, ...) would clash with names above.
#include <X11/Xlib.h>

namespace
{
std::atomic<int> mutexesDestroyedLocked { 0 };
}

// The executable exports this one function (see tests/CMakeLists.txt), so the
// plug-in's module reaches it before the C library's: it counts every mutex
// destroyed while still locked, which the C library refuses with EBUSY.
extern "C" int pthread_mutex_destroy (pthread_mutex_t* mutex)
{
    using Destroy = int (*) (pthread_mutex_t*);
    static const auto destroy = reinterpret_cast<Destroy> (dlsym (RTLD_NEXT, "pthread_mutex_destroy"));
    const auto result = destroy (mutex);

    if (result == EBUSY)
        ++mutexesDestroyedLocked;

    return result;
}

namespace
{
using namespace tarnwick::vst3;

/** A host's top-level window on the test's display, to embed the view in. */
struct HostWindow
{
    Display* display = XOpenDisplay (nullptr);
    Window window = 0;

    HostWindow()
    {
        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 460, 440, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
};

/** Runs the host's run loop until the host's window holds one window, shown
    at this size, for at most ten seconds (a bound on a failure, not a wait). */
bool runUntilShownAt (HostFrame& frame, const HostWindow& host, int width, int height)
{
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);;)
    {
        frame.runOnce();
        XSync (host.display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XWindowAttributes attributes {};
        const bool shown = XQueryTree (host.display, host.window, &root, &parent, &children, &count) != 0 && count == 1
                        && XGetWindowAttributes (host.display, children[0], &attributes) != 0
                        && attributes.map_state == IsViewable && attributes.width == width && attributes.height == height;

        if (children != nullptr)
            XFree (children);

        if (shown)
            return true;

        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

TEST (Vst3Window, OpensRescalesAndClosesOnTheHostsThreadWithoutLeavingALockedMutex)
{
    // As in every host that shows windows on X11, Xlib stays loaded until
    // the end (the framework loads it by name; see Lv2UiScaleTest.cpp).
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();

    HostWindow host;
    ASSERT_NE (host.display, nullptr) << "no X display";

    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);
    Owned<IPlugView> view (plugin.controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);

    HostFrame frame;
    ASSERT_EQ (view->setFrame (&frame), kResultTrue);
    mutexesDestroyedLocked = 0;

    ASSERT_EQ (view->attached (reinterpret_cast<void*> (host.window), kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_FALSE (frame.watched.empty()) << "the plug-in watched nothing on the host's run loop";
    EXPECT_TRUE (runUntilShownAt (frame, host, 460, 440));

    auto scaling = queryInterface<IPlugViewContentScaleSupport> (view.ptr);
    ASSERT_TRUE (scaling);
    EXPECT_EQ (scaling->setContentScaleFactor (2.0f), kResultTrue);
    EXPECT_TRUE (runUntilShownAt (frame, host, 920, 880));

    EXPECT_EQ (view->removed(), kResultTrue);
    view->setFrame (nullptr);
    view = {};

    EXPECT_EQ (mutexesDestroyedLocked.load(), 0);
}

// The host's run loop runs everything the plug-in posts, so the rereads it
// asks for are all counted once the loop is idle: a state that changes no
// value (the host's own synchronising call, or one holding what the host's
// process calls set) asks for none, one that changes a value for one.
TEST (Vst3Window, WithTheHostsRunLoopAStateAsksForARereadOnlyWhenItChangesAValue)
{
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();
    HostWindow host;
    ASSERT_NE (host.display, nullptr) << "no X display";

    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected && plugin.activate (48000.0, 512));
    Owned<IPlugView> view (plugin.controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    HostFrame frame;
    ASSERT_EQ (view->setFrame (&frame), kResultTrue);
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (host.window), kPlatformTypeX11EmbedWindowID), kResultTrue);
    ASSERT_TRUE (runUntilShownAt (frame, host, 460, 440));

    RecordingHandler handler;
    plugin.controller->setComponentHandler (&handler);
    const auto restore = [&] (const juce::MemoryBlock& state)
    {
        {
            const RecordingHandler::HostCall call (handler);
            plugin.setState (state);
        }

        frame.runUntilIdle();
        return handler.restartsWithin (0.0).size();
    };

    const auto defaults = plugin.getState();
    EXPECT_EQ (restore (defaults), 0u) << "the state the plug-in holds";

    const auto mix = tarnwick::vst3ParameterId ("MIX");
    ParameterChanges changes;
    changes.add (mix, 0.25);
    auto audio = tarnwick::test::noise (2, 64, 0.5f, 1);
    ASSERT_TRUE (plugin.process (audio, &changes));
    const auto quarterMix = plugin.getState();
    EXPECT_EQ (restore (quarterMix), 0u) << "a state holding what the host's process call set";

    EXPECT_EQ (restore (defaults), 1u) << "a state that changes MIX";
    EXPECT_NEAR (plugin.controller->getParamNormalized (mix), 1.0, 1.0e-9);
    EXPECT_EQ (restore (defaults), 1u) << "the same state again";

    plugin.controller->setComponentHandler (nullptr);
    EXPECT_EQ (view->removed(), kResultTrue);
    view->setFrame (nullptr);
}
} // namespace
