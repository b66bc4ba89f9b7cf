// The renderer's device work on the render thread: clearing and presenting
// the view framebuffer (and saving the frame as PNG), render targets and
// their fallback, screen-size changes, discarding, the black and loading
// screens, the quad batch and point lists, and the subsystem hooks.

#include "RenderTestSupport.h"

#include "render/GLApi.h"
#include "render/GLCallRecorder.h"
#include "render/LoadingScreenInterface.h"
#include "render/PointListRenderObject.h"
#include "render/QuadBatch.h"
#include "render/RenderProgramInterface.h"

#include "platform/gl/FrameImage.h"

#include <GLES2/gl2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Starts a renderer with its own render thread on a headless view and checks it through the
// presented pixels, the recorded GL calls and the renderer's own counters. The test thread queues
// work and must wait, with Flush or WaitForFrame, before it reads what the render thread produced.
// Work that needs the GL context directly goes through RunOnRenderThread. The view is mostly
// 64x32, so the expected target sizes and pixel positions follow from that. Features, screens and
// programs made in a test are detached or destroyed before it ends.
constexpr uint32_t kOpaqueRed = 0xFF0000FFu;
// Pixels compare as 32-bit values with alpha in the top byte, then blue, green and red. Opaque
// blue is therefore 0xFFFF0000, not 0xFF0000FF.
constexpr uint32_t kOpaqueGreen = 0xFF00FF00u;
constexpr uint32_t kOpaqueBlue = 0xFFFF0000u;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

std::string TempPath(const char* name)
{
    // The process id in the name keeps test processes that run side by side from writing to the
    // same file.
    return (std::filesystem::temp_directory_path() /
            (std::string("tessary_render_") + std::to_string(getpid()) + "_" + name))
        .string();
}

// One frame that clears the view framebuffer, presented and synced.
void DrawClearFrame(TovrinRenderer& renderer, const Vector& color, uint8_t target = RENDERTARGET_SCREEN)
{
    renderer.BeginFrame(FrameClocks(), 1);
    renderer.BeginRenderTarget(target);
    // The viewport spans the screen's current size, so the helper still clears the whole view
    // after a resolution change.
    RenderViewport viewport;
    viewport.width = uint32_t(renderer.GetScreenWidth());
    viewport.height = uint32_t(renderer.GetScreenHeight());
    renderer.SetViewport(viewport);
    renderer.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    renderer.WaitForFrame(0);
    renderer.EndFrame(0);
    renderer.WaitForFrame(0);
    renderer.Flush(1);  // the frame task has presented when this returns
}

FrameImage PresentedFrame(GLView& view)
{
    FrameImage frame;
    // An EXPECT, because gtest's ASSERT macros work only in functions returning void. If the copy
    // fails, the test goes on and the caller's own pixel checks run on the frame as it is.
    EXPECT_TRUE(view.CopyPresentedFrame(frame));
    return frame;
}

class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_RENDERER_STARTED(started_); }
    TovrinRenderer& R() { return started_.Renderer(); }
    GLView& View() { return started_.View(); }

    // gtest builds the fixture anew for each test, so a test may pause, resize or close its
    // renderer without affecting the next one.
    StartedRenderer started_{64, 32};
};

TEST_F(RenderDeviceTest, ClearedViewFramebufferIsPresentedAndSavedAsPNG)
{
    DrawClearFrame(R(), Vector(1, 0, 0, 1));
    FrameImage frame = PresentedFrame(View());
    ASSERT_EQ(frame.GetWidth(), 64);
    ASSERT_EQ(frame.GetHeight(), 32);
    // Opposite corners are read to show that the clear reached the whole view.
    EXPECT_EQ(frame.GetPixel(0, 0), kOpaqueRed);
    EXPECT_EQ(frame.GetPixel(63, 31), kOpaqueRed);

    const std::string path = TempPath("clear.png");
    ASSERT_TRUE(frame.SavePNG(path.c_str()));
    FrameImage loaded;
    ASSERT_TRUE(loaded.LoadPNG(path.c_str()));
    // The image is in memory by now, so the file can go before the pixel check and does not stay
    // behind when that check fails.
    std::remove(path.c_str());
    EXPECT_EQ(loaded.GetPixel(31, 15), kOpaqueRed);

    // The clear colour is multiplied by the colour multiplier, which every
    // render target begin resets to white.
    DrawClearFrame(R(), Vector(0, 0, 1, 1));
    EXPECT_EQ(PresentedFrame(View()).GetPixel(5, 5), kOpaqueBlue);
}

// Each finished frame's counters are published before the frame is
// waited for, and summed.
TEST_F(RenderDeviceTest, EachFramesCountersArePublishedWhenTheFrameIsDone)
{
    DrawClearFrame(R(), Vector(0, 0, 0, 1));
    // The totals also hold what start-up and the first frame added, so the test takes them as a
    // base and compares differences.
    const TovrinRenderer::FrameCounterTotals start = R().GetFrameCounterTotals();
    DrawClearFrame(R(), Vector(0, 0, 0, 1));
    // The screen's clear at the target's start joins the frame's own clear.
    FrameCounters frame = R().GetLastFrameCounters();
    EXPECT_EQ(frame.drawCalls, 0u);
    EXPECT_EQ(frame.colorClears, 1u);
    // One pass over the view, 64 * 32 = 2048 pixels. Two separate clears would have counted twice
    // as much.
    EXPECT_EQ(frame.fullTargetPixels, 64u * 32u);

    // This frame asks for no clear, yet counts one: the clear owed at the start of the screen
    // target is done when the frame is shown. There is no Flush before the counters are read, so
    // WaitForFrame alone must guarantee that they are published.
    R().BeginFrame(FrameClocks(), 1);
    R().BeginRenderTarget(RENDERTARGET_SCREEN);
    R().WaitForFrame(0);
    R().EndFrame(0);
    R().WaitForFrame(0);
    frame = R().GetLastFrameCounters();
    EXPECT_EQ(frame.colorClears, 1u) << "counted afresh in each frame";
    const TovrinRenderer::FrameCounterTotals totals = R().GetFrameCounterTotals();
    EXPECT_EQ(totals.frames - start.frames, 2u);
    EXPECT_EQ(totals.colorClears - start.colorClears, 2u);
}

