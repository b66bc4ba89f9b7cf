// The vacuum and the damper tower on the cooked demo rules: the vacuum's
// charge by the kind of the ability it draws in, the activated charge, the
// discharge's heal and the wave that brings the mission's towers back once;
// the damper's rocket, one at a time for every damper tower, drawn to a
// near decoy, its arcing flight onto the squad or the decoy's point, and
// the DAMPER field it lays.

#include "BattleTestSupport.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/ArcFlight.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/DamperRocket.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"

#include "scene/Entity.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace battletest;

namespace {

// A mission whose spawn records the vacuum's wave brings back.
class RecordingMission : public BattleMission {
public:
    // A record's index field must equal its position in this vector, because CanSpawnTower and
    // MarkTowerSpawnUsed look a record up by that index.
    std::vector<TowerSpawnRecord> records;
    void Start(int) override {}
    void Update() override {}
    void FailMission() override {}
    void ClearObjectiveStanding(int) override {}
    void MarkObjectiveDestroyed(int) override {}
    void CountObjectiveTower(int) override {}
    void OnUnitLost() override {}
    float GetRuthlessness() const override { return 0.0f; }
    uint32_t GetFlags() const override { return 0; }
    void GetLevelId(uint32_t number, uint32_t, char* out, uint32_t size) const override
    {
        // The number is padded to two digits, so 7 gives "M07"; snprintf cuts a longer result to
        // fit size, terminator included.
        std::snprintf(out, size, "M%02u", number);
    }
    void CollectTowerSpawnsInRadius(DynArray<TowerSpawnRecord>& out, const Vector& position,
                                    float radius) const override
    {
        // Used records, depots and laser bosses are skipped. The distance is measured on the
        // ground plane and compared squared, so with a radius of 10 a record 5 units away passes
        // as 25 < 100, while one exactly on the edge fails.
        for (const TowerSpawnRecord& record : records)
            if (!record.used && record.towerType != TOWER_RES && record.towerType != TOWER_LASER_BOSS &&
                record.position.Distance2XZ(position) < radius * radius)
                out.Add(record);
    }
    bool CanSpawnTower(int index) const override
    {
        // The order of the checks matters: a negative index is refused before the cast to size_t,
        // and the vector is read once both bounds hold.
        return index >= 0 && size_t(index) < records.size() && !records[size_t(index)].used;
    }
    void MarkTowerSpawnUsed(int index, bool used) override
    {
        // An index outside the vector is ignored without a report, and passing false makes a
        // record available again.
        if (index >= 0 && size_t(index) < records.size())
            records[size_t(index)].used = used;
    }
};

using SpecialTowerTest = BattleFixture;

TEST_F(SpecialTowerTest, TheVacuumChargesByTheKindOfTheAbilityItDrawsIn)
{
    const VacuumParams& v = gTowersConfig->GetVacuumConfig();
    const struct {
        int kind;
        // Charge gained per second while an ability of this kind is held; 0 marks the kinds that
        // are drawn in without charging the tower.
        float rate;
    } cases[] = {
        {ABILITY_BOOST, v.boostHero}, {ABILITY_REPAIR, v.healHero}, {ABILITY_SMOKE, v.smokeHero},
        {ABILITY_DECOY, v.decoyHero}, {ABILITY_EMP, 0.0f},          {ABILITY_SLOWDOWN, 0.0f},
        {ABILITY_CLOAK, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Tower::GetVacuumChargeRate(c.kind), c.rate) << kAbilityKindNames[c.kind];
        // Each case starts without the previous ability and vacuum, so the charge measured belongs
        // to this kind alone.
        gAbilities.Clear();
        gUnitFactory->Reset(false);
        Tower* vacuum = PlaceTower(TOWER_VACUUM, Vector(0, 0, 0, 1), "Vacuum");
        ASSERT_NE(vacuum, nullptr);
        // Exactly at the vacuum's range (35): taken, yet the tower stands
        // outside the ability's own area (strictly within its radius).
        Ability* ability = gAbilities.Place(c.kind, Vector(35, 0, 0, 1), false, nullptr);
        ASSERT_NE(ability, nullptr);
        // The first second lets the vacuum take its target; the charge is measured over the
        // following one, so the time spent on finding the ability does not count.
        StepWithAbilitiesFor(1.0f);
        // Without this check the kinds with rate 0 would pass even if the vacuum had ignored them.
        ASSERT_EQ(vacuum->GetTarget(), ability) << kAbilityKindNames[c.kind];
        const float before = vacuum->GetVacuumCharge();
        StepWithAbilitiesFor(1.0f);
        // The margin is a tenth of the rate, plus a small constant that keeps it above zero for
        // the kinds with rate 0. A rate of 0.2 may be off by 0.0201.
        EXPECT_NEAR(vacuum->GetVacuumCharge() - before, c.rate, c.rate * 0.1f + 1e-4f) << kAbilityKindNames[c.kind];
    }
}

TEST_F(SpecialTowerTest, AnActivatedVacuumChargesAloneDischargesAfterItsBuildUpAndBringsTheMissionsTowersBackOnce)
{
    const VacuumParams& v = gTowersConfig->GetVacuumConfig();
    auto* mission = new RecordingMission();
    TowerSpawnRecord near;
    near.position = Vector(5, 0, 0, 1);
    near.towerType = TOWER_C;
    near.index = 0;
    // The depot's record copies the position of the first, so the type is what keeps it from being
    // collected, not the distance.
    TowerSpawnRecord depot = near;
    depot.towerType = TOWER_RES;
    depot.index = 1;
    mission->records = {near, depot};
    // The mission pointer stays in use after the hand-over, to read the used flag once the wave
    // has passed.
    gGameSession->AdoptMission(mission);

    Tower* vacuum = PlaceTower(TOWER_VACUUM, Vector(0, 0, 0, 1), "Vacuum");
    Tower* hurt = PlaceTower(TOWER_C, Vector(-6, 0, 0, 1), "Hurt");
    ASSERT_TRUE(vacuum && hurt);
    // Damaged to half, so that the discharge has something to heal.
    hurt->SetHP(hurt->GetMaxHP() * 0.5f);
    vacuum->SetActivated(true);
    // No ability is placed here: the activated vacuum fills from 0 to 1 at the boost rate, so a
    // rate of 0.25 per second would take 4 seconds.
    const float chargeSeconds = 1.0f / v.boostHero;
    StepWithAbilitiesFor(chargeSeconds + 0.2f);
    EXPECT_FALSE(vacuum->IsVacuumWaveRunning()) << "building up";
    StepWithAbilitiesFor(v.vacuumTowerExplosionBuildUpTime + 0.2f);
    EXPECT_TRUE(vacuum->IsVacuumWaveRunning()) << log;
    EXPECT_GT(hurt->GetHP(), hurt->GetMaxHP() * 0.5f) << "the discharge heals the towers around";
    EXPECT_EQ(vacuum->GetPendingSpawnCount(), 1) << "the depot's record is never collected";
    // Counted after the discharge but before the pending tower returns, so the one extra tower
    // later can be told from the two placed by hand.
    const int towers = gUnitFactory->GetTowerCount();
    StepWithAbilitiesFor(v.towersVitalizeTime + 0.2f);
    EXPECT_EQ(gUnitFactory->GetTowerCount(), towers + 1);
    // The used flag is what stops a second return: a used record fails both the collection and
    // CanSpawnTower.
    EXPECT_TRUE(mission->records[0].used);
    EXPECT_EQ(vacuum->GetPendingSpawnCount(), 0);
    EXPECT_TRUE(vacuum->IsVacuumPausing());
    StepWithAbilitiesFor(v.vacuumTowerAfterExplPauseTime + 0.2f);
    EXPECT_FALSE(vacuum->IsVacuumPausing());
    EXPECT_EQ(gUnitFactory->GetTowerCount(), towers + 1) << "each record comes back once";
}

TEST_F(SpecialTowerTest, OneDamperRocketFliesAtATimeForEveryDamperTowerAndLaysTheField)
{
    TestUnit* unit = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 10, 1), 1.0f, "APC");
    ASSERT_NE(unit, nullptr);
    squad.units.push_back(unit);
    squad.position = Vector(0, 0, 10, 1);
    Tower* first = PlaceTower(TOWER_DAMPER, Vector(0, 0, 0, 1), "D1");
    Tower* second = PlaceTower(TOWER_DAMPER, Vector(4, 0, 0, 1), "D2");
    ASSERT_TRUE(first && second);
    // The first rocket of a level waits "NextDamperDelay" from time 0.
    const float delay = gTowersConfig->GetDamperConfig().nextDamperDelay;
    // Stops a second short of the delay; the loop below then runs 4 seconds, about 3 of them past
    // it.
    StepWithAbilitiesFor(delay - 1.0f);
    EXPECT_EQ(gUnitFactory->GetLiveShotCount(SHOTLIST_DAMPER_ROCKETS), 0);
    int most = 0;
    for (int i = 0; i < int(4.0f / kStep); ++i) {
        StepWithAbilities();
        // The count is sampled after every step, since two rockets in the air together could both
        // be gone by the end of the loop.
        most = std::max(most, gUnitFactory->GetLiveShotCount(SHOTLIST_DAMPER_ROCKETS));
    }
    EXPECT_EQ(most, 1);
    const Ability* field = gAbilities.Get(0);
    ASSERT_NE(field, nullptr) << log;
    EXPECT_EQ(field->GetKind(), ABILITY_DAMPER);
    // Which of the two towers fires first is left open; the field must name one of them as its
    // source.
    EXPECT_TRUE(field->GetSource() == first || field->GetSource() == second);
}

