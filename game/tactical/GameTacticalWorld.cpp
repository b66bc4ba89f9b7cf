/*
 * Connects the tactical controller to the running game. Taps, clocks and projection go straight to
 * gGame, while the squad, road, session and unit factory are asked only when present.
 * PrepareTacticalEntities has to run after a scene has loaded; EnterTacticalLook,
 * LeaveTacticalLook and BlendClouds then work on what it made, and ForgetTacticalEntities empties
 * the slots when the scene goes. The two look methods mirror each other, so a render setting
 * changed on entering has to be put back on leaving. Ground taps are answered by searches around a
 * point that report whether something was hit.
 */
#include "game/tactical/GameTacticalWorld.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/path/VKTPathV2.h"
#include "game/regiment/Regiment.h"

#include "Engine/composition/CameraServices.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/SceneParametersEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/services/EntityBlender.h"
#include "sound/SoundEntriesContainer.h"

namespace {

// The renderer's massive-outline mode of the map.
constexpr uint32_t kMassiveOutlineMode = 2;

// Without a delegate the device counts as not high-end, which picks the plain scene parameters and
// the smaller effect mask.
bool IsHighEnd()
{
    const GameDelegate* delegate = gGame.GetDelegate();
    return delegate && delegate->IsHighEndDevice();
}

// The factors 1.4 and 2.0 multiply whatever intensity HDRColor took from the vector, so they have
// to come after the colour is built; neutral and hero keep theirs.
OutlineParams MakeTacticalOutlines()
{
    OutlineParams params;
    params.colorHostile = HDRColor(Vector(1.0f, 0.125f, 0.0f, 1.0f));
    params.colorHostile.intensity *= 1.4f;
    params.colorFriendly = HDRColor(Vector(0.0f, 0.6f, 0.82f, 1.0f));
    params.colorFriendly.intensity *= 2.0f;
    params.colorNeutral = HDRColor(Vector(0.5f, 0.5f, 0.5f, 1.0f));
    params.colorHero = HDRColor(Vector(0.5f, 0.5f, 0.5f, 1.0f));
    return params;
}

// Through the Game, which hands its flags to the renderer every frame.
void SetEffectFlags(uint32_t flags)
{
    gGame.SetOutlineMask(flags);
}

}  // namespace

GameTacticalWorld::GameTacticalWorld() : outlines_(MakeTacticalOutlines())
{
}

// Defaulted here and not in the header: clouds_ is a unique_ptr to a class the header only forward
// declares, and deleting it needs the full type.
GameTacticalWorld::~GameTacticalWorld() = default;

Entity* GameTacticalWorld::MakeEntity(const char* templateName, const Vector& position)
{
    // An unknown name gives null before any creation is tried, and the callers then leave the slot
    // empty.
    if (!TemplateRegistry::FindTemplateByName(templateName, 0))
        return nullptr;
    Matrix placement;
    placement.LoadTranslation(position);
    return gEntityManager.CreateEntityInGame(templateName, nullptr, placement);
}

void GameTacticalWorld::PrepareTacticalEntities()
{
    // Each slot is filled only while it is empty, so a repeated call makes no second set; a slot
    // left empty by a missing template is tried again.
    if (!entities_[0].Get())
        if (Entity* grid = MakeEntity(kGridTemplate, Vector(0, -700, 0, 1))) {
            grid->Hide(true);
            entities_[0] = grid;
        }
    if (!entities_[1].Get()) {
        // The three variants are made first and the ones not kept are destroyed below. A high-end
        // device takes iPad3, or iPad2 when that is missing, but never the plain one; with both
        // missing the slot stays null and the look goes on without scene parameters.
        Entity* plain = MakeEntity(kEffectTemplate, Vector(0, 0, 0, 1));
        Entity* iPad2 = MakeEntity(kEffectTemplateIPad2, Vector(0, 0, 0, 1));
        Entity* iPad3 = MakeEntity(kEffectTemplateIPad3, Vector(0, 0, 0, 1));
        // No device of this platform has the GPU that keeps the iPad2 variant.
        Entity* kept = IsHighEnd() ? (iPad3 ? iPad3 : iPad2) : plain;
        for (Entity* made : {plain, iPad2, iPad3})
            if (made && made != kept)
                gEntityManager.DestroyEntity(made);
        entities_[1] = kept;
    }
    if (!entities_[2].Get())
        if (Entity* clouds = MakeEntity(kCloudsTemplate, Vector(0, 100, 0, 1))) {
            clouds->RaiseFlag(ENTITYFLAG_POSTFSE, false);
            entities_[2] = clouds;
            clouds_ = std::make_unique<EntityBlender>(clouds);
            // A blend to alpha 0 over 0 seconds, so the clouds stay invisible until BlendClouds
            // raises them.
            clouds_->Blend(0.0f, 0.0f, INTERPOLATION_LINEAR);
        }
}

