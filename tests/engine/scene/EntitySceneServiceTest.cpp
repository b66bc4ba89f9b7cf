/*
 * Writes small binary scenes to a scratch directory and loads them through EntitySceneService,
 * checking the entities, the world floor and the trigger tracking that result. Crate and
 * EntityProperties produce entity records, WriteScene joins them into a scene, and Store saves it
 * where the mounted "scenes" directory can find it. A load comes first, then RunPostLoadPass
 * switches tracking on, and only UpdateTriggers fills the inside lists.
 */
#include "SceneFileTestSupport.h"

#include "core/files/FileSystem.h"
#include "scene/EntityManager.h"
#include "scene/EntitySceneService.h"
#include "scene/SceneClasses.h"
#include "scene/SceneEntity.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace scenetest;

namespace {

class EntitySceneServiceTest : public SceneFileTest {
protected:
    void SetUp() override
    {
        RegisterSceneClasses();
        SceneEntity::Install();
        SceneFileTest::SetUp();
        // The directory lies under the base fixture's scratch path and is made before it is
        // mounted.
        std::filesystem::create_directories(scratch_ + "/data/Scenes");
        ASSERT_TRUE(FileSystem::MountDirectory("scenes", (scratch_ + "/data/Scenes").c_str()));
    }
    void Store(const char* name, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete before a load opens it. Loads name the scene without the
        // extension added here.
        std::ofstream(scratch_ + "/data/Scenes/" + name + ".BinaryScene", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> Crate(const char* name, float x)
    {
        return EntityProperties(CrateTemplateGuid(), [&](Entity& entity) {
            entity.SetName(name);
            entity.SetLocalPosition(Vector(x, 0, 0, 1));
        });
    }

    EntitySceneService service_;
};

TEST_F(EntitySceneServiceTest, LoadsAndCountsTheSceneAndAFreshSceneHasTheDefaultFloor)
{
    Store("Low",
          WriteScene({{CrateTemplateGuid(), Crate("One", 1.0f)}, {CrateTemplateGuid(), Crate("Two", 2.0f)}}, -60.0f));
    // Counts are compared with this value because the manager already holds entities, the root
    // among them.
    const uint32_t before = gEntityManager.GetLiveCount();
    ASSERT_TRUE(service_.LoadBinaryScene("Low", "scenes"));
    EXPECT_EQ(service_.GetLastSceneEntityCount(), 2u);
    EXPECT_EQ(gEntityManager.GetLiveCount(), before + 2);
    // The floor of -60 passed to WriteScene has reached the grid cells.
    EXPECT_EQ(gEntityManager.GetSectorGrid().GetCell(3, 3)->boxMin.y, -60.0f);

    // The next scene starts from a root with the defaults: cells reach down to -25.
    service_.ClearScene();
    EXPECT_EQ(gEntityManager.GetLiveCount(), before);
    EXPECT_EQ(gEntityManager.GetSectorGrid().GetCell(3, 3)->boxMin.y, -25.0f);
    EXPECT_EQ(gEntityManager.GetWorldBox().Min.y, -25.0f);
}

TEST_F(EntitySceneServiceTest, RefusedSceneLeavesTheFreshRootAlone)
{
    std::vector<uint8_t> bytes = WriteScene({{CrateTemplateGuid(), Crate("One", 1.0f)}});
    // Three bytes short, the file ends inside its data; the load must fail without leaving the
    // crate behind.
    bytes.resize(bytes.size() - 3);
    Store("Cut", bytes);
    const uint32_t before = gEntityManager.GetLiveCount();
    EXPECT_FALSE(service_.LoadBinaryScene("Cut", "scenes"));
    EXPECT_FALSE(service_.LoadBinaryScene("Missing", "scenes"));
    EXPECT_EQ(gEntityManager.GetLiveCount(), before);
    ASSERT_NE(SceneEntity::GetRoot(), nullptr);
    EXPECT_EQ(SceneEntity::GetRoot()->GetChildrenCount(), 0);
}

TEST_F(EntitySceneServiceTest, PostLoadPassStartsTrackingAndTriggersReportInTheLogicStep)
{
    auto area = EntityProperties(AreaTemplateGuid(), [](Entity& entity) { entity.SetName("Area"); });
    Store("Yard", WriteScene({{AreaTemplateGuid(), area}, {CrateTemplateGuid(), Crate("Inside", 1.0f)}}));
    ASSERT_TRUE(service_.LoadBinaryScene("Yard", "scenes"));
    auto* trigger = dynamic_cast<TriggerEntity*>(gEntityManager.FindEntityByName("Area"));
    ASSERT_NE(trigger, nullptr);
    service_.RunPostLoadPass(0);
    EXPECT_TRUE(TriggerTracking::IsEnabled());
    // Tracking is on, but the crate is not reported until the first UpdateTriggers call.
    EXPECT_EQ(trigger->GetInsideList().Count(), 0);
    service_.UpdateTriggers();
    EXPECT_EQ(trigger->GetInsideCount(gEntityManager.FindEntityByName("Inside")), 1u);
    service_.ClearTriggerTracking();
    EXPECT_FALSE(TriggerTracking::IsEnabled());
}

}  // namespace
