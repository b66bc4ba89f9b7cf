/*
 * Builds and drives two menu panels: the difficulty choice that starts a level, and the options
 * with volume, subtitles and language. Touch handlers mostly just note what is to happen, as a
 * pending action with a delay or as a start deadline, and Update carries it out when it is due,
 * leaving time for the panel to fade or slide away. The difficulty panel needs Prepare before
 * Open, since the scene and mode are read from its fields. The options panel copies its controls
 * into the settings in Update and saves them on leaving. In both, paused_ keeps pausing and
 * resuming in pairs.
 */
#include "game/menus/DifficultyOptions.h"

#include "game/menus/InGameMenus.h"
#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"
#include "game/menus/MissionSelector.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/hud/HUDElement.h"

#include "Engine/loop/Game.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"

using namespace menucolour;

namespace {

constexpr const char* kIcons = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";

// Gives the horizontal position of a touch that is still down, as a fraction that
// OptionsMenu::Update multiplies by the layout width. A negative id means no touch; on false, x is
// left unchanged.
bool GameTapReader(int touchId, float& x)
{
    if (touchId < 0 || !gGame.IsTapStillActive(uint32_t(touchId)))
        return false;
    x = gGame.GetTapPosition(uint32_t(touchId)).x;
    return true;
}

// One reader shared by all OptionsMenu objects. SetTapReader replaces it, and passing null puts
// the game's own reader back.
OptionsMenu::TapReader gTapReader = GameTapReader;

void PauseClocks(bool pause)
{
    gGame.GetGameTimer().Pause(pause);
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

// Back to the in-game menu when the menus were opened over a mission.
bool ReturnToInGameMenu(MenuRoot& root, MainScreen* screen)
{
    // False means nothing was changed and the caller has to choose the next panel itself, as
    // OptionsMenu::Update does with the start menu.
    if (GetMenuReturnState() != MenuRoot::RETURN_OVER_MISSION)
        return false;
    root.ShowPanel(false, nullptr);
    if (InGameMenu* menu = InGameMenu::GetCurrent())
        menu->SetShown(true, false, true);
    if (screen)
        screen->PopModalPause(false);
    return true;
}

UIText* Title(const char* id, float x, float y)
{
    UIText* title = MakeMenuText(id, 48, x, y);
    title->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_CENTER);
    title->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.9f));
    title->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
    return title;
}

}  // namespace

// Gives other menus access to the helper above, which is local to this file.
bool ReturnToInGameMenuAfterMenus(MenuRoot& root, MainScreen* screen)
{
    return ReturnToInGameMenu(root, screen);
}

// --- difficulty ------------------------------------------------------------------------------------------------------

DifficultySelection::DifficultySelection(MenuRoot& root, MenuHost& host, MainScreen* screen)
    : SubmenuPanel(root, host, screen)
{
    SetName("DifficultySelection");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    content_ = new UIElement();
    content_->RaiseFlag(UIFLAG_TRANSPARENT);
    content_->Hide();
    AddChild(content_);
    content_->AddChild(Title("iPhone/Menu/MissionSelector/DifficultyTitle", 154.0f, 150.0f));
    UIRoundedRect* frame = MakeMenuFrame(700.0f, 290.0f, Vector(0.0f, 0.0f, 0.0f, 0.8f));
    // The anchor's 135 is not half of the height of 290: the frame reaches 135 above the middle of
    // the screen and 155 below it.
    frame->SetAnchor(350.0f, 135.0f);
    frame->SetPosition(w * 0.5f, h * 0.5f);
    content_->AddChild(frame);
    backContainer_ = new UIElement();
    backContainer_->RaiseFlag(UIFLAG_TRANSPARENT);
    backContainer_->Hide();
    AddChild(backContainer_);
    MenuIconButton* back =
        AddButton(new MenuIconButton(BACK, nullptr, kIcons, 0, 0, 4, 4, 92, 92, true, 20), backContainer_);
    back->SetPosition(w * 0.5f + 410.0f, 60.0f);
    back->SetRotation(180.0f);
    back->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);
    const char* const captions[] = {"System/UI/Menu/Casual", "System/UI/Menu/Normal", "System/UI/Menu/Hardcore"};
    // The captions must stay in the order of the button ids, because OnTouchEnd subtracts CASUAL
    // to get the level: 0, 1 or 2. The rows lie at 242, 332 and 422.
    for (int i = 0; i < 3; ++i) {
        MenuPictureButton* b =
            AddButton(new MenuPictureButton(CASUAL + i, captions[i], kIcons, 0, 3, 1, 8, 692, 104), content_);
        b->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
        b->SetPosition(w * 0.5f, 242.0f + 90.0f * float(i));
    }
    Hide();
}

