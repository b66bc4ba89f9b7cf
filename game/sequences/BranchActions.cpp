#include "game/sequences/BranchActions.h"

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/sequences/MissionActionHost.h"

#include "core/base/GameConsole.h"

void SequenceActionValidateMoney::OnBegin(Sequence*, bool)
{
    const uint32_t resources = gGameSession ? gGameSession->GetResources() : 0;
    StartMissionSequence(money_ >= resources ? yes_ : no_);
}

void SequenceActionValidateAbility::OnBegin(Sequence*, bool)
{
    const bool enough = ability_ < uint32_t(ABILITY_KIND_COUNT) && gGameSession &&
                        gGameSession->GetAbilityCount(int(ability_)) >= count_;
    StartMissionSequence(enough ? yes_ : no_);
}

void SequenceActionValidateLiveTowers::OnBegin(Sequence*, bool)
{
    const SinglePlayerMission* mission = CampaignMission();
    if (!mission)
        return;
    StartMissionSequence(uint32_t(mission->CountAliveObjectives()) < count_ ? no_ : yes_);
}

void SequenceActionValidateTwoGeneratorsLeft::OnBegin(Sequence*, bool)
{
    if (gUnitFactory && gUnitFactory->CountTowersOfType(TOWER_GENERATOR_1) == 2)
        StartMissionSequence(yes_);
}

void SequenceActionCheckCommanderTrial::OnBegin(Sequence*, bool)
{
    StartMissionSequence(gGameSession && gGameSession->GetTrialMode() != 0 ? yes_ : no_);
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
        return 0;
    }
    const BattleSquad* squad = PlayerSquad();
    return squad && CountSquadUnitsOfKind(*squad, int(kind)) >= acceptStep_ ? 1 : 0;
}

int SequenceActionValidateTowerFromSetAlive::EvaluateCondition()
{
    const SinglePlayerMission* mission = CampaignMission();
    if (!mission)
        return 0;
    const char* set = towerSet_.c_str();
    const int setCount = towerSet_.IsEmpty() ? 0 : 1;
    return mission->CountObjectivesInSets(&set, setCount, alive_, int(count_), realTowersOnly_) ? 1 : 0;
}

int SequenceActionCheckUnitCount::EvaluateCondition()
{
    const BattleSquad* squad = PlayerSquad();
    return squad && uint32_t(squad->GetUnitCount()) >= count_ ? 1 : 0;
}

int SequenceActionNoMoreLocalDecoys::EvaluateCondition()
{
    return !gUnitFactory || gUnitFactory->CountActiveLocalDecoys() == 0 ? 1 : 0;
}
