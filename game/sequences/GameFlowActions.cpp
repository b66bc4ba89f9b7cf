/*
 * Carries out the game flow actions. They read the global session, squad and profile, and change
 * the session, the sequence system's pause counter or the HUD, while saves, scene switches and
 * level-end records go through the host given to SetGameFlowHost. A missing session or host skips
 * the steps that need it. At a level's end the two panel actions finish the level, build a
 * MissionSummary, show it, and poll the HUD until the panel is gone; their OnEnd then hands over
 * to a menu.
 */
#include "game/sequences/GameFlowActions.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/hud/MainScreen.h"
#include "game/hud/ScreenFade.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/profile/MissionResults.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "core/base/GameConsole.h"
#include "core/files/Stream.h"
#include "sequences/SequenceSystem.h"

#include <cmath>

namespace {

// Not owned: nothing here deletes it. Users test it for null, so it has to be cleared through
// SetGameFlowHost(nullptr) before the host object dies.
GameFlowHost* gFlowHost = nullptr;

SinglePlayerMission* RunningMission()
{
    // The cast also gives null when the session has no mission or one of another class.
    return gGameSession ? dynamic_cast<SinglePlayerMission*>(gGameSession->GetMission()) : nullptr;
}

uint32_t CurrentChain()
{
    // A chain number at or past kChainCount reads as 0, so the win panel treats it as the
    // campaign's chain.
    const uint32_t chain = gGameSession ? gGameSession->GetCurrentLevelChain() : 0;
    return chain < iPhoneGamerProfile::kChainCount ? chain : 0;
}

// A panel's time: how long ago, on the HUD's engine clock.
float SecondsSince(Time then)
{
    return (MainScreen::EngineNow() - then).ToSeconds();
}

bool SummaryPanelShown()
{
    // No HUD counts as "not shown", which lets both panel actions finish instead of waiting for a
    // panel that can't close.
    const MainScreen* hud = MainScreen::GetCurrent();
    return hud && hud->IsSummaryPanelShown();
}

void ShowSummary(const MissionSummary& summary, bool hideHint)
{
    // Recorded ahead of the HUD check, so the event log has the line even with no screen to show
    // the panel.
    gBattleEventLog.Record("panel %s level=%s score=%u bonus=%u,%u,%u medals=%u,%u best=%u",
                           summary.won ? "win" : "lost", summary.levelId, summary.totalScore, summary.resourceBonus,
                           summary.squadBonus, summary.abilityBonus, summary.ruthlessness, summary.efficiency,
                           summary.best);
    MainScreen* hud = MainScreen::GetCurrent();
    if (!hud)
        return;
    hud->SetSummary(summary);
    hud->ShowSummaryPanel(true);
    if (hideHint)
        hud->ShowHint(false, false, false);
    hud->HideInterface(true, true, true, true, true);
}

}  // namespace

void SetGameFlowHost(GameFlowHost* host)
{
    gFlowHost = host;
}

GameFlowHost* GetGameFlowHost()
{
    return gFlowHost;
}

const char* MedalName(uint32_t level)
{
    static const char* const kNames[] = {"NONE", "BRONZE", "SILVER", "GOLD"};
    // Level 2 gives "SILVER"; 4 and above fall back to "NONE" rather than read past the table.
    return level < 4 ? kNames[level] : kNames[0];
}

