#include "TemplateCooker.h"
#include "engine/scene/SceneTestSupport.h"
#include "render/lights/RenderLight.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"

#include "core/files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// GCC cannot see that the assertions on each entity rule out the null
// pointers it warns about below.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using scenetest::SceneTest;

// The demo's light, crate stack and pulse, cooked from their sources in
// data/templates with the templates they use.
class DemoTemplatesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        char pattern[] = "/tmp/demo-templates-XXXXXX";
        root_ = mkdtemp(pattern);
        const std::filesystem::path source = std::filesystem::path(TESSARY_DATA_SOURCE_DIR) / "templates";
        for (const char* file : {"Props/Crate.json", "Props/Barrel.json", "Props/CrateStack.json", "Demo/Lamp.json",
                                 "Demo/Pulse.json"}) {
            const std::filesystem::path target = std::filesystem::path(root_) / "source" / file;
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(source / file, target);
        }
        TemplateCooker cooker;
        ASSERT_TRUE(cooker.CookFolder(root_ + "/source", root_ + "/Templates")) << cooker.Error();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", (root_ + "/Templates").c_str()));
        TemplateRegistry::Load(true);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string root_;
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

} // namespace
