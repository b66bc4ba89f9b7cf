/*
 * Builds two panels with links to web pages and runs their touches. A press binds a finger to a
 * button or link, and a release over the same element opens its address through the host while the
 * panel stays open. Going back takes two steps: Leave starts the closing transition and sets
 * pending action 0, and Update shows the next panel when that action is due. Until then further
 * releases are ignored. LicenseMenu also keeps the game clocks stopped from Open to Close.
 */
#include "game/menus/LinkPanels.h"

#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"
#include "game/menus/StartMenus.h"

#include "game/hud/HUDElement.h"

#include "Engine/loop/Game.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include <cstdio>

namespace {

constexpr const char* kIcons = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";

void PauseClocks(bool pause)
{
    gGame.GetGameTimer().Pause(pause);
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

// Id 0 is what both panels pass to FindButton, and it equals LicenseMenu::BACK. The margin of 20
// widens the touch area from 92 to 132 units each way.
MenuIconButton* BackButton(float x, float y)
{
    MenuIconButton* back = new MenuIconButton(0, nullptr, kIcons, 0, 0, 4, 4, 92, 92, true, 20);
    back->SetPosition(x, y);
    back->SetRotation(180.0f);
    back->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);
    return back;
}

}  // namespace

// --- legal -----------------------------------------------------------------------------------------------------------

std::string LicenseMenu::DocumentAddress(int button, uint32_t language)
{
    // Both tables are indexed by text language, 0 to 10, and differ at 0 and 8: for language 8 the
    // licence agreement is asked for in "en", the other two documents in "ru".
    static const char* const kEula[] = {"en", "en", "de", "fr", "it", "es", "ja", "sc", "en", "br", "ko"};
    static const char* const kOther[] = {"pl", "en", "de", "fr", "it", "es", "ja", "sc", "ru", "br", "ko"};
    // An index above 10 would read past the tables, so it takes "en".
    const char* code = language <= 10 ? (button == EULA ? kEula : kOther)[language] : "en";
    // Any id other than EULA or TERMS ends up with the privacy path, so BACK has to be sorted out
    // by the caller, as OnTouchEnd does.
    const char* path = button == EULA    ? "/legalapp/mobileeula/US/"
                       : button == TERMS ? "/legalapp/WEBTERMS/US/"
                                         : "/legalapp/WEBPRIVACY/US/";
    const char* tail = button == EULA ? "/OTHER/" : "/PC/";
    std::string address = std::string(kLegalServer) + path + code + tail;
    // The address is cut without notice, so a much longer server name or path would lose its end.
    if (address.size() > 255)
        address.resize(255);
    return address;
}

LicenseMenu::LicenseMenu(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("LicenseMenu");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    const float fw = 0.9f * w;
    const float fh = 0.42f * h;
    UIRoundedRect* frame = MakeMenuFrame(fw, fh, Vector(0.0f, 0.0f, 0.0f, 0.7f));
    frame->SetAnchor(fw * 0.5f, fh * 0.5f);
    frame->SetPosition(w * 0.5f, h * 0.5f + 30.0f);
    AddChild(frame);
    UITextBox* info = new UITextBox("", "aerial.ttf", 48);
    info->SetLocalizedText("iPhone/Menu/License/Info");
    info->SetScale(0.7f);
    info->SetSize(1.8f * w, 300.0f);
    info->SetPosition(21.0f, -55.0f);
    frame->AddChild(info);
    AddButton(BackButton(w * 0.5f + 410.0f, 64.0f));
    // The rows are 82 units apart, counted from the bottom of the frame; 46 is half a button. For
    // a layout 640 high the frame is 268.8, f is 222.8, and the rows are centred at 51.8, 133.8
    // and 215.8.
    const float f = fh - 46.0f;
    const struct {
        int id;
        const char* caption;
        float y;
    } rows[] = {{EULA, "iPhone/Menu/License/ShowEula", f - 171.0f},
                {TERMS, "iPhone/Menu/License/ShowTermsOfService", f - 89.0f},
                {PRIVACY, "iPhone/Menu/License/ShowPrivacyPolicy", f - 7.0f}};
    for (const auto& row : rows) {
        MenuPictureButton* b =
            AddButton(new MenuPictureButton(row.id, row.caption, kIcons, 0, 3, 1, 8, fw - 12.0f, 92.0f), frame);
        b->SetPosition(fw * 0.5f, row.y);
    }
    Hide();
}

// paused_ keeps a repeated Open from stopping the clocks twice. ClearPending drops a departure
// left from the last visit, which would otherwise send the player straight back to the options.
void LicenseMenu::Open(bool)
{
    if (!paused_) {
        PauseClocks(true);
        paused_ = true;
    }
    ClearPending();
    OpenTransition({FindButton(BACK)}, 0.3f);
    HideHUD(true);
}

