/*
 * Gives the derived tabs their common ground: a guarded way to the page's elements, a request
 * timer and the reporting of connection trouble. One connection and one clock are shared by all
 * tabs, while timer, state and controls belong to each. A derived tab starts the timer with its
 * request, asks CheckTimeout while it waits and calls ResetContent to end the wait. Trouble goes
 * to the notifier as a message and, for connection problems, into state_ as the offline value. The
 * look-ups start at the root unless given another element, so SetRoot has to come first.
 */
#include "game/scorecenter/ScoreCenterTab.h"

#include "game/scorecenter/ScoreCenterNotifier.h"
#include "game/scorecenter/ScoreServiceConnection.h"
#include "game/scorecenter/ScoreServiceRequest.h"

#include "ui/UIButton.h"
#include "ui/UIElement.h"
#include "ui/UIList.h"
#include "ui/UIPicture.h"
#include "ui/UIRecipe.h"
#include "ui/UITextBase.h"

#include "Engine/loop/Game.h"

#include "core/base/GameConsole.h"

#include <cstdio>

namespace {

constexpr float kActivationTime = 0.5f;
constexpr const char* kInactivePreset = "inactive";
constexpr const char* kBackButtonName = "BackButton";

// Held without ownership: nothing here deletes it, so whoever sets it must keep it alive or set
// null before it goes.
ScoreServiceConnection* gConnection = nullptr;
ScoreCenterTab::Clock gClock = nullptr;

}  // namespace

ScoreCenterTab::ScoreCenterTab(ScoreServiceRequest* request) : request_(request)
{
}

// Defined here and not in the header, because unique_ptr needs the full ScoreServiceRequest type
// to delete the request.
ScoreCenterTab::~ScoreCenterTab() = default;

void ScoreCenterTab::SetConnection(ScoreServiceConnection* connection)
{
    gConnection = connection;
}

ScoreServiceConnection* ScoreCenterTab::GetConnection()
{
    return gConnection;
}

void ScoreCenterTab::SetClock(Clock clock)
{
    gClock = clock;
}

float ScoreCenterTab::Now()
{
    return gClock ? gClock() : gGame.GetSmoothGameTimer().GetTimeSeconds();
}

bool ScoreCenterTab::HasTab() const
{
    UIElement* root = root_.Get();
    return root && root->FindElementByName(kTabName);
}

// --- the service and the time-out -----------------------------------------------------------------

void ScoreCenterTab::StartTimer()
{
    // A second call while the timer runs starts the 20 s anew.
    timerStart_ = Now();
    timerRunning_ = true;
}

void ScoreCenterTab::ResetContent()
{
    timerStart_ = 0.0f;
    timerRunning_ = false;
    ReleaseNotice();
}

void ScoreCenterTab::ReleaseNotice()
{
    if (notifier_)
        notifier_->SetSticky(false);
}

void ScoreCenterTab::QueueConnectionWarning(bool sticky)
{
    if (!notifier_)
        return;
    // The picture is tile 2, 3 of a sheet of 4 by 4 tiles. The last argument marks the texts as
    // localisation keys.
    notifier_->QueueMessage(kConnectionProblem, kWarningTitle, kWarningPicture, 2, 3, 4, 4, sticky, true);
    notifier_->ShowNotifier();
}

bool ScoreCenterTab::CheckTimeout(bool sticky)
{
    // The limit itself still passes: started at 100 s, the check answers false at 120 s and true
    // just after.
    if (!timerRunning_ || Now() - timerStart_ <= kTimeout)
        return false;
    // Stopping the timer first makes a time-out count once. It also clears the old sticky mark
    // before the new warning brings its own.
    ResetContent();
    // With a message already on screen the caller still learns of the time-out, but state_ keeps
    // its value.
    if (notifier_ && !notifier_->IsHidden())
        return true;
    QueueConnectionWarning(sticky);
    state_ = kStateOffline;
    return true;
}

