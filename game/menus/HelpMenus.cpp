/*
 * Builds the help, credits and gift panels hidden and runs them through one cycle. Open clears
 * what the last visit left pending and starts the opening transition; a released button or a tap
 * outside leads to Leave, which starts the closing transition and sets a pending action with a
 * deadline. Update polls for that deadline and only then switches to the next panel. While an
 * action is pending, button releases are ignored, so a second tap on a button cannot change the
 * target. Open hides the HUD and Close brings it back, so the two must stay paired.
 */
#include "game/menus/HelpMenus.h"

#include "game/menus/CreditsText.h"
#include "game/menus/InGameMenus.h"
#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"
#include "game/menus/StartMenus.h"

#include "game/hud/HUDElement.h"

#include "Engine/loop/Game.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include <cstring>

using namespace menucolour;

namespace {

constexpr const char* kIcons = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";

// Callers derive x from the layout width, such as w - 72, which keeps the distance to the right
// edge the same at any width. The height is fixed at 60; a panel that needs another one sets the
// position again.
MenuIconButton* BackButton(int id, float x)
{
    MenuIconButton* back = new MenuIconButton(id, nullptr, kIcons, 0, 0, 4, 4, 92, 92, true, 20);
    back->SetPosition(x, 60.0f);
    back->SetRotation(180.0f);
    back->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);
    return back;
}

// With this alignment x is the left edge of the title, so a longer translation grows to the right.
UIText* PanelTitle(const char* id, float x, float y)
{
    UIText* title = MakeMenuText(id, 48, x, y);
    title->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_CENTER);
    title->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.9f));
    title->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
    return title;
}

// The plain and smooth clocks are switched together, so that none of the four runs on while the
// others stand. Each pause needs its matching resume; GiftMenu keeps count with paused_.
void PauseClocks(bool pause)
{
    gGame.GetGameTimer().Pause(pause);
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

}  // namespace

// --- help menu -------------------------------------------------------------------------------------------------------

HelpMenu::HelpMenu(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("HelpMenu");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    AddChild(PanelTitle("iPhone/Menu/Help/Title", 154.0f, 120.0f));
    UIRoundedRect* frame = MakeMenuFrame(700.0f, 376.0f, Vector(0.0f, 0.0f, 0.0f, 0.8f));
    frame->SetPosition(w * 0.5f - 350.0f, h * 0.5f - 163.0f);
    AddChild(frame);
    // The vertical centre of the frame: its top is at h / 2 - 163 and half its height is 188,
    // which gives h / 2 + 25. The four rows lie evenly around it at -135, -45, 45 and 135.
    const float d = h * 0.5f + 25.0f;
    const char* const captions[] = {"iPhone/Menu/Help/GeneralInfo", "iPhone/Menu/Help/UnitInfo",
                                    "iPhone/Menu/Help/TowerInfo", "iPhone/Menu/Help/AbilityInfo"};
    // The loop index becomes the button id, so the captions must stay in the order GENERAL to
    // ABILITIES, which is also the order of the panel names in Update.
    for (int i = 0; i < 4; ++i) {
        MenuPictureButton* b = AddButton(new MenuPictureButton(i, captions[i], kIcons, 0, 3, 1, 8, 692, 104));
        b->SetPosition(w * 0.5f, d - 135.0f + 90.0f * float(i));
    }
    MenuIconButton* credits = AddButton(new MenuIconButton(CREDITS, nullptr, kIcons, 0, 2, 4, 4, 92, 92, false, 20));
    // Half of the 92 unit size, so the position below is the button's centre.
    credits->SetAnchor(46.0f, 46.0f);
    credits->SetPosition(878.0f, 580.0f);
    credits->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTBOTTOM);
    AddButton(BackButton(BACK, w - 72.0f));
    Hide();
}

void HelpMenu::Open(bool)
{
    // An action left from an earlier visit would otherwise fire in Update and close the menu
    // again.
    ClearPending();
    actionDeadline_ = Time();
    OpenTransition({FindButton(CREDITS), FindButton(BACK)}, 0.3f);
    HideHUD(true);
}

void HelpMenu::Close(bool)
{
    Hide();
    HideHUD(false);
}

void HelpMenu::Leave(int action)
{
    CloseTransition({FindButton(CREDITS), FindButton(BACK)});
    // The button id doubles as the action; Update carries it out half a second later, which gives
    // the closing transition time to run.
    SetPending(action, 0.5f);
    PlayHUDSound("MainScreenButtonPressed");
}

