// The logic step as the battle grows: k copies of the demo's battle (its
// fourteen towers on their sites, the convoy's truck as the towers' target,
// the escort's APC, flamer, crawler and tank) side by side on one map, the
// convoy and its escort driving a loop through each copy's towers, stepped
// at 1/15 s by the game's own battlefield step (DemoBattle::StepBattlefield:
// the factory, the decoys' effects, the session), then each unit. Everyone's hit points are topped
// up before each step, so the fight stays at full size: the towers keep
// firing, the units keep answering.
//
// Around the battlefield the step runs what the game's frame runs around its
// logic: the engine clock and the system-clock calls, the effects' own step
// (the render thread's, played here by the bench's thread: no renderer runs,
// so the effects' commands apply at once and a finished effect is seen as
// finished at once), and the game and gameplay schedulers of the Game's
// update lists, which poll every effect until it has played out and delete
// it. So the effects every shot makes end as they do in the game, and their
// entities' storage goes round the effects' pool.
//
// The figure is the time per step and per copy (cost linear in the battle's
// size shows as a flat time per copy) and the heap allocations per step,
// counted by the program's own operator new (the goal is none in a steady
// step); beside them the entities made per step, how many of those took an
// ended effect's storage from the pool, and how many more entities live
// after the run than before it (near 0 when every effect made also ends).

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"

#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "core/CoreClasses.h"
#include "core/files/FileSystem.h"
#include "core/math/RandomGenerator.h"
#include "game/DemoBattle.h"
#include "render/RendererFeature.h"
#include "scene/EntityManager.h"
#include "scene/SceneClasses.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/SFXEntityPool.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/services/EntityScheduling.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXRenderObject.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AllocationCounter.h"

