#include "game/sequences/BranchActions.h"

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/sequences/MissionActionHost.h"

#include "game/gameplay/BattleEventLog.h"

#include "core/base/GameConsole.h"

#include <cstring>

namespace {

const char* ShortName(const SequenceAction& action)
{
    const char* name = action.GetClassName();
    const size_t prefix = std::strlen("SequenceAction");
    return name && std::strncmp(name, "SequenceAction", prefix) == 0 ? name + prefix : (name ? name : "?");
}

// The branch a check takes goes into the event log
// ("sequence branch CheckUnitCount yes"), then its sequence starts.
void Branch(const SequenceAction& action, bool yes, const NameString& sequence)
{
    gBattleEventLog.Record("sequence branch %s %s%s%s", ShortName(action), yes ? "yes" : "no",
                           sequence.IsEmpty() ? "" : " ", sequence.c_str());
    StartMissionSequence(sequence);
}

int Answer(const SequenceAction& action, int answer)
{
    gBattleEventLog.Record("sequence branch %s %s", ShortName(action), answer == 1 ? "yes" : "no");
    return answer;
}

}  // namespace

void SequenceActionValidateMoney::OnBegin(Sequence*, bool)
{
    const uint32_t resources = gGameSession ? gGameSession->GetResources() : 0;
    Branch(*this, money_ >= resources, money_ >= resources ? yes_ : no_);
}

void SequenceActionValidateAbility::OnBegin(Sequence*, bool)
{
    const bool enough = ability_ < uint32_t(ABILITY_KIND_COUNT) && gGameSession &&
                        gGameSession->GetAbilityCount(int(ability_)) >= count_;
    Branch(*this, enough, enough ? yes_ : no_);
}

void SequenceActionValidateLiveTowers::OnBegin(Sequence*, bool)
{
    const SinglePlayerMission* mission = CampaignMission();
    if (!mission)
        return;
    const bool enough = uint32_t(mission->CountAliveObjectives()) >= count_;
    Branch(*this, enough, enough ? yes_ : no_);
}

void SequenceActionValidateTwoGeneratorsLeft::OnBegin(Sequence*, bool)
{
    if (gUnitFactory && gUnitFactory->CountTowersOfType(TOWER_GENERATOR_1) == 2)
        Branch(*this, true, yes_);
}

void SequenceActionCheckCommanderTrial::OnBegin(Sequence*, bool)
{
    const bool trial = gGameSession && gGameSession->GetTrialMode() != 0;
    Branch(*this, trial, trial ? yes_ : no_);
}

void SequenceActionObjectiveNoUnitLost::OnBegin(Sequence*, bool)
{
    if (MissionActionHost* host = GetMissionActionHost())
        host->SetNoUnitLostObjective();
}

int SequenceActionValidateUnitCountOfType::EvaluateCondition()
{
    if (acceptStep_ == 0)
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "ValidateUnitCountOfType: AcceptStep is set to 0. 'IfYes' sequence "
                                               "will be fired if squad exists.");
    const uint32_t kind = GetUnitTypeFromName(unitType_.c_str());
    if (kind >= UNIT_KIND_COUNT) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "ValidateUnitCountOfType: Couldn't find unit type: %s", unitType_.c_str());
        return Answer(*this, 0);
    }
    const BattleSquad* squad = PlayerSquad();
    return Answer(*this, squad && CountSquadUnitsOfKind(*squad, int(kind)) >= acceptStep_ ? 1 : 0);
}

int SequenceActionValidateTowerFromSetAlive::EvaluateCondition()
{
    const SinglePlayerMission* mission = CampaignMission();
    if (!mission)
        return Answer(*this, 0);
    const char* set = towerSet_.c_str();
    const int setCount = towerSet_.IsEmpty() ? 0 : 1;
    return Answer(*this, mission->CountObjectivesInSets(&set, setCount, alive_, int(count_), realTowersOnly_) ? 1 : 0);
}

int SequenceActionCheckUnitCount::EvaluateCondition()
{
    const BattleSquad* squad = PlayerSquad();
    return Answer(*this, squad && uint32_t(squad->GetUnitCount()) >= count_ ? 1 : 0);
}

int SequenceActionNoMoreLocalDecoys::EvaluateCondition()
{
    return Answer(*this, !gUnitFactory || gUnitFactory->CountActiveLocalDecoys() == 0 ? 1 : 0);
}
