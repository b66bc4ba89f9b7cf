/*
 * Carries out the HUD button actions by forwarding them to the current main screen or its HQ
 * panel, both looked up afresh on each call rather than kept. The enable, disable and upgrade
 * actions do their work once in OnBegin. An ability blink starts in OnBegin and then polls the HUD
 * for its end, while the repeated flashes share one template that times the flashes on the game
 * clock and leaves the flash and the stop test to each subclass.
 */
#include "game/sequences/HudButtonActions.h"

#include "game/hud/HQPanel.h"
#include "game/hud/MainScreen.h"
#include "game/sequences/MissionActionHost.h"

#include "core/files/Stream.h"
#include "sequences/SequenceSystem.h"

namespace {

// The value GetAbilityButtonState gives while a button blinks; it has to agree with the HUD's own
// numbering.
constexpr int kBlinkingState = 2;
constexpr int kTacticalSideButton = 0;
constexpr int kHQSideButton = 1;

// Gives null both when there is no main screen and when the screen's panel is absent or not an
// HQPanel, so callers need one check.
HQPanel* CurrentHQPanel()
{
    MainScreen* screen = MainScreen::GetCurrent();
    return screen ? dynamic_cast<HQPanel*>(screen->GetHQPanel()) : nullptr;
}

// Without a sequence host this is a default Time, so callers need no check of their own.
Time GameClockNow()
{
    SequenceHost* host = gSequenceSystem.GetHost();
    return host ? host->GetClockTime(false) : Time();
}

void SetSideButton(int index, bool enabled)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->SetSideButtonEnabled(index, enabled);
}

}  // namespace

// --- ability buttons -------------------------------------------------------------------------------------------------

template <class Schema, int Kind>
void SequenceActionEnableAbilityButton<Schema, Kind>::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->EnableAbilityButton(Kind);
}

// visible_ picks between two HUD calls: true keeps the button on screen in its disabled look,
// false takes the default path and hides it.
template <class Schema, int Kind>
void SequenceActionDisableAbilityButton<Schema, Kind>::OnBegin(Sequence*, bool)
{
    MainScreen* screen = MainScreen::GetCurrent();
    if (!screen)
        return;
    if (this->visible_)
        screen->ShowAbilityButtonDisabled(Kind);
    else
        screen->DisableAbilityButton(Kind);
}

template <class Schema, int Kind>
void SequenceActionBlinkAbilityButton<Schema, Kind>::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->BlinkAbilityButton(Kind);
}

template <class Schema, int Kind>
int SequenceActionBlinkAbilityButton<Schema, Kind>::OnTick(Sequence*, float, float, bool)
{
    // The HUD's button state alone decides the end, so whatever stops the blink there also
    // finishes the action. A missing screen finishes it too, so the sequence is not held up by a
    // button that cannot blink.
    const MainScreen* screen = MainScreen::GetCurrent();
    return screen && screen->GetAbilityButtonState(Kind) == kBlinkingState ? SEQUENCEACTION_RUNNING
                                                                           : SEQUENCEACTION_FINISHED;
}

// The template bodies live in this source file, so other files can link against them only through
// these explicit instantiations. Each schema and kind pair must match its alias in the header.
#define TESSARY_ABILITY_BUTTON_INSTANCES(Name, Kind)                                                                   \
    template class SequenceActionEnableAbilityButton<SequenceActionEnableButton##Name##Schema, Kind>;                  \
    template class SequenceActionDisableAbilityButton<SequenceActionDisableButton##Name##Schema, Kind>;                \
    template class SequenceActionBlinkAbilityButton<SequenceActionBlinkButton##Name##Schema, Kind>;

TESSARY_ABILITY_BUTTON_INSTANCES(Boost, ABILITY_BOOST)
TESSARY_ABILITY_BUTTON_INSTANCES(Repair, ABILITY_REPAIR)
TESSARY_ABILITY_BUTTON_INSTANCES(Smoke, ABILITY_SMOKE)
TESSARY_ABILITY_BUTTON_INSTANCES(Emp, ABILITY_EMP)
TESSARY_ABILITY_BUTTON_INSTANCES(Slowdown, ABILITY_SLOWDOWN)
TESSARY_ABILITY_BUTTON_INSTANCES(Cloak, ABILITY_CLOAK)
TESSARY_ABILITY_BUTTON_INSTANCES(Decoy, ABILITY_DECOY)
TESSARY_ABILITY_BUTTON_INSTANCES(Airstrike, ABILITY_AIRSTRIKE)

#undef TESSARY_ABILITY_BUTTON_INSTANCES

// --- side buttons ----------------------------------------------------------------------------------------------------

void SequenceActionEnableButtonTactical::OnBegin(Sequence*, bool)
{
    SetSideButton(kTacticalSideButton, true);
}

void SequenceActionDisableButtonTactical::OnBegin(Sequence*, bool)
{
    SetSideButton(kTacticalSideButton, false);
}

void SequenceActionEnableButtonHQ::OnBegin(Sequence*, bool)
{
    SetSideButton(kHQSideButton, true);
}

void SequenceActionDisableButtonHQ::OnBegin(Sequence*, bool)
{
    SetSideButton(kHQSideButton, false);
}

