#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/VelmoBoss.h"

#include "core/base/GameConsole.h"
#include "core/math/RandomGenerator.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>

namespace {

constexpr const char* kTargetMarkerTemplate = "iPHONE/GAMEPLAY/VISUAL_MARKERS/TargetMarker_02_Game_Quiet";
constexpr const char* kEmergenceEffect = "iPHONE/EFEKTY/Emergence_Tower";
constexpr int kLogChannel = CHANNEL_ENGINE;
constexpr float kBarricadeReach2 = 14.0f;
constexpr float kEmergeGrowth = 0.6f;      // scale per second
constexpr float kEmergeRiseSpeed = 40.0f;  // units per second

const TowersConfigEntryParams& EntryOf(int type)
{
    return gTowersConfig ? *gTowersConfig->GetEntryParams(type) : TowersConfig::GetDefaultEntryParams();
}

float SwitchTargetInterval()
{
    return gTowersConfig ? gTowersConfig->GetFlamerConfig().dotTimeIntervalToSwitchTarget : 0.0f;
}

}  // namespace

// --- construction and reflection ----------------------------------------------------------------------------

Tower::Tower()
{
    familyFlags_ |= GAMEENTITY_TOWER;
}

Tower::~Tower()
{
    // The final boss goes with its tower.
    if (VelmoBoss* boss = VelmoBoss::GetInstance(); boss && boss->GetTower() == this)
        VelmoBoss::Destroy();
    BattleEffects::StopSound(rotationLoopSound_, 0.0f);
    EndShotEffects();
    if (Entity* marker = targetMarker_.Get())
        marker->DeleteMe();
    if (Entity* blob = vacuumBlob_.Get())
        blob->DeleteMe();
    BattleEffects::BreakAndRelease(attachedEffect_);
    if (SFXEntity* marker = dropMarker_.Get()) {
        marker->BreakLoop(nullptr);
        marker->Hide(true);
        dropMarker_.Set(nullptr);
    }
}

