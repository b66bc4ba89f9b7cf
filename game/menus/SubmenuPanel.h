#pragma once
// SubmenuPanel: the base of every panel of the menu root. A panel is shown
// or not (the root's bookkeeping), and a click never acts at once: it stores
// the button's action code as the pending action with a deadline, the
// panel's closing transition runs, and the panel's Update performs the
// action once the deadline is due (then the pending action is -1 again).
//
// The base also keeps the shared parts of the panels: the main screen and
// the host, the button list with the touch convention (a touch begin presses
// the clickable button whose hit element it is; a touch end releases the
// button that touch pressed, and the click counts when that button is still
// clickable, the end is on its own hit element and it is not disabled), the
// HUD requester block (the HUD is hidden while a panel is open) and the
// flip-in and flip-out transitions.
//
// Application thread only.

#include "game/hud/MainScreen.h"
#include "game/menus/MenuButtons.h"

#include "core/base/Time.h"

#include <vector>

class MenuHost;
class MenuRoot;

class SubmenuPanel : public UIElement {
public:
    SubmenuPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);

    virtual const char* GetPanelName() const { return "SubmenuPanel"; }
    virtual bool AllowsMenuCamera() const { return true; }
    virtual void Open(bool /*instant*/) { Show(); }
    virtual void Close(bool /*instant*/) { Hide(); }
    virtual void Update() {}
    virtual void OnActivated() {}
    virtual void Refresh() {}
    virtual void OnTouchEnd(int64_t /*elementId*/, int /*touchId*/, bool /*tap*/) {}
    virtual bool OnTouchBegin(uint32_t /*elementId*/, int /*touchId*/) { return false; }
    virtual void OnShellNotice() {}

    // Stores the shown flag and opens or closes when it changes.
    void SetShown(bool shown, bool instant);
    bool IsShownFlag() const { return shown_; }
    bool IsActionDue() const { return MenuDue(actionDeadline_); }
    int GetPendingAction() const { return pendingAction_; }
    const std::vector<MenuButton*>& GetButtons() const { return buttons_; }
    // The button of that action code, or null.
    MenuButton* FindButton(int id) const;

protected:
    // Adds the button to the list and as a child of parent (this when null).
    template <typename T>
    T* AddButton(T* button, UIElement* parent = nullptr)
    {
        (parent ? parent : this)->AddChild(button);
        buttons_.push_back(button);
        return button;
    }
    // The first clickable button whose hit element it is: pressed, the touch kept.
    MenuButton* PressButtonAt(uint32_t elementId, int touchId);
    // The button that touch pressed: released. Answers it when the click
    // counts (clickable, on its own hit element, not disabled), else null.
    MenuButton* ReleaseButton(int64_t elementId, int touchId);
    void ReleaseAll();
    void SetPending(int action, float seconds);
    void ClearPending() { pendingAction_ = -1; }
    // The pending action when set and due (it stays set), else -1.
    int DueAction() const { return pendingAction_ >= 0 && IsActionDue() ? pendingAction_ : -1; }
    // Flip-in: rotated and transparent, then back over 0.3 s; the corner
    // icons fade in after 0.3 s and are blocked for iconBlock seconds;
    // "MenuIn" plays.
    void OpenTransition(const std::vector<MenuButton*>& cornerIcons, float iconBlock);
    // Flip-out: "MenuOut", then rotated away and faded over 0.3 s; every
    // button released; the corner icons fade out and are blocked for 1 s.
    void CloseTransition(const std::vector<MenuButton*>& cornerIcons);
    void HideHUD(bool hidden);
    void ShowPanelByName(const char* name);

    MenuRoot& root_;
    MenuHost& host_;
    MainScreen* screen_ = nullptr;
    std::vector<MenuButton*> buttons_;
    HUDRequesterBlock requester_;
    Time actionDeadline_;
    int pendingAction_ = -1;

private:
    bool shown_ = false;
};
