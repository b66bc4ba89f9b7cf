// TOWER_VACUUM: it does not shoot. It draws in one of the player's active
// abilities (shrinking its radius) and charges from it - by the ability's
// kind: BOOST, REPAIR, SMOKE, DECOY and AIRSTRIKE charge it, EMP, SLOWDOWN
// and CLOAK are drawn in for nothing. A full charge builds up (the blob
// pulses), then discharges: the other towers in range heal, and a wave
// grows over "TowersVitalizeTime" seconds bringing back, one by one as it
// passes their places, the towers that stood in range (the mission's spawn
// records, or the endless wave's freed placements). A pause follows. An
// activated tower (the energizer of the scripts) charges by itself. The
// effects are visuals only: the wave runs its time without one.
//
//   2/2 suction (or activated charging)  -> charge >= 1: build-up 2/3
//   2/3 build-up, blob pulsing           -> discharge: the wave runs
//   2/3 wave                             -> wave over: the pause
//   2/3 pause                            -> over: idle 1/0

#include "game/gameplay/Tower.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"

#include "core/base/GameConsole.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Without a towers config this yields a default-constructed parameter set, so callers read fields
// without testing for null. The set is static because a reference to it leaves the function.
const VacuumParams& Vacuum()
{
    static const VacuumParams kNone;
    return gTowersConfig ? gTowersConfig->GetVacuumConfig() : kNone;
}

// The charge per second an ability of the kind gives.
float ChargeRate(int kind)
{
    const VacuumParams& v = Vacuum();
    switch (kind) {
    case ABILITY_BOOST: return v.boostHero;
    case ABILITY_REPAIR: return v.healHero;
    case ABILITY_SMOKE: return v.smokeHero;
    case ABILITY_DECOY: return v.decoyHero;
    case ABILITY_AIRSTRIKE: return v.airstrikeHero;
    default: return 0.0f;
    }
}

}  // namespace

// Gives code outside this file the same rate that UpdateVacuumSuction multiplies by its step;
// kinds without a case in ChargeRate give 0.
float Tower::GetVacuumChargeRate(int abilityKind)
{
    return ChargeRate(abilityKind);
}

// Takes the first ability in list order that passes the tests, not the nearest or the best
// charging one. On success it sets the target and the attacking and aiming states together; on
// failure it leaves all three as they were.
bool Tower::FindVacuumTarget()
{
    const MeshEntity* entity = entity_.Get();
    if (!entity)
        return false;
    const Vector position = entity->GetGlobalPosition();
    const Vector gun = GetGunPosition();
    for (int i = 0; i < gAbilities.GetCount(); ++i) {
        Ability* ability = gAbilities.Get(i);
        // Relies on the order of the kind enum: ABILITY_DAMPER and every kind numbered above it
        // are passed over, so a new kind's place in the enum decides whether it can be drawn in.
        if (ability->GetKind() >= ABILITY_DAMPER)
            continue;
        const Vector at = ability->GetPosition();
        // Range is measured on the ground plane, with height left out, and squared to save the
        // root. An ability exactly at range_ still counts.
        const float dx = at.x - position.x, dz = at.z - position.z;
        if (dx * dx + dz * dz > range_ * range_)
            continue;
        if (!IsLineClear(gun, Vector(at.x, at.y + 1.0f, at.z, 1.0f)))
            continue;
        SetTarget(ability);
        state_ = TOWERSTATE_ATTACKING;
        subState_ = TOWERSUB_AIMING;
        return true;
    }
    return false;
}

// Shows currentVacuumValue_ as size and colour, both blended between the empty and the full
// setting. With scales of 0.5 empty and 1.5 full, a charge of 0.25 gives 0.75. The scale is not
// clamped, so the step that carries the charge past 1 draws the blob slightly over its full size.
void Tower::UpdateVacuumBlob()
{
    auto* blob = dynamic_cast<MeshEntity*>(vacuumBlob_.Get());
    if (!blob)
        return;
    const VacuumParams& v = Vacuum();
    const float e = currentVacuumValue_;
    const float s = v.vacuumBlobZeroEnergyScale + (v.vacuumBlobFullEnergyScale - v.vacuumBlobZeroEnergyScale) * e;
    blob->SetLocalScale(Vector(s, s, s, 1.0f));
    HDRColor colour;
    colour.Lerp(v.vacuumBlobEmptyColor, v.vacuumBlobFullColor, e);
    blob->SetLocalColorValue(colour);
}

