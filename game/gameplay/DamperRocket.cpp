/*
 * Flies one rocket along its arc, carries its effect with it and turns the arrival into a placed
 * ability. The constructor fixes speed and effect once; after that each Update steps the flight,
 * and a result of 1 reports the strike.
 */
#include "game/gameplay/DamperRocket.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/TowersConfig.h"

#include "scene/kinds/SFXEntity.h"

DamperRocket::DamperRocket(const Vector& start, const Vector& target, GameEntity* tower, bool atDecoy)
    : atDecoy_(atDecoy)
{
    tower_.Set(tower);
    const float speed = gTowersConfig ? gTowersConfig->GetDamperConfig().speed : 0.0f;
    flight_ = ArcFlight(start, target, speed);
    const char* missile = gTowersConfig ? gTowersConfig->GetDamperConfig().missleName.c_str() : "";
    // The effect is created at the flight's shown point, so flight_ has to be set up first.
    Matrix at = Matrix::ONE;
    at.v[3] = flight_.shown;
    effect_.Set(BattleEffects::CreateExpectedEffect("the damper rocket", missile, nullptr, at));
    BattleEffects::PlaySound("HackerShot", effect_.Get());
    gBattleEventLog.Record("damper rocket %s at=%s%s", tower ? tower->GetLogName() : "-",
                           BattleEventLog::FormatPosition(target).c_str(), atDecoy ? " decoy" : "");
}

DamperRocket::~DamperRocket()
{
    BattleEffects::BreakAndRelease(effect_);
}

int DamperRocket::Update()
{
    const BattleSquad* squad = GetBattleSquad();
    if (!squad)
        return 0;
    // A rocket sent at a decoy gets its own target point back, so its aim never moves.
    const Vector target = atDecoy_ ? flight_.targetPoint : squad->GetPosition();
    const bool arrived = flight_.Step(target, BattleClock::GameplayStep());
    flight_.PlaceEffect(effect_.Get());
    if (!arrived)
        return 0;
    // If no ability is placed only the sound is left out; the rocket still counts as struck.
    if (Ability* field = gAbilities.Place(ABILITY_DAMPER, flight_.targetPoint, false, tower_.Get()))
        BattleEffects::PlaySound("HackerExplosion", field->GetEffect());
    return 1;
}
