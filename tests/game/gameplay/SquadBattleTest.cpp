// The squad's units against the towers' special weapons on the cooked demo
// templates: a seeded fight repeats and matches its stored event log
// (data/SquadBattle.log; TESSARY_WRITE_EXPECTED=1 rewrites it), the flamer
// spreads its fire over unburnt towers first, the ray chains to the units
// around its target, and a unit's resale value follows its hit points.

#include "BattleTestSupport.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/EntityShadowConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "Engine/loop/Game.h"
#include "core/math/RandomGenerator.h"
#include "render/effects/FakeShadows.h"
#include "scene/EntityManager.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshHierarchy.h"
#include "scene/mesh/MeshRenderingContext.h"
#include "scene/mesh/MeshTemplate.h"

#include <algorithm>
#include <cstdlib>

using namespace battletest;

namespace {

// The towers stand north of the squad and face it.
constexpr float kFacingSquad = 180.0f;
constexpr const char* kExpectedLog = TESSARY_SOURCE_DIR "/tests/game/gameplay/data/SquadBattle.log";

class SquadBattleTest : public BattleFixture {
protected:
    // One logic step of the battle and of every unit still alive (as the squad steps them).
    void StepSquad()
    {
        Step();
        for (SafePointer<GameEntity>& unit : alive)
            if (GameEntity* living = unit.Get(); living && !living->IsDestroyed())
                living->Update();
        for (GameEntity* removed : squad.removed)
            std::erase(squad.units, removed);
    }
};

// The log's lines with those of one step in sorted order: the hits of one
// area shot within a step follow the entity grid's cells, whose order
// depends on the scene's history, not on the fight.
std::vector<std::string> StepSortedLines(const std::string& text)
{
    std::vector<std::string> lines = Lines(text);
    auto stepOf = [](const std::string& line) { return std::atoi(line.c_str()); };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string& a, const std::string& b) { return stepOf(a) < stepOf(b); });
    for (size_t begin = 0; begin < lines.size();) {
        size_t end = begin + 1;
        while (end < lines.size() && stepOf(lines[end]) == stepOf(lines[begin]))
            ++end;
        std::sort(lines.begin() + long(begin), lines.begin() + long(end));
        begin = end;
    }
    return lines;
}

bool HasLine(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(SquadBattleTest, ASeededSquadFightRepeatsAndMatchesTheStoredLog)
{
    auto fight = [this] {
        log.clear();
        gGame.GetGameTimer().ResetTime(Time(0));
        gGame.GetGameplayTimer().ResetTime(Time(0));
        gRandomGenerator.SetState(11u);
        gBattleEventLog.OpenMemory(&log);
        gGameSession->ResetForLevel();
        gGameSession->SetGameActive(true);
        squad.removed.clear();

        PlaceTower(TOWER_C, Vector(0, 0, 30, 1), "C.1", kFacingSquad);
        PlaceTower(TOWER_RAY, Vector(-14, 0, 34, 1), "Ray.1", kFacingSquad);
        PlaceTower(TOWER_SCORCHER, Vector(3, 0, 20, 1), "Scorcher.1", kFacingSquad);
        PlaceTower(TOWER_FLAMER, Vector(-9, 0, 16, 1), "Flamer.1", kFacingSquad);
        PlaceTower(TOWER_A, Vector(20, 0, 46, 1), "Behemoth.1", kFacingSquad);
        AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "APC.1");
        AddUnit(UNIT_SOLDIERS, Vector(-5, 0, -2, 1), "Crawler.1");
        AddUnit(UNIT_TANK_A_BIG, Vector(6, 0, -3, 1), "Tank.1");
        AddUnit(UNIT_FLAMER, Vector(-2, 0, 6, 1), "Flamer.U1");
        for (int step = 0; step < 300; ++step)
            StepSquad();
        gBattleEventLog.Close();
        RemoveSquadUnits();
        gUnitFactory->Reset(false);
        gEntityManager.ClearScene();
        return log;
    };
    const std::string first = fight();
    const std::string second = fight();
    ASSERT_EQ(StepSortedLines(first), StepSortedLines(second)) << "the same seed gave two different fights";

    // Every unit and every special tower fought.
    for (const char* line :
         {"fired APC.1 ", "fired Crawler.1 ", "fired Tank.1 ", "hit Flamer.U1 ", "fired Ray.1 ", "fired Scorcher.1 ",
          "fired Flamer.1 ", "fired Behemoth.1 ", "hit Crawler.1 C.1", "destroyed"})
        EXPECT_TRUE(HasLine(first, line)) << line << " missing from\n" << first;

    CompareWithStoredLog(first, kExpectedLog, StepSortedLines);
}

