/*
 * Runs the actions that hold a sequence until the player or the battle meets a condition. OnBegin
 * resolves names or takes a baseline count, OnTick tests the condition and answers kWaiting until
 * it holds, and Finished logs the end and lets the track go on. Some actions start another mission
 * sequence just before they finish. Session, squad, panel and host are fetched again on each tick,
 * as any of them may be absent. Three actions also save and load what OnBegin worked out, so that
 * a restored wait keeps its original starting point.
 */
#include "game/sequences/ValidationActions.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/hud/HQPanel.h"
#include "game/hud/MainScreen.h"
#include "game/path/VKTPathV2.h"
#include "game/sequences/MissionActionHost.h"

#include "core/base/GameConsole.h"
#include "core/files/Stream.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kWaiting = SEQUENCEACTION_RUNNING;
// Returned through Finished alone, so that no wait ends without its log entry.
constexpr int kDone = SEQUENCEACTION_FINISHED;

// A wait that lets its track go tells the event log which wait it was
// ("sequence wait ValidateBuyNUnits done").
int Finished(const SequenceAction& action)
{
    const char* name = action.GetClassName();
    const char* prefix = "SequenceAction";
    // Skips the 14 characters of the prefix. A name without it is logged whole, and a null name
    // becomes a question mark.
    if (name && std::strncmp(name, prefix, std::strlen(prefix)) == 0)
        name += std::strlen(prefix);
    gBattleEventLog.Record("sequence wait %s done", name ? name : "?");
    return kDone;
}

// Null covers both a missing screen and a panel of another type, so callers test once.
HQPanel* CurrentHQPanel()
{
    MainScreen* screen = MainScreen::GetCurrent();
    return screen ? dynamic_cast<HQPanel*>(screen->GetHQPanel()) : nullptr;
}

// Writes the raw bytes of the value, so the saved size follows the type: a changed member type
// changes the save layout. ReadValue must be called with the same types in the same order.
template <class Value>
bool WriteValue(OutputStream& stream, const Value& value)
{
    return stream.Write(&value, sizeof(value));
}

template <class Value>
bool ReadValue(InputStream& stream, Value& value)
{
    return stream.Read(&value, sizeof(value));
}

}  // namespace

// --- road connections ----------------------------------------------------------------------------------------------

void SequenceActionValidateRoadConnections::OnBegin(Sequence*, bool)
{
    MissionActionHost* host = GetMissionActionHost();
    VKTPathV2* path = host ? host->GetRoadPath() : nullptr;
    // Pairs each flag with the entry of points_ at the same index, so one loop serves all three.
    const NameString* flags[3] = {&flag1_, &flag2_, &flag3_};
    for (int i = 0; i < 3; ++i) {
        // Cleared first, so that an action which begins again does not keep a point from its last
        // run.
        points_[i] = nullptr;
        Entity* flag = flags[i]->IsEmpty() ? nullptr : gEntityManager.FindEntityByName(flags[i]->c_str());
        if (flag && path) {
            const Vector position = flag->GetGlobalPosition();
            points_[i] = path->FindNearestPathPoint(&position);
        }
    }
}

int SequenceActionValidateRoadConnections::OnTick(Sequence*, float, float, bool)
{
    MissionActionHost* host = GetMissionActionHost();
    VKTPathV2* path = host ? host->GetRoadPath() : nullptr;
    if (!path)
        return kWaiting;
    // One point on the route is enough; the flags are alternatives, not a list to complete. With
    // no point found at all the action keeps waiting.
    for (const PathElement* point : points_)
        if (point && path->IsOnRoute(point))
            return Finished(*this);
    return kWaiting;
}

// --- squad health --------------------------------------------------------------------------------------------------

int SequenceActionValidateSquadHealth::OnTick(Sequence*, float, float, bool)
{
    const BattleSquad* squad = PlayerSquad();
    bool weak = false;
    // A unit is weak below min_ times its own maximum: with min_ 0.3 and a maximum of 200, 59 hit
    // points are weak and 60 are not. Without a squad the loop does not run, so nobody is weak and
    // the wait ends.
    for (int i = 0; squad && i < squad->GetUnitCount(); ++i)
        if (const GameEntity* unit = squad->GetUnit(i); unit && unit->GetHP() < min_ * unit->GetMaxHP())
            weak = true;
    if (!weak)
        return Finished(*this);
    // Keeps one repair in stock for as long as a unit is weak, so the player cannot run out of the
    // means to end the wait. A stock above zero is left alone.
    if (gGameSession && gGameSession->GetAbilityCount(ABILITY_REPAIR) == 0)
        gGameSession->SetAbilityCount(ABILITY_REPAIR, 1);
    return kWaiting;
}

