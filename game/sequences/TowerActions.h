#pragma once
// Tower actions: a mission's sequences act on the enemy's towers. Each acts
// once as it begins and then lasts its Time; a missing tower (or, for the
// group spawn, a missing mission) makes it do nothing. Every action that
// finds its tower tells the battle event log ("sequence ..."). Application
// thread only.
//
//   SequenceActionSpawnTowers           "GroupName": the mission's deferred towers of that entity
//                                       set rise, each after a random share of "ShowTime" s
//                                       ("StartFlag" is carried, unused)
//   SequenceActionDamageTower           "Tower" loses "Damage" hit points (no attacker);
//                                       "AllowDrop": it may leave its pickup
//   SequenceActionRemoveTower           "Tower" goes without a fight: its mission entry may
//                                       rise again, its objective marker goes
//   SequenceActionSetTowerInvulnerable  every tower named "Entity" ignores damage or not
//   SequenceActionActivateEnergizer     the energizer tower "Energizer" starts to act

#include "game/sequences/TowerActionSchemas.h"

#include "core/text/NameString.h"

class SequenceActionSpawnTowers : public SequenceActionSpawnTowersSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionDamageTower : public SequenceActionDamageTowerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionRemoveTower : public SequenceActionRemoveTowerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSetTowerInvulnerable : public SequenceActionSetTowerInvulnerableSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Warns for an empty name, a tower that is no energizer and a missing tower.
class SequenceActionActivateEnergizer : public SequenceActionActivateEnergizerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