TEST_F(SquadBattleTest, TheFlamerTakesAnUnburntTowerBeforeABurningOneWithBothNozzles)
{
    // Straight ahead, the fresh tower is in reach of both nozzles; the
    // burning one, to the left, only of the second.
    Tower* burning = PlaceTower(TOWER_C, Vector(-4, 0, 10, 1), "Burning");
    Tower* fresh = PlaceTower(TOWER_C, Vector(0.1f, 0, 10, 1), "Fresh");
    Unit* flamer = AddUnit(UNIT_FLAMER, Vector(0, 0, 0, 1), "Flamer");
    ASSERT_TRUE(flamer && burning && fresh);
    // Set the first tower alight with a flame that ignites at once.
    FlameHitParams ignite = flamer->GetFlameValues();
    ignite.arsonThreshold = 0.0f;
    ignite.burnTimeAtIgnition = 30.0f;
    ignite.burnTimeMax = 30.0f;
    burning->ApplyFlame(ignite);
    ASSERT_TRUE(burning->IsBurning());

    flamer->FlamerFindTargets();
    EXPECT_EQ(flamer->GetTarget(), fresh);
    EXPECT_EQ(flamer->GetSecondaryTarget(), fresh);
}

TEST_F(SquadBattleTest, TheRayChainsWithinItsScatterRangeAndEveryUnitHitStartsTheSquadsRayState)
{
    Tower* ray = PlaceTower(TOWER_RAY, Vector(0, 0, 20, 1), "Ray", kFacingSquad);
    Unit* lead = AddUnit(UNIT_TANK_A_BIG, Vector(0, 0, 0, 1), "Lead");
    Unit* near = AddUnit(UNIT_TANK_A, Vector(3, 0, 0, 1), "Near");
    // Beyond the ray's scatter range (12) from the lead.
    Unit* out = AddUnit(UNIT_TANK_A, Vector(-16, 0, 0, 1), "Out");
    ASSERT_TRUE(ray && lead && near && out);
    const float outHp = out->GetHP();
    for (int step = 0; step < 120 && squad.rayShots == 0; ++step)
        Step();
    ASSERT_GT(squad.rayShots, 0) << log;
    EXPECT_EQ(ray->GetTarget(), lead) << "the tank is worth most to the towers";
    EXPECT_TRUE(ray->GetRayChainTarget(0) == near || ray->GetRayChainTarget(1) == near);
    EXPECT_TRUE(ray->GetRayChainTarget(0) != out && ray->GetRayChainTarget(1) != out);
    EXPECT_EQ(out->GetHP(), outHp);
    EXPECT_LT(near->GetHP(), near->GetMaxHP());
    EXPECT_EQ(squad.rayShots, 2) << "one ray state per unit hit";
}

TEST_F(SquadBattleTest, AUnitsResaleValueIsItsCostAndUpgradesTimesItsHealth)
{
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "APC");
    ASSERT_NE(apc, nullptr);
    const uint32_t cost = gUnitFactory->GetUnitCost(UNIT_TANK_A);
    EXPECT_EQ(gUnitFactory->GetUnitValue(apc), cost);
    ASSERT_TRUE(apc->UpgradeUnit(1, Unit::kNoSupplyChoice));
    const uint32_t invested = cost + gUnitFactory->GetUnitLevelCost(UNIT_TANK_A, 1);
    EXPECT_EQ(gUnitFactory->GetUnitValue(apc), invested);
    apc->SetHP(apc->GetMaxHP() * 0.5f);
    EXPECT_EQ(gUnitFactory->GetUnitValue(apc), uint32_t(float(invested) * 0.5f));
    EXPECT_EQ(gUnitFactory->GetUnitValue(nullptr), 0u);
}

