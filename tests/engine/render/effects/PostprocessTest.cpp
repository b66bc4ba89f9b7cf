// The post-process chain: the Gaussian's taps, the program slots, the
// outline grid and, on Mesa, the outline composition, the modal blur (on and
// off) and the composition of the scene colour texture.

#include "MeshGeometryBuilder.h"

#include "AssetTestSupport.h"
#include "RenderTestSupport.h"

#include "render/GLApi.h"
#include "render/effects/Postprocess.h"
#include "render/mesh/MeshRenderData.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/ShaderManager.h"

#include "ui/UIBlur.h"
#include "ui/UIDrawing.h"

#include "core/config/OutlineParams.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace meshrendertest;

namespace {

TEST(PostprocessTest, TheGaussianSplitsSevenTapsOverThirteenTexels)
{
    struct Case {
        float sigma;
        float w0, w1, o1, o2;
    } cases[] = {
        {1.0f, 0.3989f, 0.2960f, 1.1824f, 3.0293f},
        // No width: the centre texel alone.
        {0.0f, 1.0f, 0.0f, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        const GaussTaps taps = ComputeGaussTaps(c.sigma);
        EXPECT_NEAR(taps.weights[3], c.w0, 1e-4f) << c.sigma;
        EXPECT_NEAR(taps.weights[2], c.w1, 1e-4f) << c.sigma;
        EXPECT_NEAR(taps.offsets[0], c.o1, 1e-4f) << c.sigma;
        EXPECT_NEAR(taps.offsets[1], c.o2, 1e-4f) << c.sigma;
        // The weights of both sides sum to one.
        const float sum = taps.weights[3] + 2.0f * (taps.weights[2] + taps.weights[1] + taps.weights[0]);
        EXPECT_NEAR(sum, 1.0f, 1e-4f) << c.sigma;
    }
    // A wide blur reaches its outer taps.
    EXPECT_GT(ComputeGaussTaps(4.0f).weights[0], 0.05f);
}

TEST(PostprocessTest, TheCompositionSlotFollowsZoomBlurAndRGBShift)
{
    struct Case {
        bool zoom, shift;
        int slot;
        const char* options;
    } cases[] = {
        {false, false, 1, "ENABLED "},
        {true, false, 3, "ENABLED ZOOM_BLUR "},
        {false, true, 5, "ENABLED RGB_SHIFT "},
        {true, true, 7, "ENABLED ZOOM_BLUR RGB_SHIFT "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Postprocess::CompositeSlot(c.zoom, c.shift), c.slot);
        EXPECT_STREQ(Postprocess::GetSlotOptions(c.slot), c.options);
    }
    EXPECT_STREQ(Postprocess::GetSlotOptions(Postprocess::kUngradedSlot), "ENABLED UNGRADED ");
    for (int slot : {0, 2, 4, 6, 8, 9, 11, 12})
        EXPECT_STREQ(Postprocess::GetSlotOptions(slot), "") << slot;
}

// Only a grading whose every mix is by exactly 1 or 0 leaves the colours as
// they are; a value merely near it, or a negative amount, still grades.
TEST(PostprocessTest, OnlyAGradingOfExactlyNoChangeIsLeftOut)
{
    struct Case {
        float saturation, contrast, top, bottom;
        bool keeps;
    } cases[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, true},        {1.0f, -0.0f, -0.0f, 0.0f, true},      {0.0f, 0.0f, 0.0f, 0.0f, false},
        {0.9999999f, 0.0f, 0.0f, 0.0f, false}, {1.0000001f, 0.0f, 0.0f, 0.0f, false}, {1.0f, 1e-7f, 0.0f, 0.0f, false},
        {1.0f, 0.0f, 1e-7f, 0.0f, false},      {1.0f, 0.0f, 0.0f, -0.25f, false},     {1.0f, 0.3f, 0.3f, 0.2f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Postprocess::GradingKeepsColours(c.saturation, c.contrast, c.top, c.bottom), c.keeps)
            << c.saturation << " " << c.contrast << " " << c.top << " " << c.bottom;
}

class OutlineGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_RENDERER_STARTED(started_);
        // Identity camera: world x and y are the screen's [-1, 1].
        started_.Renderer().SetCamera(Matrix::ONE, Matrix::ONE, Matrix::ONE);
        started_.Renderer().Flush(1);
    }
    // The grid after one object with the box under the identity world.
    Postprocess& Mark(const BoundingBox4& box, uint32_t kinds)
    {
        grid_.ClearOutlineCells();
        grid_.MarkOutlineCells(started_.Renderer(), box, Matrix::ONE, kinds);
        grid_.BuildOutlineIndices();
        return grid_;
    }

    StartedRenderer started_;
    Postprocess grid_;
};

