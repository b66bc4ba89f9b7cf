/*
 * Flies one transporter along a single road leg, from a start flag to that flag's neighbour 0, and
 * tracks the towers that threaten the leg. Create makes the object with its mesh, SetPath picks
 * the leg, and SetActive starts the flight and collects the hazards, so the way must be set before
 * activation. Update adds to one covered distance, and placement, progress, arrival and the end of
 * each hazard are all derived from it. Escort objects are a name and a progress threshold from 0
 * to 1, active until the transporter reaches it.
 */
#include "game/regiment/TransporterUnit.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityReferences.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/roads/FlagEntity.h"

#include <algorithm>

namespace {

// The flight animation: looped, kept when started again, on the gameplay clock.
constexpr uint32_t kFlyAnimationFlags = ANIMFLAG_LOOP | ANIMFLAG_IGNORESAME | ANIMFLAG_GAMEPLAYTIME;
constexpr uint32_t kFlyAnimationId = 1000;

// Without a units configuration this answers a default-built set; it is static, so the returned
// reference stays valid.
const TransporterParams& Params()
{
    static const TransporterParams kNone;
    return gUnitsConfig ? gUnitsConfig->GetTransporterParams() : kNone;
}

// Towers that never threaten the transporter's way.
bool IsHarmlessTowerType(uint32_t type)
{
    return type == TOWER_SCORCHER || type == TOWER_RES || type == TOWER_VACUUM || type == TOWER_DAMPER ||
           type == TOWER_BARYKADA_1 || type == TOWER_BARYKADA_2;
}

}  // namespace

// Hit points, speed and explosion are copied here once. No entity exists until BindNewEntity.
TransporterUnit::TransporterUnit()
{
    type_ = UNIT_TRANSPORTER;
    familyFlags_ |= GAMEENTITY_DECOY_TARGET | GAMEENTITY_TRANSPORTER;
    const TransporterParams& params = Params();
    hp_ = maxHp_ = params.transporterHP;
    speed_ = params.transporterSpeed;
    explosionEffectName_ = params.explosionTemplate;
}

TransporterUnit::~TransporterUnit()
{
    hazards_.Release();
    escorts_.Release();
}

TOVRIN_CLASS_DESCRIPTOR(TransporterUnit, "TransporterUnit", GameEntity)
{
    using C = TransporterUnit;
    // The hazard and escort lists are not among the properties; SetActive collects the hazards
    // afresh.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &C::visible_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("HazzardCount", &C::hazzardCount_));
    descriptor->AddProperty(MakeEntityPointerAccessorProperty("Start_Flag", &C::GetStartFlagEntity,
                                                              &C::SetStartFlagEntity, 0, ENTITY_FLAG));
    descriptor->AddProperty(
        MakeEntityPointerAccessorProperty("End_Flag", &C::GetEndFlagEntity, &C::SetEndFlagEntity, 0, ENTITY_FLAG));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DistanceComplete", &C::distanceComplete_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("FullPathDistance", &C::fullPathDistance_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UpgradeLevel", &C::upgradeLevel_));
}

Entity* TransporterUnit::GetStartFlagEntity() const
{
    return startFlag_.Get();
}

// Anything but a flag, null included, clears the reference. Unlike SetPath, this leaves the length
// and the covered distance alone, as they are properties of their own.
void TransporterUnit::SetStartFlagEntity(Entity* flag)
{
    startFlag_.Set(flag && EntityTypeHierarchy::IsKindOf(flag->GetType(), ENTITY_FLAG) ? static_cast<FlagEntity*>(flag)
                                                                                       : nullptr);
}

Entity* TransporterUnit::GetEndFlagEntity() const
{
    return endFlag_.Get();
}

void TransporterUnit::SetEndFlagEntity(Entity* flag)
{
    endFlag_.Set(flag && EntityTypeHierarchy::IsKindOf(flag->GetType(), ENTITY_FLAG) ? static_cast<FlagEntity*>(flag)
                                                                                     : nullptr);
}

// --- creation ----------------------------------------------------------------------------------------------

