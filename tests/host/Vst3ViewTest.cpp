// The plug-in's view as a VST3 host sizes it: 460 × 440, and at a content
// scale of 2 (a HiDPI screen) twice that in the host's pixels.

#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tarnwick::vst3;

struct Size
{
    int width, height;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

// Lets GoogleTest print both sizes when a comparison fails, instead of their raw bytes.
std::ostream& operator<< (std::ostream& out, const Size& size) { return out << size.width << " x " << size.height; }

Size sizeOf (IPlugView& view)
{
    ViewRect rect;
    EXPECT_EQ (view.getSize (&rect), kResultTrue);
    return { rect.getWidth(), rect.getHeight() };
}

TEST (Vst3View, IsItsFixedSizeAndTwiceThatAtAContentScaleOf2)
{
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);

    Owned<IPlugView> view (plugin.controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->canResize(), kResultFalse);
    EXPECT_EQ (sizeOf (*view.ptr), (Size { 460, 440 }));

    // Declared after the view and so destroyed before it, which is why the view must let go of the
    // frame at the end.
    HostFrame frame;
    ASSERT_EQ (view->setFrame (&frame), kResultTrue);
    auto scaling = queryInterface<IPlugViewContentScaleSupport> (view.ptr);
    ASSERT_TRUE (scaling);

    // Sizes come from the fixed one, not from the last: 460 * 1.5 = 690 and 440 * 1.5 = 660,
    // though the view stood at 920 x 880. Returning to 1.0 would show a factor that piled up.
    const std::pair<float, Size> scales[] { { 2.0f, { 920, 880 } }, { 1.5f, { 690, 660 } }, { 1.0f, { 460, 440 } } };

    for (const auto& [scale, expected] : scales)
    {
        SCOPED_TRACE (scale);
        // Emptied so that the count of one belongs to this scale alone.
        frame.requests.clear();
        EXPECT_EQ (scaling->setContentScaleFactor (scale), kResultTrue);
        ASSERT_EQ (frame.requests.size(), 1u) << "the view asked its host for no new size";
        const auto [width, height] = frame.requests.front();
        EXPECT_EQ ((Size { width, height }), expected);
        EXPECT_EQ (sizeOf (*view.ptr), expected);
    }

    // The frame is a local about to go, so the view may not keep its pointer.
    view->setFrame (nullptr);
}
} // namespace
