// The plug-in's LV2 window as an LV2 host sizes it: 460 × 440, and at a
// scale factor of 2 (ui:scaleFactor, a HiDPI screen) twice that in the
// host's pixels. Needs a desktop: CTest runs it on Xvfb under a window
// manager (the framework asks windows for the window manager's properties,
// which a bare X server does not know, and Xlib then ends the program).

#include "BuildPaths.h"
#include "Lv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Size = std::pair<int, int>;

/** The host's side of the window: it records every size the UI asks for. */
struct ResizingHost
{
    std::vector<Size> requests;

    static int resize (LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<ResizingHost*> (handle)->requests.emplace_back (width, height);
        return 0;
    }
};

/** The size the plug-in's UI asks its host for when instantiated at a scale. */
Size requestedSize (tarnwick::test::Lv2Instance& dsp, const LV2UI_Descriptor& ui, void* parent, float scale)
{
    ResizingHost host;
    LV2UI_Resize resize { &host, ResizingHost::resize };
    auto* map = static_cast<LV2_URID_Map*> (dsp.uridMap().data);
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_UI__scaleFactor), sizeof (float),
          map->map (map->handle, LV2_ATOM__Float), &scale },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature parentFeature { LV2_UI__parent, parent };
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

    ui.cleanup (handle);
    return host.requests.empty() ? Size {} : host.requests.back();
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
    juce::Component parent;
    parent.setSize (1000, 1000);
    parent.addToDesktop (0);
    ASSERT_NE (parent.getWindowHandle(), nullptr) << "no display";

    const std::pair<float, Size> scales[] { { 1.0f, { 460, 440 } }, { 2.0f, { 920, 880 } }, { 1.5f, { 690, 660 } } };

    for (const auto& [scale, expected] : scales)
    {
        SCOPED_TRACE (scale);
        EXPECT_EQ (requestedSize (dsp, *ui, parent.getWindowHandle(), scale), expected);
    }

    parent.removeFromDesktop();
}
} // namespace
