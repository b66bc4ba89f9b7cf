/*
 * Builds the in-game HUD as one layered screen, steers what it shows, routes taps and holds the
 * game clocks while a modal pane is up. Visibility works by votes: a requester passes its own byte
 * (from own_, interface_ or a caller's block) to an element's RequestVisible, and the queries here
 * count an element as shown when its hide count is zero. Presses enter through OnTouchDown,
 * releases through HandleTouch and taps on the world through OnWorldTap; they share
 * placementState_, the two selections and modalCount_. SetMode decides which columns belong to the
 * current view, and Update carries the timed work forward once per step. Pushes and pops of the
 * modal pause have to balance, since the clocks resume with the last pop.
 */
#include "game/hud/MainScreen.h"

#include "game/hud/AbilityButtons.h"
#include "game/hud/HQPanelBase.h"
#include "game/hud/HUDButtons.h"
#include "game/hud/HUDTextBoxes.h"
#include "game/hud/HealthBars.h"
#include "game/hud/InWorldMarkers.h"
#include "game/hud/InfoPanel.h"
#include "game/hud/ScoreBar.h"
#include "game/hud/ScreenFade.h"
#include "game/hud/TargeterOverlay.h"
#include "game/hud/TriggerTextBox.h"
#include "game/hud/WinLostPanel.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/UnitsConfig.h"

#include "Engine/composition/CameraServices.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "render/effects/Postprocess.h"
#include "scene/camera/GameCameraController.h"
#include "sequences/SequenceSystem.h"
#include "ui/UIPicture.h"
#include "ui/UITemplateView.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

namespace {

MainScreen::HQPanelCreator gHQPanelCreator = nullptr;

Time EngineClock()
{
    return gEngineTimer.GetTime();
}

// Holds a callable function at all times: it starts as EngineClock, and SetEngineClock puts
// EngineClock back when given null, so the callers here need no test.
MainScreen::EngineClockSource gEngineClock = EngineClock;

// The newest main screen; cleared when it is released.
SafePointer<UIElement> gCurrentScreen;

const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The plain fade of the marker layers (0.3 s; immediate: at once).
void FadeLayer(UIElement* layer, bool in, bool immediate)
{
    if (!layer)
        return;
    // A fade still under way from an earlier call is dropped first; otherwise a quick switch in
    // and out would leave both fades working on the same layer.
    layer->RemoveAllActions();
    const float t = immediate ? 0.0f : 0.3f;
    if (in)
        layer->ShowAndBlendIn(t, UIACTIONFLAG_HALFSINE);
    else
        layer->BlendOutAndHide(t, UIACTIONFLAG_INVHALFSINE);
}

// Stops or resumes the four game clocks together, so that plain and smoothed time stay in step.
// The engine timer is left running, which is why pushTime_ and the system-time fades of the blur
// can still measure time during a pause. Nothing is counted here; nesting is the job of
// modalCount_.
void PauseGameClocks(bool pause)
{
    gGame.GetGameTimer().Pause(pause);
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

uint32_t FrameCounter()
{
    return gGame.GetGameTimer().GetFrameCounter();
}

}  // namespace

// The creator is read once, while a screen is being built, so it has to be set before the
// MainScreen is constructed. A screen that exists already keeps the panel it has.
void MainScreen::SetHQPanelCreator(HQPanelCreator creator)
{
    gHQPanelCreator = creator;
}

MainScreen* MainScreen::GetCurrent()
{
    // The cast holds because the constructor is the one place that sets this pointer, and it
    // stores a MainScreen. The result is null when there is no screen.
    return static_cast<MainScreen*>(gCurrentScreen.Get());
}

// Passing null goes back to the engine's own timer. A replaced clock also drives the half-second
// wait in Update, because pushTime_ and the later reading both come from it.
void MainScreen::SetEngineClock(EngineClockSource clock)
{
    gEngineClock = clock ? clock : EngineClock;
}

Time MainScreen::EngineNow()
{
    return gEngineClock();
}

MainScreen::MainScreen(MainScreenHost* host, float width, float height) : host_(host), width_(width), height_(height)
{
    SetName("MainScreen");
    gCurrentScreen.Set(this);
    // The layout size and the HUD metrics are in place before Build constructs the first child, so
    // a child that reads them in its constructor gets this screen's values.
    UIScreen::SetLayoutSize(width, height);
    HUDMetrics::SetForLayout(height);
    Build(width, height);
}

// The order of the AddChild calls is the stacking order: a later child lies in front of an earlier
// one. The blur therefore comes after the health bars and hacker markers, which it covers, and
// before the buttons and panels, which stay sharp. Moving a block here changes what covers what.
void MainScreen::Build(float width, float height)
{
    healthBarsA_ = new HealthBarLayer();
    AddChild(healthBarsA_);
    healthBarsB_ = new HealthBarLayer();
    AddChild(healthBarsB_);
    hackerLayer_ = new HackerMarkerLayer();
    AddChild(hackerLayer_);

    blur_ = new UIBlur();
    blur_->SetName("ModalBlur");
    blur_->SetBlurParams(2.0f, 1);
    blur_->SetSize(width, height);
    blur_->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTTOP);
    // White with zero alpha makes the blur invisible at first. PushModalPause fades the alpha to 1
    // and PopModalPause brings it back to this value.
    blur_->SetLinearColor(Vector(1.0f, 1.0f, 1.0f, 0.0f));
    blur_->Hide();
    AddChild(blur_);

    // The vignette darkens the screen's edges; drawn with the orthographic
    // projection, OnProjectionUpdated stretches it over the screen.
    vignette_ = new UITemplateView();
    vignette_->SetName("Vignette");
    vignette_->SetTemplate(kVignetteTemplate, "Default");
    vignette_->Restart();
    vignette_->SetPosition(width * 0.5f, height * 0.5f);
    vignette_->RaiseFlag(UIFLAG_INTERNAL_ORTHOPROJECTION);
    AddChild(vignette_);

    targeter_ = new TargeterOverlay(*this);
    targeter_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    AddChild(targeter_);
    // The screen's own vote starts at hide, as it does for the columns and panels below, so
    // nothing flashes up before SetMode or a show call votes it in.
    targeter_->RequestVisible(false, own_.targeter, true);

    etaLayer_ = new EtaMarkerLayer(*this);
    AddChild(etaLayer_);

    abilities_ = new AbilityButtonColumn();
    abilities_->SetWindowAlignment(UIWINDOWALIGNMENT_LEFT);
    AddChild(abilities_);
    abilities_->RequestVisible(false, own_.abilities, true);

    tacticalItems_ = new TacticalItemColumn();
    tacticalItems_->SetWindowAlignment(UIWINDOWALIGNMENT_LEFT);
    AddChild(tacticalItems_);
    tacticalItems_->RequestVisible(false, own_.tacticalItems, true);