// Only reads the session, so the caller must finish the level and have its medals evaluated first,
// and must call this before the level number moves on. A loss returns early: bonuses and medals
// keep their defaults and the total equals the base score.
MissionSummary SummarizeLevel(bool won)
{
    MissionSummary summary;
    summary.won = won;
    if (!gGameSession)
        return summary;
    GameSession& session = *gGameSession;
    if (session.HasMission()) {
        summary.kind = session.GetTrialMode() != 0 ? MissionSummary::KIND_TRIAL : MissionSummary::KIND_CAMPAIGN;
        summary.levelNumber = session.GetCurrentLevelNumber();
    } else {
        summary.kind = MissionSummary::KIND_ENDLESS;
        // Without a mission the wave counter serves as the level number, or 0 if the wave manager
        // is of another class.
        const auto* endless = dynamic_cast<const EndlessWaveManager*>(session.GetWaveManager());
        summary.levelNumber = endless ? endless->GetWaveCounter() : 0;
    }
    session.GetLevelId(summary.levelId, sizeof(summary.levelId));
    summary.difficulty = session.GetDifficulty();
    summary.scoreMultiplier = session.GetScoreMultiplier();
    summary.baseScore = uint32_t(session.GetScore());
    summary.totalScore = summary.baseScore;
    if (!won)
        return summary;
    const float resourceMultiplier = gDamageConfig ? gDamageConfig->GetResourceScoreMultiplier() : 1.0f;
    const float unitMultiplier = gDamageConfig ? gDamageConfig->GetUnitResourceScoreMultiplier() : 1.0f;
    const BattleSquad* squad = GetBattleSquad();
    // The casts drop the fraction: 333 resources at a multiplier of 0.5 make 166.5, stored as 166.
    // Without a damage config the multiplier is 1.
    summary.resourceBonus = uint32_t(float(session.GetResources()) * resourceMultiplier);
    summary.abilityBonus = uint32_t(session.GetUnusedAbilitiesValue());
    summary.squadBonus = squad ? uint32_t(float(squad->GetRemainingWorth()) * unitMultiplier) : 0;
    // The score the level settled as it finished: what the results store and the event log's end line tell.
    summary.totalScore = session.GetFinalScore();
    summary.ruthlessness = session.GetRuthlessnessMedal();
    summary.efficiency = session.GetEfficiencyMedal();
    return summary;
}

uint32_t MenuReturnPage(bool campaignCompleted, bool endless, uint32_t endlessNumber, bool trial)
{
    // The order of the tests sets the priority: a completed campaign outranks endless, and endless
    // outranks trial.
    if (campaignCompleted)
        return 6;
    if (endless)
        return endlessNumber == 1 ? 3 : 4;
    return trial ? 5 : 2;
}

// --- clocks and the game's switches ---------------------------------------------------------------------------

void SequenceActionGameplayStart::OnBegin(Sequence*, bool)
{
    gSequenceSystem.GetGameplayPauseCounter().Change(false);
}

void SequenceActionGameplayStop::OnBegin(Sequence*, bool)
{
    gSequenceSystem.GetGameplayPauseCounter().Change(true);
}

void SequenceActionStartGame::OnBegin(Sequence*, bool)
{
    if (gGameSession)
        gGameSession->SetGameActive(true);
}

void SequenceActionStopGame::OnBegin(Sequence*, bool)
{
    if (gGameSession)
        gGameSession->SetGameActive(false);
}

void SequenceActionSaveGame::OnBegin(Sequence*, bool)
{
    if (!gFlowHost || !gGameSession || !gGameSession->HasMission())
        return;
    // Only a level of the chain is saved.
    const uint32_t level = gGameSession->GetCurrentLevelNumber();
    // Level numbers start at 1: in a chain of 10 levels, 1 to 10 are saved while 0 and 11 are not.
    // Without a levels list the count is 0 and nothing is saved.
    const uint32_t levels = gLevelsList ? gLevelsList->GetLevelCount(gGameSession->GetCurrentLevelChain()) : 0;
    if (level == 0 || level > levels)
        return;
    gFlowHost->SaveGame(2);
}

void SequenceActionSetTimeLimit::OnBegin(Sequence*, bool)
{
    if (SinglePlayerMission* mission = RunningMission())
        mission->SetTimeLimit(limit_);
}

void SequenceActionSwitchScene::OnBegin(Sequence*, bool)
{
    if (gFlowHost && !scene_.IsEmpty())
        gFlowHost->SwitchScene(scene_.c_str());
}

void SequenceActionWaitFixedTimePerUnit::OnBegin(Sequence*, bool)
{
    const BattleSquad* squad = GetBattleSquad();
    // Fixed at the start: 6 units at 0.5 s each wait 3 s, even if units are lost meanwhile.
    // Without a squad the length is 0 and the first tick finishes.
    duration_ = squad ? float(squad->GetUnitCount()) * timePerUnit_ : 0.0f;
}

