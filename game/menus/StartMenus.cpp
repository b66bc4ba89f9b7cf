/*
 * Builds two menu panels, the logo panel and the start menu, and drives both the same way. The
 * constructor places the buttons, Open resets the state and plays the fade-in, a tap is stored as
 * a pending action, and Update carries that action out once DueAction reports it. The host
 * supplies the saved game, the profile, the camera modes and the web pages, while the global
 * session, which may be null, receives the chosen level chain. Open clears the pending action of
 * the previous visit, so a reopened panel never repeats an old tap.
 */
#include "game/menus/StartMenus.h"

#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/hud/HUDElement.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kIcons = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";

float LayoutWidth()
{
    return UIScreen::GetLayoutWidth();
}

float LayoutHeight()
{
    return UIScreen::GetLayoutHeight();
}

}  // namespace

// --- logo ------------------------------------------------------------------------------------------------------------

LogoPanel::LogoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("LogoPanel");
    const float w = LayoutWidth();
    const float h = LayoutHeight();
    go_ = AddButton(new MenuIconButton(GO, "iPhone/Menu/Logo/Go", kIcons, 0, 0, 4, 4, 92, 92, false, 20));
    go_->SetPosition(w * 0.5f, 450.0f);
    logo_ = new UIPicture();
    logo_->SetName("Logo");
    logo_->SetShader("iPhoneUI", "");
    logo_->SetTexture("iPhone/UI/Logos/Tessary_Logo_01_$cxy.dds");
    logo_->SetSize(1024.0f, 256.0f);
    // Half the picture's size, so the position below names its middle and the logo stays centred
    // at any layout width.
    logo_->SetAnchor(512.0f, 128.0f);
    logo_->SetPosition(w * 0.5f, h * 0.5f - 35.0f, 50.0f);
    AddChild(logo_);
    web_ = AddButton(new MenuIconButton(WEB, nullptr, kIcons, 2, 2, 4, 8, 92, 46, false, 0));
    web_->SetAnchor(0.0f, 46.0f);
    web_->SetPosition(70.0f, 604.0f);
    web_->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTBOTTOM);
    // The panel starts hidden, in step with the base's shown flag, which starts false; the first
    // SetShown(true) then opens it.
    Hide();
}

void LogoPanel::Open(bool)
{
    host_.ActivateSceneParameters("BLACK", 0.0f);
    host_.ActivateSceneParameters("WHITE", 3.0f);
    ClearPending();
    actionDeadline_ = Time();
    // Made clear before Show, so that the pieces don't appear at full colour before their fade-in
    // begins.
    for (UIElement* e : {static_cast<UIElement*>(logo_), static_cast<UIElement*>(go_), static_cast<UIElement*>(web_)})
        e->SetLinearColor(menucolour::kClear);
    Show();
    // An earlier visit may have left fades queued on these elements; they would run ahead of the
    // ones added below.
    for (UIElement* e : {static_cast<UIElement*>(logo_), static_cast<UIElement*>(go_), static_cast<UIElement*>(web_)})
        e->RemoveAllActions();
    // The waits are queued ahead of the fades: logo and Go are fully visible after 2.5 s (1.5 +
    // 1.0), the web button after 3.5 s (3.2 + 0.3).
    logo_->Wait(1.5f, UIACTIONFLAG_SYSTEMTIME);
    go_->Wait(1.5f, UIACTIONFLAG_SYSTEMTIME);
    web_->Wait(3.2f, UIACTIONFLAG_SYSTEMTIME);
    logo_->ChangeLinearColor(1.0f, menucolour::kWhite, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_SINE);
    go_->ChangeLinearColor(1.0f, menucolour::kWhite, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_SINE);
    web_->ChangeLinearColor(0.3f, menucolour::kWhite, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_SINE);
    // Go takes input after 0.2 s, while it is still clear, so the title can be left before its
    // fade-in has run. The web button stays blocked until 4.3 s, 0.8 s after it is fully visible.
    go_->BlockInput(0.2f);
    web_->BlockInput(4.3f);
}

