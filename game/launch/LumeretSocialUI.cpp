/*
 * Connects the SDK's social UI to the game's window, its main menu and its Lua console commands.
 * Attach gives the UI its window, the contacts question and the logging observers, and Detach
 * undoes this. The Lua commands and MenuSceneShown only post tasks to the main queue, and those
 * tasks look up the UI or session when they run, so a command given without a session is harmless.
 * The menu state is kept apart from the UI, so a menu shown before Attach still gets its news tab.
 */
#include "game/launch/LumeretSocialUI.h"

#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMGlobalNavController.h"
#include "publisher_sdk/screens/LMSessionUI.h"

#include "publisher_sdk/core/LMPrivateSession.h"

#include "core/base/GameConsole.h"
#include "platform/services/MainQueue.h"
#include "platform/views/AlertView.h"
#include "platform/views/View.h"
#include "platform/views/ViewLayer.h"

#include <functional>
#include <memory>
#include <vector>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The game's contacts chooser: before a page sends contacts the player is
// asked, in a message box, whether these contacts may go; "Don't share"
// (or no layer to ask on) sends none.
class ContactsConsentAlert : public LMContactsConsent, private AlertViewDelegate {
public:
    // Keeps a reference only; the window must outlive this object, which Detach destroys.
    explicit ContactsConsentAlert(View& window) : window_(window) {}
    ~ContactsConsentAlert() override
    {
        // The alert is shared and may live on after this object, so it must stop pointing here.
        if (alert_)
            alert_->SetDelegate(nullptr);
    }

    void ChooseContactsToShare(const nlohmann::json& contacts,
                               std::function<void(std::vector<std::string> chosen)> answer) override
    {
        // Contacts come as an array of strings or as an object whose keys are the contacts.
        // ["ann", 5, "bob"] gives ann and bob, and {"ann": 1} gives ann; other JSON gives none.
        std::vector<std::string> keys;
        if (contacts.is_array()) {
            for (const nlohmann::json& entry : contacts)
                if (entry.is_string())
                    keys.push_back(entry.get<std::string>());
        } else if (contacts.is_object()) {
            for (auto it = contacts.begin(); it != contacts.end(); ++it)
                keys.push_back(it.key());
        }
        ViewLayer* layer = window_.Layer();
        // One question at a time: a second request while the alert is open gets an empty answer at
        // once and leaves the first one waiting. The caller is answered on this path too, so it is
        // not left hanging.
        if (alert_ || !layer || keys.empty()) {
            answer({});
            return;
        }
        keys_ = std::move(keys);
        answer_ = std::move(answer);
        alert_ = std::make_shared<AlertView>(
            "Share contacts", "Send " + std::to_string(keys_.size()) + " of your contacts to find your friends?",
            static_cast<AlertViewDelegate*>(this), "Don't share", std::vector<std::string>{"Share"});
        alert_->Show(*layer);
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] asked whether %zu contacts may go", keys_.size());
    }

private:
    void AlertViewDidDismissWithButtonIndex(AlertView&, int buttonIndex) override
    {
        // The answer and the keys are moved out and the alert is released before the callback
        // runs. The callback may thus ask again at once without meeting the "alert already open"
        // case or having its new state cleared.
        std::function<void(std::vector<std::string>)> answer = std::move(answer_);
        // Index 1 is "Share"; any other index, such as that of "Don't share", yields an empty
        // list.
        std::vector<std::string> chosen = buttonIndex == 1 ? std::move(keys_) : std::vector<std::string>();
        alert_.reset();
        keys_.clear();
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] %zu contacts may go", chosen.size());
        if (answer)
            answer(std::move(chosen));
    }

    View& window_;
    std::shared_ptr<AlertView> alert_;
    std::vector<std::string> keys_;
    std::function<void(std::vector<std::string>)> answer_;
};

// The main menu is up (the news tab belongs on it). Main thread.
bool& MenuShown()
{
    static bool shown = false;
    return shown;
}

// The news tab at the bottom edge, open to its banners, while the main menu is up.
void UpdateNewsTab()
{
    LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists();
    if (!ui || !ui->TopWindow())
        return;
    // Acts only where the wanted and the actual state differ, so it can be called after any change
    // without opening or closing the tab twice.
    if (MenuShown() && !ui->IsLumeretPullTabUIActive())
        ui->ActivateLumeretPullTabOn("news", 0, false);
    else if (!MenuShown() && ui->IsLumeretPullTabUIActive())
        ui->DeactivateLumeretPullTab(true);
}

