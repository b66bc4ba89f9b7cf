/*
 * Runs the menus over a mission as timed state machines: a touch handler stores an action and a
 * deadline, and a later Update carries the action out once the fade has had its time. Restart,
 * revert and exit take two rounds: the first opens the confirmation dialog, whose answer comes
 * back through OnConfirmation as a new pending action. busy_ keeps button touches out until the
 * round has ended. paused_ records whether a menu holds the clocks, so that they are stopped and
 * released in pairs. Fades use system time because the game clocks stand still meanwhile.
 */
#include "game/menus/InGameMenus.h"

#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/hud/HUDElement.h"

#include "Engine/loop/Game.h"
#include "sequences/SequenceSystem.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

using namespace menucolour;

namespace {

constexpr const char* kIcons = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";
// Set by the newest InGameMenu and cleared by its destructor; GetCurrent hands it out without
// passing ownership.
InGameMenu* gCurrentInGameMenu = nullptr;

void PauseClocks(bool pause)
{
    gGame.GetGameTimer().Pause(pause);
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

}  // namespace

// --- confirmation ----------------------------------------------------------------------------------------------------

ConfirmationDialog::ConfirmationDialog(float w, float h, bool compact)
{
    SetName("ConfirmationDialog");
    RaiseFlag(UIFLAG_TRANSPARENT);
    UIRoundedRect* frame = MakeMenuFrame(700.0f, 290.0f, Vector(0.0f, 0.0f, 0.0f, 0.7f));
    frame->SetAnchor(350.0f, 145.0f);
    // The anchor is half of 700 by 290, so this is where the middle of the frame lands.
    frame->SetPosition(w * 0.5f, h * 0.5f + (compact ? 0.0f : 8.0f));
    AddChild(frame);
    question_ = new UITextBox("", "aerial.ttf", 25);
    question_->SetSize(692.0f, 90.0f);
    // 346 is half the box width of 692, which centres the question on the screen.
    question_->SetPosition(w * 0.5f - 346.0f, compact ? 217.0f : 293.0f);
    AddChild(question_);
    const float bh = compact ? 104.0f : 92.0f;
    yes_ = new MenuPictureButton(0, "System/UI/Menu/Confirmations/Yes", kIcons, 0, 3, 1, 8, 692.0f, bh);
    yes_->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
    yes_->SetPosition(w * 0.5f, h * 0.5f + 20.0f);
    AddChild(yes_);
    no_ = new MenuPictureButton(0, "System/UI/Menu/Confirmations/No", kIcons, 0, 3, 1, 8, 692.0f, bh);
    no_->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
    // Both buttons are placed by their centres, one button height apart, so they meet edge to
    // edge. In the compact form Yes is centred 20 and No 124 units below the middle.
    no_->SetPosition(w * 0.5f, h * 0.5f + 20.0f + bh);
    AddChild(no_);
}

// Call this before SetShown(true), which shows whatever question was set last. The listener is
// kept as a plain pointer and has to outlive its use here; with null the answer goes unreported.
// The id is not interpreted, just handed back with the answer.
void ConfirmationDialog::SetQuestion(ConfirmationListener* listener, int questionId, const char* questionTextId)
{
    listener_ = listener;
    questionId_ = questionId;
    question_->SetLocalizedText(questionTextId);
}

// shown_ starts as true, so a first SetShown(false, true) after construction gets past the check
// below and really hides the dialog.
void ConfirmationDialog::SetShown(bool shown, bool instant)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    // Drops a fade still under way; otherwise a hide followed quickly by a show could end with the
    // old fade hiding the dialog again.
    RemoveAllActions();
    if (shown) {
        if (instant)
            Show();
        else
            ShowAndBlendIn(0.3f, UIACTIONFLAG_SYSTEMTIME);
    } else {
        if (instant)
            Hide();
        else
            BlendOutAndHide(0.3f, UIACTIONFLAG_SYSTEMTIME);
    }
}