    sideButtons_ = new SideButtonColumn(width);
    sideButtons_->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHT);
    AddChild(sideButtons_);
    sideButtons_->RequestVisible(false, own_.sideButtons, true);

    hint_ = new HintBox(width, height);
    AddChild(hint_);
    hint_->RequestVisible(false, own_.hint, true);

    // A common parent for the texts of ShowFloatingText, so that a modal pause can hide them all
    // with a single vote.
    floatingText_ = new HUDElement();
    floatingText_->SetName("FloatingTextLayer");
    floatingText_->RaiseFlag(UIFLAG_TRANSPARENT);
    AddChild(floatingText_);

    // The HQ panel's place; the screen and all it holds animate on the
    // system clock from here on, so the HUD moves while the game is paused.
    if (gHQPanelCreator)
        hqPanel_ = gHQPanelCreator(*this);
    // The panel is optional. With no creator set there is none, so code that touches hqPanel_
    // tests it first, and SetInterface, SaveState and LoadState have a separate path for its
    // absence.
    if (hqPanel_) {
        hqPanel_->SetWindowAlignment(UIWINDOWALIGNMENT_TOP);
        AddChild(hqPanel_);
        hqPanel_->RequestVisible(false, own_.hq, true);
    }
    SetDefaultActionFlags(UIACTIONFLAG_SYSTEMTIME, true);

    infoPanel_ = new InfoPanel(*this, width, height);
    AddChild(infoPanel_);
    infoPanel_->RequestVisible(false, own_.info, true);

    winLost_ = new WinLostPanel(*this, width, height);
    AddChild(winLost_);
    winLost_->RequestVisible(false, own_.winLost, true);

    placeholder_ = new HUDPlaceholder();
    AddChild(placeholder_);

    scoreBar_ = new ScoreBar(width);
    scoreBar_->SetWindowAlignment(UIWINDOWALIGNMENT_TOP);
    AddChild(scoreBar_);

    screenText_ = new ScreenTextBox(width, height);
    screenText_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTSBEFORE);
    AddChild(screenText_);
    screenText_->RequestVisible(false, own_.screenText, true);

    speech_ = new SpeechBox(width, height);
    AddChild(speech_);
    speech_->RequestVisible(false, own_.speech, true);

    speedUp_ = new SpeedUpButton(width, height);
    AddChild(speedUp_);

    for (int i = 0; i < kIntroBoxCount; ++i) {
        UITextBox* box = new UITextBox("", "aerial.ttf", 20);
        box->SetName("IntroText");
        box->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
        box->SetLinearColor(kWhite);
        // Centred lines are drawn around the box's position.
        box->SetSize(800.0f, 75.0f);
        box->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
        box->SetLineSpacingScale(1.5f);
        // Box 0 sits 75 above the middle, box 1 on it, and each later box 75 further down. With a
        // height of 768 the first three are centred at 309, 384 and 459.
        box->SetPosition(width * 0.5f, height * 0.5f + float(i - 1) * 75.0f);
        box->Hide();
        AddChild(box);
        intro_[i] = box;
    }
}

void MainScreen::OnRelease()
{
    // The children are cut already (the trigger text box gave its clocks
    // back): only the clocks of a pause still held are left to resume.
    triggerText_ = nullptr;
    if (modalCount_ > 0) {
        // The count is cleared by hand instead of through PopModalPause, which would reach for
        // blur_, targeter_ and other children that are cut by now.
        modalCount_ = 0;
        PauseGameClocks(false);
    }
    UIScreen::SetLayoutSize(0.0f, 0.0f);
    UIScreen::OnRelease();
}

void MainScreen::OnProjectionUpdated(const UIProjection& projection, uint32_t, uint32_t)
{
    // A scale of zero is taken as 1, which keeps the divisions below defined. Dividing by the
    // aspect scale cancels it for these two elements: with ax at 0.5 the blur is scaled by 2 in x
    // and the vignette by 194.
    const float ax = projection.aspectScaleX != 0.0f ? projection.aspectScaleX : 1.0f;
    const float ay = projection.aspectScaleY != 0.0f ? projection.aspectScaleY : 1.0f;
    blur_->SetScale(1.0f / ax, 1.0f / ay, 1.0f);
    vignette_->SetScale(97.0f / ax, 65.0f / ay, 1.0f);
}

// --- per step ------------------------------------------------------------------------------------------------------

void MainScreen::Update()
{
    if (overlay_)
        overlay_->Update();
    winLost_->Update();
    abilities_->UpdateAll();
    healthBarsA_->Update();
    healthBarsB_->Update();
    hackerLayer_->Sync(*this);
    SyncCountdowns();
    const bool active = gGameSession && gGameSession->IsGameActive();
    const bool canMove = host_ && host_->CanSquadMove();
    // An objective counts as present only while a session exists, its text is not empty and the
    // level is unfinished. The test of gGameSession comes first because the two calls after it go
    // through the pointer.
    const bool objective =
        gGameSession && !gGameSession->GetMissionObjective().IsEmpty() && !gGameSession->IsLevelFinished();
    speedUp_->Update(gSequenceSystem.IsSkippable(), active && canMove && mode_ == 1, objective);
    if (hqPanel_)
        hqPanel_->Update();
    placeholder_->Update();
    scoreBar_->Update();
    // The box reports true from its Update when it is done. It is closed here and not by itself,
    // so that triggerText_ is cleared in the same step.
    if (triggerText_ && triggerText_->Update())
        CloseTriggerText();
    // The wait before covering the world has two parts: a push in frame 100 allows it from frame
    // 102 on, and more than 0.5 s must have passed, which outlasts the blur's 0.2 s fade-in. With
    // effectOn_ the world stays drawn, because the blur then takes a new picture every frame.
    const uint32_t frame = FrameCounter();
    // The world stops being drawn only under a pane that shows its blurred picture.
    if (modalCount_ != 0 && !effectOn_ && pushFrame_ + 1 < frame && (gEngineClock() - pushTime_).ToSeconds() > 0.5f &&
        UIBlur::ShowsBlurredScreen())
        SetSceneCovered(true);
    // After the application came back the blurred frame is captured anew.
    if (frame <= refreshFrame_)
        gPostprocess.SetParameter(kModalBlurParameter);
}

// --- layout --------------------------------------------------------------------------------------------------------

void MainScreen::FadeMarkerLayers(bool layerA, bool layerB, bool hacker, bool immediate)
{
    FadeLayer(healthBarsA_, layerA, immediate);
    FadeLayer(healthBarsB_, layerB, immediate);
    FadeLayer(hackerLayer_, hacker, immediate);
}

// Mode 1 is the battle with the ability column; modes 2 and 3 show the targeter, and 3 adds the
// tactical items. A mode outside 1 to 3 clears the HUD for the menus. Asking for the current mode
// does nothing, so a caller cannot use it to refresh the votes.
void MainScreen::SetMode(int mode, bool immediate)
{
    if (mode == mode_)
        return;
    if (GameCameraController* camera = GetGameCameraController())
        camera->ResetCameraShakeEffect();
    if (hqPanel_)
        hqPanel_->RequestVisible(false, own_.hq, true);
    mode_ = mode;
    if (mode >= 1 && mode <= 3) {
        const bool battle = mode == 1;
        abilities_->RequestVisible(battle, own_.abilities, immediate);
        abilities_->SetAllStates(battle ? 0 : 4, immediate);
        tacticalItems_->RequestVisible(mode == 3, own_.tacticalItems, immediate);
        sideButtons_->RequestVisible(true, own_.sideButtons, immediate);
        // Layer B of the health bars stays in all three modes, while layer A and the hacker
        // markers belong to the battle. These layers take their 0.3 s fade even when the rest of
        // the change is immediate.
        FadeMarkerLayers(battle, true, battle, false);
        targeter_->RequestVisible(!battle, own_.targeter, immediate);
        // OnWorldTap looks at placementState_ and not at the mode, so a placement begun in battle
        // has to be dropped here. Left standing, the first tap on the world after the return would
        // place the old choice.
        if (!battle) {
            selectedAbility_ = kNoAbility;
            selectedTacticalItem_ = kNoTacticalItem;
            placementState_ = 0;
        }
        speedUp_->RequestVisible(true, own_.speedUp, immediate);
        scoreBar_->RequestVisible(true, own_.scoreBar, immediate);
        return;
    }
    HideHUDForMenus();
}

