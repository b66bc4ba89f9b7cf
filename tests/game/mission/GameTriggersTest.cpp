// The game triggers' components on the cooked demo templates: which entities
// count, the drop chain, firing once or again, the end zone, damage and burn
// areas, switching a trigger off and on; and the ability timeout multiplier
// triggers scaling the abilities placed inside them.

#include "../gameplay/BattleTestSupport.h"

#include "game/entities/AbilityTimeoutMultiplier.h"
#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/GameTriggers.h"
#include "game/mission/MissionSquad.h"

#include "scene/EntityManager.h"
#include "scene/EntityTypes.h"

#include <memory>
#include <string>
#include <vector>

using namespace battletest;

namespace {

// The host side the text and checkpoint triggers reach.
class TextHost : public MissionHost {
public:
    std::vector<std::string> texts;
    int saves = 0;
    // A trigger run against this host gets no mission squad, and no transporter either.
    MissionSquad* GetMissionSquad() override { return nullptr; }
    MissionTransporter* CreateTransporter(Entity*) override { return nullptr; }
    void RefreshRoute() override {}
    void OnMissionWon() override {}
    void OnMissionLost() override {}
    bool ShowTriggerText(const char* textKey, bool, float, bool) override
    {
        // A null key is recorded as an empty string, since building a std::string from null is
        // undefined. The call still counts as one shown text.
        texts.push_back(textKey ? textKey : "");
        return true;
    }
    // The increment comes first, so the very first save already gives 1 > 0 and reports success.
    bool SaveCheckpoint(int) override { return ++saves > 0; }
};

// A test places a trigger entity, attaches the component that does the work, and then drives it
// with Enter and Exit in place of real movement. What happened is read from the host, the game
// session, the unit factory or the event log.
class GameTriggersTest : public BattleFixture {
protected:
    void TearDown() override
    {
        // The triggers first: the tests put units inside them by hand (no
        // tracking on the units' side), so the units must still be there
        // when the triggers let them go.
        for (SafePointer<Entity>& entity : placed_)
            if (Entity* living = entity.Get())
                gEntityManager.DestroyEntity(living);
        // By now the triggers are gone. Those a test destroyed itself give null from their safe
        // pointer and were skipped above, so none is destroyed twice.
        RemoveSquadUnits();
        BattleFixture::TearDown();
    }
    // A game trigger of the template at the position, with its component (none for kind 3).
    VKTiPhoneTriggerEntity* PlaceTrigger(const char* kind, const char* name, const Vector& position)
    {
        const std::string path = std::string("iPHONE/GAMEPLAY/TRIGGERS/") + kind;
        Entity* entity = gEntityManager.CreateEntityInGame(path.c_str(), nullptr);
        // EXPECT and an explicit return, because gtest's ASSERT macros only work in functions
        // returning void. Callers have to check the pointer themselves.
        EXPECT_NE(entity, nullptr) << path;
        if (!entity)
            return nullptr;
        entity->SetName(name);
        entity->SetGlobalPosition(position);
        // Listed before the cast, so an entity of an unexpected class, for which the cast gives
        // null, is still destroyed in TearDown.
        placed_.emplace_back(entity);
        return dynamic_cast<VKTiPhoneTriggerEntity*>(entity);
    }
    TriggerParentClass* Attach(VKTiPhoneTriggerEntity* trigger)
    {
        // The component gets the address of the fixture's host. The host is a member, so it
        // outlives the triggers, which go in TearDown.
        TriggerParentClass* component = CreateGameTrigger(trigger, &textHost);
        // The delegate links the two halves: Enter and Exit are reported to the entity, and the
        // component acts on them. A test has to attach before its first Enter.
        if (trigger)
            trigger->SetDelegate(component);
        return component;
    }
    // The unit enters / leaves as the engine's trigger counting reports it.
    static void Enter(Entity* trigger, GameEntity* object)
    {
        // The static_cast is unchecked, so the entity passed in must really be a trigger entity.
        // The same holds for Exit.
        TriggerEntity::Enter(static_cast<TriggerEntity*>(trigger), object->GetEntity());
    }
    static void Exit(Entity* trigger, GameEntity* object)
    {
        TriggerEntity::Exit(static_cast<TriggerEntity*>(trigger), object->GetEntity());
    }