std::unique_ptr<ContactsConsentAlert>& Consent()
{
    // Owns the chooser, because LMGlobalNavController is given only a raw pointer to it.
    static std::unique_ptr<ContactsConsentAlert> consent;
    return consent;
}

// The tab a command names: plain letters only, "profiletab" without one.
std::string TabArgument(lua_State* L)
{
    const char* given = luaL_optstring(L, 1, "profiletab");
    std::string tab = given ? given : "";
    // "friends" is kept, while "Friends", "tab2" or a name over 32 characters falls back to
    // "profiletab".
    if (tab.empty() || tab.size() > 32 || tab.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos)
        return "profiletab";
    return tab;
}

int OpenCommand(lua_State* L)
{
    // The argument is read here, while the Lua call is in progress; the task gets its own copy and
    // does not touch the Lua state.
    const std::string tab = TabArgument(L);
    MainQueue::Shared().Post([tab] {
        LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists();
        if (!ui || !ui->TopWindow()) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "[Lumeret] the social UI is not available (no publisher session)");
            return;
        }
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI requested on %s", tab.c_str());
        ui->ActivateLumeretUIOnTabId(tab, std::nullopt, false);
    });
    return 0;
}

int CloseCommand(lua_State*)
{
    MainQueue::Shared().Post([] {
        if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
            ui->DeactivateLumeretUI();
    });
    return 0;
}

// SocialAchievement("id", "text"): the SDK session's achievement, obtained,
// with its text; the session shows it in its popup (once per achievement).
int AchievementCommand(lua_State* L)
{
    std::string id = luaL_optstring(L, 1, "");
    std::string text = luaL_optstring(L, 2, "");
    // An id has 1 to 64 characters, all letters, digits or underscores. Anything else is refused
    // before a task is posted.
    if (id.empty() || id.size() > 64 ||
        id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "[Lumeret] %s wants a plain achievement id",
                             LumeretSocialUI::kAchievementCommand);
        return 0;
    }
    if (text.size() > 80)
        text.resize(80);
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and UTF-8
    // text would turn into spaces.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    MainQueue::Shared().Post([id, text] {
        LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
        if (!session) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "[Lumeret] no publisher session for the achievement");
            return;
        }
        session->PostAchievement(id, true, text, true, std::string());
        LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists();
        if (ui && ui->ActivePopup())
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] session popup shown over the game: %s",
                            text.c_str());
    });
    return 0;
}

}  // namespace

void LumeretSocialUI::Attach(View& window)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    // Set before UpdateNewsTab at the end, which returns early without a top window.
    ui.SetTopWindow(&window);
    // The assignment destroys the chooser of an earlier Attach, so the next line must hand over
    // the new pointer straight away.
    Consent() = std::make_unique<ContactsConsentAlert>(window);
    LMGlobalNavController::SetContactsConsent(Consent().get());
    ui.SetActivationObserver([](bool open) {
        LMSessionUI* shown = LMSessionUI::SharedInstanceIfExists();
        if (open && shown && shown->RootViewController())
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI opened");
        else if (!open)
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI closed");
    });
    // The session's notices (achievements, sync) pass over the running game.
    ui.ShowSessionPopups(true);
    ui.SetStackObserver([](const std::string& stack) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI stack: %s", stack.c_str());
    });
    ui.SetPopoversObserver([](bool shown) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Lumeret] tablet popovers %s", shown ? "shown" : "closed");
    });
    ui.SetPullTabObserver([](bool open) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Lumeret] news tab %s", open ? "opened" : "closed");
    });
    UpdateNewsTab();
}

void LumeretSocialUI::MenuSceneShown(bool shown)
{
    // Posted because MenuShown has no lock and belongs to the main thread. The flag is stored even
    // when no UI exists yet, and Attach then acts on it.
    MainQueue::Shared().Post([shown] {
        MenuShown() = shown;
        UpdateNewsTab();
    });
}

void LumeretSocialUI::Detach()
{
    // The UI goes first, then the raw pointer is cleared, and only then is the chooser destroyed,
    // so nothing is left pointing at a dead object.
    LMSessionUI::ReleaseSharedInstance();
    LMGlobalNavController::SetContactsConsent(nullptr);
    Consent().reset();
}

int LumeretSocialUI::OpenScriptModule(lua_State* L)
{
    // lua_register makes each command a global function. They can be registered before any session
    // exists, and the 0 returned says that no value is left for Lua.
    lua_register(L, kOpenCommand, &OpenCommand);
    lua_register(L, kCloseCommand, &CloseCommand);
    lua_register(L, kAchievementCommand, &AchievementCommand);
    return 0;
}
