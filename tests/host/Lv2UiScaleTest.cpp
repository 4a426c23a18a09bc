// The plug-in's LV2 window as an LV2 host sizes and shows it: 460 × 440
// inside the host's X11 window, and at a scale factor of 2 (ui:scaleFactor,
// a HiDPI screen) twice that in the host's pixels. Needs an X server: CTest
// runs it on a bare Xvfb, with no window manager ever started.

#include "BuildPaths.h"
#include "Lv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would rewrite the headers above.
#include "EmbeddedWindow.h"

namespace
{
using Size = tarnwick::test::WindowSize;
using tarnwick::test::embeddedSize;

/** The host's side of the window: it records every size the UI asks for. */
struct ResizingHost
{
    std::vector<Size> requests;

    static int resize (LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<ResizingHost*> (handle)->requests.push_back ({ width, height });
        return 0;
    }
};

/** What the plug-in's UI does when instantiated at a scale: the size it asks
    its host for, and the size of the window it puts into the host's once
    there (waited for ten seconds at most, a bound on a failure). */
std::pair<Size, Size> requestedAndShown (tarnwick::test::Lv2Instance& dsp, const LV2UI_Descriptor& ui, Display* display,
                                         Window parent, float scale)
{
    ResizingHost host;
    LV2UI_Resize resize { &host, ResizingHost::resize };
    auto* map = static_cast<LV2_URID_Map*> (dsp.uridMap().data);
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_UI__scaleFactor), sizeof (float),
          map->map (map->handle, LV2_ATOM__Float), &scale },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, dsp.handle() };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[] { &dsp.uridMap(), &parentFeature, &resizeFeature, &idleFeature,
                                    &instanceFeature, &optionsFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    const auto bundle = std::string (tarnwick::build::lv2Bundle) + "/";
    auto* handle = ui.instantiate (&ui, tarnwick::test::lv2PluginUri.c_str(), bundle.c_str(),
                                   [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, &widget, features);

    if (handle == nullptr)
        return {};

    const auto requested = host.requests.empty() ? Size {} : host.requests.back();
    auto shown = embeddedSize (display, parent);

    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
         shown != requested && std::chrono::steady_clock::now() < end;
         shown = embeddedSize (display, parent))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    ui.cleanup (handle);
    return { requested, shown };
}

TEST (Lv2Ui, IsItsFixedSizeAndTwiceThatAtAScaleFactorOf2)
{
    // A host that shows windows on X11 keeps Xlib loaded until it ends. Here
    // the framework loads Xlib only by name, on both sides, and the last
    // handle let go at exit would unload it with what its own globals still
    // hold: LeakSanitizer would count that as lost.
    ASSERT_NE (dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE), nullptr) << dlerror();

    tarnwick::test::Lv2Instance dsp (48000.0, tarnwick::test::Number { LV2_ATOM__Int, 512 });
    ASSERT_TRUE (dsp.ready());

    const auto binary = juce::File (tarnwick::build::lv2Bundle).getChildFile ("libTARNWICK.so");
    void* library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    const auto* ui = descriptorOf (0);
    ASSERT_NE (ui, nullptr);

    // The host's window that the plug-in's goes into.
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no display";
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 1000, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    const std::pair<float, Size> scales[] { { 1.0f, { 460, 440 } }, { 2.0f, { 920, 880 } }, { 1.5f, { 690, 660 } } };

    for (const auto& [scale, expected] : scales)
    {
        SCOPED_TRACE (scale);
        const auto [requested, shown] = requestedAndShown (dsp, *ui, display, parent, scale);
        EXPECT_EQ (requested, expected);
        EXPECT_EQ (shown, expected) << "the window inside the host's";
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
} // namespace
