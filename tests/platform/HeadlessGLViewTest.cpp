/*
 * Draws plain colours into an off-screen GL ES 2 view and reads them back as images. A view is
 * created, initialized and made current before any GL call; a frame is then drawn after
 * BindFramebuffer, handed over by Present and fetched by CopyPresentedFrame. Tests on the fixture
 * share a ready 64x32 view, while the setup tests build their own because they vary what happens
 * before or during Initialize.
 */
#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A headless view current on the test thread. A machine without a usable
// EGL stack fails here with the reason, never skips.
class HeadlessGLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creating the view does not report failure; Initialize does, with the reason in
        // GetLastError. A fatal failure here keeps the test body from running without a context.
        view_.reset(CreateHeadlessGLView(64, 32));
        ASSERT_TRUE(view_->Initialize()) << "no headless GL ES 2 context: " << view_->GetLastError();
        ASSERT_TRUE(view_->MakeCurrent()) << view_->GetLastError();
    }

    std::unique_ptr<GLView> view_;
};

TEST_F(HeadlessGLViewTest, ViewFramebufferIsARealFramebufferWithDepth)
{
    EXPECT_NE(view_->GetFramebuffer(), 0u);
    EXPECT_NE(view_->GetDepthRenderbuffer(), 0u);
    view_->BindFramebuffer();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
}

TEST(HeadlessGLViewSetupTest, DepthAndStencilFollowTheRequest)
{
    // A stencil is given only together with depth: asking for stencil alone yields neither, as the
    // last case expects.
    const struct {
        bool depth, stencil;
        int depthBits, stencilBits;  // at least this many; 0: exactly none
    } cases[] = {{true, true, 24, 8}, {true, false, 16, 0}, {false, false, 0, 0}, {false, true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " stencil " << c.stencil);
        std::unique_ptr<GLView> view(CreateHeadlessGLView(16, 16));
        // The request has to be made before Initialize, which creates the buffers.
        view->SetDepthStencilRequest(c.depth, c.stencil);
        ASSERT_TRUE(view->Initialize()) << view->GetLastError();
        ASSERT_TRUE(view->MakeCurrent()) << view->GetLastError();
        EXPECT_EQ(view->GetDepthRenderbuffer() != 0, c.depth);
        view->BindFramebuffer();
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // Starting at -1 makes a query that writes nothing fail in every case, also where exactly
        // 0 bits are expected.
        GLint depthBits = -1, stencilBits = -1;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        if (c.depthBits)
            EXPECT_GE(depthBits, c.depthBits);
        else
            EXPECT_EQ(depthBits, 0);
        if (c.stencilBits)
            EXPECT_GE(stencilBits, c.stencilBits);
        else
            EXPECT_EQ(stencilBits, 0);
        // Gives the context up before the view is destroyed at the end of this pass and the next
        // one becomes current.
        view->ReleaseCurrent();
    }
}

TEST_F(HeadlessGLViewTest, PresentReadsTheClearedColourBack)
{
    view_->BindFramebuffer();
    glViewport(0, 0, 64, 32);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The bottom quarter rows become green, so the image's row order shows.
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport but obeys the scissor box. GL counts rows from the bottom, so
    // its rows 0 to 7 end up as image rows 24 to 31.
    glScissor(0, 0, 64, 8);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(view_->Present());
    EXPECT_EQ(view_->GetPresentCount(), 1u);

    FrameImage frame;
    ASSERT_TRUE(view_->CopyPresentedFrame(frame));
    ASSERT_EQ(frame.GetWidth(), 64);
    ASSERT_EQ(frame.GetHeight(), 32);
    EXPECT_EQ(frame.GetPixel(10, 0), 0xFF0000FFu);   // top row: red
    EXPECT_EQ(frame.GetPixel(10, 31), 0xFF00FF00u);  // bottom row: green
}

// Present keeps two read-back buffers and swaps them; a copy always shows
// the frame presented last, into the same image again and again, also after
// the size changed.
TEST_F(HeadlessGLViewTest, EveryCopyShowsTheFramePresentedLast)
{
    FrameImage frame;
    EXPECT_FALSE(view_->CopyPresentedFrame(frame));  // nothing presented yet
    struct Step {
        int width, height;
        float red, green, blue;
        uint32_t pixel;
    };
    // Three frames of one size use both read-back buffers and come round to the first again. The
    // change to 40x20 then meets buffers made for 64x32, and the last step repeats the new size.
    // Every step has its own colour, so a stale frame cannot pass for the current one.
    const Step steps[] = {
        {64, 32, 1, 0, 0, 0xFF0000FFu}, {64, 32, 0, 1, 0, 0xFF00FF00u}, {64, 32, 0, 0, 1, 0xFFFF0000u},
        {40, 20, 1, 1, 0, 0xFF00FFFFu}, {40, 20, 1, 0, 1, 0xFFFF00FFu},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(view_->ResizeFramebuffer(step.width, step.height));
        view_->BindFramebuffer();
        glViewport(0, 0, step.width, step.height);
        glClearColor(step.red, step.green, step.blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(view_->Present());
        ASSERT_TRUE(view_->CopyPresentedFrame(frame));
        ASSERT_EQ(frame.GetWidth(), step.width);
        ASSERT_EQ(frame.GetHeight(), step.height);
        EXPECT_EQ(frame.GetPixel(0, 0), step.pixel);
        // The corner opposite to (0, 0) shows that the copy spans the whole new size.
        EXPECT_EQ(frame.GetPixel(step.width - 1, step.height - 1), step.pixel);
    }
    // Neither the refused copy at the start nor the resizes count as a present, and a resize does
    // not reset the count.
    EXPECT_EQ(view_->GetPresentCount(), 5u);
}

TEST_F(HeadlessGLViewTest, ResizeKeepsTheFramebufferNameAndChangesItsSize)
{
    // Code that stored the framebuffer name may go on using it after a resize.
    const uint32_t name = view_->GetFramebuffer();
    ASSERT_TRUE(view_->ResizeFramebuffer(16, 8));
    EXPECT_EQ(view_->GetFramebuffer(), name);
    view_->BindFramebuffer();
    glViewport(0, 0, 16, 8);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(view_->Present());
    FrameImage frame;
    ASSERT_TRUE(view_->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.GetWidth(), 16);
    EXPECT_EQ(frame.GetPixel(15, 7), 0xFFFF0000u);
    // A refused size leaves the view as it was, at 16x8.
    EXPECT_FALSE(view_->ResizeFramebuffer(0, 8));
    EXPECT_EQ(view_->GetWidth(), 16);
}

TEST_F(HeadlessGLViewTest, ContextMovesToAnotherThread)
{
    // An EGL context can be current on one thread at a time, so this thread must let go before the
    // other can take it.
    view_->ReleaseCurrent();
    bool drew = false;
    std::thread other([&] {
        if (!view_->MakeCurrent())
            return;
        view_->BindFramebuffer();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        drew = view_->Present();
        // Without this release the MakeCurrent after the join would find the context still held by
        // the other thread.
        view_->ReleaseCurrent();
    });
    // The join also orders the write to drew before the read below.
    other.join();
    EXPECT_TRUE(drew) << view_->GetLastError();
    EXPECT_TRUE(view_->MakeCurrent());
}

TEST(HeadlessGLViewSetupTest, UnusableSizeFailsWithAReason)
{
    std::unique_ptr<GLView> view(CreateHeadlessGLView(0, 10));
    EXPECT_FALSE(view->Initialize());
    EXPECT_STRNE(view->GetLastError(), "");
    EXPECT_FALSE(view->MakeCurrent());
}

}  // namespace