// --- unit switch ---------------------------------------------------------------------------------------------------

void SequenceActionValidateUnitSwitch::OnBegin(Sequence*, bool)
{
    // The baseline makes only swaps from now on count.
    if (const HQPanel* panel = CurrentHQPanel())
        switchCountAtBegin_ = panel->GetSwapCount();
}

int SequenceActionValidateUnitSwitch::OnTick(Sequence*, float, float, bool)
{
    if (!checkFirstUnitHasMostHp_) {
        const HQPanel* panel = CurrentHQPanel();
        // Both are needed in the same tick: the count has moved since the start and the panel is
        // reordering at this moment.
        return panel && panel->GetSwapCount() != switchCountAtBegin_ && panel->IsReordering() ? Finished(*this)
                                                                                              : kWaiting;
    }
    const BattleSquad* squad = PlayerSquad();
    if (!squad || squad->GetUnitCount() == 0)
        return kWaiting;
    const GameEntity* first = squad->GetUnit(0);
    // Compares hit points as such, not shares of the maximum: a first unit with 70 of 70 is beaten
    // by another with 80 of 100. Equal hit points do not hold the wait.
    for (int i = 1; first && i < squad->GetUnitCount(); ++i)
        if (const GameEntity* unit = squad->GetUnit(i); unit && unit->GetHP() > first->GetHP())
            return kWaiting;
    return Finished(*this);
}

// --- buying and money ----------------------------------------------------------------------------------------------

void SequenceActionValidateBuyNUnits::OnBegin(Sequence*, bool)
{
    boughtAtBegin_ = gGameSession ? uint32_t(gGameSession->GetUnitsBought()) : 0;
}

int SequenceActionValidateBuyNUnits::OnTick(Sequence*, float, float, bool)
{
    if (!gGameSession)
        return kWaiting;
    // With 4 units bought at the start and n_ at 3, the wait ends at a total of 7. An n_ of 0 ends
    // it on the first tick with a session.
    return uint32_t(gGameSession->GetUnitsBought()) < boughtAtBegin_ + n_ ? kWaiting : Finished(*this);
}

int SequenceActionValidateAndWaitForMoney::OnTick(Sequence*, float, float, bool)
{
    // Only looks at the resources and spends nothing; exactly money_ is enough.
    return gGameSession && gGameSession->GetResources() >= money_ ? Finished(*this) : kWaiting;
}

// --- unit count ----------------------------------------------------------------------------------------------------

int SequenceActionValidateUnitCount::OnTick(Sequence*, float, float, bool)
{
    // An unknown type or a missing squad ends the wait with an error and without starting ifYes_,
    // so that bad content does not hold the sequence.
    const uint32_t kind = GetUnitTypeFromName(unitType_.c_str());
    if (kind >= UNIT_KIND_COUNT) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "ValidateUnitCount: Couldn't find unit type: %s", unitType_.c_str());
        return Finished(*this);
    }
    const BattleSquad* squad = PlayerSquad();
    if (!squad) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "ValidateUnitCount: No squad found.");
        return Finished(*this);
    }
    // With acceptStep_ at 3, three units keep the wait going and two end it and start ifYes_.
    if (CountSquadUnitsOfKind(*squad, int(kind)) >= acceptStep_)
        return kWaiting;
    StartMissionSequence(ifYes_);
    return Finished(*this);
}

// --- abilities -----------------------------------------------------------------------------------------------------

void SequenceActionWaitForAbility::OnBegin(Sequence*, bool)
{
    const int kind = AbilityKindFromName(type_.c_str());
    // An unknown name leaves kind_ as it was, and while that is the initial -1, OnTick goes on
    // waiting.
    if (kind == ABILITY_NONE) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Nie ma ability: %s", type_.c_str());
        return;
    }
    kind_ = kind;
}