// The clocks are released here and not in Leave, so they stay stopped during the closing
// transition.
void LicenseMenu::Close(bool)
{
    if (paused_) {
        PauseClocks(false);
        paused_ = false;
    }
    Hide();
    HideHUD(false);
}

void LicenseMenu::Leave()
{
    CloseTransition({FindButton(BACK)});
    // The delay gives the transition time to play before Update switches panels.
    SetPending(0, 0.3f);
}

bool LicenseMenu::OnTouchBegin(uint32_t elementId, int touchId)
{
    return PressButtonAt(elementId, touchId) != nullptr;
}

void LicenseMenu::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    // An element id of -1 does nothing here, whereas MoreGamesPanel leaves on it.
    if (elementId < 0 || pendingAction_ >= 0)
        return;
    MenuButton* button = ReleaseButton(elementId, touchId);
    if (!button)
        return;
    PlayHUDSound("MainScreenButtonPressed");
    if (button->GetButtonId() == BACK)
        Leave();
    else
        host_.OpenURL(DocumentAddress(button->GetButtonId(), host_.GetSettings().GetTextLanguage()).c_str());
}

void LicenseMenu::Update()
{
    if (DueAction() == 0) {
        ClearPending();
        ShowPanelByName("OptionsMenu");
    }
}

void LicenseMenu::OnShellNotice()
{
    // The pending test keeps a notice that arrives during a departure from starting the transition
    // and its delay again.
    if (root_.GetStartMenu()->AreTrialsEnabled() && pendingAction_ < 0)
        Leave();
}

// --- more games ------------------------------------------------------------------------------------------------------

MoreGamesPanel::MoreGamesPanel(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("MoreGamesPanel");
    const float w = UIScreen::GetLayoutWidth();
    AddButton(BackButton(w - 60.0f, 60.0f));
    // If the recipe yields nothing, the panel has its back button alone. Entries whose element is
    // not found are left out as well, so the loops over links_ can use element without a null
    // check.
    if (UIElement* content = UIElement::CreateFromRecipe("iPhone/GRAFIKA/UI/More_Games", "MOREGAMES")) {
        AddChild(content);
        const struct {
            const char* element;
            const char* address;
        } entries[] = {{"Game1", "https://tessary.example.com/games/1"},
                       {"Game2", "https://tessary.example.com/games/2"},
                       {"Game3", "https://tessary.example.com/games/3"}};
        for (const auto& entry : entries)
            if (UIElement* element = content->FindElementByName(entry.element))
                links_.push_back({element, 0, entry.address});
    }
    Hide();
}

void MoreGamesPanel::Open(bool)
{
    ClearPending();
    OpenTransition({FindButton(0)}, 0.3f);
    HideHUD(true);
    // Resets links from the previous visit. A finger still recorded would block its link, since
    // OnTouchBegin accepts a link only while touch is 0.
    for (Link& link : links_) {
        link.element->ApplyRecipePreset("", true);
        link.touch = 0;
    }
}

void MoreGamesPanel::Close(bool)
{
    Hide();
    HideHUD(false);
}

void MoreGamesPanel::Leave()
{
    CloseTransition({FindButton(0)});
    SetPending(0, 0.4f);
}

// Buttons are tried before links, and the first match ends the search, so one press binds a single
// element. For links, 0 marks that no finger holds them.
bool MoreGamesPanel::OnTouchBegin(uint32_t elementId, int touchId)
{
    if (PressButtonAt(elementId, touchId))
        return true;
    for (Link& link : links_) {
        if (link.touch == 0 && link.element->GetId() == elementId) {
            link.touch = touchId;
            link.element->ApplyRecipePreset("Hilite", true, 0.1f);
            return true;
        }
    }
    return false;
}

void MoreGamesPanel::OnTouchEnd(int64_t elementId, int touchId, bool)
{
    if (pendingAction_ >= 0)
        return;
    if (elementId == -1) {
        Leave();
        return;
    }
    // The code runs on to the links afterwards, but a finger bound to a button by OnTouchBegin
    // holds no link.
    if (MenuButton* button = ReleaseButton(elementId, touchId)) {
        PlayHUDSound("MainScreenButtonPressed");
        Leave();
        (void)button;
    }
    for (Link& link : links_) {
        if (link.touch != touchId)
            continue;
        // The highlight goes wherever the finger lifts; the page opens if it lifts over the link
        // it went down on.
        link.element->ApplyRecipePreset("", true, 0.1f);
        if (elementId > 0 && link.element->GetId() == uint32_t(elementId))
            host_.OpenURL(link.address.c_str());
        link.touch = 0;
    }
}

void MoreGamesPanel::Update()
{
    if (DueAction() == 0) {
        ClearPending();
        ShowPanelByName("StartMenu");
    }
}
