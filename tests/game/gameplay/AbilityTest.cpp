// Abilities on the cooked demo rules: placement refusals against the
// cooldown and the placing block, the area rules (repair thresholds, smoke
// overlap, the strict radius, an area without its effect), EMP and slowdown on towers, the decoy, the
// airstrike's and the artillery's schedules (also without their explosion
// effects, and the airstrike's blast riding on its target), the
// DAMPER field's markers, and the checkpoint record of every kind.

#include "BattleTestSupport.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace battletest;

namespace {

// Drives the shared gAbilities over a small live field: a test places abilities, moves time on
// with the step helpers, and then reads the outcome from units and towers, the battle log or the
// ability itself. The third argument of Place tells a consuming placement (true) from a scripted
// one (false), and only the cooldown and use-count checks need the first. Ability pointers are
// read only before their ability has left gAbilities, so loops that run one to its end take what
// they need beforehand. The helpers below pass the ability state through a byte vector, which the
// last two tests compare, cut short and patch.
std::vector<uint8_t> SaveAbilities()
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    EXPECT_TRUE(gAbilities.SaveState(writer));
    // The bytes are copied out before Discard, because the data belongs to the stream and not to
    // this vector.
    std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    writer.Discard();
    return bytes;
}

// Reads only the first length bytes, so a caller can present a record cut short without copying
// it. Length must not exceed bytes.size(). The result is that of RestoreState, and the tests count
// on false for a damaged or shortened record.
bool RestoreAbilities(const std::vector<uint8_t>& bytes, size_t length)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(length)));
    return gAbilities.RestoreState(reader);
}

class AbilityTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the code below would run on a fixture that was not set up.
        if (IsSkipped())
            return;
        for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
            gGameSession->SetStartAbilityCount(kind, 3);
        // The start counts are set before the reset so that the level begins with them: after one
        // consuming placement a kind has 3 - 1 = 2 uses left.
        gGameSession->ResetForLevel();
        gGameSession->SetGameActive(true);
    }
    static float RangeOf(int kind) { return gUnitsConfig->GetAbilityEntryParams(kind)->GetRange(0); }
};

// Follows one kind through placement, refusal and recovery. The use count goes 3 to 2 on the first
// placement and stays at 2 through both the refusal and the scripted placement, which shows that
// neither takes a use.
TEST_F(AbilityTest, ACooldownRefusesASecondConsumingPlacementButNeverAScriptedOne)
{
    const float cooldown = gUnitsConfig->GetAbilityEntryParams(ABILITY_SMOKE)->cooldown;
    ASSERT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(0, 0, 0, 1), true, nullptr), nullptr);
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_SMOKE), 2u);
    EXPECT_FALSE(gAbilities.IsReady(ABILITY_SMOKE));
    // Taken after the successful placement, so the comparison below sees only what the refused one
    // adds.
    const int32_t used = gGameSession->GetAbilitiesUsed();
    EXPECT_EQ(gAbilities.Place(ABILITY_SMOKE, Vector(5, 0, 0, 1), true, nullptr), nullptr) << "cooling down";
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_SMOKE), 2u) << "a refusal takes no use";
    EXPECT_EQ(gGameSession->GetAbilitiesUsed(), used) << "a refused placement counts for nothing";
    EXPECT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(5, 0, 0, 1), false, nullptr), nullptr) << "scripted";
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_SMOKE), 2u);
    // Only the clocks move here and no ability is stepped, so readiness has to follow from the
    // time passed. The extra 0.1 s puts the check clearly past the end of the cooldown.
    AdvanceClocks(cooldown + 0.1f);
    EXPECT_TRUE(gAbilities.IsReady(ABILITY_SMOKE));
    // Progress is not capped at 1: once the cooldown is over it goes on growing, so code that
    // draws it must expect values above 1.
    EXPECT_GT(gAbilities.GetCooldownProgress(ABILITY_SMOKE), 1.0f);
    EXPECT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(9, 0, 0, 1), true, nullptr), nullptr);

    // With no use left the kind is refused whatever the time.
    gGameSession->SetStartAbilityCount(ABILITY_EMP, 0);
    // The new start count of 0 is put into effect by the reset, as in SetUp.
    gGameSession->ResetForLevel();
    EXPECT_FALSE(gAbilities.IsReady(ABILITY_EMP));
    EXPECT_EQ(gAbilities.Place(ABILITY_EMP, Vector(0, 0, 0, 1), true, nullptr), nullptr);
    EXPECT_NE(log.find("ability refused EMP"), std::string::npos) << log;
    // A blocked kind is not ready although it has uses and no cooldown.
    gGameSession->SetAbilityBlocked(ABILITY_REPAIR, true);
    EXPECT_FALSE(gAbilities.IsReady(ABILITY_REPAIR));
}