bool LogoPanel::OnTouchBegin(uint32_t elementId, int touchId)
{
    if (elementId == go_->GetHitId() && go_->IsClickable()) {
        go_->SetTouchId(touchId);
        go_->OnPressed();
    } else if (elementId == web_->GetHitId() && web_->IsClickable()) {
        web_->SetTouchId(touchId);
        web_->OnReleased();
    }
    return true;
}

void LogoPanel::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (touchId == web_->GetTouchId()) {
        web_->SetTouchId(-1);
        web_->OnReleased();
        if (elementId != 0 && web_->IsClickable()) {
            host_.OpenURL(menulinks::kMakerSite);
            PlayHUDSound("MainScreenButtonPressed");
        }
    }
    if (touchId == go_->GetTouchId()) {
        go_->SetTouchId(-1);
        go_->OnReleased();
        // A second tap during the fade-out finds an action pending and is ignored; otherwise it
        // would push the deadline back by another 0.3 s.
        if (elementId != 0 && go_->IsClickable() && pendingAction_ < 0) {
            PlayHUDSound("MainScreenButtonPressed");
            // The delay equals the fade-out time below, so the camera mode changes when the pieces
            // have gone.
            SetPending(0, 0.3f);
            // After an early tap these two may still have their fade-in queued, which would
            // brighten them again on the way out.
            web_->RemoveAllActions();
            logo_->RemoveAllActions();
            for (UIElement* e :
                 {static_cast<UIElement*>(go_), static_cast<UIElement*>(web_), static_cast<UIElement*>(logo_)})
                e->ChangeLinearColor(0.3f, menucolour::kClear, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE, 0);
        }
    }
}

void LogoPanel::Update()
{
    // DueAction answers -1 until the deadline has passed. The action is cleared before the camera
    // call, so one tap changes the mode once.
    if (DueAction() == 0) {
        ClearPending();
        host_.SetCameraMode(8);
    }
}

// --- start menu ------------------------------------------------------------------------------------------------------

StartMenu::StartMenu(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("StartMenu");
    const float w = LayoutWidth();
    // The panel's origin lies on the right edge of the layout, so children use negative x. The
    // middle of the screen is -w / 2, and a screen position x is written as x - w: with w = 1024,
    // an icon meant for 650 gets -374.
    SetPosition(w, 0.0f);
    UIText* title = MakeMenuText("iPhone/Menu/Start/Title", 48, -806.0f, 58.0f);
    title->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_CENTER);
    title->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.9f));
    title->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
    AddChild(title);
    UIRoundedRect* frame = MakeMenuFrame(700.0f, 427.0f, Vector(0.0f, 0.0f, 0.0f, 0.8f));
    // Half of the frame's 700 units are taken off the middle, which centres the frame behind the
    // column of picture buttons.
    frame->SetPosition(-w * 0.5f - 350.0f, 100.0f);
    AddChild(frame);
    auto picture = [&](int id, const char* caption, float y) {
        MenuPictureButton* b = AddButton(new MenuPictureButton(id, caption, kIcons, 0, 3, 1, 8, 692, 98));
        b->SetPosition(-w * 0.5f, y);
        return b;
    };
    resume_ = picture(RESUME, "iPhone/Menu/Start/Button_Resume", 149.0f);
    resume_->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
    picture(CAMPAIGN, "iPhone/Menu/Start/Button_Select", 231.0f)->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
    trials_ = picture(TRIALS, "iPhone/Menu/Start/Button_Commander_Trials", 313.0f);
    picture(MORE_GAMES, "iPhone/Menu/Start/Button_More_Games", 395.0f);
    MenuPictureButton* banner =
        AddButton(new MenuPictureButton(BANNER, nullptr, "iPhone/UI/Menu/Banner_01$cxy.dds", 0, 0, 1, 1, 688, 98));
    banner->SetPosition(-w * 0.5f, 478.0f);
    auto icon = [&](int id, float column, float row, float margin, float x, float y) {
        MenuIconButton* b =
            AddButton(new MenuIconButton(id, nullptr, kIcons, column, row, 4, 4, 92, 92, false, margin));
        b->SetAnchor(46.0f, 46.0f);
        b->SetPosition(x - w, y);
        b->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTBOTTOM);
        return b;
    };
    icon(OPTIONS, 1, 0, 20, 650.0f, 580.0f);
    leaderboards_ = icon(LEADERBOARDS, 2, 0, 0, 770.0f, 580.0f);
    // Disabled until OnActivated has asked the host whether the score centre can be shown.
    leaderboards_->SetState(MenuButton::DISABLED);
    icon(HELP, 3, 0, 0, 890.0f, 580.0f);
    MenuIconButton* web = AddButton(new MenuIconButton(WEB, nullptr, kIcons, 2, 2, 4, 8, 92, 46, false, 0));
    web->SetAnchor(0.0f, 46.0f);
    web->SetPosition(70.0f - w, 604.0f);
    web->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTBOTTOM);
    MenuIconButton* facebook =
        AddButton(new MenuIconButton(FACEBOOK, nullptr, "iPhone/UI/facebook_icon.dds", 0, 0, 1, 1, 46, 46, false, 0));
    facebook->SetAnchor(0.0f, 46.0f);
    facebook->SetPosition(45.0f - w, 497.0f);
    facebook->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTBOTTOM);
    MenuIconButton* twitter =
        AddButton(new MenuIconButton(TWITTER, nullptr, "iPhone/UI/twitter_icon.dds", 0, 0, 1, 1, 46, 46, false, 0));
    twitter->SetPosition(45.0f - w, 552.0f);
    twitter->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTBOTTOM);
}

