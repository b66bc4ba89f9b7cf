#pragma once
// Boss actions: the mission's choreography of the ray boss (Boss.h), which
// the unit factory holds, and of the final boss (VelmoBoss.h). They act as
// they begin and last their Time, but the mortar shot, which lasts until
// its volley has landed. A movement takes the action's Time as its
// duration, so a track holding it waits exactly as long as the movement.
//
//   RegisterBoss            a boss at the flag (the previous one goes)
//   BossStartFromEarth      rises to its flying height over Time
//   BossLandOnEarth         sinks to its landing height over Time
//   MoveBossToFlag          flies to the flag over Time, keeping its height unless
//                           "AllowVerticalMovement"
//   BossAddDamageArea       the entity "Area" becomes one of its damage boxes
//   BossSwitchDamageBox     box "Number" mod 2 is active (two boxes needed)
//   BossEnableGun / BossDisableGun / BossSwitchGunState   its gun on, off, toggled
//   BossSwitchToPhaseTwo    the boss towers close, the boss enters its second phase
//   BossOpen                the boss towers open
//   BossHide                the boss and its wrecks hidden ("Hide") or shown
//   BossDestroyedSegment    nothing
//   VelmoBossMortarShoot    a volley at the flags "Target1" to "Target5"; "Instant" fires
//                           at once, otherwise the boss charges first and the action
//                           waits until every shell has landed; a skip cancels it
//   VelmoBossRespawnTowers  a respawn wave of "SpawnSet" and "KillSet"
//
// A flag or area that is not found logs "Couldnt find entity:<name>" and
// the action does nothing else. Without a boss the actions on it do
// nothing (the towers' animations still play). Event log lines:
// "sequence boss <what>". Application thread only.

#include "game/sequences/BossActionSchemas.h"

class SequenceActionRegisterBoss : public SequenceActionRegisterBossSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionMoveBossToFlag : public SequenceActionMoveBossToFlagSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossStartFromEarth : public SequenceActionBossStartFromEarthSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossLandOnEarth : public SequenceActionBossLandOnEarthSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossEnableGun : public SequenceActionBossEnableGunSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossDisableGun : public SequenceActionBossDisableGunSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossSwitchGunState : public SequenceActionBossSwitchGunStateSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossAddDamageArea : public SequenceActionBossAddDamageAreaSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossSwitchDamageBox : public SequenceActionBossSwitchDamageBoxSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossSwitchToPhaseTwo : public SequenceActionBossSwitchToPhaseTwoSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossHide : public SequenceActionBossHideSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossOpen : public SequenceActionBossOpenSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBossDestroyedSegment : public SequenceActionBossDestroyedSegmentSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionVelmoBossMortarShoot : public SequenceActionVelmoBossMortarShootSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

    // The volley this action asked for (-1: none).
    int GetShotId() const { return shotId_; }

private:
    int shotId_ = -1;
};

class SequenceActionVelmoBossRespawnTowers : public SequenceActionVelmoBossRespawnTowersSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
