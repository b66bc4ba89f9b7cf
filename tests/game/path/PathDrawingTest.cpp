// The road path's render side on Mesa with the demo's "VKTPathV2" shaders:
// a strip posted to the render thread is drawn with the
// scroll command, and a strip of fewer than three vertices (no triangle) is
// not drawn at all.

#include "AssetTestSupport.h"

#include "game/path/VKTPathV2.h"

#include "render/shaders/RenderAssets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PathDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        R().Flush(1);
        // No textures: the ribbon is drawn in its colours alone.
        path_ = std::make_unique<VKTPathV2>();
        R().Flush(1);
    }
    void TearDown() override
    {
        path_.reset();
        if (environment_.Failure().empty())
            R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // Hands the render side a strip of the first count vertices of a 6 x 6
    // square around the origin (tactical view), as a mesh build does.
    void PostStrip(uint32_t count)
    {
        const PathVertex square[4] = {{-3, 0, -3, 0, 0}, {3, 0, -3, 0, 1}, {-3, 0, 3, 6, 0}, {3, 0, 3, 6, 1}};
        const uint32_t bytes = sizeof(uint32_t) + sizeof(PathVertex*) + 1;
        ASSERT_TRUE(R().BeginObjectCommand(&VKTPathV2::HandleCommand, VKTPathV2::COMMAND_STRIP, path_.get(), bytes));
        auto* copy = new PathVertex[count];  // the render thread frees it
        for (uint32_t i = 0; i < count; ++i)
            copy[i] = square[i];
        R().WriteTaskValue(count);
        R().WriteTaskValue(copy);
        R().WriteTaskValue(uint8_t(PATHVIEW_TACTICAL));
    }
    // A top-down frame in which the path draws (its scroll command).
    FrameImage DrawFrame()
    {
        environment_.BeginCameraFrame(Vector(0, 10, 0, 1), Vector(0, 0, 1, 0), Vector(0, 0, 1, 1));
        path_->UpdateScroll(0.0f);
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }
    static int PixelsOffBlue(const FrameImage& frame)
    {
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                count += ChannelOf(frame, x, y, 0) > 16 || ChannelOf(frame, x, y, 16) < 239 ? 1 : 0;
        return count;
    }

    LogCapture log_;
    AssetEnvironment environment_;
    std::unique_ptr<VKTPathV2> path_;
};

TEST_F(PathDrawingTest, AStripIsDrawnFromItsThirdVertexOn)
{
    for (uint32_t count : {0u, 1u, 2u}) {
        PostStrip(count);
        const FrameImage frame = DrawFrame();
        EXPECT_EQ(0u, path_->GetDrawCount()) << count << " vertices make no triangle";
        EXPECT_EQ(0, PixelsOffBlue(frame)) << count;
    }
    PostStrip(4);
    const FrameImage frame = DrawFrame();
    EXPECT_EQ(1u, path_->GetDrawCount());
    EXPECT_GT(PixelsOffBlue(frame), 100) << "the square covers the middle of the frame";

    // A hidden path posts no scroll and so is not drawn.
    path_->SetPathVisible(false);
    DrawFrame();
    EXPECT_EQ(1u, path_->GetDrawCount());
}

}  // namespace
