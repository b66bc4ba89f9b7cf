// The boss actions as a mission's sequence calls them, on the cooked demo
// rules: the ray boss registered at a flag, moved, its gun switched and its
// boxes chosen; the final boss's mortar volley holding its track until every
// shell has landed, a skip cancelling even the program's first volley, and
// the refusals with their messages.

#include "game/gameplay/BattleTestSupport.h"

#include "game/gameplay/Boss.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/gameplay/VelmoBoss.h"
#include "game/sequences/BossActions.h"

#include "scene/Entity.h"
#include "scene/EntityManager.h"

#include <string>

using namespace battletest;

namespace {

// The actions with their properties set as a scene would.
struct RegisterAt : SequenceActionRegisterBoss {
    explicit RegisterAt(const char* flag) { flag_ = flag; }
};
struct MoveTo : SequenceActionMoveBossToFlag {
    MoveTo(const char* flag, bool vertical, float seconds)
    {
        flag_ = flag;
        allowVerticalMovement_ = vertical;
        SetTime(seconds);
    }
};
struct Rise : SequenceActionBossStartFromEarth {
    explicit Rise(float seconds) { SetTime(seconds); }
};
struct AddArea : SequenceActionBossAddDamageArea {
    explicit AddArea(const char* area) { area_ = area; }
};
struct SwitchBox : SequenceActionBossSwitchDamageBox {
    explicit SwitchBox(int number) { number_ = number; }
};
struct Mortar : SequenceActionVelmoBossMortarShoot {
    Mortar(std::initializer_list<const char*> flags, bool instant)
    {
        NameString* slots[] = {&target1_, &target2_, &target3_, &target4_, &target5_};
        int i = 0;
        for (const char* flag : flags)
            *slots[i++] = flag;
        instant_ = instant;
    }
};

class BossActionsTest : public BattleFixture {
protected:
    Entity* Flag(const char* name, const Vector& at, float half = 0.0f)
    {
        Entity* flag = gEntityManager.CreateEntityInGame("Demo/Area", nullptr);
        flag->SetName(name);
        flag->SetGlobalPosition(at);
        if (half > 0.0f)
            flag->SetLocalBoundingBox(BoundingBox4(Vector(-half, -50, -half, 1), Vector(half, 50, half, 1)));
        return flag;
    }
    void RunFor(float seconds)
    {
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
            Step();
    }
};

TEST_F(BossActionsTest, ASkipCancelsThePendingVolleyWhateverItsId)
{
    PlaceTower(TOWER_FLAMER_BOSS, Vector(0, 0, 0, 1), "FinalBoss");
    Step();
    VelmoBoss* boss = VelmoBoss::GetInstance();
    ASSERT_NE(boss, nullptr);
    Flag("T1", Vector(30, 0, 0, 1));
    Mortar first({"T1"}, false);
    first.OnBegin(nullptr, false);
    // The program's first volley (this test comes first): id 0.
    EXPECT_EQ(first.GetShotId(), 0);
    Step();
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_MORTAR_CHARGING);
    EXPECT_EQ(first.OnTick(nullptr, 0.0f, 0.0f, true), SEQUENCEACTION_FINISHED);
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_IDLE);
    EXPECT_FALSE(boss->IsMortarRequestPending());
    // A later volley is not held back by the cancelled one.
    Mortar second({"T1"}, false);
    second.OnBegin(nullptr, false);
    EXPECT_GE(second.GetShotId(), 0);
}