TOVRIN_CLASS_DESCRIPTOR(Tower, "Tower", GameEntity)
{
    using C = Tower;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HPValue", &C::hp_));
    descriptor->AddProperty(MakeProperty<PROPERTY_MATRIX>("Position", &C::position_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("isSinglePlayerTower", &C::isSinglePlayerTower_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("SpawnDropAfterDeath", &C::spawnDropAfterDeath_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("isObjective", &C::isObjective_));
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("IndexInSpawnPointDef", &C::indexInSpawnPointDef_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShaderPreset", &C::shaderPreset_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("CurrentVacuumValue", &C::currentVacuumValue_));
}

const char* Tower::GetLogName() const
{
    return name_.c_str();
}

int Tower::GetTowerTypeByName(const char* name)
{
    return FindTypeName(kTowerTypeNames, TOWER_TYPE_COUNT, name);
}

bool Tower::IsCountedTowerType(int type)
{
    return type == TOWER_C || type == TOWER_SCORCHER || type == TOWER_RAY || type == TOWER_A || type == TOWER_VACUUM ||
           type == TOWER_DAMPER || type == TOWER_FLAMER;
}

// --- set-up ---------------------------------------------------------------------------------------------------

bool Tower::InitForType(int type, bool keepHP, const NameString* shaderPreset)
{
    type_ = uint32_t(type);
    if (shaderPreset)
        shaderPreset_ = *shaderPreset;
    const TowersConfigEntryParams& entry = EntryOf(type);
    Entity* created = gEntityManager.CreateEntityInGame(entry.templeteName.c_str(), nullptr, Matrix::ONE);
    if (!created || !EntityTypeHierarchy::IsKindOf(created->GetType(), ENTITY_MESH)) {
        if (created)
            created->DeleteMe();
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot create tower of type %d, template: %s", type,
                             entry.templeteName.c_str());
        return false;
    }
    auto* mesh = static_cast<MeshEntity*>(created);

    if (!keepHP)
        hp_ = entry.hp;
    maxHp_ = entry.hp;
    damage_ = entry.damage;
    range_ = entry.range;
    gunRotSpeed_ = entry.gunRotSpeed;
    shotInterval_ = entry.shotInterval;
    pauseInterval_ = entry.pauseInterval;
    resourcesValue_ = entry.resourcesValue;
    scoreValue_ = entry.scoreValue;
    templateName_ = entry.templeteName;
    explosionEffectName_ = entry.explEffectTemplName;
    shotEffectName_ = entry.shotEffectTemplName;
    shotHitEffectName_ = entry.shotHitEffectTemplName;
    shotGunEffectName_ = entry.shotGunEffectTemplName;
    armorType_ = entry.armorType;
    damageType_ = entry.damageType;
    areaDamageRadius_ = entry.areaDamageRadius;
    areaDamage_ = entry.areaDamage;
    areaDamageEndFactor_ = entry.areaDamageEndFactor;
    missMinDistance_ = entry.shotOffsetedPosMinDist;
    missMaxDistance_ = entry.shotOffsetedPosMaxDist;
    missRelative_ = entry.shotOffsetedPosRelative;
    missInactiveOnHit_ = entry.shotOffsetedPosInactiveOnNotMiss;
    hitFrequency_ = entry.shotOffsetedPosNotMissFrequency;
    disturbanceAfterShot_ = entry.smokeScreenDisturbancesUpdateAfterShot;
    disturbanceMinTime_ = entry.smokeScreenDisturbancesUpdateMinTime;
    disturbanceMaxTime_ = entry.smokeScreenDisturbancesUpdateMaxTime;
    gunPitchAxis_ = true;
    gunYawAxis_ = type != TOWER_SCORCHER;

    nextShotTime_ = localClock_ + BattleClock::Ticks(shotInterval_);
    targetSwitchTime_ = localClock_ + BattleClock::Ticks(SwitchTargetInterval());

    BindSceneEntity(this, mesh);
    mesh->SetDelegate(this);
    if (type != TOWER_RES && type != TOWER_BARYKADA_1)
        if (BattleHost* host = GetBattleHost())
            host->AddHealthBar(this, 8.0f, 1.0f, 0);

    mesh->SetGlobalLocationMatrix(position_);
    if (!shaderPreset_.IsEmpty())
        mesh->SetShaderPreset(shaderPreset_);

    switch (type) {
    case TOWER_VACUUM: {
        const VacuumParams& vacuum = gTowersConfig->GetVacuumConfig();
        Entity* blob = BattleEffects::TemplateExists(vacuum.blobMeshPath.c_str())
                           ? gEntityManager.CreateEntityInGame(vacuum.blobMeshPath.c_str(), mesh)
                           : nullptr;
        if (blob && EntityTypeHierarchy::IsKindOf(blob->GetType(), ENTITY_MESH)) {
            vacuumBlob_.Set(blob);
            AnimationParams params;
            params.flags = ANIMFLAG_LOOP;
            static_cast<MeshEntity*>(blob)->StartAnimation("root", "enviro", &params);
            UpdateVacuumBlob();
        } else {
            if (blob)
                blob->DeleteMe();
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Blob Mesh for Vacuum Tower is Missing!");
        }
        if (BattleEffects::TemplateExists(vacuum.rangeMeshPath.c_str()))
            if (Entity* rangeMesh = gEntityManager.CreateEntityInGame(vacuum.rangeMeshPath.c_str(), mesh))
                rangeMesh->SetLocalScale(Vector(range_, range_, range_, 1.0f));
        break;
    }
    case TOWER_DAMPER:
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotGunEffectName_)) {
            attachedEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(position_);
        }
        break;
    case TOWER_BARYKADA_2:
    case TOWER_GENERATOR_1:
    case TOWER_GENERATOR_2:
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotGunEffectName_)) {
            attachedEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(GetGunMatrix());
        }
        break;
    case TOWER_FLAMER:
    case TOWER_FLAMER_BOSS: {
        const FlamerParams& flamer = gTowersConfig->GetFlamerConfig();
        flameHitParams_.burnTimePerHit = shotInterval_ * flamer.dotTimeInSecIncreasePerSec;
        flameHitParams_.damagePerSecondPerHit = shotInterval_ * flamer.dotDmgPerSecIncreasePerSec;
        flameHitParams_.arsonPerHit = shotInterval_ * flamer.dotArsonTimeIncreasePerSec;
        flameHitParams_.burnTimeAtIgnition = flamer.dotTimeInSecStart;
        flameHitParams_.burnTimeMax = flamer.dotTimeInSecMax;
        flameHitParams_.damagePerSecondMin = flamer.dotDmgPerSecMin;
        flameHitParams_.damagePerSecondMax = flamer.dotDmgPerSecMax;
        flameHitParams_.damagePerSecondDecrease = flamer.dotDmgPerSecDecreasePerSec;
        flameHitParams_.arsonThreshold = flamer.dotArsonTimeMax;
        flameHitParams_.noHitDelay = flamer.dotArsonTimeNoHitDecreaseTime;
        break;
    }
    default: break;
    }
    return true;
}