void GameTacticalWorld::ForgetTacticalEntities()
{
    // The blender was built on the clouds entity, so it goes before the slots are emptied. The
    // entities are only let go here, not destroyed.
    clouds_.reset();
    for (SafePointer<Entity>& entity : entities_)
        entity = nullptr;
}

Entity* GameTacticalWorld::GetTacticalEntity(int index) const
{
    return index >= 0 && index < 3 ? entities_[index].Get() : nullptr;
}

// --- taps and clocks ------------------------------------------------------------------------------------------

uint32_t GameTacticalWorld::GetNewTap()
{
    return gGame.GetNewTap();
}

uint32_t GameTacticalWorld::GetNextReleasedTap()
{
    return gGame.GetNextReleasedTap();
}

bool GameTacticalWorld::IsTapStillActive(uint32_t tapId) const
{
    return gGame.IsTapStillActive(tapId);
}

Vector GameTacticalWorld::GetTapPosition(uint32_t tapId, float* distance) const
{
    return gGame.GetTapPosition(tapId, nullptr, distance);
}

void GameTacticalWorld::CancelTapAsClick(uint32_t tapId)
{
    gGame.CancelTapAsClick(tapId);
}

bool GameTacticalWorld::ScreenPointToGround(const Vector& screenPosition, Vector& ground) const
{
    if (!GetGameCameraController())
        return false;
    // Only x and y of the tap count. The plane (0, 1, 0, 0) has its normal straight up and no
    // offset, so the point found lies at height 0.
    const Vector point(screenPosition.x, screenPosition.y, 0.0f, 1.0f);
    if (!gGame.LoadScreenPointProjectedOnWorldPlane(point, Vector(0, 1, 0, 0), ground))
        return false;
    ground.w = 1.0f;
    return true;
}

double GameTacticalWorld::GetGameSeconds() const
{
    return double(gGame.GetGameTimer().GetTimeSeconds());
}

float GameTacticalWorld::GetFrameTime() const
{
    return gGame.GetGameTimer().GetElapsed();
}

float GameTacticalWorld::GetTimeMultiplier() const
{
    return gGame.GetTimeMultiplier();
}

