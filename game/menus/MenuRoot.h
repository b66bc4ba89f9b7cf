#pragma once
// MenuRoot: the one UI element that holds every front-end panel (mission
// selector, difficulty, start menu, options, gift, help and its four
// information panels, more games, credits, logo, legal), built once in a
// fixed order with the main screen. At most one panel is current; the root
// forwards touches and the per-frame update to it and, while a panel that
// allows it is current, moves the camera slowly along the menu scene's
// path of flags ("CameraPath-MainMenu" from "CameraActionFlag-001").
//
// The in-game and interruption menus are not panels of the root (they live
// on the main screen over a running mission, InGameMenu.h).
//
// Application thread only.

#include "game/menus/MenuCameraPathFollower.h"
#include "game/menus/SubmenuPanel.h"

#include <cstdint>
#include <vector>

class CreditsPanel;
class DifficultySelection;
class MenuHost;
class MissionSelector;
class OptionsMenu;
class StartMenu;

class MenuRoot : public UIElement {
public:
    // The GameSession's menu-return states (what the menus were opened over).
    enum MenuReturn : uint32_t { RETURN_NONE = 0, RETURN_OVER_MISSION = 1 };

    MenuRoot(MenuHost& host, MainScreen* screen);

    // --- panels ---------------------------------------------------------------------------
    // active 0: the current panel closes and the root hides. Otherwise the
    // root shows and the named panel (exact name; none for an unknown or no
    // name) becomes current: the previous one closes, the new one opens.
    // Becoming active starts the camera path unless the menus were opened
    // over a mission.
    void ShowPanel(bool active, const char* name);
    // The same without the active flag; keepPrevious leaves the previous
    // panel as it is (neither closed nor marked closed).
    void SwitchPanel(const char* name, bool keepPrevious);
    void SetCurrentPanel(SubmenuPanel* panel, bool keepPrevious);
    // The tactical camera's menu modes: 4-7 the mission selector in its
    // modes 0-3, 8 start menu, 9 help, 10 logo, 11 credits (returning to the
    // start menu). False for other modes (nothing changes).
    bool ShowPanelForMode(int mode);
    void SetMissionSelectorMode(int mode);

    SubmenuPanel* GetCurrentPanel() const { return current_; }
    SubmenuPanel* FindPanel(const char* name) const;
    bool IsActive() const { return active_; }
    MissionSelector* GetMissionSelector() const { return selector_; }
    DifficultySelection* GetDifficultySelection() const { return difficulty_; }
    StartMenu* GetStartMenu() const { return start_; }
    OptionsMenu* GetOptionsMenu() const { return options_; }
    CreditsPanel* GetCreditsPanel() const { return credits_; }
    const std::vector<SubmenuPanel*>& GetPanels() const { return panels_; }

    // --- per frame and touches --------------------------------------------------------------
    void UpdateMenus();
    bool OnTouchBegin(uint32_t elementId, int touchId);
    // element -1 with touch -1: the system back; element 0: ended outside every element.
    void OnTouchEnd(int64_t elementId, int touchId, bool tap);
    bool ConsumesTouch() const { return false; }
    virtual void NotifyActivated();
    virtual void NotifyRefresh();
    // The gift and legal panels' notice from the shell.
    void NotifyShell();

    // --- camera -------------------------------------------------------------------------------
    void StartCameraPath();
    MenuCameraPathFollower& GetCameraPath() { return camera_; }

protected:
    void OnRelease() override;

private:
    template <typename T>
    T* Add(T* panel);

    MenuHost& host_;
    MainScreen* screen_ = nullptr;
    MissionSelector* selector_ = nullptr;
    DifficultySelection* difficulty_ = nullptr;
    StartMenu* start_ = nullptr;
    OptionsMenu* options_ = nullptr;
    CreditsPanel* credits_ = nullptr;
    MenuCameraPathFollower camera_;
    bool active_ = false;
    std::vector<SubmenuPanel*> panels_;
    SubmenuPanel* current_ = nullptr;
};

// The GameSession's menu-return state, kept here (the session has no field
// for it): 1 while the menus are opened over a running mission; 2-5 what a
// mission was left for (Exit).
uint32_t GetMenuReturnState();
void SetMenuReturnState(uint32_t state);

// The page a level asks the menus to open when it is left: 2 the campaign
// map, 3 the first arena, 4 the second, 5 the commander trials, 6 the
// campaign complete (the same numbers as the menu-return state of an exit).
struct WonLevel {
    bool endless = false;
    uint32_t endlessNumber = 0;
    bool trial = false;
    uint32_t chain = 0;
    // The level won and the number of levels of its chain.
    uint32_t level = 0;
    uint32_t levels = 0;
};
uint32_t ReturnPageForWonLevel(const WonLevel& won);
// The camera's menu mode that shows a return page: 4 the campaign map (its
// next mission announced), 5 and 6 the arenas, 7 the trials, 11 the
// campaign complete; 10, the logo, for any other page.
int MenuModeForReturnPage(uint32_t page);