// Binds the finger to the button it lands on, which is what OnTouchEnd looks for. A touch beside
// both buttons returns false and binds nothing.
bool ConfirmationDialog::OnTouchBegin(uint32_t elementId, int touchId)
{
    for (MenuPictureButton* b : {yes_, no_}) {
        if (b->GetHitId() == elementId && b->IsClickable()) {
            b->SetTouchId(touchId);
            b->OnPressed();
            return true;
        }
    }
    return false;
}

void ConfirmationDialog::OnTouchEnd(int64_t elementId, int touchId)
{
    // An element id of -1 counts as a no, whichever finger it comes with.
    if (elementId == -1) {
        PlayHUDSound("MainScreenButtonPressed");
        if (listener_)
            listener_->OnConfirmation(false, questionId_);
        return;
    }
    for (MenuPictureButton* b : {yes_, no_}) {
        if (b->GetTouchId() != touchId)
            continue;
        // The button is let go before the hit test, so it springs back even when the finger has
        // slid off it and no answer is given.
        b->SetTouchId(-1);
        b->OnReleased();
        if (elementId > 0 && b->GetHitId() == uint32_t(elementId) && b->IsClickable() &&
            b->GetState() != MenuButton::DISABLED) {
            PlayHUDSound("MainScreenButtonPressed");
            // The dialog stays up after the answer; hiding it is left to the listener.
            if (listener_)
                listener_->OnConfirmation(b == yes_, questionId_);
        }
        return;
    }
}

// --- in-game menu ----------------------------------------------------------------------------------------------------

InGameMenu* InGameMenu::GetCurrent()
{
    return gCurrentInGameMenu;
}

InGameMenu::InGameMenu(MenuRoot& root, MenuHost& host, MainScreen* screen, float width, float height)
    : root_(root), host_(host), screen_(screen)
{
    gCurrentInGameMenu = this;
    SetName("InGameMenu");
    SetSize(700.0f, 258.0f);
    SetAnchor(350.0f, 129.0f);
    SetPosition(width * 0.5f, 350.0f);
    RaiseFlag(UIFLAG_TRANSPARENT);
    // Two nested layers: outer_ holds all that fades away while a question is asked, and inner_
    // holds the title, the frame and the row buttons, which move as one block in the arena layout.
    outer_ = new UIElement();
    outer_->RaiseFlag(UIFLAG_TRANSPARENT);
    AddChild(outer_);
    inner_ = new UIElement();
    inner_->RaiseFlag(UIFLAG_TRANSPARENT);
    outer_->AddChild(inner_);
    // The title stands centred above the frame's top edge (y -159).
    UIText* title = MakeMenuText("iPhone/Menu/InGameMenu/Title", 48, 0.0f, -195.0f);
    title->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    title->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.9f));
    title->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
    inner_->AddChild(title);
    frame_ = MakeMenuFrame(700.0f, 258.0f, Vector(0.0f, 0.0f, 0.0f, 0.8f));
    // With this anchor the frame spans y -159 to 99 in inner_, so its middle is at -30, the height
    // of the revert row.
    frame_->SetAnchor(350.0f, 159.0f);
    inner_->AddChild(frame_);
    // The rows are 80 units apart (-110, -30 and 50). SetShown relies on that step when it closes
    // the gap left by revert.
    auto picture = [&](int id, const char* caption, float y) {
        MenuPictureButton* b = new MenuPictureButton(id, caption, kIcons, 0, 3, 1, 8, 692, 92);
        b->SetPosition(0.0f, y);
        inner_->AddChild(b);
        return b;
    };
    MenuPictureButton* restart = picture(RESTART, "iPhone/Menu/InGameMenu/Button_Restart", -110.0f);
    revert_ = picture(REVERT, "iPhone/Menu/InGameMenu/Button_Revert", -30.0f);
    exit_ = picture(EXIT, "iPhone/Menu/InGameMenu/Button_Exit", 50.0f);
    auto icon = [&](int id, float column, float x) {
        MenuIconButton* b = new MenuIconButton(id, nullptr, kIcons, column, 0, 4, 4, 92, 92, false, 20);
        b->SetAnchor(46.0f, 46.0f);
        // x is given in screen units and becomes an offset from the middle of the menu: for a
        // width of 960, 770 turns into 290.
        b->SetPosition(x - width * 0.5f, 230.0f);
        b->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTBOTTOM);
        outer_->AddChild(b);
        return b;
    };
    MenuIconButton* options = icon(OPTIONS, 1, 770.0f);
    MenuIconButton* help = icon(HELP, 3, 890.0f);
    resume_ = new MenuIconButton(RESUME, nullptr, kIcons, 0, 0, 4, 4, 92, 92, true, 0);
    resume_->SetPosition(410.0f, -288.0f);
    resume_->SetRotation(180.0f);
    resume_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    resume_->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);
    outer_->AddChild(resume_);
    // The touch loops, FindButton and the reset in SetShown walk this list, so a button left out
    // of it would be drawn but would not react.
    buttons_ = {restart, revert_, exit_, options, help, resume_};
    dialog_ = new ConfirmationDialog(width, height, true);
    // Cancels the menu's own position of (width / 2, 350), because the dialog is laid out in full
    // screen coordinates.
    dialog_->SetPosition(-width * 0.5f, -350.0f);
    AddChild(dialog_);
    dialog_->SetShown(false, true);
    Hide();
}

