/*
 * Carries out the interface, path and panel actions on the current main screen, the host's road
 * path and the game session. Each call looks these up afresh and skips what is absent, so no
 * pointer to them is kept between calls. The info and wave panel actions share one pattern:
 * OnBegin pushes a modal pause, fills the card and shows it, OnTick polls until the card is gone,
 * and OnEnd or OnAbort pops the pause. A flag in the action records whether a pause is owed, which
 * keeps pushes and pops paired.
 */
#include "game/sequences/PanelActions.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/hud/HQPanel.h"
#include "game/hud/InfoPanel.h"
#include "game/hud/MainScreen.h"
#include "game/path/VKTPathV2.h"
#include "game/sequences/EndlessActions.h"
#include "game/sequences/MissionActionHost.h"

#include "ui/UIPicture.h"

#include <string>

namespace {

constexpr int kTacticalMapMode = 2;
constexpr int kMarkerSoundChannel = 1;
constexpr size_t kLongestNodeName = 2047;

VKTPathV2* RoadPath()
{
    MissionActionHost* host = GetMissionActionHost();
    return host ? host->GetRoadPath() : nullptr;
}

// The screen hands out an HQPanelBase; the cast gives null for a panel of another class, and
// callers must allow for that.
HQPanel* CurrentHQPanel()
{
    MainScreen* screen = MainScreen::GetCurrent();
    return screen ? dynamic_cast<HQPanel*>(screen->GetHQPanel()) : nullptr;
}

int PanelTick()
{
    // Serves both cards, since the info panel action also opens through ShowWavePanel. A missing
    // screen counts as finished, otherwise the action would go on running with nothing left to
    // close.
    const MainScreen* screen = MainScreen::GetCurrent();
    return !screen || !screen->IsWavePanelShown() ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
}

}  // namespace

// --- interface and path ------------------------------------------------------------------------------------------

void SequenceActionShowInterface::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->ShowInterface(hq_, gameInfo_, ability_, menu_, upperBar_);
}

void SequenceActionHideInterface::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->HideInterface(hq_, gameInfo_, ability_, menu_, upperBar_);
}

void SequenceActionShowPath::OnBegin(Sequence*, bool)
{
    if (VKTPathV2* path = RoadPath())
        path->SetPathVisible(true);
}

void SequenceActionHidePath::OnBegin(Sequence*, bool)
{
    if (VKTPathV2* path = RoadPath())
        path->SetPathVisible(false);
}

// --- HQ panel ------------------------------------------------------------------------------------------------------

void SequenceActionOpenHQPanel::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->OpenHQPanel();
}

int SequenceActionOpenHQPanel::OnTick(Sequence*, float, float, bool)
{
    const MainScreen* screen = MainScreen::GetCurrent();
    // Closing is noticed by polling, so the action finishes at the first tick after the panel has
    // closed.
    return screen && screen->IsHQPanelOpen() ? SEQUENCEACTION_RUNNING : SEQUENCEACTION_FINISHED;
}

void SequenceActionOpenHQPanelWithBlockedCloseButton::OnBegin(Sequence*, bool)
{
    MainScreen* screen = MainScreen::GetCurrent();
    if (!screen)
        return;
    // The panel is fetched after it has been opened, and only then is its exit turned off. This
    // class has no OnTick of its own, so unlike OpenHQPanel it does not watch for the panel to
    // close.
    screen->OpenHQPanel();
    if (HQPanelBase* panel = screen->GetHQPanel())
        panel->SetExitButtonActive(false);
}

void SequenceActionCloseHQPanel::OnBegin(Sequence*, bool)
{
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->CloseHQPanel();
}

void SequenceActionActivateHQPanelExit::OnBegin(Sequence*, bool)
{
    MainScreen* screen = MainScreen::GetCurrent();
    HQPanelBase* panel = screen ? screen->GetHQPanel() : nullptr;
    if (!panel)
        return;
    // Turning the exit on needs only the base class, while the blink needs a real HQPanel. A panel
    // of another class therefore gets its exit back without the blink.
    panel->SetExitButtonActive(true);
    if (blink_)
        if (HQPanel* hq = CurrentHQPanel())
            hq->BlinkExitSlot();
}

// --- info and wave panels ----------------------------------------------------------------------------------------

void SequenceActionOpenInfoPanel::Preload(int, DynArray<NameString>&)
{
    if (icon_.IsEmpty())
        return;
    // A picture that loads the icon's texture and goes at once: the texture
    // is there before the card needs it.
    auto* picture = new UIPicture();
    picture->SetTexture(icon_.c_str());
    picture->Release();
}

void SequenceActionOpenInfoPanel::OnBegin(Sequence*, bool skipping)
{
    // Cleared before anything else, so that a begin that pushes nothing (skipping, no screen, or
    // UseBlur off) leaves OnEnd and OnAbort nothing to pop.
    paused_ = false;
    MainScreen* screen = MainScreen::GetCurrent();
    if (!skipping && screen) {
        if (useBlur_) {
            screen->PushModalPause(false, false);
            paused_ = true;
        }
        InfoPanel* panel = screen->GetInfoPanel();
        if (mission_) {
            // Played before the panel check, so the goal's sound is heard even if the screen has
            // no info panel.
            GetMissionSoundPort().PlayEntry("MissionGoal", kMarkerSoundChannel);
            if (panel)
                panel->ShowMissionGoal(langPath_.c_str());
        } else if (panel) {
            panel->ShowReport(unitName_.c_str(), towerName_.c_str(), abilityName_.c_str(), elseName_.c_str(),
                              langPath_.c_str(), debugText_.c_str(), icon_.c_str(), iconMapping_);
        }
        // Comes after the card is filled. It also makes IsWavePanelShown the condition that keeps
        // OnTick running.
        screen->ShowWavePanel(true);
    }
    // Stands outside the skipping test on purpose: a skipped sequence shows no card, but the
    // session must still learn the new objective.
    if (mission_ && gGameSession)
        gGameSession->SetMissionObjective(langPath_);
}

