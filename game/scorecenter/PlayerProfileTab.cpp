/*
 * Fills the profile inputs from the service and sends the player's edits back, one request at a
 * time. Events only prepare the view and set state_; Tick() then polls the request and moves on
 * when it is done. Activation runs Enter(), and the next tick resets the request, waits for it and
 * shows the stored texts. A confirm click goes from OnEvent() through the saving state to
 * ShowResult(). Elements missing from the recipe stay null and are skipped, but without both
 * inputs Enter() starts no load.
 */
#include "game/scorecenter/PlayerProfileTab.h"

#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "ui/UIButton.h"
#include "ui/UIPicture.h"
#include "ui/UIUniTextInput.h"

#include "core/base/GameConsole.h"

#include <string>

namespace {

constexpr uint32_t kSpinFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_REPEAT;

// Gives null for a missing element and for one of another type, so a null test on name_ or email_
// covers both cases.
UIUniTextInput* AsInput(UIElement* element)
{
    return element && element->IsUIUniTextInput() ? static_cast<UIUniTextInput*>(element) : nullptr;
}

void Enable(UIElement* element, bool enabled)
{
    if (element)
        element->SetInputEnabled(enabled);
}

}  // namespace

const char* PlayerProfileTab::WarningOf(uint32_t status)
{
    // The status is compared as a whole value, not bit by bit: 4 gives the name-taken key, while 5
    // matches no case and gives null.
    switch (status) {
    case STATUS_EMAIL_TAKEN: return "ScoreService/EMAIL_ALREADY_TAKEN";
    case STATUS_EMAIL_INVALID: return "ScoreService/EMAIL_FORMAT_INVALID";
    case STATUS_NAME_TAKEN: return "ScoreService/USERNAME_ALREADY_TAKEN";
    case STATUS_NAME_INVALID: return "ScoreService/USERNAME_FORMAT_INVALID";
    case STATUS_NAME_TOO_SHORT: return "ScoreService/USERNAME_TOO_SHORT";
    default: return nullptr;
    }
}

PlayerProfileTab::PlayerProfileTab(ScoreServiceProfileRequest* request) : ScoreCenterTab(request)
{
}

ScoreServiceProfileRequest& PlayerProfileTab::Request() const
{
    // The constructor accepts only this kind of request, and the unchecked cast rests on that.
    return static_cast<ScoreServiceProfileRequest&>(*request_);
}

void PlayerProfileTab::Init()
{
    UIElement* root = GetRoot();
    if (!root)
        return;
    UIElement* name = root->FindElementByName("PlayerName");
    UIElement* email = root->FindElementByName("PlayerEmail");
    UIElement* confirm = root->FindElementByName("ProfileConfirmButton");
    toHide_ = root->FindElementByName("ToHideContainer");
    loadingIcon_ = FindPicture(nullptr, "LoadingIcon");
    if (loadingIcon_) {
        loadingIcon_->SetRotation(180.0f);
        // Both repeating actions share channel 3: one turns to 360 degrees in a second, the other
        // goes to 0 in no time. The two angles look the same, so the jump back is not seen.
        loadingIcon_->Rotate(1.0f, 360.0f, kSpinFlags, 3);
        loadingIcon_->Rotate(0.0f, 0.0f, kSpinFlags, 3);
    }
    name_ = AsInput(name);
    email_ = AsInput(email);
    for (UIUniTextInput* input : {name_, email_})
        if (input)
            input->CreateCursorElement(Vector(1.0f, 1.0f, 1.0f, 1.0f));
    // confirm_ stays null unless the element really is a button, and EnableControls() then passes
    // over it.
    if (confirm && confirm->IsUIButton()) {
        confirm_ = confirm;
        static_cast<UIButton*>(confirm)->SetClickHandler(new UIClickHandler(this, kConfirmId));
    }
}