// Stores what ChooseDifficulty and Update will need later. The scene name is copied because it is
// used only after the fade, and a null name becomes an empty one. Resetting starting_ lets the
// panel take touches again after an earlier start.
void DifficultySelection::Prepare(const char* scene, uint32_t levelNumber, uint32_t endless, uint32_t trial)
{
    starting_ = false;
    scene_ = scene ? scene : "";
    levelNumber_ = levelNumber;
    endless_ = endless;
    trial_ = trial;
}

void DifficultySelection::Open(bool instant)
{
    // A trial offers no choice: it starts at once with level 1, the Normal button's level, and
    // returns before any modal pause is pushed.
    if (trial_ >= 1) {
        ChooseDifficulty(1);
        return;
    }
    RemoveAllActions();
    Show();
    ClearPending();
    // Opening a panel that is already open must not push a second pause, as Close pops just one.
    // The flag is set even without a screen, so both places test the screen separately.
    if (screen_ && !paused_)
        screen_->PushModalPause(instant, false);
    paused_ = true;
    for (UIElement* c : {content_, backContainer_}) {
        c->RemoveAllActions();
        c->ShowAndBlendIn(instant ? 0.0f : 0.3f, UIACTIONFLAG_HALFSINE | UIACTIONFLAG_SYSTEMTIME);
    }
}

void DifficultySelection::Close(bool instant)
{
    ReleaseAll();
    if (paused_) {
        if (screen_)
            screen_->PopModalPause(instant);
        paused_ = false;
    }
    for (UIElement* c : {content_, backContainer_}) {
        c->RemoveAllActions();
        if (instant)
            c->Hide();
        else
            c->BlendOutAndHide(0.3f, UIACTIONFLAG_INVHALFSINE | UIACTIONFLAG_SYSTEMTIME);
    }
}

// Starts the level in two steps: the session gets its values and the fade begins here, while
// Update switches the scene once the deadline has passed. Meanwhile starting_ makes both touch
// handlers ignore input, so a second tap cannot choose again.
void DifficultySelection::ChooseDifficulty(uint32_t level)
{
    starting_ = true;
    // The same 0.8 seconds are given to the BLACK scene parameters below, so the switch falls at
    // the end of that fade.
    startDeadline_ = MenuDeadline(0.8f);
    root_.GetMissionSelector()->SetShown(false, false);
    SetShown(false, false);
    if (gGameSession) {
        gGameSession->SetCurrentLevelNumber(levelNumber_);
        gGameSession->SetCurrentEndlessNumber(endless_);
        gGameSession->SetTrialMode(trial_);
        gGameSession->SetDifficulty(level);
    }
    // Saved only for a start with endless number 0, and after the session has received the new
    // level and difficulty.
    if (endless_ == 0)
        host_.SaveGame(0);
    host_.ActivateSceneParameters("BLACK", 0.8f);
}

void DifficultySelection::Update()
{
    // While a start is waiting, pending actions are not looked at. The flag is cleared before the
    // switch, so the scene is switched once per choice.
    if (starting_) {
        if (MenuDue(startDeadline_)) {
            starting_ = false;
            host_.SwitchScene(scene_.c_str());
            host_.LogAnalyticsEvent(trial_ == 0 ? "StartLevel" : "StartTrial");
        }
        return;
    }
    // Action 1 is the way back to the mission selector, which is told to keep its map before it is
    // shown.
    if (DueAction() == 1) {
        ClearPending();
        root_.GetMissionSelector()->SetKeepMap(true);
        root_.SwitchPanel("MissionSelector", false);
    }
}

bool DifficultySelection::OnTouchBegin(uint32_t elementId, int touchId)
{
    if (starting_)
        return false;
    return PressButtonAt(elementId, touchId) != nullptr;
}

// An id of -1 means going back without a button, a positive id is the element under the finger,
// and 0 means the button can be found only by its touch. Pressing Hardcore and sliding off before
// letting go ends with id 0: the button is released, but no level starts.
void DifficultySelection::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (starting_)
        return;
    if (elementId == -1) {
        SetPending(1, 0.3f);
        SetShown(false, false);
        return;
    }
    for (MenuButton* button : buttons_) {
        const bool byElement = elementId > 0 && button->GetHitId() == uint32_t(elementId);
        const bool byTouch = elementId == 0 && button->GetTouchId() == touchId;
        if (!byElement && !byTouch)
            continue;
        button->RemoveAllActions();
        button->SetTouchId(-1);
        button->OnReleased();
        if (!byElement || !button->IsClickable())
            return;
        PlayHUDSound("MainScreenButtonPressed");
        if (button->GetButtonId() == BACK) {
            SetPending(1, 0.3f);
            SetShown(false, false);
        } else {
            ChooseDifficulty(uint32_t(button->GetButtonId() - CASUAL));
        }
        return;
    }
}

