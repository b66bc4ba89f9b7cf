// The campaign level's rules on the cooked demo templates: a scene built of
// the game's markers, level parameters, start flags and triggers; the
// mission started on it with a squad and a transporter of the test's own;
// won when the objectives are done, lost in each of its ways; a level set
// up only on data it can use (an arena without its endless file is not);
// the distinctions' ruthlessness; the checkpoint block; the sequences'
// tower actions on the mission's towers.

#include "../gameplay/BattleTestSupport.h"
#include "../gameplay/GameplayTestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"

#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererEntity.h"
#include "game/gameplay/Boss.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/GameTriggers.h"
#include "game/mission/MissionSquad.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/sequences/MissionActionHost.h"

#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/MemoryStreams.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/GraphTemplate.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace battletest;

namespace {

// Stands in for the squad and records what the mission asks of it. The test sets its fields
// directly to play out deaths and empty squads. It stays copyable on purpose: ClearScene wipes it
// by assigning a fresh one.
class TestSquad : public MissionSquad {
public:
    std::vector<int> kinds;
    // Reset leaves this flag and deathFatal alone, so a value set by a case survives a mission
    // start; only ClearScene puts both back to false.
    bool vipDead = false;
    bool deathFatal = false;
    int resets = 0;
    Vector start;
    int aimResets = 0;

    void Reset() override
    {
        ++resets;
        kinds.clear();
    }
    void StartOnPath(const Vector& position) override { start = position; }
    // Accepts whatever kind it is given, so kinds holds exactly what the mission asked for, in
    // order. A name that is not a unit must be dropped by the mission before it gets here.
    bool AddUnit(int kind, int) override
    {
        kinds.push_back(kind);
        return true;
    }
    void ResetUnitAim() override { ++aimResets; }
    int GetUnitCount() const override { return int(kinds.size()); }
    // The index is not checked, so callers must keep it within 0 to GetUnitCount() - 1.
    int GetUnitKind(int index) const override { return kinds[size_t(index)]; }
    bool IsVipDead() const override { return vipDead; }
    bool IsUnitDeathFatal() const override { return deathFatal; }
    bool BuyUnit(int) override { return false; }
    bool SellUnit(int) override { return false; }
    bool UpgradeUnit(int) override { return false; }
};

// A transporter that never moves by itself: the test decides when it has arrived, where it is and
// how many escort objects are still ahead of it. Update only counts its calls, and that count is
// also the whole of its saved state.
class TestTransporter : public MissionTransporter {
public:
    bool arrived = false;
    int steps = 0;
    bool placed = false;
    std::vector<std::string> escorts;
    int activeEscorts = 0;
    Vector position = Vector(0, 0, 0, 1);
    // Clears arrived, so a test has to set that flag after the mission has started, or a reset
    // onto the path would take it back.
    void ResetOnPath() override { arrived = false; }
    void Update() override { ++steps; }
    bool HasArrived() const override { return arrived; }
    // The result says whether there is a position at all. It stays false until the test sets
    // placed, which is how the case of a transporter without a position is made.
    bool GetPosition(Vector& out) const override
    {
        out = position;
        return placed;
    }
    bool AttachEscortObject(const Entity* object) override
    {
        escorts.push_back(object->GetName());
        return true;
    }
    int CountActiveEscortObjects() const override { return activeEscorts; }
    void DeleteEntity() override {}
    // Writes four bytes, the step count, and ReadState reads the same four back. The two must
    // change together or a checkpoint with a transporter in it would be misread.
    bool WriteState(FileWriter& out) const override { return out.WriteValue(uint32_t(steps)); }
    bool ReadState(FileReader& in) override
    {
        uint32_t value = 0;
        const bool ok = in.ReadValue(value);
        steps = int(value);
        return ok;
    }
};

// The mission's view of the game, reduced to counters and records. The squad pointer must be set
// before the mission starts, which Start() does.
class TestMissionHost : public MissionHost {
public:
    TestSquad* squad = nullptr;
    // Points at the newest transporter without owning it. It is only good while that transporter's
    // mission lives, so ClearScene sets it back to null.
    TestTransporter* lastTransporter = nullptr;
    int won = 0;
    int lost = 0;
    MissionSquad* GetMissionSquad() override { return squad; }
    // Each call makes a new object and remembers it. The host never deletes one, so ownership
    // passes to the caller.
    MissionTransporter* CreateTransporter(Entity*) override { return lastTransporter = new TestTransporter; }
    void RefreshRoute() override {}
    void OnMissionWon() override { ++won; }
    void OnMissionLost() override { ++lost; }
    bool ShowTriggerText(const char*, bool, float, bool) override { return false; }
    bool SaveCheckpoint(int) override { return false; }
    // A start without help is recorded as "-", so it can be told apart from a start that was never
    // reported, which leaves no entry.
    void OnMissionStarted(const char* help) override { started.push_back(help ? help : "-"); }

    std::vector<std::string> started;
};

// Fixture for the cases on a built scene. A test places level parameters and markers first, then
// calls Start(), then steps the game. Anything the mission gathers from the scene has to be placed
// before Start(); table tests call ClearScene() between their rows.
class MissionTest : public BattleFixture {
protected:
    // The scene is cleared before the base fixture is torn down, because ClearScene works through
    // the session, the unit factory and the entity manager.
    void TearDown() override
    {
        ClearScene();
        BattleFixture::TearDown();
    }
    // The mission, the scene's entities and the factory's towers go; the
    // session and the test's squad start afresh (the next case of a table).
    void ClearScene()
    {
        // The mission goes first, so that none is left watching the towers and entities removed in
        // the steps below.
        if (gGameSession)
            gGameSession->AdoptMission(nullptr);
        if (gUnitFactory)
            gUnitFactory->Reset(false);
        // The safe pointers yield null for an entity that has already gone during the test, so
        // nothing is destroyed twice.
        for (SafePointer<Entity>& entity : scene_)
            if (Entity* living = entity.Get())
                gEntityManager.DestroyEntity(living);
        scene_.clear();
        if (gGameSession) {
            gGameSession->ResetForLevel();
            gGameSession->SetGameActive(true);
        }
        // A new squad clears the flags and counters that Reset would keep. The host's list of
        // started missions is not cleared here; a test that reads it empties it itself.
        missionSquad = TestSquad();
        missionHost.won = missionHost.lost = 0;
        missionHost.lastTransporter = nullptr;
    }