void GameTacticalWorld::PauseGameplayClocks(bool pause)
{
    // Both gameplay timers stop and start together. The game timer behind GetFrameTime and
    // GetGameSeconds is not paused here; the controller's view transition and hint deadline run on
    // it while the map is open.
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

GameCameraController* GameTacticalWorld::GetCameraController()
{
    return GetGameCameraController();
}

// --- squad, road, taps on the world ------------------------------------------------------------------------------

bool GameTacticalWorld::GetSquadView(Vector& position, Vector& forward) const
{
    // An empty squad counts as none. On false both outputs are left untouched, so callers must
    // test the result.
    if (!squad_ || squad_->GetUnitCount() == 0)
        return false;
    position = squad_->GetSquadPosition();
    forward = squad_->GetLeadUnitForward();
    return true;
}

bool GameTacticalWorld::GetPathBounds(BoundingBox4& box) const
{
    // A path with neither junctions nor connectors has no usable box; the caller's box is then
    // left as it was.
    if (!path_ || path_->GetJunctionCount() + path_->GetConnectorCount() == 0)
        return false;
    box = path_->GetBoundingBox();
    return true;
}

void GameTacticalWorld::ShowRoute(bool battle, bool visible)
{
    if (!path_)
        return;
    // The route is rebuilt only while the squad has a current point to start from. Visibility is
    // applied below in either case.
    if (squad_ && squad_->GetCurrentPoint()) {
        const Vector start = squad_->GetRouteStartPosition();
        path_->SetRoute(&start, squad_->GetRouteStartFlag(), squad_->GetRouteTargetFlag(), squad_->GetRouteDirection(),
                        battle ? PATHVIEW_BATTLE : PATHVIEW_TACTICAL);
        path_->UpdateEtaMarkers();
    }
    path_->SetPathVisible(visible);
}

TacticalWorld::TacticalHint GameTacticalWorld::GetTacticalHint() const
{
    TacticalHint hint;
    if (!gGameSession)
        return hint;
    hint.on = gGameSession->IsStaticTacticalHintOn();
    hint.key = gGameSession->GetStaticTacticalHintKey();
    hint.changes = gGameSession->GetStaticTacticalHintChanges();
    hint.hideTime = gGameSession->GetStaticTacticalHintHideTime();
    return hint;
}

void GameTacticalWorld::SetTacticalHintHideTime(double seconds)
{
    if (gGameSession)
        gGameSession->SetStaticTacticalHintHideTime(seconds);
}

int GameTacticalWorld::GetDeviceKind() const
{
    const GameDelegate* delegate = gGame.GetDelegate();
    return delegate ? delegate->GetDeviceClass() : 0;
}

bool GameTacticalWorld::FireChargedTankNear(const BattleSquad* squad, const Vector& point, float radius)
{
    Unit* nearest = nullptr;
    // Distances are compared squared, which saves the roots. With radius 10 the limit starts at
    // 100: a tank 6 and 8 away on the two axes gives 36 + 64 = 100 and just misses, since the test
    // is strict. Of two equally near tanks the earlier in the squad wins.
    float best = radius * radius;
    for (int i = 0; squad && i < squad->GetUnitCount(); ++i) {
        GameEntity* member = squad->GetUnit(i);
        // The kind is tested first because the static_cast below checks nothing itself.
        if (!member || !member->IsUnit() || member->GetType() != UNIT_TANK_A_BIG)
            continue;
        Unit* tank = static_cast<Unit*>(member);
        const Entity* entity = tank->GetEntity();
        if (!entity || !tank->IsEnabled() || !tank->IsCharged() || !tank->GetTarget())
            continue;
        const float distance = entity->GetGlobalPosition().Distance2XZ(point);
        if (distance < best) {
            best = distance;
            nearest = tank;
        }
    }
    if (!nearest)
        return false;
    gBattleEventLog.Record("tactical tap at=%s fires %s", BattleEventLog::FormatPosition(point).c_str(),
                           nearest->GetLogName());
    nearest->FireRageShot();
    return true;
}

bool GameTacticalWorld::TapUnitNear(const Vector& point, float radius)
{
    return FireChargedTankNear(squad_, point, radius);
}

bool GameTacticalWorld::CollectDropNear(const Vector& point, float radius)
{
    return gUnitFactory && gUnitFactory->CollectDropNear(point, radius);
}

bool GameTacticalWorld::SwitchJunctionNear(const Vector& point, float radius)
{
    const bool switched = path_ && path_->SwitchJunctionNear(&point, radius);
    // A switched junction changes the route, so the arrival markers are refreshed at once; a miss
    // leaves them alone but is still logged.
    if (switched)
        path_->UpdateEtaMarkers();
    gBattleEventLog.Record("tactical tap at=%s %s", BattleEventLog::FormatPosition(point).c_str(),
                           switched ? "switched a junction" : "near no junction");
    return switched;
}

void GameTacticalWorld::PlaySound(const char* entry)
{
    // The map's own sounds play on the HUD's channel (the battle's is silent on the map).
    gSoundEntriesContainer.PlaySoundEntry(entry, nullptr, 1);
}

// --- the look
// -----------------------------------------------------------------------------------------------------------

void GameTacticalWorld::EnterTacticalLook()
{
    lookOn_ = true;
    gGame.SetBlockRenderingMask(ENTITYBLOCKRENDERINGMASK_TACTICALVIEW);
    gGame.SetExtraFSEFlags(2);
    MeshEntity::TemporarySetShaderPresetForAllMeshes("VR", 0);
    Entity* effect = entities_[1].Get();
    // The type test comes before the dynamic_cast, and a missing or different entity only skips
    // this step; the rest of the look is still applied.
    if (effect && EntityTypeHierarchy::IsKindOf(effect->GetType(), ENTITY_SCENEPARAMBOX))
        if (auto* parameters = dynamic_cast<SceneParametersEntity*>(effect))
            parameters->Activate(1, 0.0f);
    gGame.SetOutlineParams(outlines_);
    if (Entity* grid = entities_[0].Get())
        grid->Show(true);
    SetEffectFlags(kMassiveOutlineMode);
}

void GameTacticalWorld::LeaveTacticalLook(uint32_t effectFlags)
{
    lookOn_ = false;
    gGame.SetBlockRenderingMask(ENTITYBLOCKRENDERINGMASK_COMBATVIEW);
    gGame.SetExtraFSEFlags(0);
    MeshEntity::ReturnAllMeshesToDefaultShaderPreset();
    SceneParametersEntity::DeactivateOverrideParams();
    gGame.RevertToDefaultOutlineParams();
    if (Entity* grid = entities_[0].Get())
        grid->Hide(true);
    // The caller's flags are cut to what the device draws: 0xFFFFFFFF becomes 6 (bits 2 and 4) on
    // a high-end device and 2 elsewhere, while 0 stays 0 on both.
    SetEffectFlags(effectFlags & (IsHighEnd() ? 6u : 2u));
}

void GameTacticalWorld::BlendClouds(float alpha, float seconds, uint32_t curve)
{
    if (clouds_)
        clouds_->Blend(alpha, seconds, curve);
}