TEST_F(SquadBattleTest, BuyingSeveralFlamerLevelsAtOnceAppliesEveryLevelBought)
{
    Unit* stepwise = AddUnit(UNIT_FLAMER, Vector(0, 0, 0, 1), "Stepwise");
    Unit* atOnce = AddUnit(UNIT_FLAMER, Vector(10, 0, 0, 1), "AtOnce");
    ASSERT_TRUE(stepwise && atOnce);
    const FlameHitParams base = atOnce->GetFlameValues();
    ASSERT_TRUE(stepwise->UpgradeUnit(1, Unit::kNoSupplyChoice));
    ASSERT_TRUE(stepwise->UpgradeUnit(2, Unit::kNoSupplyChoice));
    ASSERT_TRUE(atOnce->UpgradeUnit(2, Unit::kNoSupplyChoice));
    const FlameHitParams& one = stepwise->GetFlameValues();
    const FlameHitParams& two = atOnce->GetFlameValues();
    EXPECT_FLOAT_EQ(two.arsonPerHit, one.arsonPerHit);
    EXPECT_FLOAT_EQ(two.damagePerSecondPerHit, one.damagePerSecondPerHit);
    EXPECT_FLOAT_EQ(two.burnTimePerHit, one.burnTimePerHit);
    EXPECT_GT(two.damagePerSecondPerHit, base.damagePerSecondPerHit);
    // The demo's two entries raise the damage rate by 1.0 and 1.5 per second.
    const UnitsConfigEntryParams* entry = gUnitsConfig->GetEntryParams(UNIT_FLAMER);
    EXPECT_NEAR(two.damagePerSecondPerHit - base.damagePerSecondPerHit, 2.5f * entry->shotInterval, 1e-4f);
}

TEST_F(SquadBattleTest, AUnitMayBeSoldOnlyWhileTheSquadAndTheMoneyCouldBuyACheapestUnitAgain)
{
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "APC");
    Unit* vip = AddUnit(UNIT_VIP, Vector(8, 0, 0, 1), "VIP");
    ASSERT_TRUE(apc && vip);
    const uint32_t apcCost = gUnitFactory->GetUnitCost(UNIT_TANK_A);
    struct Case {
        const char* what;
        float health;  // share of the APC's hit points
        uint32_t money;
        bool selling;  // the level allows selling
        bool expected;
    } cases[] = {
        {"full health is worth a new APC", 1.0f, 0, true, true},
        {"half health and no money is not", 0.5f, 0, true, false},
        {"half health and the other half in money is", 0.5f, apcCost - apcCost / 2, true, true},
        {"a level that forbids selling", 1.0f, 10000, false, false},
    };
    for (const Case& c : cases) {
        gGameSession->ResetForLevel();
        gGameSession->SetLevelSwitches(c.selling, false, false);
        gGameSession->SetUnitKindAvailable(UNIT_TANK_A, true);
        gGameSession->SetUnitKindAvailable(UNIT_TANK_A_BIG, true);
        gGameSession->AddResources(c.money, false);
        apc->SetHP(apc->GetMaxHP() * c.health);
        EXPECT_EQ(apc->CanBeSold(), c.expected) << c.what;
        EXPECT_FALSE(vip->CanBeSold()) << c.what << ": a VIP is never sold";
    }
}

TEST_F(SquadBattleTest, ALostTargetSendsTheTurretToRestAboutASecondFromNowOnTheUnitsClock)
{
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "APC");
    ASSERT_NE(apc, nullptr);
    for (int step = 0; step < 45; ++step)
        StepSquad();  // the unit's clock runs three seconds
    const int64_t now = apc->GetLocalClock();
    ASSERT_GT(now, BattleClock::Ticks(2.0));
    apc->LoseTarget();
    EXPECT_GE(apc->GetRestTime(), now + BattleClock::Ticks(0.9));
    EXPECT_LE(apc->GetRestTime(), now + BattleClock::Ticks(1.1));
    apc->SetEnabled(false);
    EXPECT_GE(apc->GetRestTime(), now);
    EXPECT_LE(apc->GetRestTime(), now + BattleClock::Ticks(0.2));
}