    TextHost textHost;

private:
    // Safe pointers rather than plain ones, because several tests destroy their triggers before
    // TearDown reads this list.
    std::vector<SafePointer<Entity>> placed_;
};

TEST_F(GameTriggersTest, WhatCountsForATrigger)
{
    Unit* first = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "first");
    Unit* second = AddUnit(UNIT_SOLDIERS, Vector(0, 0, 5, 1), "second");
    Tower* tower = PlaceTower(TOWER_C, Vector(30, 0, 0, 1), "tower");
    ASSERT_TRUE(first && second && tower);
    Unit* part = AddUnit(UNIT_TANK_A, Vector(0, 0, 9, 1), "part");
    ASSERT_NE(part, nullptr);
    // The part is a tank with a matching mask in its row, just like the units that count, so this
    // flag alone keeps it out.
    part->GetEntity()->RaiseFlag(ENTITYFLAG_PARTOFCOMPOUND, false);

    // Mask 4 lets units through and mask 2 towers. The first-unit mode narrows units only: the
    // second unit is refused, yet a tower passes when the mask admits towers.
    const struct Case {
        const char* what;
        uint32_t mask, mode;
        GameEntity* object;
        bool counts;
    } cases[] = {
        {"a unit in a unit trigger", 4, ACTIVATIONMODE_ANYTHING, second, true},
        {"a tower in a unit trigger", 4, ACTIVATIONMODE_ANYTHING, tower, false},
        {"a tower in a tower trigger", 2, ACTIVATIONMODE_ANYTHING, tower, true},
        {"a compound part", 4, ACTIVATIONMODE_ANYTHING, part, false},
        {"the first unit in a first-unit trigger", 4, ACTIVATIONMODE_FIRST_UNIT, first, true},
        {"the second unit in a first-unit trigger", 4, ACTIVATIONMODE_FIRST_UNIT, second, false},
        {"a tower in a first-unit trigger for towers", 2, ACTIVATIONMODE_FIRST_UNIT, tower, true},
    };
    for (const Case& c : cases) {
        // The filter is asked directly, so the trigger needs no entity and nothing has to enter
        // it.
        EndLevelTrigger trigger(nullptr, c.mask, c.mode);
        EXPECT_EQ(trigger.PassesActivationFilter(c.object->GetEntity()), c.counts) << c.what;
    }
    // With all mask bits set and the widest mode, neither refusal below can come from the mask or
    // the mode.
    EndLevelTrigger trigger(nullptr, 0xFFFFFFFFu, ACTIVATIONMODE_ANYTHING);
    EXPECT_FALSE(trigger.PassesActivationFilter(nullptr));
    EXPECT_FALSE(trigger.PassesActivationFilter(PlaceMesh("Props/Crate", "crate", Vector(0, 0, 40, 1))))
        << "an entity without a game object";
}

TEST_F(GameTriggersTest, DropsLandAsANearestFirstChainOnce)
{
    Unit* unit = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "lead");
    VKTiPhoneTriggerEntity* entity = PlaceTrigger("DropTrigger", "Drops", Vector(0, 0, 0, 1));
    ASSERT_TRUE(unit && entity);
    auto* drops = dynamic_cast<DropTrigger*>(Attach(entity));
    ASSERT_NE(drops, nullptr);
    // The drops are added in an order that differs from the expected one: repair, smoke, airstrike
    // go in, and repair, airstrike, smoke come out.
    drops->AddDrop(Vector(0, 0, 10, 1), ABILITY_REPAIR, 0);
    drops->AddDrop(Vector(0, 0, 30, 1), ABILITY_SMOKE, 1);
    // Height does not count: this one is as near to the first as a drop at (0, 0, 20).
    drops->AddDrop(Vector(0, 50, 20, 1), ABILITY_AIRSTRIKE, 2);

    Enter(entity, unit);
    ASSERT_EQ(gUnitFactory->GetDropCount(), 3);
    // From the repair drop at z 10 the airstrike is 10 away on the ground and the smoke 20. If its
    // height of 50 counted, the airstrike would be about 51 away and the order would become 10,
    // 30, 20.
    const float expectedZ[] = {10, 20, 30};
    const int expectedType[] = {ABILITY_REPAIR, ABILITY_AIRSTRIKE, ABILITY_SMOKE};
    for (int i = 0; i < 3; ++i) {
        const Drop* drop = gUnitFactory->GetDrop(i);
        ASSERT_NE(drop, nullptr);
        EXPECT_FLOAT_EQ(drop->GetPosition().z, expectedZ[i]) << i;
        EXPECT_EQ(int(drop->GetType()), expectedType[i]) << i;
    }
    // The i-th comes i seconds later: after half a second only the first is on its way.
    Steps(8);
    EXPECT_NE(gUnitFactory->GetDrop(0)->GetState(), uint32_t(DROPSTATE_WAITING));
    EXPECT_EQ(gUnitFactory->GetDrop(1)->GetState(), uint32_t(DROPSTATE_WAITING));
    EXPECT_EQ(gUnitFactory->GetDrop(2)->GetState(), uint32_t(DROPSTATE_WAITING));
    // Eight more steps complete the first second, so the second drop leaves its waiting state,
    // while the third still has another second to wait.
    Steps(8);
    EXPECT_NE(gUnitFactory->GetDrop(1)->GetState(), uint32_t(DROPSTATE_WAITING));
    EXPECT_EQ(gUnitFactory->GetDrop(2)->GetState(), uint32_t(DROPSTATE_WAITING));

    // The unit has to leave first, so that the next Enter is a new entry and the unchanged count
    // comes from the trigger being used up.
    Exit(entity, unit);
    Enter(entity, unit);
    EXPECT_EQ(gUnitFactory->GetDropCount(), 3) << "a used drop trigger does not fire again";
    EXPECT_NE(log.find("trigger Drops drops by=lead"), std::string::npos) << log;
}