void Tower::LogCreated() const
{
    const MeshEntity* entity = entity_.Get();
    const int type = int(type_) < TOWER_TYPE_COUNT ? int(type_) : 0;
    gBattleEventLog.Record(
        "created %s %s hp=%.1f at=%s", GetLogName(), kTowerTypeNames[type], double(hp_),
        BattleEventLog::FormatPosition(entity ? entity->GetGlobalPosition() : Vector(0, 0, 0, 1)).c_str());
}

void Tower::SetEmergenceDelay(float seconds)
{
    emergeTime_ = BattleClock::GameNow() + BattleClock::Ticks(seconds);
}

void Tower::ClearSpawnState()
{
    state_ = TOWERSTATE_EMERGING;
    subState_ = TOWERSUB_WAITING;
    emergeScale_ = 0.4f;
    emergeRise_ = -40.0f;
}

void Tower::SetDropInfo(bool isSinglePlayerTower, bool spawnDropAfterDeath, bool isObjective, uint32_t dropType)
{
    isSinglePlayerTower_ = isSinglePlayerTower;
    spawnDropAfterDeath_ = spawnDropAfterDeath;
    isObjective_ = isObjective;
    dropType_ = dropType;
    ShowDropMarker();
}

void Tower::ShowDropMarker()
{
    // An arena played from the campaign runs its wave manager outside the
    // endless chain: either marks an endless level.
    const bool endless = gGameSession && (gGameSession->GetCurrentLevelChain() == 1 ||
                                          (gGameSession->GetWaveManager() && !gGameSession->HasMission()));
    if (!endless || int32_t(dropType_) < 0 || dropMarker_.Get() || !entity_.Get())
        return;
    const char* name = Endless1Config::GetDropMarkerTemplate(dropType_);
    if (!name) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Game specific: drop sfx to display in tactical not found for ability %u",
                             dropType_);
        return;
    }
    SFXEntity* marker = BattleEffects::CreateEffect(name);
    if (!marker)
        return;
    dropMarker_.Set(marker);
    PlaceDropMarker();
    const bool visible = gGameSession->AreDropVisualsVisible();
    if (!visible)
        marker->Hide(true);
    gBattleEventLog.Record("drop marker %s type=%u %s", GetLogName(), dropType_, visible ? "shown" : "hidden");
}

void Tower::PlaceDropMarker()
{
    if (SFXEntity* marker = dropMarker_.Get()) {
        const Vector& at = position_.v[3];
        marker->SetGlobalPosition(Vector(at.x, at.y + 65.0f, at.z, 1.0f));
    }
}

void Tower::SyncPositionFromEntity()
{
    if (MeshEntity* entity = entity_.Get())
        position_ = entity->GetGlobalLocationMatrix();
    if (SFXEntity* effect = attachedEffect_.Get())
        effect->SetGlobalLocationMatrix(position_);
    PlaceDropMarker();
}

