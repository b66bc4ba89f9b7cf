/*
 * Shows the scores of one leaderboard and lets the player change the board, the mode and the
 * number of entries. OnEvent changes current_, mode_ or entriesWanted_, LoadScores queues a
 * request from these three, and Tick fills the score list once the answer is there. The scores and
 * the filters share one sliding container, and scoresShown_ and filtersShown_ record which of them
 * is in view. state_ names the one answer being awaited, so starting another kind of request
 * replaces the wait.
 */
#include "game/scorecenter/LeaderboardsTab.h"

#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"

#include "ui/UIButton.h"
#include "ui/UIList.h"
#include "ui/UIRadioButtonContainer.h"
#include "ui/UIRecipe.h"
#include "ui/UITextBase.h"

#include "core/base/GameConsole.h"

namespace {

constexpr uint32_t kSlideFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE;
constexpr const char* kSelectedPreset = "selected";
constexpr const char* kDeviceUserPreset = "DeviceUser";
constexpr const char* kListEntry = "LeaderboardsListEntry";
constexpr const char* kScoreEntry = "LeaderboardsScoreEntry";
// The modes of the four mode buttons, in child order.
constexpr int32_t kModes[] = {0, 2, 3, 1};

}  // namespace

LeaderboardsTab::LeaderboardsTab(ScoreServiceLeaderboardsConfig* request) : ScoreCenterTab(request)
{
}

ScoreServiceLeaderboardsConfig& LeaderboardsTab::Request() const
{
    // The constructor takes only this request type, so the downcast fits what the base class was
    // given.
    return static_cast<ScoreServiceLeaderboardsConfig&>(*request_);
}

void LeaderboardsTab::Init()
{
    UIElement* root = GetRoot();
    if (!root)
        return;
    container_ = root->FindElementByName("LeaderboardsContainer");
    filters_ = root->FindElementByName("FiltersContainer");
    scores_ = root->FindElementByName("ScoresContainer");
    leaderboardList_ = FindList(nullptr, "LeaderboardsList");
    scoreList_ = FindList(nullptr, "ScoreList");
    UIElement* modes = root->FindElementByName("LeaderboardModesContainer");
    UIElement* show = root->FindElementByName("ShowLeaderboardsButton");
    currentName_ = FindText(nullptr, "CurrentLeaderboardName");

    if (scoreList_) {
        scoreList_->CreateMoreEntriesButton();
        if (scoreList_->GetMoreEntriesButton())
            scoreList_->SetMoreEntriesHandler(new UIClickHandler(this, kMoreEntriesId));
    }
    if (modes && modes->IsUIRadioButtonContainer()) {
        modes_ = static_cast<UIRadioButtonContainer*>(modes);
        modes_->AddButtons(kFirstModeId);
        modes_->SetSelectionPreset(kSelectedPreset);
        modes_->SelectWithPreset(kFirstModeId, kSelectedPreset);
        // The listener is set after the first mode has been selected, so that selection doesn't
        // arrive in OnEvent and start a load during Init.
        modes_->SetListener(this);
    }
    if (show && show->IsUIButton()) {
        showLeaderboards_ = show;
        static_cast<UIButton*>(show)->SetClickHandler(new UIClickHandler(this, kShowLeaderboardsId));
        // With fewer than two leaderboards there is nothing to choose from.
        if (Request().GetLeaderboardCount() < 2)
            show->Hide();
    }
    if (leaderboardList_)
        FillLeaderboards();
    scoresShown_ = scores_ && scores_->IsVisible();
    filtersShown_ = filters_ && filters_->IsVisible();
    scoresPosition_ = RecipePosition(scores_);
    filtersPosition_ = RecipePosition(filters_);
    // The container moves against the view's offset: a recipe y of 400 becomes -400.
    filtersPosition_.y = -filtersPosition_.y;
    AddControl(modes_);
    AddControl(showLeaderboards_);
}

void LeaderboardsTab::FillLeaderboards()
{
    if (!leaderboardList_)
        return;
    leaderboardList_->Reset(false);
    for (int32_t i = 0; i < Request().GetLeaderboardCount(); ++i) {
        UIElement* entry = leaderboardList_->AddEntry(kListEntry, false);
        if (!entry)
            continue;
        SetChildText(entry, "LeaderboardName", Request().GetLeaderboardName(i));
        // Both buttons carry the leaderboard's index, but this one takes no input, so a choice
        // comes from "ShowScoresButton".
        if (UIElement* button = SetChildButton(entry, "LeaderboardButton", i))
            button->SetInputEnabled(false);
        SetChildButton(entry, "ShowScoresButton", i);
    }
}