TEST_F(GameTriggersTest, DropsOutOfReachArePlacedOnceEach)
{
    Unit* unit = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "lead");
    VKTiPhoneTriggerEntity* entity = PlaceTrigger("DropTrigger", "FarDrops", Vector(0, 0, 0, 1));
    ASSERT_TRUE(unit && entity);
    auto* drops = dynamic_cast<DropTrigger*>(Attach(entity));
    ASSERT_NE(drops, nullptr);
    // Each beyond the nearest search's reach (1e8 squared) of the one before.
    drops->AddDrop(Vector(0, 0, 20000, 1), ABILITY_REPAIR, 0);
    // The repair drop is 20000 from the trigger, 4e8 squared, and this one is 40000 from the
    // repair drop, 1.6e9 squared. The nearest search finds neither, so the chain has to fall back
    // on a drop not yet used; without that bookkeeping the repair could be placed twice.
    drops->AddDrop(Vector(0, 0, -20000, 1), ABILITY_SMOKE, 1);
    Enter(entity, unit);
    ASSERT_EQ(gUnitFactory->GetDropCount(), 2);
    EXPECT_EQ(int(gUnitFactory->GetDrop(0)->GetType()), ABILITY_REPAIR);
    EXPECT_EQ(int(gUnitFactory->GetDrop(1)->GetType()), ABILITY_SMOKE) << "the second is the unused one";
}

TEST_F(GameTriggersTest, TextsShowOnceUnlessMultipleActivation)
{
    Unit* unit = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "lead");
    ASSERT_NE(unit, nullptr);
    for (bool multiple : {false, true}) {
        VKTiPhoneTriggerEntity* entity = PlaceTrigger("TextTrigger", "Text", Vector(0, 0, 0, 1));
        ASSERT_NE(entity, nullptr);
        // Only multipleActivation is changed, and before the component is created, so the two
        // rounds differ in this flag alone.
        TriggerReactions reactions = entity->GetReactions();
        reactions.multipleActivation = multiple;
        entity->SetReactions(reactions);
        // The host is shared by both rounds; without clearing it, the second would also count the
        // first round's text.
        textHost.texts.clear();
        Attach(entity);
        Enter(entity, unit);
        Exit(entity, unit);
        Enter(entity, unit);
        EXPECT_EQ(textHost.texts.size(), multiple ? 2u : 1u) << "multiple activation " << multiple;
        // The unit is still inside after the second Enter, so the trigger goes while the unit
        // lives, and the next round starts with a fresh, unused one.
        gEntityManager.DestroyEntity(entity);
    }
}

TEST_F(GameTriggersTest, TheEndZoneIsLeftByTheLastUnitWhenItReactsToTheLast)
{
    Unit* lead = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "lead");
    Unit* last = AddUnit(UNIT_SOLDIERS, Vector(0, 0, -5, 1), "last");
    ASSERT_TRUE(lead && last);
    for (bool reactToLast : {false, true}) {
        VKTiPhoneTriggerEntity* entity = PlaceTrigger("EndLevelTrigger", "EndZone", Vector(0, 0, 0, 1));
        ASSERT_NE(entity, nullptr);
        TriggerReactions reactions = entity->GetReactions();
        reactions.lastUnit = reactToLast;
        entity->SetReactions(reactions);
        ASSERT_NE(Attach(entity), nullptr);
        // The session outlives the round. Clearing the flag makes sure that the true expected
        // below was set by this round's entries.
        gGameSession->SetSquadInEndZone(false);

        Enter(entity, lead);
        Enter(entity, last);
        EXPECT_TRUE(gGameSession->IsSquadInEndZone());
        Exit(entity, lead);
        // Without the last-unit reaction, the lead's leaving already clears the flag although the
        // other unit is still inside. With it, the flag stays up until the second unit has left
        // too.
        EXPECT_EQ(gGameSession->IsSquadInEndZone(), reactToLast)
            << "the lead leaves first, react to last " << reactToLast;
        Exit(entity, last);
        EXPECT_FALSE(gGameSession->IsSquadInEndZone());
        gEntityManager.DestroyEntity(entity);
    }
}