    // Creates an entity from a cooked template, names it and remembers it for ClearScene. A
    // missing template is reported with EXPECT and returned as null, since the fatal ASSERT macros
    // cannot be used in a function that returns a value. Callers that need the entity check it
    // themselves.
    Entity* Place(const char* templateName, const char* name, const Vector& position)
    {
        Entity* entity = gEntityManager.CreateEntityInGame(templateName, nullptr);
        EXPECT_NE(entity, nullptr) << templateName;
        if (!entity)
            return nullptr;
        entity->SetName(name);
        entity->SetGlobalPosition(position);
        scene_.push_back(SafePointer<Entity>(entity));
        return entity;
    }
    // With a null queue the template's own unit settings stay as they are. The entity is returned
    // so that a case can still change limits or flags before the mission reads them in Start().
    VKTLevelParamsEntity* PlaceLevelParams(const char* unitsQue)
    {
        auto* params =
            dynamic_cast<VKTLevelParamsEntity*>(Place("iPHONE/GAMEPLAY/LevelParams", "Params", Vector(0, 0, 0, 1)));
        if (params && unitsQue) {
            params->isUnitsSetBeforeStart = true;
            params->unitsQue.Set(unitsQue);
        }
        return params;
    }
    // The type completes the template's name, so "TOWER_C" gives TowerMarker_TOWER_C. Membership
    // of the "OBJECTIVE" set is what makes the tower one that must fall; a marker without it still
    // raises a tower, but the level can be won with that tower standing.
    Entity* PlaceTowerMarker(const char* type, const char* name, const Vector& position, bool objective)
    {
        const std::string templateName = std::string("iPHONE/GAMEPLAY/MARKERS/TowerMarker_") + type;
        Entity* marker = Place(templateName.c_str(), name, position);
        if (marker && objective)
            marker->AddToSet("OBJECTIVE", true);
        return marker;
    }
    // The order matters: the host needs its squad before the mission starts, and the session
    // adopts the mission before StartMission runs. The returned pointer must not be used after
    // ClearScene() or another Start(), which put something else in the session's place for it.
    SinglePlayerMission* Start()
    {
        missionHost.squad = &missionSquad;
        auto* mission = new SinglePlayerMission(&missionHost);
        gGameSession->AdoptMission(mission);
        mission->StartMission();
        return mission;
    }
    // The objective tower of that name falls to scripted damage.
    void Destroy(const char* name)
    {
        // Finds only a tower that has been raised, so tests step the game about 90 times first. A
        // failed ASSERT here leaves this helper, not the test that called it.
        Tower* tower = gUnitFactory->FindTower(NameString(name));
        ASSERT_TRUE(tower && tower->GetEntity()) << name;
        // The damage is far beyond a tower's hit points, so one call is enough. The mission takes
        // notice of the fall in a later step, which is why callers step before they look at it.
        tower->ChangeHP(-100000.0f, 1.0f, 0.0f, false, true, nullptr, false, false);
    }

    TestSquad missionSquad;
    TestMissionHost missionHost;

private:
    std::vector<SafePointer<Entity>> scene_;
};

// Counts the level objects the session asks the game for.
class LevelObjectsHost : public RecordingHost {
public:
    int missions = 0;
    int managers = 0;
    // Returning null counts the request but gives the session no mission to run, so the same
    // session can be set up again for the next row.
    BattleMission* CreateMission(Entity*) override
    {
        ++missions;
        return nullptr;
    }
    BattleWaveManager* CreateWaveManager(Entity*) override
    {
        ++managers;
        return nullptr;
    }
};

TEST_F(MissionTest, ALevelIsSetUpOnlyOnDataItCanUse)
{
    LevelObjectsHost levels;
    levels.squad = &squad;
    SetBattleHost(&levels);
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", TESSARY_DATA_DIR "/Scenes"));
    VKTLevelParamsEntity* params = PlaceLevelParams(nullptr);
    ASSERT_NE(params, nullptr);
    // The scene file name is global state that the loop overwrites. It is copied here, with null
    // taken as empty, and put back at the end.
    const std::string scene = gEntityManager.GetSceneFileName() ? gEntityManager.GetSceneFileName() : "";
    struct Case {
        const char* scene;
        bool endless;
        int missions;
        int managers;
    };
    const Case cases[] = {
        {"DemoMission", false, 1, 0},
        {"DemoArena", true, 0, 1},
        // Without its endless file an arena is not made: it could only be won with no wave.
        {"NoSuchArena", true, 0, 0},
    };
    // One parameters entity serves all rows; its endless flag and the scene's name are all that
    // change. A normal level must ask for one mission and no wave manager, an arena for the
    // reverse, and the arena without data for neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        levels.missions = levels.managers = 0;
        params->isEndless = c.endless;
        gEntityManager.SetSceneFileName(c.scene);
        gGameSession->SetupScene();
        EXPECT_EQ(levels.missions, c.missions);
        EXPECT_EQ(levels.managers, c.managers);
    }
    EXPECT_TRUE(
        console.Contains("GameSession: endless level NoSuchArena cannot start without its endless configuration"));
    gEntityManager.SetSceneFileName(scene.c_str());
    // The counting host is a local variable, so the fixture's own host must be back in place
    // before this function returns.
    SetBattleHost(&host);
}

