/*
 * Moves the player between the challenge pages and turns the request's answers into list lines. A
 * button or a list line arrives in OnEvent, which starts a query or records a selection on the
 * request; a query sets loadState_ to LOAD_WAITING. Tick drives the request and, once it is done,
 * fills whichever page is shown at that moment. Init has to run first, because it finds the pages
 * and lists the other methods work on. An element it can't find stays null, which SetShown and the
 * list checks allow for.
 */
#include "game/scorecenter/ChallengesTab.h"

#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "ui/UIList.h"
#include "ui/UITextBase.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kListName = "ChallengesList";
constexpr const char* kEntryName = "ListEntry";
constexpr const char* kBackName = "BackToChallengesButton";

struct ButtonName {
    const char* name;
    int32_t id;
};
// These ids are negative because a list line's button sends its own index, which is 0 or more;
// OnEvent tells the two kinds apart by sign alone.
constexpr ButtonName kButtons[] = {
    {kBackName, ChallengesTab::ID_BACK},
    {"OpenChallengesButton", ChallengesTab::ID_OPEN},
    {"DirectChallengesButton", ChallengesTab::ID_DIRECT},
    {"CreateChallengeButton", ChallengesTab::ID_CREATE},
    {"ShowHistoryButton", ChallengesTab::ID_HISTORY},
    {"CreateOpenChallengeButton", ChallengesTab::ID_RANDOM_OPPONENT},
    {"ChallengeConfirmButton", ChallengesTab::ID_CONFIRM},
    {"RematchButton", ChallengesTab::ID_REMATCH},
    {"AddAsAFriendButton", ChallengesTab::ID_ADD_AS_FRIEND},
};

// Accepts null, so callers can pass the result of a lookup straight in.
void SetShown(UIElement* element, bool shown)
{
    if (!element)
        return;
    if (shown)
        element->Show();
    else
        element->Hide();
}

}  // namespace

ChallengesTab::ChallengesTab(ScoreServiceChallengesRequest* request) : ScoreCenterTab(request)
{
}

ScoreServiceChallengesRequest& ChallengesTab::Request() const
{
    // The constructor takes only this request type, so the downcast fits what the base class was
    // given.
    return static_cast<ScoreServiceChallengesRequest&>(*request_);
}

void ChallengesTab::Init()
{
    UIElement* root = GetRoot();
    if (!root)
        return;
    for (int32_t i = 0; i < kPages; ++i)
        pages_[i] = root->FindElementByName(kPageNames[i]);
    for (const ButtonName& button : kButtons)
        root->SetChildButtonHandler(button.name, this, button.id);
    back_ = root->FindElementByName(kBackName);
    // The list pages all use the same list name, so each list is looked up from its own page; a
    // search from the root couldn't tell them apart. The type check comes before the cast, and
    // anything that isn't a list leaves its slot null.
    for (int32_t i = 0; i < 3; ++i)
        if (pages_[i])
            if (UIElement* list = pages_[i]->FindElementByName(kListName); list && list->IsUIList())
                lists_[i] = static_cast<UIList*>(list);
    for (int32_t i = PAGE_CREATE; i < kPages; ++i)
        SetShown(pages_[i], false);
    SetShown(pages_[PAGE_MAIN], true);
    SetShown(back_, false);
}

// Starts a fresh query for the main page in the current mode. It only sets page_ and hides no
// other page, so a caller that may be elsewhere has to run BackToMain first, as ID_BACK_AND_ENTER
// does.
void ChallengesTab::Enter()
{
    if (!lists_[PAGE_MAIN])
        return;
    Request().ResetSelections();
    if (direct_)
        Request().ListDirectChallenges();
    else
        Request().ListOpenChallenges();
    loadState_ = LOAD_WAITING;
    page_ = PAGE_MAIN;
    lists_[PAGE_MAIN]->ShowLoadingIcon();
}

// Hides the old page before showing the new one, so asking for the page already shown leaves it
// visible. It also shows the back button, which is why the main page is reached through BackToMain
// instead.
void ChallengesTab::ShowPage(int32_t index)
{
    if (index < 0 || index >= kPages)
        return;
    SetShown(pages_[page_], false);
    page_ = index;
    SetShown(pages_[page_], true);
    SetShown(back_, true);
}

// Queries again rather than reusing the old answer, since every list page reads its records from
// the same GetListA and another page's query may have run in between.
void ChallengesTab::BackToMain()
{
    SetShown(pages_[page_], false);
    page_ = PAGE_MAIN;
    SetShown(pages_[PAGE_MAIN], true);
    SetShown(back_, false);
    if (direct_)
        Request().ListDirectChallenges();
    else
        Request().ListOpenChallenges();
    if (UIList* list = lists_[PAGE_MAIN]) {
        list->Reset(false);
        list->ShowLoadingIcon();
    }
    loadState_ = LOAD_WAITING;
}

// Only prepares the display and the wait. The caller must already have started the query and
// switched the page, because the list to clear is chosen by page_.
void ChallengesTab::Reload()
{
    if (UIList* list = GetList(page_)) {
        list->Reset(false);
        list->ShowLoadingIcon();
    }
    loadState_ = LOAD_WAITING;
}

void ChallengesTab::ShowConfirmPage()
{
    // The opponent's name comes from the request, so the selection has to be made before this
    // call.
    ShowPage(PAGE_CONFIRM);
    SetChildText(pages_[PAGE_CONFIRM], "OpponentsNameInConfirm", Request().GetOpponentName().c_str());
}

