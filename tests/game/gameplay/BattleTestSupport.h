#pragma once
// The battlefield as the tests run it: the demo's cooked templates, meshes
// and gameplay configurations mounted as the game mounts them, the game data
// loaded, the entity manager's world, a recording battle host with an
// optional squad, and logic steps of 1/15 s driven by hand (the Game's game
// and gameplay clocks, the animation clocks and frames). The battle event
// log writes into log.

#include "engine/core/files/TestSupport.h"

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameEntity.h"

#include "scene/mesh/AnimationClocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class LocalDecoy;
class MeshEntity;
class Tower;
class Unit;

namespace battletest {

// A squad of game entities in order, at a position.
class RecordingSquad : public BattleSquad {
public:
    std::vector<GameEntity*> units;
    Vector position = Vector(1000, 0, 1000, 1);
    bool protectedFromDamage = false;
    int destroyedTowers = 0;
    std::vector<GameEntity*> removed;

    int GetUnitCount() const override { return int(units.size()); }
    GameEntity* GetUnit(int index) const override
    {
        return index >= 0 && index < int(units.size()) ? units[size_t(index)] : nullptr;
    }
    Vector GetPosition() const override { return position; }
    bool IsDamageProtected() const override { return protectedFromDamage; }
    void CountDestroyedTower() override { ++destroyedTowers; }
    void RemoveUnit(GameEntity* unit) override { removed.push_back(unit); }
    uint32_t GetInvestedResources() const override { return invested; }
    uint32_t GetRemainingWorth() const override { return worth; }
    uint32_t GetSupplyCounter() const override { return supplyCounter; }
    void ApplyRayShot() override { ++rayShots; }
    void OnUnitLanded(GameEntity* unit) override { landed.push_back(unit); }
    uint32_t invested = 0;
    uint32_t worth = 0;
    uint32_t supplyCounter = 0;
    int rayShots = 0;
    std::vector<GameEntity*> landed;
};

// Records what the battle asks of the game application object.
class RecordingHost : public BattleHost {
public:
    RecordingSquad* squad = nullptr;
    std::vector<std::string> sequences;
    int shakes = 0;
    int combatShots = 0;
    std::vector<std::pair<int, float>> comboDisplays;

    BattleSquad* GetSquad() override { return squad; }
    void StartBattleSequence(const char* name) override { sequences.push_back(name ? name : ""); }
    void RecordCombatTime() override { ++combatShots; }
    void AddHealthBar(GameEntity*, float, float, int) override {}
    void SetComboDisplay(int count, float multiplier) override { comboDisplays.push_back({count, multiplier}); }
    void ShakeCamera(float, float, float, float, float, float) override { ++shakes; }
    BattleMission* CreateMission(Entity*) override { return nullptr; }
    BattleWaveManager* CreateWaveManager(Entity*) override { return nullptr; }
    void PlayLevelMusic(const char*) override {}
    // Where the endless mode put the squad back, in order.
    std::vector<Vector> squadStarts;
    void PlaceSquadAtStart(const Vector& position) override { squadStarts.push_back(position); }
    bool RestoreSavedGame() override { return false; }
    // "name amount/threshold" and "name value>=threshold" as asked.
    std::vector<std::string> achievements;
    void AddAchievementProgress(const char* name, uint32_t amount, uint32_t threshold) override
    {
        achievements.push_back(std::string(name) + " +" + std::to_string(amount) + "/" + std::to_string(threshold));
    }
    void UnlockAchievementIfReached(const char* name, uint32_t value, uint32_t threshold) override
    {
        achievements.push_back(std::string(name) + " " + std::to_string(value) + ">=" + std::to_string(threshold));
    }
};

// A unit of the squad for the towers to aim at: family 4, a kind, a value
// for the towers, hit points, bound to a mesh entity.
class TestUnit : public GameEntity {
public:
    TestUnit(uint32_t kind, float priority, float hp);
    float GetTargetPriority() const override { return priority_; }
    const char* GetLogName() const override { return name_.c_str(); }
    void SetLogName(const char* name) { name_ = name; }
    void SetInSmoke(bool value) override { smoke_ = value; }
    // The squad's transporter instead: a decoy-like target of type 8.
    void MakeTransporter()
    {
        familyFlags_ = GAMEENTITY_ANY | GAMEENTITY_DECOY_TARGET | GAMEENTITY_TRANSPORTER;
        type_ = UNIT_TRANSPORTER;
    }
    bool IsInSmoke() const override { return smoke_; }

private:
    float priority_;
    NameString name_ = "unit";
    bool smoke_ = false;
};

// The reflected classes of the test program, registered by BattleFixture
// before the data loads: every program that compiles this support defines it
// (gameplay/BattleClasses.cpp, GameTestClasses.cpp).
void RegisterBattleTestClasses();

class BattleFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 15.0f;

    void SetUp() override;
    void TearDown() override;

    // One logic step: the clocks, a new animation frame, the factory, the session.
    void Step();
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }
    // The game and gameplay clocks forward without a factory update.
    void AdvanceClocks(float seconds);

    // A mesh entity of a registered template at a position (heading in degrees about Y).
    MeshEntity* PlaceMesh(const char* templatePath, const char* name, const Vector& position, float heading = 0.0f);
    // A tower of the type standing at the position, facing +Z turned by
    // heading degrees about Y (180: facing -Z).
    Tower* PlaceTower(int type, const Vector& position, const char* name, float heading = 0.0f);
    // The convoy truck as a local decoy: active, with these hit points.
    LocalDecoy* PlaceDecoy(const char* name, const Vector& position, float hp, float value);
    TestUnit* PlaceUnit(uint32_t kind, const Vector& position, float priority, const char* name);
    // A unit of the kind made as the squad makes it (Init, UpdateShadow),
    // standing at the position facing +Z, appended to the squad; its entity
    // goes at the end of the test.
    Unit* AddUnit(uint32_t kind, const Vector& position, const char* name);
    // The units AddUnit made go with their entities; the squad is empty.
    void RemoveSquadUnits();
    // One logic step as the game runs it with abilities: the squad's units'
    // ability states and repair marks cleared, the clocks, the abilities, the
    // factory, the session (the units themselves are not stepped).
    void StepWithAbilities();
    void StepWithAbilitiesFor(float seconds)
    {
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
            StepWithAbilities();
    }

    std::string log;
    RecordingHost host;
    RecordingSquad squad;
    testsupport::ConsoleCapture console;
    // The units AddUnit made, alive or not.
    std::vector<SafePointer<GameEntity>> alive;

private:
    ManualAnimationClock gameClock_;
    ManualAnimationClock gameplayClock_;
};

// The lines of a log text.
std::vector<std::string> Lines(const std::string& text);

// The stored log of a seeded run: with TESSARY_WRITE_EXPECTED=1 the run's
// log is written to path and the test skipped; otherwise got must equal the
// stored lines (prepare: how both are cut into lines).
void CompareWithStoredLog(const std::string& text, const char* path,
                          std::vector<std::string> (*prepare)(const std::string&) = Lines);

}  // namespace battletest