InGameMenu::~InGameMenu()
{
    // A newer menu may already have taken the global by the time this one is destroyed, and its
    // pointer must then stay.
    if (gCurrentInGameMenu == this)
        gCurrentInGameMenu = nullptr;
}

// Returns null for actions that have no button, such as RESTART_CONFIRMED.
MenuButton* InGameMenu::FindButton(int id) const
{
    for (MenuButton* b : buttons_)
        if (b->GetButtonId() == id)
            return b;
    return nullptr;
}

// The pause argument governs the clocks and the modal pause: a hide with pause false leaves the
// mission stopped, and a show while paused_ is already set does not stop it a second time. Asking
// for the state the menu is already in does nothing, not even a sound.
void InGameMenu::SetShown(bool shown, bool instant, bool pause)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    const float t = instant ? 0.0f : 0.3f;
    if (shown) {
        // Clears fingers and press scaling left over from the last time the menu was up.
        for (MenuButton* b : buttons_) {
            b->SetTouchId(-1);
            b->OnReleased();
        }
        if (pause && !paused_) {
            PauseClocks(true);
            paused_ = true;
            if (screen_)
                screen_->PushModalPause(false, false);
        }
        // The button layer can still be faded out from an earlier question, for example after a
        // confirmed restart.
        if (!buttonsShown_) {
            buttonsShown_ = true;
            outer_->RemoveAllActions();
            outer_->ShowAndBlendIn(0.3f, UIACTIONFLAG_SYSTEMTIME);
        }
        ShowAndBlendIn(t, UIACTIONFLAG_SYSTEMTIME);
        if (screen_)
            screen_->SetHUDVisible(false, requester_, instant);
        // Locks the buttons during the fade-in. As pending_ is -1, the first Update past the
        // deadline merely lifts the lock.
        busy_ = true;
        deadline_ = MenuDeadline(0.3f);
        pending_ = -1;
        const bool arena = host_.PlaysArena();
        // Without the revert row the block shrinks by one step of 80: exit moves up to -30, the
        // frame goes from 258 to 178 high, and inner_ drops by half a step, 40. The frame then
        // spans -119 to 59, whose middle is still -30.
        if (arena) {
            revert_->Hide();
            exit_->SetPosition(0.0f, -30.0f);
            frame_->SetSize(700.0f, 178.0f);
            inner_->SetPosition(0.0f, 40.0f);
        } else {
            // The layout persists between showings, so each value changed for the arena is set
            // back here.
            revert_->Show();
            exit_->SetPosition(0.0f, 50.0f);
            frame_->SetSize(700.0f, 258.0f);
            inner_->SetPosition(0.0f, 0.0f);
        }
        // A finished level leaves nothing to resume. With no session at all the icon stays
        // visible.
        if (gGameSession && gGameSession->IsLevelFinished())
            resume_->Hide();
        else
            resume_->Show();
        PlayHUDSound("MenuIn");
    } else {
        if (pause && paused_)
            Resume(instant);
        BlendOutAndHide(t, UIACTIONFLAG_SYSTEMTIME);
        PlayHUDSound("MenuOut");
    }
}