namespace {

constexpr float kStep = 1.0f / 15.0f;
// Copies stand on a square of this many metres each: the towers' reach
// (about 40 m) stays inside its own copy.
constexpr float kCopySpacing = 100.0f;
constexpr int kCopiesPerRow = 10;
constexpr float kLoopRadius = 14.0f;
constexpr float kLoopMetresPerSecond = 6.0f;
constexpr float kTopUpHP = 1.0e6f;
constexpr int kWarmUpSteps = 1500;

// The demo scene's tower sites: type, position, heading about Y.
struct Site {
    const char* type;
    float x, z, heading;
};
constexpr Site kSites[] = {
    {"TOWER_SCORCHER", -16, -28, 0},
    {"TOWER_C", -28, -10, 90},
    {"TOWER_FLAMER", -22, 4, 135},
    {"TOWER_C", -4, -20, 0},
    {"TOWER_RES", 12, -14, 0},
    {"TOWER_LASER_BOSS", 16, -24, 315},
    {"TOWER_C", 18, 4, 225},
    {"TOWER_BARYKADA_1", 32, -6, 90},
    {"TOWER_A", 34, -22, 300},
    {"TOWER_RAY", 24, 16, 225},
    {"TOWER_C", -2, 16, 180},
    {"TOWER_VACUUM", 6, 28, 180},
    {"TOWER_GENERATOR_1", -16, 18, 135},
    {"TOWER_DAMPER", -30, -26, 45},
};
// The escort, in column order behind the truck (metres of loop).
struct Escort {
    uint32_t kind;
    float behind;
};
constexpr Escort kEscort[] = {{UNIT_TANK_A, 7}, {UNIT_FLAMER, 13}, {UNIT_SOLDIERS, 19}, {UNIT_TANK_A_BIG, 25}};

class BenchSquad : public BattleSquad {
public:
    std::vector<GameEntity*> units;
    int GetUnitCount() const override { return int(units.size()); }
    GameEntity* GetUnit(int index) const override
    {
        return index >= 0 && index < int(units.size()) ? units[size_t(index)] : nullptr;
    }
    Vector GetPosition() const override { return Vector(0, 0, 0, 1); }
    bool IsDamageProtected() const override { return false; }
    void CountDestroyedTower() override {}
    void RemoveUnit(GameEntity*) override {}
    uint32_t GetInvestedResources() const override { return 0; }
    uint32_t GetRemainingWorth() const override { return 0; }
    uint32_t GetSupplyCounter() const override { return 0; }
    void ApplyRayShot() override {}
    void OnUnitLanded(GameEntity*) override {}
};

class BenchHost : public BattleHost {
public:
    BenchSquad squad;
    BattleSquad* GetSquad() override { return &squad; }
    void StartBattleSequence(const char*) override {}
    void RecordCombatTime() override {}
    void AddHealthBar(GameEntity*, float, float, int) override {}
    void SetComboDisplay(int, float) override {}
    void ShakeCamera(float, float, float, float, float, float) override {}
    BattleMission* CreateMission(Entity*) override { return nullptr; }
    BattleWaveManager* CreateWaveManager(Entity*) override { return nullptr; }
    void PlayLevelMusic(const char*) override {}
    bool RestoreSavedGame() override { return false; }
};

// One copy of the battle: its centre, its towers, its truck and escort.
struct Copy {
    Vector centre;
    std::vector<Tower*> towers;
    LocalDecoy* truck = nullptr;
    std::vector<Unit*> escort;
};

class Battlefield {
public:
    bool SetUp(int copies)
    {
        const std::string data = TESSARY_DATA_DIR;
        if (!std::filesystem::exists(data + "/Templates/TemplateInfo.Bin"))
            return Fail("the demo data is not cooked in this build");
        Time::InitializeTimebase();
        static bool registered = false;
        if (!registered) {
            RegisterCoreClasses();
            RegisterSceneClasses();
            RegisterGameplayConfigClasses();
            RegisterGameplayClasses();
            // The effect templates carry their definitions and the effect
            // entities their render objects, as in the engine.
            SFXEffects::Install();
            registered = true;
        }
        if (!FileSystem::MountDirectory("templates", (data + "/Templates").c_str()) ||
            !FileSystem::MountDirectory("animations", (data + "/Animations").c_str()) ||
            !FileSystem::MountDirectory("common", (data + "/Common").c_str()))
            return Fail("the demo data does not mount");
        SetStandardDataFileNames();
        InitGameData();
        if (GetMissingGameData())
            return Fail("the game data does not load");
        TemplateRegistry::Load(true);
        const float half = kCopySpacing * kCopiesPerRow * 0.5f + kCopySpacing;
        gEntityManager.InitSectorGrid(BoundingBox4(Vector(-half, -50, -half, 1), Vector(half, 200, half, 1)), 10.0f);
        for (GameTimer* timer : Timers())
            timer->ResetTime(Time(0));
        gEngineTimer.Reset();
        // The Game's schedulers and clocks, as Game::Init installs them.
        gGame.GetUpdateLists().Install(nullptr, &frames_, &gGame.GetGameTimer(), &gGame.GetGameplayTimer(),
                                       &gGame.GetSmoothGameTimer(), &gGame.GetSmoothGameplayTimer());
        gameClock_.Set(0, 0.0f);
        gameplayClock_.Set(0, 0.0f);
        AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, &gameClock_);
        AnimationClocks::SetClock(ANIMATIONCLOCK_GAMEPLAY, &gameplayClock_);
        AnimationClocks::SetFrameCounterSource(nullptr);
        gRandomGenerator.SetState(20240611u);
        SetBattleHost(&host_);
        gGameSession->ResetForLevel();
        gGameSession->SetGameActive(true);

