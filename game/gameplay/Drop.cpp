/*
 * Runs a pickup through its life as a state machine in which each Update call moves at most one
 * state forward. Time alone carries a drop from waiting to landed; from there SetState must put in
 * the collecting state before Update credits the ability and finishes. dueTime_ serves twice,
 * first as the end of the delay and then as the moment of landing. effect_ is shared in the same
 * way, by the aircraft and later by the collecting effect.
 */
#include "game/gameplay/Drop.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/kinds/SFXEntity.h"

namespace {

constexpr const char* kAircraftEffect = "iPhone/EFEKTY/Abilities/Picup_Drop_01";
constexpr const char* kCollectingEffect = "iPhone/EFEKTY/Abilities/Collecting_Picup_01";
constexpr double kLandingSeconds = 1.49;

// Null while there is no units configuration; the callers then leave out the sound and carry on.
const AbilityParams* Abilities()
{
    return gUnitsConfig ? &gUnitsConfig->GetAbilityParams() : nullptr;
}

}  // namespace

// Indexed directly by type_, so a changed order would give a type the pickup of another.
const char* const Drop::kPickupTemplates[kPickupTypeCount] = {
    "iPhone/GAMEPLAY/PICKUPS/PickupBoost",    "iPhone/GAMEPLAY/PICKUPS/PickupHeal",
    "iPhone/GAMEPLAY/PICKUPS/PickupSmoke",    "iPhone/GAMEPLAY/PICKUPS/PickupEmp",
    "iPhone/GAMEPLAY/PICKUPS/PickupSlowdown", "iPhone/GAMEPLAY/PICKUPS/PickupCloak",
    "iPhone/GAMEPLAY/PICKUPS/PickupDecoy",    "iPhone/GAMEPLAY/PICKUPS/PickupAirstrike",
};

Drop::Drop(int type, const Vector& position, float delaySeconds, int markerIndex, GameEntity* source)
    : state_(DROPSTATE_WAITING), type_(uint32_t(type)), position_(position), markerIndex_(markerIndex)
{
    // position_ is copied whole into the translation row of a matrix, which needs w to be 1.
    position_.w = 1.0f;
    dueTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(double(delaySeconds));
    source_.Set(source);
}

Drop::~Drop()
{
    BattleEffects::BreakAndRelease(effect_);
    DestroyPickup();
}

TOVRIN_CLASS_DESCRIPTOR(Drop, "Drop", ReflectionRoot)
{
    using C = Drop;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("State", &C::state_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Type", &C::type_));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Position", &C::position_));
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("MarkerIndex", &C::markerIndex_));
}

void Drop::DestroyPickup()
{
    // The pointer is emptied afterwards, so the collecting state and the destructor can both call
    // this.
    if (Entity* pickup = pickup_.Get())
        gEntityManager.DestroyEntity(pickup);
    pickup_.Set(nullptr);
}

bool Drop::CreatePickup()
{
    // The bound comes first because type_ indexes the table. A negative type given to the
    // constructor has become a huge unsigned number and fails here too.
    if (type_ >= uint32_t(kPickupTypeCount) || !BattleEffects::TemplateExists(kPickupTemplates[type_]))
        return false;
    Entity* pickup = gEntityManager.CreateEntityInGame(kPickupTemplates[type_], nullptr);
    if (!pickup)
        return false;
    pickup_.Set(pickup);
    pickup->SetGlobalPosition(position_);
    return true;
}

int Drop::Update()
{
    const int64_t now = BattleClock::GameplayNow();
    switch (state_) {
    case DROPSTATE_WAITING:
        if (IsDue(now)) {
            // With a source the time is set 0.1 s into the past, so the strict comparison in IsDue
            // already holds; a free drop gets the 1.49 s of the flight. Even the carried pickup
            // needs two more calls, one for the delivery state and one to land.
            dueTime_ = source_.Get() ? now - BattleClock::Ticks(0.1) : now + BattleClock::Ticks(kLandingSeconds);
            state_ = DROPSTATE_DELIVERY;
        }
        return 0;
    case DROPSTATE_DELIVERY: {
        BattleEffects::BreakAndRelease(effect_);
        Matrix at = Matrix::ONE;
        at.v[3] = position_;
        if (SFXEntity* aircraft =
                BattleEffects::CreateExpectedEffect("the drop's aircraft", kAircraftEffect, nullptr, at)) {
            effect_.Set(aircraft);
            BattleEffects::PlaySound("DropAircraft", aircraft);
        }
        // Moves on even when no aircraft could be made, since the landing depends on dueTime_
        // alone.
        state_ = DROPSTATE_DELIVERING;
        return 0;
    }
    case DROPSTATE_DELIVERING:
        // If CreatePickup fails the state stays as it is, and the next call tries again.
        if (IsDue(now)) {
            // The landing sound plays once, when the pickup stands.
            if (CreatePickup()) {
                // Played from the aircraft while that still exists, otherwise from the new pickup.
                if (const AbilityParams* abilities = Abilities())
                    BattleEffects::PlaySound(abilities->dropSoundName, effect_.Get() ? effect_.Get() : pickup_.Get());
                state_ = DROPSTATE_LANDED;
                // Drops the reference without breaking the effect, and leaves effect_ empty, which
                // the collecting state requires before it starts its own effect.
                effect_.Set(nullptr);
                gBattleEventLog.Record("drop landed type=%u at=%s", type_,
                                       BattleEventLog::FormatPosition(position_).c_str());
            }
        }
        return 0;
    case DROPSTATE_LANDED: return 0;
    case DROPSTATE_COLLECTING: {
        if (!effect_.Get()) {
            if (SFXEntity* collecting =
                    BattleEffects::CreateExpectedEffect("the drop's collecting", kCollectingEffect)) {
                effect_.Set(collecting);
                collecting->SetGlobalPosition(position_);
                if (const AbilityParams* abilities = Abilities())
                    BattleEffects::PlaySound(abilities->pickUpDropSoundName, collecting);
            }
        }
        DestroyPickup();
        // Happens once per drop, because state_ leaves this case in the same call.
        if (gGameSession && type_ < uint32_t(kPickupTypeCount))
            gGameSession->AddAbilityUse(int(type_));
        gBattleEventLog.Record("drop collected type=%u uses=%u", type_,
                               gGameSession ? gGameSession->GetAbilityCount(int(type_)) : 0u);
        state_ = DROPSTATE_FINISHED;
        return 0;
    }
    // A finished drop and any state number above 5 both answer 1.
    default: return 1;
    }
}

void Drop::RefreshVisuals()
{
    // A drop still in flight is landed directly instead of repeating the delivery. If no pickup
    // can be made, the state and the effect stay as they were.
    if (state_ != DROPSTATE_DELIVERING && state_ != DROPSTATE_LANDED)
        return;
    DestroyPickup();
    if (CreatePickup()) {
        BattleEffects::BreakAndRelease(effect_);
        state_ = DROPSTATE_LANDED;
    }
}

void Drop::SetLocation(const Matrix& location)
{
    Entity* pickup = pickup_.Get();
    // Before the landing there is nothing to move, and position_ keeps its stored value too.
    if (!pickup)
        return;
    pickup->SetGlobalLocationMatrix(location);
    // Keeps the stored position in step with the entity, so a pickup made again by RefreshVisuals
    // stands where the last one was.
    position_ = location.v[3];
    position_.w = 1.0f;
}