// Returns false when offline, with nothing queued and state_ not set to waiting here; callers use
// the result to decide whether to show a loading display.
bool LeaderboardsTab::LoadScores()
{
    if (ReportOffline(true)) {
        Deactivate(false);
        return false;
    }
    Request().QueueScoresRequest(current_, mode_, entriesWanted_);
    state_ = STATE_WAITING_SCORES;
    return true;
}

// Starts again from the first page: the old lines go, and the wanted count and the scroll offset
// return to their starting values. current_ and mode_ must be set before the call, since the title
// and the query use them.
void LeaderboardsTab::Refresh()
{
    if (scoreList_) {
        scoreList_->HideMoreEntriesButton();
        scoreList_->Reset(false);
    }
    entriesWanted_ = kPageSize;
    scrollOffset_ = 0.0f;
    if (currentName_)
        currentName_->SetText(Request().GetLeaderboardName(current_));
    if (LoadScores() && scoreList_)
        scoreList_->ShowLoadingIcon();
    StartTimer();
}

// Only appends lines, so the list has to be emptied first, as Tick does; otherwise the scores
// would be listed twice.
void LeaderboardsTab::FillScores()
{
    if (!scoreList_ || !IsServiceReady())
        return;
    const std::vector<ScoreServiceLeaderboardsConfig::Score>& results = Request().GetResults();
    for (const ScoreServiceLeaderboardsConfig::Score& score : results) {
        auto fill = [this, &score](UIElement* entry) {
            SetChildUnicodeText(entry, "PlayerName", score.playerName);
            SetChildNumber(entry, "ScoreValue", score.score);
            SetChildNumber(entry, "RankValue", score.rank);
        };
        // The device user's score goes into its line and also into the list's fixed entry, if
        // there is one. The two are checked separately, so either can be filled without the other.
        if (score.deviceUser) {
            UIElement* entry = scoreList_->AddEntry(kScoreEntry, true);
            if (UIElement* fixed = scoreList_->GetFixedEntry())
                fill(fixed);
            if (entry) {
                entry->ApplyRecipePreset(kDeviceUserPreset, true);
                fill(entry);
            }
        } else if (UIElement* entry = scoreList_->AddEntry(kScoreEntry, false)) {
            entry->ApplyRecipePreset(nullptr, true);
            fill(entry);
        }
    }
    // The offset is non-zero only after a request for more entries, since Refresh clears it; a
    // newly chosen board or mode therefore doesn't restore an old scroll position.
    if (scrollOffset_ != 0.0f)
        scoreList_->OnScrollRestored();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: %d scores of %s listed", int(results.size()),
                    Request().GetLeaderboardName(current_));
    // An empty answer shows the empty text and no button for more, whatever IsMoreAvailable says.
    if (results.empty())
        scoreList_->ShowEmptyText();
    else if (Request().IsMoreAvailable())
        scoreList_->ShowMoreEntriesButton();
}

void LeaderboardsTab::SlideTo(UIElement* shown, UIElement* faded, const Vector& position)
{
    SlideViews(container_, shown, faded, position, kSlideTime, kSlideFlags);
}

void LeaderboardsTab::SelectLeaderboard(int32_t index)
{
    // Done before the index is checked, so choosing the board already loaded still brings the
    // scores back into view.
    if (scores_ && !scoresShown_) {
        SlideTo(scores_, filters_, scoresPosition_);
        scoresShown_ = true;
        filtersShown_ = false;
    }
    if (index < 0 || index >= Request().GetLeaderboardCount() || index == current_)
        return;
    current_ = index;
    Refresh();
    ResetContent();
}