// This can only hide the targeter. Showing it again is left to SetMode, CloseHQPanel and
// PopModalPause, which know the rest of the state.
void MainScreen::OnCameraModeChanged(int mode)
{
    if (mode != 2 && mode != 3)
        targeter_->RequestVisible(false, own_.targeter, false);
}

HUDElement* MainScreen::GetHUDSetMember(int index) const
{
    switch (index) {
    case HUDSET_TARGETER: return targeter_;
    case HUDSET_ABILITIES: return abilities_;
    case HUDSET_SIDE_BUTTONS: return sideButtons_;
    case HUDSET_HINT: return hint_;
    case HUDSET_SPEECH: return speech_;
    case HUDSET_SCREEN_TEXT: return screenText_;
    case HUDSET_SCORE_BAR: return scoreBar_;
    case HUDSET_SPEED_UP: return speedUp_;
    case HUDSET_INFO_PANEL: return infoPanel_;
    case HUDSET_HQ: return hqPanel_;
    case HUDSET_ETA: return etaLayer_;
    default: return nullptr;  // the win/lost panel (it steps the rest back itself), or no member
    }
}

// Returns false for an index out of range and for nothing else. A member that is absent still
// counts as success, because the wish is written into the caller's block at the member's index.
// The block must outlive the vote: that byte is what tells a later call how this requester voted
// last.
bool MainScreen::VoteHUDSetMember(int index, bool visible, HUDRequesterBlock& block, bool immediate)
{
    if (index < 0 || index >= HUDSET_COUNT) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "MainScreen: no HUD member %d to show or hide (0-%d)", index,
                             HUDSET_COUNT - 1);
        return false;
    }
    if (HUDElement* member = GetHUDSetMember(index)) {
        member->RequestVisible(visible, block.bytes[index], immediate);
        return true;
    }
    // A member the screen does not have keeps the caller's vote.
    block.bytes[index] = visible ? 1 : 0;
    return true;
}

void MainScreen::SetHUDVisible(bool visible, HUDRequesterBlock& block, bool immediate)
{
    for (int i = 0; i < HUDSET_COUNT; ++i)
        VoteHUDSetMember(i, visible, block, immediate);
    // The intro boxes are no voting members. They are switched directly, so the last call decides,
    // whereas a member can stay hidden after this because of another requester's vote.
    for (UITextBox* box : intro_) {
        if (visible)
            box->Show();
        else
            box->Hide();
    }
}

// Sets each member by its own mask entry, where any value but zero means show. Unlike
// SetHUDVisible it leaves the intro boxes alone.
void MainScreen::ApplyHUDVisibility(const uint8_t (&mask)[HUDSET_COUNT], HUDRequesterBlock& block, bool immediate)
{
    for (int i = 0; i < HUDSET_COUNT; ++i)
        VoteHUDSetMember(i, mask[i] != 0, block, immediate);
}

// Withdraws the screen's own votes and leaves those in interface_ as they are. SetMode votes with
// the same own_ bytes, so entering a mode from 1 to 3 brings back what belongs to it without
// undoing what a script has hidden.
void MainScreen::HideHUDForMenus()
{
    abilities_->RequestVisible(false, own_.abilities, true);
    tacticalItems_->RequestVisible(false, own_.tacticalItems, true);
    sideButtons_->RequestVisible(false, own_.sideButtons, true);
    targeter_->RequestVisible(false, own_.targeter, true);
    speedUp_->RequestVisible(false, own_.speedUp, true);
    scoreBar_->RequestVisible(false, own_.scoreBar, true);
    speech_->RequestVisible(false, own_.speech, true);
    hint_->RequestVisible(false, own_.hint, true);
    screenText_->RequestVisible(false, own_.screenText, true);
    FadeMarkerLayers(false, false, false, true);
    placeholder_->Hide();
    infoPanel_->RequestVisible(false, own_.info, true);
    if (ScreenFade* fade = ScreenFade::Active())
        fade->Reset();
}

// The order matters. CloseHQPanel reads mode_ and votes several elements back in, so it runs
// before the hiding votes and before mode_ is cleared. SetInterface then lifts whatever the last
// level hid through interface_. With mode_ at 0 the next SetMode to a playing mode is not taken
// for a repeat and sets up its columns in full.
void MainScreen::ResetForLevel()
{
    // A panel left open by the last level lets go of what it hid.
    CloseHQPanel();
    if (hqPanel_)
        hqPanel_->Reset();
    SetInterface(true, true, true, true, true);
    abilities_->RequestVisible(false, own_.abilities, true);
    tacticalItems_->RequestVisible(false, own_.tacticalItems, true);
    for (int i = 0; i < AbilityButtonColumn::kButtonCount; ++i) {
        AbilityButton* button = abilities_->GetButton(i);
        button->SetState(0, true, true);
        button->SetShownFlag(true);
    }
    sideButtons_->RequestVisible(false, own_.sideButtons, true);
    sideButtons_->FlashAll();
    FadeMarkerLayers(false, false, false, true);
    targeter_->RequestVisible(false, own_.targeter, true);
    targeter_->Clear();
    // The anchors are forgotten together with the targeter's contents, so SyncCountdowns starts
    // the level with no labels to follow.
    countdownAnchors_.clear();
    speedUp_->RequestVisible(false, own_.speedUp, true);
    placeholder_->Hide();
    scoreBar_->Reset();
    scoreBar_->RequestVisible(false, own_.scoreBar, true);
    infoPanel_->RequestVisible(false, own_.info, true);
    winLost_->RequestVisible(false, own_.winLost, true);
    speech_->RequestVisible(false, own_.speech, true);
    hint_->RequestVisible(false, own_.hint, true);
    screenText_->RequestVisible(false, own_.screenText, true);
    if (ScreenFade* fade = ScreenFade::Active())
        fade->Reset();
    speedUp_->HideLevelButtons();
    // The hint has two requesters. This one, lowered while the HQ panel is open, goes back to
    // show, so own_.hint alone decides on this screen's side whether the hint appears.
    hint_->RequestVisible(true, own_.hint2, true);
    placementState_ = 0;
    selectedAbility_ = kNoAbility;
    selectedTacticalItem_ = kNoTacticalItem;
    mode_ = 0;
    levelEnded_ = false;
}

// Runs once per level; ResetForLevel arms it again. CloseHQPanel goes before HideInterface: the
// first votes columns in through own_, the second votes them out through interface_, and the hide
// vote prevails. The score bar is left up.
void MainScreen::OnLevelEnded()
{
    if (levelEnded_)
        return;
    CancelAbilityPlacement();
    selectedAbility_ = kNoAbility;
    selectedTacticalItem_ = kNoTacticalItem;
    // A fast-forward still held is ended here. With fastForwardTap_ at 0, the finger's later lift
    // no longer matches in HandleTouch, so the hold is not released a second time.
    if (fastForwardTap_ != 0) {
        fastForwardTap_ = 0;
        if (host_)
            host_->SetFastForward(0, kFastForwardBit);
    }
    CloseHQPanel();
    HideInterface(true, false, true, true, false);
    levelEnded_ = true;
}

// --- taps ----------------------------------------------------------------------------------------------------------

