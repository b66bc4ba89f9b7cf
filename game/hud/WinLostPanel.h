#pragma once
// WinLostPanel: the end-of-level card. Fed one MissionSummary by the win or
// lost sequence action, it counts the score's bonuses up one row after the
// other (money, units, abilities), shows the difficulty's multiplier and the
// high score, then, page by page after a tap, the medals earned and the unit
// the level unlocked. A tap during a count skips to its end; a tap on the
// finished card closes it (MainScreen::HandleTouch hides it).
//
// A lost campaign or trial level shows the short card only: no counting,
// the first tap closes it.
//
// Its music ("campaign_victory" or "campaign_defeat"), the score loop and
// the rating prompt's event go through its host (WinLostPanelHost below),
// and so do the distinctions the close of a won level's card completes; its
// other sounds go through the HUD's sound player.
//
// While shown it pauses the game (a modal pause of the main screen); every
// deadline runs on the HUD's engine clock (MainScreen::EngineNow).
//
// Application thread only.

#include "game/hud/MainScreen.h"

#include "core/base/Time.h"

#include <cstdint>
#include <string>

class UIRoundedRect;
class UIPicture;
class UIText;

// The level's end as the panel shows it.
struct MissionSummary {
    enum Kind : uint32_t { KIND_CAMPAIGN = 0, KIND_ENDLESS = 1, KIND_TRIAL = 2 };
    bool won = false;
    uint32_t kind = KIND_CAMPAIGN;
    char levelId[32] = {};
    // Campaign and trial: the level number; endless: the wave reached.
    uint32_t levelNumber = 0;
    uint32_t totalScore = 0;
    uint32_t baseScore = 0;
    uint32_t resourceBonus = 0;
    uint32_t squadBonus = 0;
    uint32_t abilityBonus = 0;
    uint32_t difficulty = 0;
    float scoreMultiplier = 1.0f;
    uint32_t ruthlessness = 0;  // medal levels: 0 none, 1 bronze, 2 silver, 3 gold
    uint32_t efficiency = 0;
    bool newRuthlessness = false;
    bool newEfficiency = false;
    // The item a first win of an even level stands for; -1 none.
    int32_t unlockIndex = -1;
    // The level's best score before this end (0: none).
    uint32_t best = 0;
    // The mode the level unlocked: 0 none, 1 endless 1, 2 endless 2, 3 trials.
    uint32_t modeUnlocked = 0;
    // The unit kind the level unlocked; 8 none.
    uint32_t unitUnlocked = 8;
};

// What the panel asks of the game. Without a host the panel plays no music
// or loop and records no event.
class WinLostPanelHost {
public:
    virtual ~WinLostPanelHost() = default;
    // A player is logged in (the trials' unlock page then never shows: the
    // start menu offers them).
    virtual bool HasProfile() const = 0;
    virtual void PlayMusic(const char* name) = 0;
    // A looping sound entry: its id (0 none), ended by StopLoop.
    virtual uint32_t StartLoop(const char* entry) = 0;
    virtual void StopLoop(uint32_t id, float fadeSeconds) = 0;
    // The level chain being played and the number of levels of a chain.
    virtual uint32_t GetLevelChain() const = 0;
    virtual uint32_t GetLevelCount(uint32_t chain) const = 0;
    // One significant event for the rating prompt.
    virtual void LogRatingEvent() = 0;
    // The finished card of a won level was closed: the profile's distinctions.
    virtual void CheckDistinctions(const MissionSummary& summary) = 0;
};

// One medal of the medal page: its picture, level name and distinction name.
class MedalLine : public UIElement {
public:
    MedalLine();
    // distinction 0 ruthlessness, 1 efficiency; level 1-3. False (nothing
    // changed) for other values.
    bool Set(uint32_t distinction, uint32_t level);
    // Placed in the medal block, x from its centre.
    void Place(float x, float y);
    float GetPlacedX() const { return x_; }
    const std::string& GetLevelKey() const { return levelKey_; }

private:
    float x_ = 0.0f;
    UIPicture* picture_ = nullptr;
    UIText* level_ = nullptr;
    UIText* name_ = nullptr;
    std::string levelKey_;
};

