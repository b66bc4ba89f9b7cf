// Towers on the demo's templates: what each type's destruction does, the
// target choice among squad units, the shot cadence, the range at the aiming
// step, the rise of a spawned tower to its site's height, the barricade
// rule, a type that cannot be built, a second hit on a destroyed object,
// and the endless drop marker over a tower that leaves a drop.

#include "BattleTestSupport.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"

#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"

using namespace battletest;

namespace {

class TowerTest : public BattleFixture {};

}  // namespace

TEST_F(TowerTest, EachTypesDestructionPaysAndReportsAsItsTypeSays)
{
    struct Row {
        int type;
        bool speech;  // "TOWER_DESTROYED"
        bool quake;
        bool combo;
        bool squadCounts;
    };
    const Row rows[] = {
        {TOWER_C, true, true, true, true},
        {TOWER_SCORCHER, true, true, true, true},
        {TOWER_RAY, true, true, true, true},
        {TOWER_A, true, true, true, true},
        {TOWER_GEN, false, true, false, false},
        {TOWER_RES, false, false, false, false},
        {TOWER_VACUUM, true, true, true, true},
        {TOWER_DAMPER, true, true, true, true},
        {TOWER_BARYKADA_1, true, true, false, true},
        {TOWER_BARYKADA_2, true, true, false, true},
        {TOWER_GENERATOR_1, true, true, false, true},
        {TOWER_GENERATOR_2, true, true, false, true},
        {TOWER_LASER_BOSS, true, true, true, true},
        {TOWER_FLAMER, true, true, true, true},
        {TOWER_FLAMER_BOSS, false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(kTowerTypeNames[row.type]);
        Tower* tower = PlaceTower(row.type, Vector(0, 0, 0, 1), "T");
        ASSERT_NE(tower, nullptr);
        tower->SetDestroScript("Boom");
        gSpeechPlayer->Reset();
        const int shakes = host.shakes;
        const int towersBefore = squad.destroyedTowers;
        const int combo = gGameSession->GetComboKills();
        const uint32_t resources = gGameSession->GetResources();
        const size_t sequences = host.sequences.size();
        const int count = gUnitFactory->GetTowerCount();

        EXPECT_EQ(tower->ChangeHP(-1e6f, 1.0f, 0.0f, false, false, nullptr, false, false), 0);

        EXPECT_EQ(gSpeechPlayer->IsSpeechPending(), row.speech);
        EXPECT_EQ(host.shakes - shakes, row.quake ? 1 : 0);
        EXPECT_EQ(gGameSession->GetComboKills() - combo, row.combo ? 1 : 0);
        EXPECT_EQ(squad.destroyedTowers - towersBefore, row.squadCounts ? 1 : 0);
        EXPECT_EQ(gGameSession->GetResources() - resources, gTowersConfig->GetEntryParams(row.type)->resourcesValue);
        ASSERT_EQ(host.sequences.size(), sequences + 1);
        EXPECT_EQ(host.sequences.back(), "Boom");
        // The factory removed it with its entity.
        EXPECT_EQ(gUnitFactory->GetTowerCount(), count - 1);
    }
}

TEST_F(TowerTest, AnObjectAlreadyDestroyedIsNotDestroyedAgain)
{
    LocalDecoy* decoy = PlaceDecoy("Truck", Vector(0, 0, 10, 1), 5.0f, 1.0f);
    decoy->SetDestroScript("DecoyGone");
    EXPECT_EQ(decoy->ChangeHP(-10.0f, 1.0f, 1.0f, true, true, nullptr, false, true), 0);
    EXPECT_FALSE(decoy->IsActive());
    EXPECT_TRUE(decoy->GetEntity()->IsHidden());
    EXPECT_EQ(decoy->ChangeHP(-10.0f, 1.0f, 1.0f, true, true, nullptr, false, true), 0);
    EXPECT_EQ(decoy->ChangeHP(+3.0f, 1.0f, 1.0f, true, true, nullptr, false, true), 0);
    EXPECT_EQ(host.sequences.size(), 1u);
    int destroyed = 0;
    for (const std::string& line : Lines(log))
        destroyed += line.find("destroyed Truck") != std::string::npos ? 1 : 0;
    EXPECT_EQ(destroyed, 1);
    // Armed again, it can fall again.
    decoy->SetHP(5.0f);
    EXPECT_EQ(decoy->ChangeHP(-10.0f, 1.0f, 1.0f, true, true, nullptr, false, true), 0);
    EXPECT_EQ(host.sequences.size(), 2u);
}

TEST_F(TowerTest, ATypeThatCannotBeBuiltIsLoggedAndNotRegistered)
{
    EXPECT_EQ(gUnitFactory->CreateTower(TOWER_TYPE_COUNT + 3, nullptr), nullptr);
    EXPECT_TRUE(console.Contains("Cannot create tower of type 18, template: ?"));
    EXPECT_EQ(gUnitFactory->GetTowerCount(), 0);
    Steps(2);  // nothing half-made is stepped
}

TEST_F(TowerTest, EqualAlignmentGoesToTheUnitEarlierInTheSquad)
{
    Tower* tower = PlaceTower(TOWER_C, Vector(0, 0, 0, 1), "C");
    // Two units mirrored about the gun's forward axis: equal alignment.
    TestUnit* left = PlaceUnit(UNIT_TANK_A, Vector(-6, 0, 20, 1), 5.0f, "left");
    TestUnit* right = PlaceUnit(UNIT_TANK_A, Vector(6, 0, 20, 1), 5.0f, "right");
    for (auto order : {std::vector<GameEntity*>{right, left}, std::vector<GameEntity*>{left, right}}) {
        squad.units = order;
        tower->ReleaseTarget();
        DynArray<GameEntity*> candidates;
        candidates.Add(left);
        candidates.Add(right);
        tower->ChooseTarget(candidates);
        EXPECT_EQ(tower->GetTarget(), order[0]);
        EXPECT_EQ(tower->GetState(), TOWERSTATE_ATTACKING);
    }
}

TEST_F(TowerTest, ABeamShotLateByATenthOfItsPeriodKeepsTheRhythmAndLaterRestartsIt)
{
    struct Case {
        float late;  // of the period
        bool keepsRhythm;
    };
    for (const Case& c : {Case{0.1f, true}, Case{0.3f, false}}) {
        SCOPED_TRACE(c.late);
        Tower* tower = PlaceTower(TOWER_C, Vector(0, 0, 0, 1), "C");
        // Straight ahead of the gun at its height: lined up from the start.
        const Vector gun = tower->GetMeshEntity()->GetGlobalHierarchyPositionVector(tower->GetGunNode());
        TestUnit* unit = PlaceUnit(UNIT_TANK_A, Vector(0, gun.y - 1.4f, 20, 1), 5.0f, "ahead");
        squad.units = {unit};
        DynArray<GameEntity*> candidates;
        candidates.Add(unit);
        tower->ChooseTarget(candidates);
        ASSERT_EQ(tower->GetTarget(), unit);

        const float period = gTowersConfig->GetEntryParams(TOWER_C)->shotInterval +
                             gTowersConfig->GetEntryParams(TOWER_C)->pauseInterval;
        const int64_t due = tower->GetNextShotTime();
        AdvanceClocks(BattleClock::Seconds(due - tower->GetLocalClock()) + c.late * period);
        tower->AdvanceLocalClock(1.0f, 1.0f);
        const int64_t now = tower->GetLocalClock();
        tower->Aim();
        ASSERT_EQ(tower->GetSubState(), TOWERSUB_FIRING) << "the shot did not start";
        const int64_t expected = (c.keepsRhythm ? due : now) + BattleClock::Ticks(period);
        EXPECT_EQ(tower->GetNextShotTime(), expected);
        gUnitFactory->Reset(false);
    }
}

// The beam's effect hangs on the gun: stretched along it to the target,
// placed where the gun is, away from the world's origin.
TEST_F(TowerTest, ABeamsEffectStretchesFromTheGunNotFromTheOrigin)
{
    Tower* tower = PlaceTower(TOWER_C, Vector(40, 0, 40, 1), "C");
    MeshEntity* mesh = tower->GetMeshEntity();
    const Vector gun = mesh->GetGlobalHierarchyPositionVector(tower->GetGunNode());
    TestUnit* unit = PlaceUnit(UNIT_TANK_A, Vector(40, gun.y - 1.4f, 60, 1), 5.0f, "ahead");
    squad.units = {unit};
    DynArray<GameEntity*> candidates;
    candidates.Add(unit);
    tower->ChooseTarget(candidates);
    ASSERT_EQ(tower->GetTarget(), unit);
    AdvanceClocks(BattleClock::Seconds(tower->GetNextShotTime() - tower->GetLocalClock()));
    tower->AdvanceLocalClock(1.0f, 1.0f);
    tower->Aim();
    ASSERT_EQ(tower->GetSubState(), TOWERSUB_FIRING) << "the shot did not start";
    mesh->UpdateMountedObjects();
    SFXEntity* beam = nullptr;
    for (int i = 0; i < mesh->GetChildrenCount() && !beam; ++i)
        if (Entity* child = mesh->GetChild(i); child && child->IsMounted())
            beam = dynamic_cast<SFXEntity*>(child);
    ASSERT_NE(beam, nullptr) << "no beam mounted on the tower";
    const Vector at = beam->GetGlobalLocationMatrix().v[3];
    EXPECT_FLOAT_EQ(at.w, 1.0f);
    EXPECT_NEAR(at.x, gun.x, 1.0f);
    EXPECT_NEAR(at.z, gun.z, 1.0f);
}

TEST_F(TowerTest, ATargetBeyondTheRangeIsDroppedAtTheAimingStepWhateverItsHeight)
{
    Tower* tower = PlaceTower(TOWER_C, Vector(0, 0, 0, 1), "C");
    const float range = gTowersConfig->GetEntryParams(TOWER_C)->range;
    TestUnit* near = PlaceUnit(UNIT_TANK_A, Vector(0, 0, range - 1.0f, 1), 5.0f, "near");
    squad.units = {near};
    DynArray<GameEntity*> candidates;
    candidates.Add(near);
    tower->ChooseTarget(candidates);
    ASSERT_EQ(tower->GetTarget(), near);
    // Horizontally one unit beyond the range, but low: the height does not count.
    near->GetEntity()->SetGlobalPosition(Vector(0, -50, range + 1.0f, 1));
    Step();
    EXPECT_EQ(tower->GetTarget(), nullptr);
    EXPECT_EQ(tower->GetState(), TOWERSTATE_IDLE);
}

TEST_F(TowerTest, ASpawnedTowerRisesFromFortyBelowToItsSitesHeight)
{
    EndlessTowerRecord site;
    site.worldMatrix.LoadTranslation(5.0f, 3.0f, 5.0f);
    Tower* tower = gUnitFactory->CreateSpawnedEndlessTower(TOWER_RAY, 0.5f, site);
    EXPECT_EQ(tower->GetEntity(), nullptr);
    EXPECT_EQ(tower->GetState(), TOWERSTATE_EMERGING);
    Steps(9);  // past the delay: it has emerged
    ASSERT_NE(tower->GetEntity(), nullptr);
    const float startY = tower->GetEntity()->GetGlobalPosition().y;
    EXPECT_LT(startY, -30.0f);
    Steps(20);
    EXPECT_EQ(tower->GetEmergeScale(), 1.0f);
    EXPECT_FLOAT_EQ(tower->GetEntity()->GetGlobalPosition().y, 3.0f);
    EXPECT_EQ(tower->GetState(), TOWERSTATE_IDLE);
}

TEST_F(TowerTest, ABarricadeBreaksWhenTheSquadComesCloserThanTheSquareRootOfFourteen)
{
    Tower* barricade = PlaceTower(TOWER_BARYKADA_1, Vector(0, 0, 0, 1), "Block");
    const float hp = barricade->GetHP();
    squad.position = Vector(3.75f, 0, 0, 1);  // 14.06 squared: outside
    Step();
    EXPECT_EQ(barricade->GetHP(), hp);
    squad.position = Vector(3.7f, 25.0f, 0, 1);  // 13.69 squared: inside, whatever the height
    Step();
    EXPECT_EQ(barricade->GetHP(), hp - 100.0f);
}

TEST_F(TowerTest, HitPointsHealUpToTheMaximumTowersIgnoreTheFactorsAndAnIndestructibleOneNeverChanges)
{
    Tower* tower = PlaceTower(TOWER_C, Vector(0, 0, 0, 1), "C");
    const float max = tower->GetMaxHP();
    EXPECT_EQ(tower->ChangeHP(-50.0f, 3.0f, 7.0f, true, true, nullptr, false, true), 1);
    EXPECT_EQ(tower->GetHP(), max - 50.0f);
    EXPECT_EQ(tower->ChangeHP(+80.0f, 1.0f, 1.0f, true, true, nullptr, false, true), 1);
    EXPECT_EQ(tower->GetHP(), max);
    tower->SetIndestructible(true);
    EXPECT_EQ(tower->ChangeHP(-1e6f, 1.0f, 1.0f, true, true, nullptr, false, true), 1);
    EXPECT_EQ(tower->GetHP(), max);
}

TEST_F(TowerTest, FlamesIgniteAtOnceOrHeatUpAndCoolDownAfterTheNoHitDelay)
{
    Tower* tower = PlaceTower(TOWER_C, Vector(0, 0, 0, 1), "C");
    FlameHitParams flame;
    flame.burnTimePerHit = 0.5f;
    flame.damagePerSecondPerHit = 2.0f;
    flame.arsonPerHit = 1.0f;
    flame.burnTimeAtIgnition = 2.0f;
    flame.burnTimeMax = 4.0f;
    flame.damagePerSecondMin = 10.0f;
    flame.damagePerSecondMax = 30.0f;
    flame.damagePerSecondDecrease = 1.0f;
    flame.noHitDelay = 1.0f;

    // A threshold not above the arson per hit: burning from the first hit,
    // and the first burning step deals nothing, only lifts the damage rate.
    flame.arsonThreshold = 1.0f;
    tower->ApplyFlame(flame);
    EXPECT_TRUE(tower->IsBurning());
    const float hp = tower->GetHP();
    AdvanceClocks(kStep);
    tower->UpdateBurning();
    EXPECT_EQ(tower->GetHP(), hp);
    EXPECT_EQ(tower->GetBurnDamagePerSecond(), 10.0f);
    AdvanceClocks(kStep);
    tower->UpdateBurning();
    EXPECT_NEAR(tower->GetHP(), hp - 10.0f * kStep, 1e-3f);
    tower->ExtinguishFire();
    EXPECT_FALSE(tower->HasFlameContact());

    // A higher threshold: the object heats up; without hits the heat stays
    // for the no-hit delay, then goes by at most a step's time per step.
    flame.arsonThreshold = 3.0f;
    tower->ApplyFlame(flame);
    EXPECT_FALSE(tower->IsBurning());
    EXPECT_EQ(tower->GetArsonProgress(), 1.0f);
    AdvanceClocks(0.9f);
    tower->UpdateBurning();
    EXPECT_EQ(tower->GetArsonProgress(), 1.0f);
    AdvanceClocks(0.5f);  // 0.4 s past the delay, in a step of 0.5 s
    tower->UpdateBurning();
    EXPECT_NEAR(tower->GetArsonProgress(), 0.6f, 1e-4f);
    AdvanceClocks(kStep);  // a short step takes off no more than itself
    tower->UpdateBurning();
    EXPECT_NEAR(tower->GetArsonProgress(), 0.6f - kStep, 1e-4f);
    // Hits heat it up again until the threshold is reached.
    tower->ApplyFlame(flame);
    tower->ApplyFlame(flame);
    EXPECT_FALSE(tower->IsBurning());
    tower->ApplyFlame(flame);
    EXPECT_TRUE(tower->IsBurning());
    EXPECT_EQ(tower->GetBurnDamagePerSecond(), 10.0f);
}

TEST_F(TowerTest, AFlameSweepsAlongTheSquadAndTurnsAtItsEnd)
{
    Tower* tower = PlaceTower(TOWER_FLAMER, Vector(0, 0, 0, 1), "Flamer");
    // The first unit straight ahead of the gun: the flame's alignment picks it.
    TestUnit* first = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 15, 1), 5.0f, "first");
    TestUnit* second = PlaceUnit(UNIT_TANK_A, Vector(4, 0, 15, 1), 5.0f, "second");
    TestUnit* third = PlaceUnit(UNIT_TANK_A, Vector(8, 0, 15, 1), 5.0f, "third");
    squad.units = {first, second, third};
    const float interval = gTowersConfig->GetFlamerConfig().dotTimeIntervalToSwitchTarget;
    std::vector<GameEntity*> chosen;
    for (int i = 0; i < 5; ++i) {
        DynArray<GameEntity*> candidates;
        for (GameEntity* unit : squad.units)
            candidates.Add(unit);
        tower->ChooseTarget(candidates);
        chosen.push_back(tower->GetTarget());
        AdvanceClocks(interval + 0.01f);
        tower->AdvanceLocalClock(1.0f, 1.0f);
    }
    const std::vector<GameEntity*> expected = {first, second, third, second, first};
    EXPECT_EQ(chosen, expected);
}