bool MainScreen::HandleTouch(int64_t elementId, uint32_t tapId, bool dragging, uint32_t /*extra*/)
{
    // The tests below run in order of priority, and the first that claims the tap ends the search.
    // Panes that cover the HUD come before the buttons beneath them, so moving a block changes
    // which control wins where two overlap. True means the tap was used; false leaves it to the
    // caller.
    if (overlay_ && overlay_->TakesTouches())
        return overlay_->OnTouchEnd(elementId, tapId, !dragging);
    // 1. The held fast-forward button's finger lifts (wherever it is).
    if (fastForwardTap_ != 0 && tapId == fastForwardTap_) {
        fastForwardTap_ = 0;
        if (host_)
            host_->SetFastForward(0, kFastForwardBit);
        speedUp_->GetFastForwardButton()->FadeBack();
        return true;
    }
    // The finders take unsigned ids, so a negative id such as the back request's -1 becomes 0,
    // while 57 stays 57. The signed value is kept for the panels and for the back test further
    // down.
    const uint32_t element = elementId > 0 ? uint32_t(elementId) : 0;
    // The level's end card takes every tap while shown; one on the finished card closes it.
    if (IsSummaryPanelShown()) {
        if (winLost_->OnTap(elementId)) {
            PlayHUDSound("MainScreenButtonPressed");
            ShowSummaryPanel(false);
        }
        return true;
    }
    // 2. The speed-up group's objective and menu buttons act on release.
    if (HUDIconButton* button = speedUp_->FindButton(element)) {
        // FadeBack undoes the pressed look that OnTouchDown gave these two. The group's other
        // buttons, fast-forward and skip, have acted on the press already and fall through to the
        // tests below.
        if (button->GetRole() == SpeedUpButton::kObjective || button->GetRole() == SpeedUpButton::kMenu) {
            button->FadeBack();
            PlayHUDSound("MainScreenButtonPressed");
            if (overlay_ && button->GetRole() == SpeedUpButton::kMenu)
                overlay_->OnMenuButton();
            return true;
        }
    }
    // 6. The speech box waits for its continue tap.
    if (IsSpeechBoxShown() && speech_->IsContinueTap(element)) {
        PlayHUDSound("MainScreenButtonPressed");
        HideSpeechBox();
        return true;
    }
    // 7. The info panel's card closes with a tap on it.
    if (IsWavePanelShown() && infoPanel_->IsCloseTap(elementId)) {
        PlayHUDSound("MainScreenButtonPressed");
        ShowWavePanel(false);
        return true;
    }
    // 8. The screen text goes with a tap on it.
    if (IsScreenTextShown() && screenText_->IsTapped(element)) {
        ShowScreenText(false);
        return true;
    }
    // 10. The HQ panel takes every tap while open.
    if (IsHQPanelOpen()) {
        hqPanel_->OnTap(elementId);
        return true;
    }
    // 11. The back request opens the in-game menu (when the menus exist).
    if (elementId == -1) {
        // Without menus, or once the level has ended, the back request is refused, so the caller
        // can deal with it. It is tested before the dragging flag, since it comes from no finger.
        if (!overlay_ || levelEnded_)
            return false;
        overlay_->OnMenuButton();
        return true;
    }
    // The panes above react even when the finger has dragged. From here on a drag is no tap, so
    // moving the view with a finger that starts on a button does not trigger it.
    if (dragging)
        return false;
    // 13. The trigger text box closes on a tap on its panel.
    if (triggerText_ && triggerText_->OnTouch(element)) {
        CloseTriggerText();
        return true;
    }
    // Once the level has ended the player's orders are over.
    if (levelEnded_)
        return false;
    // 14. The side buttons.
    if (own_.sideButtons == 1 && sideButtons_->GetHideCount() == 0) {
        if (HUDIconButton* button = sideButtons_->FindButton(element)) {
            if (button->GetRole() == SideButtonColumn::kTactical) {
                CancelAbilityPlacement();
                sideButtons_->Blink(SideButtonColumn::kTactical, 0.3f, true);
                // The host answers with the mode that results, and the sound follows from it: 2 or
                // 3 counts as entering, anything else as leaving. Without a host the mode stays as
                // it is and the sound reflects that.
                const int mode = host_ ? host_->ToggleTacticalView() : mode_;
                PlayHUDSound(mode == 2 || mode == 3 ? "TacticalEntrance" : "TacticalExit");
                return true;
            }
            if (button->GetRole() == SideButtonColumn::kHQ) {
                if (HUDIconButton* hq = sideButtons_->GetButton(SideButtonColumn::kHQ))
                    hq->SetPressed(true);
                sideButtons_->Blink(SideButtonColumn::kHQ, 0.3f, true);
                OpenHQPanel();
                PlayHUDSound("MainScreenButtonPressed");
                return true;
            }
        }
    }
    // 15. The columns of the mode.
    if (mode_ == 3)
        return OnTacticalItemTap(element);
    // Mode 2 has no column to tap, so its taps go back unused.
    if (mode_ == 1)
        return OnAbilityButtonTap(element);
    return false;
}

bool MainScreen::OnTouchDown(uint32_t elementId, uint32_t tapId, bool /*dragging*/)
{
    if (overlay_ && overlay_->TakesTouches())
        return overlay_->OnTouchDown(elementId, tapId);
    if (HUDIconButton* button = speedUp_->FindButton(elementId)) {
        if (button->GetRole() == SpeedUpButton::kFastForward) {
            // The first finger owns the button until it lifts, and HandleTouch recognises it by
            // this tapId. A second finger on the button is claimed but changes nothing, so its
            // lift does not end the hold.
            if (button->IsVisible() && fastForwardTap_ == 0) {
                fastForwardTap_ = tapId;
                if (host_)
                    host_->SetFastForward(1, kFastForwardBit);
                button->PressLook();
            }
            return true;
        }
        if (button->GetRole() == SpeedUpButton::kSkip) {
            if (button->IsVisible()) {
                PlayHUDSound("MainScreenButtonPressed");
                gSequenceSystem.Skip();
            }
            return true;
        }
        button->PressLook();
        return true;
    }
    if (IsHQPanelOpen()) {
        hqPanel_->OnTouchDown(elementId, tapId);
        return true;
    }
    if (levelEnded_)
        return false;
    // The press is only claimed here. The button's action waits for the release in HandleTouch, so
    // a finger that starts on a button can still drag away without effect.
    if (AbilityButton* button = abilities_->FindButton(elementId))
        return button->GetKind() < AbilityButton::kNoKind;
    if (HUDIconButton* button = sideButtons_->FindButton(elementId))
        return button->GetRole() < 6;
    return false;
}

bool MainScreen::OnWorldTap(const Vector& position, uint32_t elementId)
{
    // A modal pane (the HQ panel, a menu, a card) covers the world, and a
    // level that has ended takes no more orders: the tap is taken, nothing acts.
    if (modalCount_ != 0 || levelEnded_)
        return true;
    // placementState_ is 0 with nothing chosen, 1 with an ability and 2 with a tactical item. With
    // an item chosen the tap is swallowed; with an ability it becomes the place to put it;
    // otherwise it goes on to the hacker markers.
    if (own_.abilities == 1 && abilities_->GetHideCount() == 0) {
        if (placementState_ == 2)
            return true;
        if (placementState_ == 1) {
            const int kind = selectedAbility_;
            // A decoy needs open space over its spot: the line from 50 above the point down to it
            // must be clear, so for y = 10 it is tested from y = 60. A blocked spot leaves the
            // selection standing, and the player can tap elsewhere at once.
            if (kind == ABILITY_DECOY) {
                const Vector above(position.x, position.y + 50.0f, position.z, 1.0f);
                if (!GameEntity::IsLineClear(above, position)) {
                    PlayHUDSound("HackerMissClick");
                    return true;
                }
            }
            const bool placed = gAbilities.Place(kind, position, true, nullptr) != nullptr;
            if (placed)
                CountAbilityAchievements(kind);
            // The selection ends whether or not the placing worked. This has to precede the
            // SetState(2) below, because it sets every button to state 0 and would wipe out that
            // signal.
            DeselectAbilities();
            NameString marker;
            float radius = 0.0f;
            // The placing block is asked about only after a failure, to tell a refusal by the
            // session from other causes. The marker and radius it fills in are not needed here,
            // just its answer.
            if (!placed && gGameSession && gGameSession->GetAbilityPlacingBlock(kind, marker, radius))
                if (AbilityButton* button = abilities_->GetButton(kind))
                    button->SetState(2, false);
            selectedAbility_ = kNoAbility;
            placementState_ = 0;
            return true;
        }
    }
    return hackerLayer_->OnTap(elementId);
}