        for (int c = 0; c < copies; ++c) {
            Copy copy;
            const float first = -kCopySpacing * (kCopiesPerRow - 1) * 0.5f;
            copy.centre = Vector(first + kCopySpacing * float(c % kCopiesPerRow), 0,
                                 first + kCopySpacing * float(c / kCopiesPerRow), 1);
            int index = 0;
            for (const Site& site : kSites) {
                Tower* tower = gUnitFactory->CreateTower(Tower::GetTowerTypeByName(site.type), nullptr);
                if (!tower)
                    return Fail("a tower type has no template");
                tower->SetName(
                    (std::string(site.type) + "." + std::to_string(c) + "." + std::to_string(index++)).c_str());
                tower->GetEntity()->SetGlobalRotation(Vector(0, site.heading, 0, 0));
                tower->GetEntity()->SetGlobalPosition(copy.centre + Vector(site.x, 0, site.z, 0));
                tower->SyncPositionFromEntity();
                copy.towers.push_back(tower);
            }
            const std::string truckName = "ConvoyCarrier." + std::to_string(c);
            Entity* truck = gEntityManager.CreateEntityInGame("Demo/ConvoyTruck", nullptr);
            if (!truck)
                return Fail("the truck has no template");
            truck->SetName(truckName.c_str());
            copy.truck = gUnitFactory->GetLocalDecoy(truckName.c_str(), true, false);
            if (!copy.truck)
                return Fail("the truck is no decoy");
            copy.truck->SetValueForTowers(10.0f);
            for (const Escort& escort : kEscort) {
                auto* unit = new Unit();
                if (!unit->Init(int(escort.kind), false)) {
                    delete unit;
                    return Fail("a unit kind has no template");
                }
                unit->SetLogName((std::string(kUnitKindNames[escort.kind]) + "." + std::to_string(c)).c_str());
                copy.escort.push_back(unit);
                host_.squad.units.push_back(unit);
            }
            copies_.push_back(copy);
        }
        Place();
        for (const Copy& copy : copies_)
            for (Unit* unit : copy.escort)
                unit->UpdateShadow();
        return true;
    }

    void TearDown()
    {
        for (Copy& copy : copies_)
            for (Unit* unit : copy.escort)
                if (Entity* entity = unit->GetEntity())
                    entity->DeleteMe();
        copies_.clear();
        host_.squad.units.clear();
        if (gUnitFactory)
            gUnitFactory->Reset(false);
        SetBattleHost(nullptr);
        gEntityManager.DestroyScene();
        gGame.GetUpdateLists().Uninstall();
        GetEngineEntityScheduler().Clear();
        ReleaseGameData();
        ClearDataFileNames();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
        AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, nullptr);
        AnimationClocks::SetClock(ANIMATIONCLOCK_GAMEPLAY, nullptr);
    }

    // One logic step as the game runs the battlefield, hit points topped up first.
    void Step()
    {
        for (Copy& copy : copies_) {
            for (Tower* tower : copy.towers)
                TopUp(tower);
            TopUp(copy.truck);
            copy.truck->SetActive(true);
            for (Unit* unit : copy.escort)
                TopUp(unit);
        }
        ++frames_;
        gGame.GetSmoothGameTimer().Tick(kStep);
        gGame.GetSmoothGameplayTimer().Tick(kStep);
        // The engine's update: its clock, the frame's effects step on the
        // smoothed clocks, the calls on the system clock.
        gEngineTimer.Tick();
        SFXRenderObject::AdvanceAll(FrameClocksNow());
        GetEngineEntityScheduler().Update(gEngineTimer.GetTime());
        // One logic step: the game scheduler, the battle, the gameplay scheduler.
        gGame.GetGameTimer().Tick(kStep);
        gGame.GetGameplayTimer().Tick(kStep);
        gameClock_.Set(uint64_t(gGame.GetGameTimer().GetTime().ticks_), kStep);
        gameplayClock_.Set(uint64_t(gGame.GetGameplayTimer().GetTime().ticks_), kStep);
        AnimationClocks::NextFrame();
        gGame.GetUpdateLists().UpdateGameScheduler();
        loop_ += kStep * kLoopMetresPerSecond;
        Place();
        DemoBattle::StepBattlefield();
        for (Copy& copy : copies_)
            for (Unit* unit : copy.escort)
                if (!unit->IsDestroyed())
                    unit->Update();
        gGame.GetUpdateLists().UpdateGameplayScheduler();
    }

    int Copies() const { return int(copies_.size()); }

