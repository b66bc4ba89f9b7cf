// Debug drawing on Mesa: solid boxes opaque or blended by their alpha, wire
// boxes and spheres as lines, on the renderer's shared cube and sphere; the
// light and marker gizmos posted as tasks and drawn by the debug drawing's
// feature on their own shapes.

#include "AssetTestSupport.h"

#include "render/SharedShapes.h"
#include "render/effects/DebugDrawing.h"
#include "render/effects/DebugDrawingFeature.h"
#include "render/effects/DebugShapes.h"

#include <functional>
#include <vector>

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

TEST(SharedShapesTest, TheGizmoShapesHaveTheirCountsAndIndexTheirVertices)
{
    struct Case {
        const char* name;
        SharedShapeData (*build)();
        size_t floatsPerVertex, vertices, lineIndices, triangleIndices;
    } cases[] = {
        {"cone", &BuildCone, 3, 130, 0, 768},
        {"three circles", &BuildThreeCircles, 3, 384, 768, 0},
        {"spot gizmo", &BuildSpotGizmo, 3, 145, 336, 0},
        {"cylinder", &BuildCylinder, 3, 258, 544, 1536},
        {"flag marker", &BuildFlagMarker, 3, 101, 0, 582},
        {"axes gizmo", &BuildAxesGizmo, 4, 12, 18, 0},
        {"ramp", &BuildRamp, 12, 1024, 0, 0},
        {"gradient", &BuildGradient, 3, 64, 0, 0},
    };
    for (const Case& c : cases) {
        const SharedShapeData shape = c.build();
        EXPECT_EQ(shape.vertices.size(), c.vertices * c.floatsPerVertex) << c.name;
        EXPECT_EQ(shape.lines.size(), c.lineIndices) << c.name;
        EXPECT_EQ(shape.triangles.size(), c.triangleIndices) << c.name;
        for (uint16_t index : shape.lines)
            ASSERT_LT(index, c.vertices) << c.name;
        for (uint16_t index : shape.triangles)
            ASSERT_LT(index, c.vertices) << c.name;
    }
    // The spot gizmo's apex lines reach every eighth point of its base circle.
    const SharedShapeData spot = BuildSpotGizmo();
    EXPECT_EQ(spot.lines[256], 0u);
    EXPECT_EQ(spot.lines[257], 1u);
    EXPECT_EQ(spot.lines[287], 121u);
    // The lookups: the ramp's vertex i counts i up its first and last columns,
    // the gradient runs from black to white.
    const SharedShapeData ramp = BuildRamp();
    EXPECT_EQ(std::vector<float>(ramp.vertices.begin() + 12 * 700, ramp.vertices.begin() + 12 * 701),
              (std::vector<float>{700, 0, 0, 700, 0, 1024, 0, 0, 700, 1023, 0, 700}));
    const SharedShapeData gradient = BuildGradient();
    EXPECT_EQ(gradient.vertices[0], 0.0f);
    EXPECT_FLOAT_EQ(gradient.vertices[3 * 21 + 1], 21.0f / 63.0f);
    EXPECT_EQ(gradient.vertices[3 * 63 + 2], 1.0f);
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
        R().AddFeature(feature_);
    }
    void TearDown() override
    {
        if (environment_.Failure().empty()) {
            R().Flush(1);
            R().RemoveFeature(feature_);
            RunOnRenderThread([] { DebugDrawing::ReleaseDeviceData(); });
        }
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

    // The same with what post posts on the application thread.
    FrameImage PostedFrame(const std::function<void()>& post, const Vector& eye = Vector(0, 0, -5, 1))
    {
        environment_.BeginCameraFrame(eye, Vector(0, 1, 0, 0));
        post();
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    LogCapture log_;
    DebugDrawingFeature feature_;
    AssetEnvironment environment_;
};

// Channels of a read-back pixel.
int Red(uint32_t pixel)
{
    return int(pixel & 0xFF);
}
int Green(uint32_t pixel)
{
    return int((pixel >> 8) & 0xFF);
}
int Blue(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF);
}
bool IsGreen(uint32_t pixel)
{
    return Green(pixel) > 200 && Red(pixel) < 60 && Blue(pixel) < 60;
}
// Whether a pixel within one of (x, y) passes (a line on a pixel border may
// land on either side).
template <class Test>
bool Near(const FrameImage& frame, int x, int y, Test test)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (test(frame.GetPixel(x + dx, y + dy)))
                return true;
    return false;
}
int CountPixels(const FrameImage& frame, bool (*test)(uint32_t))
{
    int count = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            count += test(frame.GetPixel(x, y)) ? 1 : 0;
    return count;
}