void Tower::StartVacuumBuildUp()
{
    // UpdateVacuumDischarge tests waveRunning_ and pausing_ before it looks at the build-up, so a
    // flag left over from an earlier cycle would make it skip the build-up.
    waveRunning_ = false;
    // During the build-up nextShotTime_ is the moment of the discharge; UpdateVacuumDischarge
    // measures its pulse and its end against it.
    nextShotTime_ = localClock_ + BattleClock::Ticks(Vacuum().vacuumTowerExplosionBuildUpTime);
    state_ = TOWERSTATE_ATTACKING;
    subState_ = TOWERSUB_FIRING;
    pausing_ = false;
    waveStartTime_ = 0;
    EndShotEffects();
    // The stop sound belongs to a loop that was really playing. A charge gained through activation
    // alone starts no loop in UpdateVacuumSuction.
    if (loopSound_) {
        if (const TowersConfigEntryParams* entry = gTowersConfig ? gTowersConfig->GetEntryParams(int(type_)) : nullptr)
            BattleEffects::PlaySound(entry->shotStopSoundEntryName, entity_.Get());
        BattleEffects::StopSound(loopSound_, 0.1f);
    }
    // Reads activatedDischarge_, so callers must set it before they call this method.
    gBattleEventLog.Record("vacuum %s charged%s", GetLogName(), activatedDischarge_ ? " activated" : "");
}

// One step of charging, from one of two sources: an activated tower charges with no target at all,
// any other needs a living ability as its primary target. Either way a charge of 1 hands over to
// StartVacuumBuildUp, and the excess above 1 is not carried into the next cycle.
void Tower::UpdateVacuumSuction()
{
    const float step = localStep_;
    if (activated_) {
        currentVacuumValue_ += step * Vacuum().boostHero;
        if (currentVacuumValue_ >= 1.0f) {
            // The activation is used up here, so one activation pays for one discharge.
            // activatedDischarge_ remembers the source until the discharge, where it holds back
            // the achievement event.
            activatedDischarge_ = true;
            activated_ = false;
            StartVacuumBuildUp();
        }
        UpdateVacuumBlob();
        return;
    }
    // The cast also gives null when the target has gone or is no ability; the tower then drops it
    // and returns to idle.
    auto* ability = dynamic_cast<Ability*>(primaryTarget_.Get());
    if (!ability) {
        ReleaseTarget();
        state_ = TOWERSTATE_IDLE;
        subState_ = TOWERSUB_COOLING;
        EndShotEffects();
        return;
    }
    MeshEntity* entity = entity_.Get();
    const Matrix gun = GetGunMatrix();
    const Vector p = gun.v[3];
    Matrix look;
    look.LoadInverseLookAtLH(p, ability->GetPosition(), Vector(0, 1, 0, 0));
    Vector forward = ability->GetPosition() - p;
    forward.w = 0.0f;
    const float length = forward.Length();
    if (length > 0.0f)
        forward = forward * (1.0f / length);
    // The line meets the ground this far along (a level line is floored).
    const float L = p.y / std::max(-forward.y, 0.13f);
    // With the gun 4 units up and forward.y at -0.5, L is 8 and the end lies at height 0. A level
    // line gives L of about 30.8 and an end still 4 units up, which is why the hit effect takes
    // only x and z from it.
    const Vector end = p + forward * L;
    const TowersConfigEntryParams* entry = gTowersConfig ? gTowersConfig->GetEntryParams(int(type_)) : nullptr;
    // loopSound_ doubles as the mark that suction has begun, so the start sound plays once and not
    // on every step.
    if (!loopSound_ && entry) {
        BattleEffects::PlaySound(entry->shotStartSoundEntryName, entity);
        loopSound_ = BattleEffects::PlaySound(entry->shotSoundEntryName, entity, 3);
    }
    if (entry) {
        // Each effect is created only while its handle is empty, so one that could not be created
        // is tried again on the next step, and one that exists keeps the placement it got here.
        if (!shotEffect_.Get())
            if (SFXEntity* effect = BattleEffects::CreateEffect(entry->shotEffectTemplName, entity)) {
                Matrix turn;
                turn.LoadYRotation(-90.0f);
                Matrix frame = look;
                frame.v[0] = frame.v[0] * L;
                turn.Mul(frame);
                effect->SetGlobalLocationMatrix(turn);
                shotEffect_.Set(effect);
            }
        if (!hitEffect_.Get()) {
            Matrix at = Matrix::ONE;
            at.v[3] = Vector(end.x, 0.0f, end.z, 1.0f);
            hitEffect_.Set(BattleEffects::CreateEffect(entry->shotHitEffectTemplName, nullptr, at));
        }
        if (!gunEffect_.Get() && entity)
            if (SFXEntity* effect = BattleEffects::CreateEffect(entry->shotGunEffectTemplName, entity)) {
                entity->MountEntityToSubobject(gunNode_, effect, Matrix::ONE, 0);
                gunEffect_.Set(effect);
            }
    }
    // Kept from before the charge grows, so that the draw is recorded when it starts from exactly
    // zero. Testing step as well leaves out updates in which no time passed.
    const float before = currentVacuumValue_;
    currentVacuumValue_ += step * ChargeRate(ability->GetKind());
    ability->ApplyVacuum();
    if (before == 0.0f && step > 0.0f)
        gBattleEventLog.Record("vacuum %s draws %s", GetLogName(), ability->GetLogName());
    if (currentVacuumValue_ >= 1.0f) {
        activatedDischarge_ = false;
        StartVacuumBuildUp();
    }
    UpdateVacuumBlob();
}