std::vector<MenuButton*> StartMenu::CornerIcons() const
{
    std::vector<MenuButton*> icons;
    // Every id listed here must belong to a button added in the constructor: FindButton answers
    // null for an unknown id, and both transitions use the pointers without a test.
    for (int id : {OPTIONS, LEADERBOARDS, HELP, WEB, BANNER, FACEBOOK, TWITTER})
        icons.push_back(FindButton(id));
    return icons;
}

void StartMenu::RefreshResume()
{
    // This call comes first because the level number and trial mode read below are taken from the
    // session after the restore.
    if (!host_.RestoreSavedGame()) {
        resume_->SetState(MenuButton::DISABLED);
        return;
    }
    resume_->SetState(MenuButton::MARKED);
    // Without a session the caption falls back to level 1.
    uint32_t n = gGameSession ? gGameSession->GetCurrentLevelNumber() : 1;
    const char* caption = "iPhone/Menu/Start/Button_Resume";
    if (gGameSession && gGameSession->GetTrialMode() != 0) {
        caption = "iPhone/Menu/Start/Button_ResumeTrial";
        if (const iPhoneGamerProfile* profile = host_.GetProfile())
            n = std::min(n, profile->GetLastUnlockedLevel(1));
    }
    // Room for the longest case: a space, the ten digits of the largest 32-bit number and the
    // terminator make 12 characters.
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), " %02u", n);
    resume_->SetCaption(caption, suffix);
}

void StartMenu::Open(bool)
{
    RefreshResume();
    const iPhoneGamerProfile* profile = host_.GetProfile();
    // Without a profile the trials count as locked.
    const bool trials = profile && profile->GetLastUnlockedLevel(1) != iPhoneGamerProfile::kNoLevel;
    // The button is touched only when the answer changes. The flag starts true, matching a button
    // that was built enabled, so a first visit with locked trials does disable it.
    if (trials != trialsEnabled_) {
        trialsEnabled_ = trials;
        trials_->GetPicture()->SetLinearColor(trials ? menucolour::kBright
                                                     : Vector(0.737255f, 0.737255f, 0.737255f, 1));
        trials_->SetState(trials ? MenuButton::NORMAL : MenuButton::DISABLED);
    }
    OnActivated();
    ClearPending();
    // The deadline goes back to its initial value as well, because the link buttons store an
    // action without setting a deadline of their own.
    actionDeadline_ = Time();
    // The icons finish fading in after 0.4 s and accept input from 0.5 s on.
    OpenTransition(CornerIcons(), 0.5f);
    host_.ActivateSceneParameters("WHITE", 0.8f);
}