TEST_F(MissionTest, WonOnceTheObjectiveTowersFallAndTheTransporterHasArrived)
{
    PlaceLevelParams("TANK_A,SOLDIERS,,NOT_A_UNIT,FLAMER");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    PlaceTowerMarker("TOWER_C", "Guard", Vector(-20, 0, 0, 1), false);
    Place("Graph/GraphNode", "START_NODE", Vector(0, 0, -30, 1));
    // This node is what gives the level a transporter, and with it the transporter bit in the
    // objectives. A level without the node has none, as the escort test shows.
    Place("Graph/GraphNode", "GRAPH_START", Vector(5, 0, -30, 1));
    SinglePlayerMission* mission = Start();

    EXPECT_EQ(mission->GetMissionObjective(), uint32_t(OBJECTIVE_TOWERS | OBJECTIVE_TRANSPORTER));
    // Two towers are placed, but the guard is not in the "OBJECTIVE" set and is not counted.
    EXPECT_EQ(mission->GetObjectiveTowersCount(), 1u);
    // The named units in order; the empty and the unknown names are skipped.
    EXPECT_EQ(missionSquad.kinds, (std::vector<int>{UNIT_TANK_A, UNIT_SOLDIERS, UNIT_FLAMER}));
    EXPECT_NEAR(missionSquad.start.z, -30.0f, 1e-4f);
    // Level parameters that do not offer the supply truck or the flamer keep them off.
    EXPECT_FALSE(gGameSession->IsUnitKindAvailable(UNIT_SUPPLY));
    // The flamer has just joined the squad from the queue and still counts as unavailable: the
    // starting queue and the kinds on offer are separate settings.
    EXPECT_FALSE(gGameSession->IsUnitKindAvailable(UNIT_FLAMER));

    // The towers rise out of the ground first.
    Steps(90);
    ASSERT_NE(gUnitFactory->FindTower(NameString("Objective")), nullptr);
    Destroy("Objective");
    Steps(2);
    // The tower bit is cleared as soon as the one objective tower is down, which leaves only the
    // transporter's bit.
    EXPECT_EQ(mission->GetMissionObjective(), uint32_t(OBJECTIVE_TRANSPORTER));
    EXPECT_EQ(mission->GetResult(), MISSION_RUNNING) << "the transporter is still on its way";
    // The guard counts here although it is no objective: one of two towers has fallen, 1 / 2 =
    // 0.5.
    EXPECT_FLOAT_EQ(mission->GetRuthlessness(), 0.5f);

    ASSERT_NE(missionHost.lastTransporter, nullptr);
    missionHost.lastTransporter->arrived = true;
    Step();
    EXPECT_EQ(mission->GetResult(), MISSION_WON);
    EXPECT_EQ(missionHost.won, 1);
    EXPECT_EQ(missionHost.lost, 0);
    EXPECT_TRUE(gGameSession->IsLevelFinished());
    EXPECT_EQ(missionSquad.aimResets, 1);
    // A finished level is not judged again.
    missionSquad.kinds.clear();
    // An empty squad loses a running level, so these steps would report a loss if the won level
    // were still being judged.
    Steps(2);
    EXPECT_EQ(missionHost.lost, 0);
}

TEST_F(MissionTest, LostInEachOfItsWays)
{
    const struct Case {
        const char* what;
        const char* squad;
        // A negative limit means the level has no time limit.
        float timeLimit;
        bool vipDead, deathFatal, emptySquad;
        MissionResult expected;
    } cases[] = {
        {"a squad still standing", "TANK_A", -1.0f, false, false, false, MISSION_RUNNING},
        {"the squad has no unit", "TANK_A", -1.0f, false, false, true, MISSION_LOST},
        {"the VIP died", "VIP,TANK_A", -1.0f, true, false, false, MISSION_LOST},
        {"a unit died while deaths are fatal", "TANK_A", -1.0f, false, true, false, MISSION_LOST},
        {"the time ran out", "TANK_A", 0.2f, false, false, false, MISSION_LOST},
    };
    for (const Case& c : cases) {
        VKTLevelParamsEntity* params = PlaceLevelParams(c.squad);
        ASSERT_NE(params, nullptr);
        params->timeLimit = c.timeLimit;
        // This tower is never destroyed, so no row can end in a win and each loss comes from the
        // row's own cause.
        PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
        SinglePlayerMission* mission = Start();
        missionSquad.vipDead = c.vipDead;
        missionSquad.deathFatal = c.deathFatal;
        // The units can only be taken away after Start(), which fills the squad from the queue.
        if (c.emptySquad)
            missionSquad.kinds.clear();
        // Six steps have to outlast the limit of 0.2 in the last row; with fewer steps that level
        // could still be running.
        Steps(6);
        EXPECT_EQ(mission->GetResult(), c.expected) << c.what;
        EXPECT_EQ(missionHost.lost, c.expected == MISSION_LOST ? 1 : 0) << c.what;
        EXPECT_EQ(missionHost.won, 0) << c.what;
        ClearScene();
    }
}

// A level of the help chain brings "Help1" after three failures and "Help2"
// after six; a start counts the next failure of the play again. Campaign
// levels bring no help.
TEST_F(MissionTest, TheStartBringsTheHelpAFailedLevelEarned)
{
    // Chain 0 is the campaign and chain 1 the help chain, each with a single level numbered 1, so
    // the same level set-up can be started under either chain.
    auto list = gameplaytest::Cook<LevelsList>(R"({ "class": "LevelsList", "properties": { "LevelChains": [
        { "Levels": [ { "Scene": "A", "LevelNumber": 1 } ] },
        { "Levels": [ { "Scene": "H", "LevelNumber": 1 } ] } ] } })");
    ASSERT_TRUE(list);
    LevelsList* const before = gLevelsList;
    // The global points into a list that this test owns. The previous pointer has to be restored
    // before the list is destroyed at the end of the test.
    gLevelsList = list.get();
    // The level set up is level 1 of its chain.
    PlaceLevelParams("TANK_A");
    // The rows build on each other, because the failures add up and go to the help chain whichever
    // chain is started. The totals are 0, 3, 6 and 6: no help, "Help1", none because the campaign
    // is started, then "Help2" for the six failures without a new one.
    const struct {
        uint32_t chain;
        int failures;
        const char* started;
    } cases[] = {{1, 0, "-"}, {1, 3, "Help1"}, {0, 3, "-"}, {1, 0, "Help2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "chain " << c.chain << ", " << c.failures << " more failures");
        for (int i = 0; i < c.failures; ++i) {
            gLevelsList->AddLevelFailure(LevelsList::kHelpChain, 1);
            // Once a failure is counted, the flag stays set until the next start. The Start() in
            // each round is therefore needed for three calls to count as three failures.
            ASSERT_TRUE(LevelsList::IsLevelFailureCounted());
            Start();
            EXPECT_FALSE(LevelsList::IsLevelFailureCounted()) << "the start counts the next failure again";
        }
        // The starts made while counting failures were recorded as well, so the list is emptied to
        // leave only the start being tested.
        missionHost.started.clear();
        gGameSession->SetCurrentLevelChain(c.chain);
        Start();
        ASSERT_EQ(missionHost.started.size(), 1u);
        EXPECT_EQ(missionHost.started[0], c.started);
        // Back to the campaign, so that the next row's counting starts do not run in the help
        // chain.
        gGameSession->SetCurrentLevelChain(0);
    }
    gLevelsList = before;
}