TEST_F(AbilityTest, APlacingBlockAcceptsJustInsideItsRadiusAndRefusesJustBeyond)
{
    // The marker stands at x = 10 and the strikes below share that x, so their distance from it is
    // simply their z.
    MeshEntity* marker = PlaceMesh("Demo/ConvoyTruck", "BlockMarker", Vector(10, 0, 0, 1));
    ASSERT_NE(marker, nullptr);
    gGameSession->SetAbilityPlacingBlock(true, ABILITY_AIRSTRIKE, "BlockMarker", 20.0f);
    // 0.95 x 20 = 19.
    EXPECT_NE(gAbilities.Place(ABILITY_AIRSTRIKE, Vector(10, 0, 18.99f, 1), false, nullptr), nullptr);
    // 19.05 lies inside the full radius of 20 but beyond the 19 that counts, so this placement
    // tells the shortened radius from the plain one.
    EXPECT_EQ(gAbilities.Place(ABILITY_AIRSTRIKE, Vector(10, 0, 19.05f, 1), false, nullptr), nullptr);
    // Other kinds are not blocked.
    EXPECT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(10, 0, 60, 1), false, nullptr), nullptr);
    // The accepted strike and the smoke are there; the refused strike left nothing behind.
    EXPECT_EQ(gAbilities.GetCount(), 2);
}

// Three damaged tanks separate the two rules. Low at 55 % and Fair at 65 % lie on either side of
// the 60 % limit and both are healed, yet only Low is counted. Edge, at 50 %, would show any
// healing, but stands at a distance of exactly the range and gets none.
TEST_F(AbilityTest, RepairHealsUnitsStrictlyInsideAndCountsOnlyThoseItBroughtBackFromBelowSixtyPercent)
{
    Unit* low = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "Low");
    Unit* fair = AddUnit(UNIT_TANK_A, Vector(4, 0, 0, 1), "Fair");
    const float r = RangeOf(ABILITY_REPAIR);
    Unit* edge = AddUnit(UNIT_TANK_A, Vector(0, 0, r, 1), "Edge");  // exactly on the radius: outside
    ASSERT_TRUE(low && fair && edge);
    low->SetHP(low->GetMaxHP() * 0.55f);
    fair->SetHP(fair->GetMaxHP() * 0.65f);
    edge->SetHP(edge->GetMaxHP() * 0.5f);
    Ability* repair = gAbilities.Place(ABILITY_REPAIR, Vector(0, 0, 0, 1), false, nullptr);
    ASSERT_NE(repair, nullptr);
    StepWithAbilities();
    EXPECT_FLOAT_EQ(low->GetHP(), low->GetMaxHP() * 0.55f) << "the first step only starts the repair";
    StepWithAbilitiesFor(2.0f);
    EXPECT_GT(low->GetHP(), low->GetMaxHP() * 0.55f);
    EXPECT_GT(fair->GetHP(), fair->GetMaxHP() * 0.65f);
    EXPECT_FLOAT_EQ(edge->GetHP(), edge->GetMaxHP() * 0.5f);
    EXPECT_EQ(repair->GetRepairedUnitCount(), 1) << "only the unit that was below 60 %";
    EXPECT_TRUE(low->IsBeingRepaired());
    float repairHealed = 0.0f;
    // The counter is read before each step because the step that ends the ability also takes it
    // out of gAbilities, after which the pointer must not be used. The limit of 300 steps turns an
    // ability that never ends into a failed check instead of a hang.
    for (int steps = 0; gAbilities.GetCount() > 0 && steps < 300; ++steps) {
        repairHealed = repair->GetAchievementCounter();
        StepWithAbilities();
    }
    EXPECT_EQ(gAbilities.GetCount(), 0);
    EXPECT_NE(log.find("ability ended REPAIR"), std::string::npos);
    EXPECT_NE(log.find("restored=1"), std::string::npos) << log;
    // The profile's achievements: the unit brought back from below 60 %
    // counts once for "Repairman", the hit points healed for "MilitaryNurse".
    const AchievementParams& thresholds = gUnitsConfig->GetAchievementParams();
    // The healed amount is cut to a whole number, not rounded: 123.7 hit points would be expected
    // as "123". The vector comparison also fixes the order of the two entries and rules out a
    // third.
    const std::vector<std::string> expected = {"Repairman +1/" + std::to_string(thresholds.Get("Repairman")),
                                               "MilitaryNurse " + std::to_string(uint32_t(repairHealed)) +
                                                   ">=" + std::to_string(thresholds.Get("MilitaryNurse"))};
    EXPECT_EQ(host.achievements, expected);
}