bool HelpMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    return PressButtonAt(elementId, touchId) != nullptr;
}

void HelpMenu::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (elementId == -1) {
        Leave(BACK);
        return;
    }
    if (pendingAction_ >= 0)
        return;
    if (MenuButton* button = ReleaseButton(elementId, touchId))
        Leave(button->GetButtonId());
}

void HelpMenu::Update()
{
    const int action = DueAction();
    if (action < 0)
        return;
    // Cleared before the switch, so the next Update does not carry out the same action again.
    ClearPending();
    static const char* const kPanels[] = {"HelpGenInfoPanel", "HelpUnitInfoPanel", "HelpTowerInfoPanel",
                                          "HelpAbilityInfoPanel", "CreditsPanel"};
    // Ids 0 to 4 index the table directly: TOWERS is 2 and opens HelpTowerInfoPanel. BACK is 5,
    // past the table's end, and takes the other branch, where the camera mode changes only if the
    // in-game menu was not returned to.
    if (action <= CREDITS)
        ShowPanelByName(kPanels[action]);
    else if (!ReturnToInGameMenuAfterMenus(root_, screen_))
        host_.SetCameraMode(8);
}

// --- information panels ----------------------------------------------------------------------------------------------

HelpInfoPanel::HelpInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen, int kind, const char* title,
                             const std::vector<std::string>& entries)
    : SubmenuPanel(root, host, screen), kind_(kind), entries_(entries)
{
    SetName("HelpInfoPanel");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    AddChild(PanelTitle(title, 89.0f, 74.0f));
    UIRoundedRect* frame = MakeMenuFrame(820.0f, 380.0f, Vector(0.0f, 0.0f, 0.0f, 0.7f));
    frame->SetPosition(w * 0.5f - 410.0f, h * 0.5f - 209.0f);
    AddChild(frame);
    name_ = MakeMenuText(nullptr, 33, 174.0f, 26.0f);
    frame->AddChild(name_);
    description_ = new UITextBox("", "CALIBRIB.ttf", 24);
    description_->SetPosition(18.0f, 174.0f);
    // Leaves a margin of 18 on both sides and below: the box starts at 174 and is 188 high, so it
    // ends at 362 of 380.
    description_->SetSize(820.0f - 36.0f, 380.0f - 192.0f);
    frame->AddChild(description_);
    AddButton(BackButton(kBack, w - 72.0f));
    // Indexed by kind, which must be 0 to 3 as nothing checks it. The entry key is appended as it
    // stands: kind 1 with TOWER_C gives "System/TowerNames/TOWER_C", while kind 3 has no slash, so
    // Camera gives "iPhone/Menu/Help/GenInfo/ButtonCamera".
    static const char* const kCaptions[] = {"System/UnitNames/", "System/TowerNames/", "System/AbilityNames/",
                                            "iPhone/Menu/Help/GenInfo/Button"};
    for (size_t i = 0; i < entries_.size(); ++i) {
        const std::string caption = kCaptions[kind] + entries_[i];
        // The entry index is the button id. As kBack is 6, a panel can hold six entries at most
        // before an id clashes with the back button.
        MenuPictureButton* b = AddButton(new MenuPictureButton(int(i), caption.c_str(), kIcons, 0, 3, 1, 8, 270, 54));
        // Three columns, 274 apart for buttons 270 wide. Entry 4 has 4 % 3 - 1 = 0, so it sits in
        // the middle column of the second row.
        const float x = w * 0.5f + 274.0f * float(int(i % 3) - 1);
        b->SetPosition(x, i < 3 ? 520.0f : 574.0f);
    }
    Hide();
}

