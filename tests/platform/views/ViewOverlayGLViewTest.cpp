/*
 * Puts a view layer over a headless GL view, presents frames and reads the presented pixels back.
 * The fixture shares one layer between the test and the overlay view, so subviews added after
 * setup still reach the picture. A test adds subviews, renders the layer, draws its own frame into
 * the view's framebuffer and presents. The checks cover the blended colours, the count of
 * composited presents and the GL state around the present.
 */
#include "platform/views/View.h"
#include "platform/views/ViewLayer.h"
#include "platform/views/ViewOverlayGLView.h"

#include "platform/gl/FrameImage.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A headless view of 64 x 32 pixels with the layer's views blended over it.
class ViewOverlayGLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = std::make_shared<ViewLayer>(64, 32, 1.0f);
        view = std::make_unique<ViewOverlayGLView>(CreateHeadlessGLView(64, 32), layer);
        ASSERT_TRUE(view->Initialize()) << view->GetLastError();
        // The tests call GL directly, which needs a current context on this thread.
        ASSERT_TRUE(view->MakeCurrent()) << view->GetLastError();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, so the view may not exist.
        if (view)
            view->ReleaseCurrent();
    }
    // A blue frame, as the renderer would leave it.
    void DrawBlueFrame()
    {
        view->BindFramebuffer();
        glViewport(0, 0, 64, 32);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::shared_ptr<ViewLayer> layer;
    std::unique_ptr<ViewOverlayGLView> view;
};

TEST_F(ViewOverlayGLViewTest, TheViewsShowOverThePresentedFrameAndTheRenderersStateIsKept)
{
    auto red = std::make_shared<View>(Rect{0, 0, 16, 8});
    red->SetBackgroundColor(Color::Rgba(1, 0, 0));
    auto halfWhite = std::make_shared<View>(Rect{32, 16, 32, 16});
    halfWhite->SetBackgroundColor(Color::White(1.0f, 0.5f));
    layer->Root().AddSubview(red);
    layer->Root().AddSubview(halfWhite);
    layer->Render();

    // The renderer's state before the present.
    GLuint program = glCreateProgram();
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    DrawBlueFrame();
    // Set after the draw and unlike the full 64 by 32 area, so a viewport left over from
    // compositing would show below.
    glViewport(1, 2, 3, 4);
    ASSERT_TRUE(view->Present());
    EXPECT_EQ(view->GetCompositedCount(), 1u);

    FrameImage frame;
    ASSERT_TRUE(view->CopyPresentedFrame(frame));
    // Pixels read as alpha, blue, green, red from the top byte down, so opaque red is 0xFF0000FF
    // and opaque blue 0xFFFF0000.
    EXPECT_EQ(frame.GetPixel(2, 2), 0xFF0000FFu);   // the red view, top left
    EXPECT_EQ(frame.GetPixel(20, 2), 0xFFFF0000u);  // blue game frame
    // The point lies in the second view (x 32 to 63, y 16 to 31). Red blends to 0.5 * 255 + 0.5 *
    // 0, about 128, while blue stays 255 because both layers have it full.
    const uint32_t mixed = frame.GetPixel(50, 25);  // white at half over blue
    EXPECT_NEAR(double(mixed & 0xFF), 128.0, 3.0);
    EXPECT_NEAR(double((mixed >> 16) & 0xFF), 255.0, 1.0);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 4);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE);
    glDeleteProgram(program);
}

TEST_F(ViewOverlayGLViewTest, WithNothingShownPresentsPassThrough)
{
    layer->Render();
    DrawBlueFrame();
    ASSERT_TRUE(view->Present());
    // An empty layer must not count as composited, and the blue frame has to come through
    // unchanged.
    EXPECT_EQ(view->GetCompositedCount(), 0u);
    FrameImage frame;
    ASSERT_TRUE(view->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.GetPixel(2, 2), 0xFFFF0000u);
}

}  // namespace
