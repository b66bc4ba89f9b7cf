#include "SceneFileTestSupport.h"
#include "SceneCooker.h"
#include "TemplateCooker.h"

#include "core/files/FileSystem.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/SceneEntity.h"
#include "scene/SceneParametersEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"
#include "scene/WalkMap.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace scenetest;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's own sources, cooked as the build cooks them and loaded as the
// game loads them.
class DemoSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneEntity::Install();
        SceneTest::SetUp();
        scratch_ = folder_.Path();
        TemplateCooker templates;
        ASSERT_TRUE(templates.CookFolder(std::string(TESSARY_SOURCE_DIR) + "/data/templates", scratch_ + "/Templates"))
            << templates.Error();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", (scratch_ + "/Templates").c_str()));
        TemplateRegistry::Load(true);
    }
    void TearDown() override
    {
        TriggerTracking::Shutdown();
        SceneTest::TearDown();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
        gEntityManager.SetRootFactory(nullptr);
    }
    testsupport::ScratchFolder folder_;  // removed with the fixture
    std::string scratch_;
};

TEST_F(DemoSceneTest, DemoSourceCooksAndLoadsWithItsEntitiesSetTriggerAndParameterBox)
{
    SceneCooker cooker;
    ASSERT_TRUE(cooker.LoadTemplates(std::string(TESSARY_SOURCE_DIR) + "/data/templates")) << cooker.Error();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cooker.Cook(ReadText(std::string(TESSARY_SOURCE_DIR) + "/data/scenes/Demo.json"), "Demo", bytes))
        << cooker.Error();
    // Cooking is repeatable byte for byte.
    std::vector<uint8_t> again;
    ASSERT_TRUE(cooker.Cook(ReadText(std::string(TESSARY_SOURCE_DIR) + "/data/scenes/Demo.json"), "Demo", again));
    ASSERT_EQ(bytes.size(), again.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], again[i]) << "byte " << i;

    BinarySceneStats stats;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), 3, 0, nullptr, &stats));
    EXPECT_EQ(stats.entitiesCreated, cooker.GetLastEntityCount());
    EXPECT_EQ(stats.recordsSkipped, 0u);

    Entity* crate = gEntityManager.FindEntityByName("Crate02");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(VectorNear(crate->GetGlobalPosition(), Vector(-3, 0, 5, 1)));
    EXPECT_NEAR(crate->GetLocalRotation().y, 30.0f, 1e-3f);
    EntitySet* props = gEntityManager.FindEntitySet("Props");
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->GetMemberCount(), 4);

    auto* walkMap = static_cast<WalkMap*>(gEntityManager.GetWalkMap());
    ASSERT_NE(walkMap, nullptr);
    EXPECT_EQ(walkMap->GetWidth(), 8u);
    EXPECT_FALSE(walkMap->IsWalkable(3, 2));
    EXPECT_TRUE(walkMap->IsWalkable(0, 0));

    // The root names the scene's parameter box.
    SceneEntity* root = SceneEntity::GetRoot();
    ASSERT_NE(root, nullptr);
    Entity* sky = gEntityManager.GetActiveSceneParamsEntity(root->GetActiveSceneParamBox());
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->GetName(), "SceneSky");

    // The crates near the origin are in the yard's trigger once tracking runs.
    auto* yard = dynamic_cast<TriggerEntity*>(gEntityManager.FindEntityByName("YardArea"));
    ASSERT_NE(yard, nullptr);
    TriggerTracking::Enable();
    for (const char* name : {"Crate01", "Crate02", "Crate03"})
        gEntityManager.FinishEntityInit(gEntityManager.FindEntityByName(name));
    TriggerTracking::ProcessPending();
    EXPECT_EQ(yard->GetInsideList().Count(), 2);
}

TEST_F(DemoSceneTest, CookerRefusesWhatItCannotPlace)
{
    SceneCooker cooker;
    ASSERT_TRUE(cooker.LoadTemplates(std::string(TESSARY_SOURCE_DIR) + "/data/templates"));
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {R"({"entities": [{"template": "No/Such"}]})", "unknown template \"No/Such\""},
        {R"({"entities": [{"template": "Props/Crate", "where": 1}]})", "unknown key \"where\""},
        {R"({"sets": [{"Name": "S", "Entities": ["Ghost"]}]})", "no entity \"Ghost\""},
        {R"({"walk map": {"rows": ["..", "."]}})", "row 1 is not 2 cells"},
        {R"({"walk map": {"rows": [".x"]}})", "has 'x'"},
        {R"({"scenery": 1})", "unknown key \"scenery\""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(cooker.Cook(c.source, "Bad", bytes)) << c.source;
        EXPECT_NE(cooker.Error().find(c.message), std::string::npos) << cooker.Error();
    }
}

} // namespace
