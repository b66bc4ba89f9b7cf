#pragma once
// HUD button actions: a mission switches the HUD's controls on and off and
// makes a control blink until the player has used it. Application thread
// only; without a main screen every call does nothing.
//
//   EnableButton<Ability>        the ability button shown and usable
//   DisableButton<Ability>       hidden, or with "Visible" kept in the disabled look
//   BlinkButton<Ability>         the button blinks; the action lasts while it still
//                                blinks (any ability pressed or the HQ panel opened ends it)
//   Enable/DisableButtonTactical the tactical-view side button shown / hidden
//   Enable/DisableButtonHQ       the HQ side button shown / hidden
//   BlinkButtonTactical          the tactical button flashes every 0.6 s of game time until
//                                the camera mode differs from the one at begin
//   BlinkButtonHQ                the HQ button flashes until the HQ panel is open (not skippable)
//   BlinkSpeedUp                 the speed-up button flashes until the game runs faster than 1
//   BlinkUnits                   the HQ panel's unit slots flash until two more neighbour swaps
//                                were made and no unit is dragged
//   BlinkButtonUpgrade           "Blink": the HQ panel's upgrade buttons pulse, or stop
//
// <Ability> is Boost, Repair, Smoke, Emp, Slowdown, Cloak, Decoy or
// Airstrike: the ability kind (and the bar position) 0 to 7. The blinking
// lives in the HUD: ending or aborting an action does not stop it. The
// repeated flashes save the value their stop condition compares with, so a
// restored one stops at the same condition.

#include "game/sequences/HudButtonActionSchemas.h"

#include "game/gameplay/GameplayTypes.h"

// --- ability buttons -------------------------------------------------------------------------------------------------

template <class Schema, int Kind>
class SequenceActionEnableAbilityButton : public Schema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

template <class Schema, int Kind>
class SequenceActionDisableAbilityButton : public Schema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

template <class Schema, int Kind>
class SequenceActionBlinkAbilityButton : public Schema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

#define TESSARY_ABILITY_BUTTON_ACTIONS(Name, Kind)                                                                     \
    using SequenceActionEnableButton##Name =                                                                           \
        SequenceActionEnableAbilityButton<SequenceActionEnableButton##Name##Schema, Kind>;                             \
    using SequenceActionDisableButton##Name =                                                                          \
        SequenceActionDisableAbilityButton<SequenceActionDisableButton##Name##Schema, Kind>;                           \
    using SequenceActionBlinkButton##Name =                                                                            \
        SequenceActionBlinkAbilityButton<SequenceActionBlinkButton##Name##Schema, Kind>;

TESSARY_ABILITY_BUTTON_ACTIONS(Boost, ABILITY_BOOST)
TESSARY_ABILITY_BUTTON_ACTIONS(Repair, ABILITY_REPAIR)
TESSARY_ABILITY_BUTTON_ACTIONS(Smoke, ABILITY_SMOKE)
TESSARY_ABILITY_BUTTON_ACTIONS(Emp, ABILITY_EMP)
TESSARY_ABILITY_BUTTON_ACTIONS(Slowdown, ABILITY_SLOWDOWN)
TESSARY_ABILITY_BUTTON_ACTIONS(Cloak, ABILITY_CLOAK)
TESSARY_ABILITY_BUTTON_ACTIONS(Decoy, ABILITY_DECOY)
TESSARY_ABILITY_BUTTON_ACTIONS(Airstrike, ABILITY_AIRSTRIKE)

#undef TESSARY_ABILITY_BUTTON_ACTIONS

// --- side buttons ----------------------------------------------------------------------------------------------------

class SequenceActionEnableButtonTactical : public SequenceActionEnableButtonTacticalSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionDisableButtonTactical : public SequenceActionDisableButtonTacticalSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionEnableButtonHQ : public SequenceActionEnableButtonHQSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionDisableButtonHQ : public SequenceActionDisableButtonHQSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// --- repeated flashes --------------------------------------------------------------------------------------------

// Begin: the reference value recorded, one flash, the next one due a period
// later. Tick: FINISHED once the stop condition holds; otherwise a flash
// whenever the game clock has passed the due time, and RUNNING.
template <class Schema>
class SequenceActionRepeatedFlash : public Schema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    // Base state, then the i32 reference value.
    bool SaveState(OutputStream& stream, Time clockNow) const override;
    bool LoadState(InputStream& stream, Time clockNow) override;

protected:
    virtual int32_t ReadReference() const { return 0; }
    virtual void Flash() const = 0;
    virtual bool ShouldStop() const = 0;
};

class SequenceActionBlinkButtonTactical : public SequenceActionRepeatedFlash<SequenceActionBlinkButtonTacticalSchema> {
protected:
    int32_t ReadReference() const override;
    void Flash() const override;
    bool ShouldStop() const override;
};

class SequenceActionBlinkButtonHQ : public SequenceActionRepeatedFlash<SequenceActionBlinkButtonHQSchema> {
public:
    bool IsSkippable() const override { return false; }

protected:
    void Flash() const override;
    bool ShouldStop() const override;
};

class SequenceActionBlinkSpeedUp : public SequenceActionRepeatedFlash<SequenceActionBlinkSpeedUpSchema> {
protected:
    void Flash() const override;
    bool ShouldStop() const override;
};

class SequenceActionBlinkUnits : public SequenceActionRepeatedFlash<SequenceActionBlinkUnitsSchema> {
protected:
    int32_t ReadReference() const override;
    void Flash() const override;
    bool ShouldStop() const override;
};

// --- upgrade buttons ---------------------------------------------------------------------------------------------

class SequenceActionBlinkButtonUpgrade : public SequenceActionBlinkButtonUpgradeSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