TEST_F(AbilityTest, TwoOverlappingSmokesKeepAUnitInSmokeUntilBothHaveEnded)
{
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "APC");
    ASSERT_NE(apc, nullptr);
    const SkillParams* smoke = gUnitsConfig->GetAbilityEntryParams(ABILITY_SMOKE);
    // A smoke lasts for its timeout and then for its end effect. If that came to 10 s, the second
    // smoke would be placed at 5 s, the first would be gone at the check at 10.2 s, and the second
    // at the check at 15.4 s.
    const float life = smoke->timeout + smoke->endEffectTimeout;
    ASSERT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(2, 0, 0, 1), false, nullptr), nullptr);
    StepWithAbilitiesFor(life / 2.0f);
    ASSERT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(-2, 0, 0, 1), false, nullptr), nullptr);
    EXPECT_TRUE(apc->IsInSmoke());
    StepWithAbilitiesFor(life / 2.0f + 0.2f);
    EXPECT_EQ(gAbilities.GetCount(), 1) << "the first has ended";
    EXPECT_TRUE(apc->IsInSmoke()) << "the second still covers it";
    StepWithAbilitiesFor(life / 2.0f + 0.2f);
    EXPECT_EQ(gAbilities.GetCount(), 0);
    // The unit's smoke state is checked one step after the last smoke has gone, so that the unit
    // has been stepped with no smoke left.
    StepWithAbilities();
    EXPECT_FALSE(apc->IsInSmoke());
}

// The point lies three ranges from the origin, so no single smoke can cover both tanks. If a
// missing effect made the area fall back to the origin, the two expectations would come out the
// wrong way round.
TEST_F(AbilityTest, ASmokeWithoutItsEffectCoversTheUnitsAroundItsPointNotAroundTheOrigin)
{
    // The rules are shared by all tests, so the const is cast away only to swap the effect name
    // for a while. The old name is kept as a copy, since the field itself is overwritten.
    auto& smoke = const_cast<SkillParams&>(*gUnitsConfig->GetAbilityEntryParams(ABILITY_SMOKE));
    const float range = smoke.GetRange(0);
    const Vector point(range * 3.0f, 0, 0, 1);
    // The offset has w = 0, so the sum keeps w = 1 and remains a position.
    Unit* near = AddUnit(UNIT_TANK_A, point + Vector(1, 0, 0, 0), "Near");
    Unit* origin = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "Origin");
    ASSERT_TRUE(near && origin);
    const NameString effect = smoke.sfxTemplateName;
    smoke.sfxTemplateName = "iPHONE/EFEKTY/Abilities/NoSuchSmoke";
    const Ability* placed = gAbilities.Place(ABILITY_SMOKE, point, false, nullptr);
    StepWithAbilitiesFor(0.5f);
    // Put back before the first assertion that could leave the test, otherwise a failure here
    // would pass the missing effect on to later tests. That is why the check of placed waits until
    // below.
    smoke.sfxTemplateName = effect;
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(near->IsInSmoke());
    EXPECT_FALSE(origin->IsInSmoke());
}