TEST_F(MissionTest, ObjectiveBitsThatHoldALevelOpen)
{
    // The VIP bit or the time bit alone completes the level; together they hold it open.
    const struct Case {
        // No towers, end zone or transporter are placed, so the squad's VIP and the time limit are
        // the only possible sources of objective bits. A limit of 600 is too long to run out here,
        // and the question is asked straight after the start, without a step.
        const char* squad;
        float timeLimit;
        bool complete;
    } cases[] = {
        {"TANK_A", -1.0f, true},
        {"TANK_A", 600.0f, true},
        {"VIP", -1.0f, true},
        {"VIP", 600.0f, false},
    };
    for (const Case& c : cases) {
        VKTLevelParamsEntity* params = PlaceLevelParams(c.squad);
        ASSERT_NE(params, nullptr);
        params->timeLimit = c.timeLimit;
        SinglePlayerMission* mission = Start();
        EXPECT_EQ(mission->AreObjectivesComplete(), c.complete) << c.squad << " " << c.timeLimit;
        ClearScene();
    }
}

TEST_F(MissionTest, RuthlessnessWithoutCountedTowersIsZero)
{
    PlaceLevelParams("TANK_A");
    // A tower of this type is left out of the ruthlessness count even when it is an objective. It
    // is the only one in the level, so there are no towers to divide by.
    PlaceTowerMarker("TOWER_RES", "Depot", Vector(20, 0, 0, 1), true);
    SinglePlayerMission* mission = Start();
    Steps(2);
    const float ruthlessness = mission->GetRuthlessness();
    // Zero fallen out of zero counted would be NaN if it were simply divided; the mission has to
    // answer 0 instead.
    EXPECT_FALSE(std::isnan(ruthlessness));
    EXPECT_EQ(ruthlessness, 0.0f);
}

TEST_F(MissionTest, TheScenesRouteRibbonShowsTheTransportersWayAheadOfIt)
{
    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    Place("Graph/GraphNode", "START_NODE", Vector(0, 0, -30, 1));
    // The transporter's way: GRAPH_START to a flag 60 further on, one leg
    // (the road graph's class is linked in through its descriptor).
    ASSERT_NE(GraphTemplate::GetStaticClassDescriptor(), nullptr);
    Entity* road = Place("Graph/TransporterRoad", "Way", Vector(0, 0, 0, 1));
    ASSERT_NE(road, nullptr);
    // The two nodes are created as children of the road, which makes them part of its graph. The
    // road stands at the origin, so their local positions are also their positions in the scene.
    auto* start = dynamic_cast<FlagEntity*>(gEntityManager.CreateEntityInGame("Graph/GraphNode", road));
    auto* end = dynamic_cast<FlagEntity*>(gEntityManager.CreateEntityInGame("Graph/GraphNode", road));
    ASSERT_TRUE(start && end);
    start->SetName("GRAPH_START");
    start->SetLocalPosition(Vector(5, 0, -30, 1));
    end->SetLocalPosition(Vector(5, 0, 30, 1));
    start->AddConnection(end);
    // The connection is worked out again after both ends have their positions, as the leg's length
    // follows from them.
    start->RecalculateConnections();
    auto* ribbon =
        dynamic_cast<VKTPathRendererEntity*>(Place("iPHONE/GAMEPLAY/RouteRibbon", "Ribbon", Vector(0, 0, 0, 1)));
    ASSERT_NE(ribbon, nullptr);
    // The ribbon has its points as soon as the mission has started, without a step. Samples at 0,
    // 2.5 and so on up to 57.5 make 24 points, and the end at 60 is the 25th.
    Start();
    // Samples every 2.5 along the 60 of the leg, and its end.
    EXPECT_EQ(ribbon->GetPoints().Count(), 25);
    ASSERT_NE(missionHost.lastTransporter, nullptr);
    Step();
    EXPECT_EQ(ribbon->GetSquadDistance(), 0.0f) << "no position yet";

    missionHost.lastTransporter->placed = true;
    // The leg begins at z = -30, so the distance along it is z + 30: 10, 25 and 35 for the three
    // positions. The shown distance has to match at each of them.
    for (float z : {-20.0f, -5.0f, 5.0f}) {
        missionHost.lastTransporter->position = Vector(5, 0, z, 1);
        Step();
        EXPECT_NEAR(ribbon->GetSquadDistance(), z + 30.0f, 0.1f) << z;
        EXPECT_FLOAT_EQ(ribbon->GetShownDistance(), ribbon->GetSquadDistance());
    }
}

// The scene's "ESCORT" entities go to the transporter as its escort objects
// (a restore's set-up attaches them again); the transporter-safe wait holds
// its track while one is ahead of the transporter or the level has none,
// and lets it go once the transporter is past them all.
class EscortHost : public MissionActionHost {
public:
    // Does not own the mission. While it is null the host answers -1, the same as a level without
    // a transporter.
    const SinglePlayerMission* mission = nullptr;
    int GetCameraMode() const override { return 1; }
    bool IsCameraSwitching() const override { return false; }
    VKTPathV2* GetRoadPath() override { return nullptr; }
    float GetGameSpeed() const override { return 1.0f; }
    void BlinkEntity(const char*, bool, const Vector&, float) override {}
    int GetTransporterEscortState() const override { return mission ? mission->GetTransporterEscortState() : -1; }
    void SetNoUnitLostObjective() override {}
};

