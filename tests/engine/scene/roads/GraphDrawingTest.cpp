// The road band as the render thread draws it: graphs built in code with the
// "Graph" shader family this build cooked, their render objects drawn on Mesa
// from above, and the frame read back where the camera projects the road.

#include "RoadTestSupport.h"

#include "AssetTestSupport.h"

#include "core/resources/Resource.h"
#include "platform/gl/FrameImage.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/RenderAssets.h"
#include "scene/roads/GraphRenderingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace roadtest {
namespace {

constexpr int kSize = 128;
// The clear colour is pure blue; the band is the template's cyan (58, 179, 214).
constexpr uint32_t kClear = 0xFFFF0000u;

struct Rgb {
    int r, g, b;
};

Rgb PixelOf(const FrameImage& frame, int x, int y)
{
    const uint32_t pixel = frame.GetPixel(x, y);
    return Rgb{int(pixel & 0xFF), int((pixel >> 8) & 0xFF), int((pixel >> 16) & 0xFF)};
}

::testing::AssertionResult IsColor(const FrameImage& frame, int x, int y, Rgb expected, int tolerance = 3)
{
    const Rgb got = PixelOf(frame, x, y);
    if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
        std::abs(got.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << got.r << ", " << got.g << ", "
                                         << got.b << "), expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ")";
}

constexpr Rgb kBand{58, 179, 214};

class GraphDrawingTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        graphTemplate_->SetWidth(2.0f);
        graphTemplate_->ReloadLook(RESOURCELOAD_NOW);
        // The programs are linked by queued render jobs.
        R().Flush(1);
        // Straight down from 30 units over the origin, +x to the right and +z up the image.
        view_.LoadLookAtLH(Vector(0, 30, 0, 1), Vector(0, 0, 0, 1), Vector(0, 0, 1, 0));
        projection_.LoadPerspectiveFovLH(30.0f, 1.0f, 1.0f, 50.0f);
    }
    void TearDown() override
    {
        RoadTest::TearDown();
        if (!environment_.Failure().empty())
            return;
        environment_.Renderer().Flush(1);
        // What the renderer's hooks do when the device goes: the next test's
        // renderer has a context of its own.
        RunOnRenderThread([] { GraphRenderingContext::DestroySharedBuffers(); });
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // Where the camera puts a world point, in pixels from the top left.
    void Project(const Vector& world, int& x, int& y) const
    {
        Vector clip = world;
        clip.Transform(view_);
        clip.Transform(projection_);
        x = int((clip.x / clip.w + 1.0f) * 0.5f * kSize);
        y = int((1.0f - clip.y / clip.w) * 0.5f * kSize);
    }
    ::testing::AssertionResult IsBand(const FrameImage& frame, const Vector& world, Rgb color = kBand)
    {
        int x = 0, y = 0;
        Project(world, x, y);
        return IsColor(frame, x, y, color);
    }
    ::testing::AssertionResult IsClear(const FrameImage& frame, const Vector& world)
    {
        int x = 0, y = 0;
        Project(world, x, y);
        if (frame.GetPixel(x, y) == kClear)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << frame.GetPixel(x, y);
    }

    // Rebuilds the graph (which makes its render object) and draws it alone.
    FrameImage Draw(GraphEntity* graph, uint32_t flags = 0, Vector pass = Vector(1, 1, 1, 1))
    {
        graph->PrepareAnimationForRender(0);
        EXPECT_NE(graph->GetRenderingContext(), nullptr);
        Matrix world;
        world.Inverse(view_);
        environment_.BeginScreenFrame(kSize, kSize);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 1, 1), 1.0f, 0);
        R().SetCamera(view_, projection_, world);
        RunOnRenderThread([&] {
            if (EntityRenderingContext* object = graph->GetRenderingContext())
                object->Render(&pass, flags, 0, 0);
        });
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    GraphEntity* MakeDrawnGraph()
    {
        auto* graph = static_cast<GraphEntity*>(MakeFrom(graphTemplate_, nullptr, nullptr, 0));
        return graph;
    }

    LogCapture log_;
    AssetEnvironment environment_{AssetFolders(), kSize, kSize};
    Matrix view_;
    Matrix projection_;
};