// p is the wave's progress from 0 to 1, and the reach grows evenly with it. With a range of 20 and
// p at 0.25 the reach is 5: a record 4 units away is handled now, one exactly 5 away waits for a
// later step.
void Tower::BringBackPendingSpawns(float p)
{
    const MeshEntity* entity = entity_.Get();
    if (!entity)
        return;
    const Vector centre = entity->GetGlobalPosition();
    const float reach = p * range_;
    BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr;
    BattleWaveManager* waves = gGameSession ? gGameSession->GetWaveManager() : nullptr;
    for (int i = 0; i < pendingSpawns_.Count();) {
        // A reference into pendingSpawns_, so it must not be read after RemoveAt below.
        const TowerSpawnRecord& record = pendingSpawns_[i];
        const float dx = record.position.x - centre.x, dz = record.position.z - centre.z;
        if (!(dx * dx + dz * dz < reach * reach)) {
            ++i;
            continue;
        }
        // A mission takes precedence over the wave manager, in the same order as when the records
        // were collected. The index must go back to the side that issued it.
        if (mission) {
            if (mission->CanSpawnTower(record.index) && gUnitFactory)
                if (Tower* tower = gUnitFactory->CreateSpawnedTower(record.towerType, 0.0f, record)) {
                    tower->SetDropInfo(record.isSinglePlayerTower, record.spawnDropAfterDeath, record.isObjective,
                                       record.dropType);
                    // Marked only once the tower exists, so a failed creation does not use up the
                    // mission's record.
                    mission->MarkTowerSpawnUsed(record.index, true);
                    tower->indexInSpawnPointDef_ = record.index;
                    tower->spawnedByVacuum_ = true;
                    // Armed at the discharge and cleared by the first tower created, so a wave
                    // that brings back several towers plays the sound once.
                    if (spawnSoundPending_) {
                        spawnSoundPending_ = false;
                        BattleEffects::PlaySound("SpawnTowers", entity_.Get());
                    }
                }
        } else if (waves) {
            waves->SpawnTowerAt(record.index);
        }
        gBattleEventLog.Record("vacuum %s brings back %s", GetLogName(),
                               BattleEventLog::FormatPosition(record.position).c_str());
        // Removed in every case; the next record takes its place.
        pendingSpawns_.RemoveAt(i);
    }
}