TEST_F(GameTriggersTest, DamageAreasHurtWhileInsideAndBurnAreasAfterLeaving)
{
    const struct Case {
        const char* kind;
        bool burningAfterLeave;
    } cases[] = {{"DamageArea", false}, {"BurnArea", true}};
    for (const Case& c : cases) {
        Unit* unit = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "lead");
        Tower* tower = PlaceTower(TOWER_C, Vector(0, 0, 3, 1), "tower");
        VKTiPhoneTriggerEntity* entity = PlaceTrigger(c.kind, "Area", Vector(0, 0, 0, 1));
        ASSERT_TRUE(unit && tower && entity);
        // The cast gives null for the plain damage area, so only the burn area gets burn values.
        // They are set before its component is attached.
        if (auto* burn = dynamic_cast<VKTiPhoneBurnAreaEntity*>(entity))
            burn->SetBurn(5.0f, 3.0f);
        auto* area = dynamic_cast<DamageAreaTrigger*>(Attach(entity));
        ASSERT_NE(area, nullptr) << c.kind;

        // The tower is entered and never taken out again, so the trigger holds it until it is
        // destroyed at the end of the round.
        Enter(entity, tower);
        EXPECT_EQ(area->GetUnitCount(), 0) << "only units are affected";
        Enter(entity, unit);
        EXPECT_EQ(area->GetUnitCount(), 1);
        EXPECT_TRUE(unit->IsInDamageArea());
        Exit(entity, unit);
        EXPECT_EQ(area->GetUnitCount(), 0);
        EXPECT_EQ(unit->IsInDamageArea(), c.burningAfterLeave) << c.kind;
        // 3.2 seconds is just past the 3.0 given to SetBurn. Moving the clocks is followed by a
        // direct Update of the unit, which is where it gets to notice that the time is up.
        AdvanceClocks(3.2f);
        unit->Update();
        EXPECT_FALSE(unit->IsInDamageArea()) << c.kind << ": the burn is over";

        // Switched off, the area lets its units go and an entering one is not listed.
        Enter(entity, unit);
        // Switching off has the same effect on the unit as leaving: the damage area's hold ends at
        // once, while the burn area's goes on for its time.
        area->SetActive(false, false);
        EXPECT_EQ(unit->IsInDamageArea(), c.burningAfterLeave) << c.kind;
        EXPECT_EQ(area->GetUnitCount(), 0);
        Exit(entity, unit);
        Enter(entity, unit);
        EXPECT_EQ(area->GetUnitCount(), 0) << "an inactive area lists nobody";
        // A reset lets the listed units leave first: none goes on being hurt unlisted.
        area->SetActive(true, false);
        // Takes out the unit that entered while the area was off, so that the Enter below is a new
        // one. The clocks then run out any burn still left, so the state checked after the reset
        // comes from the last entry alone.
        Exit(entity, unit);
        AdvanceClocks(3.2f);
        unit->Update();
        Enter(entity, unit);
        ASSERT_EQ(area->GetUnitCount(), 1) << c.kind;
        // The reset is called with the unit still listed, which is the case that matters: dropping
        // the list without letting the unit leave would keep it marked as in a damage area.
        area->Reset();
        EXPECT_EQ(area->GetUnitCount(), 0) << c.kind;
        EXPECT_EQ(unit->IsInDamageArea(), c.burningAfterLeave) << c.kind << ": the unit left the area at the reset";
        AdvanceClocks(3.2f);
        unit->Update();
        EXPECT_FALSE(unit->IsInDamageArea()) << c.kind << ": nothing hurts it after the reset";
        // The trigger first: it holds the unit and the tower entered by hand.
        gEntityManager.DestroyEntity(entity);
        RemoveSquadUnits();
        // The next round adds a unit and a tower at the same positions, so the factory is reset
        // between rounds, after the squad's units are removed.
        gUnitFactory->Reset(false);
    }
}