TEST_F(AbilityTest, EmpSilencesTowersInsideAndSlowdownSlowsThemWhateverTheirHeight)
{
    // Near is raised by 12 while both areas are placed at height 0, so the test also covers towers
    // that stand well above the ability's point.
    Tower* near = PlaceTower(TOWER_C, Vector(0, 12, 5, 1), "Near");
    Tower* far = PlaceTower(TOWER_C, Vector(0, 0, 200, 1), "Far");
    ASSERT_TRUE(near && far);
    ASSERT_NE(gAbilities.Place(ABILITY_EMP, Vector(0, 0, 0, 1), false, nullptr), nullptr);
    StepWithAbilitiesFor(1.0f);
    // Read after a second of EMP rather than at once, so the comparison does not depend on the
    // step in which the EMP takes hold.
    const int64_t silenced = near->GetLocalClock();
    StepWithAbilitiesFor(1.0f);
    EXPECT_EQ(near->GetLocalClock(), silenced) << "an EMP stops the tower's clock";
    EXPECT_GT(far->GetLocalClock(), silenced);
    // Removes the EMP first; otherwise the clock would stay stopped and the slowdown could not be
    // measured.
    gAbilities.Clear();
    ASSERT_NE(gAbilities.Place(ABILITY_SLOWDOWN, Vector(0, 0, 0, 1), false, nullptr), nullptr);
    StepWithAbilitiesFor(0.5f);
    const int64_t before = near->GetLocalClock();
    StepWithAbilitiesFor(1.0f);
    const float factor = gTowersConfig->GetEntryParams(TOWER_C)->slowdownFactor;
    // Only the clock's gain over the last second is compared, so the time lost to the EMP does not
    // matter. With a factor of 0.5, for example, the tower's clock would have to gain 0.5 s, give
    // or take 0.1 s.
    EXPECT_NEAR(BattleClock::Seconds(near->GetLocalClock() - before), factor * 1.0f, 0.1f);
}

TEST_F(AbilityTest, TheDecoyMakesADecoyUnitAtItsPointAndGoesWithIt)
{
    Ability* decoy = gAbilities.Place(ABILITY_DECOY, Vector(3, 0, 4, 1), false, nullptr);
    ASSERT_NE(decoy, nullptr);
    StepWithAbilities();
    Unit* unit = decoy->GetDecoyUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetType(), uint32_t(UNIT_DECOY));
    const Vector at = unit->GetEntity()->GetGlobalPosition();
    EXPECT_FLOAT_EQ(at.x, 3.0f);
    EXPECT_FLOAT_EQ(at.z, 4.0f);
    // Far more damage than the decoy can have hit points, so that this one call destroys it.
    unit->ChangeHP(-100000.0f, 1.0f, 0.0f, true, true, nullptr, false, true);
    StepWithAbilities();
    StepWithAbilities();
    EXPECT_EQ(gAbilities.GetCount(), 0) << "the decoy ability ends with its unit";
}