TEST_F(MissionTest, TheTransporterSafeWaitEndsOnlyOnceItIsPastItsEscortObjects)
{
    EscortHost escortHost;
    // The action reaches the mission through this global host. It points at a local object and is
    // set back to null at the end of the test.
    SetMissionActionHost(&escortHost);
    std::unique_ptr<SequenceAction> wait(sequencetest::MakeAction("SequenceActionWaitUntilTransportedSafe", {}));
    ASSERT_NE(wait, nullptr);
    // The wait is begun only once and then ticked across both levels, so whether it holds or ends
    // depends on the state reported at each tick.
    wait->OnBegin(nullptr, false);
    // What OnTick returns: 1 while the action keeps its track waiting, 2 once it is done.
    const int kWaiting = 1;
    const int kDone = 2;

    // A level without a transporter never lets the wait go.
    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    escortHost.mission = Start();
    EXPECT_EQ(escortHost.mission->GetTransporterEscortState(), -1);
    EXPECT_EQ(wait->OnTick(nullptr, 0.1f, 0.0f, false), kWaiting);
    ClearScene();

    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    Place("Graph/GraphNode", "GRAPH_START", Vector(5, 0, -30, 1));
    Place("Demo/Marker", "Crane", Vector(10, 0, 0, 1))->AddToSet("ESCORT", true);
    // The set is found whatever the case of its name, so "escort" counts as well. The third marker
    // stands in the same place as this one but in another set, which shows that the set decides
    // and not the position.
    Place("Demo/Marker", "Quay", Vector(10, 0, 20, 1))->AddToSet("escort", true);
    Place("Demo/Marker", "Elsewhere", Vector(10, 0, 20, 1))->AddToSet("OTHER", true);
    SinglePlayerMission* mission = Start();
    // ClearScene() has let the first mission go, so the host must be given the new one before the
    // wait is ticked again.
    escortHost.mission = mission;
    TestTransporter* transporter = missionHost.lastTransporter;
    ASSERT_NE(transporter, nullptr);
    EXPECT_EQ(transporter->escorts, (std::vector<std::string>{"Crane", "Quay"}));

    transporter->activeEscorts = 2;
    // The state has three values: -1 without a transporter, 1 while at least one escort object is
    // active, 0 when none is. Only 0 ends the wait.
    EXPECT_EQ(mission->GetTransporterEscortState(), 1);
    EXPECT_EQ(wait->OnTick(nullptr, 0.1f, 0.0f, false), kWaiting);
    transporter->activeEscorts = 1;
    EXPECT_EQ(wait->OnTick(nullptr, 0.1f, 0.0f, false), kWaiting) << "one escort object is still ahead";
    transporter->activeEscorts = 0;
    EXPECT_EQ(mission->GetTransporterEscortState(), 0);
    EXPECT_EQ(wait->OnTick(nullptr, 0.1f, 0.0f, false), kDone);

    // A restore's set-up makes the transporter again and attaches its escort
    // to the new one, once.
    missionHost.lastTransporter = nullptr;
    mission->SetUp(true);
    // The pointer was set to null just before, so a value here proves that the set-up made a new
    // transporter. Its list began empty, so finding each name once shows that nothing was attached
    // twice.
    ASSERT_NE(missionHost.lastTransporter, nullptr);
    EXPECT_EQ(missionHost.lastTransporter->escorts, (std::vector<std::string>{"Crane", "Quay"}));
    SetMissionActionHost(nullptr);
}

TEST_F(MissionTest, TriggersWithoutAComponentKeepAnEmptyBlockInTheCheckpoint)
{
    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    Place("iPHONE/GAMEPLAY/TRIGGERS/PlainTrigger", "Gate", Vector(0, 0, 10, 1));
    Place("iPHONE/GAMEPLAY/TRIGGERS/PlainTrigger", "Yard", Vector(0, 0, 40, 1));
    SinglePlayerMission* mission = Start();
    ASSERT_EQ(mission->GetTriggerCount(), 2);
    Steps(2);

    // The stream is not deleted here, so it has to belong to the writer. The bytes are copied out
    // while the writer is still alive.
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    ASSERT_TRUE(mission->WriteState(writer));
    const std::vector<uint8_t> block(stream->GetData(), stream->GetData() + stream->GetLength());
    // Two triggers with empty blocks, no transporter, one entry alive and not deferred.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The 19 bytes in order: the trigger count 2 in four bytes, low byte first; two block lengths
    // of 0 in four bytes each; one byte for no transporter; the entry count 1 in four bytes; then
    // one byte each for alive and deferred. A change in this layout shows up here before it breaks
    // a checkpoint.
    EXPECT_EQ(block, expected);

    // A second mission on the same scene, neither adopted by the session nor started. SetUp(true)
    // has to come before ReadState, because it gathers the triggers and entries that the block is
    // read into.
    SinglePlayerMission restored(&missionHost);
    restored.SetUp(true);
    FileReader reader(new MemoryInputStream(block.data(), uint32_t(block.size())));
    EXPECT_TRUE(restored.ReadState(reader));
    EXPECT_FALSE(restored.IsObjectiveDestroyed(0));
    // A block cut short is refused.
    for (size_t cut : {size_t(3), size_t(9), block.size() - 1}) {
        SinglePlayerMission damaged(&missionHost);
        damaged.SetUp(true);
        // The cuts fall in different parts of the block: 3 bytes end inside the trigger count, 9
        // inside the second trigger's length, and the last cut loses only the final deferred flag.
        // Each gets a mission of its own, so one failed read cannot affect the next.
        FileReader shortReader(new MemoryInputStream(block.data(), uint32_t(cut)));
        EXPECT_FALSE(damaged.ReadState(shortReader)) << "cut at " << cut;
    }
}

