#pragma once
// The demo's endless arena ("tessary --arena DemoArena"): the scene's wave
// manager plays its chain of areas and waves, driven by the arena's
// sequence "NextWave" (its endless actions draw the next area, start its
// wave and raise its generators) kWaveDelay seconds after the previous wave
// ended; a scene without that sequence gets the same steps by hand.
//
// The squad. The wave manager put the game's squad on the arena's start
// flag with no units; the demo's player buys it from the endless HQ with
// the arena's start resources (kSquadKinds in turn, as far as the money
// goes) and fills it up again from its rewards as each wave starts; it
// drives the route from the start through the crossroads to the gate the
// crossroads' exit selects and fights the towers and the generator in its
// guns' range (the whole arena for most of them). A wave is won when its
// generator falls and lost when the squad has no units left or the time
// runs out while the generator stands. The battle event log tells the
// purchases, the waves, the spawned towers, the fights and the result.
//
// The HUD. Each wave opens the HUD's wave card (its number, the towers it
// spawned, the time it has): the scene's "NextWave" sequence ends on it
// (SequenceActionOpenWavePanel: the game's clocks stop while it is open,
// and the demo's player taps it away after kWaveCardSteps logic steps);
// where the sequence did not open it, the arena opens it without pausing
// and the player taps it away after kWaveCardTime seconds (a tap on it
// closes either sooner).
//
// The game application object steps the battle and the squad; OnTick is
// the script.
//
// Application thread.

#include <cstdint>

class EndlessWaveManager;
class MissionSquad;

class DemoArena {
public:
    static constexpr float kWaveDelay = 2.0f;
    static constexpr float kWaveCardTime = 4.0f;
    // Three seconds at the game's 15 logic steps a second (the battle waits
    // meanwhile): time to read the card, and a card that a run saving every
    // 10th frame of 0.2 s always has in a saved frame.
    static constexpr int kWaveCardSteps = 45;

    // The kinds the demo's player buys, in turn, up to kSquadSize units.
    static constexpr int kSquadKinds[] = {3, 0, 1, 0};
    static constexpr int kSquadSize = 6;

    // The session has started the scene's endless level (or not: then
    // nothing runs); the squad (null: none) is bought.
    void OnSceneLoaded(MissionSquad* squad);
    // Each logic step, after the battle's: the next wave once one ended.
    void OnTick();
    // Each logic step while the game's clocks are stopped: the wave card
    // the scene's sequence opened is read and tapped away.
    void OnPauseTick();
    bool IsRunning() const { return running_; }

    static constexpr const char* kNextWaveSequence = "NextWave";

private:
    EndlessWaveManager* Manager() const;
    // The wave's area is known: the squad is filled up (no area ends the
    // arena) and, unless the sequence showed it (cardShown), the wave card
    // shown.
    void OnWaveStarted(const EndlessWaveManager& manager, bool cardShown);
    // While "NextWave" runs: its wave card, once open, is tapped away
    // after kWaveCardSteps steps.
    void TapSequenceCard();
    // Units bought in kSquadKinds' turn while the squad has room and the
    // money goes; answers how many.
    int Reinforce();

    MissionSquad* squad_ = nullptr;
    bool running_ = false;
    float nextWaveAt_ = 0.0f;
    bool waveRuns_ = false;
    bool waveSequence_ = false;
    float waveCardUntil_ = -1.0f;
    // Steps the sequence's card has been open; -1 until it opened.
    int sequenceCardSteps_ = -1;
};
