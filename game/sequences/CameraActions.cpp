#include "game/sequences/CameraActions.h"

#include "Engine/composition/CameraServices.h"
#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/camera/CameraCurves.h"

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