TEST_F(DebugDrawingTest, ASolidBoxIsOpaqueAtFullAlphaAndBlendedBelow)
{
    const BoundingBox4 box(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1));
    struct Case {
        float alpha;
        int red, blue;
    } cases[] = {{1.0f, 255, 0}, {0.5f, 128, 128}};
    for (const Case& c : cases) {
        const FrameImage frame =
            Frame([&] { DebugDrawing::DrawSolidBox(R(), box, Matrix::ONE, Vector(1, 0, 0, c.alpha), 0, 1); });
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

TEST_F(DebugDrawingTest, LightGizmosDrawTheirReachInTheLightsColour)
{
    // Seen from 5 units in front along the light's z axis (60 degrees, 64 x
    // 64): a unit at the origin is about 11 pixels.
    const Vector green(0, 1, 0, 1);
    struct Case {
        const char* name;
        std::function<void(TovrinRenderer&)> post;
        int minimum, maximum;  // green pixels
        bool centreDrawn;
    } cases[] = {
        // Three circles of radius 2: the facing one a ring, the others lines
        // through the centre.
        {"point", [&](TovrinRenderer& r) { r.DrawDebugPointLight(Matrix::ONE, green, 0.0f, 2.0f); }, 100, 600, true},
        // The cone's 16 lines from the apex at the centre to its base circle.
        {"spot", [&](TovrinRenderer& r) { r.DrawDebugSpotLight(Matrix::ONE, green, 0.5f, 3.0f, 60.0f); }, 60, 600,
         true},
        // The tube seen end on: two rings and the lines along it, none on its axis.
        {"tube", [&](TovrinRenderer& r) { r.DrawDebugTubeLight(Matrix::ONE, green, 0.5f, 1.0f, 2.0f); }, 80, 800,
         false},
        // The solid cone seen from its apex: a filled disc of about 9 pixels.
        {"directional", [&](TovrinRenderer& r) { r.DrawDebugDirectionalLight(Matrix::ONE, green); }, 150, 400, true},
    };
    for (const Case& c : cases) {
        const FrameImage frame = PostedFrame([&] { c.post(R()); });
        const int drawn = CountPixels(frame, &IsGreen);
        EXPECT_GE(drawn, c.minimum) << c.name;
        EXPECT_LE(drawn, c.maximum) << c.name << ": lines, not filled";
        EXPECT_EQ(Near(frame, 32, 32, &IsGreen), c.centreDrawn) << c.name;
        EXPECT_EQ(frame.GetPixel(1, 1) & 0xFFFFFF, 0xFF0000u) << c.name << ": the corner keeps the clear colour";
    }

    // The near falloff's circles at half the colour's brightness, inside the far ones.
    const FrameImage point = PostedFrame([&] { R().DrawDebugPointLight(Matrix::ONE, green, 1.0f, 2.0f); });
    const int half = CountPixels(point, [](uint32_t pixel) {
        return Green(pixel) > 100 && Green(pixel) < 160 && Red(pixel) < 60 && Blue(pixel) < 60;
    });
    EXPECT_GT(half, 40);
}

TEST_F(DebugDrawingTest, AMarkerShowsItsAxesAndASelectedOneShowsThroughWhatHidesIt)
{
    // A grey wall between the camera and the marker.
    const BoundingBox4 wall(Vector(-3, -3, -2, 1), Vector(3, 3, -1.5f, 1));
    const Vector grey(0.5f, 0.5f, 0.5f, 1);
    auto isRed = [](uint32_t pixel) { return Red(pixel) > 200 && Green(pixel) < 60 && Blue(pixel) < 60; };
    for (uint8_t onTop : {uint8_t(0), uint8_t(1)}) {
        const FrameImage open = PostedFrame([&] { R().DrawDebugMarker(Matrix::ONE, onTop); });
        // X to the right of the centre in red, Y above it in green.
        EXPECT_TRUE(Near(open, 38, 32, isRed)) << int(onTop);
        EXPECT_TRUE(Near(open, 32, 26, &IsGreen)) << int(onTop);
        EXPECT_FALSE(Near(open, 26, 32, isRed)) << int(onTop);

        const FrameImage hidden = PostedFrame([&] {
            R().DrawDebugSolidBox(wall, Matrix::ONE, grey, 0, 1);
            R().DrawDebugMarker(Matrix::ONE, onTop);
        });
        EXPECT_EQ(Near(hidden, 38, 32, isRed), onTop != 0) << int(onTop);
    }
}

TEST_F(DebugDrawingTest, AFlagMarkerIsSolidAndStandsOnItsPole)
{
    // Seen from the side (the flag's cloth faces +x), half size, its foot
    // 1.2 below the origin: the cloth fills a triangle above the centre.
    Matrix placed;
    placed.LoadScale(0.5f);
    Matrix down;
    down.LoadTranslation(0.0f, -1.2f, 0.0f);
    placed = Matrix::Product(placed, down);
    const Vector green(0, 1, 0, 1);
    for (uint8_t mirrored : {uint8_t(0), uint8_t(1)}) {
        const FrameImage frame = PostedFrame([&] { R().DrawDebugFlag(placed, green, mirrored); }, Vector(5, 0, 0, 1));
        int above = 0, below = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                (y < 32 ? above : below) += IsGreen(frame.GetPixel(x, y)) ? 1 : 0;
        EXPECT_GT(above, 25) << "the cloth, drawn from both sides; mirrored " << int(mirrored);
        EXPECT_EQ(frame.GetPixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    }
}

}  // namespace
