#include "game/gameplay/DamperRocket.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/TowersConfig.h"

#include "scene/Entity.h"
#include "scene/EntityManager.h"

DamperRocket::DamperRocket(const Vector& start, const Vector& target, GameEntity* tower, bool atDecoy)
    : start_(start), target_(target), atDecoy_(atDecoy)
{
    tower_.Set(tower);
    launchTime_ = BattleClock::GameplayNow();
    const char* missile = gTowersConfig ? gTowersConfig->GetDamperConfig().missleName.c_str() : "";
    Matrix at = Matrix::ONE;
    at.v[3] = Vector(start.x, start.y, start.z, 1.0f);
    missile_.Set(BattleEffects::CreateExpectedEffect("the damper rocket", missile, nullptr, at));
    gBattleEventLog.Record("damper rocket %s at=%s%s", tower ? tower->GetLogName() : "-",
                           BattleEventLog::FormatPosition(target).c_str(), atDecoy ? " decoy" : "");
}

DamperRocket::~DamperRocket()
{
    if (Entity* missile = missile_.Get())
        missile->DeleteMe();
}

int DamperRocket::Update()
{
    const float t = BattleClock::Seconds(BattleClock::GameplayNow() - launchTime_) / kFlightSeconds;
    if (t < 1.0f) {
        if (Entity* missile = missile_.Get()) {
            Vector at = start_ + (target_ - start_) * t;
            at.y += kArcHeight * 4.0f * t * (1.0f - t);
            at.w = 1.0f;
            missile->SetGlobalPosition(at);
        }
        return 0;
    }
    if (Ability* field = gAbilities.Place(ABILITY_DAMPER, target_, false, tower_.Get()))
        BattleEffects::PlaySound("HackerExplosion", field->GetEffect());
    return 1;
}