TEST_F(BossActionsTest, TheRayBossIsRegisteredMovedAndArmedByItsActions)
{
    const BossParams& params = gUnitsConfig->GetBossParams();
    Flag("BossStart", Vector(10, 0, 10, 1));
    Flag("BossHigh", Vector(40, 10 + params.upPosOffset, 10, 1));
    RegisterAt("NoSuchFlag").OnBegin(nullptr, false);
    EXPECT_TRUE(console.Contains("Couldnt find entity:NoSuchFlag"));
    EXPECT_EQ(Boss::GetCurrent(), nullptr);
    // Without a boss the actions do nothing.
    Rise(3.0f).OnBegin(nullptr, false);
    SequenceActionBossEnableGun().OnBegin(nullptr, false);

    RegisterAt("BossStart").OnBegin(nullptr, false);
    Boss* boss = Boss::GetCurrent();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->GetPosition().x, 10.0f);
    // Rising takes 3 s, then the flight to a flag 10 units higher keeps the height.
    Rise(3.0f).OnBegin(nullptr, false);
    RunFor(3.1f);
    EXPECT_NEAR(boss->GetPosition().y, params.upPosOffset, 1e-3f);
    MoveTo("BossHigh", false, 5.0f).OnBegin(nullptr, false);
    RunFor(2.5f);
    EXPECT_GT(boss->GetPosition().x, 10.0f);
    EXPECT_LT(boss->GetPosition().x, 40.0f);
    RunFor(2.6f);
    EXPECT_EQ(boss->GetPosition().x, 40.0f);
    EXPECT_NEAR(boss->GetPosition().y, params.upPosOffset, 1e-3f);

    // Toggled twice, the gun is as it was.
    SequenceActionBossSwitchGunState().OnBegin(nullptr, false);
    EXPECT_TRUE(boss->IsGunEnabled());
    SequenceActionBossSwitchGunState().OnBegin(nullptr, false);
    EXPECT_FALSE(boss->IsGunEnabled());

    // Box 3 with one area is refused; with two it is the second.
    Flag("AreaA", Vector(0, 0, 50, 1), 20.0f);
    Flag("AreaB", Vector(0, 0, -50, 1), 20.0f);
    AddArea("AreaA").OnBegin(nullptr, false);
    SwitchBox(3).OnBegin(nullptr, false);
    EXPECT_TRUE(console.Contains("Missing two Damage Boxes for boss"));
    AddArea("AreaB").OnBegin(nullptr, false);
    SwitchBox(3).OnBegin(nullptr, false);
    EXPECT_EQ(boss->GetActiveBox(), 1);

    SequenceActionBossSwitchToPhaseTwo().OnBegin(nullptr, false);
    EXPECT_EQ(boss->GetPhase(), 2);
}

TEST_F(BossActionsTest, TheMortarShotHoldsItsTrackUntilTheVolleyHasLanded)
{
    Mortar none({}, false);
    none.OnBegin(nullptr, false);
    EXPECT_TRUE(console.Contains("SequenceActionVelmoBossMortarShoot: boss does not exist! (OnBegin)"));
    EXPECT_EQ(none.OnTick(nullptr, 0.0f, 0.0f, false), SEQUENCEACTION_FINISHED);

    PlaceTower(TOWER_FLAMER_BOSS, Vector(0, 0, 0, 1), "FinalBoss");
    Step();
    VelmoBoss* boss = VelmoBoss::GetInstance();
    ASSERT_NE(boss, nullptr);

    // No target flag at all: refused, finished at the first tick.
    Mortar empty({}, false);
    empty.OnBegin(nullptr, false);
    EXPECT_TRUE(console.Contains("SequenceActionVelmoBossMortarShoot: no target flags defined!"));
    EXPECT_EQ(empty.OnTick(nullptr, 0.0f, 0.0f, false), SEQUENCEACTION_FINISHED);

    Flag("T1", Vector(30, 0, 0, 1));
    Flag("T2", Vector(0, 0, 90, 1));
    Flag("T3", Vector(-50, 0, -50, 1));
    Mortar volley({"T1", "Missing", "T2", "T3"}, false);
    volley.OnBegin(nullptr, false);
    EXPECT_TRUE(console.Contains("SequenceActionVelmoBossMortarShoot: target flag (Missing) not found!"));
    ASSERT_GE(volley.GetShotId(), 0);
    int ticks = 0;
    while (volley.OnTick(nullptr, 0.0f, 0.0f, false) == SEQUENCEACTION_RUNNING && ticks < 2000) {
        Step();
        ++ticks;
    }
    // Charged 2 s, then three shells, every one of them landed.
    EXPECT_GT(ticks, int(VelmoBoss::kMortarChargeSeconds / kStep));
    EXPECT_LT(ticks, 2000);
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_IDLE);
    size_t landed = 0;
    for (size_t at = log.find("mortar landed"); at != std::string::npos; at = log.find("mortar landed", at + 1))
        ++landed;
    EXPECT_EQ(landed, 3u);
}

}  // namespace