TEST_F(OutlineGridTest, ABoxMarksTheCellsItCoversOnScreen)
{
    struct Case {
        const char* what;
        BoundingBox4 box;
        uint32_t cells;
    } cases[] = {
        {"left of the screen", BoundingBox4(Vector(-3, -0.5f, 0.5f, 1), Vector(-1.5f, 0.5f, 0.6f, 1)), 0},
        {"covering the screen", BoundingBox4(Vector(-2, -2, 0.5f, 1), Vector(2, 2, 0.6f, 1)), 960},
        // x 0..0.1 is column 20 and a part of 21 (ceil 22); y 0..0.1 rows 12 and 13.
        {"a small box", BoundingBox4(Vector(0, 0, 0.5f, 1), Vector(0.1f, 0.1f, 0.6f, 1)), 4},
    };
    for (const Case& c : cases) {
        const Postprocess& grid = Mark(c.box, 2);
        EXPECT_EQ(grid.GetMarkedCellCount(), c.cells) << c.what;
        EXPECT_EQ(grid.GetIndexCount(), c.cells * 6) << c.what;
        EXPECT_EQ(grid.HasOutlineCells(), c.cells != 0) << c.what;
    }
    const Postprocess& small = Mark(BoundingBox4(Vector(0, 0, 0.5f, 1), Vector(0.1f, 0.1f, 0.6f, 1)), 6);
    EXPECT_EQ(small.GetCell(20, 12), 6);
    EXPECT_EQ(small.GetCell(21, 13), 6);
    EXPECT_EQ(small.GetCell(22, 12), 0);
    EXPECT_EQ(small.GetCell(19, 12), 0);
}

// The part of the outline target the composition reads, in rectangles: every
// texel within one of a marked cell's pixels is inside one, nothing lies
// outside the target, and a block of marked cells is one rectangle.
TEST_F(OutlineGridTest, TheReadRectanglesCoverWhatTheCompositionReadsAroundTheMarkedCells)
{
    struct Case {
        const char* what;
        std::vector<BoundingBox4> boxes;
        int width, height;
        int rectangles;  // -1: not checked
    } cases[] = {
        {"nothing marked", {}, 400, 240, 0},
        // Columns 20-21, rows 12-13: pixels 200..220 x 120..140, widened by 2.
        {"a block", {BoundingBox4(Vector(0, 0, 0.5f, 1), Vector(0.1f, 0.1f, 0.6f, 1))}, 400, 240, 1},
        {"two blocks apart",
         {BoundingBox4(Vector(-0.9f, -0.9f, 0.5f, 1), Vector(-0.8f, -0.8f, 0.6f, 1)),
          BoundingBox4(Vector(0.5f, 0.5f, 0.5f, 1), Vector(0.7f, 0.6f, 0.6f, 1))},
         400,
         240,
         2},
        {"an L on a size the cells do not divide",
         {BoundingBox4(Vector(-0.5f, -0.5f, 0.5f, 1), Vector(0.5f, -0.3f, 0.6f, 1)),
          BoundingBox4(Vector(-0.5f, -0.5f, 0.5f, 1), Vector(-0.3f, 0.4f, 0.6f, 1))},
         123,
         77,
         -1},
        {"the whole screen", {BoundingBox4(Vector(-2, -2, 0.5f, 1), Vector(2, 2, 0.6f, 1))}, 123, 77, 1},
    };
    for (const Case& c : cases) {
        grid_.ClearOutlineCells();
        for (const BoundingBox4& box : c.boxes)
            grid_.MarkOutlineCells(started_.Renderer(), box, Matrix::ONE, 2);
        grid_.BuildOutlineIndices();
        std::vector<PixelRectangle> rectangles;
        grid_.GetOutlineReadRectangles(c.width, c.height, rectangles);
        if (c.rectangles >= 0) {
            EXPECT_EQ(int(rectangles.size()), c.rectangles) << c.what;
        }
        std::vector<uint8_t> covered(size_t(c.width) * size_t(c.height), 0);
        for (const PixelRectangle& r : rectangles) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= c.width && r.y + r.height <= c.height) << c.what;
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, c.height); ++y)
                for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, c.width); ++x)
                    covered[size_t(y) * size_t(c.width) + size_t(x)] = 1;
        }
        // A cell draws the pixels whose centres it holds; each reads its
        // neighbours one texel away.
        int missed = 0;
        for (int row = 0; row < Postprocess::kGridRows; ++row)
            for (int column = 0; column < Postprocess::kGridColumns; ++column) {
                if (!grid_.GetCell(column, row))
                    continue;
                const double left = double(column) * c.width / Postprocess::kGridColumns;
                const double right = double(column + 1) * c.width / Postprocess::kGridColumns;
                const double bottom = double(row) * c.height / Postprocess::kGridRows;
                const double top = double(row + 1) * c.height / Postprocess::kGridRows;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        const bool read = x + 1.5 >= left && x - 0.5 < right && y + 1.5 >= bottom && y - 0.5 < top;
                        if (read && !covered[size_t(y) * size_t(c.width) + size_t(x)])
                            ++missed;
                    }
            }
        EXPECT_EQ(missed, 0) << c.what;
    }
}

class OutlineCompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        // The built-in programs are linked by queued jobs: drained here.
        R().Flush(1);
        RunOnRenderThread([this] { gPostprocess.CreateDeviceData(R()); });
    }
    void TearDown() override
    {
        if (!environment_.Failure().empty())
            return;
        RunOnRenderThread([] { gPostprocess.ReleaseDeviceData(); });
        R().SetFullScreenEffectFlags(0);
        R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    MeshRenderData* LoadOutlinedQuad()
    {
        MeshRenderData built;
        BuildQuad(built);
        built.Presets()[0].materials[0].renderLayer = 1;  // group 1: friendly, the green channel
        built.ComputeGroupMasks();
        auto* stream = new MemoryOutputStream;
        FileWriter writer(stream);
        EXPECT_TRUE(built.WriteGeometry(writer));
        const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        auto* mesh = new MeshRenderData;
        EXPECT_TRUE(mesh->ReadGeometry(reader, MeshRenderData::kGeometryVersion, true));
        return mesh;
    }

    LogCapture log_;
    AssetEnvironment environment_;
};

// The quad spans pixels 21 to 43 (camera at 5 units, 60 degrees); its
// silhouette goes into the outline target and the composition adds the
// friendly colour along its inner edge on a black screen.
TEST_F(OutlineCompositionTest, AnOutlineGlowsAroundTheObjectOnly)
{
    MeshRenderData* mesh = LoadOutlinedQuad();
    Matrix view;
    view.LoadLookAtLH(Vector(0, 0, -5, 1), Vector(0, 0, 0, 1), Vector(0, 1, 0, 0));
    Matrix projection;
    projection.LoadPerspectiveFovLH(60.0f, 1.0f, 0.1f, 100.0f);
    Matrix world;
    world.Inverse(view);
    bool outlineTarget = false;
    RunOnRenderThread([&] { outlineTarget = R().UseOutlineTarget().IsValid(); });
    ASSERT_TRUE(outlineTarget);
    // partial: the target holds a stale white picture and is cleared only
    // where the composition reads, as the scene pass clears it.
    auto frame = [&](uint32_t effectFlags, bool partial = false, float distance = 5.0f) {
        environment_.BeginScreenFrame(64, 64);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        view.LoadLookAtLH(Vector(0, 0, -distance, 1), Vector(0, 0, 0, 1), Vector(0, 1, 0, 0));
        R().SetCamera(view, projection, world);
        R().SetFullScreenEffectFlags(effectFlags);
        R().SetOutlineParams(OutlineParams());
        RunOnRenderThread([&] {
            gPostprocess.ClearOutlineCells();
            gPostprocess.MarkOutlineCells(R(), BoundingBox4(Vector(-1, -1, 0, 1), Vector(1, 1, 0, 1)), Matrix::ONE,
                                          mesh->GetPresetMask(0) & effectFlags);
            gPostprocess.BuildOutlineIndices();
            const TovrinRenderer::FramebufferBinding screen = R().GetFramebufferBinding();
            const RenderTarget& target = R().UseOutlineTarget();
            R().BindRenderTarget(target);
            const float clear[4] = {0, 0, 0, 0};
            if (partial) {
                const float stale[4] = {1, 1, 1, 1};
                R().StateCache().ClearTarget(GL_COLOR_BUFFER_BIT, stale, 1.0f, 0);
                std::vector<PixelRectangle> read;
                gPostprocess.GetOutlineReadRectangles(target.width, target.height, read);
                R().StateCache().ClearRectangles(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0, read.data(),
                                                 uint32_t(read.size()));
            } else {
                R().StateCache().ClearTarget(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0);
            }
            R().SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
            mesh->DrawSpecialPass(R(), Matrix::ONE, 0, 0, nullptr, 0);
            R().RestoreFramebufferBinding(screen);
            gPostprocess.Render(R(), 1);
        });
        FrameImage image;
        EXPECT_TRUE(environment_.EndFrameAndCapture(image));
        return image;
    };
    auto green = [](const FrameImage& image, int x, int y) { return int((image.GetPixel(x, y) >> 8) & 0xFF); };
    auto red = [](const FrameImage& image, int x, int y) { return int(image.GetPixel(x, y) & 0xFF); };

    const FrameImage outlined = frame(2);
    // The silhouette's inner edge on the left and right glows green, nothing red.
    EXPECT_GT(std::max(green(outlined, 21, 32), green(outlined, 22, 32)), 60);
    EXPECT_GT(std::max(green(outlined, 42, 32), green(outlined, 43, 32)), 60);
    EXPECT_EQ(red(outlined, 21, 32), 0);
    // The middle of the object and the screen away from it: nothing.
    EXPECT_EQ(green(outlined, 32, 32), 0);
    EXPECT_EQ(green(outlined, 4, 32), 0);
    EXPECT_EQ(green(outlined, 18, 32), 0);

    // Without the group's effect flag there is no outline.
    const FrameImage plain = frame(0);
    EXPECT_EQ(green(plain, 21, 32), 0);
    EXPECT_EQ(green(plain, 22, 32), 0);

    // Cleared only where the composition reads, over a stale picture: the
    // same frame, pixel for pixel. At 7.1 units the quad spans pixels 24.19
    // to 39.81 and its cells (1.6 pixels wide) pixels 24 to 40: the first and
    // last pixels of the silhouette are the cells' own, and the composition
    // reads the texel past each of them, outside the cells.
    const FrameImage cleared = frame(2, false, 7.1f);
    EXPECT_GT(green(cleared, 24, 32), 60);
    const FrameImage partial = frame(2, true, 7.1f);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            differing += partial.GetPixel(x, y) != cleared.GetPixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    mesh->Release(false);
    R().Flush(1);
}