void PlayerProfileTab::Enter()
{
    if (!name_ || !email_)
        return;
    // Set only after the input check: this state is what makes Tick() reset the request and start
    // waiting.
    state_ = STATE_START;
    name_->ResetInput();
    email_->ResetInput();
    if (toHide_)
        toHide_->Hide();
    if (loadingIcon_)
        loadingIcon_->Show();
}

void PlayerProfileTab::ShowStoredTexts()
{
    if (name_)
        name_->SetInputString(Request().GetName());
    if (email_)
        email_->SetInputString(Request().GetEmail());
}

void PlayerProfileTab::EnableControls(bool enabled)
{
    Enable(confirm_, enabled);
    Enable(name_, enabled);
    Enable(email_, enabled);
}

void PlayerProfileTab::Tick()
{
    switch (state_) {
    case STATE_START:
        StartTimer();
        Request().Reset();
        state_ = STATE_LOADING;
        break;
    case STATE_LOADING:
        if (!Request().IsDone()) {
            CheckTimeout(true);
            break;
        }
        ResetContent();
        ReleaseNotice();
        ShowStoredTexts();
        if (loadingIcon_)
            loadingIcon_->Hide();
        if (toHide_)
            toHide_->Show();
        // Idle has no case in the switch, so ticks do nothing until an event changes the state.
        state_ = STATE_IDLE;
        break;
    case STATE_SAVING:
        if (!Request().IsDone()) {
            CheckTimeout(true);
            break;
        }
        ResetContent();
        ShowResult();
        if (loadingIcon_)
            loadingIcon_->Hide();
        // Input comes back whatever the answer was, so a refused name or email can be corrected
        // and confirmed again.
        EnableControls(true);
        state_ = STATE_IDLE;
        break;
    case kStateOffline:
        if (loadingIcon_)
            loadingIcon_->Hide();
        EnableControls(true);
        // An input that is still not visible means the profile was never shown, so the tab goes
        // back to waiting for it. It skips STATE_START, so the request is not reset again.
        state_ = name_ && !name_->IsVisible() ? STATE_LOADING : STATE_IDLE;
        break;
    default: break;
    }
}

void PlayerProfileTab::ShowResult()
{
    const uint32_t status = Request().GetStatus();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: the profile update answered %u", status);
    if (status == STATUS_SAVED) {
        // Stays true until the next activation, even if a later update in the same visit is
        // refused.
        saved_ = true;
        ReleaseNotice();
        ShowStoredTexts();
        return;
    }
    if (const char* warning = WarningOf(status))
        ShowWarning(warning);
}

void PlayerProfileTab::OnEvent(int32_t id)
{
    switch (id) {
    case kConfirmId: {
        // Copies: the request keeps its own texts and the inputs may change.
        const std::u16string name = name_ ? name_->GetInputStringUnicharPtr() : u"";
        const std::u16string email = email_ ? email_->GetInputStringUnicharPtr() : u"";
        if (loadingIcon_)
            loadingIcon_->Show();
        // Input is off while the update runs, so a second click cannot replace the texts being
        // sent. Tick() turns it on again.
        EnableControls(false);
        Request().SetProfile(name.c_str(), email.c_str());
        StartTimer();
        state_ = STATE_SAVING;
        break;
    }
    case kEventDeactivated:
        ResetContent();
        if (state_ != STATE_IDLE)
            CancelRequest();
        state_ = STATE_IDLE;
        break;
    case kEventActivated:
        saved_ = false;
        Enter();
        break;
    default: break;
    }
}

bool PlayerProfileTab::OnCharacter(int8_t character, UIElement* focused)
{
    UIUniTextInput* input = nullptr;
    if (focused && focused == name_)
        input = name_;
    else if (focused && focused == email_)
        input = email_;
    if (!input)
        return false;
    // Bytes above 127 arrive as negative values, 0xE9 as -23 for example, and fail the lower
    // bound. Ignored characters still return true once an input has the focus, so the caller sees
    // them as handled.
    if (character >= 32 && character <= 125)
        input->ProcessKeyCharEvent(char16_t(character));
    else if (character == 8)
        input->DeleteBackward();
    return true;
}