int SequenceActionWaitForAbility::OnTick(Sequence*, float, float, bool)
{
    // The negative test comes first, so that an unresolved kind is not passed to the count. Any
    // active ability of the kind will do, even one that was there before the wait began.
    if (kind_ < 0 || CountActiveAbilities(kind_) == 0)
        return kWaiting;
    StartMissionSequence(sequence_);
    return Finished(*this);
}

void SequenceActionValidateAbilityPlacedOnMarker::OnBegin(Sequence*, bool)
{
    // Set before the checks, so that each early return below leaves the action without a usable
    // kind, and OnTick then finishes instead of waiting for something that cannot happen.
    kind_ = ABILITY_NONE;
    if (ability_.IsEmpty() || marker_.IsEmpty()) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Enter Flag Name for SequenceActionValidateAbilityPlacedOnMarker");
        return;
    }
    Entity* marker = gEntityManager.FindEntityByName(marker_.c_str());
    if (!marker) {
        gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "Couldnt find flag: %s", marker_.c_str());
        return;
    }
    markerPosition_ = marker->GetGlobalPosition();
    const int kind = AbilityKindFromName(ability_.c_str());
    if (kind == ABILITY_NONE) {
        gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "Couldnt find ability: %s", ability_.c_str());
        return;
    }
    // Stored only once the marker and the ability are both known; from here on OnTick treats the
    // setup as complete.
    kind_ = kind;
    if (gGameSession)
        gGameSession->SetAbilityPlacingBlock(true, kind_, marker_, range_);
}

int SequenceActionValidateAbilityPlacedOnMarker::OnTick(Sequence*, float, float, bool)
{
    // Ends a wait whose setup failed, and keeps kind_ within range for the stock calls below.
    if (kind_ < 0 || kind_ >= ABILITY_KIND_COUNT)
        return Finished(*this);
    // Adds one per tick, not the whole shortfall: with count_ at 3 and none in stock, it takes
    // three ticks to fill up. An ability the player uses is replaced in the same way, so a
    // misplaced one can be tried again.
    if (gGameSession && gGameSession->GetAbilityCount(kind_) < count_)
        gGameSession->SetAbilityCount(kind_, gGameSession->GetAbilityCount(kind_) + 1);
    for (int i = 0; i < gAbilities.GetCount(); ++i) {
        const Ability* ability = gAbilities.Get(i);
        if (!ability || ability->GetKind() != kind_)
            continue;
        const Vector d = ability->GetPosition() - markerPosition_;
        // The limit itself counts: with range_ at 20, an offset of 12, 0, 16 gives the root of
        // 400, which is exactly 20 and passes.
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= range_) {
            // The placing block set in OnBegin has to be lifted here, or it would stay on after
            // the action is done.
            if (gGameSession)
                gGameSession->SetAbilityPlacingBlock(false, -1, NameString(), 0.0f);
            return Finished(*this);
        }
    }
    return kWaiting;
}

void SequenceActionValidateAbilityPlacedOnMarker::OnAbort(Sequence*)
{
    // These only receive the outputs of the query; what matters is whether a block for this kind
    // is on. The test keeps an abort from clearing a block when the session reports none for this
    // ability.
    NameString marker;
    float range = 0.0f;
    if (gGameSession && kind_ >= 0 && kind_ < ABILITY_KIND_COUNT &&
        gGameSession->GetAbilityPlacingBlock(kind_, marker, range))
        gGameSession->SetAbilityPlacingBlock(false, -1, NameString(), 0.0f);
}

bool SequenceActionValidateAbilityPlacedOnMarker::SaveState(OutputStream& stream, Time clockNow) const
{
    // The base state goes first, and the chain stops at the first write that fails. The position
    // is written as x, y, z, w and read back as one array, so this order must stay as it is.
    return SequenceAction::SaveState(stream, clockNow) && WriteValue(stream, kind_) &&
           WriteValue(stream, markerPosition_.x) && WriteValue(stream, markerPosition_.y) &&
           WriteValue(stream, markerPosition_.z) && WriteValue(stream, markerPosition_.w);
}

