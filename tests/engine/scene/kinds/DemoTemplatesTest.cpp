#include "CookedTemplatesTest.h"
#include "MeshSource.h"
#include "engine/scene/services/ServicesTestSupport.h"
#include "render/lights/RenderLight.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/services/EntityScheduling.h"

#include "core/files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// GCC cannot see that the assertions on each entity rule out the null
// pointers it warns about below.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

// The demo's light, crate stack and pulse, cooked from their sources in
// data/templates with the templates and mesh sources they use.
class DemoTemplatesTest : public CookedTemplatesTest {
protected:
    void SetUp() override
    {
        CookedTemplatesTest::SetUp();
        RegisterMeshTemplateCooking();
        const std::filesystem::path data(TESSARY_DATA_SOURCE_DIR);
        for (const char* file : {"templates/Props/Crate.json", "templates/Props/Barrel.json",
                                 "templates/Props/CrateStack.json", "templates/Demo/Lamp.json",
                                 "templates/Demo/Pulse.json", "meshes/crate.mesh.json", "meshes/barrel.mesh.json"}) {
            // The template sources go to the sources' folder, the meshes they import beside it.
            const std::string relative(file);
            const std::filesystem::path target(relative.rfind("templates/", 0) == 0 ? SourcePath(relative.substr(10))
                                                                                    : folder_ / relative);
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(data / file, target);
        }
        CookAndLoad();
    }
};

TEST_F(DemoTemplatesTest, CrateStackBuildsFourParts)
{
    auto* stack = dynamic_cast<CompoundEntity*>(gEntityManager.CreateEntityInGame("Props/CrateStack", nullptr));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetChildrenCount(), 3);
    EXPECT_STREQ(stack->GetChild(0)->GetName(), "~Left");
    ASSERT_EQ(stack->GetChild(0)->GetChildrenCount(), 1);
    EXPECT_STREQ(stack->GetChild(0)->GetChild(0)->GetName(), "~Top");
    EXPECT_STREQ(stack->GetChild(2)->GetTemplateName(), "Barrel");
    // The stack's box spans the two crates and the barrel.
    EXPECT_NEAR(stack->GetLocalBoundingBox().Min.x, -1.05f, 1e-5f);
    EXPECT_NEAR(stack->GetLocalBoundingBox().Max.x, 2.0f, 1e-5f);
}

TEST_F(DemoTemplatesTest, CratesAndBarrelAreMeshesTheDeferredPassDraws)
{
    auto* stack = dynamic_cast<CompoundEntity*>(gEntityManager.CreateEntityInGame("Props/CrateStack", nullptr));
    ASSERT_NE(stack, nullptr);
    // Left, its Top, Right and the barrel: every part is a mesh with geometry,
    // submitted for the opaque deferred pass (0x80) and as a shadow caster (0x40).
    const Entity* parts[] = {stack->GetChild(0), stack->GetChild(0)->GetChild(0), stack->GetChild(1),
                             stack->GetChild(2)};
    for (const Entity* part : parts) {
        const auto* mesh = dynamic_cast<const MeshEntity*>(part);
        ASSERT_NE(mesh, nullptr) << part->GetName();
        const auto* meshTemplate = dynamic_cast<const MeshTemplate*>(mesh->GetTemplate());
        ASSERT_NE(meshTemplate, nullptr) << part->GetName();
        ASSERT_NE(meshTemplate->GetGeometry(), nullptr) << part->GetName();
        EXPECT_GT(meshTemplate->GetGeometry()->GetTriangleCount(), 0u) << part->GetName();
        EXPECT_NE(mesh->GetRenderingContext(), nullptr) << part->GetName();
        EXPECT_EQ(mesh->GetEnforcedRenderingFlags() & 0xC0u, 0xC0u) << part->GetName();
    }
    // The meshes keep the boxes the props had: the crate a metre cube on the
    // ground, the barrel 0.8 m across and 1.2 m high.
    const BoundingBox4& crate = parts[0]->GetLocalBoundingBox();
    EXPECT_NEAR(crate.Min.x, -0.5f, 1e-5f);
    EXPECT_NEAR(crate.Min.y, 0.0f, 1e-5f);
    EXPECT_NEAR(crate.Max.y, 1.0f, 1e-5f);
    const BoundingBox4& barrel = parts[3]->GetLocalBoundingBox();
    EXPECT_NEAR(barrel.Max.x, 0.4f, 1e-5f);
    EXPECT_NEAR(barrel.Max.y, 1.2f, 1e-5f);
}

