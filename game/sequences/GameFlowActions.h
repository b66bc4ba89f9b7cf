#pragma once
// Game flow actions: the gameplay clocks paused and resumed, the game
// started and stopped, the fighting held, the game saved, the mission's
// time limit, scene switches, waits, and the level's end with its win or
// lost panel. Each acts as it begins (also while its sequence is skipped)
// and then lasts its Time unless said otherwise. Application thread only.
//
//   SequenceActionWait                   nothing
//   SequenceActionGameplayStart / Stop   one gameplay pause withdrawn / added
//                                        (the sequence system's pause counter)
//   SequenceActionStartGame / StopGame   the session's "GameActive"
//   SequenceActionSaveGame               a checkpoint save (GameFlowHost::SaveGame(2))
//   SequenceActionSetTimeLimit           "Limit": the mission's time limit (no mission: nothing)
//   SequenceActionSwitchScene            "Scene" (the main menu scene by default) at the next frame
//   SequenceActionWaitFixedTimePerUnit   lasts "TimePerUnit" s per unit of the squad as it began
//                                        (kept across a checkpoint)
//   SequenceActionPauseCombat            "EnableBattle" := not "Pause"
//   SequenceActionBlockCombat            "EnableBattle" false for its Time, true again at its end
//   SequenceActionShowWinPanel           the level won: medals, score and bonuses, results and
//                                        the next level into the profile, the level-end save, the
//                                        win panel; lasts until the panel closes and 0.4 s more,
//                                        then leaves for the menu ("SwitchToNextMission")
//   SequenceActionShowLostPanel          the level lost: the lost panel until it closes, then the
//                                        interruption menu
//   SequenceActionMarkCurrentMissionAchievementAsFailed
//                                        the current level's own achievement fails

#include "game/hud/WinLostPanel.h"
#include "game/sequences/GameFlowActionSchemas.h"

#include "core/base/Time.h"

#include <cstdint>

// What the level's end left in the profile (GameFlowHost::RecordLevelEnd).
struct LevelEndRecord {
    bool recorded = false;      // a profile took the results
    uint32_t previousBest = 0;  // the level's best score before this end (0: none stored)
    bool newRuthlessness = false;
    bool newEfficiency = false;
};

// What the flow actions ask of the game (the game application; tests their own).
class GameFlowHost {
public:
    virtual ~GameFlowHost() = default;
    // The finished level's medals evaluated and its results stored once
    // (a won mission also opens the next level); later calls answer the
    // same record.
    virtual LevelEndRecord RecordLevelEnd(bool won) = 0;
    // 0 erases the save, 1 a level-start save, 2 a checkpoint (refused while
    // an action forbids it).
    virtual bool SaveGame(int mode) = 0;
    // The analytics hook; the medal names may be null.
    virtual void LogAnalyticsEvent(const char* event, const char* ruthlessness, const char* efficiency) = 0;
    // The level left: the end line told, the menu's return page kept, the
    // mission and endless objects released.
    virtual void EndLevel(uint32_t menuReturnPage) = 0;
    // At the Game's next frame step.
    virtual void SwitchScene(const char* scene) = 0;
    // The interruption menu with the game paused (restart or leave).
    virtual void ShowInterruptionMenu() = 0;
};

void SetGameFlowHost(GameFlowHost* host);
GameFlowHost* GetGameFlowHost();

// The medal names the analytics hook gets: "NONE", "BRONZE", "SILVER", "GOLD".
const char* MedalName(uint32_t level);
// The summary of the session's level as the end panels show it: won, kind,
// level id and number, difficulty, multiplier; for a win also the three
// bonuses (each truncated) and the total (the session's final score).
MissionSummary SummarizeLevel(bool won);
// The page the main menu opens after a won level: 6 the campaign completed,
// 3 / 4 after the first / another endless arena, 5 a commander trial, 2 the
// campaign.
uint32_t MenuReturnPage(bool campaignCompleted, bool endless, uint32_t endlessNumber, bool trial);

class SequenceActionWait : public SequenceActionWaitSchema {};

class SequenceActionGameplayStart : public SequenceActionGameplayStartSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionGameplayStop : public SequenceActionGameplayStopSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionStartGame : public SequenceActionStartGameSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionStopGame : public SequenceActionStopGameSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSaveGame : public SequenceActionSaveGameSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSetTimeLimit : public SequenceActionSetTimeLimitSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSwitchScene : public SequenceActionSwitchSceneSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionWaitFixedTimePerUnit : public SequenceActionWaitFixedTimePerUnitSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    bool SaveState(OutputStream& stream, Time clockNow) const override;
    bool LoadState(InputStream& stream, Time clockNow) override;
    float GetDuration() const { return duration_; }

private:
    float duration_ = 0.0f;
};

class SequenceActionPauseCombat : public SequenceActionPauseCombatSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionBlockCombat : public SequenceActionBlockCombatSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
};

class SequenceActionShowWinPanel : public SequenceActionShowWinPanelSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
    bool IsCampaignCompleted() const { return campaignCompleted_; }
    bool IsPanelClosed() const { return panelClosed_; }

private:
    bool panelClosed_ = false;
    bool campaignCompleted_ = false;
    Time closeTime_;
};

class SequenceActionShowLostPanel : public SequenceActionShowLostPanelSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
};

class SequenceActionMarkCurrentMissionAchievementAsFailed
    : public SequenceActionMarkCurrentMissionAchievementAsFailedSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