TEST_F(RenderDeviceTest, RenderTargetsAreMadeAtFirstUseAndDroppedByAPause)
{
    // Start-up and a frame on the screen make no off-screen target.
    DrawClearFrame(R(), Vector(0, 0, 0, 1));
    // Targets cost memory, so the Get functions only look while the Use functions create. The
    // checks here call Get and must not bring a target into being.
    EXPECT_EQ(R().GetRenderTargetsMade(), 0u);
    EXPECT_FALSE(R().GetOutlineTarget().IsValid());
    EXPECT_FALSE(R().GetQuarterSceneTarget().IsValid());
    EXPECT_FALSE(R().GetFakeShadowTarget().IsValid());
    EXPECT_FALSE(R().GetEffectTarget(0, 0).IsValid());
    EXPECT_NE(R().GetSharedQuadIndexBuffer(), nullptr);

    // Each target at its size once asked for, and made once.
    struct Case {
        const char* name;
        const RenderTarget& (*use)(TovrinRenderer&);
        int width;
        int height;
    };
    // The outline target has the view's full size of 64x32. The others measure a quarter of it
    // along each side, which makes 16x8.
    const Case cases[] = {
        {"outline", [](TovrinRenderer& r) -> const RenderTarget& { return r.UseOutlineTarget(); }, 64, 32},
        {"quarter scene", [](TovrinRenderer& r) -> const RenderTarget& { return r.UseQuarterSceneTarget(); }, 16, 8},
        {"fake shadow", [](TovrinRenderer& r) -> const RenderTarget& { return r.UseFakeShadowTarget(); }, 16, 8},
        {"glow B", [](TovrinRenderer& r) -> const RenderTarget& { return r.UseEffectTarget(1, 1); }, 16, 8},
    };
    uint32_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTarget first;
        RenderTarget second;
        // Creating a target needs the GL context, so both uses run on the render thread. The
        // results are copied out and examined here afterwards.
        RunOnRenderThread([&] {
            first = c.use(R());
            second = c.use(R());
        });
        ASSERT_TRUE(first.IsValid());
        EXPECT_EQ(first.framebuffer, second.framebuffer);
        EXPECT_EQ(first.width, c.width);
        EXPECT_EQ(first.height, c.height);
        // Raising the expected count by one for each row also proves that the second use in the
        // row created nothing.
        EXPECT_EQ(R().GetRenderTargetsMade(), ++made);
    }
    EXPECT_FALSE(R().GetEffectTarget(1, 0).IsValid()) << "glow A was not asked for";
    EXPECT_FALSE(R().GetSceneColorTarget().IsValid());

    LogCapture log;
    R().SetUIScreen(nullptr, 1, 0);
    // Pausing drops the targets and the shared quad index buffer. The Flush that follows is needed
    // because the work is done on the render thread.
    R().Pause();
    R().Flush(1);
    EXPECT_TRUE(R().IsPaused());
    EXPECT_FALSE(R().GetQuarterSceneTarget().IsValid());
    EXPECT_EQ(R().GetSharedQuadIndexBuffer(), nullptr);
    // Starts as true so that the check below fails if the render thread never runs the lambda.
    // Using a target during a pause must return an invalid one and create nothing.
    bool madeWhilePaused = true;
    RunOnRenderThread([&] { madeWhilePaused = R().UseQuarterSceneTarget().IsValid(); });
    EXPECT_FALSE(madeWhilePaused);
    R().Resume();
    R().Flush(1);
    EXPECT_FALSE(R().IsPaused());
    EXPECT_FALSE(R().GetQuarterSceneTarget().IsValid()) << "made again only when used again";
    RunOnRenderThread([&] { R().UseQuarterSceneTarget(); });
    EXPECT_TRUE(R().GetQuarterSceneTarget().IsValid());
    EXPECT_TRUE(log.Contains("Renderer paused"));
    EXPECT_TRUE(log.Contains("Renderer resumed"));
}

// Takes the place of the driver's status function in the gGL table to make every framebuffer look
// incomplete. It carries GL_APIENTRY because its type has to match the table's pointer.
GLenum GL_APIENTRY ReportIncomplete(GLenum)
{
    return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
}

// Asks for the quarter-size capture, which is what sends the scene to an off-screen target. The
// test needs that target to be tried before it can see it fail.
class CaptureFeature : public RendererFeature {
public:
    uint32_t GetSceneTargetWishes(const TovrinRenderer&) const override { return SCENETARGETWISH_QUARTER_CAPTURE; }
};

