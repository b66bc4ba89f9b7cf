/*
 * Sets up and steps a battle between towers raised on named scene sites and a convoy target that
 * is armed again whenever it has been down for a while. OnSceneLoaded clears the last battle's
 * state, builds the towers, resets the session and starts the escort and the abilities. OnTick
 * then advances the battlefield first, applies scripted demolitions, and moves the escort and the
 * abilities after it. All timing here is read from the gameplay clock, and progress is held in a
 * demolition index and the time the target went down.
 */
#include "DemoBattle.h"

#include "game/gameplay/Abilities.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/mesh/MeshEntity.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kSitePrefix = "TowerSite.";
constexpr const char* kTargetName = "ConvoyCarrier";
constexpr float kRiseInterval = 0.3f;
constexpr uint32_t kRepairDrop = ABILITY_REPAIR;

// Scripted demolitions: at a gameplay time, the named tower takes this much
// damage (a scripted action's hit: no weapon, no statistics).
struct Demolition {
    float seconds;
    const char* tower;
};
// Keep these in ascending order of seconds, as RunDemolitions stops at the first one not yet due.
// The names are site names without the prefix, which is how the towers are named.
constexpr Demolition kDemolitions[] = {
    {6.0f, "TOWER_RES.1"},
    {8.0f, "TOWER_BARYKADA_1.1"},
};
constexpr float kDemolitionDamage = 100000.0f;
constexpr const char* kTurretName = "Turret01";
constexpr const char* kTurretAnimation = "Spin";

}  // namespace

void DemoBattle::OnSceneLoaded()
{
    // The yard's turret turns its ring the whole time, battle or not.
    Entity* turret = gEntityManager.FindEntityByName(kTurretName);
    // The kind is checked first because the cast below is unchecked.
    if (turret && EntityTypeHierarchy::IsKindOf(turret->GetType(), ENTITY_MESH)) {
        AnimationParams spin;
        spin.flags = ANIMFLAG_LOOP;
        spin.attackTime = 0.0f;
        static_cast<MeshEntity*>(turret)->StartAnimation("root", kTurretAnimation, &spin);
    }
    // The old state is dropped before the early returns, so a scene without sites or game data
    // does not go on with the previous battle.
    running_ = false;
    squad_.Clear();
    targetDownSince_ = -1.0f;
    nextDemolition_ = 0;
    if (!gUnitFactory || !gGameSession || GetMissingGameData())
        return;
    int sites = 0;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        const char* name = entity->GetName();
        if (!name || std::strncmp(name, kSitePrefix, std::strlen(kSitePrefix)) != 0)
            continue;
        const std::string site = name + std::strlen(kSitePrefix);
        // "TowerSite.TOWER_C.1" gives the site "TOWER_C.1" and the type name "TOWER_C". Without a
        // second dot the whole rest is taken as the type name.
        const int type = Tower::GetTowerTypeByName(site.substr(0, site.find('.')).c_str());
        if (type < 0) {
            gConsole.PrintWarningf(CHANNEL_GAME, "DemoBattle: %s names no tower type", name);
            continue;
        }
        EndlessTowerRecord record;
        record.worldMatrix = entity->GetGlobalLocationMatrix();
        // The delay grows with the towers made so far: the first gets 0 s, the third 0.6 s. A site
        // with an unknown type is not counted and leaves no gap.
        Tower* tower = gUnitFactory->CreateSpawnedEndlessTower(type, kRiseInterval * float(sites), record);
        tower->SetName(site.c_str());
        tower->SetDropInfo(false, type == TOWER_RES, false, type == TOWER_RES ? kRepairDrop : 0xFFFFFFFFu);
        ++sites;
    }
    if (sites == 0)
        return;
    gUnitFactory->PreloadResources();
    // The order matters: the start uses have to be in the session before its level reset.
    DemoAbilities::GrantStartUses();
    gGameSession->ResetForLevel();
    gGameSession->SetGameActive(true);
    if (LocalDecoy* target = gUnitFactory->GetLocalDecoy(kTargetName, true, true)) {
        target->SetValueForTowers(kTargetValue);
        RearmTarget();
        // Without a carrier entity the escort is not started, yet the battle still runs; GetSquad
        // then depends on the squad's own state.
        if (const Entity* carrier = target->GetEntity())
            squad_.Start(carrier->GetGlobalLocationMatrix());
    }
    abilities_.Start();
    running_ = true;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME,
                    "DemoBattle: %d towers rise on their sites; the convoy is their target", sites);
}

// Serves both the first arming and each later one. Clearing the down time lets the next loss start
// a new wait.
void DemoBattle::RearmTarget()
{
    LocalDecoy* target = gUnitFactory ? gUnitFactory->GetLocalDecoy(kTargetName, false, false) : nullptr;
    if (!target)
        return;
    target->SetMaxHP(kTargetHP);
    target->SetHP(kTargetHP);
    target->SetActive(true);
    if (Entity* entity = target->GetEntity())
        entity->Show(false);
    targetDownSince_ = -1.0f;
}

void DemoBattle::RunDemolitions()
{
    const float now = BattleClock::Seconds(BattleClock::GameplayNow());
    while (nextDemolition_ < int(sizeof(kDemolitions) / sizeof(kDemolitions[0])) &&
           now >= kDemolitions[nextDemolition_].seconds) {
        // The index advances even if the tower is not found, so a scene lacking that site just
        // skips the entry.
        const Demolition& demolition = kDemolitions[nextDemolition_++];
        if (Tower* tower = gUnitFactory->FindTower(demolition.tower); tower && tower->GetEntity())
            tower->ChangeHP(-kDemolitionDamage, 1.0f, 0.0f, false, true, nullptr, false, false);
    }
}

// Uses the factory and the session without a null check, so the caller must have made sure of
// both, as OnTick does.
void DemoBattle::StepBattlefield()
{
    // The abilities act on the states the squad and the decoys start the step with.
    gUnitFactory->ClearLocalDecoyEffects();
    if (gGameSession->IsGameActive())
        gAbilities.Update();
    gUnitFactory->Update();
    gUnitFactory->ClearLocalDecoyEffects();
    // Asked again rather than remembered, as the updates above may have ended the game.
    if (gGameSession->IsGameActive())
        gGameSession->Update();
}

void DemoBattle::OnTick()
{
    if (!running_ || !gUnitFactory || !gGameSession)
        return;
    squad_.BeginStep();
    StepBattlefield();
    RunDemolitions();

    // Looked up afresh each step, so no pointer to the decoy is kept between steps.
    const LocalDecoy* target = gUnitFactory->GetLocalDecoy(kTargetName, false, false);
    if (const Entity* carrier = target ? target->GetEntity() : nullptr) {
        squad_.OnTick(carrier->GetGlobalLocationMatrix());
        // Runs after the squad's own step, so placements use the position just reached. While the
        // carrier has no entity, the ability schedule waits, and entries that came due meanwhile
        // are placed together later.
        abilities_.OnTick(squad_.GetPosition());
    }
    if (target && !target->IsActive()) {
        const float now = BattleClock::Seconds(BattleClock::GameplayNow());
        // The first step that finds the target inactive only notes the time: noted at 40.0, it is
        // armed again on the first step at or after 43.0.
        if (targetDownSince_ < 0.0f)
            targetDownSince_ = now;
        else if (now - targetDownSince_ >= kRearmSeconds)
            RearmTarget();
    }
}