class WinLostPanel : public HUDElement {
public:
    static constexpr float kCardWidth = 660.0f;
    static constexpr float kTallCardHeight = 380.0f;
    static constexpr float kShortCardHeight = 155.0f;
    // The state the panel waits in once everything is shown.
    static constexpr int kFinished = 15;

    WinLostPanel(MainScreen& screen, float layoutWidth, float layoutHeight);

    // Every panel's host (the game sets its own at start); the previous one.
    static WinLostPanelHost* SetHost(WinLostPanelHost* host);

    // Copies the record; the counting starts when the panel shows.
    void SetSummary(const MissionSummary& summary);
    // Every HUD step: the count-up and the pages (nothing while hidden).
    void Update();
    // A released tap on the element: before the end it skips the running
    // count or page (false); on the finished card true (close it).
    bool OnTap(int64_t elementId);

    // --- what is shown (tests) -----------------------------------------------------------------
    const MissionSummary& GetSummary() const { return summary_; }
    int GetState() const { return state_; }
    uint32_t GetTotalShown() const { return totalShown_; }
    const std::string& GetTitleKey() const { return titleKey_; }
    const std::string& GetSubtitle() const { return subtitleText_; }
    // The high-score row's key ("iPhone/Menu/WinLost/NewHighScore" or
    // ".../HighScore") and value; empty before the row shows.
    const std::string& GetHighScoreKey() const { return highScoreKey_; }
    uint32_t GetHighScoreShown() const { return highScoreShown_; }
    bool AreMedalsShown() const;
    bool IsUnitPageShown() const;
    bool IsModePageShown() const;
    // The mode page's name line key (the mode's button or the trial's unlock text).
    const std::string& GetModeNameKey() const { return modeNameKey_; }
    int GetMedalCount() const { return medalCount_; }
    const MedalLine* GetMedalLine(int index) const { return index == 0 ? medal0_ : medal1_; }
    UIElement* GetCard() const { return card_; }
    float GetCardHeight() const { return cardHeight_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    bool Due() const;
    void Next(float seconds = 0.3f);
    // The count-up of one row: true once it ended (the total is then updated).
    bool CountRow(UIText* value, uint32_t amount, uint32_t totalAfter);
    void ShowRow(int row);
    void ShowMedals();
    void ShowUnlockMode();
    void ShowUnlockUnit();
    bool UnlocksMode() const { return summary_.modeUnlocked >= 1 && summary_.modeUnlocked <= 3; }
    bool UnlocksTrial() const { return summary_.unlockIndex >= 1; }
    bool UnlocksUnit() const { return summary_.unitUnlocked < 8; }
    void StopScoreLoop();
    // The close of the finished card: the rating event and the distinctions.
    void OnClosed();

    MainScreen& screen_;
    HUDRequesterBlock block_;
    MissionSummary summary_;
    UIElement* card_ = nullptr;
    UIRoundedRect* frame_ = nullptr;
    UIText* title_ = nullptr;
    UIText* subtitle_ = nullptr;
    UIElement* scoreBlock_ = nullptr;
    UIText* labels_[5] = {};
    UIText* values_[5] = {};
    UIText* totalLabel_ = nullptr;
    UIText* total_ = nullptr;
    UIElement* medalBlock_ = nullptr;
    MedalLine* medal0_ = nullptr;
    MedalLine* medal1_ = nullptr;
    UIText* newMedal_ = nullptr;
    UIElement* unitBlock_ = nullptr;
    UIText* unitTitle_ = nullptr;
    UIText* unitName_ = nullptr;
    UIPicture* unitPicture_ = nullptr;
    UIElement* modeBlock_ = nullptr;
    UIText* modeName_ = nullptr;
    std::string modeNameKey_;
    uint32_t loopSound_ = 0;
    UIPicture* arrow_ = nullptr;
    float cardHeight_ = kTallCardHeight;
    int medalCount_ = 0;
    int state_ = 0;
    Time deadline_;
    bool skip_ = false;
    bool pushed_ = false;
    bool steppedBack_ = false;
    uint32_t totalShown_ = 0;
    uint32_t highScoreShown_ = 0;
    std::string titleKey_;
    std::string subtitleText_;
    float layoutWidth_ = 0.0f;
    float layoutHeight_ = 0.0f;
    std::string highScoreKey_;
};