TEST_F(MissionTest, AnEndZoneHoldsTheLevelUntilTheSquadReachesIt)
{
    PlaceLevelParams("TANK_A");
    Entity* zone = Place("iPHONE/GAMEPLAY/TRIGGERS/EndLevelTrigger", "EndZone", Vector(0, 0, 80, 1));
    ASSERT_NE(zone, nullptr);
    SinglePlayerMission* mission = Start();
    // With no objective towers and no transporter, the end zone is the only thing left to hold the
    // level.
    EXPECT_EQ(mission->GetMissionObjective(), uint32_t(OBJECTIVE_END_ZONE));
    EXPECT_TRUE(gGameSession->IsEndPointAvailable());
    // The start gives the trigger entity its component as a delegate, and the component takes the
    // entity's name.
    auto* component = dynamic_cast<EndLevelTrigger*>(zone->GetDelegate());
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(component->GetName().c_str(), "EndZone");
    Steps(3);
    EXPECT_EQ(mission->GetResult(), MISSION_RUNNING);
    // The test sets the session's flag itself instead of moving a squad into the zone; the mission
    // looks at it in the next step.
    gGameSession->SetSquadInEndZone(true);
    Step();
    EXPECT_EQ(mission->GetResult(), MISSION_WON);
    EXPECT_EQ(mission->GetMissionObjective(), 0u);
}

TEST_F(MissionTest, ARayBossHoldsTheLevelWhileItsTowersStandAndTheEndZoneKeepsItsMeaning)
{
    const struct Case {
        int bossTowers;
        bool zoneFirst;  // the squad reaches the end zone before the towers fall
        const char* what;
    } cases[] = {
        {2, true, "the end zone reached, the boss still holds the level"},
        {2, false, "the boss towers down, the end zone still holds the level"},
        {0, true, "a level without boss towers is not held by its boss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceLevelParams("TANK_A");
        ASSERT_NE(Place("iPHONE/GAMEPLAY/TRIGGERS/EndLevelTrigger", "EndZone", Vector(0, 0, 80, 1)), nullptr);
        // The pods stand at x = -20 and x = 20 and are not objectives, so nothing but the boss can
        // make them hold the level.
        for (int i = 0; i < c.bossTowers; ++i)
            PlaceTowerMarker("TOWER_LASER_BOSS", i ? "PodB" : "PodA", Vector(40.0f * float(i) - 20.0f, 0, 40, 1),
                             false);
        SinglePlayerMission* mission = Start();
        Steps(90);  // the towers rise
        ASSERT_EQ(Boss::CountStandingBossTowers(), c.bossTowers);
        auto* boss = new Boss(Vector(0, 0, 60, 1));
        gUnitFactory->SetBoss(boss);
        // Called only once the pods are up, as the hold depends on boss towers that are standing.
        // With none of them the call leaves the level free.
        boss->HoldLevel();
        EXPECT_EQ(mission->IsHeldByBoss(), c.bossTowers > 0);
        // The boss's hold is kept apart from the objective bits: the end zone's bit is still set
        // while the boss holds the level.
        EXPECT_EQ(mission->GetMissionObjective() & OBJECTIVE_END_ZONE, uint32_t(OBJECTIVE_END_ZONE));

        // Ends with a step so that the mission sees the towers gone. Without boss towers it is
        // just that step.
        auto destroyTowers = [&] {
            for (int i = 0; i < c.bossTowers; ++i)
                Destroy(i ? "PodB" : "PodA");
            Step();
        };
        if (c.zoneFirst)
            gGameSession->SetSquadInEndZone(true);
        else
            destroyTowers();
        Step();
        // Only one of the two conditions is met so far. The level must still be running if there
        // were boss towers, while the row without them is already won by the end zone alone.
        EXPECT_EQ(mission->GetResult(), c.bossTowers > 0 ? MISSION_RUNNING : MISSION_WON);
        if (c.zoneFirst)
            destroyTowers();
        else
            gGameSession->SetSquadInEndZone(true);
        Step();
        EXPECT_EQ(mission->GetResult(), MISSION_WON);
        EXPECT_FALSE(mission->IsHeldByBoss());
        gGameSession->SetSquadInEndZone(false);
        ClearScene();
    }
    // The log has gathered lines from all rows, so this checks that the hold and its release were
    // each reported at least once.
    EXPECT_NE(log.find("boss holds the level"), std::string::npos) << log;
    EXPECT_NE(log.find("boss lets the level go"), std::string::npos) << log;
}

TEST_F(MissionTest, ATriggerIsSwitchedByItsNameInAnyCase)
{
    PlaceLevelParams("TANK_A");
    Entity* zone = Place("iPHONE/GAMEPLAY/TRIGGERS/EndLevelTrigger", "EndZone", Vector(0, 0, 80, 1));
    ASSERT_NE(zone, nullptr);
    SinglePlayerMission* mission = Start();
    auto* component = dynamic_cast<TriggerParentClass*>(zone->GetDelegate());
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(mission->SetTriggerActive("endzone", false, false));
    EXPECT_FALSE(component->IsActive());
    EXPECT_TRUE(mission->SetTriggerActive("ENDZONE", true, false));
    EXPECT_TRUE(component->IsActive());
    // An unknown name returns false and is reported on the console, and the trigger that does
    // exist keeps its state.
    EXPECT_FALSE(mission->SetTriggerActive("Gate", false, false));
    EXPECT_TRUE(console.Contains("Unable to find trigger Gate!"));
    EXPECT_TRUE(component->IsActive());
}

// The towers a resurrection could raise again: the fallen ones within the
// radius on the ground, whatever their height.
TEST_F(MissionTest, TheFallenObjectivesWithinARadius)
{
    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Near", Vector(20, 0, 0, 1), true);
    PlaceTowerMarker("TOWER_C", "Standing", Vector(0, 0, 20, 1), true);
    PlaceTowerMarker("TOWER_C", "Far", Vector(90, 0, 0, 1), true);
    SinglePlayerMission* mission = Start();
    Steps(90);
    Destroy("Near");
    Destroy("Far");
    Steps(2);
    DynArray<TowerSpawnRecord> found;
    // The centre is 50 above the ground. Measured in space, "Near" would be about 54 away (20
    // across, 50 up) and outside the radius of 40; on the ground it is 20 away and is found.
    mission->GetDestroyedObjectivesInRadius(Vector(0, 50, 0, 1), 40.0f, found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_STREQ(found[0].name.c_str(), "Near");
    found.Clear();
    // "Far" at 90 now lies inside the radius too. "Standing" is only 20 away but has not fallen,
    // so the count is 2 and not 3.
    mission->GetDestroyedObjectivesInRadius(Vector(0, 0, 0, 1), 100.0f, found);
    EXPECT_EQ(found.Count(), 2) << "the standing tower is not among them";
}

TEST_F(MissionTest, TriggerComponentsComeBackFromTheCheckpoint)
{
    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    Entity* crate = Place("iPHONE/GAMEPLAY/MARKERS/PickupMarker_REPAIR", "Crate", Vector(-40, 0, 30, 1));
    Entity* drops = Place("iPHONE/GAMEPLAY/TRIGGERS/DropTrigger", "Drops", Vector(0, 0, 30, 1));
    Place("iPHONE/GAMEPLAY/TRIGGERS/DropTrigger", "Ungrouped", Vector(0, 0, 60, 1));
    Place("iPHONE/GAMEPLAY/TRIGGERS/PlainTrigger", "Plain", Vector(0, 0, 90, 1));
    ASSERT_TRUE(crate && drops);
    crate->AddToSet("CRATES", true);
    // The shared set is the link: the trigger takes the pickups of its own set as its drops.
    // "Ungrouped" has no set, hence the console message after the start.
    drops->AddToSet("CRATES", true);
    SinglePlayerMission* mission = Start();
    EXPECT_TRUE(console.Contains("Missing Group Name for Drop Trigger Ungrouped!"));
    auto* component = dynamic_cast<DropTrigger*>(drops->GetDelegate());
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->GetDrops().Count(), 1) << "the pickup of its set";
    EXPECT_FLOAT_EQ(component->GetDrops()[0].pos.x, -40.0f);
    // Switched off before saving, so that the restored state differs from a freshly made trigger
    // and the later check proves it was read from the block.
    component->SetActive(false, false);

    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    ASSERT_TRUE(mission->WriteState(writer));
    const std::vector<uint8_t> block(stream->GetData(), stream->GetData() + stream->GetLength());

    SinglePlayerMission restored(&missionHost);
    restored.SetUp(true);
    // The component fetched earlier is gone from here on and its pointer must not be used.
    // ReadState makes a new one, which is why the delegate is fetched again below.
    EXPECT_EQ(drops->GetDelegate(), nullptr) << "a restore drops the components first";
    FileReader reader(new MemoryInputStream(block.data(), uint32_t(block.size())));
    ASSERT_TRUE(restored.ReadState(reader));
    auto* read = dynamic_cast<DropTrigger*>(drops->GetDelegate());
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->IsActive());
    ASSERT_EQ(read->GetDrops().Count(), 1);
    EXPECT_FLOAT_EQ(read->GetDrops()[0].pos.x, -40.0f);
    EXPECT_STREQ(read->GetName().c_str(), "Drops");

    // A block cut inside a component's changes nothing.
    SinglePlayerMission damaged(&missionHost);
    damaged.SetUp(true);
    // After the four-byte trigger count and a four-byte block length, twelve bytes leave only four
    // of the first component's own data.
    FileReader shortReader(new MemoryInputStream(block.data(), 12));
    EXPECT_FALSE(damaged.ReadState(shortReader));
    EXPECT_EQ(drops->GetDelegate(), nullptr);
}

