#pragma once
// MenuFrontEnd: the menus on a main screen - the menu root, the in-game menu
// and the interruption menu - with their per-frame update and the routing
// of taps: the interruption menu first while active, then the in-game menu
// while shown, then the menu root while active. In the menu scene it reads
// the game's taps itself (ReadTaps); in a level the tactical controller
// hands the main screen's taps to it through the screen's overlay.
//
// Application thread only.

#include "game/hud/MainScreen.h"

#include <cstdint>
#include <vector>

class InGameMenu;
class InterruptionMenu;
class MenuHost;
class MenuRoot;

class MenuFrontEnd : public MainScreenOverlay {
public:
    // Builds the three menus as children of the screen.
    MenuFrontEnd(MenuHost& host, MainScreen& screen);

    MenuRoot* GetRoot() const { return root_; }
    InGameMenu* GetInGameMenu() const { return inGame_; }
    InterruptionMenu* GetInterruption() const { return interruption_; }

    // The game's new and released taps, hit-tested on the screen and routed.
    void ReadTaps();

    // --- MainScreenOverlay -------------------------------------------------------------------
    void Update() override;
    bool OnTouchDown(uint32_t elementId, uint32_t tapId) override;
    bool OnTouchEnd(int64_t elementId, uint32_t tapId, bool click) override;
    void OnMenuButton() override;
    // Something covers the menus' touches (an open menu).
    bool TakesTouches() const override;

private:
    struct HeldTap {
        uint32_t tap;
        uint32_t element;
    };
    MainScreen& screen_;
    MenuRoot* root_ = nullptr;
    InGameMenu* inGame_ = nullptr;
    InterruptionMenu* interruption_ = nullptr;
    std::vector<HeldTap> held_;
};
