/*
 * One root owns the list of named panels and forwards updates, touches and notices to a single
 * current panel. Camera modes and panel names both end in SetCurrentPanel, which does the swap.
 * While the root is active it also moves the camera along the menu path, unless the current panel
 * disallows it or the return state is RETURN_OVER_MISSION.
 */
#include "game/menus/MenuRoot.h"

#include "game/menus/DifficultyOptions.h"
#include "game/menus/HelpMenus.h"
#include "game/menus/LinkPanels.h"
#include "game/menus/MenuHost.h"
#include "game/menus/MissionSelector.h"
#include "game/menus/StartMenus.h"

#include "Engine/loop/Game.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypes.h"
#include "scene/roads/FlagEntity.h"

#include <cstring>

namespace {
uint32_t gMenuReturnState = 0;
}

uint32_t GetMenuReturnState()
{
    return gMenuReturnState;
}

void SetMenuReturnState(uint32_t state)
{
    gMenuReturnState = state;
}

// Endless is tested before trial. Winning level 10 of 10 gives 6 in chain 0 but 2 in chain 1, and
// a level count of 0 cannot give 6.
uint32_t ReturnPageForWonLevel(const WonLevel& won)
{
    if (won.endless)
        return won.endlessNumber == 1 ? 3 : 4;
    if (won.trial)
        return 5;
    // The campaign's last level completes it.
    return won.chain == 0 && won.levels > 0 && won.level >= won.levels ? 6 : 2;
}

// Pages 2 to 5 become page + 2, and ShowPanelForMode later subtracts 4: page 3 is mode 5, then
// selector mode 1.
int MenuModeForReturnPage(uint32_t page)
{
    switch (page) {
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    case 6: return 11;
    default: return 10;
    }
}

MenuRoot::MenuRoot(MenuHost& host, MainScreen* screen) : host_(host), screen_(screen)
{
    SetName("MenuRoot");
    SetSize(1280.0f, 768.0f);
    RaiseFlag(UIFLAG_TRANSPARENT);
    SetDefaultActionFlags(UIACTIONFLAG_SYSTEMTIME, false);
    selector_ = Add(new MissionSelector(*this, host, screen));
    difficulty_ = Add(new DifficultySelection(*this, host, screen));
    start_ = Add(new StartMenu(*this, host, screen));
    options_ = Add(new OptionsMenu(*this, host, screen));
    Add(new GiftMenu(*this, host, screen));
    Add(new HelpMenu(*this, host, screen));
    Add(new HelpGenInfoPanel(*this, host, screen));
    Add(new HelpUnitInfoPanel(*this, host, screen));
    Add(new HelpTowerInfoPanel(*this, host, screen));
    Add(new HelpAbilityInfoPanel(*this, host, screen));
    Add(new MoreGamesPanel(*this, host, screen));
    credits_ = Add(new CreditsPanel(*this, host, screen));
    Add(new LogoPanel(*this, host, screen));
    Add(new LicenseMenu(*this, host, screen));
    current_ = nullptr;
    for (SubmenuPanel* panel : panels_)
        panel->Hide();
    active_ = false;
    Hide();
}

template <typename T>
T* MenuRoot::Add(T* panel)
{
    AddChild(panel);
    panels_.push_back(panel);
    return panel;
}

void MenuRoot::OnRelease()
{
    // Path, list and current panel are dropped before the base release, so a later update or touch
    // on this root reaches no panel.
    camera_.SetPath(nullptr, nullptr);
    panels_.clear();
    current_ = nullptr;
    UIElement::OnRelease();
}

SubmenuPanel* MenuRoot::FindPanel(const char* name) const
{
    if (!name)
        return nullptr;
    for (SubmenuPanel* panel : panels_)
        if (std::strcmp(panel->GetPanelName(), name) == 0)
            return panel;
    return nullptr;
}