void StartMenu::OnActivated()
{
    leaderboards_->SetState(host_.CanShowScoreCentre() ? MenuButton::NORMAL : MenuButton::DISABLED);
}

bool StartMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    for (MenuButton* button : buttons_) {
        if (button->GetHitId() == elementId && button->IsClickable()) {
            button->SetTouchId(touchId);
            button->OnPressed();
        }
    }
    // The touch is answered as taken even when it hit no button.
    return true;
}

void StartMenu::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    for (MenuButton* button : buttons_) {
        if (button->GetTouchId() != touchId)
            continue;
        button->SetTouchId(-1);
        button->OnReleased();
        // A disabled button can still be pressed and released, but the tap ends here. The sign is
        // tested before the cast, because a negative id would turn into a large unsigned one.
        if (elementId <= 0 || !button->IsClickable() || button->GetHitId() != uint32_t(elementId) ||
            button->GetState() == MenuButton::DISABLED)
            continue;
        PlayHUDSound("MainScreenButtonPressed");
        const int id = button->GetButtonId();
        pendingAction_ = id;
        // These actions leave the menu open: no flip-out, no input block and no new deadline.
        if (id == LEADERBOARDS || id == WEB || id == BANNER || id == FACEBOOK || id == TWITTER)
            continue;
        // Long enough for the flip-out, which takes 0.4 s (a wait of 0.1 and a turn of 0.3).
        actionDeadline_ = MenuDeadline(0.5f);
        CloseTransition(CornerIcons());
        // The block outlasts the 0.5 s deadline, so no further tap can replace the pending action
        // before Update performs it.
        for (MenuButton* b : buttons_)
            b->BlockInput(1.0f);
        // Among the ids in use this means RESUME, CAMPAIGN and TRIALS (0, 1 and 4), the choices
        // that leave for a game or a mission choice; options, help and more games keep the scene's
        // brightness.
        if (id <= 5)
            host_.ActivateSceneParameters("BLACK", 0.8f);
    }
}

void StartMenu::Update()
{
    const int action = DueAction();
    if (action < 0)
        return;
    switch (action) {
    case RESUME:
        // Raised before the scene switch, so the flag is already set when the saved scene starts
        // to load.
        if (gGameSession)
            gGameSession->SetResumePending(true);
        host_.SwitchScene(host_.GetSavedScene());
        return;
    case CAMPAIGN:
        // The chain is chosen before the camera mode changes, so whatever the new mode opens finds
        // the right one: 0 for the campaign, 1 for the trials.
        if (gGameSession)
            gGameSession->SetCurrentLevelChain(0);
        host_.SetCameraMode(4);
        return;
    case TRIALS:
        if (gGameSession)
            gGameSession->SetCurrentLevelChain(1);
        host_.SetCameraMode(7);
        break;
    case OPTIONS: ShowPanelByName("OptionsMenu"); break;
    case LEADERBOARDS:
        host_.LogAnalyticsEvent("ShowLeaderboards");
        host_.ShowScoreCentre();
        break;
    case HELP: host_.SetCameraMode(9); break;
    case WEB: host_.OpenURL(menulinks::kMakerSite); break;
    case BANNER: host_.OpenURL(menulinks::kBannerStore); break;
    case FACEBOOK: host_.OpenURL(menulinks::kMakerFacebook); break;
    case TWITTER: host_.OpenURL(menulinks::kMakerTwitter); break;
    case MORE_GAMES: ShowPanelByName("MoreGamesPanel"); break;
    default: break;
    }
    ClearPending();
}
