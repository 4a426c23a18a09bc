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

std::ostream& operator<< (std::ostream& out, const Size& size) { return out << size.width << " x " << size.height; }

Size sizeOf (IPlugView& view)
{
    ViewRect rect;
    EXPECT_EQ (view.getSize (&rect), kResultTrue);
    return { rect.getWidth(), rect.getHeight() };
}

/** The host's side of the view: it grants every size the view asks for,
    as hosts do, by telling the view its new size. */
struct GrantingFrame : IPlugFrame
{
    std::vector<Size> requests;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        requests.push_back ({ rect->getWidth(), rect->getHeight() });
        return view->onSize (rect);
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, IPlugFrame::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

TEST (Vst3View, IsItsFixedSizeAndTwiceThatAtAContentScaleOf2)
{
    ConnectedPlugin plugin;
    ASSERT_TRUE (plugin.connected);

    Owned<IPlugView> view (plugin.controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->canResize(), kResultFalse);
    EXPECT_EQ (sizeOf (*view.ptr), (Size { 460, 440 }));

    GrantingFrame frame;
    ASSERT_EQ (view->setFrame (&frame), kResultTrue);
    auto scaling = queryInterface<IPlugViewContentScaleSupport> (view.ptr);
    ASSERT_TRUE (scaling);

    const std::pair<float, Size> scales[] { { 2.0f, { 920, 880 } }, { 1.5f, { 690, 660 } }, { 1.0f, { 460, 440 } } };

    for (const auto& [scale, expected] : scales)
    {
        SCOPED_TRACE (scale);
        frame.requests.clear();
        EXPECT_EQ (scaling->setContentScaleFactor (scale), kResultTrue);
        ASSERT_EQ (frame.requests.size(), 1u) << "the view asked its host for no new size";
        EXPECT_EQ (frame.requests.front(), expected);
        EXPECT_EQ (sizeOf (*view.ptr), expected);
    }

    view->setFrame (nullptr);
}
} // namespace
