/*
 * Runs an endless arena as a small state machine stepped once per logic step: wait for the pause
 * to end, start a wave through the scene's sequence or by hand, then watch until no generator
 * lives. Both ways of starting meet in OnWaveStarted, which marks the wave as running, shows its
 * card if needed and refills the squad. OnSceneLoaded must come first, as the other steps do
 * nothing until it has set the arena running.
 */
#include "DemoArena.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitFactory.h"
#include "game/hud/MainScreen.h"
#include "game/mission/MissionSquad.h"

#include "core/base/GameConsole.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"

namespace {

float Now()
{
    return BattleClock::Seconds(BattleClock::GameplayNow());
}

}  // namespace

// Null without a session, and also when the session's wave manager is of another class;
// OnSceneLoaded then leaves the arena off.
EndlessWaveManager* DemoArena::Manager() const
{
    return gGameSession ? dynamic_cast<EndlessWaveManager*>(gGameSession->GetWaveManager()) : nullptr;
}

void DemoArena::OnSceneLoaded(MissionSquad* squad)
{
    const EndlessWaveManager* manager = Manager();
    squad_ = squad;
    running_ = manager && gUnitFactory;
    if (!running_)
        return;
    gUnitFactory->PreloadResources();
    gGameSession->SetGameActive(true);
    nextWaveAt_ = Now() + kWaveDelay;
    waveRuns_ = false;
    waveSequence_ = false;
    waveCardUntil_ = -1.0f;
    const int bought = Reinforce();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME,
                    "DemoArena: the endless arena starts (%d placements, %d units bought, %u left)",
                    manager->GetPlacementCount(), bought, gGameSession->GetResources());
}

void DemoArena::OnTick()
{
    if (!running_ || !gUnitFactory || !gGameSession)
        return;
    EndlessWaveManager* manager = Manager();
    if (!manager || gGameSession->IsLevelFinished()) {
        // Cleared here so that the closing message is printed once.
        running_ = false;
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "DemoArena: the arena ended after wave %u",
                        manager ? manager->GetWaveCounter() : 0u);
        return;
    }
    const float now = Now();
    // A negative time means no card is waiting to be closed. This timer serves only the card
    // OnWaveStarted opened; the sequence's card is counted in steps instead.
    if (waveCardUntil_ >= 0.0f && now >= waveCardUntil_) {
        waveCardUntil_ = -1.0f;
        if (MainScreen* hud = MainScreen::GetCurrent())
            hud->ShowWavePanel(false);
    }
    if (manager->IsWinWaveRunning())
        return;
    // Tested before the generators are counted: a sequence still at work may not have raised them
    // yet, and falling through would start it a second time.
    if (waveSequence_) {
        // The scene's "NextWave" sequence starts the wave; its actions run with the sequences.
        const Sequence* next = gSequenceSystem.FindSequence(kNextWaveSequence);
        if (next && next->IsRunning()) {
            TapSequenceCard();
            return;
        }
        waveSequence_ = false;
        // A step count of 0 or more means the sequence's card was seen open, so OnWaveStarted must
        // not open another.
        OnWaveStarted(*manager, sequenceCardSteps_ >= 0);
        return;
    }
    if (EndlessWaveManager::CountLiveGenerators() > 0)
        return;
    // With the last generator found gone at 50.0, the next wave is due at 52.0. Clearing waveRuns_
    // and setting a time of 0 or more keeps later steps from pushing that time back again.
    if (waveRuns_ || nextWaveAt_ < 0.0f) {
        // The wave just ended: the next one after a pause.
        waveRuns_ = false;
        nextWaveAt_ = now + kWaveDelay;
        return;
    }
    if (now < nextWaveAt_)
        return;
    if (gSequenceSystem.StartSequence(kNextWaveSequence, true, false)) {
        waveSequence_ = true;
        sequenceCardSteps_ = -1;
        return;
    }
    // A scene without the sequence: the same steps by hand.
    manager->DrawNextArea();
    manager->StartNextWave();
    if (EndlessArea* area = manager->GetCurrentArea())
        area->SpawnGenerators();
    OnWaveStarted(*manager, false);
}

void DemoArena::OnPauseTick()
{
    if (running_ && waveSequence_)
        TapSequenceCard();
}

void DemoArena::TapSequenceCard()
{
    MainScreen* hud = MainScreen::GetCurrent();
    if (!hud || !hud->IsWavePanelShown())
        return;
    // The card pauses the game's clocks: the player's reading time is
    // counted in logic steps.
    if (++sequenceCardSteps_ < kWaveCardSteps)
        return;
    hud->ShowWavePanel(false);
}

void DemoArena::OnWaveStarted(const EndlessWaveManager& manager, bool cardShown)
{
    const EndlessArea* area = manager.GetCurrentArea();
    if (!area) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_GAME, "DemoArena: the chain found no area for wave %u",
                        manager.GetWaveCounter() + 1);
        running_ = false;
        return;
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "DemoArena: wave %u on %s: %d towers, %d generators",
                    manager.GetWaveCounter(), area->GetName(), manager.GetSpawnedCount(),
                    area->GetGeneratorSlotCount());
    waveRuns_ = true;
    nextWaveAt_ = -1.0f;
    MainScreen* hud = MainScreen::GetCurrent();
    if (hud && !cardShown) {
        hud->ShowWaveInfo(manager.GetWaveCounter(), manager.GetSpawnedCount(), gGameSession->GetLevelTimeLeft(), false);
        waveCardUntil_ = Now() + kWaveCardTime;
    }
    Reinforce();
}

// Passes over the kinds repeat until one buys nothing. A kind that costs too much is skipped
// rather than ending the pass, so a cheaper one can still be bought. An empty squad with ample
// resources gets 3, 0, 1, 0, 3, 0 if every purchase succeeds.
int DemoArena::Reinforce()
{
    int bought = 0;
    for (bool buying = squad_ != nullptr; buying;) {
        buying = false;
        for (int kind : kSquadKinds) {
            if (squad_->GetUnitCount() >= kSquadSize ||
                gUnitFactory->GetUnitCost(kind) > gGameSession->GetResources() || !squad_->BuyUnit(kind))
                continue;
            ++bought;
            buying = true;
        }
    }
    return bought;
}
