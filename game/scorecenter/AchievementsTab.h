#pragma once
// AchievementsTab: the score centre's Achievements tab. Its page holds the
// list "AchievementsList"; each listed achievement is an entry made from the
// list's subrecipe "AchievementEntry" with the texts "Title", "Description"
// and "Progress", the picture "Icon" (the unlocked picture, or the
// locked one) and the bar "ProgressBar", as long as its recipe makes it times
// the share done (hidden at 0). An invisible achievement that is still locked shows neutral
// texts. Empty slots of the configuration are listed as nothing; an empty
// list shows the list's empty text.
//
// When the tab becomes current it asks the service client for the
// achievements' states (the list shows its loading icon meanwhile) and lists
// them once the request is done. Offline (the service unreachable, or no
// answer within the time-out) it lists them all as locked.
//
// Application thread.

#include "game/scorecenter/ScoreCenterTab.h"

class ScoreServiceAchievementsConfig;

class AchievementsTab : public ScoreCenterTab {
public:
    enum State : int32_t { STATE_IDLE = 0, STATE_LOADING = 1, STATE_LISTED = 2 };
    static constexpr const char* kListName = "AchievementsList";
    static constexpr const char* kEntryName = "AchievementEntry";
    static constexpr const char* kHiddenTitle = "ScoreService/HiddenAchievement";
    static constexpr const char* kHiddenDescription = "ScoreService/HiddenAchievementDesc";
    static constexpr const char* kUnlockedKey = "ScoreService/Unlocked";
    static constexpr const char* kBarName = "ProgressBar";

    explicit AchievementsTab(ScoreServiceAchievementsConfig* request);

    void Init() override;
    void Enter() override;
    void OnEvent(int32_t id) override;
    void Tick() override;
    // Passed to the request's hook.
    void ContentHook() override;

private:
    ScoreServiceAchievementsConfig& Request() const;
    void GoOffline();
    void FillList();

    UIList* list_ = nullptr;
};