int SequenceActionOpenInfoPanel::OnTick(Sequence*, float, float, bool skipping)
{
    // A skip that arrives while the card is open hides it and finishes at once; the modal pause is
    // left to OnEnd.
    if (skipping) {
        if (MainScreen* screen = MainScreen::GetCurrent())
            screen->ShowWavePanel(false);
        return SEQUENCEACTION_FINISHED;
    }
    return PanelTick();
}

void SequenceActionOpenInfoPanel::OnEnd(Sequence*, bool)
{
    if (!paused_)
        return;
    // Cleared before the pop, so a further OnEnd or OnAbort cannot pop a pause that belongs to
    // somebody else.
    paused_ = false;
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->PopModalPause(false);
}

void SequenceActionOpenInfoPanel::OnAbort(Sequence*)
{
    if (!paused_)
        return;
    paused_ = false;
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->PopModalPause(true);
}

void SequenceActionOpenWavePanel::OnBegin(Sequence*, bool)
{
    // The skipping argument is not looked at, in keeping with IsSkippable returning false.
    pushed_ = false;
    MainScreen* screen = MainScreen::GetCurrent();
    if (!screen)
        return;
    if (useBlur_) {
        screen->PushModalPause(false, false);
        pushed_ = true;
    }
    // The card shows the running wave's status: its number, the towers it
    // spawned and the time the wave has. Without an endless wave manager (a
    // campaign level) it keeps what it showed last.
    const EndlessWaveManager* manager = GetEndlessWaveManager();
    if (InfoPanel* panel = screen->GetInfoPanel(); panel && manager && gGameSession)
        panel->ShowWaveInfo(manager->GetWaveCounter(), manager->GetSpawnedCount(), gGameSession->GetLevelTimeLeft(),
                            true);
    // Shown even when nothing could be filled in, because the action's length hangs on the card
    // being visible.
    screen->ShowWavePanel(true);
}

int SequenceActionOpenWavePanel::OnTick(Sequence*, float, float, bool)
{
    return PanelTick();
}

void SequenceActionOpenWavePanel::OnEnd(Sequence*, bool)
{
    if (!pushed_)
        return;
    pushed_ = false;
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->PopModalPause(false);
}

void SequenceActionOpenWavePanel::OnAbort(Sequence*)
{
    if (!pushed_)
        return;
    // Same rule as in OnEnd: one push is answered by one pop, whichever of the two comes first.
    pushed_ = false;
    if (MainScreen* screen = MainScreen::GetCurrent())
        screen->PopModalPause(true);
}

// --- markers and visuals of the world ------------------------------------------------------------------------------

void SequenceActionShowCheckpointDescriptions::OnBegin(Sequence*, bool)
{
    if (gGameSession)
        gGameSession->SetCheckpointDescriptionsVisible(show_);
}

void SequenceActionShowTowerDropVisuals::OnBegin(Sequence*, bool)
{
    // Hiding is silent, and so is showing in any camera mode but the tactical map's.
    if (show_ && MissionCameraMode() == kTacticalMapMode)
        GetMissionSoundPort().PlayEntry("TacticalMarker", kMarkerSoundChannel);
    if (gGameSession)
        gGameSession->SetDropVisualsVisible(show_);
}

// Collects characters into a run and stores it at each separator. For "A1, B2" the comma stores
// "A1", the blank meets an empty run and stores nothing, and the end stores "B2". Null or empty
// text gives an empty list; a line break is not a separator and stays in the name.
DynArray<NameString> SplitEtaNodeNames(const char* text)
{
    DynArray<NameString> names;
    std::string run;
    auto flush = [&] {
        // The excess is dropped, not carried into a next name: a run of 3000 characters yields one
        // name of 2047.
        if (!run.empty())
            names.Add(NameString(run.substr(0, kLongestNodeName).c_str()));
        run.clear();
    };
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == ',')
            flush();
        else
            run += *c;
    }
    // The last name has no separator behind it, so without this call it would be lost.
    flush();
    return names;
}

void SequenceActionShowEta::OnBegin(Sequence*, bool)
{
    DynArray<NameString> nodes;
    // Hiding hands the session an empty list, whatever NodeNames holds.
    if (show_ && !nodeNames_.IsEmpty())
        nodes = SplitEtaNodeNames(nodeNames_.c_str());
    if (gGameSession)
        gGameSession->SetETAMarkers(show_, nodes);
    // Follows the session's update; in other camera modes only the session's state changes here.
    if (MissionCameraMode() == kTacticalMapMode)
        if (VKTPathV2* path = RoadPath())
            path->UpdateEtaMarkers();
}
