// The endless mode on a small arena of the demo's tower templates: the
// placements, neighbours, area bits and groups of the set-up; a seeded run
// (wave 1 on its area box, the drops by the wave's weights, the waves won
// as their generators fall and the arena won after the last wave); the
// loss when the time is up or the squad has no units; the squad put back at
// the start flag; the drop weights scaled to a sum of 1; a group
// step whose smallest group is 0 ending; the group method's picks drawn
// from the engine's generator; a first wave beyond the wave descriptions;
// ruthlessness without towers; the generator walls of an area rising and
// sinking.

#include "BattleTestSupport.h"
#include "GameplayTestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/GameTriggers.h"
#include "game/sequences/EndlessActions.h"

#include "core/math/RandomGenerator.h"
#include "scene/EntityManager.h"
#include "scene/mesh/MeshEntity.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

using namespace battletest;

namespace {

constexpr const char* kLaser = "iPHONE/GAMEPLAY/TOWERS/TOWER_C";
constexpr const char* kScorcher = "iPHONE/GAMEPLAY/TOWERS/TOWER_SCORCHER";
constexpr const char* kGenerator = "iPHONE/GAMEPLAY/TOWERS/TOWER_GEN";
constexpr const char* kAreaBox = "Endless/EndlessSpawnArea";

// Two waves on the area "ARENA": wave 1 three lasers one by one on the
// INITIAL box, wave 2 two lasers in groups on the NEAR box; lasers always
// drop Heal in wave 1, Heal or Smoke (0.6 each, scaled) from wave 2.
const char* const kConfig = R"({
  "class": "Endless1Config",
  "properties": {
    "BasicInfo": { "InitialWave": 1, "WaveCount": 2, "TowerCountWeightForRuthlessnessFactor": 0.5 },
    "SpawnQue": { "Que": [ { "Name": "START", "QueMembers": ["ARENA"] },
                           { "Name": "ARENA", "QueMembers": ["ARENA"] } ] },
    "DropDefinitions": [
      { "InitialWave": 1, "DropDefinitionEntries": [ { "Tower": "TOWER_C", "Repair": 1.0 } ] },
      { "InitialWave": 2, "DropDefinitionEntries": [ { "Tower": "TOWER_C", "Repair": 0.6, "Smoke": 0.6 } ] }
    ],
    "Waves": [
      { "SpawnAreas": [ { "AreaName": "BOX_INITIAL",
          "TowerQuantities": [ { "Type": "TOWER_LASER", "Spawn": 3 } ],
          "SpawnSteps": [ { "Category": "FODDER", "Method": "single" } ] } ] },
      { "SpawnAreas": [ { "AreaName": "BOX_NEAR",
          "TowerQuantities": [ { "Type": "TOWER_LASER", "Spawn": 2 } ],
          "SpawnSteps": [ { "Category": "FODDER", "Method": "Group", "GroupMinSize": 0, "GroupMaxSize": 2 } ] } ] }
    ]
  }
})";

class EndlessTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        if (IsSkipped())
            return;
        host.squad = nullptr;
        gGameSession->SetTimeLimit(1000.0f);
        std::string config = kConfig;
        for (size_t at = config.find("\"ARENA\""); at != std::string::npos; at = config.find("\"ARENA\"", at + 1))
            config.replace(at + 1, 5, AreaName());
        config_ = gameplaytest::Cook<Endless1Config>(config.c_str());
        // Four lasers on the INITIAL box in the west, two lasers and a
        // scorcher on the NEAR box in the east, a generator slot.
        for (int i = 0; i < 4; ++i)
            Place(kLaser, ("WestLaser" + std::to_string(i)).c_str(), Vector(-60.0f + 12.0f * float(i), 0, 0, 1));
        Place(kLaser, "EastLaser0", Vector(60, 0, 0, 1));
        Place(kLaser, "EastLaser1", Vector(60, 0, 30, 1));
        Place(kScorcher, "EastScorcher", Vector(60, 0, -30, 1));
        Place(kGenerator, "Gen", Vector(0, 0, 60, 1));
        Box("BOX_INITIAL_WEST", Vector(-42, 0, 0, 1), 2.5f);
        Box("BOX_NEAR_EAST", Vector(60, 0, 0, 1), 4.0f);
        manager_ = std::make_unique<EndlessWaveManager>(config_.get());
    }
    void TearDown() override
    {
        manager_.reset();
        config_.reset();
        BattleFixture::TearDown();
    }

    // The spawn area's entity set and chain name.
    virtual const char* AreaName() const { return "ARENA"; }
    void Place(const char* templatePath, const char* name, const Vector& position)
    {
        MeshEntity* entity = PlaceMesh(templatePath, name, position);
        if (entity)
            entity->AddToSet(AreaName(), true);
    }
    void Box(const char* name, const Vector& position, float scale)
    {
        Entity* box = gEntityManager.CreateEntityInGame(kAreaBox, nullptr);
        ASSERT_NE(nullptr, box);
        box->SetName(name);
        box->SetGlobalScale(Vector(scale, 1, scale, 0));
        box->SetGlobalPosition(position);
        box->AddToSet(AreaName(), true);
    }
    int LiveTowers() const
    {
        int count = 0;
        for (const TowerPlacement& p : manager_->GetPlacements())
            count += p.IsFree() ? 0 : 1;
        return count;
    }
    // A logic step of the battle and the wave manager.
    void Tick()
    {
        Step();
        manager_->Update();
    }
    // The arena started, its first area drawn, its wave spawned and the
    // area's generator up.
    void StartFirstWaveWithItsGenerator()
    {
        manager_->Start();
        manager_->DrawNextArea();
        manager_->StartNextWave();
        ASSERT_NE(nullptr, manager_->GetCurrentArea());
        manager_->GetCurrentArea()->SpawnGenerators();
    }
    // Every live generator destroyed.
    void DestroyGenerators()
    {
        for (int i = 0; i < gUnitFactory->GetGeneratorCount(); ++i)
            if (Tower* generator = gUnitFactory->GetGenerator(i))
                generator->ChangeHP(-1e6f, 1.0f, 0.0f, false, true, nullptr, false, false);
    }

    std::unique_ptr<Endless1Config> config_;
    std::unique_ptr<EndlessWaveManager> manager_;
};