TEST_F(RenderDeviceTest, IncompleteTargetIsDroppedAndTheSceneGoesToTheViewFramebuffer)
{
    CaptureFeature capture;
    R().AddFeature(capture);  // the scene would go to the quarter target
    LogCapture log;
    {
        // Lets the render thread finish its queued work before the function table it calls through
        // is changed from this thread.
        R().Flush(1);
        GLCallRecorder recorder;
        // Set within the recorder's scope, because the end of that scope puts the table back. That
        // is why the target made after the block can be complete again.
        gGL.CheckFramebufferStatus = &ReportIncomplete;
        // Drawing meant for the scene target reaches the screen; the target
        // is tried at its first use only, not in every frame after it.
        DrawClearFrame(R(), Vector(1, 0, 0, 1), RENDERTARGET_SCENE);
        DrawClearFrame(R(), Vector(0, 1, 0, 1), RENDERTARGET_SCENE);
        EXPECT_FALSE(R().GetQuarterSceneTarget().IsValid());
        // Two frames wanted the target, but only one framebuffer was generated: the failure is
        // remembered. The one deletion shows that the incomplete framebuffer was not left behind.
        EXPECT_EQ(recorder.Count(GLFUNCTION_GenFramebuffers), 1u);
        EXPECT_EQ(recorder.Count(GLFUNCTION_DeleteFramebuffers), 1u);
    }
    EXPECT_EQ(PresentedFrame(View()).GetPixel(40, 20), kOpaqueGreen);
    EXPECT_TRUE(log.Contains("render target quarter scene of 16x8 is incomplete"));

    // A pause and resume lets the next use try again.
    R().Pause();
    R().Resume();
    R().Flush(1);
    DrawClearFrame(R(), Vector(0, 1, 0, 1), RENDERTARGET_SCENE);
    EXPECT_TRUE(R().GetQuarterSceneTarget().IsValid());
    // The renderer belongs to the fixture and outlives this local feature, so the feature has to
    // be taken out before the function returns.
    R().RemoveFeature(capture);
}

TEST_F(RenderDeviceTest, ScreenSizeChangeResizesTheViewAndRebuildsTheTargets)
{
    auto useTargets = [this] {
        RunOnRenderThread([this] {
            R().UseQuarterSceneTarget();
            R().UseOutlineTarget();
        });
    };
    useTargets();
    ASSERT_EQ(R().GetQuarterSceneTarget().width, 16);
    // The sizes are read straight after the call without a Flush, so the change has to be complete
    // on the view as well when the call returns.
    R().ChangeScreenResolution(0, 128, 64, true, 1);
    EXPECT_EQ(R().GetScreenWidth(), 128);
    EXPECT_EQ(R().GetScreenHeight(), 64);
    EXPECT_EQ(R().GetScreenDescription().requestedWidth, 128u);
    EXPECT_EQ(View().GetWidth(), 128);
    EXPECT_FALSE(R().GetQuarterSceneTarget().IsValid()) << "the old size's targets are dropped";
    useTargets();
    // A quarter of the new size, 128 / 4 = 32 by 64 / 4 = 16. The targets had to be dropped and
    // used again for this, as an existing target keeps its size.
    EXPECT_EQ(R().GetQuarterSceneTarget().width, 32);
    EXPECT_EQ(R().GetQuarterSceneTarget().height, 16);
    EXPECT_EQ(R().GetOutlineTarget().width, 128);
    DrawClearFrame(R(), Vector(0, 1, 0, 1));
    FrameImage frame = PresentedFrame(View());
    EXPECT_EQ(frame.GetWidth(), 128);
    // This corner lies outside the old 64x32 view, so it can only be green if the view itself has
    // grown.
    EXPECT_EQ(frame.GetPixel(127, 63), kOpaqueGreen);

    // Width 0 keeps the stored size and still applies the new settings.
    RendererSettings settings;
    settings.outlines = false;
    R().SetSettings(settings);
    R().ChangeScreenResolution(0, 0, 0, true, 1);
    EXPECT_EQ(R().GetScreenWidth(), 128);
    EXPECT_EQ(R().GetScreenDescription().renderWidth, 128u);
    // The outline target stays invalid even though it is used here, because the setting forbids
    // it; the quarter target is made as before.
    useTargets();
    EXPECT_FALSE(R().GetOutlineTarget().IsValid()) << "the project's \"Outlines\" is off now";
    EXPECT_TRUE(R().GetQuarterSceneTarget().IsValid());
}

TEST_F(RenderDeviceTest, DiscardIsUsedWhereTheExtensionAndTheSystemAllowIt)
{
    ASSERT_TRUE(R().IsDiscardSupported()) << "Mesa advertises GL_EXT_discard_framebuffer";
    // Start-up work is finished before the recorder takes over the table, so its counts cover the
    // frame below only.
    R().Flush(1);
    GLCallRecorder recorder;
    DrawClearFrame(R(), Vector(0, 0, 0, 1));
    EXPECT_GT(recorder.Count(GLFUNCTION_DiscardFramebufferEXT), 0u);
    const GLCallRecorder::Call* discard = recorder.FindLast(GLFUNCTION_DiscardFramebufferEXT);
    ASSERT_NE(discard, nullptr);
    // The second argument of glDiscardFramebufferEXT is the number of attachments.
    EXPECT_EQ(discard->arguments[1], 3.0);  // colour, depth and stencil in one call
}

TEST(RenderDeviceSystemTest, NoDiscardOnSystemVersionThree)
{
    // The third argument is the system version. With 3 the renderer must leave discarding alone
    // even where the driver offers the extension.
    StartedRenderer started(32, 32, 3);
    ASSERT_RENDERER_STARTED(started);
    EXPECT_FALSE(started.Renderer().IsDiscardSupported());
    started.Renderer().Flush(1);
    GLCallRecorder recorder;
    DrawClearFrame(started.Renderer(), Vector(1, 1, 1, 1));
    EXPECT_EQ(recorder.Count(GLFUNCTION_DiscardFramebufferEXT), 0u);
}