int SequenceActionWaitFixedTimePerUnit::OnTick(Sequence*, float elapsed, float, bool)
{
    return elapsed >= duration_ ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
}

bool SequenceActionWaitFixedTimePerUnit::SaveState(OutputStream& stream, Time clockNow) const
{
    // The base state goes first and the length after it; LoadState has to read them in the same
    // order.
    return SequenceAction::SaveState(stream, clockNow) && stream.Write(&duration_, sizeof(duration_));
}

bool SequenceActionWaitFixedTimePerUnit::LoadState(InputStream& stream, Time clockNow)
{
    // Read into a local, so that a rejected value leaves duration_ as it was. The finite check
    // matters for NaN, which passes a "less than 0" test and would then keep OnTick from ever
    // finishing.
    float duration = 0.0f;
    if (!SequenceAction::LoadState(stream, clockNow) || !stream.Read(&duration, sizeof(duration)))
        return false;
    // A length no squad could need is not a saved wait.
    if (!std::isfinite(duration) || duration < 0.0f)
        return false;
    duration_ = duration;
    return true;
}

void SequenceActionPauseCombat::OnBegin(Sequence*, bool)
{
    // Nothing is undone at this action's end; the setting holds until something else changes it.
    if (gGameSession)
        gGameSession->SetBattleEnabled(!pause_);
}

void SequenceActionBlockCombat::OnBegin(Sequence*, bool)
{
    if (gGameSession)
        gGameSession->SetBattleEnabled(false);
}

void SequenceActionBlockCombat::OnEnd(Sequence*, bool)
{
    // Sets the flag outright instead of restoring an earlier value, so a pause made by
    // SequenceActionPauseCombat is lifted too.
    if (gGameSession)
        gGameSession->SetBattleEnabled(true);
}

// --- the level's end -------------------------------------------------------------------------------------------

void SequenceActionShowWinPanel::OnBegin(Sequence*, bool)
{
    // Reset before the session check, so that a second run of the same action doesn't inherit the
    // last run's closed panel.
    panelClosed_ = false;
    campaignCompleted_ = false;
    closeTime_ = Time();
    if (!gGameSession)
        return;
    GameSession& session = *gGameSession;
    // Finishing comes first because it settles the final score that SummarizeLevel reads;
    // recording follows, since it evaluates the medals the summary copies.
    session.SetLevelFinished(true, 1);
    const LevelEndRecord results = gFlowHost ? gFlowHost->RecordLevelEnd(true) : LevelEndRecord();
    MissionSummary summary = SummarizeLevel(true);
    // previousBest is the score from before this win, so it still tells a first win after
    // recording. Winning level 6 for the first time gives unlockIndex 3; a replay with a stored
    // score, an odd level or a trial sets none.
    const bool trial = summary.kind == MissionSummary::KIND_TRIAL;
    // An even level won for the first time opens the item it stands for.
    if (session.HasMission() && !trial && results.recorded && summary.levelId[0] != '\0' &&
        summary.levelNumber % 2 == 0 && results.previousBest == 0)
        summary.unlockIndex = int32_t(summary.levelNumber / 2);
    summary.best = results.previousBest;
    summary.newRuthlessness = results.newRuthlessness;
    summary.newEfficiency = results.newEfficiency;
    ShowSummary(summary, true);
    if (!session.HasMission())
        return;
    // The campaign moves on to its next level, saved as that level's start;
    // past the chain's last level the save is erased.
    const uint32_t chain = CurrentChain();
    // Medal names go only with chain 0's event; other chains pass null for both.
    if (gFlowHost)
        gFlowHost->LogAnalyticsEvent(chain == 0 ? "LevelComplete" : "TrialsComplete",
                                     chain == 0 ? MedalName(summary.ruthlessness) : nullptr,
                                     chain == 0 ? MedalName(summary.efficiency) : nullptr);
    // Done after the summary is shown, so panel and log name the level just won. With 10 levels,
    // winning level 3 stores 4 and asks for a level-start save, while winning level 10 leaves the
    // number alone and erases the save.
    const uint32_t level = session.GetCurrentLevelNumber();
    const uint32_t levels = gLevelsList ? gLevelsList->GetLevelCount(chain) : 0;
    if (level < levels) {
        session.SetCurrentLevelNumber(level + 1);
        if (gFlowHost)
            gFlowHost->SaveGame(1);
    } else {
        if (gFlowHost)
            gFlowHost->SaveGame(0);
        campaignCompleted_ = !trial && chain == 0;
    }
}