void HelpInfoPanel::ShowEntry(int index)
{
    // Choosing the shown entry again does nothing, and an index outside the entries leaves the
    // selection as it was.
    if (index == selected_ || index < 0 || index >= int(entries_.size()))
        return;
    // On the first entry after opening, selected_ is -1 and no button has that id, hence the test.
    if (MenuButton* previous = FindButton(selected_))
        previous->SetState(MenuButton::NORMAL);
    selected_ = index;
    // Needs no test: the constructor made a button for every valid index.
    FindButton(index)->SetState(MenuButton::HIGHLIGHTED);
    static const char* const kNames[] = {"System/UnitNames/", "System/TowerNames/", "System/AbilityNames/",
                                         "iPhone/Menu/Help/GenInfo/Header"};
    static const char* const kTexts[] = {"iPhone/System/UnitDescription/", "iPhone/System/TowerDescription/",
                                         "iPhone/System/AbilityDescription/", "iPhone/Menu/Help/GenInfo/Text"};
    detailName_ = kNames[kind_] + entries_[size_t(index)];
    name_->SetLocalizedText(detailName_.c_str());
    description_->SetLocalizedText((kTexts[kind_] + entries_[size_t(index)]).c_str());
}

void HelpInfoPanel::Open(bool)
{
    ClearPending();
    actionDeadline_ = Time();
    OpenTransition({FindButton(kBack)}, 0.3f);
    HideHUD(true);
    // Gets past the check for the same entry because selected_ is -1 whenever the panel has been
    // closed.
    ShowEntry(0);
}

void HelpInfoPanel::Close(bool)
{
    if (MenuButton* b = FindButton(selected_))
        b->SetState(MenuButton::NORMAL);
    // Without this reset, closing on entry 0 and opening again would make ShowEntry(0) return
    // early, with the highlight just removed above.
    selected_ = -1;
    Hide();
    HideHUD(false);
}

void HelpInfoPanel::Leave()
{
    CloseTransition({FindButton(kBack)});
    SetPending(0, 0.4f);
}

bool HelpInfoPanel::OnTouchBegin(uint32_t elementId, int touchId)
{
    return PressButtonAt(elementId, touchId) != nullptr;
}

void HelpInfoPanel::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    // Stands before the tap outside as well, so once the panel is leaving no touch can restart the
    // transition or move the deadline.
    if (pendingAction_ >= 0)
        return;
    if (elementId == -1) {
        Leave();
        return;
    }
    MenuButton* button = ReleaseButton(elementId, touchId);
    if (!button)
        return;
    if (button->GetButtonId() == kBack) {
        PlayHUDSound("MainScreenButtonPressed");
        // Releasing the button of the entry already shown falls through both branches, without a
        // sound.
        Leave();
    } else if (button->GetButtonId() != selected_) {
        PlayHUDSound("MainScreenButtonPressed");
        ShowEntry(button->GetButtonId());
    }
}

void HelpInfoPanel::Update()
{
    if (DueAction() == 0) {
        ClearPending();
        ShowPanelByName("HelpMenu");
    }
}

// Each key must exist in both the name and the description tables, as ShowEntry appends the same
// key to both.
HelpUnitInfoPanel::HelpUnitInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen)
    : HelpInfoPanel(root, host, screen, 0, "iPhone/Menu/Help/UnitInfoTitle",
                    {"TANK_A", "SOLDIERS", "SUPPORT", "TANK_A_BIG", "FLAMER", "SUPPLY"})
{
}

HelpTowerInfoPanel::HelpTowerInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen)
    : HelpInfoPanel(root, host, screen, 1, "iPhone/Menu/Help/TowerInfoTitle",
                    {"TOWER_C", "TOWER_SCORCHER", "TOWER_FLAMER", "TOWER_RAY", "TOWER_LAUNCHER", "TOWER_VACUUM"})
{
}

// Five entries leave the right-hand place of the second row empty.
HelpAbilityInfoPanel::HelpAbilityInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen)
    : HelpInfoPanel(root, host, screen, 2, "iPhone/Menu/Help/AbilityInfoTitle",
                    {"BOOST_HERO", "HEAL_HERO", "SMOKE_HERO", "DECOY_HERO", "AIRSTRIKE_HERO"})
{
}

HelpGenInfoPanel::HelpGenInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen)
    : HelpInfoPanel(root, host, screen, 3, "iPhone/Menu/Help/GeneralInfoTitle",
                    {"Abilities", "Camera", "Squad", "Tactical", "Score", "Tips"})
{
}

// --- credits ---------------------------------------------------------------------------------------------------------