// --- the chain on Mesa ---------------------------------------------------------------------------

// The chain on a renderer whose screen has the given size.
class ChainTestBase : public ::testing::Test {
protected:
    ChainTestBase(int width, int height) : environment_(AssetFolders(), width, height) {}
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        R().Flush(1);
        chain_.Initialize();
        // The sources are compiled by queued jobs: drained here.
        R().Flush(1);
        bool ready = false;
        RunOnRenderThread([&] {
            chain_.CreateDeviceData(R());
            ready = chain_.LinkPrograms();
        });
        ASSERT_TRUE(ready) << log_.Matching("hader");
    }
    void TearDown() override
    {
        if (!environment_.Failure().empty())
            return;
        chain_.Close();
        RunOnRenderThread([this] { chain_.ReleaseDeviceData(); });
        R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // The target (the screen when invalid) cleared to black with its left
    // half in the colour: a sharp edge in the middle.
    void DrawHalves(const RenderTarget& target, const Vector& left)
    {
        const int width = target.IsValid() ? target.width : 64;
        const int height = target.IsValid() ? target.height : 64;
        R().BindRenderTarget(target);
        RenderViewport viewport;
        viewport.width = uint32_t(width);
        viewport.height = uint32_t(height);
        R().ApplyViewport(viewport);
        R().SetColorMask(0xF);
        R().ClearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        gGL.Enable(GL_SCISSOR_TEST);
        gGL.Scissor(0, 0, width / 2, height);
        R().ClearTarget(GL_COLOR_BUFFER_BIT, left, 1.0f, 0);
        gGL.Disable(GL_SCISSOR_TEST);
    }
    // The scene colour target at the screen's resolution; false (its reason
    // in the log) when it cannot be made.
    bool MakeSceneColorTarget()
    {
        R().ChangeScreenResolution(0, 0, 0, false, 0);
        bool made = false;
        RunOnRenderThread([&] { made = R().UseSceneColorTarget().IsValid(); });
        return made;
    }
    // Starts the scene's lightmaps with the default scene parameters as tune changes them.
    template <class Tune>
    void StartScene(Tune tune)
    {
        gSceneLightmaps.Start();
        auto* parameters = new SceneParametersRenderObject;
        parameters->SetDefaults();
        tune(*parameters);
        gSceneLightmaps.SetSceneParameters(parameters);
        R().Flush(1);
        delete parameters;
    }
    static int Red(const FrameImage& frame, int x, int y) { return int(frame.GetPixel(x, y) & 0xFF); }
    static int Green(const FrameImage& frame, int x, int y) { return int((frame.GetPixel(x, y) >> 8) & 0xFF); }

    LogCapture log_;
    AssetEnvironment environment_;
    Postprocess chain_;
};

class PostprocessChainTest : public ChainTestBase {
protected:
    PostprocessChainTest() : ChainTestBase(64, 64) {}
};

// Without a blurred frame the chain leaves the screen as the scene left it
// and the pane has nothing to show; a captured frame (SetParameter) is
// blurred twice into the quarter-size blur texture, which the pane then
// draws over the whole screen: the sharp edge comes out soft.
TEST_F(PostprocessChainTest, AModalPaneShowsTheBlurredFrameOnlyOnceOneWasCaptured)
{
    UIBlur pane;
    pane.SetLinearColor(Vector(1, 1, 1, 1));
    R().Flush(1);
    auto frame = [&](bool capture) {
        environment_.BeginScreenFrame(64, 64);
        if (capture)
            chain_.SetParameter(2.0f);
        RunOnRenderThread([&] {
            // The scene pass draws into the quarter scene target while a
            // blurred frame is wanted, else onto the screen.
            DrawHalves(chain_.IsCaptureActive() ? R().UseQuarterSceneTarget() : RenderTarget(), Vector(1, 1, 1, 1));
            chain_.Render(R(), 1);
            if (R().GetBlurredScreenTexture())
                pane.Render(R(), Matrix::ONE, Vector(1, 1, 1, 1), false, nullptr);
        });
        FrameImage image;
        EXPECT_TRUE(environment_.EndFrameAndCapture(image));
        return image;
    };

    const FrameImage off = frame(false);
    EXPECT_FALSE(UIBlur::ShowsBlurredScreen());
    EXPECT_GT(Red(off, 30, 32), 240);
    EXPECT_LT(Red(off, 33, 32), 15) << "the edge stays sharp";

    const FrameImage on = frame(true);
    EXPECT_TRUE(UIBlur::ShowsBlurredScreen());
    EXPECT_EQ(chain_.GetLastBlurIterations(), 2) << "a captured frame is blurred twice";
    EXPECT_FALSE(chain_.IsCaptureActive()) << "a capture lasts one frame";
    EXPECT_GT(Red(on, 4, 32), 200) << "far from the edge the picture stays";
    EXPECT_LT(Red(on, 60, 32), 40);
    for (int x : {30, 33})
        EXPECT_TRUE(Red(on, x, 32) > 40 && Red(on, x, 32) < 215)
            << "the edge is soft at " << x << ": " << Red(on, x, 32);

    // Switched on, every frame is blurred once.
    chain_.SetEnabled(true);
    frame(false);
    EXPECT_EQ(chain_.GetLastBlurIterations(), 1);
    EXPECT_TRUE(chain_.IsEnabled());
    chain_.SetEnabled(false);
    R().Flush(1);
}