int SequenceActionShowWinPanel::OnTick(Sequence*, float, float, bool)
{
    if (panelClosed_)
        return SecondsSince(closeTime_) > 0.4f ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
    // Stamped on every tick while the panel is open, so it ends up holding the moment the closing
    // was noticed. If that is 12.0 s, the action finishes on the first tick past 12.4 s. The fade
    // starts only once, as later ticks return above.
    closeTime_ = MainScreen::EngineNow();
    if (!SummaryPanelShown()) {
        panelClosed_ = true;
        // The menu follows in black; the campaign's end has its own pages.
        if (!campaignCompleted_)
            if (ScreenFade* fade = ScreenFade::Active())
                fade->FadeTo(HDRColor(0, 0, 0, 255, 0.0f), 0.3f, 32);
    }
    return SEQUENCEACTION_RUNNING;
}

void SequenceActionShowWinPanel::OnEnd(Sequence*, bool)
{
    // The page is worked out before EndLevel, which releases the mission and endless objects these
    // tests depend on.
    const bool endless = gGameSession && !gGameSession->HasMission() && gGameSession->GetWaveManager();
    const uint32_t page =
        MenuReturnPage(campaignCompleted_, endless, gGameSession ? gGameSession->GetCurrentEndlessNumber() : 0,
                       gGameSession && gGameSession->GetTrialMode() != 0);
    if (gFlowHost) {
        gFlowHost->EndLevel(switchToNextMission_ ? page : 0);
        if (switchToNextMission_)
            gFlowHost->SwitchScene(GetMainMenuSceneName());
    }
}

void SequenceActionShowLostPanel::OnBegin(Sequence*, bool)
{
    if (!gGameSession)
        return;
    GameSession& session = *gGameSession;
    // Failures are counted for chain 1 only, under the level number just lost.
    if (session.GetCurrentLevelChain() == 1 && gLevelsList)
        gLevelsList->AddLevelFailure(1, session.GetCurrentLevelNumber());
    session.SetLevelFinished(true, 0);
    // A lost campaign mission stores nothing; a lost arena stores its score.
    LevelEndRecord results;
    // RecordLevelEnd evaluates the medals itself; the other branch has to do so explicitly, and
    // its summary shows a best score of 0.
    if (gFlowHost && session.GetTrialMode() == 0 && !session.HasMission())
        results = gFlowHost->RecordLevelEnd(false);
    else
        session.EvaluateDistinctions();
    MissionSummary summary = SummarizeLevel(false);
    summary.best = results.previousBest;
    ShowSummary(summary, false);
}

int SequenceActionShowLostPanel::OnTick(Sequence*, float, float, bool)
{
    // No extra delay here, unlike the win panel: the first tick without the panel finishes the
    // action.
    return SummaryPanelShown() ? SEQUENCEACTION_RUNNING : SEQUENCEACTION_FINISHED;
}

void SequenceActionShowLostPanel::OnEnd(Sequence*, bool)
{
    if (gFlowHost)
        gFlowHost->ShowInterruptionMenu();
}

void SequenceActionMarkCurrentMissionAchievementAsFailed::OnBegin(Sequence*, bool)
{
    // Without a current profile nothing is marked.
    if (iPhoneGamerProfile* profile = GetCurrentProfile())
        profile->GetAchievements().MarkCurrentMissionAchievementAsFailed(true);
}