bool ScoreCenterTab::ReportOffline(bool sticky)
{
    if (gConnection && gConnection->IsReachable())
        return false;
    // Once the warning has brought the notifier up, repeated calls only answer true and do not
    // pile up messages. Without a notifier the state still goes offline.
    if (!notifier_ || notifier_->IsHidden()) {
        QueueConnectionWarning(sticky);
        state_ = kStateOffline;
    }
    return true;
}

bool ScoreCenterTab::IsServiceReady() const
{
    return gConnection && gConnection->IsReady();
}

void ScoreCenterTab::CancelRequest()
{
    if (request_)
        request_->Cancel();
}

void ScoreCenterTab::ShowWarning(const char* messageKey)
{
    if (!notifier_)
        return;
    // Sticky, so it stays until ReleaseNotice or ResetContent. Unlike the connection warning it
    // leaves state_ alone and queues behind a message already showing.
    notifier_->QueueMessage(messageKey, kWarningTitle, kWarningPicture, 2, 3, 4, 4, true, true);
    notifier_->ShowNotifier();
}

// --- activation -----------------------------------------------------------------------------------

void ScoreCenterTab::AddControl(UIElement* control)
{
    // Null is skipped, so the result of a look-up can be passed on unchecked.
    if (control)
        controls_.emplace_back(control);
}

bool ScoreCenterTab::Deactivate(bool force)
{
    // The answer tells whether the switch was carried out, even on a page without "Tab" or
    // controls.
    if (inactive_ && !force)
        return false;
    if (UIElement* tab = root_.Get() ? root_.Get()->FindElementByName(kTabName) : nullptr)
        tab->ApplyRecipePreset(kInactivePreset, true, kActivationTime, UIACTIONFLAG_SYSTEMTIME, 0);
    // The controls are held by safe pointers, as an element may be gone by now; such entries are
    // passed over.
    for (const SafePointer<UIElement>& control : controls_)
        if (UIElement* element = control.Get())
            element->SetInputEnabled(false);
    inactive_ = true;
    return true;
}

bool ScoreCenterTab::Activate(bool force)
{
    // A tab starts out active, so a first unforced call does nothing.
    if (!inactive_ && !force)
        return false;
    if (UIElement* tab = root_.Get() ? root_.Get()->FindElementByName(kTabName) : nullptr)
        tab->ApplyRecipePreset(nullptr, true, kActivationTime, UIACTIONFLAG_SYSTEMTIME, 0);
    for (const SafePointer<UIElement>& control : controls_)
        if (UIElement* element = control.Get())
            element->SetInputEnabled(true);
    inactive_ = false;
    return true;
}

void ScoreCenterTab::HideRoot()
{
    if (UIElement* root = root_.Get())
        root->Hide();
}

void ScoreCenterTab::SetupBackButton(UIElement* element)
{
    UIElement* back = Find(nullptr, kBackButtonName);
    if (!back || !back->IsUIButton())
        return;
    // Hides the root, shows the element, then tells this tab -199.
    static_cast<UIButton*>(back)->SetClickHandler(new UIClickHandler(element, root_.Get(), this, kEventDeactivated));
}

// --- child look-ups -------------------------------------------------------------------------------

UIElement* ScoreCenterTab::Find(UIElement* in, const char* name)
{
    UIElement* where = in ? in : root_.Get();
    return where && name ? where->FindElementByName(name) : nullptr;
}

UITextBase* ScoreCenterTab::FindText(UIElement* in, const char* name)
{
    UIElement* element = Find(in, name);
    // The kind is tested before the cast; a missing element and one of another kind give the same
    // warning and null.
    if (!element || !element->IsUITextBase()) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE, "Problem with text %s", name ? name : "");
        return nullptr;
    }
    return static_cast<UITextBase*>(element);
}