// A frame that draws no world begins on the picture the last one left; a
// pane still fading in covers it whole there, and is translucent over a
// drawn world.
TEST_F(PostprocessChainTest, APaneFadingInCoversAFrameThatDrawsNoWorld)
{
    UIBlur pane;
    R().Flush(1);
    environment_.BeginScreenFrame(64, 64);
    chain_.SetParameter(2.0f);
    RunOnRenderThread([&] {
        DrawHalves(R().UseQuarterSceneTarget(), Vector(1, 1, 1, 1));
        chain_.Render(R(), 1);
    });
    FrameImage captured;
    ASSERT_TRUE(environment_.EndFrameAndCapture(captured));
    ASSERT_TRUE(UIBlur::ShowsBlurredScreen());
    auto frame = [&](uint8_t target) {
        environment_.BeginScreenFrame(64, 64);
        R().BeginRenderTarget(target);
        RunOnRenderThread([&] {
            // What lies beneath: green everywhere.
            DrawHalves(RenderTarget(), Vector(0, 1, 0, 1));
            R().ClearTarget(GL_COLOR_BUFFER_BIT, Vector(0, 1, 0, 1), 1.0f, 0);
            pane.Render(R(), Matrix::ONE, Vector(1, 1, 1, 0.25f), false, nullptr);
        });
        FrameImage image;
        EXPECT_TRUE(environment_.EndFrameAndCapture(image));
        return image;
    };
    const FrameImage drawn = frame(RENDERTARGET_SCREEN);
    EXPECT_GT(Green(drawn, 60, 32), 150) << "a quarter of the pane over the world";
    const FrameImage kept = frame(RENDERTARGET_KEEP);
    EXPECT_LT(Green(kept, 60, 32), 15) << "the pane alone: the blurred frame's dark half";
    EXPECT_GT(Red(kept, 4, 32), 200) << "and its white half";
    R().Flush(1);
}

// A blur of strength 0 leaves the quarter image as it is: its two passes per
// iteration are not drawn, and the pane shows the edge as sharp as the
// quarter-size copy has it, the same as the passes that read only the centre
// texel would leave it.
TEST_F(PostprocessChainTest, ABlurOfStrengthZeroDrawsNoBlurPasses)
{
    UIBlur pane;
    pane.SetLinearColor(Vector(1, 1, 1, 1));
    R().Flush(1);
    auto frame = [&](float strength, uint32_t& draws) {
        environment_.BeginScreenFrame(64, 64);
        chain_.SetParameter(strength);
        RunOnRenderThread([&] {
            DrawHalves(R().UseQuarterSceneTarget(), Vector(1, 1, 1, 1));
            const uint32_t before = R().GetDrawStatistics().drawCalls;
            chain_.Render(R(), 1);
            draws = R().GetDrawStatistics().drawCalls - before;
            if (R().GetBlurredScreenTexture())
                pane.Render(R(), Matrix::ONE, Vector(1, 1, 1, 1), false, nullptr);
        });
        FrameImage image;
        EXPECT_TRUE(environment_.EndFrameAndCapture(image));
        return image;
    };
    uint32_t blurredDraws = 0;
    uint32_t sharpDraws = 0;
    frame(2.0f, blurredDraws);
    const FrameImage sharp = frame(0.0f, sharpDraws);
    EXPECT_TRUE(UIBlur::ShowsBlurredScreen());
    EXPECT_EQ(chain_.GetLastBlurIterations(), 2);
    // Two iterations of a horizontal and a vertical pass fewer.
    EXPECT_EQ(blurredDraws - sharpDraws, 4u);
    // The quarter-size copy averages 4 x 4 blocks; the edge falls between
    // blocks, so nothing spreads past the block next to it.
    EXPECT_GT(Red(sharp, 4, 32), 240);
    EXPECT_LT(Red(sharp, 60, 32), 15);
    R().Flush(1);
}

// A blurred frame asked for before the chain ever drew (a pane shown with
// the first scene) is made in that very frame: the chain links the programs
// compiled meanwhile before it works, not only after.
TEST_F(PostprocessChainTest, ABlurredFrameAskedForInTheChainsFirstFrameIsMade)
{
    Postprocess fresh;
    fresh.Initialize();
    R().Flush(1);  // the sources compile; nothing has linked them yet
    RunOnRenderThread([&] { R().SetBlurredScreen(nullptr, nullptr); });
    environment_.BeginScreenFrame(64, 64);
    fresh.SetParameter(2.0f);
    RunOnRenderThread([&] {
        DrawHalves(R().UseQuarterSceneTarget(), Vector(1, 1, 1, 1));
        fresh.Render(R(), 1);
    });
    FrameImage image;
    EXPECT_TRUE(environment_.EndFrameAndCapture(image));
    EXPECT_EQ(fresh.GetLastBlurIterations(), 2);
    EXPECT_TRUE(UIBlur::ShowsBlurredScreen());
    fresh.Close();
    R().Flush(1);
}