private:
    static bool Fail(const char* why)
    {
        std::fprintf(stderr, "BattleStepBench: %s\n", why);
        return false;
    }

    static std::array<GameTimer*, 4> Timers()
    {
        return {&gGame.GetGameTimer(), &gGame.GetGameplayTimer(), &gGame.GetSmoothGameTimer(),
                &gGame.GetSmoothGameplayTimer()};
    }

    // The clocks the renderer's frame start carries: the engine clock and the smoothed game clocks.
    static FrameClocks FrameClocksNow()
    {
        FrameClocks clocks;
        clocks.clockA = uint64_t(gEngineTimer.GetTime().ticks_);
        clocks.stepA = gEngineTimer.GetElapsed();
        clocks.clockB = uint64_t(gGame.GetSmoothGameTimer().GetTime().ticks_);
        clocks.stepB = gGame.GetSmoothGameTimer().GetElapsed();
        clocks.clockC = uint64_t(gGame.GetSmoothGameplayTimer().GetTime().ticks_);
        clocks.stepC = gGame.GetSmoothGameplayTimer().GetElapsed();
        return clocks;
    }

    static void TopUp(GameEntity* entity)
    {
        entity->SetMaxHP(kTopUpHP);
        entity->SetHP(kTopUpHP);
    }

    // The truck and its column on the loop through the copy's towers.
    void Place()
    {
        for (Copy& copy : copies_) {
            PlaceOnLoop(copy.truck->GetEntity(), copy.centre, loop_);
            for (size_t i = 0; i < copy.escort.size(); ++i)
                PlaceOnLoop(copy.escort[i]->GetEntity(), copy.centre, loop_ - kEscort[i].behind);
        }
    }

    // One location change a step, as the game's column places its units
    // (Regiment::PlaceUnits): a heading about Y and a position.
    static void PlaceOnLoop(Entity* entity, const Vector& centre, float metres)
    {
        if (!entity)
            return;
        const float angle = metres / kLoopRadius;
        Matrix location;
        location.LoadYRotation(-angle * 57.29578f);
        location.v[3] = centre + Vector(std::cos(angle) * kLoopRadius, 0, std::sin(angle) * kLoopRadius, 0);
        location.v[3].w = 1.0f;
        entity->SetGlobalLocationMatrix(location);
    }

    BenchHost host_;
    std::vector<Copy> copies_;
    float loop_ = 0.0f;
    uint32_t frames_ = 0;
    ManualAnimationClock gameClock_;
    ManualAnimationClock gameplayClock_;
};

void BM_BattleStep(benchmark::State& state)
{
    Battlefield field;
    if (!field.SetUp(int(state.range(0)))) {
        state.SkipWithError("the battlefield could not be set up");
        field.TearDown();
        return;
    }
    // A hundred seconds of battle first (about seven laps of the loop): every
    // tower up and firing (the scorcher first fires after the first twenty
    // seconds, and the mix of live effects settles only after a minute or
    // so), every cell on the way visited, pools and caches warm. The pools
    // (effects, sector cells' blocks, scheduled calls, names) only stop
    // taking from the heap once each has held the battle's largest count.
    for (int i = 0; i < kWarmUpSteps; ++i)
        field.Step();
    const uint32_t liveBefore = gEntityManager.GetLiveCount();
    const uint32_t createdBefore = gEntityManager.GetCreationCounter();
    const uint64_t reusedBefore = SFXEntityPool::GetReuseCount();
    const uint64_t allocationsBefore = CountedAllocations();
    for (auto _ : state)
        field.Step();
    const uint64_t allocations = CountedAllocations() - allocationsBefore;
    const double steps = double(state.iterations());
    state.counters["allocs_per_step"] = double(allocations) / steps;
    // Entities made per step, and of those how many effects took the storage
    // of an ended one; the entities alive more after the run than before it
    // (flat when every effect made also ends).
    state.counters["made_per_step"] = double(gEntityManager.GetCreationCounter() - createdBefore) / steps;
    state.counters["pooled_per_step"] = double(SFXEntityPool::GetReuseCount() - reusedBefore) / steps;
    state.counters["live_growth"] = double(int64_t(gEntityManager.GetLiveCount()) - int64_t(liveBefore));
    state.counters["us_per_copy"] =
        benchmark::Counter(double(field.Copies()) * steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    field.TearDown();
}

BENCHMARK(BM_BattleStep)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