TEST_F(AbilityTest, AnAirstrikeHitsEveryTowerOnceButTheDepotThenRandomPointsOneIntervalApart)
{
    // Behemoths: strong enough to stand the strike.
    Tower* a = PlaceTower(TOWER_A, Vector(2, 0, 0, 1), "A");
    Tower* b = PlaceTower(TOWER_A, Vector(-3, 0, 3, 1), "B");
    Tower* depot = PlaceTower(TOWER_RES, Vector(0, 0, -4, 1), "Depot");
    ASSERT_TRUE(a && b && depot);
    // The player's own transporter inside the radius.
    TestUnit* transporter = PlaceUnit(UNIT_TRANSPORTER, Vector(-2, 0, -1, 1), 1.0f, "Transporter");
    ASSERT_NE(transporter, nullptr);
    transporter->MakeTransporter();
    // Kept before the strike, so each tower is compared with its own earlier value and not with
    // its maximum.
    const float hp[3] = {a->GetHP(), b->GetHP(), depot->GetHP()};
    const AbilityParams& values = gUnitsConfig->GetAbilityParams();
    const SkillParams* airstrike = gUnitsConfig->GetAbilityEntryParams(ABILITY_AIRSTRIKE);
    Ability* strike = gAbilities.Place(ABILITY_AIRSTRIKE, Vector(0, 0, 0, 1), false, nullptr);
    ASSERT_NE(strike, nullptr);
    StepWithAbilities();
    EXPECT_EQ(strike->GetState(), 2) << "waiting for its run";
    StepWithAbilitiesFor(airstrike->timeout);
    // The towers and the transporter are targets, the depot is not.
    EXPECT_EQ(strike->GetExplosionPointCount(), int(values.minExplosionsNumber) - 3);
    int steps = 0;
    while (gAbilities.GetCount() > 0 && steps++ < 300)
        StepWithAbilities();
    EXPECT_LT(a->GetHP(), hp[0]);
    EXPECT_LT(b->GetHP(), hp[1]);
    EXPECT_FLOAT_EQ(depot->GetHP(), hp[2]) << "the depot is never bombed";
    EXPECT_EQ(log.find("hit AIRSTRIKE Transporter"), std::string::npos) << "nor the player's own transporter";
    // Each tower resolved exactly once.
    size_t hits = 0;
    // The space after the name keeps this from matching another name that merely begins with A.
    for (size_t at = log.find("hit AIRSTRIKE A "); at != std::string::npos; at = log.find("hit AIRSTRIKE A ", at + 1))
        ++hits;
    EXPECT_EQ(hits, 1u) << log;
    size_t explosions = 0;
    for (size_t at = log.find("ability explosion AIRSTRIKE"); at != std::string::npos;
         at = log.find("ability explosion AIRSTRIKE", at + 1))
        ++explosions;
    // This log line is written for the random points alone; a blast on a target is logged as a hit
    // instead, hence the same minimum less three.
    EXPECT_EQ(explosions, size_t(values.minExplosionsNumber) - 3);
    EXPECT_NE(log.find("ability ended AIRSTRIKE"), std::string::npos);
}

