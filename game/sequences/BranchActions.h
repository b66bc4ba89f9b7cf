#pragma once
// Branching checks: a mission looks at the game once, as the action begins,
// and starts one of two sequences (StartMissionSequence: "Win" and "Lost"
// end the mission, an empty name starts nothing), or sets an objective. Each
// then lasts its Time. Application thread only.
//
//   ValidateMoney             "Yes" while the player holds no more than "Money", else "No"
//   ValidateAbility           "Yes" when the session holds at least "Count" uses of the kind
//                             "Ability" (0-10), else "No" (also for a kind above 10)
//   ValidateLiveTowers        in a campaign mission: "No" with fewer than "Count" live
//                             objective towers, else "Yes"; elsewhere nothing
//   ValidateTwoGeneratorsLeft "Yes" when exactly two first-type generators are left
//   CheckCommanderTrial       "Yes" in a Commander Trial, else "No"
//   ObjectiveNoUnitLost       the mission is lost as soon as the squad loses a unit
//
// Conditional checks (SequenceActionConditionalSequence: "IfYes" when the
// condition holds, else "IfNo"):
//
//   ValidateUnitCountOfType   the squad holds at least "AcceptStep" units of "UnitType"
//   ValidateTowerFromSetAlive at least "Count" objective towers of the set "TowerSet" (every
//                             one for none) are alive ("Alive") or destroyed; "RealTowersOnly"
//                             counts the fighting tower types only
//   CheckUnitCount            the squad holds at least "Count" units
//   NoMoreLocalDecoys         no local decoy is active
//
// The first five forbid checkpoint saves and skipping while they are current.

#include "game/sequences/BranchActionSchemas.h"

class SequenceActionValidateMoney : public SequenceActionValidateMoneySchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionValidateAbility : public SequenceActionValidateAbilitySchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionValidateLiveTowers : public SequenceActionValidateLiveTowersSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionValidateTwoGeneratorsLeft : public SequenceActionValidateTwoGeneratorsLeftSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionCheckCommanderTrial : public SequenceActionCheckCommanderTrialSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionObjectiveNoUnitLost : public SequenceActionObjectiveNoUnitLostSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionValidateUnitCountOfType : public SequenceActionValidateUnitCountOfTypeSchema {
public:
    int EvaluateCondition() override;
};

class SequenceActionValidateTowerFromSetAlive : public SequenceActionValidateTowerFromSetAliveSchema {
public:
    int EvaluateCondition() override;
};

class SequenceActionCheckUnitCount : public SequenceActionCheckUnitCountSchema {
public:
    int EvaluateCondition() override;
};

class SequenceActionNoMoreLocalDecoys : public SequenceActionNoMoreLocalDecoysSchema {
public:
    int EvaluateCondition() override;
};