TEST_F(DemoTemplatesTest, LampIsAPointLight)
{
    auto* lamp = dynamic_cast<LightEntity*>(gEntityManager.CreateEntityInGame("Demo/Lamp", nullptr));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetLightType(), uint32_t(LIGHTTYPE_POINT));
    EXPECT_EQ(lamp->GetRenderLight()->GetLightType(), uint32_t(RENDERLIGHT_POINT));
}

TEST_F(DemoTemplatesTest, PulseIsRedHalfwayAndLoops)
{
    auto* pulse = dynamic_cast<ColorEnvelopeEntity*>(gEntityManager.CreateEntityInGame("Demo/Pulse", nullptr));
    ASSERT_NE(pulse, nullptr);
    EXPECT_FALSE(pulse->Advance(0.5f));
    EXPECT_EQ(pulse->Evaluate().g, 90);
    // Still playing after many seconds: the loop holds it.
    EXPECT_FALSE(pulse->Advance(10.25f));
    // 10.75 s is 0.75 s into the loop: halfway from the red key back to white.
    EXPECT_NEAR(int(pulse->Evaluate().g), 172, 1);
}

// The pulse placed under an entity tints it on the game clock: the parent's
// own colour times the curve's, one repeating call per logic step.
TEST_F(DemoTemplatesTest, PulseTintsTheLampTheStackAndACrateButNotAPlainParent)
{
    servicestest::ManualClocks clocks;
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
    SetGameEntitySchedulers(&game, &gameplay);
    const HDRColor warm(255, 220, 170, 255, 1.5f);
    // 0.5 s into the pulse is its red key (255, 90, 60, 255, 1.6):
    // warm: 220 x 90 / 255 = 77, 170 x 60 / 255 = 40, intensity 1.5 x 1.6.
    const HDRColor warmAtRed(255, 77, 40, 255, 2.4f);
    const HDRColor red(255, 90, 60, 255, 1.6f);
    struct Case {
        const char* parent;
        bool tinted;
    } cases[] = {{"Demo/Lamp", true}, {"Props/CrateStack", true}, {"Props/Crate", true}, {"Demo/Pulse", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        clocks.Set(ENTITYCLOCK_GAME, 10.0);
        Entity* parent = gEntityManager.CreateEntityInGame(c.parent, nullptr);
        ASSERT_NE(parent, nullptr);
        auto* lamp = dynamic_cast<LightEntity*>(parent);
        if (lamp)
            lamp->SetColorValue(warm);
        auto* pulse = dynamic_cast<ColorEnvelopeEntity*>(gEntityManager.CreateEntityInGame("Demo/Pulse", parent));
        ASSERT_NE(pulse, nullptr);
        EXPECT_EQ(game.GetPendingCount(), c.tinted ? 1 : 0);
        // Steps at 10.25 and 10.5 s: the curve is 0.5 s in.
        clocks.Set(ENTITYCLOCK_GAME, 10.25);
        game.Update(clocks.times[ENTITYCLOCK_GAME]);
        clocks.Set(ENTITYCLOCK_GAME, 10.5);
        game.Update(clocks.times[ENTITYCLOCK_GAME]);
        if (!c.tinted) {
            EXPECT_FLOAT_EQ(pulse->GetCursor().time, 0.0f);
            EXPECT_EQ(parent->GetLocalColor(), HDRColor::WHITE);
        } else if (lamp) {
            EXPECT_EQ(lamp->GetColor(), warmAtRed);
            // The render side got the new colour too (applied at once without a renderer).
            EXPECT_FLOAT_EQ(lamp->GetRenderLight()->GetColor().y, warmAtRed.ToVector().y);
        } else {
            EXPECT_EQ(parent->GetLocalColor(), red);
            // A compound hands the colour to its mesh parts.
            for (int i = 0; i < parent->GetChildrenCount(); ++i) {
                if (parent->GetChild(i)->IsPartOfCompoundEntity()) {
                    EXPECT_EQ(parent->GetChild(i)->GetLocalColor(), red) << parent->GetChild(i)->GetName();
                }
            }
        }
        gEntityManager.DestroyEntity(parent);
        game.Clear();
    }
    SetGameEntitySchedulers(nullptr, nullptr);
}

}  // namespace