// Counts the places where what begins in text. The search goes on one character after each match,
// so overlapping matches count too: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(AbilityTest, AnAirstrikeExplosionRidesOnItsTargetAndAStrikeWithoutItsExplosionEffectHitsEachTargetOnce)
{
    // With the cooked explosion: the blast on a tower is its entity's child,
    // so it follows the tower.
    Tower* a = PlaceTower(TOWER_A, Vector(2, 0, 0, 1), "A");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(gAbilities.Place(ABILITY_AIRSTRIKE, Vector(0, 0, 0, 1), false, nullptr), nullptr);
    const float run = gUnitsConfig->GetAbilityEntryParams(ABILITY_AIRSTRIKE)->timeout;
    // Just past the run, so the target has been hit while its explosion is still there to be found
    // among the tower's children.
    StepWithAbilitiesFor(run + 0.1f);
    ASSERT_EQ(CountOf(log, "hit AIRSTRIKE A "), 1u) << log;
    int blasts = 0;
    for (int i = 0; i < a->GetEntity()->GetChildrenCount(); ++i)
        if (const Entity* child = a->GetEntity()->GetChild(i);
            child && child->GetTemplate() &&
            std::string(child->GetTemplate()->GetResourceName()).find("Airstrike_Explosion") != std::string::npos)
            ++blasts;
    EXPECT_EQ(blasts, 1);
    // The first strike is removed before the second part, and the log emptied further down, so
    // that the counts there belong to the new strikes alone.
    gAbilities.Clear();

    // The explosion templates named by nothing that exists: every target is
    // still resolved exactly once, and one warning tells the missing name.
    auto& values = const_cast<AbilityParams&>(gUnitsConfig->GetAbilityParams());
    auto& barrage = const_cast<ArtilleryDamageList&>(gUnitsConfig->GetArtilleryDamageList());
    const NameString blast = values.eplosionSfx, shell = barrage.artilleryExplosionSfx;
    values.eplosionSfx = "iPHONE/EFEKTY/Abilities/NoSuchBlast";
    barrage.artilleryExplosionSfx = "iPHONE/EFEKTY/Abilities/NoSuchShell";
    Tower* b = PlaceTower(TOWER_A, Vector(-3, 0, 3, 1), "B");
    ASSERT_NE(b, nullptr);
    log.clear();
    ASSERT_NE(gAbilities.Place(ABILITY_AIRSTRIKE, Vector(0, 0, 0, 1), false, nullptr), nullptr);
    ASSERT_NE(gAbilities.Place(ABILITY_ARTILLERY, Vector(0, 0, 0, 1), false, nullptr), nullptr);
    for (int steps = 0; gAbilities.GetCount() > 0 && steps < 400; ++steps)
        StepWithAbilities();
    values.eplosionSfx = blast;
    barrage.artilleryExplosionSfx = shell;
    EXPECT_EQ(gAbilities.GetCount(), 0) << "both strikes ended";
    // Both strikes cover both towers, so each of the four pairings has to appear once: none lost
    // for want of an effect, none repeated on a later step.
    for (const char* hit : {"hit AIRSTRIKE A ", "hit AIRSTRIKE B ", "hit ARTILLERY A ", "hit ARTILLERY B "})
        EXPECT_EQ(CountOf(log, hit), 1u) << hit << "\n" << log;
    EXPECT_TRUE(console.Contains("the airstrike shows nothing: 'iPHONE/EFEKTY/Abilities/NoSuchBlast'"));
    EXPECT_TRUE(console.Contains("the artillery shows nothing: 'iPHONE/EFEKTY/Abilities/NoSuchShell'"));
}

TEST_F(AbilityTest, ArtilleryCountsDownThenHitsTowersAndTheSquadsOwnUnitsByTheirCells)
{
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(4, 0, 0, 1), "APC");
    Tower* tower = PlaceTower(TOWER_A, Vector(-4, 0, 0, 1), "T");  // stands the strike
    ASSERT_TRUE(apc && tower);
    const float apcHp = apc->GetHP();
    Ability* first = gAbilities.Place(ABILITY_ARTILLERY, Vector(0, 0, 0, 1), false, nullptr);
    // Far from the tank and the tower, so it harms neither and serves only to bring the shared
    // count of active strikes to 2.
    Ability* second = gAbilities.Place(ABILITY_ARTILLERY, Vector(100, 0, 100, 1), false, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Ability::GetActiveArtilleryCount(), 2);
    StepWithAbilities();
    EXPECT_EQ(first->GetState(), 1) << "counting down";
    const float timeout = gUnitsConfig->GetAbilityEntryParams(ABILITY_ARTILLERY)->timeout;
    StepWithAbilitiesFor(timeout + 0.2f);
    // The count falls when a strike lands, not when the ability ends, so the loop below may still
    // have abilities to run out.
    EXPECT_EQ(Ability::GetActiveArtilleryCount(), 0) << "both have struck";
    int steps = 0;
    while (gAbilities.GetCount() > 0 && steps++ < 300)
        StepWithAbilities();
    const float cell = gUnitsConfig->GetArtilleryDamageList().damage[0];  // "DamageAPC"
    EXPECT_GT(cell, 0.0f);
    // The tank loses exactly one table cell, so a second hit from the same strike would fail here
    // as well.
    EXPECT_NEAR(apc->GetHP(), apcHp - cell, 0.01f) << log;
    EXPECT_LT(tower->GetHP(), tower->GetMaxHP());
    EXPECT_EQ(FormatArtilleryCountdown(5.0f), "00:05");
    // Fractions of a second are dropped: 75.5 s is one minute and 15 s, shown as 01:15.
    EXPECT_EQ(FormatArtilleryCountdown(75.5f), "01:15");
    EXPECT_EQ(FormatArtilleryCountdown(605.0f), "10:05");
}