TEST_F(TowerTest, AnEndlessTowerWithADropShowsItsMarkerOverItsSiteOnceItStands)
{
    gGameSession->SetCurrentLevelChain(1);  // the endless chain
    auto spawn = [](float x, uint32_t drop) {
        EndlessTowerRecord site;
        site.worldMatrix.LoadTranslation(x, 3.0f, 5.0f);
        Tower* tower = gUnitFactory->CreateSpawnedEndlessTower(TOWER_C, 0.1f, site);
        tower->SetDropInfo(false, drop != 0xFFFFFFFFu, false, drop);
        return tower;
    };
    Tower* smoke = spawn(0.0f, DROP_SMOKE);
    Tower* none = spawn(30.0f, 0xFFFFFFFFu);
    Tower* emp = spawn(60.0f, DROP_EMP);  // no marker for this kind
    EXPECT_EQ(smoke->GetDropMarker(), nullptr) << "not before it stands";
    Steps(4);
    ASSERT_NE(smoke->GetEntity(), nullptr);
    SFXEntity* marker = smoke->GetDropMarker();
    ASSERT_NE(marker, nullptr);
    // Over the site, not over the tower still rising from below it.
    const Vector at = marker->GetGlobalPosition();
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    EXPECT_NEAR(at.y, 68.0f, 1e-4f);
    EXPECT_NEAR(at.z, 5.0f, 1e-4f);
    EXPECT_FALSE(marker->IsHidden());
    EXPECT_NE(log.find(" type=2 shown"), std::string::npos) << log;
    EXPECT_EQ(none->GetDropMarker(), nullptr);
    EXPECT_EQ(emp->GetDropMarker(), nullptr);
    EXPECT_TRUE(console.Contains("Game specific: drop sfx to display in tactical not found for ability 3"));

    // The tower falls: its marker is hidden and let go.
    const SafePointer<SFXEntity> held(marker);
    smoke->ChangeHP(-1e6f, 1.0f, 0.0f, false, true, nullptr, false, false);
    EXPECT_TRUE(!held.Get() || held.Get()->IsHidden());

    // A campaign level shows none.
    gGameSession->SetCurrentLevelChain(0);
    Tower* campaign = spawn(90.0f, DROP_HEAL);
    Steps(4);
    ASSERT_NE(campaign->GetEntity(), nullptr);
    EXPECT_EQ(campaign->GetDropMarker(), nullptr);
}