void MainScreen::CountAbilityAchievements(int kind)
{
    // The counted kinds form one unbroken range with both ends included, and a kind's slot is its
    // distance from ABILITY_REPAIR. ABILITY_REPAIR gets slot 0 and ABILITY_AIRSTRIKE slot kCounted
    // - 1. A new kind put between them in the enum shifts the slots handed to AddUsageCount.
    constexpr int kCounted = ABILITY_AIRSTRIKE - ABILITY_REPAIR + 1;
    if (kind < ABILITY_REPAIR || kind > ABILITY_AIRSTRIKE || !host_)
        return;
    const uint32_t threshold = gUnitsConfig ? gUnitsConfig->GetAchievementParams().Get("TheSuitWorksFine") : 0;
    host_->AddUsageCount("TheSuitWorksFine", kCounted, uint32_t(kind - ABILITY_REPAIR), 1, threshold);
    // One flag per counted kind: several abilities of the same kind set the same flag, and kinds
    // outside the range are passed over. A single flag left false means no unlock, so one ability
    // of every counted kind has to be in the list at the same moment.
    bool running[kCounted] = {};
    for (int a = 0; a < gAbilities.GetCount(); ++a) {
        const Ability* ability = gAbilities.Get(a);
        const int k = ability ? ability->GetKind() : -1;
        if (k >= ABILITY_REPAIR && k <= ABILITY_AIRSTRIKE)
            running[k - ABILITY_REPAIR] = true;
    }
    for (bool on : running)
        if (!on)
            return;
    host_->UnlockAchievement("Multitasker");
}

// --- ability placement -----------------------------------------------------------------------------------------------

void MainScreen::DeselectAbilities()
{
    // The walk of SelectAbility with no kind: every button to state 0.
    abilities_->SetAllStates(0);
}

void MainScreen::SelectAbility(int kind)
{
    // A kind that is not ready changes nothing, so an earlier selection survives the call. A
    // caller that wants it dropped has to do so itself, as OnAbilityButtonTap does.
    if (!gAbilities.IsReady(kind))
        return;
    bool matched = false;
    // All buttons are walked, not just the chosen one, so the button picked before falls back to
    // state 0 and a single kind stays marked.
    for (int i = 0; i < AbilityButtonColumn::kButtonCount; ++i) {
        AbilityButton* button = abilities_->GetButton(i);
        const bool match = button->GetKind() == kind;
        matched = matched || match;
        button->SetState(match ? 1 : 0, false);
    }
    if (matched)
        PlayHUDSound("ActivateAbilityPlacement");
    selectedAbility_ = kind;
    placementState_ = 1;
    PlayHUDSound("MainScreenButtonPressed");
}

// Resets the look of the buttons and the state but leaves the chosen kind or item stored. The code
// here reads those values only while placementState_ is 1 or 2, so the leftover does no harm;
// OnLevelEnded clears them as well.
void MainScreen::CancelAbilityPlacement()
{
    if (placementState_ == 2)
        tacticalItems_->SelectItem(kNoTacticalItem);
    else if (placementState_ == 1)
        DeselectAbilities();
    placementState_ = 0;
}

bool MainScreen::OnAbilityButtonTap(uint32_t elementId)
{
    if (own_.abilities != 1 || abilities_->GetHideCount() != 0)
        return false;
    const AbilityButton* button = abilities_->FindButton(elementId);
    const int kind = button ? button->GetKind() : kNoAbility;
    // With nothing chosen, a tap on an ability is used up even when SelectAbility refuses it as
    // not ready, so it does not fall through to the world behind the button.
    if (placementState_ == 0) {
        if (kind > ABILITY_AIRSTRIKE)
            return false;
        SelectAbility(kind);
        return true;
    }
    if (placementState_ == 2 || kind > ABILITY_AIRSTRIKE)
        return false;
    // With an ability chosen there are three outcomes. The same button again switches it off,
    // another ready one takes over the selection, and one that is not ready ends the placement and
    // returns before the button sound.
    if (kind == selectedAbility_) {
        DeselectAbilities();
        selectedAbility_ = kNoAbility;
        placementState_ = 0;
    } else if (!gAbilities.IsReady(kind)) {
        DeselectAbilities();
        selectedAbility_ = kNoAbility;
        placementState_ = 0;
        return true;
    } else {
        SelectAbility(kind);
    }
    PlayHUDSound("MainScreenButtonPressed");
    return true;
}

bool MainScreen::OnTacticalItemTap(uint32_t elementId)
{
    if (own_.tacticalItems != 1 || tacticalItems_->GetHideCount() != 0)
        return false;
    const int code = tacticalItems_->GetItemCode(elementId);
    if (code > 14)
        return false;
    // A second tap on the chosen item puts it back, while a tap on another moves the choice over
    // directly. Tapping code 3 twice takes placementState_ to 2 and then 0; tapping 3 and then 5
    // leaves it at 2 with 5 chosen.
    if (placementState_ == 2 && code == selectedTacticalItem_) {
        tacticalItems_->SelectItem(kNoTacticalItem);
        selectedTacticalItem_ = kNoTacticalItem;
        placementState_ = 0;
    } else {
        tacticalItems_->SelectItem(code);
        selectedTacticalItem_ = code;
        placementState_ = 2;
    }
    PlayHUDSound("MainScreenButtonPressed");
    return true;
}

// An index without a button reads as state 0, the same value an unselected button has, so a caller
// cannot tell the two apart from the result.
int MainScreen::GetAbilityButtonState(int index) const
{
    const AbilityButton* button = abilities_ ? abilities_->GetButton(index) : nullptr;
    return button ? button->GetState() : 0;
}

namespace {

// Gives null for a bad index after naming the failed operation on the script channel. The callers
// then do nothing, so a wrong number in a script costs a message and not a crash.
AbilityButton* CheckedButton(AbilityButtonColumn* column, int index, const char* operation)
{
    AbilityButton* button = column ? column->GetButton(index) : nullptr;
    if (!button)
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "MainScreen: %s: no ability button %d (0-%d)", operation, index,
                             AbilityButtonColumn::kButtonCount - 1);
    return button;
}

}  // namespace

void MainScreen::BlinkAbilityButton(int index)
{
    if (AbilityButton* button = CheckedButton(abilities_, index, "BlinkAbilityButton"))
        button->SetState(2, false);
}

// The shown flag belongs to the single button and stands apart from its state and from the votes
// on the whole column. LoadState restores it, and ResetForLevel turns it on for every button.
void MainScreen::EnableAbilityButton(int index)
{
    if (AbilityButton* button = CheckedButton(abilities_, index, "EnableAbilityButton"))
        button->SetShownFlag(true);
}

void MainScreen::DisableAbilityButton(int index)
{
    if (AbilityButton* button = CheckedButton(abilities_, index, "DisableAbilityButton"))
        button->SetShownFlag(false);
}

// Takes a kind, not an index as the three methods above do, and therefore searches the column. The
// first match is set; a kind without a button is passed over silently.
void MainScreen::ShowAbilityButtonDisabled(int kind)
{
    for (int i = 0; i < AbilityButtonColumn::kButtonCount; ++i) {
        AbilityButton* button = abilities_->GetButton(i);
        if (button->GetKind() == kind) {
            button->SetState(3, true);
            return;
        }
    }
}