TEST_F(SquadBattleTest, TheFinalBossIsTakenFromTheKindsExtraReachBeyondTheRange)
{
    // The tank's range is 55; against the boss it reaches 10 x 1.1 farther.
    Tower* boss = PlaceTower(TOWER_FLAMER_BOSS, Vector(0, 0, 62, 1), "Boss", kFacingSquad);
    Tower* far = PlaceTower(TOWER_C, Vector(8, 0, 62, 1), "Far", kFacingSquad);
    Unit* tank = AddUnit(UNIT_TANK_A_BIG, Vector(0, 0, 0, 1), "Tank");
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(-6, 0, 0, 1), "APC");
    ASSERT_TRUE(boss && far && tank && apc);
    for (int step = 0; step < 15 && !tank->GetTarget(); ++step)
        StepSquad();
    EXPECT_EQ(tank->GetTarget(), boss) << log;
    EXPECT_EQ(apc->GetTarget(), nullptr) << "the APC has no extra reach";
}

// The squad's kinds with a head mapping cast the head's shadow from their
// mesh's shadow bone: the description the render object hands the fake
// shadows carries the bone, the node's height and the kind's rectangle and
// reach, and with the sun low in the west the second quad lies east of the
// unit. A kind without a head mapping casts its blob alone.
TEST_F(SquadBattleTest, TheSquadsKindsCastTheirHeadsShadowFromTheirShadowBone)
{
    struct Case {
        uint32_t kind;
        bool projected;
    };
    const Case cases[] = {{UNIT_TANK_A, true},
                          {UNIT_SOLDIERS, true},
                          {UNIT_TANK_A_BIG, true},
                          {UNIT_FLAMER, true},
                          {UNIT_SUPPORT, false}};
    float x = 0.0f;
    for (const Case& c : cases) {
        const std::string name = kUnitKindNames[c.kind];
        Unit* unit = AddUnit(c.kind, Vector(x, 0, 0, 1), name.c_str());
        ASSERT_NE(unit, nullptr) << name;
        x += 20.0f;
        StepSquad();
        auto* mesh = static_cast<MeshEntity*>(unit->GetEntity());
        mesh->PrepareAnimationForRender(0);  // the frame's pose reaches the render object
        auto* context = static_cast<MeshRenderingContext*>(mesh->GetRenderingContext());
        ASSERT_NE(context, nullptr) << name;
        FakeShadowDescription description;
        ASSERT_TRUE(context->GetFakeShadowDescription(description)) << name;
        const EntityShadowParams& params = gUnitShadowParams[c.kind];
        EXPECT_EQ(description.blobRectangle[2], params.bodyMapping.z) << name;
        if (!c.projected) {
            EXPECT_EQ(description.shadowBone, -1) << name;
            continue;
        }
        const int node = mesh->GetHierarchySubobjectIndex("SHADOW");
        ASSERT_GE(node, 0) << name;
        EXPECT_EQ(description.shadowBone, mesh->GetMeshTemplate()->GetHierarchy()->GetSubobject(uint32_t(node)).bone)
            << name;
        EXPECT_GT(description.sourcePoint.y, 1.5f) << name << ": the node stands above the hull's middle";
        EXPECT_EQ(description.maxDistance, params.maxHeadShadowOffset) << name;
        EXPECT_EQ(description.projectedRectangle[0], params.headMapping.x) << name;
        EXPECT_EQ(description.list, 1) << name << ": the units' quads go to the red-only list";

        gFakeShadowBatch.Clear();
        const Vector sunFromWest = Vector(1.0f, -1.0f, 0.0f, 0.0f);
        gFakeShadowBatch.AddShadowWithSun(context->GetWorldMatrix(), context->GetInverseWorldMatrix(),
                                          context->GetPalette(), context->GetPaletteCount(), description, sunFromWest);
        ASSERT_EQ(gFakeShadowBatch.GetCount(1), 2u) << name << ": the blob and the head's quad";
        const float* head = gFakeShadowBatch.GetVertices(1) + 4 * FakeShadowBatch::kVertexFloats;
        float middleX = 0.0f;
        for (int corner = 0; corner < 4; ++corner)
            middleX += 0.25f * head[corner * FakeShadowBatch::kVertexFloats];
        const float unitX = mesh->GetGlobalPosition().x;
        EXPECT_GT(middleX, unitX + 0.5f * description.sourcePoint.y) << name << ": east of the unit";
        EXPECT_LT(middleX, unitX + description.maxDistance + 1.0f) << name;
    }
    gFakeShadowBatch.Clear();
}