TEST_F(SpecialTowerTest, ADecoyNearTheDamperDrawsTheRocketWithTheSquadOutOfRange)
{
    squad.units.push_back(PlaceUnit(UNIT_TANK_A, Vector(0, 0, 190, 1), 1.0f, "Far"));
    squad.position = Vector(0, 0, 190, 1);
    Tower* damper = PlaceTower(TOWER_DAMPER, Vector(0, 0, 0, 1), "D");
    ASSERT_NE(damper, nullptr);
    // The delay has run out by a second, so the missing rocket is due to the range and not to the
    // wait.
    StepWithAbilitiesFor(gTowersConfig->GetDamperConfig().nextDamperDelay + 1.0f);
    EXPECT_EQ(gUnitFactory->GetLiveShotCount(SHOTLIST_DAMPER_ROCKETS), 0) << "the squad is out of range";
    ASSERT_NE(gAbilities.Place(ABILITY_DECOY, Vector(2, 0, 2, 1), false, nullptr), nullptr);
    StepWithAbilitiesFor(0.5f);
    EXPECT_NE(log.find("damper rocket D at=2.0,0.0,2.0 decoy"), std::string::npos) << log;
}

TEST_F(SpecialTowerTest, TheDamperRocketArcsAtItsSpeedOntoTheMovingSquadOrTheFixedDecoyPoint)
{
    const float speed = gTowersConfig->GetDamperConfig().speed;
    ASSERT_GT(speed, 0.0f);
    const Vector launch(0, 5, 0, 1);
    const struct {
        bool atDecoy;
        Vector squadLater;  // where the squad stands from the flight's middle on
        Vector landing;
        // 0 means the time is not checked, because the squad's move changes the length of the
        // path.
        float flight;  // seconds
    } cases[] = {
        {false, Vector(0, 0, 50, 1), Vector(0, 0, 50, 1), 50.0f / speed},  // straight on
        {false, Vector(0, 0, 30, 1), Vector(0, 0, 30, 1), 0.0f},           // homes on the squad
        {true, Vector(0, 0, 30, 1), Vector(0, 0, 50, 1), 50.0f / speed},   // the decoy's point stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.atDecoy ? "decoy" : "squad") << " later at z=" << c.squadLater.z);
        gAbilities.Clear();
        squad.position = Vector(0, 0, 50, 1);
        auto* rocket = new DamperRocket(launch, squad.position, nullptr, c.atDecoy);
        // Becomes null once the rocket is gone, which is how the loop below notices the arrival;
        // the raw pointer must not be used after that.
        SafePointer<BattleShot> flying(rocket);
        gUnitFactory->AddShot(SHOTLIST_DAMPER_ROCKETS, rocket);
        // Halfway along the ground the arc stands 100 above the launch height.
        const int half = int(25.0f / speed / kStep + 0.5f);
        for (int i = 0; i < half; ++i)
            StepWithAbilities();
        ASSERT_TRUE(flying);
        EXPECT_NEAR(rocket->GetCurrentPoint().z, 25.0f, 0.5f);
        EXPECT_NEAR(rocket->GetShownPoint().y, launch.y + ArcFlight::kArcHeight, 0.5f);
        // The rocket is now near z=25. With the squad moved from 50 to 30, the homing rocket must
        // land at 30, while the one sent to the decoy must still land at 50.
        squad.position = c.squadLater;
        int steps = half;
        // The limit of 200 steps ends the loop if the rocket fails to arrive; the assertion after
        // it then reports the failure.
        while (flying && steps < 200) {
            StepWithAbilities();
            ++steps;
        }
        ASSERT_FALSE(flying) << "the rocket arrives";
        if (c.flight > 0.0f) {
            // Arrival falls on a whole step, so the time may differ by one step; the extra
            // hundredth absorbs float rounding.
            EXPECT_NEAR(float(steps) * kStep, c.flight, kStep * 1.01f);
        }
        const Ability* field = gAbilities.Get(0);
        ASSERT_NE(field, nullptr) << log;
        EXPECT_EQ(field->GetKind(), ABILITY_DAMPER);
        EXPECT_NEAR(field->GetPosition().x, c.landing.x, 1e-3f);
        EXPECT_NEAR(field->GetPosition().z, c.landing.z, 1e-3f);
    }
}

TEST_F(SpecialTowerTest, ADamperRocketWithoutASquadWaitsInTheAir)
{
    host.squad = nullptr;
    // Launch and target are the same point, so distance cannot be what keeps this rocket in the
    // air.
    auto* rocket = new DamperRocket(Vector(0, 0, 0, 1), Vector(0, 0, 0, 1), nullptr, false);
    SafePointer<BattleShot> flying(rocket);
    gUnitFactory->AddShot(SHOTLIST_DAMPER_ROCKETS, rocket);
    Steps(5);
    EXPECT_TRUE(flying) << "no squad, no arrival, even from 0 units away";
    // The same rocket goes on once the squad is back, and one step is enough for it to arrive.
    host.squad = &squad;
    squad.position = Vector(0, 0, 0, 1);
    Step();
    EXPECT_FALSE(flying) << "0 units away it arrives in its first step";
}

}  // namespace