// --- repeated flashes --------------------------------------------------------------------------------------------

template <class Schema>
void SequenceActionRepeatedFlash<Schema>::OnBegin(Sequence*, bool)
{
    // The reference is taken before the first flash, so the stop test compares with the state at
    // begin.
    this->reference_ = ReadReference();
    Flash();
    // The period is turned from seconds into whole clock ticks, dropping any fraction of a tick.
    this->nextFlash_ = GameClockNow() + Time(int64_t(double(this->period_) * Time::TicksPerSecond()));
}

template <class Schema>
int SequenceActionRepeatedFlash<Schema>::OnTick(Sequence*, float, float, bool)
{
    // Tested before the due time, so no further flash is started once the player has done what was
    // asked.
    if (ShouldStop())
        return SEQUENCEACTION_FINISHED;
    const Time now = GameClockNow();
    // A tick exactly at the due time still waits. Begun at 10.0 s with a 0.6 s period, the next
    // flash is due at 10.6 s; a tick at 10.65 s flashes and moves the due time to 11.25 s.
    if (this->nextFlash_ >= now)
        return SEQUENCEACTION_RUNNING;
    // Counted from now and not from the missed due time, so a long gap between ticks gives one
    // flash instead of a burst.
    this->nextFlash_ = now + Time(int64_t(double(this->period_) * Time::TicksPerSecond()));
    Flash();
    return SEQUENCEACTION_RUNNING;
}

// The due time is not written, only the reference. A newly created action that is restored thus
// has a default due time and flashes on its first tick after clock zero, unless its stop condition
// already holds.
template <class Schema>
bool SequenceActionRepeatedFlash<Schema>::SaveState(OutputStream& stream, Time clockNow) const
{
    return SequenceAction::SaveState(stream, clockNow) && stream.Write(&this->reference_, sizeof(this->reference_));
}

template <class Schema>
bool SequenceActionRepeatedFlash<Schema>::LoadState(InputStream& stream, Time clockNow)
{
    // Read into a local first, so a failed load leaves reference_ as it was. The base state must
    // be read before it, in the order SaveState wrote it.
    int32_t reference = 0;
    if (!SequenceAction::LoadState(stream, clockNow) || !stream.Read(&reference, sizeof(reference)))
        return false;
    this->reference_ = reference;
    return true;
}

template class SequenceActionRepeatedFlash<SequenceActionBlinkButtonTacticalSchema>;
template class SequenceActionRepeatedFlash<SequenceActionBlinkButtonHQSchema>;
template class SequenceActionRepeatedFlash<SequenceActionBlinkSpeedUpSchema>;
template class SequenceActionRepeatedFlash<SequenceActionBlinkUnitsSchema>;

int32_t SequenceActionBlinkButtonTactical::ReadReference() const
{
    return MissionCameraMode();
}

void SequenceActionBlinkButtonTactical::Flash() const
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->BlinkSideButton(kTacticalSideButton, period_);
}

// Any change of camera mode counts, not just a switch to one particular mode.
bool SequenceActionBlinkButtonTactical::ShouldStop() const
{
    return MissionCameraMode() != reference_;
}

void SequenceActionBlinkButtonHQ::Flash() const
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->BlinkSideButton(kHQSideButton, period_);
}

// Needs no reference value, as the open panel is the whole condition. Without a main screen the
// action keeps running.
bool SequenceActionBlinkButtonHQ::ShouldStop() const
{
    const MainScreen* screen = MainScreen::GetCurrent();
    return screen && screen->IsHQPanelOpen();
}

void SequenceActionBlinkSpeedUp::Flash() const
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->BlinkSpeedUpButton(period_);
}

// A speed of exactly 1 does not end the flashing, and neither does a missing host.
bool SequenceActionBlinkSpeedUp::ShouldStop() const
{
    const MissionActionHost* host = GetMissionActionHost();
    return host && host->GetGameSpeed() > 1.0f;
}

// The added 1 works with the strict comparison in ShouldStop to ask for two swaps: with 3 swaps at
// begin the reference is 4, and the count must reach 5. Without a panel the count is taken as 0.
int32_t SequenceActionBlinkUnits::ReadReference() const
{
    const HQPanel* panel = CurrentHQPanel();
    return (panel ? panel->GetSwapCount() : 0) + 1;
}

void SequenceActionBlinkUnits::Flash() const
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->BlinkHQUnitSlots();
}

// Drag state 2 holds the action open even when enough swaps were made, so it does not finish in
// the middle of a drag. A missing panel also keeps it running.
bool SequenceActionBlinkUnits::ShouldStop() const
{
    const HQPanel* panel = CurrentHQPanel();
    return panel && panel->GetDragState() != 2 && uint32_t(panel->GetSwapCount()) > uint32_t(reference_);
}

// --- upgrade buttons ---------------------------------------------------------------------------------------------

void SequenceActionBlinkButtonUpgrade::OnBegin(Sequence*, bool)
{
    // Sent once; the pulse then belongs to the panel, and a later action with "Blink" false is
    // what turns it off from a sequence.
    if (HQPanel* panel = CurrentHQPanel())
        panel->SetUpgradeBlink(blink_);
}