TEST_F(AbilityTest, TheDamperFieldSwitchesUnitsInsideOffUntilItsMarkersAreTappedInOrder)
{
    Unit* inside = AddUnit(UNIT_TANK_A, Vector(2, 0, 0, 1), "Inside");
    Unit* outside = AddUnit(UNIT_TANK_A, Vector(80, 0, 0, 1), "Outside");
    ASSERT_TRUE(inside && outside);
    Ability* field = gAbilities.Place(ABILITY_DAMPER, Vector(0, 0, 0, 1), false, nullptr);
    ASSERT_NE(field, nullptr);
    StepWithAbilities();
    const int n = gTowersConfig->GetDamperConfig().count;
    ASSERT_EQ(field->GetDamperMarkerCount(), n);
    // Every number dealt once.
    std::vector<bool> dealt(size_t(n), false);
    for (int i = 0; i < n; ++i)
        dealt[field->GetDamperMarkerNumber(i)] = true;
    EXPECT_EQ(std::count(dealt.begin(), dealt.end(), true), n);
    StepWithAbilities();
    EXPECT_FALSE(inside->IsEnabled());
    EXPECT_TRUE(outside->IsEnabled());
    // 0, 1, then a wrong number starts the order again.
    ASSERT_GE(n, 3);
    EXPECT_TRUE(field->TapDamperMarker(0));
    EXPECT_TRUE(field->TapDamperMarker(1));
    // After 0 and 1 the next right number is 2. The last number is tapped as the wrong one, except
    // with three markers, where it is 2 itself and 0 is tapped instead: n = 5 taps 4, n = 3 taps
    // 0.
    EXPECT_FALSE(field->TapDamperMarker(uint32_t(n - 1) == 2 ? 0 : uint32_t(n - 1)));
    EXPECT_EQ(field->GetClickedCount(), 0u);
    for (int i = 0; i < field->GetDamperMarkerCount(); ++i)
        EXPECT_FALSE(field->IsDamperMarkerHighlighted(i));
    for (uint32_t i = 0; i < uint32_t(n); ++i)
        EXPECT_TRUE(field->TapDamperMarker(i));
    StepWithAbilities();
    // Once solved, the clicked count no longer holds a number of taps but a marker value for an
    // ended field.
    EXPECT_EQ(field->GetClickedCount(), Ability::kDamperEnded);
    EXPECT_TRUE(inside->IsEnabled());
    EXPECT_NE(log.find("ability damper off solved"), std::string::npos) << log;
    StepWithAbilitiesFor(0.6f + gUnitsConfig->GetAbilityEntryParams(ABILITY_DAMPER)->endEffectTimeout);
    EXPECT_EQ(gAbilities.GetCount(), 0);
    EXPECT_GT(Ability::GetLastDamperUpdateTime(), 0);
    gAbilities.Clear();
    // The time is shared by all fields and outlives the one that set it; Clear is what returns it
    // to 0.
    EXPECT_EQ(Ability::GetLastDamperUpdateTime(), 0);
}