// Runs one phase per call and returns. The running wave is tested first, then the pause, then the
// build-up; with none of them left, the code at the end discharges and starts the wave.
void Tower::UpdateVacuumDischarge()
{
    const VacuumParams& v = Vacuum();
    if (waveRunning_) {
        float p = v.towersVitalizeTime > 0.0f
                      ? BattleClock::Seconds(localClock_ - waveStartTime_) / v.towersVitalizeTime
                      : 1.0f;
        if (!(p < 1.0f))
            p = 1.0f;  // also a value that is not a number
        // The wave runs its time with or without its effect (a visual).
        if (p < 1.0f) {
            BringBackPendingSpawns(p);
            // The blob empties in the first twelfth of the wave: at p = 0.05 the charge shows 0.4,
            // and from about 0.083 on it is 0.
            currentVacuumValue_ = std::max(0.0f, 1.0f - 12.0f * p);
            UpdateVacuumBlob();
            return;
        }
        currentVacuumValue_ = 0.0f;
        UpdateVacuumBlob();
        waveStartTime_ = 0;
        waveRunning_ = false;
        // The pause counts from the end of the wave, not from the discharge.
        pauseEndTime_ = localClock_ + BattleClock::Ticks(v.vacuumTowerAfterExplPauseTime);
        // During the wave hitEffect_ holds the wave's effect, not the suction's.
        BattleEffects::BreakAndRelease(hitEffect_);
        pausing_ = true;
        return;
    }
    if (pausing_) {
        if (pauseEndTime_ >= localClock_)
            return;
        pausing_ = false;
        currentVacuumValue_ = 0.0f;
        UpdateVacuumBlob();
        state_ = TOWERSTATE_IDLE;
        subState_ = TOWERSUB_COOLING;
        return;
    }
    // Negative while the build-up lasts, rising from minus the build-up time to 0.
    const float t = BattleClock::Seconds(localClock_ - nextShotTime_);
    if (t < 0.0f) {
        // The blob pulses towards the pre-explosion colour, over the
        // build-up time (a build-up of 0 discharges at once).
        const float q = v.vacuumTowerExplosionBuildUpTime;
        if (auto* blob = dynamic_cast<MeshEntity*>(vacuumBlob_.Get()); blob && q > 0.0f) {
            // Two full pulses over the build-up, starting and ending at the full colour. With q =
            // 2, s is 0 at t = -2, 1 at -1.5, 0 at -1, 1 at -0.5 and back to 0 as t reaches 0.
            const float s = 0.5f + 0.5f * std::sin(4.0f * kPi * (t + q) / q - kPi / 2.0f);
            HDRColor colour;
            colour.Lerp(v.vacuumBlobFullColor, v.vacuumBlobPreExplColor, s);
            blob->SetLocalColorValue(colour);
        }
        return;
    }
    MeshEntity* entity = entity_.Get();
    const Vector centre = entity ? entity->GetGlobalPosition() : position_.v[3];
    // The records are gathered once, at the discharge; the wave afterwards only takes entries out
    // of this list.
    if (BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr)
        mission->CollectTowerSpawnsInRadius(pendingSpawns_, centre, range_);
    else if (BattleWaveManager* waves = gGameSession ? gGameSession->GetWaveManager() : nullptr)
        waves->CollectVacuumSpawns(pendingSpawns_, centre, range_);
    // Only a charge completed by drawing in an ability counts for the achievement, so the flag may
    // be cleared only after this test.
    if (!activatedDischarge_)
        if (BattleHost* host = GetBattleHost())
            host->OnAchievementEvent(ACHIEVEMENT_EVENT_VACUUM_EXPLOSION, 0, 0);
    activatedDischarge_ = false;
    BattleEffects::PlaySound("VacuumExplode", entity);
    if (gUnitFactory)
        gUnitFactory->HealTowersInRadius(centre, range_, this);
    // From the next call on, the wave branch at the top takes over, measuring its progress from
    // waveStartTime_.
    waveRunning_ = true;
    spawnSoundPending_ = true;
    waveStartTime_ = localClock_;
    gBattleEventLog.Record("vacuum %s discharges records=%d", GetLogName(), pendingSpawns_.Count());
    Matrix scaled;
    scaled.LoadScale3(Vector(range_, range_, range_, 1.0f));
    if (SFXEntity* wave = BattleEffects::CreateEffect(v.waveTemplate, entity, scaled)) {
        hitEffect_.Set(wave);
        // Fits the effect's speed to the wave: a vitalize time of 4 seconds gives 0.25, so an
        // effect that lasts one second at normal speed spreads over all four.
        wave->SetSpeedMultiplier(v.towersVitalizeTime > 0.0f ? 1.0f / v.towersVitalizeTime : 1.0f);
    } else if (BattleEffects::TemplateExists(v.waveTemplate.c_str())) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Failed while creting Wave SFX!!");
    }
}
