#include "render/lights/FrameLightSelection.h"
#include "render/lights/RenderLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Lights made without a renderer: their commands apply at once.
class FrameLightSelectionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        FrameLightSelection::ClearFrameLights();
        for (RenderLight* light : list_)
            light->Dispose();
    }

    RenderLight* AddPoint(const Vector& position, float start, float end, const Vector& colour = Vector(1, 1, 1, 1),
                          float scale = 1.0f)
    {
        RenderLightPointValues values;
        values.color = colour;
        values.startFalloff = start;
        values.endFalloff = end;
        return Add(RENDERLIGHT_POINT, position, scale, [&](RenderLight& light) { light.PostPoint(values); });
    }
    RenderLight* AddSpotDown(const Vector& position, float end, float width, float softness)
    {
        RenderLightPointValues values;
        values.startFalloff = 0.0f;
        values.endFalloff = end;
        // Local z points down the world's -y.
        Matrix world = Matrix::ONE;
        world.v[1] = Vector(0, 0, 1, 0);
        world.v[2] = Vector(0, -1, 0, 0);
        world.v[3] = position;
        return Add(RENDERLIGHT_SPOT, world, [&](RenderLight& light) { light.PostSpot(values, width, softness); });
    }
    RenderLight* AddAmbient()
    {
        return Add(RENDERLIGHT_DIRECTIONAL_AMBIENT, Vector(0, 0, 0, 1), 1.0f,
                   [](RenderLight& light) { light.PostDirectionalAmbient(RenderLightAmbientValues()); });
    }
    void Publish() { FrameLightSelection::SetFrameLights(list_.data(), uint32_t(list_.size())); }
    std::vector<const RenderLight*> Select(const BoundingBox4& box,
                                           uint32_t max = FrameLightSelection::kMaxLightsPerObject)
    {
        const RenderLight* out[FrameLightSelection::kMaxLightsPerObject] = {};
        const uint32_t count = FrameLightSelection::Select(box, out, max);
        return std::vector<const RenderLight*>(out, out + count);
    }

    std::vector<RenderLight*> list_;

private:
    template <class Configure>
    RenderLight* Add(uint32_t type, const Vector& position, float scale, Configure configure)
    {
        Matrix world = Matrix::ONE;
        for (int row = 0; row < 3; ++row)
            world.v[row] = world.v[row] * scale;
        world.v[3] = position;
        return Add(type, world, configure);
    }
    template <class Configure>
    RenderLight* Add(uint32_t type, const Matrix& world, Configure configure)
    {
        auto* light = new RenderLight(type);
        configure(*light);
        light->PostTransform(world);
        list_.push_back(light);
        return light;
    }
};

const BoundingBox4 kUnitBoxAtOrigin(Vector(-0.5f, 0, -0.5f, 1), Vector(0.5f, 1, 0.5f, 1));

TEST_F(FrameLightSelectionTest, SelectsTheLightsWhoseReachMeetsTheBoxStrongestFirst)
{
    // Table of lights around a one-metre box at the origin (the box's nearest
    // face is 0.5 m from the axis); the expected order is by the distance
    // factor at the box's centre (0, 0.5, 0).
    RenderLight* far = AddPoint(Vector(6, 0.5f, 0, 1), 1, 6);   // 5.5 m away, reach 6: meets, weak
    RenderLight* near = AddPoint(Vector(2, 0.5f, 0, 1), 1, 6);  // strong
    AddPoint(Vector(8, 0.5f, 0, 1), 1, 6);                      // 7.5 m away: out of reach
    RenderLight* scaled = AddPoint(Vector(8, 0.5f, 0, 1), 1, 4, Vector(1, 1, 1, 1), 2.0f);  // reach 8 by its scale
    AddAmbient();                                                                           // never a per-object light
    Publish();
    const std::vector<const RenderLight*> selected = Select(kUnitBoxAtOrigin);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[0], near);
    // far: 6 m from the centre of reach 6 gives 0; scaled: 8 m of reach 8 gives 0 too;
    // equal strengths keep list order.
    EXPECT_EQ(selected[1], far);
    EXPECT_EQ(selected[2], scaled);
    EXPECT_EQ(FrameLightSelection::GetFrameLightCount(), 5u);
}

TEST_F(FrameLightSelectionTest, KeepsOnlyTheStrongestWhenMoreLightsReachTheObject)
{
    // Six lights 1 to 6 m away (reach 10): the nearest four are kept, nearest first.
    RenderLight* byDistance[6] = {};
    for (int i = 6; i >= 1; --i)
        byDistance[i - 1] = AddPoint(Vector(float(i), 0.5f, 0, 1), 0.5f, 10);
    Publish();
    const std::vector<const RenderLight*> selected = Select(kUnitBoxAtOrigin);
    ASSERT_EQ(selected.size(), 4u);
    for (size_t i = 0; i < selected.size(); ++i)
        EXPECT_EQ(selected[i], byDistance[i]) << i;
    // A smaller limit keeps the strongest still.
    const std::vector<const RenderLight*> two = Select(kUnitBoxAtOrigin, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], byDistance[0]);
    EXPECT_EQ(two[1], byDistance[1]);
}

TEST_F(FrameLightSelectionTest, NothingIsSelectedOutsideAFrame)
{
    AddPoint(Vector(1, 0.5f, 0, 1), 1, 6);
    EXPECT_TRUE(Select(kUnitBoxAtOrigin).empty());
    Publish();
    FrameLightSelection::ClearFrameLights();
    EXPECT_TRUE(Select(kUnitBoxAtOrigin).empty());
}

// The packed rows evaluated as a shader would: the distance factor is 1 at
// the start falloff and 0 at the end, the cone factor 1 inside the hard core
// and 0 at the cone's edge.
TEST_F(FrameLightSelectionTest, PackedRowsGiveTheFalloffAndConeFactors)
{
    const RenderLight* point = AddPoint(Vector(0, 4, 0, 1), 2, 6, Vector(1, 0.5f, 0.25f, 1));
    const RenderLight* spot = AddSpotDown(Vector(0, 10, 0, 1), 20, 30.0f, 0.5f);
    const RenderLight* lights[2] = {point, spot};
    Vector rows[2 * FrameLightSelection::kVectorsPerLight];
    FrameLightSelection::Pack(lights, 2, rows);

    auto distanceFactor = [](const Vector* row, const Vector& at) {
        const float d2 = at.Distance2(Vector(row[0].x, row[0].y, row[0].z, 1));
        return d2 * row[0].w + row[1].w;
    };
    auto coneFactor = [](const Vector* row, const Vector& direction) { return direction.Dot3(row[2]) + row[2].w; };
    EXPECT_NEAR(distanceFactor(rows, Vector(0, 2, 0, 1)), 1.0f, 1e-5f);
    EXPECT_NEAR(distanceFactor(rows, Vector(6, 4, 0, 1)), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(rows[1].y, 0.5f);
    // A point light has no cone.
    EXPECT_FLOAT_EQ(coneFactor(rows, Vector(0.6f, 0.8f, 0, 0)), 1.0f);

    const Vector* spotRows = rows + FrameLightSelection::kVectorsPerLight;
    // Straight down the axis: inside the hard core (15 degrees), so at least 1.
    EXPECT_GE(coneFactor(spotRows, Vector(0, -1, 0, 0)), 1.0f - 1e-5f);
    // 30 degrees off the axis: the cone's edge.
    const float edge = 30.0f * 0.017453292f;
    EXPECT_NEAR(coneFactor(spotRows, Vector(std::sin(edge), -std::cos(edge), 0, 0)), 0.0f, 1e-4f);
}

}  // namespace