TransporterUnit* TransporterUnit::Create()
{
    auto* transporter = new TransporterUnit;
    if (!transporter->BindNewEntity()) {
        delete transporter;
        return nullptr;
    }
    return transporter;
}

bool TransporterUnit::BindNewEntity()
{
    const char* templateName = Params().transporterTemplate.c_str();
    Entity* created = BattleEffects::TemplateExists(templateName)
                          ? gEntityManager.CreateEntityInGame(templateName, nullptr, Matrix::ONE)
                          : nullptr;
    // A template that gives something other than a mesh has its entity deleted again, so a failure
    // leaves nothing behind in the scene; Create then deletes the transporter too.
    if (!created || !EntityTypeHierarchy::IsKindOf(created->GetType(), ENTITY_MESH)) {
        if (created)
            created->DeleteMe();
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "TransporterUnit: cannot create the transporter from template %s",
                             templateName[0] ? templateName : "(none)");
        return false;
    }
    auto* mesh = static_cast<MeshEntity*>(created);
    BindSceneEntity(this, mesh);
    mesh->SetDelegate(this);
    BattleEffects::PlaySound(kIdleSound, mesh);
    if (BattleHost* host = GetBattleHost())
        host->AddHealthBar(this, 8.0f, 1.0f, 1);
    UpdateShadow();
    // Does nothing for a transporter fresh from Create, which has no start flag yet.
    PlaceOnWay();
    return true;
}

void TransporterUnit::UpdateShadow()
{
    ApplyShadowParams(gTransporterShadowParams);
    ApplyVisible();
}

// --- its way -----------------------------------------------------------------------------------------------

bool TransporterUnit::SetPath(Entity* flag)
{
    if (!flag || !EntityTypeHierarchy::IsKindOf(flag->GetType(), ENTITY_FLAG)) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "TransporterUnit: %s is not a flag; the way is not changed",
                               flag && flag->GetName() ? flag->GetName() : "(none)");
        return false;
    }
    auto* start = static_cast<FlagEntity*>(flag);
    // Only the first road leaving the flag is used, here and in the hazard and escort projections,
    // so the index 0 must stay the same in all of them.
    FlagEntity* end = start->GetNeighbour(0);
    if (!end) {
        // Without a leg there is no way to fly: a way of length 0 would
        // count as arrived at once.
        gConsole.PrintWarningf(CHANNEL_SCRIPT,
                               "TransporterUnit: flag %s has no road leaving it; the way is not changed",
                               start->GetName() ? start->GetName() : "(unnamed)");
        return false;
    }
    startFlag_.Set(start);
    endFlag_.Set(end);
    fullPathDistance_ = start->GetNeighbourDistance(0);
    // The covered distance is kept, not zeroed: 80 covered on a new leg of 50 becomes 50, which
    // counts as arrived. The mesh itself moves only with the next PlaceOnWay.
    distanceComplete_ = std::min(distanceComplete_, fullPathDistance_);
    return true;
}

// Back to the start of the same leg with full hit points. The active flag is cleared directly, so
// nothing is logged and the hazards are not collected again until the next SetActive.
void TransporterUnit::ResetOnPath()
{
    hp_ = maxHp_;
    destroyed_ = false;
    distanceComplete_ = 0.0f;
    PlaceOnWay();
    active_ = false;
}

void TransporterUnit::SetActive(bool active)
{
    active_ = active;
    gBattleEventLog.Record("transporter %s at %.1f of %.1f", active ? "started" : "stopped", double(distanceComplete_),
                           double(fullPathDistance_));
    // Runs on stopping as well as starting, so the list follows the towers present now.
    // UpdateHazards right after it drops those already passed and sets the count without waiting
    // for the periodic check in Update.
    CollectHazards();
    UpdateHazards();
}

void TransporterUnit::SetVisible(bool visible)
{
    visible_ = visible;
    ApplyVisible();
}