// Gives back the clocks, the modal pause and the HUD that SetShown took. It does nothing unless
// paused_ is set, so several paths can call it without releasing twice.
void InGameMenu::Resume(bool immediate)
{
    if (!paused_)
        return;
    PauseClocks(false);
    paused_ = false;
    if (screen_) {
        screen_->PopModalPause(immediate);
        screen_->SetHUDVisible(true, requester_, immediate);
    }
}

// While the menu itself handles the touch, it is reported as taken even if it hits no button, so
// it does not pass on to what lies behind.
bool InGameMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    if (dialog_->IsShownFlag())
        return dialog_->OnTouchBegin(elementId, touchId);
    if (busy_)
        return true;
    for (MenuButton* b : buttons_) {
        if (b->GetHitId() == elementId && b->IsClickable()) {
            b->SetTouchId(touchId);
            b->OnPressed();
        }
    }
    return true;
}

void InGameMenu::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    // Back works even while busy_ is set and replaces whatever action was pending. With the dialog
    // up, the id goes to the dialog instead and counts as a no.
    if (elementId == -1 && !dialog_->IsShownFlag()) {
        pending_ = RESUME;
        // MenuDue wants a deadline strictly before the current time, so 1 ms in the past lets the
        // next Update act at once.
        deadline_ = MenuNow() - Time::FromSeconds(0.001);
        busy_ = true;
        // The game runs again straight away; the menu fades when Update handles RESUME.
        Resume(false);
        PlayHUDSound("MainScreenButtonPressed");
        return;
    }
    if (dialog_->IsShownFlag()) {
        dialog_->OnTouchEnd(elementId, touchId);
        return;
    }
    if (busy_)
        return;
    for (MenuButton* b : buttons_) {
        const bool mine = b->GetTouchId() == touchId;
        // This clears the touch id of each button, also of one held by another finger, so the
        // comparison above has to come first.
        b->SetTouchId(-1);
        b->OnReleased();
        if (elementId == 0 || !mine || !b->IsClickable() || b->GetHitId() != uint32_t(elementId))
            continue;
        const int id = b->GetButtonId();
        pending_ = id;
        busy_ = true;
        PlayHUDSound("MainScreenButtonPressed");
        // These three lead to a question, so the buttons make way for the dialog. buttonsShown_
        // remembers it for a no and for the next showing.
        if (id == RESTART || id == EXIT || id == REVERT) {
            buttonsShown_ = false;
            outer_->RemoveAllActions();
            outer_->BlendOutAndHide(0.3f, UIACTIONFLAG_SYSTEMTIME);
        }
        // Relies on the order of Action: ids 0 to 4 wait out the fade with the game still paused,
        // while RESUME (5) acts on the next Update.
        if (id <= HELP) {
            deadline_ = MenuDeadline(0.3f);
        } else {
            deadline_ = MenuNow() - Time::FromSeconds(0.001);
            Resume(false);
        }
    }
}

// Swaps the menu for a panel of the root. paused_ and the clocks are left alone, so the mission
// stays stopped and a later SetShown(true) does not pause it again. With no main screen the menu
// fades and no panel opens.
void InGameMenu::OpenOver(const char* panel)
{
    if (shown_) {
        shown_ = false;
        BlendOutAndHide(0.3f, UIACTIONFLAG_SYSTEMTIME);
        PlayHUDSound("MenuOut");
    }
    if (!screen_)
        return;
    // Stored before the panel opens, so that it is in place by the time the panel can be left.
    SetMenuReturnState(MenuRoot::RETURN_OVER_MISSION);
    root_.ShowPanel(true, panel);
    screen_->PushModalPause(false, false);
    screen_->SetHUDVisible(false, requester_, true);
}

