// Debug drawing on Mesa: solid boxes opaque or blended by their alpha, wire
// boxes and spheres as lines, on the renderer's shared cube and sphere.

#include "AssetTestSupport.h"

#include "render/SharedShapes.h"
#include "render/effects/DebugDrawing.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedShapesTest, TheCubeAndTheSphereHaveTheirCounts)
{
    const SharedShapeData cube = BuildUnitCube();
    EXPECT_EQ(cube.vertices.size(), 8u * 3);
    EXPECT_EQ(cube.triangles.size(), 36u);
    EXPECT_EQ(cube.lines.size(), 24u);
    const SharedShapeData sphere = BuildSphere();
    EXPECT_EQ(sphere.vertices.size(), 242u * 3);
    EXPECT_EQ(sphere.lines.size(), 992u);
    EXPECT_EQ(sphere.triangles.size(), 1440u);
    for (uint16_t index : sphere.lines)
        EXPECT_LT(index, 242u);
    // Every point lies on the unit sphere.
    for (size_t i = 0; i < sphere.vertices.size(); i += 3) {
        const float x = sphere.vertices[i], y = sphere.vertices[i + 1], z = sphere.vertices[i + 2];
        EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
    }
}

class DebugDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        // The built-in programs are linked by queued jobs: drained here.
        R().Flush(1);
        RunOnRenderThread([this] { DebugDrawing::CreateDeviceData(R()); });
    }
    void TearDown() override
    {
        if (environment_.Failure().empty())
            RunOnRenderThread([] { DebugDrawing::ReleaseDeviceData(); });
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // Blue clear, the camera at (0, 0, -5) looking at the origin.
    template <class Draw>
    FrameImage Frame(Draw draw)
    {
        environment_.BeginCameraFrame(Vector(0, 0, -5, 1), Vector(0, 1, 0, 0));
        RunOnRenderThread(draw);
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    LogCapture log_;
    AssetEnvironment environment_;
};

TEST_F(DebugDrawingTest, ASolidBoxIsOpaqueAtFullAlphaAndBlendedBelow)
{
    const BoundingBox4 box(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1));
    struct Case {
        float alpha;
        int red, blue;
    } cases[] = {{1.0f, 255, 0}, {0.5f, 128, 128}};
    for (const Case& c : cases) {
        const FrameImage frame = Frame([&] {
            DebugDrawing::DrawSolidBox(R(), box, Matrix::ONE, Vector(1, 0, 0, c.alpha), 0, 1);
        });
        const uint32_t pixel = frame.GetPixel(32, 32);
        EXPECT_NEAR(int(pixel & 0xFF), c.red, 2) << c.alpha;
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), c.blue, 2) << c.alpha;
        EXPECT_EQ(frame.GetPixel(2, 2) & 0xFFFFFF, 0xFF0000u) << "beside the box the clear colour stays";
    }
}

TEST_F(DebugDrawingTest, WireShapesDrawLinesOnly)
{
    int linePixels = 0;
    const FrameImage box = Frame([&] {
        DebugDrawing::DrawBox(R(), BoundingBox4(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1)), Matrix::ONE,
                              Vector(1, 1, 1, 1));
    });
    // The box's middle is open; its near left edge (4 units away) runs down
    // column 18 and its far one (6 units) down column 23.
    EXPECT_EQ(box.GetPixel(32, 32) & 0xFFFFFF, 0xFF0000u);
    int edges = 0;
    for (int x = 0; x < 30; ++x)
        edges += (box.GetPixel(x, 32) & 0xFF) == 255 ? 1 : 0;
    EXPECT_GE(edges, 2);
    EXPECT_LE(edges, 4);

    Matrix scaled;
    scaled.LoadScale(1.5f);
    const FrameImage sphere = Frame([&] { DebugDrawing::DrawSphere(R(), scaled, Vector(1, 1, 1, 1)); });
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            linePixels += (sphere.GetPixel(x, y) & 0xFF) == 255 ? 1 : 0;
    EXPECT_GT(linePixels, 100);
    EXPECT_LT(linePixels, 64 * 64 / 2) << "lines, not a filled disc";
    EXPECT_EQ(sphere.GetPixel(2, 2) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