TEST(RenderDeviceSystemTest, ExtensionTokensMatchWhole)
{
    // The extension list is one string of names separated by spaces. A plain substring search
    // would wrongly accept the longer name ending in _x and the one starting with X. A null list,
    // which glGetString can return, counts as having no extensions.
    EXPECT_TRUE(HasGLExtension("GL_A GL_OES_packed_depth_stencil GL_B", "GL_OES_packed_depth_stencil"));
    EXPECT_TRUE(HasGLExtension("GL_OES_packed_depth_stencil", "GL_OES_packed_depth_stencil"));
    EXPECT_FALSE(HasGLExtension("GL_OES_packed_depth_stencil_x GL_B", "GL_OES_packed_depth_stencil"));
    EXPECT_FALSE(HasGLExtension("XGL_OES_packed_depth_stencil", "GL_OES_packed_depth_stencil"));
    EXPECT_FALSE(HasGLExtension(nullptr, "GL_OES_packed_depth_stencil"));
}

TEST(ScreenDescriptionTest, QualityDecidesShadowsAndScaleTheRenderSize)
{
    struct Case {
        uint32_t quality;
        uint32_t shadowSetting;
        uint32_t shadowSize;
        uint8_t shadowOn;
        uint8_t filtering;
        uint8_t refraction;
    };
    // Sizes are clamped to 16..4096 first, then halved at quality 1.
    const Case cases[] = {{0, 2048, 0, 0, 0, 0},    {1, 2048, 1024, 1, 0, 0}, {1, 5000, 2048, 1, 0, 0},
                          {3, 5000, 4096, 1, 1, 1}, {2, 8, 16, 1, 0, 1},      {4, 512, 512, 1, 1, 1}};
    for (const Case& c : cases) {
        RendererSettings settings;
        settings.gfxQualityLevel = c.quality;
        settings.shadowMapSize = c.shadowSetting;
        uint32_t width = 0;
        uint32_t height = 0;
        ScreenDescription d;
        ComputeScreenDescription(settings, 1024, 768, false, 0, width, height, d);
        EXPECT_EQ(d.shadowMapSize, c.shadowSize) << c.quality << "/" << c.shadowSetting;
        EXPECT_EQ(d.shadowMapOn, c.shadowOn) << c.quality;
        EXPECT_EQ(d.shadowFiltering, c.filtering) << c.quality;
        EXPECT_EQ(d.refraction, c.refraction) << c.quality;
    }

    RendererSettings settings;
    settings.semiResolutionScreenScale = 0.75f;
    // The width and height are passed by reference and carry the stored size in and out, so they
    // must hold a valid size before a call that passes 0.
    uint32_t width = 1024;
    uint32_t height = 768;
    ScreenDescription d;
    ComputeScreenDescription(settings, 0, 0, true, 1, width, height, d);
    EXPECT_EQ(width, 1024u) << "width 0 keeps the stored size";
    // The render size is the stored size times the scale: 1024 * 0.75 = 768 and 768 * 0.75 = 576.
    // The later call, with false and 0, gives the unscaled width and no vsync.
    EXPECT_EQ(d.renderWidth, 768u);
    EXPECT_EQ(d.renderHeight, 576u);
    EXPECT_EQ(d.scale, 0.75f);
    EXPECT_EQ(d.vsync, 1);
    EXPECT_EQ(d.callerFlag, 1);
    ComputeScreenDescription(settings, 640, 0, false, 0, width, height, d);
    EXPECT_EQ(width, 1024u) << "both values must be nonzero to replace the size";
    EXPECT_EQ(d.renderWidth, 1024u);
    EXPECT_EQ(d.vsync, 0);
}

TEST_F(RenderDeviceTest, BlackScreenPresentsTransparentBlack)
{
    // A white frame first, so the black screen cannot pass on a picture that was already dark.
    DrawClearFrame(R(), Vector(1, 1, 1, 1));
    const uint32_t presents = View().GetPresentCount();
    R().SetBlackScreen(true);
    R().Flush(1);
    EXPECT_GT(View().GetPresentCount(), presents);
    // Zero includes the alpha, so this differs from the opaque black that a normal frame's clear
    // leaves.
    EXPECT_EQ(PresentedFrame(View()).GetPixel(20, 20), 0u);
    R().SetBlackScreen(false);
    R().Flush(1);
    EXPECT_FALSE(R().IsBlackScreenOn());
}

class FakeLoadingScreen : public LoadingScreenInterface {
public:
    float GetScreenWidth() const override { return 1280.0f; }
    float GetScreenHeight() const override { return 720.0f; }
    Vector GetBackgroundColor() const override { return background; }
    bool HasFadeIn() const override { return fadeIn; }
    void ClearActionChannel(int channel) override { clearedChannel = channel; }
    void SetColor(const Vector& c) override { color = c; }
    // Only records the request. The renderer sets up the fade, and the test reads the values back
    // after a Flush.
    void AddColorAction(float seconds, const Vector& target) override
    {
        actionSeconds = seconds;
        actionTarget = target;
    }
    void Draw(TovrinRenderer& renderer) override
    {
        ++draws;
        mirrored = renderer.IsMirrored();
    }
    void AfterDraw(TovrinRenderer&) override { ++afterDraws; }

