/*
 * Builds and tears down the world that each battle test runs in, and places its meshes, towers,
 * decoys and units. SetUp installs pointers to the fixture's own log, host, squad and clocks in
 * global services, and TearDown takes them out again before those members die. In between, a test
 * places what it needs and calls Step or StepWithAbilities, both of which move time through
 * AdvanceClocks before any game logic runs. The log text gathered on the way can be cut up by
 * Lines or checked against a stored file by CompareWithStoredLog.
 */
#include "BattleTestSupport.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"

#include "Engine/loop/Game.h"
#include "core/files/FileSystem.h"
#include "core/math/RandomGenerator.h"
#include "scene/EntityManager.h"
#include "scene/TemplateRegistry.h"
#include "scene/mesh/MeshEntity.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace battletest {

TestUnit::TestUnit(uint32_t kind, float priority, float hp) : priority_(priority)
{
    familyFlags_ |= GAMEENTITY_UNIT;
    type_ = kind;
    hp_ = hp;
    maxHp_ = hp;
}

void BattleFixture::SetUp()
{
    const std::string data = TESSARY_DATA_DIR;
    // The skip returns from SetUp at once, but GoogleTest still runs TearDown, so the cleanup must
    // cope with a world that was never built.
    if (!std::filesystem::exists(data + "/Templates/TemplateInfo.Bin") ||
        !std::filesystem::exists(data + "/Common/iPhoneTowersConfig.bin"))
        GTEST_SKIP() << "the demo data is not cooked in this build";
    Time::InitializeTimebase();
    RegisterBattleTestClasses();
    ASSERT_TRUE(FileSystem::MountDirectory("templates", (data + "/Templates").c_str()));
    ASSERT_TRUE(FileSystem::MountDirectory("animations", (data + "/Animations").c_str()));
    ASSERT_TRUE(FileSystem::MountDirectory("common", (data + "/Common").c_str()));
    SetStandardDataFileNames();
    InitGameData();
    ASSERT_EQ(GetMissingGameData(), nullptr);
    TemplateRegistry::Load(true);
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-200, -50, -200, 1), Vector(200, 200, 200, 1)), 10.0f);

    // Both timers and both animation clocks start from zero, and the random state below is fixed,
    // so a test can expect exact times and repeatable runs.
    gGame.GetGameTimer().ResetTime(Time(0));
    gGame.GetGameplayTimer().ResetTime(Time(0));
    gameClock_.Set(0, 0.0f);
    gameplayClock_.Set(0, 0.0f);
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, &gameClock_);
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAMEPLAY, &gameplayClock_);
    AnimationClocks::SetFrameCounterSource(nullptr);

    gRandomGenerator.SetState(20240611u);
    host.squad = &squad;
    SetBattleHost(&host);
    gBattleEventLog.OpenMemory(&log);
    gGameSession->ResetForLevel();
    gGameSession->SetGameActive(true);
}

void BattleFixture::TearDown()
{
    gAbilities.Clear();
    // The units go through their entities, so this has to come before DestroyScene.
    RemoveSquadUnits();
    if (gUnitFactory)
        gUnitFactory->Reset(false);
    gBattleEventLog.Close();
    SetBattleHost(nullptr);
    gEntityManager.DestroyScene();
    ReleaseGameData();
    ClearDataFileNames();
    TemplateRegistry::Unload();
    FileSystem::UnmountAll();
    // The clocks are members of this fixture; left registered, they would dangle once the test
    // object is gone.
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, nullptr);
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAMEPLAY, nullptr);
}

// The animation clocks copy the timers' ticks after the tick, so both show the same moment. Step
// passes 1/15 s, about 0.067 s.
void BattleFixture::AdvanceClocks(float seconds)
{
    gGame.GetGameTimer().Tick(seconds);
    gGame.GetGameplayTimer().Tick(seconds);
    gameClock_.Set(uint64_t(gGame.GetGameTimer().GetTime().ticks_), seconds);
    gameplayClock_.Set(uint64_t(gGame.GetGameplayTimer().GetTime().ticks_), seconds);
    AnimationClocks::NextFrame();
}

void BattleFixture::Step()
{
    AdvanceClocks(kStep);
    gUnitFactory->Update();
    gUnitFactory->ClearLocalDecoyEffects();
    gGameSession->Update();
}

