// The demo's road in the demo scene (data/scenes/Demo.json), cooked with the
// demo's own templates, loaded as the game loads scenes, walked, and driven
// by the scene's convoy with the camera target riding on it.

#include "JsonCooker.h"
#include "SceneCooker.h"
#include "TemplateCooker.h"
#include "engine/scene/SceneTestSupport.h"

#include "SceneCookingClasses.h"
#include "core/files/FileSystem.h"
#include "scene/BinaryScene.h"
#include "scene/EntityManager.h"
#include "scene/SceneEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/TriggerTracking.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/RoadMoverEntity.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using scenetest::VectorNear;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoRoadTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneEntity::Install();
        SceneTest::SetUp();
        RegisterSceneCookingClasses();
        scratch_ = folder_.Path();
        const std::string sources = std::string(TESSARY_SOURCE_DIR) + "/data/templates";
        TemplateCooker templates;
        ASSERT_TRUE(templates.CookFolder(sources, scratch_ + "/Templates")) << templates.Error();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", (scratch_ + "/Templates").c_str()));
        TemplateRegistry::Load(true);

        const Json scene = Json::parse(ReadText(std::string(TESSARY_SOURCE_DIR) + "/data/scenes/Demo.json"));
        SceneCooker cooker;
        ASSERT_TRUE(cooker.LoadTemplates(sources)) << cooker.Error();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cooker.Cook(scene.dump(), "Demo", bytes)) << cooker.Error();
        BinarySceneStats stats;
        ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), 3, 0, nullptr, &stats));
        ASSERT_EQ(stats.recordsSkipped, 0u);
    }
    void TearDown() override
    {
        TriggerTracking::Shutdown();
        SceneTest::TearDown();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
        gEntityManager.SetRootFactory(nullptr);
    }

    FlagEntity* Flag(const char* name)
    {
        Entity* entity = gEntityManager.FindEntityByName(name);
        EXPECT_NE(entity, nullptr) << name;
        EXPECT_TRUE(entity && entity->GetType() == ENTITY_FLAG) << name;
        return static_cast<FlagEntity*>(entity);
    }

    testsupport::ScratchFolder folder_;  // removed with the fixture
    std::string scratch_;
};