void LeaderboardsTab::OnEvent(int32_t id)
{
    if (id >= 0) {
        SelectLeaderboard(id);
        // SelectLeaderboard returns early for the current board, so this call is what reloads its
        // scores.
        Refresh();
        return;
    }
    switch (id) {
    case kEventActivated:
        if (ReportOffline(true))
            Deactivate(false);
        else
            Activate(false);
        if (leaderboardList_)
            leaderboardList_->Show();
        if (scoreList_)
            scoreList_->Show();
        if (scores_) {
            scores_->Show();
            scores_->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (container_) {
            // A slide still running is dropped first, or it would move the container away from the
            // position set next.
            container_->RemoveAllActions(-1);
            container_->SetPosition(scoresPosition_);
        }
        if (filters_) {
            filters_->Show();
            // An earlier slide may have faded the filters; their colour is restored although they
            // end hidden, so the next slide starts from a visible view.
            filters_->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
            filters_->RemoveAllActions(-1);
            filters_->Hide();
        }
        // The flags must match what was just set by hand, because later slides are skipped or
        // started by them alone.
        scoresShown_ = scores_ != nullptr;
        filtersShown_ = false;
        Refresh();
        return;
    case kEventDeactivated:
        ResetContent();
        if (leaderboardList_)
            leaderboardList_->Hide();
        if (scoreList_)
            scoreList_->Hide();
        // STATE_IDLE means no answer is awaited, so there is nothing to cancel.
        if (state_ != STATE_IDLE)
            CancelRequest();
        state_ = STATE_IDLE;
        return;
    case kMoreEntriesId:
        // This is a total and not an increment: after two presses it is three times kPageSize, and
        // Tick replaces the whole list with the longer answer.
        entriesWanted_ += kPageSize;
        // Read now, while the old lines are still listed, because Tick resets the list before
        // FillScores uses the offset.
        scrollOffset_ = scoreList_ ? scoreList_->GetApplicationScrollOffset() : 0.0f;
        if (LoadScores() && scoreList_)
            scoreList_->HideMoreEntriesAndShowLoading();
        StartTimer();
        return;
    case kShowLeaderboardsId:
        if (ReportOffline(true)) {
            Deactivate(false);
        } else {
            // The flag keeps a second press from starting the slide again.
            if (filters_ && !filtersShown_) {
                SlideTo(filters_, scores_, filtersPosition_);
                filtersShown_ = true;
                scoresShown_ = false;
            }
            Enter();
        }
        Refresh();
        return;
    default: break;
    }
    // Turns the button's place into its mode: kFirstModeId + 2 gives kModes[2], which is 3. The 4
    // must match the table's size, and all four ids must be negative, since ids from 0 up were
    // already taken as leaderboard indices. Another id leaves the mode alone and only reloads.
    if (id >= kFirstModeId && id < kFirstModeId + 4)
        mode_ = kModes[id - kFirstModeId];
    Refresh();
}

void LeaderboardsTab::Tick()
{
    switch (state_) {
    case STATE_WAITING_SCORES:
        if (Request().IsDone()) {
            Activate(false);
            ResetContent();
            if (scoreList_) {
                scoreList_->HideLoadingIcon();
                // The old lines stayed during a request for more entries; they go now, just before
                // the full answer is appended.
                scoreList_->Reset(true);
            }
            FillScores();
            state_ = STATE_IDLE;
        } else {
            CheckTimeout(true);
        }
        break;
    // These requests list nothing; Tick only notes that they have ended.
    case STATE_SUBMITTING:
    case STATE_WAITING_VALUE:
        if (Request().IsDone())
            state_ = STATE_IDLE;
        break;
    case kStateOffline:
        if (scoreList_)
            scoreList_->HideLoadingIcon();
        Deactivate(false);
        // Goes back to waiting, so a late answer is still listed and activates the tab again.
        state_ = STATE_WAITING_SCORES;
        break;
    default: break;
    }
    // Runs after the state check, so an answer completed here is picked up on the next tick.
    Request().Update();
}

void LeaderboardsTab::SubmitScore(int32_t score, int32_t leaderboard)
{
    ResetContent();
    Request().SubmitScore(score, leaderboard);
    state_ = STATE_SUBMITTING;
}

// Only queues the question; the answer is meant to be read through GetValueAnswer after Tick has
// seen the request done.
void LeaderboardsTab::RequestValue(int32_t value)
{
    state_ = STATE_WAITING_VALUE;
    Request().QueueValueRequest(value);
}

bool LeaderboardsTab::GetValueAnswer() const
{
    return Request().GetValueAnswer();
}
