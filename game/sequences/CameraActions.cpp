#include "game/sequences/CameraActions.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/Tower.h"
#include "game/regiment/TransporterUnit.h"
#include "game/sequences/MissionActionHost.h"
#include "game/tactical/TacticalController.h"

#include "Engine/composition/CameraServices.h"
#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/camera/CameraCurves.h"
#include "scene/roads/FlagEntity.h"

void SequenceActionCameraGoToPosition::OnBegin(Sequence*, bool skipping)
{
    const Entity* flag = gEntityManager.FindEntityByName(flagName_.Get());
    found_ = flag != nullptr;
    if (!flag)
        return;
    target_ = flag->GetGlobalPosition();
    const float seconds = skipping ? 0.0f : GetTime();
    if (!MoveGameCameraTo(target_, seconds, GCCF_SINE))
        return;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE,
                    "SequenceActionCameraGoToPosition: the camera goes to %s (%.1f, %.1f, %.1f) in %.1f s",
                    flagName_.c_str(), double(target_.x), double(target_.y), double(target_.z), double(seconds));
}

void SequenceActionCameraGoToPosition::OnEnd(Sequence*, bool)
{
}

void SequenceActionStartFollowSquad::OnBegin(Sequence*, bool skipping)
{
    if (FollowGameCameraTarget(skipping ? 0.0f : kChaseSeconds, GCCF_SINE))
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE,
                        "SequenceActionStartFollowSquad: the camera follows the squad again");
}

namespace {

// The squad or transporter position on the ground, then the mission move there.
void MoveCameraToGround(const char* what, Vector target, float seconds)
{
    target.y = 0.0f;
    target.w = 1.0f;
    MoveGameCameraTo(target, seconds, GCCF_SINE);
    gBattleEventLog.Record("sequence camera-to-%s %.1f,%.1f in %.2f", what, double(target.x), double(target.z),
                           double(seconds));
}

}  // namespace

void SequenceActionEnterTactical::OnBegin(Sequence*, bool skipping)
{
    TacticalController* controller = MissionTacticalController();
    if (!controller || controller->GetCameraMode() == TacticalController::MODE_TACTICAL)
        return;
    if (!instant_)
        GetMissionSoundPort().PlayEntry("TacticalEntrance", 0);
    controller->SetCameraMode(TacticalController::MODE_TACTICAL, instant_ || skipping);
    gBattleEventLog.Record("sequence enter-tactical%s", instant_ || skipping ? " instant" : "");
}

void SequenceActionEnterBattle::OnBegin(Sequence*, bool)
{
    TacticalController* controller = MissionTacticalController();
    if (!controller)
        return;
    controller->SetCameraMode(TacticalController::MODE_BATTLE, instant_);
    gBattleEventLog.Record("sequence enter-battle%s", instant_ ? " instant" : "");
}

void SequenceActionEnterChallengeEditor::OnBegin(Sequence*, bool)
{
    TacticalController* controller = MissionTacticalController();
    if (!controller)
        return;
    controller->SetCameraMode(TacticalController::MODE_TACTICAL_EDITOR, true);
    gBattleEventLog.Record("sequence enter-challenge-editor");
}

void SequenceActionCameraGoToSquadPosition::OnBegin(Sequence*, bool)
{
    if (const BattleSquad* squad = PlayerSquad())
        MoveCameraToGround("squad", squad->GetPosition(), GetTime());
}

void SequenceActionCameraGoToTransporterPosition::OnBegin(Sequence*, bool)
{
    const TransporterUnit* transporter = MissionTransporterUnit();
    const Entity* entity = transporter ? transporter->GetEntity() : nullptr;
    if (entity)
        MoveCameraToGround("transporter", entity->GetGlobalPosition(), GetTime());
}
