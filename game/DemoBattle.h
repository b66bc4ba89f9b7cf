#pragma once
// The demo's battle until missions exist: towers of every type rise out of
// the ground on the scene's tower sites and fire at the convoy's truck,
// which drives the road as a local decoy. The unit factory and the session
// run it once per logic step; the battle event log tells it.
//
// Scene content: every entity named "TowerSite.<TYPE>.<n>" (TYPE a tower
// type name: "TowerSite.TOWER_C.1") is a site; the sites' towers rise one
// after another, 0.3 s apart, in scene order. The entity
// "ConvoyCarrier" (a mesh) is the target; when it is destroyed it is armed
// again after kRearmSeconds. The sites "TowerSite.TOWER_RES.*" leave a
// repair drop when destroyed, and the demo's demolition schedule destroys
// two towers with scripted damage (as a mission's scripted action would).
// The convoy's escort (DemoSquad.h) follows the truck: its APC, flamer,
// crawler and tank fire at the towers they pass, and the towers answer with
// their own weapons (beam, flame, scorcher, ray, shell).
//
// Application thread.

#include "DemoAbilities.h"
#include "DemoSquad.h"

#include <cstdint>

class DemoBattle {
public:
    static constexpr float kRearmSeconds = 3.0f;
    static constexpr float kTargetHP = 600.0f;
    static constexpr float kTargetValue = 10.0f;

    // A scene has loaded (after the factory's reset and the session's
    // scene set-up): the battle starts when the scene has tower sites.
    void OnSceneLoaded();
    // Each logic step.
    void OnTick();
    bool IsRunning() const { return running_; }
    // One logic step of the battlefield: the unit factory, the decoys'
    // effects, the session while the game is active (the demo arena too).
    static void StepBattlefield();
    // The convoy's escort while the battle runs; null otherwise.
    BattleSquad* GetSquad() { return running_ && squad_.IsRunning() ? &squad_ : nullptr; }

private:
    void RearmTarget();
    void RunDemolitions();

    bool running_ = false;
    float targetDownSince_ = -1.0f;
    int nextDemolition_ = 0;
    DemoSquad squad_;
    DemoAbilities abilities_;
};