CreditsPanel::CreditsPanel(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("CreditsPanel");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    AddChild(PanelTitle("iPhone/Menu/Help/Credits", 39.0f, 128.0f));
    UIRoundedRect* frame = MakeMenuFrame(kFrameWidth, kFrameHeight, Vector(0.0f, 0.0f, 0.0f, 0.7f));
    frame->SetPosition(w * 0.5f - kFrameWidth * 0.5f, h * 0.5f + 10.0f - kFrameHeight * 0.5f);
    AddChild(frame);
    // The lines get an element of their own inside the frame, so Close can delete them all at once
    // while the frame stays.
    scroll_ = new UIElement();
    scroll_->SetName("CreditsScroll");
    scroll_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FADECHILDREN);
    scroll_->SetSize(kFrameWidth, kFrameHeight);
    frame->AddChild(scroll_);
    AddButton(BackButton(0, w - 72.0f));
    Hide();
}

// Counts text lines only, since a BR tag adds space but no element. It is 0 while the panel is
// closed.
int CreditsPanel::GetLineCount() const
{
    int n = 0;
    for (UIElement* e = scroll_->GetFirstChild(); e; e = e->GetNextSibling())
        ++n;
    return n;
}

void CreditsPanel::Open(bool)
{
    ClearPending();
    actionDeadline_ = Time();
    OpenTransition({FindButton(0)}, 0.3f);
    HideHUD(true);
    UICreditsHelper reader;
    if (useText_)
        reader.OpenText(text_.c_str());
    else
        reader.Open("iPhone/System/Credits");
    // The first line starts at the frame's lower edge and scrolls up into it.
    float y = kFrameHeight;
    float scale = 1.0f;
    Vector colour = kWhite;
    std::vector<UIText*> lines;
    // The token is skipped in the loop header so that the continue in the tag branch moves on too;
    // otherwise a tag would be read forever.
    for (; !reader.IsEof(); reader.SkipToken()) {
        if (reader.IsTag()) {
            // BR adds one empty line at the current scale, measured on a temporary text. HEADER
            // and NAME set scale and colour for all text after them until the next such tag; other
            // tags are passed over.
            if (std::strcmp(reader.GetTag(), "BR") == 0) {
                UIText probe("", "aerial.ttf", 30);
                y += scale * probe.GetFontHeight();
            } else if (std::strcmp(reader.GetTag(), "HEADER") == 0) {
                scale = 0.6f;
                colour = kWhite;
            } else if (std::strcmp(reader.GetTag(), "NAME") == 0) {
                scale = 0.8f;
                colour = Vector(0.8f, 0.8f, 0.8f, 1.0f);
            }
            continue;
        }
        UIText* line = new UIText("", "aerial.ttf", 30);
        line->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_LEFT);
        line->SetScale(scale);
        line->SetLinearColor(colour);
        line->SetExtraParamVector(200.0f, 0.0f, 0.0f, 0.0f);
        Vector size;
        reader.TransferText(line, &size);
        line->SetPosition(kFrameWidth * 0.5f, y);
        scroll_->AddChild(line);
        lines.push_back(line);
        // A line that reports no height counts as 30, so an empty one in the NAME style still
        // moves down by 0.8 * 30 = 24.
        y += scale * (size.y > 0.0f ? size.y : 30.0f);
    }
    // Here y is the bottom of the whole text. Every line moves up by that distance in the same
    // time, which keeps the spacing and brings the bottom to 0. With y at 1330 that takes 26.6 s.
    // The moves need a second loop because the total is known only after the last line.
    scrollSeconds_ = y / kScrollSpeed;
    for (UIText* line : lines)
        line->Move3(scrollSeconds_, kFrameWidth * 0.5f, line->GetRenderPosition().y - y, 0.0f, UIACTIONFLAG_SYSTEMTIME);
    // If nobody leaves earlier, Update closes the credits 2 s after the scrolling ends.
    endTime_ = MenuDeadline(scrollSeconds_ + 2.0f);
    if (returnToStart_)
        host_.ActivateSceneParameters("WHITE", 0.7f);
}

void CreditsPanel::Close(bool)
{
    // Open builds all lines anew, so lines kept here would show up twice next time.
    scroll_->DeleteChildren();
    Hide();
    HideHUD(false);
}

void CreditsPanel::Leave()
{
    CloseTransition({FindButton(0)});
    SetPending(0, 0.4f);
}

void CreditsPanel::Update()
{
    // The end time counts only while nothing is pending; after Leave the pending action keeps it
    // from firing again.
    if (pendingAction_ < 0) {
        if (MenuDue(endTime_))
            Leave();
        return;
    }
    if (DueAction() == 0) {
        ClearPending();
        if (returnToStart_) {
            // The flag serves for one visit, so credits opened later from the help menu return
            // there.
            returnToStart_ = false;
            host_.SetCameraMode(8);
        } else {
            ShowPanelByName("HelpMenu");
        }
    }
}

