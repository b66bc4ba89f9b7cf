/*
 * Supplies the behaviour that menu panels share: tracking whether they are shown, matching touches
 * to buttons, delaying an action and playing the flip transitions. A touch begin stores its id in
 * the button it hits, and the touch end finds the button by that id, wherever the finger has
 * moved. Derived panels store the resulting action with SetPending and poll it from Update,
 * usually behind CloseTransition.
 */
#include "game/menus/SubmenuPanel.h"

#include "game/menus/MenuRoot.h"

#include "game/hud/HUDElement.h"

SubmenuPanel::SubmenuPanel(MenuRoot& root, MenuHost& host, MainScreen* screen)
    : root_(root), host_(host), screen_(screen)
{
    RaiseFlag(UIFLAG_TRANSPARENT);
}

void SubmenuPanel::SetShown(bool shown, bool instant)
{
    // Repeated calls with the same state do nothing, so a transition isn't restarted. The flag
    // changes before Open or Close runs, so code called from them already reads the new state.
    if (shown == shown_)
        return;
    shown_ = shown;
    if (shown)
        Open(instant);
    else
        Close(instant);
}

MenuButton* SubmenuPanel::FindButton(int id) const
{
    for (MenuButton* button : buttons_)
        if (button->GetButtonId() == id)
            return button;
    return nullptr;
}

MenuButton* SubmenuPanel::PressButtonAt(uint32_t elementId, int touchId)
{
    for (MenuButton* button : buttons_) {
        if (button->GetHitId() == elementId && button->IsClickable()) {
            button->SetTouchId(touchId);
            button->OnPressed();
            return button;
        }
    }
    return nullptr;
}

MenuButton* SubmenuPanel::ReleaseButton(int64_t elementId, int touchId)
{
    for (MenuButton* button : buttons_) {
        if (button->GetTouchId() != touchId)
            continue;
        // The touch is let go before the click is judged, so a finger lifted elsewhere doesn't
        // leave the button held.
        button->SetTouchId(-1);
        button->OnReleased();
        // The sign test must precede the cast: -1 would become 4294967295 and be compared as a
        // real element id.
        if (elementId > 0 && button->IsClickable() && button->GetHitId() == uint32_t(elementId) &&
            button->GetState() != MenuButton::DISABLED)
            return button;
        return nullptr;
    }
    return nullptr;
}

void SubmenuPanel::ReleaseAll()
{
    for (MenuButton* button : buttons_) {
        button->SetTouchId(-1);
        button->OnReleased();
    }
}

void SubmenuPanel::SetPending(int action, float seconds)
{
    // Actions must be 0 or higher, since DueAction reads a negative value as none. A new action
    // replaces one still waiting.
    pendingAction_ = action;
    actionDeadline_ = MenuDeadline(seconds);
}

void SubmenuPanel::OpenTransition(const std::vector<MenuButton*>& cornerIcons, float iconBlock)
{
    // A reopened panel may still have the closing actions queued, and their final hide would take
    // it off the screen again.
    RemoveAllActions();
    Show();
    SetRotation(0.0f, 90.0f, 0.0f);
    SetLinearColor(menucolour::kClear);
    // The last argument keeps the turn and the fade in separate queues, 0 and 1, so they run side
    // by side.
    Rotate3(0.3f, 0.0f, 0.0f, 0.0f, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE, 0);
    ChangeLinearColor(0.3f, menucolour::kWhite, UIACTIONFLAG_SYSTEMTIME, 1);
    for (MenuButton* icon : cornerIcons) {
        icon->RemoveAllActions();
        icon->SetLinearColor(menucolour::kClear);
        icon->Wait(0.3f, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE, 0);
        icon->ChangeLinearColor(0.1f, menucolour::kWhite, UIACTIONFLAG_SYSTEMTIME, 0);
        icon->BlockInput(iconBlock);
    }
    PlayHUDSound("MenuIn");
}

void SubmenuPanel::CloseTransition(const std::vector<MenuButton*>& cornerIcons)
{
    PlayHUDSound("MenuOut");
    RemoveAllActions();
    // Both queues wait 0.1 s, the time the corner icons need to fade. Turn and fade then start
    // together and end at 0.4 s, and the hide queued behind the turn follows.
    Wait(0.1f, UIACTIONFLAG_SYSTEMTIME, 0);
    Wait(0.1f, UIACTIONFLAG_SYSTEMTIME, 1);
    Rotate3(0.3f, 0.0f, 90.0f, 0.0f, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE, 0);
    ChangeLinearColor(0.3f, menucolour::kClear, UIACTIONFLAG_SYSTEMTIME, 1);
    BlendOutAndHide(0.0f, UIACTIONFLAG_SYSTEMTIME, 0);
    ReleaseAll();
    for (MenuButton* icon : cornerIcons) {
        icon->RemoveAllActions();
        icon->ChangeLinearColor(0.1f, menucolour::kClear, UIACTIONFLAG_SYSTEMTIME, 0);
        icon->BlockInput(1.0f);
    }
}

void SubmenuPanel::HideHUD(bool hidden)
{
    // The panel's own requester block goes with the request, so it is made in this panel's name. A
    // panel without a main screen skips it.
    if (screen_)
        screen_->SetHUDVisible(!hidden, requester_, false);
}

void SubmenuPanel::ShowPanelByName(const char* name)
{
    root_.ShowPanel(true, name);
}