// A pane under a parent that clips its children (the demo's intro card)
// shows the blurred frame only inside the parent's rectangle, the top half
// of the screen here; below it the sharp frame stays.
TEST_F(PostprocessChainTest, AClippedPaneShowsTheBlurredFrameOnlyInsideItsParent)
{
    UIElement* card = new UIElement();
    card->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_INTERNAL_CLIPCHILDREN);
    card->SetPosition(-1.0f, 0.0f);
    card->SetSize(2.0f, 1.0f);
    UIBlur* pane = new UIBlur();
    pane->SetSize(2.0f, 1.0f);
    card->AddChild(pane);
    R().Flush(1);

    environment_.BeginScreenFrame(64, 64);
    R().SetCamera(Matrix::ONE, Matrix::ONE, Matrix::ONE);
    chain_.SetParameter(2.0f);
    RunOnRenderThread([&] {
        DrawHalves(R().UseQuarterSceneTarget(), Vector(1, 1, 1, 1));
        chain_.Render(R(), 1);
        UIDrawing::DrawTree(R(), *card, Matrix::ONE, Vector(1, 1, 1, 1));
        EXPECT_EQ(ClipRectStack::Depth(), 0);
    });
    FrameImage image;
    EXPECT_TRUE(environment_.EndFrameAndCapture(image));
    ASSERT_TRUE(UIBlur::ShowsBlurredScreen());
    for (int x : {30, 33})
        EXPECT_TRUE(Red(image, x, 16) > 40 && Red(image, x, 16) < 215)
            << "inside the card the edge is soft at " << x << ": " << Red(image, x, 16);
    EXPECT_GT(Red(image, 30, 48), 200) << "below the card the frame stays sharp";
    EXPECT_LT(Red(image, 33, 48), 40);
    card->Release();
    R().Flush(1);
}

// With a scene colour texture the screen is composed from it with the
// scene's grading: the scene's saturation of 0 turns a red half grey.
TEST_F(PostprocessChainTest, TheSceneColourTextureIsComposedOntoTheScreenWithTheScenesGrading)
{
    ASSERT_TRUE(MakeSceneColorTarget()) << log_.Matching("target");
    ASSERT_TRUE(R().GetScreenDescription().sceneColorTexture);
    StartScene([](SceneParametersRenderObject& p) {
        p.imageSaturation = 0.0f;
        p.glowColor = Vector(0, 0, 0, 1);
    });

    environment_.BeginScreenFrame(64, 64);
    RunOnRenderThread([&] {
        DrawHalves(R().UseSceneColorTarget(), Vector(1, 0, 0, 1));
        R().MarkSceneColorPending();
        chain_.Render(R(), 1);
    });
    FrameImage image;
    ASSERT_TRUE(environment_.EndFrameAndCapture(image));
    EXPECT_EQ(chain_.GetLastCompositeSlot(), 1);
    // Red at saturation 0: its luminance, 0.299 of full, in every channel.
    EXPECT_NEAR(Red(image, 8, 32), 76, 4);
    EXPECT_NEAR(Green(image, 8, 32), 76, 4);
    EXPECT_LT(Red(image, 56, 32), 5);
    gSceneLightmaps.Stop();
    R().Flush(1);
}

// A composed frame with glow draws each of its passes once: the bright
// parts, the two blur directions at a quarter of the size and the
// composition at full size; none of the targets they cover whole is
// cleared first.
TEST_F(PostprocessChainTest, AComposedFrameDrawsEachPassOnceAndClearsNoTargetItCoversWhole)
{
    ASSERT_TRUE(MakeSceneColorTarget()) << log_.Matching("target");
    StartScene([](SceneParametersRenderObject& p) {
        p.glowColor = Vector(1, 1, 1, 1);
        p.glowThreshold = 0.5f;
    });

    environment_.BeginScreenFrame(64, 64);
    FrameCounters before;
    FrameCounters after;
    RunOnRenderThread([&] {
        DrawHalves(R().UseSceneColorTarget(), Vector(1, 0, 0, 1));
        R().MarkSceneColorPending();
        before = R().StateCache().GetFrameCounters();
        chain_.Render(R(), 1);
        after = R().StateCache().GetFrameCounters();
    });
    FrameImage image;
    ASSERT_TRUE(environment_.EndFrameAndCapture(image));
    // The default grading changes no colour.
    EXPECT_EQ(chain_.GetLastCompositeSlot(), Postprocess::kUngradedSlot);
    EXPECT_EQ(after.fullTargetPasses - before.fullTargetPasses, 4u);
    EXPECT_EQ(after.colorClears - before.colorClears, 0u);
    EXPECT_EQ(after.fullTargetPixels - before.fullTargetPixels, uint64_t(64 * 64 + 3 * 16 * 16));
    // The red half glows into the picture: the composition drew it.
    EXPECT_GT(Red(image, 8, 32), 200);
    EXPECT_LT(Red(image, 56, 32), Red(image, 8, 32));
    gSceneLightmaps.Stop();
    R().Flush(1);
}