// Saves, restores and saves again, so a field that is written but not read back shows up as a
// difference between the two records.
TEST_F(AbilityTest, EveryKindSurvivesACheckpointRoundTripByteForByte)
{
    PlaceTower(TOWER_C, Vector(3, 0, 3, 1), "T");
    AddUnit(UNIT_TANK_A, Vector(-3, 0, 0, 1), "APC");
    const struct {
        int kind;
        float stepsFor;  // seconds stepped before the checkpoint
        bool sameBytes;  // false: a strike under way draws its random points again
    } cases[] = {
        {ABILITY_BOOST, 0.5f, true},     {ABILITY_REPAIR, 0.5f, true},      {ABILITY_SMOKE, 0.5f, true},
        {ABILITY_EMP, 0.5f, true},       {ABILITY_SLOWDOWN, 0.5f, true},    {ABILITY_CLOAK, 0.5f, true},
        {ABILITY_DECOY, 0.5f, true},     {ABILITY_AIRSTRIKE, 3.0f, true},   {ABILITY_DAMPER, 0.5f, true},
        {ABILITY_ARTILLERY, 1.0f, true}, {ABILITY_ARTILLERY2, 5.5f, false},
    };
    for (const auto& c : cases) {
        gAbilities.Clear();
        ASSERT_NE(gAbilities.Place(c.kind, Vector(0, 0, 0, 1), false, nullptr), nullptr);
        StepWithAbilitiesFor(c.stepsFor);
        ASSERT_EQ(gAbilities.GetCount(), 1) << kAbilityKindNames[c.kind];
        // Noted before the restore, which puts a restored ability in place of this one. The count
        // of 1 afterwards shows that a restore replaces the list and does not add to it.
        const int state = gAbilities.Get(0)->GetState();
        const std::vector<uint8_t> first = SaveAbilities();
        ASSERT_TRUE(RestoreAbilities(first, first.size())) << kAbilityKindNames[c.kind];
        ASSERT_EQ(gAbilities.GetCount(), 1);
        EXPECT_EQ(gAbilities.Get(0)->GetKind(), c.kind);
        EXPECT_EQ(gAbilities.Get(0)->GetState(), state) << kAbilityKindNames[c.kind];
        const std::vector<uint8_t> second = SaveAbilities();
        if (c.sameBytes)
            EXPECT_EQ(first, second) << kAbilityKindNames[c.kind];
        else
            EXPECT_EQ(first.size(), second.size()) << kAbilityKindNames[c.kind];
        // Every cut of the record fails cleanly.
        for (size_t cut = 0; cut < first.size(); cut += 3)
            EXPECT_FALSE(RestoreAbilities(first, cut)) << kAbilityKindNames[c.kind] << " cut at " << cut;
    }
}

TEST_F(AbilityTest, ADamagedCheckpointFailsCleanlyAndATimeOfZeroEndsWithoutDividing)
{
    ASSERT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(0, 0, 0, 1), false, nullptr), nullptr);
    std::vector<uint8_t> bytes = SaveAbilities();
    // The marker count (after the section's count, the kind and the position).
    std::vector<uint8_t> damaged = bytes;
    const uint32_t huge = 0x7FFFFFFFu;
    // Offset 24 is 4 bytes of section count, 4 of kind and 16 of position. The value is the
    // largest signed 32-bit number, far more markers than the record could hold.
    std::memcpy(damaged.data() + 24, &huge, 4);
    EXPECT_FALSE(RestoreAbilities(damaged, damaged.size()));
    // An unknown kind.
    damaged = bytes;
    const uint32_t kind = 42;
    std::memcpy(damaged.data() + 4, &kind, 4);
    EXPECT_FALSE(RestoreAbilities(damaged, damaged.size()));
    // A start time that is not a number, and one beyond any battle.
    for (const float offset : {std::nanf(""), 1e30f}) {
        damaged = bytes;
        std::memcpy(damaged.data() + 44, &offset, 4);
        EXPECT_FALSE(RestoreAbilities(damaged, damaged.size())) << offset;
    }
    // The time (after the markers, the clicked count and the state) set to 0.
    damaged = bytes;
    const float zero = 0.0f;
    // A smoke has no markers, so after the marker count at 24 come the clicked count at 28, the
    // state at 32 and the time at 36. A new field ahead of these would shift each offset in this
    // test.
    std::memcpy(damaged.data() + 36, &zero, 4);
    ASSERT_TRUE(RestoreAbilities(damaged, damaged.size()));
    Ability* smoke = gAbilities.Get(0);
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->GetTimeout(), 0.0f);
    smoke->ApplyVacuum();
    // A share of time passed worked out over a time of 0 would give infinity or a NaN, and the
    // range would carry it on.
    EXPECT_TRUE(std::isfinite(smoke->GetRange()));
    // With no time of its own left, the smoke has only its end effect to play, so that timeout
    // plus a margin must be enough.
    StepWithAbilitiesFor(gUnitsConfig->GetAbilityEntryParams(ABILITY_SMOKE)->endEffectTimeout + 0.2f);
    EXPECT_EQ(gAbilities.GetCount(), 0);
}

}  // namespace
