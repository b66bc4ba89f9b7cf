/*
 * Connects mesh animation to the Game's timers, its update lists and the engine timer. Small
 * adapters present a timer as an AnimationClock, and one updater object passes entities from the
 * Game's step and frame animation lists on to MeshEntity calls. Install hands out pointers to
 * these objects, which have static storage, and uninstall replaces them with null. The enable and
 * disable functions change a mesh's replication target together with its place in the frame list.
 */
#include "Engine/composition/MeshEngineServices.h"

#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "core/animation/AnimationResource.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/mesh/MeshCollision.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/navigation/CharacterContactSource.h"

namespace {

class GameTimerClock final : public AnimationClock {
public:
    // Keeps a reference and reads the timer afresh at each call, so the timer must outlive the
    // clock.
    explicit GameTimerClock(const GameTimer& timer) : timer_(timer) {}
    uint64_t GetTicks() const override { return uint64_t(timer_.GetTime().ticks_); }
    float GetElapsed() const override { return timer_.GetElapsed(); }

private:
    const GameTimer& timer_;
};

class EngineTimerClock final : public AnimationClock {
public:
    uint64_t GetTicks() const override { return uint64_t(gEngineTimer.GetTime().ticks_); }
    float GetElapsed() const override { return gEngineTimer.GetElapsed(); }
};

uint32_t EngineFrameCounter()
{
    return gEngineTimer.GetFrameCounter();
}

class MeshAnimationLists final : public EntityAnimationUpdater {
public:
    // A hidden mesh whose procedural aim turns is not drawn, so nothing else
    // evaluates its controller: the step list does, so the turret keeps
    // turning and its rotation events (and the mesh's leaving the list at
    // the stop event) still come.
    void UpdateStepAnimation(Entity* entity) override
    {
        // A null entity or one that is not a MeshEntity fails the cast and is skipped.
        if (auto* mesh = dynamic_cast<MeshEntity*>(entity))
            mesh->UpdateMountedObjects();
    }
    void UpdateFrameAnimation(Entity* entity) override
    {
        if (auto* mesh = dynamic_cast<MeshEntity*>(entity))
            mesh->ReplicateRootAnimation();
    }
};

MeshAnimationLists gAnimationLists;

}  // namespace

void InstallMeshServices()
{
    // Before the resource manager starts: animation files load as type 5.
    RegisterAnimationResourceKind();

    // Built on the first call and reused by later ones; static because the registered addresses
    // must stay valid after this function returns.
    static const GameTimerClock game(gGame.GetGameTimer());
    static const GameTimerClock gameplay(gGame.GetGameplayTimer());
    static const GameTimerClock smoothGame(gGame.GetSmoothGameTimer());
    static const GameTimerClock smoothGameplay(gGame.GetSmoothGameplayTimer());
    static const EngineTimerClock engine;
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, &game);
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAMEPLAY, &gameplay);
    AnimationClocks::SetClock(ANIMATIONCLOCK_SMOOTHGAME, &smoothGame);
    AnimationClocks::SetClock(ANIMATIONCLOCK_SMOOTHGAMEPLAY, &smoothGameplay);
    AnimationClocks::SetClock(ANIMATIONCLOCK_SYSTEM, &engine);
    AnimationClocks::SetFrameCounterSource(&EngineFrameCounter);
    InstallMeshCharacterContacts();

    gGame.GetUpdateLists().SetAnimationUpdater(&gAnimationLists);
}

void UninstallMeshServices()
{
    gGame.GetUpdateLists().SetAnimationUpdater(nullptr);
    // Walks the ids from 0 up to ANIMATIONCLOCK_COUNT, so a clock added to the install needs no
    // extra line here.
    for (uint32_t clock = 0; clock < ANIMATIONCLOCK_COUNT; ++clock)
        AnimationClocks::SetClock(AnimationClockId(clock), nullptr);
    AnimationClocks::SetFrameCounterSource(nullptr);
    SetCharacterContactSource(nullptr);
}

void EnableRootAnimationReplication(MeshEntity* mesh, Entity* target, uint8_t animationSlot, uint8_t progressSlot)
{
    if (!mesh)
        return;
    // The target is set before the mesh is listed, so an update from the list already finds it.
    mesh->SetReplicationTarget(target, animationSlot, progressSlot);
    gGame.GetUpdateLists().AddToFrameAnimationList(mesh);
}

void DisableRootAnimationReplication(MeshEntity* mesh)
{
    if (!mesh)
        return;
    mesh->SetReplicationTarget(nullptr, 255, 255);
    gGame.GetUpdateLists().RemoveFromFrameAnimationList(mesh);
}