TEST_F(GraphDrawingTest, TheTemplateLinksTheThreeProgramsOfTheGraphFamily)
{
    for (int i = 0; i < GRAPHPROGRAM_COUNT; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(graphTemplate_->GetProgram(i), nullptr) << log_.Matching("hader");
    }
    // Equal variants would share one program: the three are distinct.
    EXPECT_NE(graphTemplate_->GetProgram(GRAPHPROGRAM_STRAIGHT), graphTemplate_->GetProgram(GRAPHPROGRAM_CURVE));
    EXPECT_NE(graphTemplate_->GetProgram(GRAPHPROGRAM_CURVE), graphTemplate_->GetProgram(GRAPHPROGRAM_ARROW));
    for (int i = 0; i < GRAPHPROGRAM_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(graphTemplate_->GetProgram(i)->GetProgramName(), 0u) << log_.Matching("rror");
    }
    EXPECT_TRUE(log_.Matching("Unsupported uniform").empty()) << log_.Matching("Unsupported uniform");
}

TEST_F(GraphDrawingTest, AStraightTwoWayLegIsABandOfTheTemplatesWidthAndColour)
{
    // Along x from -6 to 6; the band is 2 wide, so it covers |z| < 1.
    GraphEntity* graph = MakeDrawnGraph();
    FlagEntity* a = MakeFlag(graph, Vector(-6, 0, 0, 1), "A");
    FlagEntity* b = MakeFlag(graph, Vector(6, 0, 0, 1), "B");
    Join(a, b);
    Join(b, a);
    const FrameImage frame = Draw(graph);
    for (float x : {-5.0f, 0.0f, 5.0f})
        EXPECT_TRUE(IsBand(frame, Vector(x, 0.25f, 0.5f, 1)));
    EXPECT_TRUE(IsBand(frame, Vector(0, 0.25f, -0.5f, 1)));
    EXPECT_TRUE(IsClear(frame, Vector(0, 0.25f, 1.4f, 1)));
    EXPECT_TRUE(IsClear(frame, Vector(0, 0.25f, -1.4f, 1)));
    EXPECT_TRUE(IsClear(frame, Vector(7, 0.25f, 0, 1)));  // past the end flag
    // The edges are darker than the middle line.
    const Rgb edge = [&] {
        int x = 0, y = 0;
        Project(Vector(0, 0.25f, 0.97f, 1), x, y);
        return PixelOf(frame, x, y);
    }();
    EXPECT_LT(edge.g, kBand.g - 20);
}

TEST_F(GraphDrawingTest, ACurvedLegFollowsItsSplineNotItsChord)
{
    // A leg from (-6, 0, -4) to (6, 0, -4) through (0, 0, 4): the chord runs
    // along z = -4, the road bends up to z = 4 in the middle.
    GraphEntity* graph = MakeDrawnGraph();
    FlagEntity* a = MakeFlag(graph, Vector(-6, 0, -4, 1), "A");
    FlagEntity* b = MakeFlag(graph, Vector(6, 0, -4, 1), "B");
    Join(a, b, {Vector(0, 0, 4, 1)});
    const FrameImage frame = Draw(graph);
    const float length = a->GetNeighbourDistance(b);
    for (float fraction : {0.2f, 0.5f, 0.8f}) {
        SCOPED_TRACE(fraction);
        Matrix pose;
        a->GetGlobalPositionOnPath(b, fraction * length, pose, false, nullptr);
        EXPECT_TRUE(IsBand(frame, pose.v[3]));
    }
    EXPECT_TRUE(IsClear(frame, Vector(0, 0, -4, 1)));
}