// --- modal pause -----------------------------------------------------------------------------------------------------

void MainScreen::PushModalPause(bool immediate, bool effect)
{
    // Pauses nest, and only the outermost push does any work. With push, push, pop, pop the count
    // goes 1, 2, 1, 0: the clocks stop at the first push and run again at the last pop. The
    // immediate and effect arguments of an inner push have no influence.
    if (modalCount_++ != 0)
        return;
    pushTime_ = gEngineClock();
    pushFrame_ = FrameCounter();
    effectOn_ = effect;
    // The blur behind the pane: a blurred frame every frame with the effect,
    // else one frame captured (not again in the frame a pop happened).
    if (effect)
        gPostprocess.SetEnabled(true);
    else if (pushFrame_ != popFrame_)
        gPostprocess.SetParameter(kModalBlurParameter);
    // The fade-out of a pop shortly before may still be running. Left in place, its final step
    // would hide the blur underneath the new pane.
    blur_->RemoveAllActions();
    if (immediate) {
        blur_->Show();
        blur_->SetLinearColor(kWhite);
    } else {
        blur_->Show();
        // The fade needs the system clock, because the game clocks are stopped just below and a
        // fade bound to them would stand still.
        blur_->ChangeLinearColor(0.2f, kWhite, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE);
    }
    PauseGameClocks(true);
    if (mode_ == 2 || mode_ == 3) {
        targeter_->RequestVisible(false, own_.targeter, false);
        // The pause and the HQ panel each have their own byte on this layer, eta and etaHQ. They
        // can overlap, and the one that ends first does not bring the countdown labels back while
        // the other still wants them hidden.
        etaLayer_->RequestVisible(false, own_.eta, false);
    }
    floatingText_->RequestVisible(false, own_.floatingText, false);
}

void MainScreen::PopModalPause(bool immediate)
{
    // A pop without a push is reported and dropped. Letting the count go below zero would make the
    // next push look like an inner one, and the game would keep running behind the pane.
    if (modalCount_ <= 0) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "MainScreen: a modal pause was released that was never pushed (ignored)");
        return;
    }
    if (--modalCount_ != 0)
        return;
    popFrame_ = FrameCounter();
    gPostprocess.SetEnabled(false);
    blur_->RemoveAllActions();
    if (immediate) {
        blur_->Hide();
        blur_->SetLinearColor(Vector(1.0f, 1.0f, 1.0f, 0.0f));
    } else {
        // The alpha runs down over 0.5 s first; the zero-length step after it merely hides the
        // blur once it can no longer be seen.
        blur_->ChangeLinearColor(0.5f, Vector(1.0f, 1.0f, 1.0f, 0.0f), UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE);
        blur_->BlendOutAndHide(0.0f, UIACTIONFLAG_SYSTEMTIME);
    }
    PauseGameClocks(false);
    // Update may have stopped the drawing of the world. It is uncovered at once and not after the
    // fade, so the picture is there while the blur thins out.
    SetSceneCovered(false);
    if (mode_ == 2 || mode_ == 3) {
        targeter_->RequestVisible(true, own_.targeter, false);
        etaLayer_->RequestVisible(true, own_.eta, false);
    }
    floatingText_->RequestVisible(true, own_.floatingText, false);
}

void MainScreen::RefreshModalPause()
{
    // The depth is remembered because the pops bring modalCount_ down to 0. Pushing the same
    // number again means the panes' own later pops still balance. The pause comes back with a
    // single captured frame and without the effect of a blur renewed every frame.
    const int count = modalCount_;
    for (int i = 0; i < count; ++i)
        PopModalPause(true);
    // The pops above have just set popFrame_ to the current frame, which would make PushModalPause
    // skip the capture. Zero lifts that bar.
    popFrame_ = 0;
    for (int i = 0; i < count; ++i)
        PushModalPause(true, false);
    // Update repeats the request up to and including this frame: called in frame 200, it asks
    // again in 200 and 201.
    refreshFrame_ = FrameCounter() + 1;
}

// --- panels, hints and buttons -----------------------------------------------------------------------------------

bool MainScreen::IsHQPanelOpen() const
{
    // Both conditions are needed for the panel to take taps: this screen has voted it in, and no
    // other requester, such as the one in interface_, is hiding it.
    return hqPanel_ && own_.hq == 1 && hqPanel_->GetHideCount() == 0;
}

void MainScreen::OpenHQPanel()
{
    if (!hqPanel_ || own_.hq == 1 || levelEnded_)
        return;
    DeselectAbilities();
    tacticalItems_->SelectItem(kNoTacticalItem);
    placementState_ = 0;
    abilities_->RequestVisible(false, own_.abilities, false);
    tacticalItems_->RequestVisible(false, own_.tacticalItems, false);
    sideButtons_->RequestVisible(false, own_.sideButtons, false);
    hqPanel_->RequestVisible(true, own_.hq, false);
    // This goes through the second requester of the hint, so the wish stored in own_.hint is
    // untouched and takes effect again when the panel closes.
    hint_->RequestVisible(hqPanel_->LeavesRoomForHint(), own_.hint2, false);
    speedUp_->SetFastForwardVisible(false);
    targeter_->RequestVisible(false, own_.targeter, false);
    // The route's countdown labels would show through the panel's info panels.
    etaLayer_->RequestVisible(false, own_.etaHQ, false);
    // The flag is raised only for a box that was up, so closing the panel does not bring out a
    // speech box nobody was looking at.
    if (IsSpeechBoxShown()) {
        speechHiddenByHQ_ = true;
        HideSpeechBox();
    }
}

void MainScreen::CloseHQPanel()
{
    // Calling this with the panel closed does nothing, which lets ResetForLevel and OnLevelEnded
    // call it without a test.
    if (!hqPanel_ || own_.hq == 0)
        return;
    // What comes back depends on the mode at the time of closing: mode 1 gets the ability column,
    // mode 2 the targeter, and mode 3 the targeter and the tactical items. The side buttons return
    // in each case.
    const bool tactical = mode_ == 2 || mode_ == 3;
    abilities_->RequestVisible(!tactical, own_.abilities, false);
    if (mode_ == 3)
        tacticalItems_->RequestVisible(true, own_.tacticalItems, false);
    sideButtons_->RequestVisible(true, own_.sideButtons, false);
    hint_->RequestVisible(true, own_.hint2, false);
    hqPanel_->RequestVisible(false, own_.hq, false);
    etaLayer_->RequestVisible(true, own_.etaHQ, false);
    if (tactical)
        targeter_->RequestVisible(true, own_.targeter, false);
    if (speechHiddenByHQ_) {
        speechHiddenByHQ_ = false;
        ShowSpeechBox();
    }
    speedUp_->SetFastForwardVisible(true);
}

void MainScreen::SetSellBlocked(bool blocked)
{
    if (hqPanel_)
        hqPanel_->SetSellBlocked(blocked);
}

void MainScreen::SetBuyBlocked(bool blocked)
{
    if (hqPanel_)
        hqPanel_->SetBuyBlocked(blocked);
}

void MainScreen::SetUpgradeBlocked(bool blocked)
{
    if (hqPanel_)
        hqPanel_->SetUpgradeBlocked(blocked);
}

void MainScreen::BlinkHQUnitSlots()
{
    if (hqPanel_)
        hqPanel_->FlashSlots();
}

