// The outline composition: the screen grid of outlined objects and, on Mesa,
// a silhouette drawn into the outline target and composed over the screen.

#include "MeshGeometryBuilder.h"

#include "AssetTestSupport.h"
#include "RenderTestSupport.h"

#include "render/effects/Postprocess.h"
#include "render/mesh/MeshRenderData.h"
#include "render/shaders/ShaderManager.h"

#include "core/config/OutlineParams.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace meshrendertest;

namespace {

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
    ASSERT_TRUE(R().GetOutlineTarget().IsValid());
    auto frame = [&](uint32_t effectFlags) {
        environment_.BeginScreenFrame(64, 64);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        R().SetCamera(view, projection, world);
        R().SetFullScreenEffectFlags(effectFlags);
        R().SetOutlineParams(OutlineParams());
        RunOnRenderThread([&] {
            gPostprocess.ClearOutlineCells();
            gPostprocess.MarkOutlineCells(R(), BoundingBox4(Vector(-1, -1, 0, 1), Vector(1, 1, 0, 1)), Matrix::ONE,
                                          mesh->GetPresetMask(0) & effectFlags);
            gPostprocess.BuildOutlineIndices();
            const TovrinRenderer::FramebufferBinding screen = R().GetFramebufferBinding();
            R().BindRenderTarget(R().GetOutlineTarget());
            const float clear[4] = {0, 0, 0, 0};
            R().StateCache().ClearTarget(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0);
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
    mesh->Release(false);
    R().Flush(1);
}

} // namespace