TEST_F(GraphDrawingTest, PiecesBeyondOneBatchAreDrawnToo)
{
    // 40 one-way straight legs (more than the 32 pieces of one batch) and
    // one curved leg of 11 pieces (more than the 8 of one batch). Only the
    // last piece covers the point checked.
    struct Case {
        const char* name;
        int legs;
        int controlPoints;
    };
    const Case cases[] = {{"straight", 40, 0}, {"curved", 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphEntity* graph = MakeDrawnGraph();
        Vector last;
        if (c.controlPoints == 0) {
            // The first 39 legs lie on each other along x = -4, the last along x = 4.
            for (int i = 0; i < c.legs; ++i) {
                const float x = i + 1 < c.legs ? -4.0f : 4.0f;
                Join(MakeFlag(graph, Vector(x, 0, -6, 1)), MakeFlag(graph, Vector(x, 0, 6, 1)));
            }
            last = Vector(4, 0.25f, 0, 1);
        } else {
            // A zig-zag along x whose last piece ends at (7, 0, 0).
            FlagEntity* from = MakeFlag(graph, Vector(-7, 0, 0, 1));
            FlagEntity* to = MakeFlag(graph, Vector(7, 0, 0, 1));
            std::vector<Vector> points;
            for (int i = 0; i < c.controlPoints; ++i)
                points.push_back(
                    Vector(-7.0f + 14.0f * float(i + 1) / float(c.controlPoints + 1), 0, (i % 2) ? 0.3f : -0.3f, 1));
            Join(from, to, points);
            last = Vector(6.6f, 0, 0, 1);
        }
        graph->PrepareAnimationForRender(0);
        const auto* object = static_cast<const GraphRenderingContext*>(graph->GetRenderingContext());
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->GetGeometry(), nullptr);
        const int pieces = c.controlPoints ? object->GetGeometry()->curvePieces.Count()
                                           : object->GetGeometry()->straightPieces.Count();
        EXPECT_EQ(pieces, c.controlPoints ? c.controlPoints + 1 : c.legs);
        const FrameImage frame = Draw(graph);
        EXPECT_TRUE(IsBand(frame, last));
        gEntityManager.DestroyEntity(graph);
    }
}

TEST_F(GraphDrawingTest, DrawFlagTwoHighlightsAndThePassColourTints)
{
    GraphEntity* graph = MakeDrawnGraph();
    FlagEntity* a = MakeFlag(graph, Vector(-6, 0, 0, 1), "A");
    FlagEntity* b = MakeFlag(graph, Vector(6, 0, 0, 1), "B");
    Join(a, b);
    // (2, 2, 2, 2) x a pass colour of 0.25 is half grey.
    FrameImage frame = Draw(graph, kGraphDrawHighlighted, Vector(0.25f, 0.25f, 0.25f, 1));
    EXPECT_TRUE(IsBand(frame, Vector(0, 0.25f, 0, 1), Rgb{128, 128, 128}));
    // The template colour x a red pass.
    frame = Draw(graph, 0, Vector(1, 0, 0, 1));
    EXPECT_TRUE(IsBand(frame, Vector(0, 0.25f, 0, 1), Rgb{58, 0, 0}));
}

TEST_F(GraphDrawingTest, WithoutAGraphTemplateTheRenderObjectDropsItsGeometry)
{
    auto* geometry = new GraphGeometry;
    geometry->AddStraight(GraphStraightPiece{Vector(0, 0, 0, 0), Vector(1, 0, 0, 1)});
    auto* object = new GraphRenderingContext(1, nullptr, 0, geometry);
    EXPECT_EQ(object->GetGeometry(), nullptr);
    EXPECT_EQ(object->GetWidth(), 1.0f);
    EXPECT_EQ(object->GetProgram(GRAPHPROGRAM_STRAIGHT), nullptr);
    object->Release();
    R().Flush(1);
}

}  // namespace
}  // namespace roadtest