// The zoom blur streaks a bright column outwards (each pixel gathers along
// the line towards the middle): every pixel of the streak takes some of
// it, instead of copies a step apart with the background between them.
TEST_F(PostprocessChainTest, TheZoomBlurStreaksABrightColumnWithoutGaps)
{
    ASSERT_TRUE(MakeSceneColorTarget()) << log_.Matching("target");
    ASSERT_GT(R().GetScreenDescription().qualityLevel, 2u);
    R().SetFastGPU(true);
    StartScene([](SceneParametersRenderObject& p) {
        p.glowColor = Vector(0, 0, 0, 1);
        p.zoomBlurStrength = 40.0f;  // steps of 3 to 6 pixels right of the column
        p.zoomBlurSourceRatio = 0.0f;
        p.zoomBlurBlurredRatio = 1.0f;
    });

    environment_.BeginScreenFrame(64, 64);
    RunOnRenderThread([&] {
        const RenderTarget& target = R().UseSceneColorTarget();
        DrawHalves(target, Vector(0, 0, 0, 1));
        // A white column two pixels wide at x = 44 and 45.
        gGL.Enable(GL_SCISSOR_TEST);
        gGL.Scissor(target.width * 44 / 64, 0, target.width * 2 / 64, target.height);
        R().ClearTarget(GL_COLOR_BUFFER_BIT, Vector(1, 1, 1, 1), 1.0f, 0);
        gGL.Disable(GL_SCISSOR_TEST);
        R().MarkSceneColorPending();
        chain_.Render(R(), 1);
    });
    FrameImage image;
    ASSERT_TRUE(environment_.EndFrameAndCapture(image));
    R().SetFastGPU(false);
    ASSERT_EQ(chain_.GetLastCompositeSlot(), 3) << "the zoom blur variant";
    // Pixels nearer the middle see nothing of it; the streak runs from the
    // column out to the edge.
    EXPECT_LT(Red(image, 41, 32), 5);
    for (int x = 49; x <= 62; ++x)
        EXPECT_GT(Red(image, x, 32), 4) << "a gap in the streak at x = " << x;
    gSceneLightmaps.Stop();
    R().Flush(1);
}

// The chain's full-size passes read the scene texture texel for texel; the
// pictures they make are kept in the tree (reference/ChainPictures.png,
// drawn before the passes changed how they sample) and must come out the
// same, pixel for pixel: the composition with glow and grading, the copy of
// the composed frame a captured blur leaves on the screen, and the plain
// copy of the scene without the effects. The scene is a different colour in
// every pixel, so a tap that strayed towards a neighbour would show.
// TESSARY_WRITE_CHAIN_PICTURES=<file> writes the pictures instead.
TEST_F(PostprocessChainTest, TheFullSizePassesDrawTheKeptPicturesPixelForPixel)
{
    ASSERT_TRUE(MakeSceneColorTarget()) << log_.Matching("target");
    StartScene([](SceneParametersRenderObject& p) {
        p.glowColor = Vector(0.8f, 0.6f, 0.4f, 1);
        p.glowThreshold = 0.4f;
        p.glowSoftness = 1.5f;
        p.imageSaturation = 0.7f;
        p.iPad2SquareContrastFactor = 0.3f;
        p.topColor = Vector(1.0f, 0.5f, 0.25f, 0.3f);
        p.bottomColor = Vector(0.25f, 0.5f, 1.0f, 0.2f);
    });

    constexpr int kSize = 64;
    constexpr int kPictures = 3;
    FrameImage sheet(kSize, kSize * kPictures);
    auto drawScene = [&](const RenderTarget& target) {
        R().BindRenderTarget(target);
        RenderViewport viewport;
        viewport.width = uint32_t(target.width);
        viewport.height = uint32_t(target.height);
        R().ApplyViewport(viewport);
        R().SetColorMask(0xF);
        gGL.Enable(GL_SCISSOR_TEST);
        for (int y = 0; y < target.height; ++y) {
            for (int x = 0; x < target.width; ++x) {
                const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
                gGL.Scissor(x, y, 1, 1);
                R().ClearTarget(GL_COLOR_BUFFER_BIT,
                                Vector(float(hash & 0xFF) / 255.0f, float((hash >> 8) & 0xFF) / 255.0f,
                                       float((hash >> 16) & 0xFF) / 255.0f, 1.0f),
                                1.0f, 0);
            }
        }
        gGL.Disable(GL_SCISSOR_TEST);
    };
    auto picture = [&](int index, uint32_t flags, bool capture) {
        environment_.BeginScreenFrame(kSize, kSize);
        if (capture)
            chain_.SetParameter(2.0f);
        RunOnRenderThread([&] {
            drawScene(R().UseSceneColorTarget());
            R().MarkSceneColorPending();
            chain_.Render(R(), flags);
        });
        FrameImage image;
        ASSERT_TRUE(environment_.EndFrameAndCapture(image));
        ASSERT_EQ(image.GetWidth(), kSize);
        ASSERT_EQ(image.GetHeight(), kSize);
        std::copy(image.Pixels(), image.Pixels() + kSize * kSize * 4, sheet.Pixels() + index * kSize * kSize * 4);
    };
    picture(0, 1, false);
    EXPECT_EQ(chain_.GetLastCompositeSlot(), 1);
    picture(1, 1, true);
    picture(2, 0, false);
    gSceneLightmaps.Stop();
    R().Flush(1);

    ExpectSamePicture(sheet, TESSARY_RENDER_REFERENCES "/ChainPictures.png", "TESSARY_WRITE_CHAIN_PICTURES");
}