TEST_F(GameTriggersTest, SwitchedOnWithRefireTheEntitiesInsideEnterAgain)
{
    Unit* unit = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "lead");
    VKTiPhoneTriggerEntity* entity = PlaceTrigger("EndLevelTrigger", "EndZone", Vector(0, 0, 0, 1));
    ASSERT_TRUE(unit && entity);
    TriggerParentClass* zone = Attach(entity);
    ASSERT_NE(zone, nullptr);
    zone->SetActive(false, false);
    // The entry has no effect on the zone, but the entity still counts the unit as inside; that is
    // what the refire further down can repeat.
    Enter(entity, unit);
    EXPECT_FALSE(gGameSession->IsSquadInEndZone()) << "an inactive trigger does nothing";
    zone->SetActive(true, false);
    EXPECT_FALSE(gGameSession->IsSquadInEndZone()) << "without refire nothing enters again";
    // Switched off again first, so that the next call goes from inactive to active, this time with
    // refire.
    zone->SetActive(false, false);
    zone->SetActive(true, true);
    EXPECT_TRUE(gGameSession->IsSquadInEndZone());
}

TEST_F(GameTriggersTest, AbilitiesPlacedInsideMultiplierTriggersAreScaled)
{
    auto* outer = dynamic_cast<VKTiPhoneAbilityTimeoutMultiplierEntity*>(
        gEntityManager.CreateEntityInGame("iPHONE/GAMEPLAY/TRIGGERS/AbilityTimeoutMultiplier", nullptr));
    ASSERT_NE(outer, nullptr);
    const auto* factors = outer->GetMultiplierTemplate();
    ASSERT_NE(factors, nullptr);
    EXPECT_EQ(outer->GetType(), uint32_t(ENTITY_VKT_ABILITYTIMEOUTMULTIPLIER));
    EXPECT_FLOAT_EQ(factors->GetTimeoutMultiplier(ABILITY_REPAIR), 2.0f);
    EXPECT_FLOAT_EQ(factors->GetHpChangeMultiplier(ABILITY_REPAIR), 1.5f);
    EXPECT_FLOAT_EQ(factors->GetTimeoutMultiplier(ABILITY_EMP), 1.0f) << "a kind the template leaves alone";
    EXPECT_FLOAT_EQ(factors->GetTimeoutMultiplier(11), 1.0f);
    // Both triggers use the same template, so their factors are equal, and only their positions
    // decide which of them a point lies in.
    Entity* inner = gEntityManager.CreateEntityInGame("iPHONE/GAMEPLAY/TRIGGERS/AbilityTimeoutMultiplier", nullptr);
    ASSERT_NE(inner, nullptr);
    inner->SetGlobalPosition(Vector(10, 0, 0, 1));

    // Factors of overlapping triggers multiply. At x 5 both apply, so the time factor is 2 * 2 =
    // 4, turning 10 into 40, and the hit point factor is 1.5 * 1.5 = 2.25. The airstrike row shows
    // the two factors are separate: its time stays as it is while its hit point change is halved.
    const struct Case {
        const char* where;
        int kind;
        Vector at;
        float timeoutFactor, hpFactor;
    } cases[] = {
        {"outside both", ABILITY_REPAIR, Vector(100, 0, 0, 1), 1.0f, 1.0f},
        {"inside one", ABILITY_REPAIR, Vector(-10, 0, 0, 1), 2.0f, 1.5f},
        {"inside both", ABILITY_REPAIR, Vector(5, 0, 0, 1), 4.0f, 2.25f},
        {"an airstrike inside one", ABILITY_AIRSTRIKE, Vector(-10, 0, 0, 1), 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        float timeout = 10.0f;
        float hp = 1.0f;
        // Both values are changed in place, so they are set anew for each row; otherwise the
        // factors would pile up from row to row.
        ApplyAbilityMultipliers(c.kind, c.at, timeout, hp);
        EXPECT_FLOAT_EQ(timeout, 10.0f * c.timeoutFactor) << c.where;
        EXPECT_FLOAT_EQ(hp, c.hpFactor) << c.where;
    }
    // A placed repair carries its scaled time and the event log says so.
    Ability plain(ABILITY_REPAIR, Vector(100, 0, 0, 1));
    // The ability picks up the factor from its position on construction. Comparing it with one
    // placed outside keeps the test independent of the repair's actual time in the game data.
    Ability scaled(ABILITY_REPAIR, Vector(-10, 0, 0, 1));
    EXPECT_FLOAT_EQ(scaled.GetTimeout(), plain.GetTimeout() * 2.0f);
    EXPECT_NE(log.find("ability scaled REPAIR"), std::string::npos) << log;
    // These two were not made through PlaceTrigger, so TearDown does not know them and the test
    // removes them itself.
    gEntityManager.DestroyEntity(outer);
    gEntityManager.DestroyEntity(inner);
}

}  // namespace
