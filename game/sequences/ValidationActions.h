#pragma once
// Waiting validations: a mission's track waits here until the player has
// done what the step asks; some then start a follow-up sequence ("start":
// StartMissionSequence, the game's rule for "Win" and "Lost" first). A
// validation that counts something takes its baseline as it begins, so it
// counts only what the player does after that. Each answers RUNNING while it
// waits and FINISHED once done; the Time plays no part. Application thread
// only.
//
//   ValidateRoadConnections       the squad's route passes the road point nearest to
//                                 "Flag1", "Flag2" or "Flag3" (none found: waits for ever)
//   ValidateSquadHealth           no unit below "Min" x its max hit points; meanwhile one
//                                 REPAIR use is handed out whenever none is left
//   ValidateUnitSwitch            the HQ panel's units were reordered (or, with
//                                 "CheckFirstUnitHasMostHp", the first unit has the most hit points)
//   ValidateBuyNUnits             "N" more units bought
//   ValidateAndWaitForMoney       the player owns at least "Money"
//   ValidateUnitCount             fewer than "AcceptStep" units of "UnitType": starts "IfYes"
//   WaitForAbility                an active ability of "Type": starts "Sequence"
//   ValidateAbilityPlacedOnMarker an ability of "Ability" placed within "Range" of "Marker";
//                                 meanwhile that kind may be placed nowhere else and its uses
//                                 are kept at "Count" or more
//   ValidateUnitUpgraded          one more unit upgraded
//   ValidateTacticalExit / Enter  the camera settled in the battle view / on the tactical map
//   ValidateCloseHQPanel / Open   the HQ panel hidden / shown
//   ValidateEntityHp              the health (percent) of "Entity" (a tower, a game entity of
//                                 the scene, a local decoy) or of the squad's unit "SquadIndex"
//                                 above ("Greater") or below "Value": starts "Sequence"
//   WaitUntilTransportedSafe      the transporter exists and no escort object is still active
//   ValidateSupplyActiveAbilitySwitch  one more SUPPLY ability switch in the HQ panel
//
// Without a squad, HQ panel or mission an action never dereferences what is
// missing: the squad checks count an absent squad as healthy / finished, the
// panel checks wait for a panel. A restored validation that can be saved
// keeps its baseline (and the marker validation its kind and marker): these
// are written after the base state.

#include "game/sequences/ValidationActionSchemas.h"

class SequenceActionValidateRoadConnections : public SequenceActionValidateRoadConnectionsSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateSquadHealth : public SequenceActionValidateSquadHealthSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateUnitSwitch : public SequenceActionValidateUnitSwitchSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateBuyNUnits : public SequenceActionValidateBuyNUnitsSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateAndWaitForMoney : public SequenceActionValidateAndWaitForMoneySchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateUnitCount : public SequenceActionValidateUnitCountSchema {
public:
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionWaitForAbility : public SequenceActionWaitForAbilitySchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateAbilityPlacedOnMarker : public SequenceActionValidateAbilityPlacedOnMarkerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    // The placing block is lifted: an aborted validation leaves no block behind.
    void OnAbort(Sequence* sequence) override;
    // Base state, then i32 kind and the marker position (4 x f32).
    bool SaveState(OutputStream& stream, Time clockNow) const override;
    bool LoadState(InputStream& stream, Time clockNow) override;
};

class SequenceActionValidateUnitUpgraded : public SequenceActionValidateUnitUpgradedSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    // Base state, then the i32 baseline.
    bool SaveState(OutputStream& stream, Time clockNow) const override;
    bool LoadState(InputStream& stream, Time clockNow) override;
};

class SequenceActionValidateTacticalExit : public SequenceActionValidateTacticalExitSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateTacticalEnter : public SequenceActionValidateTacticalEnterSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateCloseHQPanel : public SequenceActionValidateCloseHQPanelSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateOpenHQPanel : public SequenceActionValidateOpenHQPanelSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateEntityHp : public SequenceActionValidateEntityHpSchema {
public:
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionWaitUntilTransportedSafe : public SequenceActionWaitUntilTransportedSafeSchema {
public:
    bool IsSkippable() const override { return false; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionValidateSupplyActiveAbilitySwitch : public SequenceActionValidateSupplyActiveAbilitySwitchSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    // Base state, then the u32 baseline.
    bool SaveState(OutputStream& stream, Time clockNow) const override;
    bool LoadState(InputStream& stream, Time clockNow) override;
};