void MenuRoot::ShowPanel(bool active, const char* name)
{
    // The path starts only on the change from inactive to active, so moving between panels does
    // not send the camera back to the first flag.
    if (active != active_) {
        active_ = active;
        if (active && GetMenuReturnState() != RETURN_OVER_MISSION)
            StartCameraPath();
    }
    if (!active) {
        Hide();
        if (current_) {
            if (current_->IsShownFlag())
                current_->SetShown(false, false);
            current_ = nullptr;
        }
        return;
    }
    Show();
    // An unknown name gives null, which hides the current panel and leaves the root shown without
    // one.
    SetCurrentPanel(FindPanel(name), false);
}

void MenuRoot::SwitchPanel(const char* name, bool keepPrevious)
{
    SetCurrentPanel(FindPanel(name), keepPrevious);
}

void MenuRoot::SetCurrentPanel(SubmenuPanel* panel, bool keepPrevious)
{
    if (panel && panel == current_)
        return;
    if (!keepPrevious && current_ && current_->IsShownFlag())
        current_->SetShown(false, false);
    // The old panel is hidden while still current, and the new one is current before it is shown.
    // With keepPrevious the old one stays visible but gets no further updates or touches from the
    // root.
    current_ = panel;
    if (panel && !panel->IsShownFlag())
        panel->SetShown(true, false);
}

void MenuRoot::SetMissionSelectorMode(int mode)
{
    selector_->SetMode(mode);
}

bool MenuRoot::ShowPanelForMode(int mode)
{
    switch (mode) {
    case 4:
    case 5:
    case 6:
    case 7:
        SetMissionSelectorMode(mode - 4);
        ShowPanel(true, "MissionSelector");
        return true;
    case 8: ShowPanel(true, "StartMenu"); return true;
    case 9: ShowPanel(true, "HelpMenu"); return true;
    case 10: ShowPanel(true, "LogoPanel"); return true;
    case 11:
        credits_->SetReturnToStartMenu(true);
        ShowPanel(true, "CreditsPanel");
        return true;
    default: return false;
    }
}

void MenuRoot::StartCameraPath()
{
    Entity* graph = gEntityManager.FindEntityByName("CameraPath-MainMenu");
    Entity* flag = gEntityManager.FindEntityByName("CameraActionFlag-001");
    // The cast also gives null for a missing flag. If a test fails, SetPath is not called and any
    // earlier path stays in use.
    if (graph && graph->GetType() == ENTITY_GRAPH && dynamic_cast<FlagEntity*>(flag))
        camera_.SetPath(graph, static_cast<FlagEntity*>(flag));
}

void MenuRoot::UpdateMenus()
{
    if (!active_)
        return;
    if (current_) {
        current_->Update();
        // Update may itself switch or close the panel, so current_ is read again here.
        if (!current_ || !current_->AllowsMenuCamera())
            return;
    }
    if (GetMenuReturnState() == RETURN_OVER_MISSION)
        return;
    if (!camera_.HasPath())
        return;
    const GameTimer& clock = gGame.GetGameTimer();
    // A pause stops the advance, yet the camera is still placed at the held point. An elapsed
    // value of 0.5 moves the point 1.5 units.
    if (clock.GetPauseCount() == 0)
        camera_.Advance(3.0f * clock.GetElapsed());
    host_.MoveCameraTo(camera_.GetPosition(), true);
}

bool MenuRoot::OnTouchBegin(uint32_t elementId, int touchId)
{
    return current_ ? current_->OnTouchBegin(elementId, touchId) : false;
}

void MenuRoot::OnTouchEnd(int64_t elementId, int touchId, bool tap)
{
    if (current_)
        current_->OnTouchEnd(elementId, touchId, tap);
}

void MenuRoot::NotifyActivated()
{
    // A panel left visible by keepPrevious does not hear this or the two notices below; they go to
    // the current panel alone.
    if (current_)
        current_->OnActivated();
}

void MenuRoot::NotifyRefresh()
{
    if (current_)
        current_->Refresh();
}

void MenuRoot::NotifyShell()
{
    if (current_)
        current_->OnShellNotice();
}