void ChallengesTab::Tick()
{
    // Update runs on every tick, even when no list is awaited, and before the IsDone check, so an
    // answer it completes can be shown in the same tick.
    Request().Update();
    if (loadState_ != LOAD_WAITING || !Request().IsDone())
        return;
    // Relies on the enum order: pages 0 to 2 are the ones with a slot in lists_. If the player has
    // moved on to the confirmation page, the answer fills nothing and the wait still ends;
    // BackToMain then asks again.
    if (page_ <= PAGE_HISTORY) {
        if (UIList* list = lists_[page_])
            list->HideLoadingIcon();
        FillList();
    } else if (page_ == PAGE_FINAL_RESULT) {
        FillFinalResult();
    }
    loadState_ = LOAD_SHOWN;
}

void ChallengesTab::FillList()
{
    UIList* list = GetList(page_);
    if (!list)
        return;
    ScoreServiceChallengesRequest& request = Request();
    int32_t count = int32_t(request.GetListA().size());
    // A history line needs its contestant too.
    if (page_ == PAGE_HISTORY)
        count = std::min(count, int32_t(request.GetListB().size()));
    list->Reset(false);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: %d lines on the page %s", count, kPageNames[page_]);
    for (int32_t i = 0; i < count; ++i) {
        UIElement* entry = list->AddEntry(kEntryName, false);
        if (!entry)
            continue;
        if (page_ == PAGE_HISTORY) {
            FillHistoryEntry(entry, i);
        } else {
            SetChildUnicodeText(entry, "PlayerName", request.GetListA()[size_t(i)].name);
            // The index goes out as the button's id and comes back to OnEvent as the selection, so
            // it must stay the record's index even when an earlier entry couldn't be made.
            SetChildButton(entry, "ChallengeButton", i);
        }
    }
    if (count == 0)
        list->ShowEmptyText();
}

void ChallengesTab::FillHistoryEntry(UIElement* entry, int32_t index)
{
    ScoreServiceChallengesRequest& request = Request();
    // Both lists must reach the index: with 5 contenders and 3 contestants, index 3 is refused.
    // The sign is tested first because the cast would turn a negative index into a huge one.
    if (!entry || index < 0 || size_t(index) >= request.GetListA().size() || size_t(index) >= request.GetListB().size())
        return;
    const ScoreServicePlayerRecord& contender = request.GetListA()[size_t(index)];
    const ScoreServicePlayerRecord& contestant = request.GetListB()[size_t(index)];
    SetChildUnicodeText(entry, "ContenderName", contender.name);
    SetChildText(entry, "ContenderScore", std::to_string(contender.value).c_str());
    SetChildUnicodeText(entry, "ContestantName", contestant.name);
    SetChildText(entry, "ContestantScore", std::to_string(contestant.value).c_str());
    // 1 shows the win mark and -1 the lose mark; any other result hides both.
    const int32_t result = request.GetChallengeResult(index);
    SetShown(entry->FindElementByName("WinResult"), result == 1);
    SetShown(entry->FindElementByName("LoseResult"), result == -1);
    SetChildButton(entry, "ChallengeButton", index);
}

void ChallengesTab::FillFinalResult()
{
    UIElement* page = pages_[PAGE_FINAL_RESULT];
    if (!page)
        return;
    const int32_t own = Request().GetOwnPoints();
    const int32_t opponent = Request().GetOpponentPoints();
    // The points are written and their text hidden at once, so what this call leaves showing is
    // the won or lost element.
    if (UIElement* points = SetChildText(page, "PlayersPoints", std::to_string(own).c_str()))
        points->Hide();
    if (UIElement* points = SetChildText(page, "OpponentsPoints", std::to_string(opponent).c_str()))
        points->Hide();
    SetShown(page->FindElementByName("ResultLost"), own < opponent);
    // A draw counts as won: 10 against 10 shows "ResultWon".
    SetShown(page->FindElementByName("ResultWon"), own >= opponent);
}

void ChallengesTab::OnEvent(int32_t id)
{
    ScoreServiceChallengesRequest& request = Request();
    if (id >= 0) {
        switch (page_) {
        case PAGE_HISTORY: request.SetSelectedHistoryEntry(id); break;
        case PAGE_CREATE: request.SetSelectedOpponent(id); break;
        case PAGE_MAIN:
            if (direct_)
                request.SetSelectedDirectChallenge(id);
            else
                request.SetSelectedOpenChallenge(id);
            break;
        // Pages without selectable lines ignore the id and don't open the confirmation.
        default: return;
        }
        ShowConfirmPage();
        return;
    }
    switch (id) {
    case ID_OPEN:
        // Pressing the button of the current mode is ignored, so the list isn't cleared and
        // queried again.
        if (!direct_)
            return;
        direct_ = false;
        request.ListOpenChallenges();
        Reload();
        return;
    case ID_DIRECT:
        if (direct_)
            return;
        direct_ = true;
        request.ListDirectChallenges();
        Reload();
        return;
    case ID_CREATE:
        // The page changes first, so that Reload clears the new page's list and not the old one's.
        ShowPage(PAGE_CREATE);
        request.ListOpponents();
        Reload();
        return;
    case ID_HISTORY:
        ShowPage(PAGE_HISTORY);
        request.ListHistory();
        Reload();
        return;
    case ID_RANDOM_OPPONENT:
        request.SelectRandomOpponent();
        ShowConfirmPage();
        return;
    case ID_CONFIRM:
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: challenge confirmed");
        request.Confirm();
        return;
    case ID_REMATCH:
        request.Rematch();
        ShowConfirmPage();
        return;
    case ID_ADD_AS_FRIEND: request.AddAsFriend(); return;
    case ID_BACK:
        request.ResetSelections();
        BackToMain();
        return;
    case ID_BACK_AND_ENTER:
        BackToMain();
        Enter();
        return;
    default: return;
    }
}
