#pragma once
// Squad, unit, transporter and money actions: a mission's sequences drive
// the player's squad (the Regiment), give money, choose which unit kinds
// may be bought and control the campaign mission's escorted transporter.
// Each acts once as it begins and then lasts its Time; a missing squad,
// unit slot, mission or transporter makes it do nothing. What changed goes
// to the battle event log ("sequence ..."). Application thread only.
//
//   SequenceActionSquadStart          the squad moves again; "MoveCamera": the camera follows it
//   SequenceActionSquadStop           the squad stands
//   SequenceActionMoveSquadToFlag     the squad is put on the road at the script flag "Flag"
//   SequenceActionAddUnit             a unit of kind "Type" at "UpgradeLevel" joins, with the
//                                     effect "SFX" on it; "HP" / "MaxHP" at or above 0 are set
//   SequenceActionRemoveUnit          the unit in slot "Index" (from 0) leaves with the removal effect
//   SequenceActionDamageUnit          the unit in slot "Index" (from 1) takes "Damage"
//   SequenceActionAddMoney            the session's resources grow by "Money"
//   SequenceActionSetUnitAvailable    unit kind "Type" may be bought or not ("Available")
//   SequenceActionStartTransporter    the transporter flies on
//   SequenceActionStopTransporter     the transporter waits
//   SequenceActionSetTransporterHP    "HP" / "MaxHP" at or above 0 are set on the transporter
//   SequenceActionPresentTransporter  the transporter is shown or hidden ("Visible")

#include "game/sequences/SquadActionSchemas.h"

class SequenceActionSquadStart : public SequenceActionSquadStartSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSquadStop : public SequenceActionSquadStopSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// An empty name, a missing entity and an entity that is no script flag are
// errors (the squad stays where it is); the move itself is logged.
class SequenceActionMoveSquadToFlag : public SequenceActionMoveSquadToFlagSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Preload starts loading the "SFX" template. A kind above 7 adds nothing.
class SequenceActionAddUnit : public SequenceActionAddUnitSchema {
public:
    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The effect that marks the unit's leaving is named here and created only
// when its template exists: a missing template is warned about (by name)
// and the unit leaves without it.
class SequenceActionRemoveUnit : public SequenceActionRemoveUnitSchema {
public:
    static constexpr const char* kRemovalEffect = "iPHONE/EFEKTY/Abilities/Unit_Drop_01";

    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionDamageUnit : public SequenceActionDamageUnitSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Not counted for the achievements.
class SequenceActionAddMoney : public SequenceActionAddMoneySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Types above 7 are ignored.
class SequenceActionSetUnitAvailable : public SequenceActionSetUnitAvailableSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionStartTransporter : public SequenceActionStartTransporterSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionStopTransporter : public SequenceActionStopTransporterSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSetTransporterHP : public SequenceActionSetTransporterHPSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionPresentTransporter : public SequenceActionPresentTransporterSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