// Carries out at most one action per call. An action leaves pending_ at -1 with busy_ still set,
// and a further Update then frees the buttons. Nothing advances while a question is up;
// OnConfirmation starts the next round with a new deadline.
void InGameMenu::Update()
{
    if (dialog_->IsShownFlag() || !busy_)
        return;
    if (!MenuDue(deadline_))
        return;
    if (pending_ < 0) {
        busy_ = false;
        return;
    }
    const int action = pending_;
    pending_ = -1;
    const uint32_t chain = gGameSession ? gGameSession->GetCurrentLevelChain() : 0;
    switch (action) {
    case RESTART:
        dialog_->SetQuestion(this, RESTART_CONFIRMED, "System/UI/Menu/Confirmations/RestartLevel");
        dialog_->SetShown(true, false);
        break;
    case EXIT:
        dialog_->SetQuestion(this, EXIT_CONFIRMED, "System/UI/Menu/Confirmations/ExitMission");
        dialog_->SetShown(true, false);
        break;
    case REVERT:
        dialog_->SetQuestion(this, REVERT_CONFIRMED, "System/UI/Menu/Confirmations/RevertToCheckpoint");
        dialog_->SetShown(true, false);
        break;
    case OPTIONS: OpenOver("OptionsMenu"); break;
    case HELP: OpenOver("HelpMenu"); break;
    case RESUME:
        if (shown_) {
            shown_ = false;
            BlendOutAndHide(0.3f, UIACTIONFLAG_SYSTEMTIME);
            PlayHUDSound("MenuOut");
        }
        SetMenuReturnState(MenuRoot::RETURN_NONE);
        break;
    case RESTART_CONFIRMED:
    case REVERT_CONFIRMED:
        // The failure is booked before the level restarts, for chain 1 alone.
        if (chain == 1 && gLevelsList && gGameSession)
            gLevelsList->AddLevelFailure(1, gGameSession->GetCurrentLevelNumber());
        if (action == RESTART_CONFIRMED) {
            host_.SaveGame(1);
            host_.RestartLevel(false);
        } else if (host_.RestoreSavedGame()) {
            host_.RestartLevel(true);
        }
        Resume(false);
        break;
    case EXIT_CONFIRMED: {
        gSequenceSystem.StopAllSequences(false, false, nullptr);
        gSequenceSystem.Clear();
        uint32_t state = 2;
        // In the arena, endless number 1 gives state 3 and anything else, a missing session
        // included, gives 4. Outside it, a trial mode other than 0 gives 5, and a plain mission
        // keeps 2.
        if (host_.PlaysArena())
            state = gGameSession && gGameSession->GetCurrentEndlessNumber() == 1 ? 3 : 4;
        else if (gGameSession && gGameSession->GetTrialMode() != 0)
            state = 5;
        SetMenuReturnState(state);
        // The event name depends on the chain, not on the trial mode tested above; without a
        // session chain is 0, which logs LevelExit.
        host_.LogAnalyticsEvent(chain >= 1 && chain <= 3 ? "TrialsExit" : "LevelExit");
        host_.SwitchScene(host_.GetMainMenuScene());
        // Comes last, so the clocks stay stopped until the scene switch has been asked for.
        Resume(true);
        break;
    }
    case ANSWERED_NO:
        if (!buttonsShown_) {
            buttonsShown_ = true;
            outer_->RemoveAllActions();
            outer_->ShowAndBlendIn(0.3f, UIACTIONFLAG_SYSTEMTIME);
        }
        break;
    default: break;
    }
}

// Question ids are themselves Action values, so a yes goes into pending_ unchanged. RESTART (0),
// for example, asks with RESTART_CONFIRMED (6); a yes makes 6 pending, and Update restarts the
// level after 0.3 s, when the dialog and the menu have faded. A no keeps the menu up and brings
// its buttons back.
void InGameMenu::OnConfirmation(bool yes, int questionId)
{
    dialog_->SetShown(false, false);
    deadline_ = MenuDeadline(0.3f);
    busy_ = true;
    if (!yes) {
        pending_ = ANSWERED_NO;
        return;
    }
    if (shown_) {
        shown_ = false;
        BlendOutAndHide(0.3f, UIACTIONFLAG_SYSTEMTIME);
        PlayHUDSound("MenuOut");
    }
    pending_ = questionId;
}

