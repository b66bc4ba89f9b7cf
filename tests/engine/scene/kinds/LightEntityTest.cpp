#include "scene/kinds/LightEntity.h"
#include "engine/scene/SceneTestSupport.h"
#include "render/lights/RenderLight.h"

#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using scenetest::ConsoleCapture;
using scenetest::SceneTest;

template <class T>
void SetValue(RTTIPropertiesBase& object, const char* name, const T& value)
{
    const PropertyDescriptor* property = object.GetClassDescriptor()->FindProperty(name);
    ASSERT_NE(property, nullptr) << name;
    BinaryReader reader(&value, uint32_t(sizeof(value)));
    ASSERT_TRUE(property->ReadBinary(reader, ToReflectedObject(&object), 0)) << name;
}

class LightEntityTest : public SceneTest {
protected:
    LightEntity* MakeLight(uint32_t type)
    {
        auto* lightTemplate = Hold(new LightTemplate);
        SetValue(*lightTemplate, "Light type", type);
        return static_cast<LightEntity*>(MakeFrom(lightTemplate));
    }
    // Sets a property as an editor would: the value, then the change hook.
    void Change(LightEntity* light, const char* name, float value)
    {
        SetValue(*light, name, value);
        light->OnPropertyChanged(name);
    }
};

TEST_F(LightEntityTest, PointLightUsesTheSmallerFalloffAsNearAndReachesTheLarger)
{
    LightEntity* light = MakeLight(LIGHTTYPE_POINT);
    Change(light, "Start falloff", 5.0f);
    Change(light, "End falloff", 2.0f);
    EXPECT_EQ(light->GetLocalBoundingBox(), BoundingBox4(Vector(-5, -5, -5, 1), Vector(5, 5, 5, 1)));
    // Without a renderer the light's commands apply at once.
    const RenderLight* renderLight = light->GetRenderLight();
    ASSERT_NE(renderLight, nullptr);
    EXPECT_EQ(renderLight->GetLightType(), uint32_t(RENDERLIGHT_POINT));
    EXPECT_FLOAT_EQ(renderLight->GetStartFalloff(), 2.0f);
    EXPECT_FLOAT_EQ(renderLight->GetEndFalloff(), 5.0f);
    EXPECT_EQ(renderLight->GetMaskTexture(), nullptr);
    EXPECT_EQ(light->GetMaskTextureResource(), nullptr);
}

TEST_F(LightEntityTest, SpotBoxFollowsTheConeAndTubeBoxTheLength)
{
    LightEntity* spot = MakeLight(LIGHTTYPE_SPOT);
    Change(spot, "Spotlight width", 45.0f);
    Change(spot, "End falloff", 10.0f);
    const BoundingBox4 box = spot->GetLocalBoundingBox();
    EXPECT_NEAR(box.Min.x, -10.0f, 1e-4f);
    EXPECT_NEAR(box.Min.z, -0.1f, 1e-6f);
    EXPECT_NEAR(box.Max.y, 10.0f, 1e-4f);
    EXPECT_NEAR(box.Max.z, 10.0f, 1e-6f);

    LightEntity* tube = MakeLight(LIGHTTYPE_TUBE);
    Change(tube, "Tube length", 6.0f);
    EXPECT_EQ(tube->GetLocalBoundingBox(), BoundingBox4(Vector(-1, -1, -3, 1), Vector(1, 1, 3, 1)));
}

TEST_F(LightEntityTest, SpotWidthOfNinetyOrMoreIsClampedAndTheBoxStaysFinite)
{
    ConsoleCapture console;
    LightEntity* spot = MakeLight(LIGHTTYPE_SPOT);
    Change(spot, "Spotlight width", 90.0f);
    EXPECT_FLOAT_EQ(spot->GetSpotWidth(), LightEntity::kMaxSpotWidth);
    EXPECT_TRUE(console.Contains("LightEntity: spotlight width"));
    EXPECT_TRUE(std::isfinite(spot->GetLocalBoundingBox().Max.x));
    EXPECT_TRUE(std::isfinite(spot->GetRenderLight()->GetK3()));
}

TEST_F(LightEntityTest, LightMadeFromItsTemplateHasItsValuesAtOnce)
{
    LightEntity* light = MakeLight(LIGHTTYPE_DIRECTIONAL_AMBIENT);
    EXPECT_EQ(light->GetLocalBoundingBox(), BoundingBox4(Vector(-0.5f, -0.5f, -4, 1), Vector(0.5f, 0.5f, 1, 1)));
    EXPECT_EQ(light->GetRenderLight()->GetLightType(), uint32_t(RENDERLIGHT_DIRECTIONAL_AMBIENT));
    EXPECT_TRUE(light->GetRenderLight()->IsListed());
}

TEST_F(LightEntityTest, LightFollowsTheEntitysPlacement)
{
    LightEntity* light = MakeLight(LIGHTTYPE_POINT);
    light->SetGlobalPosition(Vector(3, 4, 5, 1));
    EXPECT_EQ(light->GetRenderLight()->GetWorldMatrix().v[3], Vector(3, 4, 5, 1));
}

// --- the render side ------------------------------------------------------------------------------------------

TEST(RenderLightTest, SpotWithoutSoftnessKeepsASliverOfCone)
{
    RenderLight light(RENDERLIGHT_SPOT);
    RenderLightPointValues values;
    values.startFalloff = 1.0f;
    values.endFalloff = 3.0f;
    light.PostSpot(values, 40.0f, 0.0f);
    const float outer = std::cos(40.0f * 0.017453292f);
    const float inner = std::cos(40.0f * 0.999f * 0.017453292f);
    EXPECT_NEAR(light.GetK3() * (inner - outer), 1.0f, 1e-3f);
    EXPECT_NEAR(light.GetK4() / light.GetK3(), -outer, 1e-5f);
    // Distance factor 1 at the start falloff, 0 at the end (identity matrix: scale 1).
    EXPECT_NEAR(1.0f * light.GetK1() + light.GetK2(), 1.0f, 1e-5f);
    EXPECT_NEAR(9.0f * light.GetK1() + light.GetK2(), 0.0f, 1e-5f);
}

TEST(RenderLightTest, FalloffScalesWithTheMatrix)
{
    RenderLight light(RENDERLIGHT_POINT);
    RenderLightPointValues values;
    values.startFalloff = 1.0f;
    values.endFalloff = 2.0f;
    light.PostPoint(values);
    Matrix scaled = Matrix::ONE;
    scaled.v[2] = Vector(0, 0, 3, 0);  // z row of length 3
    light.PostTransform(scaled);
    // The end falloff now lies at distance 6.
    EXPECT_NEAR(36.0f * light.GetK1() + light.GetK2(), 0.0f, 1e-5f);
}

TEST(RenderLightTest, PointAfterDirectionalAmbientLeavesTheActiveListAndBumpsTheCounter)
{
    RenderLight light(RENDERLIGHT_POINT);
    const uint32_t before = RenderLight::GetActiveLightsChangeCounter();
    light.PostDirectionalAmbient(RenderLightAmbientValues());
    EXPECT_TRUE(light.IsListed());
    EXPECT_EQ(RenderLight::GetFirstActiveLight(), &light);
    const uint32_t listed = RenderLight::GetActiveLightsChangeCounter();
    EXPECT_GT(listed, before);
    light.PostPoint(RenderLightPointValues());
    EXPECT_FALSE(light.IsListed());
    EXPECT_EQ(RenderLight::GetFirstActiveLight(), nullptr);
    EXPECT_GT(RenderLight::GetActiveLightsChangeCounter(), listed);
}

}  // namespace