void Tower::SetTargetMarkerVisible(bool visible)
{
    if (visible == (targetMarker_.Get() != nullptr))
        return;
    if (!visible) {
        targetMarker_.Get()->DeleteMe();
        targetMarker_.Set(nullptr);
        return;
    }
    MeshEntity* entity = entity_.Get();
    if (!entity || !BattleEffects::TemplateExists(kTargetMarkerTemplate))
        return;
    if (Entity* marker = gEntityManager.CreateEntityInGame(kTargetMarkerTemplate, nullptr)) {
        targetMarker_.Set(marker);
        marker->SetGlobalPosition(entity->GetGlobalPosition());
        // Effect groups (entity type 259) start at once; the game's effect
        // group class registers that kind.
    }
}

void Tower::RemoveObjectiveMarker()
{
    if (gUnitFactory)
        gUnitFactory->RemoveObjectiveMarkerAt(objectiveMarkerIndex_);
}

void Tower::Vitalize()
{
    const float heal = gTowersConfig ? gTowersConfig->GetVacuumConfig().towersHealHPPerc : 0.0f;
    hp_ = std::min(maxHp_, hp_ + maxHp_ * heal);
}

void Tower::EmergeIfWaiting()
{
    if (state_ == TOWERSTATE_EMERGING && subState_ == TOWERSUB_WAITING)
        StartEmergence();
}

void Tower::UpdateShadow()
{
    if (type_ < TOWER_TYPE_COUNT)
        ApplyShadowParams(gTowerShadowParams[type_]);
    if (gGameSession)
        gGameSession->RegisterTower(this);
    ShowDropMarker();
}

void Tower::ReleaseAttachedEffect()
{
    BattleEffects::BreakAndRelease(attachedEffect_);
}

// --- effects and sounds ------------------------------------------------------------------------------------------

void Tower::OnGunRotationStart()
{
    const TowersConfigEntryParams& entry = EntryOf(int(type_));
    MeshEntity* entity = entity_.Get();
    BattleEffects::PlaySound(entry.rotationStartSoundEntryName, entity);
    if (!entry.rotationLoopSoundEntryName.IsEmpty()) {
        BattleEffects::StopSound(rotationLoopSound_, 0.0f);
        rotationLoopSound_ = BattleEffects::PlaySound(entry.rotationLoopSoundEntryName, entity, 3);
    }
}

void Tower::OnGunRotationStop()
{
    BattleEffects::PlaySound(EntryOf(int(type_)).rotationStopSoundEntryName, entity_.Get());
    BattleEffects::StopSound(rotationLoopSound_, 0.3f);
}

void Tower::StopFiringEffects()
{
    if (loopSound_) {
        if (IsFlameType(int(type_)) && flameSoundGuard_ < localClock_) {
            gConsole.Printf(SEVERITY_DEBUG, kLogChannel, "Flamer sound - stop");
            BattleEffects::PlaySound(EntryOf(int(type_)).shotStopSoundEntryName, entity_.Get(), 0, 0.5f);
            flameSoundGuard_ = localClock_ + BattleClock::Ticks(1.4);
        }
        BattleEffects::StopSound(loopSound_, 0.1f);
    }
    EndShotEffects();
}

void Tower::EndShotEffects()
{
    BattleEffects::BreakAndRelease(shotEffect_);
    BattleEffects::BreakAndRelease(hitEffect_);
    BattleEffects::BreakAndRelease(gunEffect_);
    BattleEffects::BreakAndRelease(rayChainEffects_[0]);
    BattleEffects::BreakAndRelease(rayChainEffects_[1]);
}

// --- the state machine --------------------------------------------------------------------------------------------

int64_t Tower::CoolDownTicks()
{
    return BattleClock::Ticks(0.9 + 0.2 * double(gRandomGenerator.DrawFloat()));
}

void Tower::LogTargetLost()
{
    if (primaryTarget_.Get())
        gBattleEventLog.Record("lost %s", GetLogName());
}