TEST_F(EndlessTest, SetUpTurnsPlacedTowersIntoPlacementsAndAreas)
{
    manager_->Start();
    ASSERT_EQ(7, manager_->GetPlacementCount());
    EXPECT_EQ(nullptr, gEntityManager.FindEntityByName("WestLaser0"));
    EXPECT_EQ(nullptr, gEntityManager.FindEntityByName("Gen"));
    const TowerPlacement& scorcher = manager_->GetPlacement(6);
    EXPECT_EQ(TOWER_SCORCHER, scorcher.towerType);
    EXPECT_EQ(ENDLESSCATEGORY_SCORCHER, scorcher.category);
    // A laser's neighbours lie within 50 units.
    const TowerPlacement& west0 = manager_->GetPlacement(0);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), west0.neighbours);
    EXPECT_TRUE(west0.overlaps.empty());

    ASSERT_EQ(1, manager_->GetAreaCount());
    const EndlessArea* area = manager_->FindArea("ARENA");
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(1, area->GetGeneratorSlotCount());
    // West lasers 1-3 in the INITIAL box (x -67 .. -17 holds -48, -36, -24; -60 too).
    std::vector<std::pair<int, uint32_t>> members;
    for (const EndlessArea::Member& m : area->GetMembers())
        members.push_back({m.placement, m.bits});
    const std::vector<std::pair<int, uint32_t>> expected = {{0, 64}, {1, 64}, {2, 64}, {3, 64}, {4, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(expected, members);
    // Groups: the four west lasers, the two east lasers; the scorcher is alone.
    ASSERT_EQ(2u, area->GetGroups().size());
    EXPECT_EQ(4u, area->GetGroups()[0].members.size());
    EXPECT_EQ(2u, area->GetGroups()[1].members.size());
}

TEST_F(EndlessTest, SetUpReadsTheLevelParametersAndMakesTheGameTriggers)
{
    auto* params =
        dynamic_cast<VKTLevelParamsEntity*>(gEntityManager.CreateEntityInGame("iPHONE/GAMEPLAY/LevelParams", nullptr));
    ASSERT_NE(nullptr, params);
    params->countResources = 777;
    params->countRepair = 3;
    params->countAirstrike = 0;
    params->timeLimit = 90.0f;
    const struct {
        const char* templatePath;
        const char* name;
        Vector position;
    } placed[] = {
        {"iPHONE/GAMEPLAY/TRIGGERS/DropTrigger", "Drops", Vector(0, 0, -60, 1)},
        {"iPHONE/GAMEPLAY/MARKERS/HEAL_HERO", "Hero", Vector(2, 0, -61, 1)},
        {"iPHONE/GAMEPLAY/TRIGGERS/DropTrigger", "EmptyDrops", Vector(0, 0, -90, 1)},
        {"iPHONE/GAMEPLAY/TRIGGERS/SequenceTrigger", "Ambush", Vector(30, 0, -60, 1)},
        {"iPHONE/GAMEPLAY/TRIGGERS/EndLevelTrigger", "NotInArenas", Vector(-30, 0, -60, 1)},
    };
    std::vector<SafePointer<Entity>> entities;
    for (const auto& p : placed) {
        Entity* entity = gEntityManager.CreateEntityInGame(p.templatePath, nullptr);
        ASSERT_NE(nullptr, entity) << p.templatePath;
        entity->SetName(p.name);
        entity->SetGlobalPosition(p.position);
        entities.emplace_back(entity);
    }
    // The session's own, as in an arena (a firing drop trigger reaches it there).
    EndlessWaveManager* manager = manager_.release();
    gGameSession->AdoptWaveManager(manager);
    manager->Start();

    EXPECT_EQ(777u, gGameSession->GetResources());
    EXPECT_EQ(3u, gGameSession->GetAbilityCount(ABILITY_REPAIR));
    EXPECT_EQ(0u, gGameSession->GetAbilityCount(ABILITY_AIRSTRIKE));
    EXPECT_FLOAT_EQ(90.0f, gGameSession->GetLevelTimeLeft());
    // The endless HQ offers the first four unit kinds.
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        EXPECT_EQ(kind <= UNIT_TANK_A_BIG, gGameSession->IsUnitKindAvailable(kind)) << "kind " << kind;

    // Drop and sequence triggers get components; a drop trigger only around
    // something, with a pickup for each hero marker inside; no end zones.
    ASSERT_EQ(4, manager->GetTriggerCount());
    auto* drops = dynamic_cast<DropTrigger*>(entities[0]->GetDelegate());
    ASSERT_NE(nullptr, drops);
    ASSERT_EQ(1, drops->GetDrops().Count());
    EXPECT_EQ(uint32_t(ABILITY_REPAIR), drops->GetDrops()[0].type);
    EXPECT_FLOAT_EQ(2.0f, drops->GetDrops()[0].pos.x);
    EXPECT_EQ(nullptr, entities[2]->GetDelegate());
    auto* ambush = dynamic_cast<SequenceTrigger*>(entities[3]->GetDelegate());
    ASSERT_NE(nullptr, ambush);
    EXPECT_EQ(nullptr, entities[4]->GetDelegate());

    // A drop trigger that fires switches every trigger off; switched on they fire again.
    host.squad = &squad;
    Unit* unit = AddUnit(UNIT_TANK_A, Vector(0, 0, -60, 1), "lead");
    ASSERT_NE(nullptr, unit);
    drops->OnEnter(unit->GetEntity());
    EXPECT_TRUE(drops->IsUsed());
    EXPECT_EQ(1, gUnitFactory->GetDropCount());
    EXPECT_FALSE(drops->IsActive());
    EXPECT_FALSE(ambush->IsActive());
    manager->SetTriggersActive(true);
    EXPECT_TRUE(drops->IsActive() && ambush->IsActive());
    EXPECT_FALSE(drops->IsUsed()) << "switched on means reset";
    EXPECT_NE(std::string::npos, log.find("endless triggers off"));
    RemoveSquadUnits();
    for (SafePointer<Entity>& entity : entities)
        if (Entity* living = entity.Get())
            gEntityManager.DestroyEntity(living);
    gEntityManager.DestroyEntity(params);
    gGameSession->AdoptWaveManager(nullptr);
}

TEST_F(EndlessTest, SeededRunSpawnsWavesOnTheirBoxesWithDropsAndIsWonAfterTheLast)
{
    manager_->Start();
    EXPECT_EQ(0u, manager_->GetWaveCounter());
    manager_->DrawNextArea();
    EXPECT_STREQ("ARENA", manager_->GetChainKey());
    manager_->StartNextWave();
    EXPECT_EQ(1u, manager_->GetWaveCounter());
    EXPECT_EQ(3, manager_->GetSpawnedCount());
    EXPECT_EQ(3, manager_->GetTowersAtStart());
    for (int i = 0; i < manager_->GetPlacementCount(); ++i) {
        const TowerPlacement& p = manager_->GetPlacement(i);
        if (p.IsFree())
            continue;
        EXPECT_LT(i, 4) << "wave 1 spawns on the INITIAL box only";
        EXPECT_EQ(1, p.lastWave);
        EXPECT_EQ(uint32_t(ABILITY_REPAIR), p.tower.Get()->GetDropType());
    }
    manager_->GetCurrentArea()->SpawnGenerators();
    EXPECT_EQ(1, EndlessWaveManager::CountLiveGenerators());
    for (int i = 0; i < 40; ++i)
        Tick();  // the towers rise; the wave runs while the generator stands
    EXPECT_FALSE(gGameSession->IsLevelFinished());

    DestroyGenerators();
    Tick();
    // Wave 1 won with every tower standing: ruthlessness 0.
    EXPECT_FLOAT_EQ(0.0f, manager_->GetRuthlessnessFactor());
    EXPECT_FALSE(gGameSession->IsLevelFinished());

    manager_->DrawNextArea();
    manager_->StartNextWave();
    EXPECT_EQ(2u, manager_->GetWaveCounter());
    EXPECT_EQ(2, manager_->GetSpawnedCount());
    EXPECT_TRUE(manager_->GetPlacement(4).tower.Get() && manager_->GetPlacement(5).tower.Get());
    EXPECT_FLOAT_EQ(0.5f, manager_->GetDropWeights(TOWER_C)[DROP_HEAL]);
    EXPECT_FLOAT_EQ(0.5f, manager_->GetDropWeights(TOWER_C)[DROP_SMOKE]);
    manager_->GetCurrentArea()->SpawnGenerators();
    for (int i = 0; i < 40; ++i)
        Tick();
    DestroyGenerators();
    Tick();
    EXPECT_TRUE(gGameSession->IsLevelFinished());
    EXPECT_EQ(std::vector<std::string>{"Win"}, host.sequences);
    EXPECT_NE(std::string::npos, log.find("endless won waves=2"));
}

// "InitialWave" 3 with two wave descriptions: the first wave started is
// wave 3, spawned from the last description (BOX_NEAR, groups), and winning
// it wins the arena, since the counter is past the descriptions.
TEST_F(EndlessTest, AWaveBeyondTheDescriptionsUsesTheLastAndWinsTheArena)
{
    std::string config = kConfig;
    const std::string initial = "\"InitialWave\": 1, \"WaveCount\"";
    config.replace(config.find(initial), initial.size(), "\"InitialWave\": 3, \"WaveCount\"");
    config_ = gameplaytest::Cook<Endless1Config>(config.c_str());
    manager_ = std::make_unique<EndlessWaveManager>(config_.get());
    manager_->Start();
    EXPECT_EQ(2u, manager_->GetWaveCounter());
    manager_->DrawNextArea();
    manager_->StartNextWave();
    EXPECT_EQ(3u, manager_->GetWaveCounter());
    EXPECT_EQ(2, manager_->GetSpawnedCount());
    EXPECT_TRUE(manager_->GetPlacement(4).tower.Get() && manager_->GetPlacement(5).tower.Get())
        << "the last description spawns on the NEAR box";
    EXPECT_FLOAT_EQ(0.5f, manager_->GetDropWeights(TOWER_C)[DROP_SMOKE]) << "the last drop definition applies";
    manager_->GetCurrentArea()->SpawnGenerators();
    for (int i = 0; i < 40; ++i)
        Tick();
    EXPECT_FALSE(gGameSession->IsLevelFinished());
    DestroyGenerators();
    Tick();
    EXPECT_TRUE(gGameSession->IsLevelFinished());
    EXPECT_EQ(std::vector<std::string>{"Win"}, host.sequences);
    EXPECT_NE(std::string::npos, log.find("endless won waves=3"));
}

// The group method draws its groups and members from the engine's
// generator: with the same state the same placements get towers whatever
// the C library's rand() would say, and other states pick others. Wave 1
// here clears its box and spawns two lasers in groups of at most one.
TEST_F(EndlessTest, GroupPicksFollowTheEnginesGenerator)
{
    std::string config = kConfig;
    const auto replace = [&config](const std::string& from, const std::string& to) {
        ASSERT_NE(std::string::npos, config.find(from)) << from;
        config.replace(config.find(from), from.size(), to);
    };
    replace("{ \"AreaName\": \"BOX_INITIAL\",", "{ \"Clear\": true, \"AreaName\": \"BOX_INITIAL\",");
    replace("\"Spawn\": 3", "\"Spawn\": 2");
    replace("\"Method\": \"single\"", "\"Method\": \"Group\", \"GroupMinSize\": 1, \"GroupMaxSize\": 1");
    config_ = gameplaytest::Cook<Endless1Config>(config.c_str());
    manager_ = std::make_unique<EndlessWaveManager>(config_.get());
    manager_->Start();
    manager_->DrawNextArea();
    EndlessArea* area = manager_->FindArea("ARENA");
    ASSERT_NE(nullptr, area);
    ASSERT_FALSE(area->GetGroups().empty());

    const auto spawn = [&](uint32_t state, unsigned librarySeed) {
        gRandomGenerator.SetState(state);
        std::srand(librarySeed);
        EXPECT_EQ(2, manager_->SpawnTowers(area, 1));
        std::string taken;
        for (int i = 0; i < manager_->GetPlacementCount(); ++i)
            taken += manager_->GetPlacement(i).IsFree() ? '.' : 'T';
        return taken;
    };
    std::set<std::string> picks;
    for (uint32_t state : {1u, 7u, 12345u, 99999u, 424242u, 8675309u}) {
        const std::string first = spawn(state, 1);
        EXPECT_EQ(first, spawn(state, 77)) << "state " << state;
        picks.insert(first);
    }
    EXPECT_GT(picks.size(), 1u) << "the engine's state decides the picks";
}

TEST_F(EndlessTest, ArenaSequenceActionsDriveTheWaves)
{
    SequenceActionDrawNextGenerator draw;
    SequenceActionSpawnNextWave spawn;
    SequenceActionSpawnPendingGenerators generators;
    SequenceActionCameraGoToNextGenerator camera;
    // Without a wave manager (a campaign level) they do nothing.
    draw.OnBegin(nullptr, false);
    spawn.OnBegin(nullptr, false);
    generators.OnBegin(nullptr, false);
    camera.OnBegin(nullptr, false);
    EXPECT_EQ(nullptr, GetEndlessWaveManager());

    EndlessWaveManager* manager = manager_.release();
    gGameSession->AdoptWaveManager(manager);
    ASSERT_EQ(manager, GetEndlessWaveManager());
    manager->Start();
    draw.OnBegin(nullptr, false);
    EXPECT_STREQ("ARENA", manager->GetChainKey());
    spawn.OnBegin(nullptr, false);
    EXPECT_EQ(1u, manager->GetWaveCounter());
    ASSERT_NE(nullptr, manager->GetCurrentArea());
    generators.OnBegin(nullptr, false);
    EXPECT_EQ(1, EndlessWaveManager::CountLiveGenerators());
    EXPECT_EQ(1, host.shakes) << "the generators shake the ground as they rise";
    camera.OnBegin(nullptr, true);
    gGameSession->AdoptWaveManager(nullptr);
}

TEST_F(EndlessTest, WaveIsLostWhenTheTimeRunsOutWhileAGeneratorStands)
{
    StartFirstWaveWithItsGenerator();
    gGameSession->SetTimeLimit(0.5f);
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_TRUE(gGameSession->IsLevelFinished());
    EXPECT_EQ(std::vector<std::string>{"Lost"}, host.sequences);
}

TEST_F(EndlessTest, StartPutsTheSquadBackAtTheStartFlagEveryTime)
{
    Entity* start = gEntityManager.CreateEntityInGame("Graph/GraphNode", nullptr);
    ASSERT_NE(nullptr, start);
    start->SetName("START_NODE");
    start->SetGlobalPosition(Vector(5, 0, -40, 1));
    manager_->Start();
    manager_->Start();
    ASSERT_EQ(2u, host.squadStarts.size());
    for (const Vector& at : host.squadStarts) {
        EXPECT_FLOAT_EQ(5.0f, at.x);
        EXPECT_FLOAT_EQ(-40.0f, at.z);
    }
}

TEST_F(EndlessTest, WaveIsLostWhenTheSquadHasNoUnitsLeftWhileAGeneratorStands)
{
    host.squad = &squad;
    squad.units.push_back(PlaceUnit(UNIT_TANK_A, Vector(0, 0, -200, 1), 1.0f, "Tank"));
    StartFirstWaveWithItsGenerator();
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_FALSE(gGameSession->IsLevelFinished());
    squad.units.clear();
    Tick();
    EXPECT_TRUE(gGameSession->IsLevelFinished());
    EXPECT_EQ(std::vector<std::string>{"Lost"}, host.sequences);
}

TEST_F(EndlessTest, WithoutAnAreaNothingSpawnsAndRuthlessnessStaysDefined)
{
    manager_->Start();
    manager_->StartNextWave();  // no area drawn
    EXPECT_EQ(0, LiveTowers());
    EXPECT_EQ(0u, manager_->GetWaveCounter());
    EXPECT_FALSE(std::isnan(manager_->GetRuthlessnessFactor()));
    EXPECT_FLOAT_EQ(0.0f, manager_->GetRuthlessnessFactor());
}

// The same arena with the area "CT0", whose core is its generator walls.
class EndlessWallsTest : public EndlessTest {
protected:
    const char* AreaName() const override { return "CT0"; }
};

TEST_F(EndlessWallsTest, GeneratorWallsRiseWithTheWaveAndSinkWhenItIsWon)
{
    using Walls = SequenceActionPresentGeneratorWalls;
    std::unique_ptr<SequenceAction> rise(
        sequencetest::MakeAction("SequenceActionPresentGeneratorWalls", {{"Visible", "1"}, {"Time", "2"}}));
    std::unique_ptr<SequenceAction> sink(
        sequencetest::MakeAction("SequenceActionPresentGeneratorWalls", {{"Visible", "0"}, {"Time", "2"}}));
    ASSERT_TRUE(rise && sink);
    EXPECT_FALSE(rise->IsSkippable() || rise->CanSaveGame());
    // Without a wave manager there are no walls: finished at the first tick.
    rise->OnBegin(nullptr, false);
    EXPECT_EQ(SEQUENCEACTION_FINISHED, rise->OnTick(nullptr, 0.0f, 0.0f, false));

    MeshEntity* walls = PlaceMesh("Endless/GeneratorWalls", "generator_maly_sciany-1_000", Vector(0, 3, 60, 1));
    ASSERT_NE(nullptr, walls);
    EndlessWaveManager* manager = manager_.release();
    gGameSession->AdoptWaveManager(manager);
    manager->Start();
    EXPECT_TRUE(walls->IsHidden()) << "the core waits below";
    EXPECT_EQ(nullptr, manager->GetCurrentGeneratorEntity()) << "no area drawn yet";
    manager->DrawNextArea();
    ASSERT_EQ(walls, manager->GetCurrentGeneratorEntity());
    manager->StartNextWave();
    manager->GetCurrentArea()->SpawnGenerators();
    for (int i = 0; i < 40; ++i) {
        Step();  // the generators rise
        manager->Update();
    }

    // (progress, height, scale, still running) of each direction.
    const struct {
        SequenceAction* action;
        float progress;
        float height;
        float scale;
        int result;
    } steps[] = {
        {rise.get(), 0.0f, 3.0f - Walls::kTravel, 0.4f, SEQUENCEACTION_RUNNING},
        {rise.get(), 0.5f, 3.0f - Walls::kTravel / 2, 0.7f, SEQUENCEACTION_RUNNING},
        {rise.get(), 1.0f, 3.0f, 1.0f, SEQUENCEACTION_FINISHED},
        {sink.get(), 0.5f, 3.0f - Walls::kTravel / 2, 0.7f, SEQUENCEACTION_RUNNING},
        {sink.get(), 1.0f, 3.0f - Walls::kTravel, 0.4f, SEQUENCEACTION_FINISHED},
    };
    rise->OnBegin(nullptr, false);
    EXPECT_FALSE(walls->IsHidden());
    EXPECT_NEAR(0.4f, walls->GetGlobalScale().x, 1e-5f);
    EXPECT_NE(std::string::npos, log.find("walls generator_maly_sciany-1_000 rise"));
    for (const auto& step : steps) {
        if (step.action == sink.get() && step.progress == 0.5f) {
            // The wave is won: its area is done with, but its walls still sink.
            DestroyGenerators();
            Step();
            manager->Update();
            EXPECT_EQ(nullptr, manager->GetCurrentArea());
            EXPECT_EQ(walls, manager->GetCurrentGeneratorEntity());
            const int shakesBefore = host.shakes;
            step.action->OnBegin(nullptr, false);
            EXPECT_EQ(shakesBefore + 1, host.shakes) << "sinking walls shake the ground";
            EXPECT_NE(std::string::npos, log.find("walls generator_maly_sciany-1_000 sink"));
        }
        EXPECT_EQ(step.result, step.action->OnTick(nullptr, 0.0f, step.progress, false)) << step.progress;
        EXPECT_NEAR(step.height, walls->GetGlobalPosition().y, 1e-4f) << step.progress;
        EXPECT_NEAR(step.scale, walls->GetGlobalScale().x, 1e-5f) << step.progress;
    }
    EXPECT_TRUE(walls->IsHidden()) << "sunk walls hide";
    gGameSession->AdoptWaveManager(nullptr);
}

}  // namespace