TEST_F(DemoRoadTest, RoadLoadsWithItsJunctionAndStoredLengths)
{
    Entity* road = gEntityManager.FindEntityByName("DemoRoad");
    ASSERT_NE(road, nullptr);
    ASSERT_EQ(road->GetType(), uint32_t(ENTITY_GRAPH));
    auto* graph = static_cast<GraphEntity*>(road);
    ASSERT_EQ(graph->GetFlagCount(), 5);
    EXPECT_EQ(graph->GetLocalBoundingBox().Max.x, 24.0f);

    FlagEntity* start = Flag("RoadStart");
    FlagEntity* bend = Flag("RoadBend");
    FlagEntity* junction = Flag("RoadJunction");
    FlagEntity* north = Flag("RoadNorth");
    FlagEntity* east = Flag("RoadEast");
    ASSERT_TRUE(start && bend && junction && north && east);
    EXPECT_EQ(junction->GetNeighbourCount(), 2);
    EXPECT_TRUE(junction->HasNeighbour(north));
    EXPECT_TRUE(junction->HasNeighbour(east));
    EXPECT_TRUE(east->HasNeighbour(junction));
    EXPECT_FALSE(north->HasNeighbour(junction));

    // The stored lengths are what the rebuild computes.
    struct Leg {
        FlagEntity* from;
        FlagEntity* to;
        float length;
    };
    const Leg legs[] = {
        {start, bend, 0}, {bend, junction, 0}, {junction, north, 0}, {junction, east, 0}, {east, junction, 0}};
    std::vector<float> stored;
    for (const Leg& leg : legs)
        stored.push_back(leg.from->GetNeighbourDistance(leg.to));
    const float storedPoint = junction->FindConnection(north)->GetControlPoint(0).GetDistance();
    graph->Rebuild();
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_NEAR(legs[i].from->GetNeighbourDistance(legs[i].to), stored[i], 1e-3f) << i;
    EXPECT_NEAR(junction->FindConnection(north)->GetControlPoint(0).GetDistance(), storedPoint, 1e-3f);

    // Road distances from the route's start: 16.8041, + 12.1655, then each branch.
    EXPECT_FLOAT_EQ(start->GetDistanceFromRoot(), 0.0f);
    EXPECT_NEAR(bend->GetDistanceFromRoot(), 16.8041f, 1e-3f);
    EXPECT_NEAR(junction->GetDistanceFromRoot(), 28.9696f, 1e-3f);
    EXPECT_NEAR(north->GetDistanceFromRoot(), 52.5801f, 1e-3f);
    EXPECT_NEAR(east->GetDistanceFromRoot(), 53.0528f, 1e-3f);
    EXPECT_EQ(junction->GetIncomingCount(), 2);
    EXPECT_EQ(junction->GetFirstPredecessor(), bend);

    // A unit that came from the bend: halfway to the east flag, and back.
    Matrix pose;
    junction->GetGlobalPositionOnPath(east, 0.5f * junction->GetNeighbourDistance(east), pose, false, bend);
    EXPECT_TRUE(VectorNear(pose.v[3], Vector(12, 0, -7, 1), 1e-3f));
    EXPECT_NEAR(junction->GetPathPositionNearestToGlobalPoint(east, Vector(12, 3, -7, 1), bend),
                0.5f * junction->GetNeighbourDistance(east), 1e-3f);

    // The road band: two straight bands (the two-way pair once), two curves
    // of two pieces, an arrow per leg and one more for the two-way leg.
    GraphGeometry geometry;
    graph->BuildGeometry(geometry);
    EXPECT_EQ(geometry.straightPieces.Count(), 2);
    EXPECT_EQ(geometry.curvePieces.Count(), 4);
    EXPECT_EQ(geometry.arrows.Count(), 5);
}

TEST_F(DemoRoadTest, TheConvoyDrivesTheRoadWithTheCameraTargetAboveIt)
{
    Entity* entity = gEntityManager.FindEntityByName("RoadConvoy");
    ASSERT_NE(entity, nullptr);
    auto* convoy = dynamic_cast<RoadMoverEntity*>(entity);
    ASSERT_NE(convoy, nullptr);
    FlagEntity* start = Flag("RoadStart");
    FlagEntity* junction = Flag("RoadJunction");
    ASSERT_EQ(convoy->GetStartFlag(), start);
    Entity* carrier = gEntityManager.FindEntityByName("ConvoyCarrier");
    Entity* target = gEntityManager.FindEntityByName("CameraTarget");
    ASSERT_TRUE(carrier && target);
    EXPECT_EQ(carrier->GetParent(), convoy);
    EXPECT_EQ(target->GetParent(), convoy);

    // From the start along the first leg, then past the bend (at 16.8041)
    // and the junction (at 28.9696) onto the branch the fork gives first.
    ASSERT_TRUE(convoy->Restart());
    EXPECT_TRUE(VectorNear(convoy->GetGlobalPosition(), Vector(-20, 0, -20, 1), 1e-3f));
    for (int step = 0; step < 15 * 7; ++step)  // 7 s of 1/15-s steps at speed 5: 35 along the road
        convoy->Drive(1.0f / 15.0f);
    EXPECT_EQ(convoy->GetLegStart(), junction);
    EXPECT_NEAR(convoy->GetDistanceOnLeg(), 35.0f - 28.9696f, 1e-2f);
    Matrix pose;
    junction->GetGlobalPositionOnPath(convoy->GetLegEnd(), convoy->GetDistanceOnLeg(), pose, false, Flag("RoadBend"));
    EXPECT_TRUE(VectorNear(convoy->GetGlobalPosition(), pose.v[3], 1e-3f));
    // The camera's target rides one unit above the convoy.
    EXPECT_TRUE(VectorNear(target->GetGlobalPosition(), pose.v[3] + Vector(0, 1, 0, 0), 1e-3f));
}

}  // namespace
