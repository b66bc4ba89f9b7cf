/*
 * Translates one battle event into advances and failures on the profile's achievements manager.
 * Two lookups turn an ability kind or a unit type into a component number, with 0 meaning that the
 * kind counts nothing. Failures pass through a helper that drops them outside a campaign mission,
 * while advances reach the manager directly. No state is kept here, so each call depends on its
 * arguments alone.
 */
#include "game/profile/AchievementEvents.h"

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/profile/TessaryAchievements.h"

namespace {

// The component of "versatile" an ability kind advances; 0 for a kind that counts nothing.
uint32_t VersatileComponent(int kind)
{
    // Zero can stand for "none" because the components in use here run from 2 to 6.
    switch (kind) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return 0;
    }
}

// The flag of "pimp it up" a unit type at level 3 raises; 0 for a type that counts nothing.
uint32_t PimpComponent(int type)
{
    switch (type) {
    case UNIT_TANK_A: return 19;
    case UNIT_SOLDIERS: return 20;
    case UNIT_TANK_A_BIG: return 21;
    case UNIT_SUPPLY: return 22;
    case UNIT_SUPPORT: return 23;
    case UNIT_FLAMER: return 24;
    default: return 0;
    }
}

// A level's own achievement fails only while a campaign mission is played.
void Fail(TessaryAchievementsManager& achievements, bool mission, uint32_t achievement)
{
    // Only failures are held back here; the increments below are sent even when mission is false.
    if (mission)
        achievements.MarkAchievementAsFailed(achievement, true);
}

}  // namespace

// The event decides what kind and value mean: kind is an ability kind for pickups and abilities
// and a unit type for unit events, while value is the level reached or the amount earned.
void ApplyAchievementEvent(TessaryAchievementsManager& achievements, int event, int kind, int value, bool mission)
{
    switch (event) {
    case ACHIEVEMENT_EVENT_PICKUP_COLLECTED:
        if (VersatileComponent(kind) != 0)
            achievements.IncrementComponent(0, 0);
        break;
    case ACHIEVEMENT_EVENT_ABILITY_PLACED:
        // Kind 6, for example, advances component 1 of achievement 1 and component 5 of
        // achievement 2; kind 3 advances neither but still reaches the boost check below.
        if (const uint32_t component = VersatileComponent(kind)) {
            achievements.IncrementComponent(1, 1);
            achievements.IncrementComponent(2, component);
        }
        if (kind == ABILITY_BOOST)
            Fail(achievements, mission, 24);
        break;
    case ACHIEVEMENT_EVENT_UNIT_UPGRADED:
        Fail(achievements, mission, 26);
        // Level 2 satisfies neither level test, so such an upgrade advances nothing, yet it has
        // already failed achievement 26.
        if (value == 1 && kind != UNIT_DECOY && kind != UNIT_VIP)
            achievements.IncrementComponent(14, 28);
        if (value == 3)
            if (const uint32_t component = PimpComponent(kind))
                achievements.IncrementComponent(10, component);
        break;
    case ACHIEVEMENT_EVENT_UNIT_BOUGHT:
        achievements.IncrementComponent(13, 27);
        if (kind != UNIT_TANK_A_BIG)
            Fail(achievements, mission, 26);
        break;
    case ACHIEVEMENT_EVENT_UNIT_SOLD:
        if (kind == UNIT_SUPPORT)
            Fail(achievements, mission, 27);
        break;
    case ACHIEVEMENT_EVENT_UNIT_DESTROYED:
        // This must come before the failures, so that losing a decoy costs nothing.
        if (kind == UNIT_DECOY)
            break;
        Fail(achievements, mission, 23);
        Fail(achievements, mission, 24);
        if (kind == UNIT_SUPPORT)
            Fail(achievements, mission, 27);
        break;
    case ACHIEVEMENT_EVENT_SUPPLY_DROP: achievements.IncrementComponent(11, 25); break;
    case ACHIEVEMENT_EVENT_SPECIAL_SHOT: achievements.IncrementComponent(12, 26); break;
    case ACHIEVEMENT_EVENT_CONVOY_DROP: achievements.IncrementComponent(9, 18); break;
    case ACHIEVEMENT_EVENT_VACUUM_EXPLOSION: Fail(achievements, mission, 32); break;
    case ACHIEVEMENT_EVENT_TIME_LIMIT_CLEARED: Fail(achievements, mission, 30); break;
    case ACHIEVEMENT_EVENT_RESOURCES_EARNED:
        // The same amount goes to both achievements; zero or a negative amount leaves them
        // untouched.
        if (value > 0) {
            achievements.SetComponentValue(15, 29, value, false);
            achievements.SetComponentValue(16, 30, value, false);
        }
        break;
    default: break;
    }
}
