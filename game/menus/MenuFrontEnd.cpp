/*
 * Three menus become children of one screen, and each touch goes to the first open one in a fixed
 * order. ReadTaps polls the game's taps and feeds them to OnTouchDown and OnTouchEnd, the same
 * entry points the overlay interface offers. held_ links press and release by remembering the
 * element under each press. Update runs all three menus, open or not.
 */
#include "game/menus/MenuFrontEnd.h"

#include "game/menus/InGameMenus.h"
#include "game/menus/MenuRoot.h"

#include "Engine/loop/Game.h"

#include <algorithm>

MenuFrontEnd::MenuFrontEnd(MenuHost& host, MainScreen& screen) : screen_(screen)
{
    root_ = new MenuRoot(host, &screen);
    screen.AddChild(root_);
    inGame_ = new InGameMenu(*root_, host, &screen, MainScreen::kLayoutWidth, MainScreen::kLayoutHeight);
    screen.AddChild(inGame_);
    interruption_ = new InterruptionMenu(&screen);
    screen.AddChild(interruption_);
}

bool MenuFrontEnd::TakesTouches() const
{
    // IsBusy makes this wider than the routing below: an in-game menu that is busy but not shown
    // still claims touches, though none are handed to it.
    return interruption_->IsActive() || inGame_->IsShownFlag() || inGame_->IsBusy() || root_->IsActive();
}

void MenuFrontEnd::Update()
{
    interruption_->Update();
    inGame_->Update();
    root_->UpdateMenus();
}

bool MenuFrontEnd::OnTouchDown(uint32_t elementId, uint32_t tapId)
{
    if (interruption_->IsActive())
        return interruption_->OnTouchBegin(elementId, int(tapId));
    if (inGame_->IsShownFlag())
        return inGame_->OnTouchBegin(elementId, int(tapId));
    if (root_->IsActive()) {
        // The root's own answer is dropped: while it is active, the touch counts as taken.
        root_->OnTouchBegin(elementId, int(tapId));
        return true;
    }
    return false;
}

bool MenuFrontEnd::OnTouchEnd(int64_t elementId, uint32_t tapId, bool click)
{
    const int touch = elementId == -1 ? -1 : int(tapId);
    if (interruption_->IsActive()) {
        interruption_->OnTouchEnd(elementId, touch);
        return true;
    }
    if (inGame_->IsShownFlag()) {
        inGame_->OnTouchEnd(elementId, touch, click);
        return true;
    }
    if (root_->IsActive()) {
        root_->OnTouchEnd(elementId, touch, click);
        return true;
    }
    return false;
}

void MenuFrontEnd::OnMenuButton()
{
    inGame_->SetShown(true, false, true);
}

void MenuFrontEnd::ReadTaps()
{
    // Presses are read first, so a tap pressed and released between two calls is already in held_
    // when its release arrives. Id 0 ends each loop.
    for (uint32_t tap = gGame.GetNewTap(); tap; tap = gGame.GetNewTap()) {
        bool hit = false;
        const uint32_t element = screen_.GetElementAt(gGame.GetTapPosition(tap), &hit);
        held_.push_back({tap, element});
        OnTouchDown(element, tap);
    }
    for (uint32_t tap = gGame.GetNextReleasedTap(); tap; tap = gGame.GetNextReleasedTap()) {
        bool hit = false;
        const uint32_t under = screen_.GetElementAt(gGame.GetTapPosition(tap), &hit);
        const auto held =
            std::find_if(held_.begin(), held_.end(), [tap](const HeldTap& entry) { return entry.tap == tap; });
        uint32_t element = under;
        if (held != held_.end()) {
            // A release over another element is passed on as 0: pressed on 12 and released over 15
            // gives 0, released over 12 gives 12.
            element = under == held->element ? under : 0;
            held_.erase(held);
        }
        OnTouchEnd(element, tap, true);
    }
}