    Vector background = Vector(0, 1, 0, 1);
    bool fadeIn = true;
    int clearedChannel = 0;
    Vector color;
    float actionSeconds = 0.0f;
    Vector actionTarget;
    // The draw counts are atomic because the render thread raises them while the test thread may
    // read them. The plain fields are read only after a Flush.
    std::atomic<int> draws{0};
    std::atomic<int> afterDraws{0};
    bool mirrored = false;
};

TEST_F(RenderDeviceTest, LoadingScreenFadesInAndIsDrawnByTheRenderThread)
{
    FakeLoadingScreen screen;
    R().SetUIScreen(&screen, 1, 0);
    R().Flush(1);
    // At least one, since the render thread may draw the screen more than once before the Flush
    // returns. The next check holds for each number of draws.
    EXPECT_GE(screen.draws.load(), 1);
    EXPECT_EQ(screen.afterDraws.load(), screen.draws.load());
    // The fade-in clears the screen's running actions with channel -1, sets the alpha to 0 and
    // then adds an action that takes it to 1 within 0.3 seconds.
    EXPECT_EQ(screen.clearedChannel, -1);
    EXPECT_EQ(screen.color.w, 0.0f);
    EXPECT_EQ(screen.actionSeconds, 0.3f);
    EXPECT_EQ(screen.actionTarget.w, 1.0f);
    EXPECT_EQ(PresentedFrame(View()).GetPixel(32, 16), kOpaqueGreen) << "cleared to the background colour";

    // While rendering is disabled the stand-alone draw does nothing.
    R().SetRenderingEnabled(false);
    // The screen is detached and the queue drained before the count is taken, so that no draw from
    // earlier can raise it. Setting the screen again must then leave the count as it is.
    R().SetUIScreen(nullptr, 1, 0);
    R().Flush(1);
    const int draws = screen.draws.load();
    R().SetUIScreen(&screen, 1, 0);
    R().Flush(1);
    EXPECT_EQ(screen.draws.load(), draws);
    R().SetRenderingEnabled(true);
    // The screen is a local object, so the renderer has to let go of it, and the render thread has
    // to be done with it, before the test returns.
    R().SetUIScreen(nullptr, 1, 0);
    R().Flush(1);
    EXPECT_EQ(R().GetLoadingScreen(), nullptr);
}

// A program that draws the quad batch's vertices in their colour, with the
// UI matrix mapping pixels of the viewport (y down) to clip space.
class ColorProgram : public RenderProgramInterface {
public:
    // Needs the GL context and so runs on the render thread. Compile errors are not checked one by
    // one: a shader that fails to compile makes the link fail, and the link status is the result.
    bool Build()
    {
        const char* vertexSource =
            "attribute vec3 Position; attribute vec4 Color; uniform mat4 ModelViewProjMatrix; varying vec4 v;"
            "void main() { v = Color; gl_Position = ModelViewProjMatrix * vec4(Position, 1.0); }";
        const char* fragmentSource = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }";
        GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
        GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource);
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        // Attribute locations take effect at the next link, so they are bound before it. They have
        // to match the attribute numbers that the vertex layouts use.
        glBindAttribLocation(program_, VERTEXATTRIBUTE_POSITION, "Position");
        glBindAttribLocation(program_, VERTEXATTRIBUTE_COLOR, "Color");
        glLinkProgram(program_);
        // Shaders attached to a program are only marked for deletion here and go away with the
        // program, so Destroy has nothing more to delete.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        matrixLocation_ = glGetUniformLocation(program_, "ModelViewProjMatrix");
        return linked != 0;
    }
    void Destroy() { glDeleteProgram(program_); }
    GLuint GetProgramName() const override { return program_; }
    void SetUIMatrices(const TovrinRenderer& renderer) const override
    {
        Matrix projection;
        // Bottom is the height and top is 0, which turns y downwards. In a 64x32 viewport the
        // pixel position (8, 8) becomes x = 8 / 64 * 2 - 1 = -0.75 and y = 1 - 8 / 32 * 2 = 0.5.
        // The uniform goes to the program in use, so this program has to be current when the
        // method is called.
        projection.LoadOrthoOffCenterLH(0.0f, float(renderer.GetViewport().width), float(renderer.GetViewport().height),
                                        0.0f, 0.0f, 1.0f);
        // Row-vector matrices uploaded as they lie read as their transpose in
        // GLSL, which is what multiplying a column vector needs.
        glUniformMatrix4fv(matrixLocation_, 1, GL_FALSE, &projection.v[0].x);
    }

private:
    static GLuint Compile(GLenum type, const char* source)
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }
    GLuint program_ = 0;
    GLint matrixLocation_ = -1;
};

Matrix QuadMatrix(float x, float y, float width, float height)
{
    // Scales the unit square to the given size and moves it by the last row, as row vectors need.
    // QuadMatrix(32, 0, 32, 32) takes the corner (0, 0) to (32, 0) and (1, 1) to (64, 32), the
    // right half of the test view.
    return Matrix(Vector(width, 0, 0, 0), Vector(0, height, 0, 0), Vector(0, 0, 1, 0), Vector(x, y, 0, 1));
}