// Without an entity only the wish is remembered in visible_; BindNewEntity applies it later
// through UpdateShadow.
void TransporterUnit::ApplyVisible()
{
    Entity* entity = GetEntity();
    if (!entity)
        return;
    if (visible_)
        entity->Show(true);
    else
        entity->Hide(true);
}

// Reading writes the "Visible" property straight into the member, past SetVisible, so the entity
// has to be brought into line here.
void TransporterUnit::OnAfterDeserialize(uint32_t flags)
{
    GameEntity::OnAfterDeserialize(flags);
    ApplyVisible();
}

// Replaces the mesh's whole location with the point on the leg combined with a quarter turn about
// Y, so the place depends only on the flags and the covered distance. Needs both an entity and a
// start flag.
void TransporterUnit::PlaceOnWay()
{
    MeshEntity* entity = GetMeshEntity();
    const FlagEntity* start = startFlag_.Get();
    if (!entity || !start)
        return;
    Matrix onWay = Matrix::ONE;
    start->GetGlobalPositionOnPath(endFlag_.Get(), distanceComplete_, onWay, false, nullptr);
    Matrix turn;
    turn.LoadYRotation(-90.0f);
    Matrix location;
    Matrix::Multiply(location, onWay, turn);
    entity->SetGlobalLocationMatrix(location);
}

// --- every logic step ------------------------------------------------------------------------------------------

void TransporterUnit::Update()
{
    MeshEntity* entity = GetMeshEntity();
    // Comes before the active test, so a waiting transporter plays the animation too. The flag is
    // raised before the lookup, so a mesh without "fly" is asked only once.
    if (!flying_ && entity) {
        flying_ = true;
        if (entity->GetAnimationIndex("fly") >= 0) {
            AnimationParams params;
            params.flags = kFlyAnimationFlags;
            params.id = kFlyAnimationId;
            params.animationIndex = -1;
            params.attackTime = 0.2f;
            params.autoFinishTime = 0.2f;
            params.speedMultiplier = 1.0f;
            params.overrideProgress = -1.0f;
            params.startTimeOffset = 0.0f;
            entity->StartAnimation("root", "fly", &params);
        }
    }
    if (!active_)
        return;
    // Both values must be taken before the distance changes: they make the arrival and each escort
    // passing a single log entry instead of one per step.
    const bool wasThere = HasArrived();
    const float before = GetProgress();
    // Capped at the leg's length: 99 covered, speed 10 and a step of 0.2 would give 101, but on a
    // leg of 100 it stays at 100.
    distanceComplete_ = std::min(distanceComplete_ + speed_ * BattleClock::GameplayStep(), fullPathDistance_);
    const float after = GetProgress();
    // The interval is open below and closed above: a step from 0.48 to 0.50 reports a threshold of
    // 0.50, and the next step from 0.50 does not. A threshold of 0 is not reported, as progress
    // starts there.
    for (const EscortObject& escort : escorts_)
        if (escort.threshold > before && escort.threshold <= after)
            gBattleEventLog.Record("transporter past escort %s at %.2f", escort.name.c_str(), double(escort.threshold));
    if (!wasThere && HasArrived())
        gBattleEventLog.Record("transporter arrived %.1f", double(fullPathDistance_));
    const int64_t now = BattleClock::GameNow();
    // Hazards are checked about once a second, while the placement below follows every active
    // step.
    if (now > nextHazardCheck_) {
        UpdateHazards();
        nextHazardCheck_ = now + BattleClock::Ticks(1.0);
    }
    PlaceOnWay();
}

// --- hazards ------------------------------------------------------------------------------------------------------

