/*
 * Shows the friends list, searches for players, and adds or removes friends through one request
 * object. OnEvent starts an operation and records it in state_; Tick polls the request and, when
 * it is done, updates the list concerned. Loading, searching and adding then end in STATE_IDLE,
 * while a removal goes through Enter to load the list again. friendsMode_ says which view is
 * current and so whether a clicked line means remove or add.
 */
#include "game/scorecenter/FriendsTab.h"

#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "ui/UIButton.h"
#include "ui/UIList.h"
#include "ui/UIRecipe.h"
#include "ui/UIUniTextInput.h"

#include "core/base/GameConsole.h"

namespace {

constexpr float kPresetTime = 0.1f;

}  // namespace

FriendsTab::FriendsTab(ScoreServiceFriendsRequest* request) : ScoreCenterTab(request)
{
}

ScoreServiceFriendsRequest& FriendsTab::Request() const
{
    // The constructor takes only this request type, so the downcast fits what the base class was
    // given.
    return static_cast<ScoreServiceFriendsRequest&>(*request_);
}

void FriendsTab::Init()
{
    UIElement* root = GetRoot();
    if (!root)
        return;
    UIElement* input = root->FindElementByName("SearchedPlayerLoginOrEmail");
    // The type is checked before the cast. Without a proper input, input_ stays null, and both
    // searching and typing are ignored.
    if (input && input->IsUIUniTextInput()) {
        input_ = static_cast<UIUniTextInput*>(input);
        input_->CreateCursorElement(Vector(1.0f, 1.0f, 1.0f, 1.0f));
    }
    root->SetChildButtonHandler("SearchButton", this, kSearchId);
    root->SetChildButtonHandler("SearchFriendsModeButton", this, kSearchModeId);
    root->SetChildButtonHandler("ShowFriendsModeButton", this, kFriendsModeId);
    friendsList_ = FindList(nullptr, "FriendsList");
    resultsList_ = FindList(nullptr, "SearchResultsList");
    container_ = root->FindElementByName("FriendsContainer");
    display_ = root->FindElementByName("FriendsDisplayContainer");
    search_ = root->FindElementByName("SearchFriendsContainer");
    displayPosition_ = RecipePosition(display_);
    searchPosition_ = RecipePosition(search_);
    // The container moves opposite to the view's own offset to bring the view into place: a recipe
    // y of 300 becomes a container y of -300. Only y is turned, so the views are taken to lie
    // along that axis.
    searchPosition_.y = -searchPosition_.y;
}

// Works on whichever view is current. In friends mode it clears the list and starts waiting for a
// new one; if the results list is visible, it clears the old results and puts the placeholder back
// into the input. In search mode it starts no wait and leaves state_ alone.
void FriendsTab::Enter()
{
    if (friendsList_ && display_ && friendsMode_) {
        StartTimer();
        friendsList_->Reset(false);
        Request().Reset();
        friendsList_->ShowLoadingIcon();
        state_ = STATE_LOADING;
    }
    if (resultsList_ && resultsList_->IsVisible()) {
        Request().ClearSearchResults();
        resultsList_->Reset(false);
        if (input_) {
            input_->ResetInput();
            input_->SetLocalizedText(kPlaceholderKey);
        }
    }
}

void FriendsTab::FillFriends()
{
    if (!friendsList_)
        return;
    friendsList_->Reset(false);
    const std::vector<ScoreServicePlayerRecord>& friends = Request().GetFriends();
    for (size_t i = 0; i < friends.size(); ++i) {
        UIElement* entry = friendsList_->AddEntry("FriendEntry", false);
        if (!entry)
            continue;
        SetChildUnicodeText(entry, "FriendName", friends[i].name);
        SetChildUnicodeText(entry, "FriendEmail", friends[i].email);
        // The record's index serves as the button's id and returns through OnEvent to BeginRemove,
        // so it must follow the record and not the number of entries made.
        SetChildButton(entry, "RemoveFriendButton", int32_t(i));
    }
    if (friends.empty())
        friendsList_->ShowEmptyText();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: %d friends listed", int(friends.size()));
}

void FriendsTab::FillSearchResults()
{
    if (!resultsList_)
        return;
    resultsList_->Reset(false);
    const std::vector<ScoreServicePlayerRecord>& results = Request().GetSearchResults();
    for (size_t i = 0; i < results.size(); ++i) {
        UIElement* entry = resultsList_->AddEntry("SearchedFriendEntry", false);
        if (!entry)
            continue;
        // The entry stays hidden until its texts and button are set, so it never appears half
        // filled.
        entry->Hide();
        SetChildUnicodeText(entry, "SearchedFriendName", results[i].name);
        SetChildUnicodeText(entry, "SearchedFriendEmail", results[i].email);
        if (UIElement* add = SetChildButton(entry, "AddFriendButton", int32_t(i))) {
            const bool already = Request().IsAlreadyFriend(int32_t(i));
            // Preset and input are set for both outcomes, so the button's look doesn't depend on
            // what an entry may have been used for before.
            add->ApplyRecipePreset(already ? kAlreadyAddedPreset : nullptr, true, kPresetTime);
            add->SetInputEnabled(!already);
        }
        entry->Show();
    }
    if (results.empty())
        resultsList_->ShowEmptyText();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: %d players found", int(results.size()));
}