// The first argument is the vote, the others pick the elements it applies to; those not picked
// keep their last vote. The votes go into interface_, apart from own_, so an element hidden here
// stays hidden when SetMode votes it in. SaveState stores these bytes.
void MainScreen::SetInterface(bool visible, bool hq, bool abilities, bool sideButtons, bool scoreBar)
{
    if (scoreBar)
        scoreBar_->RequestVisible(visible, interface_.scoreBar, true);
    // Without a panel the wish is still written into the byte, so it reaches the saved game just
    // as it would with one.
    if (hq && hqPanel_)
        hqPanel_->RequestVisible(visible, interface_.hq, true);
    else if (hq)
        interface_.hq = visible ? 1 : 0;
    if (abilities)
        abilities_->RequestVisible(visible, interface_.abilities, true);
    if (sideButtons)
        sideButtons_->RequestVisible(visible, interface_.sideButtons, true);
}

void MainScreen::HideInterface(bool hq, bool /*placeholder*/, bool abilities, bool sideButtons, bool scoreBar)
{
    SetInterface(false, hq, abilities, sideButtons, scoreBar);
}

void MainScreen::ShowInterface(bool hq, bool /*placeholder*/, bool abilities, bool sideButtons, bool scoreBar)
{
    SetInterface(true, hq, abilities, sideButtons, scoreBar);
}

void MainScreen::ShowWavePanel(bool shown)
{
    infoPanel_->RequestVisible(shown, own_.info, false);
}

bool MainScreen::IsWavePanelShown() const
{
    return own_.info == 1 && infoPanel_->GetHideCount() == 0;
}

void MainScreen::SetSummary(const MissionSummary& summary)
{
    winLost_->SetSummary(summary);
}

void MainScreen::ShowSummaryPanel(bool shown)
{
    winLost_->RequestVisible(shown, own_.winLost, false);
}

bool MainScreen::IsSummaryPanelShown() const
{
    return own_.winLost == 1 && winLost_->GetHideCount() == 0;
}

// The card is filled before it is voted in, so it does not appear with the figures of an earlier
// wave.
void MainScreen::ShowWaveInfo(uint32_t wave, int towersSpawned, float timeLimit, bool modal)
{
    infoPanel_->ShowWaveInfo(wave, towersSpawned, timeLimit, modal);
    ShowWavePanel(true);
}

void MainScreen::SetComboDisplay(bool on, float multiplier)
{
    scoreBar_->SetComboDisplay(on, multiplier);
}

void MainScreen::ShowSpeechBox()
{
    speech_->RequestVisible(true, own_.speech, false);
}

void MainScreen::HideSpeechBox()
{
    speech_->RequestVisible(false, own_.speech, false);
}

// The hide count is enough here, since it covers this screen's own vote along with everyone
// else's. A speech box that a script has hidden reads as not shown and does not swallow the
// continue tap in HandleTouch.
bool MainScreen::IsSpeechBoxShown() const
{
    return speech_->GetHideCount() == 0;
}

void MainScreen::SetSpeech(const char* text, const char* key, const char* actor, int mode)
{
    speech_->SetSpeech(text, key, actor, mode);
}

void MainScreen::ShowScreenText(bool shown)
{
    screenText_->RequestVisible(shown, own_.screenText, false);
}

void MainScreen::SetScreenText(const char* text, const char* key)
{
    screenText_->SetText(text, key);
}

bool MainScreen::IsScreenTextShown() const
{
    return screenText_->GetHideCount() == 0;
}

void MainScreen::ShowHint(bool shown, bool secondRequester, bool force)
{
    // While the tactical hint is active in mode 2, ordinary requests are dropped and not kept for
    // later. SetHintText has the same guard, so neither the text nor the visibility changes; force
    // gets past both.
    if (!force && mode_ == 2 && tacticalHintActive_)
        return;
    hint_->RequestVisible(shown, secondRequester ? own_.hint2 : own_.hint, false);
}

void MainScreen::SetHintText(const char* key, const char* text, bool force)
{
    if (!force && mode_ == 2 && tacticalHintActive_)
        return;
    hint_->SetText(key, text);
}

void MainScreen::SetSideButtonEnabled(int index, bool enabled)
{
    if (index != SideButtonColumn::kTactical && index != SideButtonColumn::kHQ) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "MainScreen: SetSideButtonEnabled: no side button %d (0-1)", index);
        return;
    }
    sideButtons_->SetButtonEnabled(index, enabled);
}

void MainScreen::BlinkSideButton(int role, float time)
{
    sideButtons_->Blink(role, time, false);
}

void MainScreen::BlinkSpeedUpButton(float time)
{
    HUDIconButton* button = speedUp_->GetFastForwardButton();
    button->SetPressed(false);
    UIPicture* picture = button->GetPicture();
    // Each of the three colour steps takes half of the given time, so the blink lasts one and a
    // half times as long: for 0.4 it is three steps of 0.2, or 0.6 in all. The last step ends on
    // the button's own colour, so no tint remains.
    const float h = time * 0.5f;
    constexpr uint32_t kFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_SINE;
    picture->RemoveAllActions();
    picture->ChangeLinearColor(h, kWhite, kFlags);
    picture->ChangeLinearColor(h, Vector(0.0f, 0.0f, 1.0f, 0.0f), kFlags);
    picture->ChangeLinearColor(h, button->GetOwnColor(), kFlags);
}

void MainScreen::ShowIntro(const char* key, float revealTime, uint32_t index)
{
    // The index is unsigned, so a negative number from a script arrives as a very large one and is
    // caught by this one test.
    if (index >= kIntroBoxCount) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "ShowIntro: only 4 text boxes (0,1,2,3) are available in intro (invalid Index param: %u)",
                             index);
        return;
    }
    UITextBox* box = intro_[index];
    AddChild(box);  // to the front
    box->RemoveAllActions();
    box->Show();
    box->SetColor(kWhite);
    box->SetLocalizedText(key ? key : "");
    box->Reveal(revealTime, UIACTIONFLAG_LINEAR, 0, -0.1f);
    // The menu button stays away while intro text is up. HideIntroTexts is what brings it back, so
    // an intro has to be ended through that call.
    speedUp_->SetMenuButtonVisible(false);
}

void MainScreen::HideIntroTexts(bool immediate)
{
    speedUp_->SetMenuButtonVisible(true);
    for (UITextBox* box : intro_) {
        box->RemoveAllActions();
        if (immediate)
            box->Hide();
        else
            box->BlendOutAndHide(0.5f);
        box->ResetReveal();
    }
}

void MainScreen::ShowFloatingText(const char* key)
{
    UIText* text = new UIText("", "aerial.ttf", 48);
    text->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    text->SetLocalizedText(key ? key : "");
    text->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    text->SetShadowPosition(Vector(2.0f, 2.0f, 0.0f, 0.0f));
    text->SetPosition(width_ * 0.5f, height_ * 0.5f);
    text->SetColor(1.0f, 1.0f, 1.0f, 0.0f);
    text->SetScale(0.5f);
    floatingText_->AddChild(text);
    // The text fades in over 0.3 s, holds for 0.5 s, fades out over 1 s and then deletes itself,
    // 1.8 s in all. No pointer to it is kept, so nothing has to be cleaned up here, and several
    // texts can run side by side.
    text->ChangeColor(0.3f, 1.0f, 1.0f, 1.0f, 1.0f, UIACTIONFLAG_HALFSINE);
    text->Wait(0.5f);
    text->ChangeColor(1.0f, 1.0f, 1.0f, 1.0f, 0.0f, UIACTIONFLAG_INVHALFSINE);
    text->Delete();
    text->Scale(2.0f, 2.0f, 0, 2);
}

// --- markers
// -----------------------------------------------------------------------------------------------------------