TEST_F(RenderDeviceTest, QuadBatchDrawsUpToSixtyFourQuadsPerCall)
{
    ColorProgram program;
    bool built = false;
    RunOnRenderThread([&] { built = program.Build(); });
    ASSERT_TRUE(built);

    R().BeginFrame(FrameClocks(), 1);
    R().BeginRenderTarget(RENDERTARGET_SCREEN);
    RenderViewport viewport;
    viewport.width = 64;
    viewport.height = 32;
    R().SetViewport(viewport);
    R().Clear(GL_COLOR_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
    // The results are carried out of the lambda and checked later on this thread. countAfter64
    // starts at 1 because 0 is the expected value and would otherwise pass without the lambda
    // having run.
    uint32_t drawsAfter63 = 0, drawsAfter64 = 0, countAfter64 = 1, countAfter65 = 0, countAfterSameState = 0;
    uint32_t drawsAfterFlush = 0;
    RunOnRenderThread([&] {
        QuadBatch& batch = QuadBatch::GetBatch(1);
        batch.SetState(R(), BLENDMODE_NONE, nullptr, 0, &program);
        // Draw statistics run on from earlier work, so the numbers below are differences from this
        // one.
        const uint32_t before = R().GetDrawStatistics().drawCalls;
        // The left half red, 63 more quads stacked on it.
        for (int i = 0; i < 63; ++i)
            batch.AddQuad(R(), QuadMatrix(0, 0, 32, 32), Vector(1, 0, 0, 1), false, Vector(), Vector(),
                          Vector(1, 1, 0, 0));
        drawsAfter63 = R().GetDrawStatistics().drawCalls - before;
        batch.AddQuad(R(), QuadMatrix(0, 0, 32, 32), Vector(1, 0, 0, 1), false, Vector(), Vector(), Vector(1, 1, 0, 0));
        drawsAfter64 = R().GetDrawStatistics().drawCalls - before;
        countAfter64 = batch.GetQuadCount();
        // The 65th starts a new batch: the right half blue.
        batch.AddQuad(R(), QuadMatrix(32, 0, 32, 32), Vector(0, 0, 1, 1), false, Vector(), Vector(),
                      Vector(1, 1, 0, 0));
        countAfter65 = batch.GetQuadCount();
        // Setting the state again must not break up the batch, or callers that set it before each
        // quad would pay for a draw call each time.
        batch.SetState(R(), BLENDMODE_NONE, nullptr, 0, &program);
        countAfterSameState = batch.GetQuadCount();
        // The 65th quad waits in a batch that is not full, so nothing would draw it without this.
        // It makes the second of the two draw calls.
        batch.Flush(R());
        drawsAfterFlush = R().GetDrawStatistics().drawCalls - before;
    });
    R().WaitForFrame(0);
    R().EndFrame(0);
    R().WaitForFrame(0);
    R().Flush(1);
    EXPECT_EQ(drawsAfter63, 0u);
    EXPECT_EQ(drawsAfter64, 1u) << "the 64th quad flushes at once";
    EXPECT_EQ(countAfter64, 0u);
    EXPECT_EQ(countAfter65, 1u);
    EXPECT_EQ(countAfterSameState, 1u) << "the same state does not flush";
    EXPECT_EQ(drawsAfterFlush, 2u);

    FrameImage frame = PresentedFrame(View());
    EXPECT_EQ(frame.GetPixel(8, 8), kOpaqueRed);
    EXPECT_EQ(frame.GetPixel(56, 24), kOpaqueBlue);
    RunOnRenderThread([&] { program.Destroy(); });
}

// The view's clear at the screen target's start (opaque black, depth 1,
// stencil 0) is owed until something needs it: a whole clear of the view
// takes it in, a caller that writes the whole view's colour drops that part,
// and a draw or a partial clear has it done first, with the draw's own state
// (here colour writes off) kept. Every frame shows what the clear done at
// once would have shown.
TEST_F(RenderDeviceTest, TheScreensClearAtTheTargetStartWaitsUntilSomethingNeedsIt)
{
    ColorProgram program;
    bool built = false;
    RunOnRenderThread([&] { built = program.Build(); });
    ASSERT_TRUE(built);
    // Flushes after its one quad, so every use is a draw call of its own and the owed clear is
    // settled at a known point.
    auto quad = [&](float x, float width, const Vector& color) {
        QuadBatch& batch = QuadBatch::GetBatch(1);
        batch.SetState(R(), BLENDMODE_NONE, nullptr, 0, &program);
        batch.AddQuad(R(), QuadMatrix(x, 0, width, 32), color, false, Vector(), Vector(), Vector(1, 1, 0, 0));
        batch.Flush(R());
    };
    const float red[4] = {1, 0, 0, 1};
    struct Case {
        const char* what;
        std::function<void()> frame;
        // One pixel in each half of the view, so that a clear or draw that covers only one half
        // shows up.
        uint32_t left, right;  // pixels (8, 8) and (56, 8)
        // Counts the renderer's colour clears, while glClears below counts the Clear calls that
        // reach GL. They differ when only depth and stencil are cleared: 0 against 1.
        uint32_t colorClears;
        uint32_t glClears;
    } cases[] = {
        {"nothing drawn: done when shown", [] {}, kOpaqueBlack, kOpaqueBlack, 1, 1},
        {"a whole clear of the colour takes it in",
         [&] { R().StateCache().ClearTarget(GL_COLOR_BUFFER_BIT, red, 1.0f, 0); }, kOpaqueRed, kOpaqueRed, 1, 1},
        {"a clear under a scissor has it done first",
         [&] {
             // The clear in red is limited to the left half and so cannot replace the owed clear,
             // which must run first over the whole view. The right half turns black and two clears
             // are counted. The test is switched off again so that it does not clip later work.
             gGL.Enable(GL_SCISSOR_TEST);
             gGL.Scissor(0, 0, 32, 32);
             R().StateCache().ClearTarget(GL_COLOR_BUFFER_BIT, red, 1.0f, 0);
             gGL.Disable(GL_SCISSOR_TEST);
         },
         kOpaqueRed, kOpaqueBlack, 2, 2},
        {"a draw has it done first", [&] { quad(0, 32, Vector(1, 0, 0, 1)); }, kOpaqueRed, kOpaqueBlack, 1, 1},
        {"a draw with colour writes off keeps them off",
         [&] {
             // The owed clear has to open the colour mask for itself and then put back 0. Without
             // the opening the old green would show through, and without the putting back the
             // first quad would paint the left half red.
             R().SetColorMask(0);
             quad(0, 64, Vector(1, 0, 0, 1));
             R().SetColorMask(0xF);
             quad(32, 32, Vector(0, 0, 1, 1));
         },
         kOpaqueBlack, kOpaqueBlue, 1, 1},
        {"a caller covering the colour leaves depth and stencil owed",
         [&] {
             // Promises that the whole view's colour will be written, so clearing it would be
             // wasted. The following draw still triggers the clear of depth and stencil, hence no
             // colour clear but one GL clear.
             R().CoverViewFramebuffer(GL_COLOR_BUFFER_BIT);
             quad(0, 64, Vector(0, 0, 1, 1));
         },
         kOpaqueBlue, kOpaqueBlue, 0, 1},
        {"covering under a viewport over half of the view drops nothing",
         [&] {
             // The promise reaches only as far as the viewport, here the left half. If the owed
             // clear were dropped, the right half would still show the last frame's green instead
             // of black.
             RenderViewport half;
             half.width = 32;
             half.height = 32;
             R().ApplyViewport(half);
             R().CoverViewFramebuffer(GL_COLOR_BUFFER_BIT);
             quad(0, 32, Vector(1, 0, 0, 1));
         },
         kOpaqueRed, kOpaqueBlack, 1, 1},
    };
    for (const Case& c : cases) {
        // The last frame's picture under the new one: green.
        DrawClearFrame(R(), Vector(0, 1, 0, 1));
        GLCallRecorder* calls = nullptr;
        R().BeginFrame(FrameClocks(), 1);
        R().BeginRenderTarget(RENDERTARGET_SCREEN);
        RenderViewport viewport;
        viewport.width = 64;
        viewport.height = 32;
        R().SetViewport(viewport);
        RunOnRenderThread([&] {
            // Created on the render thread, which calls through the table being changed, and after
            // the target has begun. A clear done at once at the target's start would come before
            // the recorder, so the count of one also shows that it waited.
            calls = new GLCallRecorder;
            c.frame();
        });
        R().WaitForFrame(0);
        R().EndFrame(0);
        R().WaitForFrame(0);
        R().Flush(1);
        const uint32_t glClears = calls->Count(GLFUNCTION_Clear);
        // Deleted on the same thread, after its count has been read.
        RunOnRenderThread([&] { delete calls; });
        const FrameImage frame = PresentedFrame(View());
        EXPECT_EQ(frame.GetPixel(8, 8), c.left) << c.what;
        EXPECT_EQ(frame.GetPixel(56, 8), c.right) << c.what;
        EXPECT_EQ(R().GetLastFrameCounters().colorClears, c.colorClears) << c.what;
        EXPECT_EQ(glClears, c.glClears) << c.what;
    }
    RunOnRenderThread([&] { program.Destroy(); });
}

TEST_F(RenderDeviceTest, PointListBuffersFollowTheirCommands)
{
    PointListRenderObject* points = new PointListRenderObject();
    points->MarkCreated();
    // Three points of three floats each; the second argument below counts points, not floats.
    const float path[9] = {0, 0, 0, 1, 0, 0, 1, 0, 1};
    points->SetSecondaryPoints(path, 3);
    points->Submit();
    R().Flush(1);
    EXPECT_EQ(points->GetSecondaryCount(), 3u);
    EXPECT_NE(points->GetSecondaryBuffer(), nullptr);
    // The checks follow without a Flush because Clear itself waits for the render thread.
    points->Clear();  // waits
    EXPECT_EQ(points->GetSecondaryCount(), 0u);
    EXPECT_EQ(points->GetSecondaryBuffer(), nullptr);
    EXPECT_EQ(points->GetPrimaryBuffer(), nullptr);
    points->Release(false);
    R().Flush(1);

    // The engine's own list lives as long as the renderer runs.
    PointListRenderObject* engineList = R().GetDebugPointList();
    ASSERT_NE(engineList, nullptr);
    // This list is used without being created or submitted by the test, and the test must not
    // release it either: the renderer owns it and drops it in Close.
    engineList->SetSecondaryPoints(path, 2);
    R().Flush(1);
    EXPECT_EQ(engineList->GetSecondaryCount(), 2u);
    R().Close();
    EXPECT_EQ(R().GetDebugPointList(), nullptr) << "released with the renderer";
}

// Records what reaches a feature serving three tasks; the order of every
// event it sees goes into a log shared with a second feature.
class CountingFeature : public RendererFeature {
public:
    // The codes given to the base class decide which tasks reach RunTask. The log string is held
    // by reference, so it has to outlive the feature.
    CountingFeature(char name, std::string& events)
        : RendererFeature(
              {RENDERTASK_SUBMIT_RENDER_OBJECT, RENDERTASK_DRAW_TEXT, RENDERTASK_DRAW_INSTANCED_MESH_BONES}),
          name_(name), events_(events)
    {
    }
    void CreateDependentData(TovrinRenderer&) override { Log('d'); }
    void ReleaseDependentData(TovrinRenderer&) override { Log('r'); }
    void Update(TovrinRenderer&, const FrameClocks& clocks, bool simulationHeld) override
    {
        // The log gets the feature's name and one letter for each event, with h for an update
        // whose simulation is held and u for a free one. Order across several features can thus be
        // checked as one string.
        Log(simulationHeld ? 'h' : 'u');
        ++updates;
        held += simulationHeld ? 1 : 0;
        stepA = clocks.stepA;
        clockC = clocks.clockC;
    }
    void RunTask(TovrinRenderer&, const FeatureTask& task) override
    {
        Log('t');
        // Get returns null when the task carries another payload type, so trying the types in turn
        // finds the right one without looking at the task code.
        if (const SceneObjectTaskPayload* object = task.Get<SceneObjectTaskPayload>()) {
            submitted = object->object;
            submittedFlags = object->flags;
        } else if (const TextTaskPayload* payload = task.Get<TextTaskPayload>()) {
            // Takes the length from the payload instead of relying on a terminator, and keeps a
            // copy that the test thread can compare later.
            text.assign(payload->text, payload->length);
        } else if (const InstancedMeshTaskPayload* mesh = task.Get<InstancedMeshTaskPayload>()) {
            bones = mesh->boneCount;
            // The test gives bone i the x value i, so the last x tells which bone the list was cut
            // after. The test for an empty list keeps the index from wrapping below 0.
            lastBoneX = mesh->boneCount ? mesh->bones[mesh->boneCount - 1].v[0].x : 0.0f;
        }
    }
    int updates = 0, held = 0;
    float stepA = -1.0f;
    uint64_t clockC = 0;
    EntityRenderingContext* submitted = nullptr;
    uint32_t submittedFlags = 0;
    std::string text;
    uint32_t bones = 0;
    float lastBoneX = 0.0f;

private:
    void Log(char event)
    {
        events_ += name_;
        events_ += event;
    }
    char name_;
    std::string& events_;
};

TEST_F(RenderDeviceTest, TasksReachTheFeaturesWithTheirPayloadsInTheirOrder)
{
    // Declared before the features, which refer to it, and so destroyed after them.
    std::string events;
    CountingFeature first('1', events), second('2', events);
    R().AddFeature(first);
    R().AddFeature(second);
    R().AddFeature(first);  // kept once, in its place
    FrameClocks clocks;
    clocks.stepA = -2.0f;
    // Needs more than 32 bits, so a clock cut to 32 bits on its way to the feature would be
    // noticed.
    clocks.clockC = 0x123456789ull;
    R().BeginFrame(clocks, 0);
    R().BeginFrame(clocks, 1);  // bit 0 holds the simulations
    // Only its address is used, as a pointer value to recognise on the other side. The features in
    // this test store it and do not read through it.
    int objectTag = 0;
    R().SubmitRenderObject(reinterpret_cast<EntityRenderingContext*>(&objectTag), 0xC0);
    R().DrawText(nullptr, Matrix::ONE, Vector(1, 1, 1, 1), 0, 0, 0, "Loading", 7);
    // More bones than a batch holds: cut to what fits, with a log line.
    LogCapture log;
    static Matrix3x4 bones[100];
    for (int i = 0; i < 100; ++i)
        bones[i].v[0].x = float(i);
    R().DrawInstancedMesh(nullptr, Matrix::ONE, Matrix::ONE, BoundingBox4(), Vector(1, 1, 1, 1), 0, 0, bones, 100);
    R().Flush(1);
    EXPECT_EQ(first.updates, 2);
    EXPECT_EQ(first.held, 1);
    EXPECT_EQ(first.stepA, 0.0f) << "a negative step counts as 0";
    EXPECT_EQ(first.clockC, 0x123456789ull);
    EXPECT_EQ(first.submitted, reinterpret_cast<EntityRenderingContext*>(&objectTag));
    EXPECT_EQ(first.submittedFlags, 0xC0u);
    EXPECT_EQ(first.text, "Loading");
    EXPECT_GT(first.bones, 0u);
    EXPECT_LT(first.bones, 100u);
    // With n bones kept, the last must be number n - 1. This shows that the front of the list
    // survives, without fixing how many bones fit in a batch.
    EXPECT_EQ(first.lastBoneX, float(first.bones - 1));
    EXPECT_EQ(second.text, "Loading") << "every feature serving a code runs";
    EXPECT_TRUE(log.Contains("bone matrices; only"));
    // Two frames, free and then held, followed by three tasks, each reaching feature 1 before
    // feature 2. Had the repeated AddFeature made a second entry or moved the first, the string
    // would be longer or in another order.
    EXPECT_EQ(events, "1u2u1h2h1t2t1t2t1t2t");

    // The shared buffers' dependants are made and released in one order.
    events.clear();
    // The pause releases the dependent data and the resume creates it. Both go through the
    // features in the order they were added, not in reverse for the release.
    R().Pause();
    R().Resume();
    R().Flush(1);
    EXPECT_EQ(events, "1r2r1d2d");

    // A removed feature sees nothing more.
    R().RemoveFeature(first);
    // Emptied after the removal, so only what the next frame brings is compared.
    events.clear();
    R().BeginFrame(clocks, 0);
    R().Flush(1);
    EXPECT_EQ(events, "2u");
    // Both features are local objects, so the second has to be taken out of the renderer as well
    // before they are destroyed.
    R().RemoveFeature(second);
}

}  // namespace