void FriendsTab::SlideTo(UIElement* shown, UIElement* faded, const Vector& position)
{
    SlideViews(container_, shown, faded, position, kSlideTime, UIACTIONFLAG_SYSTEMTIME);
}

void FriendsTab::OnEvent(int32_t id)
{
    if (id >= 0) {
        if (display_ && friendsMode_) {
            Request().BeginRemove(id);
            if (friendsList_)
                friendsList_->ShowLoadingIcon();
            state_ = STATE_REMOVING;
        } else if (search_) {
            Request().BeginAdd(id);
            state_ = STATE_ADDING;
            if (resultsList_)
                resultsList_->ShowLoadingIcon();
            // Kept because Tick needs to know which line to mark once the add is done.
            clickedResult_ = id;
        }
        return;
    }
    switch (id) {
    case kEventActivated:
        if (container_) {
            // A slide still running is dropped before the position is set, or it would go on
            // moving the container.
            container_->RemoveAllActions(-1);
            container_->SetPosition(displayPosition_);
        }
        if (display_) {
            display_->Show();
            display_->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
            display_->RemoveAllActions(-1);
        }
        if (search_) {
            // The view ends hidden, yet its full colour is restored, since an earlier slide may
            // have faded it out and the next one should start from a visible view.
            search_->Show();
            search_->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
            search_->RemoveAllActions(-1);
            search_->Hide();
        }
        // Must be set before Enter, which loads the friends only in this mode.
        friendsMode_ = true;
        Enter();
        return;
    case kEventDeactivated:
        ResetContent();
        if (state_ != STATE_IDLE)
            CancelRequest();
        state_ = STATE_IDLE;
        return;
    case kFriendsModeId:
        // Ignoring the button of the current view keeps the slide and the loading from starting
        // over.
        if (!display_ || friendsMode_)
            return;
        friendsMode_ = true;
        SlideTo(display_, search_, displayPosition_);
        Enter();
        return;
    case kSearchModeId:
        if (!search_ || !friendsMode_)
            return;
        friendsMode_ = false;
        SlideTo(search_, display_, searchPosition_);
        Enter();
        return;
    case kSearchId:
        // One character is refused without any message; two are enough to search.
        if (!input_ || input_->GetLength() < kMinimumSearchLength)
            return;
        Request().Search(input_->GetInputStringUnicharPtr());
        if (resultsList_) {
            resultsList_->Reset(false);
            resultsList_->ShowLoadingIcon();
        }
        StartTimer();
        state_ = STATE_SEARCHING;
        return;
    case kReloadId: Enter(); return;
    default: return;
    }
}

void FriendsTab::Tick()
{
    const bool done = Request().IsDone();
    switch (state_) {
    case STATE_LOADING:
        if (!done) {
            CheckTimeout(true);
            break;
        }
        ResetContent();
        FillFriends();
        if (friendsList_)
            friendsList_->HideLoadingIcon();
        state_ = STATE_IDLE;
        break;
    case STATE_SEARCHING:
        if (!done) {
            CheckTimeout(true);
            break;
        }
        ResetContent();
        FillSearchResults();
        if (resultsList_)
            resultsList_->HideLoadingIcon();
        state_ = STATE_IDLE;
        break;
    case STATE_REMOVING:
        if (done) {
            // Removing a friend shifts the later indices: after removing 2 of 5, the old 3 becomes
            // 2. Loading the list anew gives the buttons matching ids again.
            ResetContent();
            Enter();
        }
        break;
    case STATE_ADDING:
        if (!done) {
            CheckTimeout(true);
            break;
        }
        ResetContent();
        if (resultsList_) {
            resultsList_->HideLoadingIcon();
            // Only the clicked line changes; the other results stay listed. The entry and its
            // button are checked because either may be missing.
            if (UIElement* entry = resultsList_->GetEntry(clickedResult_))
                if (UIElement* add = entry->FindElementByName("AddFriendButton")) {
                    add->ApplyRecipePreset(kAlreadyAddedPreset, true, kPresetTime);
                    add->SetInputEnabled(false);
                }
        }
        state_ = STATE_IDLE;
        break;
    // Takes the loading icon away and returns to the waiting state of the current view, so an
    // answer that still arrives later is listed.
    case kStateOffline:
        if (friendsMode_) {
            if (friendsList_)
                friendsList_->HideLoadingIcon();
            state_ = STATE_LOADING;
        } else {
            if (resultsList_)
                resultsList_->HideLoadingIcon();
            state_ = STATE_SEARCHING;
        }
        break;
    default: break;
    }
}

bool FriendsTab::OnCharacter(int8_t character, UIElement* focused)
{
    if (!input_ || focused != input_)
        return false;
    // The parameter is a signed byte, so values above 127 arrive negative and fail the lower
    // bound.
    if (character >= 32 && character <= 125)
        input_->ProcessKeyCharEvent(char16_t(character));
    else if (character == 8)
        input_->DeleteBackward();
    // The input counts as having handled the key even if it ignored it: character 13 changes
    // nothing but is still consumed.
    return true;
}