bool CreditsPanel::OnTouchBegin(uint32_t elementId, int touchId)
{
    return PressButtonAt(elementId, touchId) != nullptr;
}

void CreditsPanel::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (pendingAction_ >= 0)
        return;
    if (elementId == -1) {
        Leave();
        return;
    }
    // The back button is the only one here, so its id needs no check.
    if (ReleaseButton(elementId, touchId)) {
        PlayHUDSound("MainScreenButtonPressed");
        Leave();
    }
}

// --- gift ------------------------------------------------------------------------------------------------------------

GiftMenu::GiftMenu(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("GiftMenu");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    // Just the width of exactly 960 gets the narrow placement; every other width uses the wide
    // one.
    const bool narrow = w == 960.0f;
    AddChild(PanelTitle("iPhone/Menu/Start/VirizevorIridevGift", narrow ? 317.0f : w * 0.5f - 350.0f,
                        narrow ? 134.0f : 211.0f));
    const float fw = 0.7f * w;
    const float fh = (narrow ? 0.465f : 0.35f) * h;
    UIRoundedRect* frame = MakeMenuFrame(fw, fh, Vector(0.0f, 0.0f, 0.0f, 0.7f));
    frame->SetPosition((w - fw) * 0.5f, (h - fh) * 0.5f);
    AddChild(frame);
    UITextBox* info = new UITextBox("", "CALIBRI.ttf", 30);
    info->SetLocalizedText("iPhone/Menu/Gift/Info");
    info->SetPosition(21.0f, 30.0f);
    info->SetSize(fw - 42.0f, 300.0f);
    frame->AddChild(info);
    const float bh = narrow ? 104.0f : 92.0f;
    // Added to the frame, so its position counts from the frame's corner. At w = 960 the frame is
    // 672 wide and the button 660, which leaves 6 on each side, and the same 6 below.
    MenuPictureButton* send =
        AddButton(new MenuPictureButton(1, "iPhone/Menu/Gift/SendGift", kIcons, 0, 3, 1, 8, fw - 12.0f, bh), frame);
    send->SetPosition(fw * 0.5f, fh - bh * 0.5f - 6.0f);
    MenuIconButton* back = AddButton(BackButton(0, narrow ? w * 0.5f + 410.0f : w * 0.5f + 440.0f));
    // Set again because BackButton fixes the height at 60 and the wide layout wants 64.
    back->SetPosition(narrow ? w * 0.5f + 410.0f : w * 0.5f + 440.0f, narrow ? 60.0f : 64.0f);
    Hide();
}

void GiftMenu::Open(bool)
{
    // Opening twice pauses the clocks once, and Close resumes them only if this panel paused them.
    if (!paused_) {
        PauseClocks(true);
        paused_ = true;
    }
    ClearPending();
    OpenTransition({FindButton(0)}, 0.3f);
    HideHUD(true);
}

void GiftMenu::Close(bool)
{
    if (paused_) {
        PauseClocks(false);
        paused_ = false;
    }
    Hide();
    HideHUD(false);
}

void GiftMenu::Leave()
{
    CloseTransition({FindButton(0)});
    SetPending(0, 0.3f);
}

void GiftMenu::Update()
{
    if (DueAction() == 0) {
        ClearPending();
        ShowPanelByName("StartMenu");
    }
}

bool GiftMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    return PressButtonAt(elementId, touchId) != nullptr;
}

void GiftMenu::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (pendingAction_ >= 0)
        return;
    // True for negative ids alone; 0 is an element and goes on to the buttons.
    if (elementId <= 0 && elementId != 0) {
        Leave();
        return;
    }
    MenuButton* button = ReleaseButton(elementId, touchId);
    if (button && button->GetButtonId() == 0) {
        PlayHUDSound("MainScreenButtonPressed");
        Leave();
    }
}

void GiftMenu::OnShellNotice()
{
    // Leaves by itself once trials are enabled. The pending test keeps a notice that comes during
    // the closing from starting it over.
    if (root_.GetStartMenu()->AreTrialsEnabled() && pendingAction_ < 0)
        Leave();
}