TEST_F(MissionTest, DeferredTowersRiseWhenTheirSetIsCalled)
{
    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    Entity* ambush = PlaceTowerMarker("TOWER_A", "Ambush", Vector(-20, 0, 30, 1), false);
    ASSERT_NE(ambush, nullptr);
    // Being in this set is what defers the tower: it does not rise with the level but waits until
    // the set is called.
    ambush->AddToSet("AMBUSH", true);
    SinglePlayerMission* mission = Start();
    Steps(90);
    const char* const ambushSet[] = {"AMBUSH"};
    EXPECT_EQ(gUnitFactory->FindTower(NameString("Ambush")), nullptr) << "a deferred tower waits for its set";
    // Entries are numbered in the order they were placed, so 1 is the ambush. A tower that has not
    // risen yet does not count as destroyed.
    EXPECT_FALSE(mission->IsObjectiveDestroyed(1));
    // The third argument picks standing towers (true) or fallen ones (false), and the fourth is
    // the number asked for. A deferred tower is not standing, so the set does not reach 1 yet.
    EXPECT_FALSE(mission->CountObjectivesInSets(ambushSet, 1, true, 1, false));
    EXPECT_TRUE(mission->CountObjectivesInSets(nullptr, 0, true, 1, true)) << "the objective stands";
    EXPECT_FLOAT_EQ(mission->GetRuthlessness(), 0.0f);

    EXPECT_EQ(mission->SpawnDeferredObjectives("NO_SUCH_SET", 0.0f), 0);
    // The result is the number of towers this call raised, so an unknown set and a set already
    // raised both give 0.
    EXPECT_EQ(mission->SpawnDeferredObjectives("AMBUSH", 0.0f), 1);
    EXPECT_EQ(mission->SpawnDeferredObjectives("AMBUSH", 0.0f), 0) << "a risen tower does not rise twice";
    Steps(90);
    EXPECT_NE(gUnitFactory->FindTower(NameString("Ambush")), nullptr);
    EXPECT_TRUE(mission->CountObjectivesInSets(ambushSet, 1, true, 1, false));
    EXPECT_TRUE(mission->CountObjectivesInSets(nullptr, 0, true, 2, true));
    Destroy("Ambush");
    Steps(2);
    EXPECT_TRUE(mission->IsObjectiveDestroyed(1));
    EXPECT_TRUE(mission->CountObjectivesInSets(ambushSet, 1, false, 1, false));
    // The ambush counts once it has risen: one of the two towers is down, 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(mission->GetRuthlessness(), 0.5f);
    EXPECT_EQ(mission->GetResult(), MISSION_RUNNING) << "only the objective tower holds the level";
}

// Runs one tower action made from its class name and property texts.
void RunTowerAction(const char* className, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    std::unique_ptr<SequenceAction> action(sequencetest::MakeAction(className, properties));
    ASSERT_NE(action, nullptr) << className;
    // Only the beginning is run, with no tick after it, and the action is destroyed on return. The
    // tower actions must therefore do all their work in OnBegin.
    action->OnBegin(nullptr, false);
}