MeshEntity* BattleFixture::PlaceMesh(const char* templatePath, const char* name, const Vector& position, float heading)
{
    Entity* entity = gEntityManager.CreateEntityInGame(templatePath, nullptr);
    // EXPECT rather than ASSERT, because ASSERT returns void and can't be used in a function that
    // returns a pointer.
    EXPECT_NE(entity, nullptr) << templatePath;
    if (!entity)
        return nullptr;
    entity->SetName(name);
    entity->SetGlobalRotation(Vector(0, heading, 0, 0));
    entity->SetGlobalPosition(position);
    // Gives null, without a recorded failure, when the template makes an entity that is not a
    // mesh.
    return dynamic_cast<MeshEntity*>(entity);
}

Tower* BattleFixture::PlaceTower(int type, const Vector& position, const char* name, float heading)
{
    Tower* tower = gUnitFactory->CreateTower(type, nullptr);
    EXPECT_NE(tower, nullptr) << kTowerTypeNames[type];
    if (!tower)
        return nullptr;
    tower->SetName(name);
    tower->GetEntity()->SetGlobalRotation(Vector(0, heading, 0, 0));
    tower->GetEntity()->SetGlobalPosition(position);
    // Must follow the move above, which changed only the entity.
    tower->SyncPositionFromEntity();
    return tower;
}

LocalDecoy* BattleFixture::PlaceDecoy(const char* name, const Vector& position, float hp, float value)
{
    if (!PlaceMesh("Demo/ConvoyTruck", name, position))
        return nullptr;
    // The decoy is looked up by name, so the mesh of that name has to be placed first.
    LocalDecoy* decoy = gUnitFactory->GetLocalDecoy(name, true, false);
    EXPECT_NE(decoy, nullptr);
    if (!decoy)
        return nullptr;
    decoy->SetMaxHP(hp);
    decoy->SetHP(hp);
    decoy->SetActive(true);
    decoy->SetValueForTowers(value);
    return decoy;
}

TestUnit* BattleFixture::PlaceUnit(uint32_t kind, const Vector& position, float priority, const char* name)
{
    MeshEntity* mesh = PlaceMesh("Demo/ConvoyTruck", name, position);
    if (!mesh)
        return nullptr;
    auto* unit = new TestUnit(kind, priority, 500.0f);
    unit->SetLogName(name);
    BindSceneEntity(unit, mesh);
    mesh->SetDelegate(unit);  // the mesh owns it from now on
    return unit;
}

// The skip and the ASSERTs leave only this function, so the caller's next statements still run.
void CompareWithStoredLog(const std::string& text, const char* path,
                          std::vector<std::string> (*prepare)(const std::string&))
{
    if (const char* write = std::getenv("TESSARY_WRITE_EXPECTED"); write && write[0] == '1') {
        std::ofstream(path) << text;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    std::stringstream stored;
    stored << in.rdbuf();
    // A file that can't be opened reads as empty text and fails here too.
    ASSERT_FALSE(stored.str().empty()) << path << " is missing";
    const std::vector<std::string> got = prepare(text);
    const std::vector<std::string> want = prepare(stored.str());
    // Compares the common length first, to name the first differing line. With 5 lines got, 3
    // wanted and the first 3 equal, the loop passes and the size check reports 5 against 3.
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "first difference at line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

Unit* BattleFixture::AddUnit(uint32_t kind, const Vector& position, const char* name)
{
    auto* unit = new Unit();
    if (!unit->Init(int(kind), false)) {
        delete unit;
        ADD_FAILURE() << "no unit of kind " << kind;
        return nullptr;
    }
    unit->SetLogName(name);
    unit->GetEntity()->SetGlobalPosition(position);
    unit->UpdateShadow();
    squad.units.push_back(unit);
    // The squad holds a raw pointer; this safe one lets RemoveSquadUnits pass over units that died
    // during the test.
    alive.emplace_back(unit);
    return unit;
}

void BattleFixture::RemoveSquadUnits()
{
    for (SafePointer<GameEntity>& unit : alive)
        if (GameEntity* living = unit.Get())
            if (Entity* entity = living->GetEntity())
                entity->DeleteMe();
    alive.clear();
    squad.units.clear();
}

void BattleFixture::StepWithAbilities()
{
    // Plain TestUnits in the squad fail the cast and are left alone.
    for (GameEntity* unit : squad.units)
        if (auto* own = dynamic_cast<Unit*>(unit)) {
            own->ClearAbilityStates();
            own->SetBeingRepaired(false);
        }
    AdvanceClocks(kStep);
    gAbilities.Update();
    gUnitFactory->Update();
    gGameSession->Update();
}

// Newlines are dropped and blank lines kept: "a\n\nb" gives "a", "" and "b", while empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace battletest