bool SequenceActionValidateAbilityPlacedOnMarker::LoadState(InputStream& stream, Time clockNow)
{
    // Reads into locals and checks them before touching the members, so a failed load leaves kind_
    // and markerPosition_ unchanged. The base class may have loaded its part by then.
    int32_t kind = 0;
    float v[4] = {};
    if (!SequenceAction::LoadState(stream, clockNow) || !ReadValue(stream, kind) || !ReadValue(stream, v))
        return false;
    // A kind no ability has, or a position that is not one, is not a saved marker.
    if (kind < 0 || kind > ABILITY_NONE)
        return false;
    // A NaN would make the distance test in OnTick false for every ability, and the wait would
    // never end.
    for (float f : v)
        if (!std::isfinite(f))
            return false;
    kind_ = kind;
    markerPosition_ = Vector(v[0], v[1], v[2], v[3]);
    return true;
}

// --- upgrades and supply switches -------------------------------------------------------------------------------

void SequenceActionValidateUnitUpgraded::OnBegin(Sequence*, bool)
{
    // The baseline for the wait: upgrades made earlier do not count, and the first one after this
    // does.
    upgradedAtBegin_ = gGameSession ? gGameSession->GetUnitsUpgraded() : 0;
}

int SequenceActionValidateUnitUpgraded::OnTick(Sequence*, float, float, bool)
{
    return gGameSession && gGameSession->GetUnitsUpgraded() > upgradedAtBegin_ ? Finished(*this) : kWaiting;
}

bool SequenceActionValidateUnitUpgraded::SaveState(OutputStream& stream, Time clockNow) const
{
    // Saves the baseline and not the progress. If OnBegin took a new one after a load, an upgrade
    // made before the save would be lost.
    return SequenceAction::SaveState(stream, clockNow) && WriteValue(stream, upgradedAtBegin_);
}

bool SequenceActionValidateUnitUpgraded::LoadState(InputStream& stream, Time clockNow)
{
    // The member changes only after both reads succeed.
    int32_t baseline = 0;
    if (!SequenceAction::LoadState(stream, clockNow) || !ReadValue(stream, baseline))
        return false;
    upgradedAtBegin_ = baseline;
    return true;
}

void SequenceActionValidateSupplyActiveAbilitySwitch::OnBegin(Sequence*, bool)
{
    // Works like the upgrade wait, with supply switches in place of upgrades: one switch past this
    // count ends it.
    switchesAtBegin_ = gGameSession ? gGameSession->GetSupplySwitchCount() : 0;
}

int SequenceActionValidateSupplyActiveAbilitySwitch::OnTick(Sequence*, float, float, bool)
{
    return gGameSession && gGameSession->GetSupplySwitchCount() > switchesAtBegin_ ? Finished(*this) : kWaiting;
}

bool SequenceActionValidateSupplyActiveAbilitySwitch::SaveState(OutputStream& stream, Time clockNow) const
{
    return SequenceAction::SaveState(stream, clockNow) && WriteValue(stream, switchesAtBegin_);
}

bool SequenceActionValidateSupplyActiveAbilitySwitch::LoadState(InputStream& stream, Time clockNow)
{
    // Must stay the same type as switchesAtBegin_, because the bytes are read just as SaveState
    // wrote them.
    uint32_t baseline = 0;
    if (!SequenceAction::LoadState(stream, clockNow) || !ReadValue(stream, baseline))
        return false;
    switchesAtBegin_ = baseline;
    return true;
}

// --- camera and HQ panel -------------------------------------------------------------------------------------------

namespace {

// Reaching the mode is not enough: the wait also lasts until the camera has finished switching, so
// what follows in the sequence starts with a camera at rest. Without a host there is no switch to
// wait for, and the mode alone decides.
int SettledInMode(const SequenceAction& action, int mode)
{
    MissionActionHost* host = GetMissionActionHost();
    const bool switching = host && host->IsCameraSwitching();
    return MissionCameraMode() == mode && !switching ? Finished(action) : kWaiting;
}

}  // namespace

int SequenceActionValidateTacticalExit::OnTick(Sequence*, float, float, bool)
{
    // The exit and enter waits differ only in the camera mode they expect, 1 here and 2 for the
    // enter wait.
    return SettledInMode(*this, 1);
}

int SequenceActionValidateTacticalEnter::OnTick(Sequence*, float, float, bool)
{
    return SettledInMode(*this, 2);
}

int SequenceActionValidateOpenHQPanel::OnTick(Sequence*, float, float, bool)
{
    const MainScreen* screen = MainScreen::GetCurrent();
    return screen && screen->GetHQPanel() && screen->IsHQPanelOpen() ? Finished(*this) : kWaiting;
}