// --- options ---------------------------------------------------------------------------------------------------------

void OptionsMenu::SetTapReader(TapReader reader)
{
    gTapReader = reader ? reader : GameTapReader;
}

OptionsMenu::OptionsMenu(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("OptionsMenu");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    // The panel's origin lies at the right edge of the screen, so its children use negative
    // positions: -w * 0.5 is the middle of the screen.
    SetPosition(w, 0.0f);
    content_ = new UIElement();
    content_->RaiseFlag(UIFLAG_TRANSPARENT);
    AddChild(content_);
    content_->AddChild(Title("iPhone/Menu/Options/Options", -w * 0.5f - 360.0f, 165.0f));
    const float boxWidth = 0.8f * w + 6.0f;
    const float boxHeight = 0.4f * h;
    UIRoundedRect* box = MakeMenuFrame(boxWidth, boxHeight, Vector(0.0f, 0.0f, 0.0f, 0.8f));
    box->SetAnchor(boxWidth * 0.5f, boxHeight * 0.5f);
    box->SetPosition(-w * 0.5f, h * 0.5f + 10.0f);
    content_->AddChild(box);
    MenuIconButton* back = AddButton(new MenuIconButton(BACK, nullptr, kIcons, 0, 0, 4, 4, 92, 92, true, 20), content_);
    back->SetPosition(-w * 0.5f + 410.0f, 60.0f);
    back->SetRotation(180.0f);
    back->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);
    const char* const labels[] = {"iPhone/Menu/Options/Music", "iPhone/Menu/Options/Sound",
                                  "iPhone/Menu/Options/Subtitle"};
    for (int i = 0; i < 3; ++i) {
        UIText* label = MakeMenuText(labels[i], 25, 25.0f, 50.0f + 76.0f * float(i));
        label->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_CENTER);
        box->AddChild(label);
    }
    MenuSettings& settings = host.GetSettings();
    music_ = AddButton(new MenuSlider(MUSIC, 350.0f, 45.0f), box);
    music_->SetPosition(580.0f, 54.0f);
    sound_ = AddButton(new MenuSlider(SOUND, 350.0f, 45.0f), box);
    sound_->SetPosition(580.0f, 130.0f);
    // The sliders' left edge in screen units, needed because taps arrive in screen coordinates:
    // the box's left edge, plus the slider's centre at 580, minus half of its width of 350. With w
    // = 1000 the box is 806 wide and the result is 500 - 403 + 580 - 175 = 502.
    sliderLeft_ = w * 0.5f - boxWidth * 0.5f + 580.0f - 175.0f;
    subtitles_ = AddButton(new MenuToggle(SUBTITLES, 200.0f, 45.0f, settings.GetSubtitles(), 40.0f, 20.0f), box);
    subtitles_->SetActiveColour(kAmber);
    subtitles_->SetPosition(656.0f, 206.0f);
    MenuTextButton* info = AddButton(new MenuTextButton(SHOW_INFO, "iPhone/Menu/Options/ShowInfo", 550.0f, 45.0f), box);
    info->SetLinearColor(kWhite);
    info->SetPosition(209.0f, 270.2f);
    // The text language steps through the languages on each tap; it sits
    // in the subtitles' row, between the label and the toggle, inside the box.
    language_ = AddButton(new MenuTextButton(LANGUAGE, "iPhone/Menu/Options/Language", 220.0f, 45.0f), box);
    language_->SetLinearColor(kWhite);
    language_->SetPosition(260.0f, 180.0f);
    // The starting point for the comparison in Update, so that the subtitles setting is written
    // only after the toggle has really changed.
    lastSubtitles_ = subtitles_->IsOn();
    music_->SetValue(settings.GetMusicVolume());
    sound_->SetValue(settings.GetSoundVolume());
    ShowLanguage();
    Hide();
}

void OptionsMenu::ShowLanguage()
{
    // Indexed by the settings' language number, so the order is fixed. A further language needs a
    // name here and a higher bound below; numbers from 11 up show as English.
    const char* const names[] = {"Polski",   "English", "Deutsch", "Francais",  "Italiano", "Espanol",
                                 "Japanese", "Chinese", "Russian", "Portugues", "Korean"};
    const uint32_t language = host_.GetSettings().GetTextLanguage();
    language_->GetText()->SetText(language < 11 ? names[language] : "English");
}

