/*
 * Connects scripts to an entity's owning player, its root-animation replication, the camera
 * controller and the clock of a targeting animation. Engine objects that may go away are
 * registered with WatchScriptValue before they are returned. Dynamic casts sort out entities and
 * owners of another kind.
 */
#include "Engine/scripting/bindings/EngineEntityScriptFunctions.h"

#include "Engine/composition/CameraServices.h"
#include "Engine/composition/MeshEngineServices.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "core/base/GameConsole.h"
#include "net/Player.h"
#include "scene/Entity.h"
#include "scene/camera/GameCameraController.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"
#include "script/bindings/EntityKindScriptFunctions.h"

namespace {

uint8_t Slot(int32_t slot)
{
    // Checks the range before narrowing: -1 and 300 both become 255, the value for no slot,
    // whereas a bare cast would turn 300 into slot 44.
    return slot >= 0 && slot < 255 ? uint8_t(slot) : uint8_t(255);
}

}  // namespace

void EntitySetPlayerOwner(Entity* entity, Player* player)
{
    entity->SetPlayerOwner(player);
}

Player* EntityGetPlayerOwner(Entity* entity)
{
    // An owner that is not a Player comes back as null.
    auto* player = dynamic_cast<Player*>(entity->GetPlayerOwner());
    WatchScriptValue(player, "Player");
    return player;
}

void EntityReplicateAnimEnable(Entity* entity, Entity* target, int32_t animationSlot, int32_t progressSlot)
{
    if (auto* mesh = dynamic_cast<MeshEntity*>(entity))
        EnableRootAnimationReplication(mesh, target, Slot(animationSlot), Slot(progressSlot));
}

void EntityReplicateAnimDisable(Entity* entity)
{
    if (auto* mesh = dynamic_cast<MeshEntity*>(entity))
        DisableRootAnimationReplication(mesh);
}

GameCameraController* GameGetCameraController(Game*)
{
    GameCameraController* controller = GetGameCameraController();
    WatchScriptValue(controller, "GameCameraController");
    return controller;
}

void ProcTgtAnimSetTimer(ProceduralTargetingAnimation* animation, GameTimer* timer)
{
    struct Clock {
        GameTimer* timer;
        uint32_t flags;
    };
    // Pairs each Game clock's address with the flag that selects it, so timers are matched by
    // identity, not by their time.
    const Clock clocks[] = {
        {&gGame.GetGameTimer(), ANIMFLAG_GAMETIME},
        {&gGame.GetGameplayTimer(), ANIMFLAG_GAMEPLAYTIME},
        {&gGame.GetSmoothGameTimer(), ANIMFLAG_SMOOTHGAMETIME},
        {&gGame.GetSmoothGameplayTimer(), ANIMFLAG_SMOOTHGAMEPLAYTIME},
    };
    // Null removes the timer and leaves the clock flags as they are.
    if (!timer) {
        animation->SetTimer(nullptr);
        return;
    }
    for (const Clock& clock : clocks) {
        if (clock.timer == timer) {
            // A Game clock is chosen by flag, so the timer pointer is cleared instead of being set
            // to the match.
            animation->SetTimer(nullptr);
            animation->SetClockFlags(clock.flags);
            return;
        }
    }
    // Reached when no clock matched, for example for a copied timer; the animation is left
    // unchanged.
    gConsole.PrintWarningf(CHANNEL_SCRIPT, "%s",
                           "ProceduralTargetingAnimation:SetTimer: only the Game's clocks can drive an animation");
}