int SequenceActionValidateCloseHQPanel::OnTick(Sequence*, float, float, bool)
{
    const MainScreen* screen = MainScreen::GetCurrent();
    // A missing screen or panel does not count as closed, so the wait lasts until there is a panel
    // and it is shut.
    return screen && screen->GetHQPanel() && !screen->IsHQPanelOpen() ? Finished(*this) : kWaiting;
}

// --- entity health -------------------------------------------------------------------------------------------------

namespace {

// A tower of the factory, a game entity of the scene that is a tower, a unit
// or a decoy-like target (never a plain mesh or another scene object), or an
// existing local decoy.
GameEntity* FindHealthHolder(const NameString& name)
{
    // The factory's towers come first, so a tower wins over a scene entity or decoy of the same
    // name.
    if (gUnitFactory)
        if (Tower* tower = gUnitFactory->FindTower(name))
            return tower;
    if (Entity* entity = gEntityManager.FindEntityByName(name.c_str());
        entity && !EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH)) {
        GameEntity* game = GetGameEntityOf(entity);
        // One shared family is enough to pass. An entity that fails the test does not end the
        // search; the local decoys are still tried.
        constexpr uint32_t kHealthFamilies = GAMEENTITY_TOWER | GAMEENTITY_UNIT | GAMEENTITY_DECOY_TARGET;
        if (game && (game->GetFamilyFlags() & kHealthFamilies) != 0)
            return game;
    }
    if (gUnitFactory)
        if (LocalDecoy* decoy = gUnitFactory->GetLocalDecoy(name, false, false))
            return decoy;
    return nullptr;
}

}  // namespace

int SequenceActionValidateEntityHp::OnTick(Sequence*, float, float, bool)
{
    const GameEntity* holder = nullptr;
    // The name is looked up again on each tick, so no pointer is kept between ticks. An entity
    // that disappears during the wait therefore ends it through the not-found path, and sequence_
    // is not started.
    if (squadIndex_ < 0) {
        notFound_ = entity_.IsEmpty();
        if (!notFound_) {
            holder = FindHealthHolder(entity_);
            if (!holder) {
                notFound_ = true;
                gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT, "Entity \"%s\" was not found in the level!",
                                entity_.c_str());
            }
        }
    }
    if (notFound_) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SequenceActionValidateEntityHp: entity not found. Skipping...");
        return Finished(*this);
    }
    if (squadIndex_ >= 0) {
        const BattleSquad* squad = PlayerSquad();
        const uint32_t size = squad ? uint32_t(squad->GetUnitCount()) : 0;
        // The index is known to be 0 or more here, so the unsigned comparison is sound. A missing
        // squad has size 0 and fails for any index, which also guards the use of squad below.
        if (uint32_t(squadIndex_) >= size) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT,
                                 "SequenceActionValidateEntityHp: unit index %u while squad size is %u. Skipping...",
                                 uint32_t(squadIndex_), size);
            return Finished(*this);
        }
        holder = squad->GetUnit(squadIndex_);
    }
    // Catches an empty squad slot as well as a zero maximum, which would otherwise be the divisor
    // below.
    if (!holder || holder->GetMaxHP() == 0.0f) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "SequenceActionValidateEntityHp: max hp of selected entity is equal to zero! Skipping...");
        return Finished(*this);
    }
    const float percent = holder->GetHP() * 100.0f / holder->GetMaxHP();
    // Equality waits in both directions. With 150 of 200 hit points the percentage is 75: if
    // greater_ is set, a value_ of 75 waits and 74 finishes; if it is not, 75 waits and 76
    // finishes.
    if (greater_ ? value_ >= percent : value_ <= percent)
        return kWaiting;
    StartMissionSequence(sequence_);
    return Finished(*this);
}

// --- transporter ---------------------------------------------------------------------------------------------------

int SequenceActionWaitUntilTransportedSafe::OnTick(Sequence*, float, float, bool)
{
    MissionActionHost* host = GetMissionActionHost();
    // Only a state of 0 from the host ends the wait; without a host the state is unknown and the
    // action goes on waiting.
    return host && host->GetTransporterEscortState() == 0 ? Finished(*this) : kWaiting;
}