void Tower::CoolDown()
{
    LogTargetLost();
    ReleaseTarget();
    StopFiringEffects();
    idleUntil_ = localClock_ + CoolDownTicks();
    state_ = TOWERSTATE_IDLE;
    subState_ = TOWERSUB_COOLING;
}

int Tower::ResetTargeting()
{
    GameEntity::ResetTargeting();
    CoolDown();
    return 1;
}

void Tower::Update()
{
    // Told once it stands with its name and place (its creator sets both
    // after the creation).
    if (!announced_ && entity_.Get()) {
        announced_ = true;
        LogCreated();
    }
    if (type_ == TOWER_FLAMER_BOSS) {
        // Steered by the final boss, made on its tower's first step; the
        // tower rises and fights on as a tower while the boss answers 1 and
        // is not dying (a dying body only levels its aim).
        if (!entity_.Get() || IsDestroyed())
            return;
        if (VelmoBoss* boss = VelmoBoss::Create(this); boss && boss->GetTower() == this)
            if (boss->Update() != 1 || boss->GetState() == VelmoBoss::STATE_DYING)
                return;
    }
    if (type_ == TOWER_BARYKADA_1) {
        BattleSquad* squad = GetBattleSquad();
        if (squad && Distance2XZ(squad->GetPosition()) < kBarricadeReach2)
            ChangeHP(-100.0f, 1.0f, 0.0f, true, true, nullptr, false, true);
        return;
    }
    if (type_ == TOWER_VACUUM && activated_) {
        state_ = TOWERSTATE_ATTACKING;
        subState_ = std::max(subState_, int(TOWERSUB_AIMING));
    }
    if (empCounter_)
        --empCounter_;
    if (empFadeCounter_)
        --empFadeCounter_;
    if (slowdownCounter_)
        --slowdownCounter_;

    if (empCounter_) {
        AdvanceLocalClock(0.0f, 0.0f);
        StopFiringEffects();
    } else {
        if (slowdownCounter_) {
            const TowersConfigEntryParams& entry = EntryOf(int(type_));
            AdvanceLocalClock(entry.slowdownFactor, entry.slowdownRotationFactor);
        } else if (empFadeCounter_) {
            const float k = (1.0f - empFadeStrength_) * (1.0f - empFadeStrength_) * (1.0f - empFadeStrength_);
            AdvanceLocalClock(k, k);
        } else {
            AdvanceLocalClock(1.0f, 1.0f);
        }
        if (activated_) {
            // The activated vacuum charges by itself: its attack step (the
            // suction, then the build-up and the wave) runs without a search.
            UpdateAttack();
        } else {
            const bool battleOn = gGameSession && gGameSession->IsBattleEnabled() && !gGameSession->IsLevelFinished();
            if (!battleOn) {
                LogTargetLost();
                ReleaseTarget();
                StopFiringEffects();
                idleUntil_ = localClock_ + CoolDownTicks();
                state_ = TOWERSTATE_IDLE;
                subState_ = TOWERSUB_COOLING;
                if (!hasSecondGun_)
                    AimGunAtRest(false);
                retargetNow_ = false;
            } else {
                if (empFadeCounter_ == 0 || primaryTarget_.Get()) {
                    if (localClock_ > nextRetargetTime_) {
                        nextRetargetTime_ = localClock_ + BattleClock::Ticks(0.3 + 0.2 * gRandomGenerator.DrawFloat());
                        retargetNow_ = true;
                    } else {
                        retargetNow_ = false;
                    }
                } else {
                    retargetNow_ = true;
                }
                if (state_ == TOWERSTATE_ATTACKING) {
                    UpdateAttack();
                } else if (state_ == TOWERSTATE_IDLE) {
                    UpdateIdle();
                } else if (subState_ == TOWERSUB_RISING) {
                    UpdateRising();
                } else if (BattleClock::GameNow() > emergeTime_) {
                    StartEmergence();
                }
            }
        }
    }
    if (flameContact_)
        UpdateBurning();
}