void OptionsMenu::Open(bool)
{
    // The clocks are paused once per opening and resumed once in Close, however often Open is
    // called in between.
    if (!paused_) {
        PauseClocks(true);
        paused_ = true;
    }
    // The blend runs on the first opening only, as nothing here clears the flag; later openings
    // rely on OpenTransition. It runs on system time, since the game clocks have just been paused.
    if (!contentShown_) {
        contentShown_ = true;
        content_->RemoveAllActions();
        content_->ShowAndBlendIn(0.3f, UIACTIONFLAG_SYSTEMTIME);
    }
    MenuSettings& settings = host_.GetSettings();
    // The sliders must match the settings before the next Update, which would otherwise write
    // their old values over volumes changed elsewhere.
    music_->SetValue(settings.GetMusicVolume());
    sound_->SetValue(settings.GetSoundVolume());
    ClearPending();
    actionDeadline_ = Time();
    OpenTransition({FindButton(BACK)}, 0.3f);
    HideHUD(true);
}

void OptionsMenu::Close(bool)
{
    if (paused_) {
        PauseClocks(false);
        paused_ = false;
    }
    HideHUD(false);
}

// Starts the closing transition now and leaves the action to Update: 2 opens the licence menu, 3
// goes back to the in-game or start menu.
void OptionsMenu::Leave(int action, float seconds)
{
    SetPending(action, seconds);
    CloseTransition({FindButton(BACK)});
}

void OptionsMenu::Update()
{
    MenuSettings& settings = host_.GetSettings();
    // The drag is polled here, not driven by move events. For a tap at 0.6 of a layout 1000 wide,
    // with the left edge at 502, the slider is asked for the fraction at 98. Once the touch has
    // ended, active is false and tells the slider so.
    for (MenuSlider* slider : {music_, sound_}) {
        float x = 0.0f;
        const bool active = gTapReader(slider->GetDragTouch(), x);
        slider->UpdateDrag(active, slider->FractionAt(x * UIScreen::GetLayoutWidth() - sliderLeft_));
    }
    // Compared first, so the setters run only when a slider has moved. The new volume reaches the
    // settings during the drag, not on release.
    if (settings.GetMusicVolume() != music_->GetValue())
        settings.SetMusicVolume(music_->GetValue());
    if (settings.GetSoundVolume() != sound_->GetValue())
        settings.SetSoundVolume(sound_->GetValue());
    if (subtitles_->IsOn() != lastSubtitles_) {
        lastSubtitles_ = subtitles_->IsOn();
        settings.SetSubtitles(lastSubtitles_);
    }
    const int action = DueAction();
    if (action == 2) {
        ClearPending();
        // The settings are saved once on leaving, before the next panel appears, not for every
        // step of a slider.
        settings.Save();
        ShowPanelByName("LicenseMenu");
    } else if (action == 3) {
        ClearPending();
        settings.Save();
        if (!ReturnToInGameMenu(root_, screen_))
            ShowPanelByName("StartMenu");
    }
}

bool OptionsMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    // A slider remembers the touch that began the drag, and Update follows that touch through the
    // tap reader. Other buttons just show themselves pressed.
    for (MenuButton* button : buttons_) {
        if (button->GetHitId() != elementId || !button->IsClickable())
            continue;
        button->SetTouchId(touchId);
        if (button == music_ || button == sound_)
            static_cast<MenuSlider*>(button)->BeginDrag(touchId);
        else
            button->OnPressed();
        return true;
    }
    return false;
}

void OptionsMenu::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (elementId == -1) {
        Leave(3, 0.3f);
        return;
    }
    MenuButton* button = nullptr;
    bool click = false;
    // A release over a clickable button counts as a click. With id 0 the button is found by its
    // touch alone and click stays false, so it gives up the touch but its action does not run.
    for (MenuButton* b : buttons_) {
        if (elementId > 0 && b->GetHitId() == uint32_t(elementId) && b->IsClickable()) {
            button = b;
            click = true;
            break;
        }
        if (elementId == 0 && b->GetTouchId() == touchId && b->IsClickable()) {
            button = b;
            break;
        }
    }
    if (!button)
        return;
    button->SetTouchId(-1);
    if (click)
        PlayHUDSound("MainScreenButtonPressed");
    switch (button->GetButtonId()) {
    case BACK:
        button->OnReleased();
        if (click)
            Leave(3, 0.5f);
        break;
    case SUBTITLES:
        if (click)
            subtitles_->Toggle();
        break;
    case LANGUAGE:
        if (click) {
            MenuSettings& settings = host_.GetSettings();
            const uint32_t count = settings.GetLanguageCount();
            // The test prevents a division by zero. The language moves on by one and wraps: with
            // 11 languages, number 10 is followed by 0. ShowLanguage then reads the number back
            // from the settings.
            if (count > 0)
                settings.SetTextLanguage((settings.GetTextLanguage() + 1) % count);
            ShowLanguage();
        }
        break;
    case SHOW_INFO:
        if (click) {
            button->OnReleased();
            Leave(2, 0.3f);
        }
        break;
    // The sliders end up here: their drag is finished by Update when the tap reader reports the
    // touch as over.
    default: break;
    }
}