void TransporterUnit::CollectHazards()
{
    hazards_.Clear();
    const FlagEntity* start = startFlag_.Get();
    if (!start || !gUnitFactory || !gTowersConfig)
        return;
    for (int i = 0; i < gUnitFactory->GetTowerCount(); ++i) {
        Tower* tower = gUnitFactory->GetTower(i);
        const Entity* towerEntity = tower ? tower->GetEntity() : nullptr;
        if (!towerEntity || IsHarmlessTowerType(tower->GetType()))
            continue;
        const Vector at = towerEntity->GetGlobalPosition();
        // The tower is projected onto the leg: first the distance along it that lies nearest to
        // the tower, then the point at that distance.
        const float nearest = start->GetPathPositionNearestToGlobalPoint(0, at, nullptr);
        Matrix onWay = Matrix::ONE;
        start->GetGlobalPositionOnPath(0, nearest, onWay, false, nullptr);
        const float range = gTowersConfig->GetEntryParams(int(tower->GetType()))->range;
        // Compares squared horizontal distances, so height is ignored and the 1.1 widens the range
        // by only about 5 percent: a range of 20 gives a limit of 440, a distance of about 20.98.
        if (onWay.v[3].Distance2XZ(at) <= range * range * 1.1f) {
            Hazard& hazard = hazards_.AddDefault();
            hazard.tower.Set(tower);
            // The tower stays a hazard until the transporter is this far beyond the nearest point,
            // not merely level with it.
            hazard.clearDistance = nearest + kClearDistance;
        }
    }
}

// Recounts from zero. A tower still ahead gets its marker and is kept; a passed one loses its
// marker and its entry; an entry whose tower reference is null is simply dropped. The index
// advances only past kept entries.
void TransporterUnit::UpdateHazards()
{
    hazzardCount_ = 0;
    int i = 0;
    while (i < hazards_.Count()) {
        Tower* tower = hazards_[i].tower.Get();
        if (tower && distanceComplete_ < hazards_[i].clearDistance) {
            tower->SetTargetMarkerVisible(true);
            ++hazzardCount_;
            ++i;
            continue;
        }
        if (tower)
            tower->SetTargetMarkerVisible(false);
        // The last entry takes this place and is examined next.
        hazards_.RemoveAtSwap(i);
    }
}

// --- escort objects ---------------------------------------------------------------------------------------------

bool TransporterUnit::AttachEscortObject(const Entity* object)
{
    const FlagEntity* start = startFlag_.Get();
    if (!object || !start) {
        gConsole.PrintErrorf(CHANNEL_GAME, "TransporterUnit: escort object %s refused: %s",
                             object && object->GetName() ? object->GetName() : "(none)",
                             object ? "the transporter has no way" : "no entity");
        return false;
    }
    // The nearest point becomes a fraction of the leg: 30 along a leg of 120 gives 0.25. The way
    // must therefore be set first, and a later SetPath does not recompute the threshold.
    const float nearest = start->GetPathPositionNearestToGlobalPoint(0, object->GetGlobalPosition(), nullptr);
    AttachEscortObject(object->GetName(), fullPathDistance_ > 0.0f ? nearest / fullPathDistance_ : 0.0f);
    return true;
}

// Each call adds an entry, even for a name already present. Clamping keeps the threshold within
// the range of GetProgress, so it can be reached.
void TransporterUnit::AttachEscortObject(const char* name, float threshold)
{
    EscortObject& escort = escorts_.AddDefault();
    escort.name = name;
    escort.threshold = std::clamp(threshold, 0.0f, 1.0f);
    gBattleEventLog.Record("transporter escort %s at %.2f", escort.name.c_str(), double(escort.threshold));
}

int TransporterUnit::CountActiveEscortObjects() const
{
    const float progress = GetProgress();
    int active = 0;
    // Strictly less, matching Update: an escort whose threshold is reached exactly counts as
    // passed.
    for (const EscortObject& escort : escorts_)
        if (progress < escort.threshold)
            ++active;
    return active;
}

// --- queries ---------------------------------------------------------------------------------------------------------

bool TransporterUnit::HasArrived() const
{
    // The start flag is required because without a way two zero distances would count as arrived.
    return startFlag_.Get() && distanceComplete_ >= fullPathDistance_;
}

float TransporterUnit::GetProgress() const
{
    // The test avoids dividing by zero; a leg of length 0 then reads as complete, and no way at
    // all as 0.
    if (fullPathDistance_ > 0.0f)
        return std::min(distanceComplete_ / fullPathDistance_, 1.0f);
    return HasArrived() ? 1.0f : 0.0f;
}