TEST_F(MissionTest, SequenceTowerActionsRaiseHarmProtectAndRemoveTheMissionsTowers)
{
    // Without a mission a group rises nowhere and nothing is logged.
    RunTowerAction("SequenceActionSpawnTowers", {{"GroupName", "AMBUSH"}, {"ShowTime", "0"}});
    EXPECT_EQ(log.find("sequence"), std::string::npos);

    PlaceLevelParams("TANK_A");
    PlaceTowerMarker("TOWER_C", "Objective", Vector(20, 0, 0, 1), true);
    PlaceTowerMarker("TOWER_A", "Ambush", Vector(-20, 0, 30, 1), false)->AddToSet("AMBUSH", true);
    PlaceTowerMarker("TOWER_VACUUM", "Energizer", Vector(40, 0, 60, 1), true);
    SinglePlayerMission* mission = Start();
    Steps(90);
    const NameString ambushName("Ambush");
    ASSERT_EQ(gUnitFactory->FindTower(ambushName), nullptr);

    // The group is written in lower case here and still finds the "AMBUSH" set. The second call
    // finds nothing left to raise, and the log reports both counts.
    RunTowerAction("SequenceActionSpawnTowers", {{"GroupName", "ambush"}, {"ShowTime", "0"}});
    RunTowerAction("SequenceActionSpawnTowers", {{"GroupName", "AMBUSH"}, {"ShowTime", "0"}});
    EXPECT_NE(log.find("sequence spawn-towers group=ambush towers=1"), std::string::npos) << log;
    EXPECT_NE(log.find("sequence spawn-towers group=AMBUSH towers=0"), std::string::npos) << "a risen group rises once";
    Steps(90);
    Tower* ambush = gUnitFactory->FindTower(ambushName);
    ASSERT_NE(ambush, nullptr);

    // Protected, the tower ignores the damage; unprotected it takes it.
    const float full = ambush->GetHP();
    // Without the "Invulnerable" property the action protects the tower; lifting the protection
    // takes an explicit "0".
    RunTowerAction("SequenceActionSetTowerInvulnerable", {{"Entity", "Ambush"}});
    RunTowerAction("SequenceActionDamageTower", {{"Tower", "Ambush"}, {"Damage", "50"}});
    EXPECT_FLOAT_EQ(ambush->GetHP(), full);
    RunTowerAction("SequenceActionSetTowerInvulnerable", {{"Entity", "Ambush"}, {"Invulnerable", "0"}});
    RunTowerAction("SequenceActionDamageTower", {{"Tower", "Ambush"}, {"Damage", "50"}});
    EXPECT_FLOAT_EQ(ambush->GetHP(), full - 50.0f);
    // No tower has this name. Nothing is compared afterwards; the point is that the action comes
    // back without harm to the test.
    RunTowerAction("SequenceActionDamageTower", {{"Tower", "NoSuchTower"}, {"Damage", "50"}});

    // Removed without a fight, it counts as gone and its group may raise it again.
    RunTowerAction("SequenceActionRemoveTower", {{"Tower", "Ambush"}});
    // The removal shows after one step. From here the earlier ambush pointer must not be used, so
    // the tower is looked up by name again.
    Steps(1);
    EXPECT_EQ(gUnitFactory->FindTower(ambushName), nullptr);
    // Both objective towers still stand, so taking the ambush away neither wins nor loses the
    // level.
    EXPECT_EQ(mission->GetResult(), MISSION_RUNNING);
    RunTowerAction("SequenceActionSpawnTowers", {{"GroupName", "AMBUSH"}, {"ShowTime", "0"}});
    Steps(90);
    EXPECT_NE(gUnitFactory->FindTower(ambushName), nullptr);

    // The energizer: only a tower of its kind is switched on; the others are warned about.
    const struct {
        const char* name;
        const char* warning;
    } energizers[] = {
        {"", "energizer name cannot be empty!"},
        {"Objective", "energizer name 'Objective' points to non-energizer tower!"},
        {"Nobody", "energizer 'Nobody' not found!"},
        {"Energizer", nullptr},
    };
    for (const auto& e : energizers) {
        // Emptied for each row, so a warning left by an earlier name cannot pass for this one, and
        // the last row can demand that there is none.
        console.Clear();
        RunTowerAction("SequenceActionActivateEnergizer", {{"Energizer", e.name}});
        if (e.warning)
            EXPECT_TRUE(console.Contains(e.warning)) << e.name;
        else
            EXPECT_EQ(console.Count("SequenceActionActivateEnergizer"), 0) << console.Matching("Sequence");
    }
    EXPECT_FALSE(gUnitFactory->FindTower(NameString("Objective"))->IsActivated());
    EXPECT_TRUE(gUnitFactory->FindTower(NameString("Energizer"))->IsActivated());
}

TEST(MissionIdsTest, LevelAndLeaderboardIds)
{
    char id[64];
    // In chain 0 the id is just the level number with two digits. Other chains put their own
    // number in front, so chain 1 with level 12 gives "C01_M12".
    SinglePlayerMission::FormatLevelId(0, 2, id, sizeof(id));
    EXPECT_STREQ(id, "M02");
    SinglePlayerMission::FormatLevelId(1, 12, id, sizeof(id));
    EXPECT_STREQ(id, "C01_M12");
    // Unlike the level id, the leaderboard id does not pad the number: level 3 ends in "3", not
    // "03". The chain picks the word before it.
    SinglePlayerMission::FormatLeaderboardId(0, 3, id, sizeof(id));
    EXPECT_STREQ(id, "TessaryVelmo_Mission3");
    SinglePlayerMission::FormatLeaderboardId(1, 3, id, sizeof(id));
    EXPECT_STREQ(id, "TessaryVelmo_Trial3");
    EXPECT_STREQ(SinglePlayerMission::GetTotalLeaderboardId(0), "TessaryVelmo_Campaign");
    EXPECT_STREQ(SinglePlayerMission::GetTotalLeaderboardId(2), "TessaryVelmo_ArtOfWar");
}

}  // namespace