UIPicture* ScoreCenterTab::FindPicture(UIElement* in, const char* name)
{
    UIElement* element = Find(in, name);
    if (!element || !element->IsUIPicture()) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE, "Problem with picture %s", name ? name : "");
        return nullptr;
    }
    return static_cast<UIPicture*>(element);
}

UIList* ScoreCenterTab::FindList(UIElement* in, const char* name)
{
    // Unlike the other look-ups, this one tries the root again when the given element has no such
    // list, and it logs nothing.
    UIElement* element = in ? in->FindElementByName(name) : nullptr;
    if (!element || !element->IsUIList())
        element = Find(nullptr, name);
    return element && element->IsUIList() ? static_cast<UIList*>(element) : nullptr;
}

UIElement* ScoreCenterTab::SetChildUnicodeText(UIElement* in, const char* name, const char16_t* text)
{
    UITextBase* found = FindText(in, name);
    if (found)
        found->SetTextUnicharPtr(text ? text : u"");
    return found;
}

UIElement* ScoreCenterTab::SetChildText(UIElement* in, const char* name, const char* text)
{
    UITextBase* found = FindText(in, name);
    if (found)
        found->SetText(text ? text : "");
    return found;
}

UIElement* ScoreCenterTab::SetChildNumber(UIElement* in, const char* name, uint32_t number)
{
    // The largest value, 4294967295, takes 10 digits and the closing zero, so 16 is enough.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", number);
    return SetChildText(in, name, digits);
}

UIElement* ScoreCenterTab::SetChildLocalizedText(UIElement* in, const char* name, const char* key)
{
    UITextBase* found = FindText(in, name);
    if (found)
        found->SetLocalizedText(key ? key : "");
    return found;
}

UIElement* ScoreCenterTab::SetChildButton(UIElement* in, const char* name, int32_t id)
{
    UIElement* element = Find(in, name);
    if (!element || !element->IsUIButton())
        return nullptr;
    // A click comes back through OnUIClick as OnEvent with this id.
    static_cast<UIButton*>(element)->SetClickHandler(new UIClickHandler(this, id));
    return element;
}

UIElement* ScoreCenterTab::SetChildPicture(UIElement* in, const char* name, const char* texture, uint32_t x, uint32_t y,
                                           uint32_t across, uint32_t down)
{
    UIPicture* found = FindPicture(in, name);
    if (!found)
        return nullptr;
    // Without a texture name the present picture stays and only its tile changes. A tile count of
    // 0 is taken as 1.
    if (texture && *texture)
        found->SetTexture(texture, 0);
    found->SetTextureTile(float(x), float(y), float(across ? across : 1), float(down ? down : 1));
    return found;
}

Vector ScoreCenterTab::RecipePosition(const UIElement* element)
{
    const UIElementRecipe* recipe = element ? element->GetRecipe() : nullptr;
    return recipe ? recipe->GetPosition() : Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

void ScoreCenterTab::SlideViews(UIElement* container, UIElement* shown, UIElement* faded, const Vector& position,
                                float time, uint32_t fadeFlags)
{
    constexpr uint32_t kSlideFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE;
    constexpr int32_t kSlideChannel = 3;
    if (container)
        container->RemoveAllActions(-1);
    if (shown) {
        shown->Show();
        // A view that was fading from an earlier slide may still have its hide pending or be
        // see-through, so its actions are dropped and its colour restored.
        shown->RemoveAllActions(-1);
        shown->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (container)
        container->Move(time, position, kSlideFlags, kSlideChannel);
    if (faded) {
        faded->RemoveAllActions(-1);
        // Wait and fade share a channel, so the fade follows the wait. With a time of 0.5 the old
        // view stays visible for 0.5 s and then goes at once, its fade lasting 0 s.
        faded->Wait(time, UIACTIONFLAG_SYSTEMTIME, kSlideChannel);
        faded->BlendOutAndHide(0.0f, fadeFlags, kSlideChannel);
    }
}