// --- interruption ----------------------------------------------------------------------------------------------------

InterruptionMenu::InterruptionMenu(MainScreen* screen) : screen_(screen)
{
    SetName("InterruptionMenu");
    RaiseFlag(UIFLAG_TRANSPARENT);
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    // A layout 960 wide gets the taller row: frame and button are both 104 high, against a frame
    // of 94 around a button of 92 elsewhere.
    const bool c = w == 960.0f;
    const float g = c ? 104.0f : 94.0f;
    const float frameY = h * 0.5f + (c ? 5.0f : 8.0f);
    // The title stands centred above the frame, clear of the Continue box.
    UIText* title = MakeMenuText("iPhone/Menu/Logo/Paused", 48, w * 0.5f, frameY - g * 0.5f - 40.0f);
    title->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    title->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.9f));
    title->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
    AddChild(title);
    UIRoundedRect* frame = MakeMenuFrame(700.0f, g, Vector(0.0f, 0.0f, 0.0f, 0.8f));
    frame->SetAnchor(350.0f, g * 0.5f);
    frame->SetPosition(w * 0.5f, frameY);
    AddChild(frame);
    continue_ = new MenuPictureButton(0, "iPhone/Menu/Logo/Continue", kIcons, 0, 3, 1, 8, 692.0f, c ? 104.0f : 92.0f);
    // Measured inside the frame, whose middle is (350, g / 2).
    continue_->SetPosition(350.0f, g * 0.5f);
    frame->AddChild(continue_);
    Hide();
}

// Activation just starts the wait. Deactivation undoes the stages that were reached, judged by
// paused_ and modal_, so ending it during the wait releases no pause that was not taken.
void InterruptionMenu::SetActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        if (paused_)
            return;
        // The application settles for a moment before the game pauses.
        waiting_ = true;
        settleDeadline_ = MenuDeadline(kSettleSeconds);
        return;
    }
    waiting_ = false;
    countdown_ = 0;
    if (paused_) {
        PauseClocks(false);
        paused_ = false;
    }
    if (modal_ && screen_) {
        screen_->PopModalPause(false);
        modal_ = false;
    }
    if (screen_)
        screen_->SetHUDVisible(true, requester_, false);
    BlendOutAndHide(0.3f, UIACTIONFLAG_SYSTEMTIME);
}

// The call that finds the wait over stops the clocks and sets countdown_ to 3. The next three
// calls take it to 2, 1 and 0, and the last of them shows the notice. At 0 the counter is idle, so
// this happens once per activation.
void InterruptionMenu::Update()
{
    if (waiting_) {
        if (!MenuDue(settleDeadline_))
            return;
        waiting_ = false;
        PauseClocks(true);
        paused_ = true;
        countdown_ = 3;
        return;
    }
    if (countdown_ > 0 && --countdown_ == 0) {
        if (screen_) {
            screen_->PushModalPause(false, false);
            // Notes that a pop is owed to the main screen when the menu is deactivated.
            modal_ = true;
            screen_->SetHUDVisible(false, requester_, false);
        }
        ShowAndBlendIn(0.3f, UIACTIONFLAG_SYSTEMTIME);
    }
}

// During the wait and the countdown no touch reaches Continue, but it is still reported as taken.
bool InterruptionMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    if (countdown_ > 0 || waiting_)
        return true;
    if (elementId == continue_->GetHitId() && continue_->IsClickable()) {
        continue_->SetTouchId(touchId);
        continue_->OnPressed();
    }
    return true;
}

void InterruptionMenu::OnTouchEnd(int64_t elementId, int touchId)
{
    // A touch id of -1 gets through although it names no finger, which lets the back action
    // resume.
    if (touchId != continue_->GetTouchId() && touchId != -1)
        return;
    continue_->SetTouchId(-1);
    continue_->OnReleased();
    if (elementId != 0 && continue_->IsClickable() && !waiting_ && countdown_ == 0) {
        PlayHUDSound("MainScreenButtonPressed");
        SetActive(false);
    }
}
