/*
 * Adapts the sequence system to the engine in both directions. Sequences reach the Game's timers
 * and delegate through gHost, while the engine drives gSequenceSystem through gService in
 * gSubsystems. Both are static objects, so installing and uninstalling only exchange pointers.
 */
#include "Engine/composition/EngineSequences.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "Engine/loop/GameTimer.h"
#include "sequences/SequenceActionFactory.h"
#include "sequences/SequenceService.h"
#include "sequences/SequenceSystem.h"

namespace {

class GameSequenceHost final : public SequenceHost {
public:
    Time GetClockTime(bool gameplayClock) override
    {
        return gameplayClock ? gGame.GetGameplayTimer().GetTime() : gGame.GetGameTimer().GetTime();
    }
    void PauseGameplayClocks(bool pause) override
    {
        // Both timers must be paused and resumed together, or the smooth time would run away from
        // the plain gameplay time.
        gGame.GetGameplayTimer().Pause(pause);
        gGame.GetSmoothGameplayTimer().Pause(pause);
    }
    Sequence* AskGameToStartSequence(const char* name, bool gameplayClock) override
    {
        GameDelegate* delegate = gGame.GetDelegate();
        // Without a delegate the answer is null, meaning the game started nothing.
        return delegate ? delegate->StartSequence(name, gameplayClock) : nullptr;
    }
};

class EngineSequenceService final : public SequenceService {
public:
    void Update() override { gSequenceSystem.Update(); }
    // The Game's start with a scene in place enables (and so clears) the system.
    void SetRoot(Entity* root) override
    {
        // A null root is ignored; it does not disable the system.
        if (root)
            gSequenceSystem.SetEnabled(true);
    }
    // The Game's close: everything, globals too, at once.
    void StopAllSequences() override { gSequenceSystem.StopAllSequences(true, false, nullptr); }
    bool ReadSceneSequences(const uint8_t* data, uint32_t size) override
    {
        return gSequenceSystem.ReadSceneSequences(data, size);
    }
    void Clear() override { gSequenceSystem.Clear(); }
    void ClearFactories() override { SequenceActionFactory::Clear(); }
};

GameSequenceHost gHost;
EngineSequenceService gService;

}  // namespace

SequenceService& GetEngineSequenceService()
{
    return gService;
}

void InstallSequenceServices()
{
    gSequenceSystem.SetHost(&gHost);
    gSubsystems.sequences = &gService;
}

void UninstallSequenceServices()
{
    // The slot and the host are reset only while they still hold this file's objects, so a service
    // or host that someone else put in since stays in place.
    if (gSubsystems.sequences == &gService)
        gSubsystems.sequences = EngineSubsystems::Inert().sequences;
    if (gSequenceSystem.GetHost() == &gHost)
        gSequenceSystem.SetHost(nullptr);
}