void Tower::UpdateIdle()
{
    // The damper tower launches its rockets from here and never searches.
    if (type_ == TOWER_DAMPER) {
        UpdateDamper();
        return;
    }
    if (retargetNow_)
        FindTarget();
    if (subState_ == TOWERSUB_COOLING && localClock_ > idleUntil_) {
        LogTargetLost();
        ReleaseTarget();
        StopFiringEffects();
        idleUntil_ = localClock_ + CoolDownTicks();
        if (!hasSecondGun_)
            AimGunAtRest(false);
        subState_ = TOWERSUB_RESTING;
    }
}

void Tower::UpdateRising()
{
    MeshEntity* entity = entity_.Get();
    if (!entity) {
        state_ = TOWERSTATE_IDLE;
        subState_ = TOWERSUB_RESTING;
        return;
    }
    const float dt = BattleClock::GameStep();
    emergeScale_ += kEmergeGrowth * dt;
    Vector position = entity->GetGlobalPosition();
    position.y += kEmergeRiseSpeed * dt;
    if (emergeScale_ >= 1.0f) {
        emergeScale_ = 1.0f;
        // The tower stands where its placement is, at the placement's own height.
        position.y = position_.v[3].y;
        state_ = TOWERSTATE_IDLE;
        subState_ = TOWERSUB_COOLING;
    }
    entity->SetGlobalPosition(position);
    entity->SetGlobalScale(Vector(emergeScale_, emergeScale_, emergeScale_, 1.0f));
}

void Tower::StartEmergence()
{
    const bool mission = gGameSession && gGameSession->HasMission();
    const int type = mission ? missionRecord_.towerType : endlessRecord_.towerType;
    const bool created = InitForType(type, false, mission ? &missionRecord_.shaderPreset : nullptr);
    MeshEntity* entity = entity_.Get();
    if (created && entity) {
        UpdateShadow();
        if (mission) {
            entity->SetGlobalPosition(missionRecord_.position);
            entity->SetLocalColorValue(missionRecord_.colour);
            if (gUnitFactory)
                gUnitFactory->RemoveDropsNear(missionRecord_.position);
            entity->SetGlobalRotation(Vector(0.0f, missionRecord_.heading, 0.0f, 0.0f));
            SetDropInfo(missionRecord_.isSinglePlayerTower, missionRecord_.spawnDropAfterDeath,
                        missionRecord_.isObjective, missionRecord_.dropType);
        } else {
            entity->SetGlobalLocationMatrix(endlessRecord_.worldMatrix);
            if (gUnitFactory)
                gUnitFactory->RemoveDropsNear(entity->GetGlobalPosition());
        }
        if (mission && missionRecord_.isObjective) {
            if (gUnitFactory)
                objectiveMarkerIndex_ = gUnitFactory->AddObjectiveMarker(entity->GetName());
            if (missionRecord_.emergedBefore && gGameSession)
                gGameSession->CountObjectiveTowerAppeared();
        }
        missionRecord_.emergedBefore = true;
    }
    if (SFXEntity* effect = BattleEffects::CreateEffect(kEmergenceEffect)) {
        if (entity)
            effect->SetGlobalLocationMatrix(entity->GetGlobalLocationMatrix());
        effect->BreakLoop(nullptr);
    }
    if (!created || !entity) {
        // Nothing to raise: the factory discards the tower at its next update.
        discarded_ = true;
        return;
    }
    position_ = entity->GetGlobalLocationMatrix();
    if (SFXEntity* effect = attachedEffect_.Get())
        effect->SetGlobalLocationMatrix(position_);
    PlaceDropMarker();
    entity->SetGlobalPosition(entity->GetGlobalPosition() + Vector(0.0f, emergeRise_, 0.0f, 0.0f));
    entity->SetGlobalScale(Vector(emergeScale_, emergeScale_, emergeScale_, 1.0f));
    state_ = TOWERSTATE_EMERGING;
    subState_ = TOWERSUB_RISING;
    emergeRise_ = 0.0f;
    LogCreated();
    announced_ = true;
}