// A frame whose grading changes no colour (saturation 1, no square
// contrast, screen colours of no amount: the demo's scene) is composed from
// the scene, its glow and the brightness alone. Its pictures are kept in the
// tree as the full grading drew them (reference/UngradedPictures.png) and
// must come out the same, pixel for pixel: a real frame of the demo
// (reference/DemoFrameCrop.png, a 384 x 192 piece of frame 200 of a seeded
// run, its fires bright enough to glow) with the demo's glow, with a dimmer
// brightness and a coloured glow, and with no glow, and a scene of a
// different colour in every pixel glowing from a low threshold.
// TESSARY_WRITE_UNGRADED_PICTURES=<file> writes the pictures instead.
class PostprocessDemoFrameTest : public ChainTestBase {
protected:
    static constexpr int kWidth = 384;
    static constexpr int kHeight = 192;
    PostprocessDemoFrameTest() : ChainTestBase(kWidth, kHeight) {}
};

TEST_F(PostprocessDemoFrameTest, AFrameWhoseGradingChangesNoColourComposesAsTheFullGradingDid)
{
    FrameImage demo;
    ASSERT_TRUE(demo.LoadPNG(TESSARY_RENDER_REFERENCES "/DemoFrameCrop.png"));
    ASSERT_EQ(demo.GetWidth(), kWidth);
    ASSERT_EQ(demo.GetHeight(), kHeight);
    std::vector<uint8_t> hashed(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            uint8_t* pixel = hashed.data() + (size_t(y) * kWidth + x) * 4;
            pixel[0] = uint8_t(hash);
            pixel[1] = uint8_t(hash >> 8);
            pixel[2] = uint8_t(hash >> 16);
            pixel[3] = 0xFF;
        }
    }
    ASSERT_TRUE(MakeSceneColorTarget()) << log_.Matching("target");

    struct Case {
        const char* name;
        const uint8_t* scene;
        float threshold, softness, brightness;
        Vector glow;
    } cases[] = {
        {"the demo's frame and glow", demo.Pixels(), 0.85f, 2.0f, 1.0f, Vector(1, 1, 1, 1)},
        {"dimmer, a coloured glow", demo.Pixels(), 0.5f, 1.5f, 0.64f, Vector(0.8f, 0.6f, 0.4f, 1)},
        {"no glow", demo.Pixels(), 0.85f, 2.0f, 1.0f, Vector(0, 0, 0, 1)},
        {"every pixel its own colour", hashed.data(), 0.3f, 2.0f, 1.0f, Vector(1, 1, 1, 1)},
    };
    constexpr int kPictures = int(sizeof(cases) / sizeof(cases[0]));
    FrameImage sheet(kWidth, kHeight * kPictures);
    for (int index = 0; index < kPictures; ++index) {
        const Case& c = cases[index];
        StartScene([&](SceneParametersRenderObject& p) {
            p.glowThreshold = c.threshold;
            p.glowSoftness = c.softness;
            p.iPad2Brightness = c.brightness;
            p.glowColor = c.glow;
        });
        environment_.BeginScreenFrame(kWidth, kHeight);
        int sceneWidth = 0, sceneHeight = 0;
        RunOnRenderThread([&] {
            const RenderTarget& target = R().UseSceneColorTarget();
            sceneWidth = target.width;
            sceneHeight = target.height;
            R().SetTexture(0, target.color, 0);
            gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, c.scene);
            R().SetTexture(0, nullptr, 0);
            R().MarkSceneColorPending();
            chain_.Render(R(), 1);
        });
        FrameImage image;
        ASSERT_TRUE(environment_.EndFrameAndCapture(image)) << c.name;
        gSceneLightmaps.Stop();
        R().Flush(1);
        ASSERT_EQ(sceneWidth, kWidth);
        ASSERT_EQ(sceneHeight, kHeight);
        EXPECT_EQ(chain_.GetLastCompositeSlot(), Postprocess::kUngradedSlot) << c.name;
        ASSERT_EQ(image.GetWidth(), kWidth);
        ASSERT_EQ(image.GetHeight(), kHeight);
        std::copy(image.Pixels(), image.Pixels() + kWidth * kHeight * 4,
                  sheet.Pixels() + size_t(index) * kWidth * kHeight * 4);
    }

    ExpectSamePicture(sheet, TESSARY_RENDER_REFERENCES "/UngradedPictures.png", "TESSARY_WRITE_UNGRADED_PICTURES");
}

}  // namespace
