#pragma once
// ChallengesTab: the score centre's Challenges tab. Six pages replace each
// other: "ChallengesMain" (the open or the direct challenges),
// "ChallengesCreate" (the opponents to challenge), "ChallengesHistory",
// "ChallengesConfirm", "ChallengesFinalResult" and "ChallengesSubmit". The
// first three hold a list "ChallengesList" of "ListEntry" lines; an entry's
// "ChallengeButton" selects its line and opens the confirmation page, whose
// "ChallengeConfirmButton" sends the challenge.
//
// A page's list is asked for by a button (or Enter) and filled once the
// request is done; the tab does nothing when it becomes current. A history
// line pairs record i of the contenders with record i of the contestants,
// so only the lines both lists hold are shown.
//
// Application thread.

#include "game/scorecenter/ScoreCenterTab.h"

class ScoreServiceChallengesRequest;

class ChallengesTab : public ScoreCenterTab {
public:
    enum Page : int32_t {
        PAGE_MAIN,
        PAGE_CREATE,
        PAGE_HISTORY,
        PAGE_CONFIRM,
        PAGE_FINAL_RESULT,
        PAGE_SUBMIT,
        kPages,
    };
    static constexpr const char* kPageNames[kPages] = {"ChallengesMain",        "ChallengesCreate",
                                                       "ChallengesHistory",     "ChallengesConfirm",
                                                       "ChallengesFinalResult", "ChallengesSubmit"};
    enum LoadState : int32_t { LOAD_NONE = 0, LOAD_WAITING = 1, LOAD_SHOWN = 3 };
    enum ButtonId : int32_t {
        ID_BACK_AND_ENTER = -1,
        ID_BACK = -2,
        ID_ADD_AS_FRIEND = -3,
        ID_REMATCH = -5,
        ID_CONFIRM = -6,
        ID_RANDOM_OPPONENT = -7,
        ID_HISTORY = -8,
        ID_CREATE = -9,
        ID_DIRECT = -10,
        ID_OPEN = -11,
    };

    explicit ChallengesTab(ScoreServiceChallengesRequest* request);

    void Init() override;
    void Enter() override;
    void Tick() override;
    void OnEvent(int32_t id) override;

    void ShowPage(int32_t index);
    void BackToMain();
    void FillList();
    void FillHistoryEntry(UIElement* entry, int32_t index);
    void FillFinalResult();

    int32_t GetCurrentPage() const { return page_; }
    int32_t GetLoadState() const { return loadState_; }
    bool IsDirectMode() const { return direct_; }
    UIElement* GetPage(int32_t index) const { return index >= 0 && index < kPages ? pages_[index] : nullptr; }
    UIList* GetList(int32_t index) const { return index >= 0 && index < 3 ? lists_[index] : nullptr; }

private:
    ScoreServiceChallengesRequest& Request() const;
    void Reload();
    void ShowConfirmPage();

    UIElement* pages_[kPages] = {};
    UIList* lists_[3] = {};
    UIElement* back_ = nullptr;
    int32_t page_ = PAGE_MAIN;
    int32_t loadState_ = LOAD_NONE;
    bool direct_ = false;
};
