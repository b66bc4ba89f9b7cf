#pragma once
// The menus over a running mission, children of the main screen (not panels
// of the menu root):
//  - ConfirmationDialog: a yes/no question; a tap outside answers no.
//  - InGameMenu: restart, revert to the last checkpoint, exit, options,
//    help and resume. Shown, it holds one pause of the four game clocks and
//    one modal pause of the main screen; resume, the system back, restart,
//    revert and exit give them back, options and help keep them (the menu
//    shows again when those panels are left).
//  - InterruptionMenu: the paused notice when the application comes back
//    from an interruption. Activated, it waits 250 ms on the engine clock (a
//    timed state: no frame is held up), then pauses the game and counts
//    three updates before it shows; Continue or the back action resume.
//
// Application thread only.

#include "game/hud/MainScreen.h"
#include "game/menus/MenuButtons.h"

#include <vector>

class MenuHost;
class MenuRoot;
class UITextBox;

class ConfirmationListener {
public:
    virtual ~ConfirmationListener() = default;
    virtual void OnConfirmation(bool yes, int questionId) = 0;
};

class ConfirmationDialog : public UIElement {
public:
    ConfirmationDialog(float width, float height, bool compact);
    void SetQuestion(ConfirmationListener* listener, int questionId, const char* questionTextId);
    void SetShown(bool shown, bool instant);
    bool IsShownFlag() const { return shown_; }
    bool OnTouchBegin(uint32_t elementId, int touchId);
    void OnTouchEnd(int64_t elementId, int touchId);
    MenuPictureButton* GetYes() const { return yes_; }
    MenuPictureButton* GetNo() const { return no_; }

private:
    MenuPictureButton* yes_ = nullptr;
    MenuPictureButton* no_ = nullptr;
    UITextBox* question_ = nullptr;
    bool shown_ = true;
    ConfirmationListener* listener_ = nullptr;
    int questionId_ = 0;
};

class InGameMenu : public UIElement, public ConfirmationListener {
public:
    enum Action : int {
        RESTART = 0,
        OPTIONS = 1,
        EXIT = 2,
        REVERT = 3,
        HELP = 4,
        RESUME = 5,
        RESTART_CONFIRMED = 6,
        REVERT_CONFIRMED = 7,
        EXIT_CONFIRMED = 8,
        ANSWERED_NO = 9,
    };

    InGameMenu(MenuRoot& root, MenuHost& host, MainScreen* screen, float width, float height);
    ~InGameMenu() override;
    // The in-game menu of the current main screen, or null.
    static InGameMenu* GetCurrent();

    void SetShown(bool shown, bool instant, bool pause);
    bool IsShownFlag() const { return shown_; }
    bool IsPaused() const { return paused_; }
    bool IsBusy() const { return busy_; }
    void Update();
    bool OnTouchBegin(uint32_t elementId, int touchId);
    void OnTouchEnd(int64_t elementId, int touchId, bool tap);
    void OnConfirmation(bool yes, int questionId) override;

    MenuButton* FindButton(int id) const;
    ConfirmationDialog* GetDialog() const { return dialog_; }
    MenuPictureButton* GetRevertButton() const { return revert_; }
    MenuIconButton* GetResumeIcon() const { return resume_; }

private:
    void Resume(bool immediate);
    void OpenOver(const char* panel);

    MenuRoot& root_;
    MenuHost& host_;
    MainScreen* screen_ = nullptr;
    bool shown_ = false;
    HUDRequesterBlock requester_;
    bool buttonsShown_ = true;
    bool busy_ = false;
    bool paused_ = false;
    Time deadline_;
    int pending_ = -1;
    UIElement* outer_ = nullptr;
    UIElement* inner_ = nullptr;
    MenuIconButton* resume_ = nullptr;
    MenuPictureButton* revert_ = nullptr;
    MenuPictureButton* exit_ = nullptr;
    UIRoundedRect* frame_ = nullptr;
    ConfirmationDialog* dialog_ = nullptr;
    std::vector<MenuButton*> buttons_;
};

class InterruptionMenu : public UIElement {
public:
    // The wait between the activation and the pause.
    static constexpr float kSettleSeconds = 0.25f;

    explicit InterruptionMenu(MainScreen* screen);
    const char* GetPanelName() const { return "InterruptionMenu"; }
    void SetActive(bool active);
    bool IsActive() const { return active_; }
    bool IsPaused() const { return paused_; }
    int GetCountdown() const { return countdown_; }
    bool IsWaiting() const { return waiting_; }
    void Update();
    bool OnTouchBegin(uint32_t elementId, int touchId);
    void OnTouchEnd(int64_t elementId, int touchId);
    MenuPictureButton* GetContinue() const { return continue_; }

private:
    MainScreen* screen_ = nullptr;
    MenuPictureButton* continue_ = nullptr;
    bool paused_ = false;
    bool active_ = false;
    bool waiting_ = false;
    bool modal_ = false;
    Time settleDeadline_;
    int countdown_ = 0;
    HUDRequesterBlock requester_;
};

// After options or help opened over a mission: the root hidden, the in-game
// menu shown again. False when the menus were not opened over a mission.
bool ReturnToInGameMenuAfterMenus(MenuRoot& root, MainScreen* screen);