void MainScreen::AddHealthBar(GameEntity* entity, float height, float scale, int layer)
{
    // Any layer number but 1 lands in layer A. The choice decides when the bar is seen: SetMode
    // shows A in mode 1 alone and B in modes 1 to 3.
    HealthBarLayer* target = layer == 1 ? healthBarsB_ : healthBarsA_;
    target->AddHealthBar(entity, height, *this, scale);
}

void MainScreen::AddEtaMarker(const Vector& position, float seconds)
{
    etaLayer_->AddMarker(position, seconds);
}

void MainScreen::ClearEtaMarkers()
{
    etaLayer_->Clear();
}

void MainScreen::SetEtaMarkersVisible(bool visible)
{
    etaLayer_->SetVisible(visible);
}

TargeterLabel* MainScreen::AddTargeterLabel(Entity* entity, const char* textId, const char* text, bool compact,
                                            const Vector& color)
{
    return targeter_->AddLabel(entity, textId, text, compact, color);
}

TargeterMarker* MainScreen::AddTargeterMarker(Entity* entity, const char* text)
{
    return targeter_->AddMarker(entity, text);
}

void MainScreen::RemoveTacticalMarker(Entity* entity)
{
    // SyncCountdowns passes anchors whose entity may be gone already, so null is an ordinary case
    // here.
    if (!entity)
        return;
    targeter_->Remove(targeter_->FindByEntity(entity));
}

void MainScreen::SyncCountdowns()
{
    // Labels of strikes that struck (or went) go first.
    for (size_t i = countdownAnchors_.size(); i-- > 0;) {
        // The list is walked from the back because entries are erased on the way: removing entry 1
        // of 4 moves entries 2 and 3, which have been checked by then. An anchor that no longer
        // exists skips the search below, stays uncounted and is dropped.
        Entity* anchor = countdownAnchors_[i].Get();
        bool counting = false;
        for (int a = 0; anchor && a < gAbilities.GetCount() && !counting; ++a) {
            const Ability* ability = gAbilities.Get(a);
            counting = ability && ability->HasCountdown() && ability->GetSecondaryEffect() == anchor;
        }
        if (!counting) {
            RemoveTacticalMarker(anchor);
            countdownAnchors_.erase(countdownAnchors_.begin() + ptrdiff_t(i));
        }
    }
    // The second pass brings the labels up to date: an anchor that has a marker gets the new text,
    // one without gets a marker and joins the list. Running after the clean-up, it leaves exactly
    // the anchors that still count down with a label.
    for (int a = 0; a < gAbilities.GetCount(); ++a) {
        const Ability* ability = gAbilities.Get(a);
        Entity* anchor = ability ? ability->GetSecondaryEffect() : nullptr;
        if (!anchor || !ability->HasCountdown())
            continue;
        const char* text = ability->GetCountdownText().c_str();
        // The cast relies on the anchor carrying a TargeterMarker, which is what AddMarker below
        // hangs on it.
        if (auto* marker = static_cast<TargeterMarker*>(targeter_->FindByEntity(anchor))) {
            marker->SetText(text);
            continue;
        }
        targeter_->AddMarker(anchor, text);
        countdownAnchors_.emplace_back(anchor);
    }
}

// --- trigger text --------------------------------------------------------------------------------------------------

bool MainScreen::ShowTriggerText(const char* text, bool stopGameplay, float displayTime, bool endOnTouch)
{
    // There is one box at a time and no queue. False tells the caller that its text was not taken,
    // and the box that is up stays unchanged.
    if (triggerText_)
        return false;
    triggerText_ = new TriggerTextBox(text, endOnTouch, stopGameplay, displayTime);
    // Centres a width of 500 and starts at a fifth of the height: on a 1024 by 768 layout that is
    // x = 262, y = 153.6.
    triggerText_->SetPosition((width_ - 500.0f) * 0.5f, height_ * 0.2f);
    AddChild(triggerText_);
    return true;
}

void MainScreen::CloseTriggerText()
{
    TriggerTextBox* box = triggerText_;
    // The member is cleared before the box is taken down, so a call that comes in during the
    // removal finds no box and cannot release it twice.
    triggerText_ = nullptr;
    if (!box)
        return;
    RemoveChild(box);
    box->Release();
}

// --- saved game ------------------------------------------------------------------------------------------------------

bool MainScreen::SaveState(FileWriter& out) const
{
    // The order of the writes is the format, and LoadState reads in the same order, so a change to
    // one needs the same change in the other. After the first failed write the && chain skips the
    // rest. Only the interface_ votes and the button values are stored; the own_ votes are not.
    bool ok = true;
    if (hqPanel_) {
        ok = hqPanel_->SaveState(out);
    } else {
        // No panel: its defaults (nothing blocked, the exit allowed).
        for (uint8_t value : {uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(1)})
            ok = ok && out.WriteValue(value);
    }
    ok = ok && out.WriteValue(uint8_t(interface_.hq)) && out.WriteValue(uint8_t(interface_.abilities));
    ok = ok && abilities_->SaveState(out);
    ok = ok && out.WriteValue(uint8_t(interface_.sideButtons));
    for (int i = 0; i < 2; ++i)
        ok = ok && out.WriteValue(uint8_t(sideButtons_->GetButton(i)->IsShownFlag() ? 1 : 0));
    return ok && out.WriteValue(uint8_t(interface_.scoreBar));
}

bool MainScreen::LoadState(FileReader& in)
{
    bool ok = true;
    if (hqPanel_) {
        ok = hqPanel_->LoadState(in);
    } else {
        // Four bytes are read and thrown away, matching the four defaults SaveState writes without
        // a panel, so the fields after them line up.
        uint8_t ignored = 0;
        for (int i = 0; i < 4 && ok; ++i)
            ok = in.ReadValue(ignored);
    }
    uint8_t hq = 1;
    uint8_t abilities = 1;
    ok = ok && in.ReadValue(hq) && in.ReadValue(abilities);
    // The votes and button values are collected in locals and applied only after the last read has
    // succeeded. A file that ends early therefore changes none of them.
    uint8_t shown[AbilityButtonColumn::kButtonCount] = {};
    int32_t states[AbilityButtonColumn::kButtonCount] = {};
    for (int i = 0; i < AbilityButtonColumn::kButtonCount && ok; ++i)
        ok = in.ReadValue(shown[i]) && in.ReadValue(states[i]);
    uint8_t side = 1;
    uint8_t sideShown[2] = {1, 1};
    uint8_t scoreBar = 1;
    ok = ok && in.ReadValue(side) && in.ReadValue(sideShown[0]) && in.ReadValue(sideShown[1]) && in.ReadValue(scoreBar);
    if (!ok) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "MainScreen: the HUD's saved state is cut short (left as it was)");
        return false;
    }
    if (hqPanel_)
        hqPanel_->RequestVisible(hq != 0, interface_.hq, true);
    else
        interface_.hq = hq != 0;
    // Any byte other than zero counts as a show vote. The restored votes take effect at once,
    // without a fade.
    abilities_->RequestVisible(abilities != 0, interface_.abilities, true);
    for (int i = 0; i < AbilityButtonColumn::kButtonCount; ++i) {
        AbilityButton* button = abilities_->GetButton(i);
        button->SetShownFlag(shown[i] != 0);
        button->SetState(states[i], true, true);
    }
    sideButtons_->RequestVisible(side != 0, interface_.sideButtons, true);
    for (int i = 0; i < 2; ++i)
        sideButtons_->SetButtonEnabled(i, sideShown[i] != 0);
    scoreBar_->RequestVisible(scoreBar != 0, interface_.scoreBar, true);
    return true;
}
