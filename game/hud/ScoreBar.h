#pragma once
// ScoreBar: the strip across the top of the battle HUD. It shows the
// session's money ("700$", a floating copy of the new sum rising from it on
// every gain), the score (or "Commander trial" in a trial) and, while the
// level is timed (an endless arena: each wave runs against the clock), the
// time left as "mm:ss", turning red with a tick each second below 31 s. A
// combo of kills replaces the score with the multiplier while it lasts.
//
// The main screen makes it (HUD set member HUDSET_SCORE_BAR), resets it for
// each level and updates it every step; it reads the game session (none:
// it keeps what it shows).
//
// Application thread only; the texts post their changes to the render thread.

#include "game/hud/HUDElement.h"

#include <cstdint>
#include <string>

class UIPicture;
class UIText;

class ScoreBar : public HUDElement {
public:
    static constexpr int kFloatingTexts = 8;
    // Below this many seconds left the clock is red and ticks.
    static constexpr float kClockWarning = 31.0f;

    explicit ScoreBar(float layoutWidth);

    // A new level: the combo off, the money and score shown from the
    // session, the clock hidden until the session is timed.
    void Reset();
    // Each step while shown: the timed flag, the score, the money and the
    // clock follow the session.
    void Update();
    // on: the combo text ("Combo x1.5") pulses where the score was; off:
    // the score is back and flashes.
    void SetComboDisplay(bool on, float multiplier);

    // --- what is shown (tests, frames) ----------------------------------------------------------
    int GetMoneyShown() const { return moneyShown_; }
    int GetScoreShown() const { return scoreShown_; }
    bool IsTimeLimited() const { return timeLimited_; }
    const std::string& GetTimeShown() const { return timeText_; }
    UIText* GetTimeText() const { return time_; }
    UIText* GetMoneyText() const { return money_; }
    UIText* GetFloatingText(int index) const
    {
        return index >= 0 && index < kFloatingTexts ? floating_[index] : nullptr;
    }
    int GetNextFloatingText() const { return nextFloat_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    void ShowMoney(uint32_t amount, bool gained);
    void ShowTime(float secondsLeft);

    UIPicture* background_ = nullptr;
    UIText* moneyLabel_ = nullptr;
    UIText* scoreLabel_ = nullptr;
    UIText* money_ = nullptr;
    UIText* floating_[kFloatingTexts] = {};
    UIText* score_ = nullptr;
    UIText* combo_ = nullptr;
    UIText* time_ = nullptr;
    int scoreShown_ = -1;
    int moneyShown_ = -1;
    int nextFloat_ = 0;
    float timeShown_ = -1.0f;
    int secondShown_ = -1;
    bool timeLimited_ = false;
    bool trial_ = false;
    bool primed_ = false;  // an Update ran since the reset
    std::string timeText_;
};
