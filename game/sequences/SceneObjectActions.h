#pragma once
// Decoy, effect, trigger, road and scene object actions: a mission's
// sequences prepare and switch the objects of the scene around the squad.
// Each acts once as it begins and then lasts its Time. Scene entities are
// found by name (any letter case); a missing one is reported on the level
// channel and the action then finishes normally. What changed goes to the
// battle event log ("sequence ..."). Application thread only.
//
//   SequenceActionSetUpLocalDecoy      the scene entity "Name" as a decoy the towers may shoot:
//                                      "Life" HP of "Life", "ValueForTowers", "DeathSequence",
//                                      shown or hidden ("Visible"), a health bar ("HpVisible")
//   SequenceActionActivateLocalDecoy   the decoy "Name" (made when needed) active or not
//   SequenceActionDestroyLocalDecoy    the decoy "Name" goes (its entity hidden)
//   SequenceActionRegisterSfxObject    the scene effect "Name" rests until presented
//   SequenceActionPresentSfxObject     a registered effect "Name" shown and restarted with its
//                                      sounds ("Visible"), or ended: its cycle plays out and its
//                                      sounds fade; "Instant" (or a skipped sequence) ends it at
//                                      once, "KeepSound" lets its sounds end with it, "TrueHide"
//                                      also hides the entity
//   SequenceActionPlaySfx              an effect of the template "Sfx" at the flag "Flag"
//                                      (its position only, or its whole placement)
//   SequenceActionActivateTrigger      the mission's trigger "Name" on or off; "Reenter": what
//                                      stands inside fires it again
//   SequenceActionPresentObject        the scene entity "Name" shown or hidden ("Destroy" hides)
//   SequenceActionPlayAnimation        the scene entity "Name" plays "Animation" on its root
//   SequenceActionSetObjectDestroySequence  the tower "Object" starts "SequenceName" when destroyed
//   SequenceActionDestroyEntitySet     every live entity of the entity set "Set" is destroyed
//   SequenceActionEnableConnection     the road between the junctions nearest the flags "From"
//                                      and "To" opened or closed (both ways)
//   SequenceActionEnableConnectorDirection  the exit "Direction" (UP, RIGHT, DOWN, LEFT) of the
//                                      junction nearest the flag "Connector" opened or closed

#include "game/sequences/SceneObjectActionSchemas.h"

class SequenceActionSetUpLocalDecoy : public SequenceActionSetUpLocalDecoySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionActivateLocalDecoy : public SequenceActionActivateLocalDecoySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionDestroyLocalDecoy : public SequenceActionDestroyLocalDecoySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionRegisterSfxObject : public SequenceActionRegisterSfxObjectSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Only effects registered before are found (exact name).
class SequenceActionPresentSfxObject : public SequenceActionPresentSfxObjectSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Preload starts loading the "Sfx" template. A template that makes no
// effect entity is deleted again and reported.
class SequenceActionPlaySfx : public SequenceActionPlaySfxSchema {
public:
    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Nothing outside a campaign mission.
class SequenceActionActivateTrigger : public SequenceActionActivateTriggerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionPresentObject : public SequenceActionPresentObjectSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionPlayAnimation : public SequenceActionPlayAnimationSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// An entity that is no tower changes nothing.
class SequenceActionSetObjectDestroySequence : public SequenceActionSetObjectDestroySequenceSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The set's members are collected first, then destroyed.
class SequenceActionDestroyEntitySet : public SequenceActionDestroyEntitySetSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The road drawing is rebuilt after a change; junctions that are not
// neighbours are reported and nothing changes.
class SequenceActionEnableConnection : public SequenceActionEnableConnectionSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Direction names are compared exactly (upper case).
class SequenceActionEnableConnectorDirection : public SequenceActionEnableConnectorDirectionSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
