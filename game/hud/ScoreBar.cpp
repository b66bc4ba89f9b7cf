/*
 * Builds the bar's texts once, then copies the money, score and time left from the game session
 * into them. Reset starts a level by showing the session's values and clearing primed_; each later
 * Update compares the session with the values last shown and rewrites what differs, through
 * ShowMoney and ShowTime for the animated parts. SetComboDisplay swaps the score for the combo
 * text, which lies at the same place.
 */
#include "game/hud/ScoreBar.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"

#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kIconAtlas = "iPhone/UI/In_Game_Icons_01$cxy.dds";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const Vector kRed(1.0f, 0.0f, 0.0f, 1.0f);

UIText* BarText(const char* name, int size, float x, float y, int32_t alignment)
{
    UIText* text = new UIText("", "aerial.ttf", size);
    text->SetName(name);
    text->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text->SetAlignment(alignment, TEXTALIGNMENT_CENTER);
    text->SetShadowColor(kBlack);
    text->SetShadowPosition(Vector(2.0f, 2.0f, 0.0f, 0.0f));
    text->SetLinearColor(kWhite);
    text->SetPosition(x, y);
    return text;
}

// The session's timed test: an endless arena runs each wave against the clock.
bool SessionIsTimed(const GameSession& session)
{
    return session.GetWaveManager() != nullptr;
}

}  // namespace

ScoreBar::ScoreBar(float layoutWidth)
{
    SetName("ScoreBar");
    InitFlags(UIFLAG_TRANSPARENT);
    SetPosition(layoutWidth * 0.5f, 26.0f, 20.0f);
    // Leaning back, as if lying on the top of the view.
    SetRotation(30.0f, 0.0f, 0.0f);

    background_ = new UIPicture();
    background_->SetName("ScoreBarStrip");
    background_->SetTexture(kIconAtlas);
    background_->SetShader("iPhoneUI", "");
    background_->SetTextureTile(0.0f, 3.0f, 1.0f, 8.0f);
    background_->SetSize(780.0f, 78.0f);
    // Half of the 780 width, so the strip is centred on the bar's origin. The texts' x positions
    // therefore count from the middle: money at negative x on the left, score at positive x on the
    // right.
    background_->SetAnchor(390.0f, 32.5f);
    background_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    AddChild(background_);

    moneyLabel_ = BarText("MoneyLabel", 19, -230.0f, 17.0f, TEXTALIGNMENT_LEFT);
    moneyLabel_->SetLocalizedText("System/UI/SummaryScreen/Money");
    AddChild(moneyLabel_);
    scoreLabel_ = BarText("ScoreLabel", 19, 170.0f, 17.0f, TEXTALIGNMENT_LEFT);
    scoreLabel_->SetLocalizedText("System/UI/SummaryScreen/Score");
    AddChild(scoreLabel_);
    money_ = BarText("Money", 23, -240.0f, 16.0f, TEXTALIGNMENT_RIGHT);
    AddChild(money_);
    // The gain texts are made up front and reused in turn by ShowMoney, so a gain in battle
    // creates no element.
    for (int i = 0; i < kFloatingTexts; ++i) {
        floating_[i] = BarText("MoneyGain", 23, -230.0f, 16.0f, TEXTALIGNMENT_CENTER);
        floating_[i]->Hide();
        AddChild(floating_[i]);
    }
    score_ = BarText("Score", 23, 350.0f, 16.0f, TEXTALIGNMENT_RIGHT);
    AddChild(score_);
    combo_ = BarText("Combo", 23, 350.0f, 16.0f, TEXTALIGNMENT_RIGHT);
    combo_->Hide();
    AddChild(combo_);
    time_ = BarText("TimeLeft", 23, 0.0f, 16.0f, TEXTALIGNMENT_CENTER);
    time_->Hide();
    AddChild(time_);
}

void ScoreBar::Reset()
{
    SetComboDisplay(false, 1.0f);
    // A gain still rising from the last level would otherwise carry on into the new one.
    for (UIText* text : floating_) {
        text->RemoveAllActions();
        text->Hide();
    }
    // Read once per level: Update goes by this copy to decide whether the score text may be
    // overwritten.
    trial_ = gGameSession && gGameSession->GetTrialMode() != 0;
    ShowMoney(gGameSession ? gGameSession->GetResources() : 0u, false);
    scoreShown_ = gGameSession ? int(gGameSession->GetScore()) : 0;
    if (trial_) {
        scoreLabel_->SetText("");
        score_->SetLocalizedText("iPhone/Menu/Start/CommanderTrial");
    } else {
        scoreLabel_->SetLocalizedText("System/UI/SummaryScreen/Score");
        char text[16];
        std::snprintf(text, sizeof(text), "%d", scoreShown_);
        score_->SetText(text);
    }
    time_->Hide();
    primed_ = false;
    // Set together with hiding the clock. If the session is timed, the next Update sees a change
    // of state and shows the clock again.
    timeLimited_ = false;
    timeShown_ = -1.0f;
    secondShown_ = -1;
    timeText_.clear();
}

void ScoreBar::Update()
{
    // While the bar is hidden the shown values stand still. Several gains in that time appear as
    // one when it is back, since only the last shown sum is compared.
    if (GetHideCount() > 0 || !gGameSession)
        return;
    const bool timed = SessionIsTimed(*gGameSession);
    if (timed != timeLimited_) {
        timeLimited_ = timed;
        if (timed) {
            time_->Show();
            // Neither value can occur for a real time, so ShowTime is sure to write the text on
            // its next call.
            secondShown_ = -1;
            timeShown_ = -1.0f;
        } else {
            time_->Hide();
        }
    }
    const int score = int(gGameSession->GetScore());
    if (score != scoreShown_) {
        // Followed in a trial too, although the score text then keeps the trial's name.
        scoreShown_ = score;
        if (!trial_) {
            char text[16];
            std::snprintf(text, sizeof(text), "%d", score);
            score_->SetText(text);
        }
    }
    // The level's start money arrives after the reset: no gain to show.
    const uint32_t money = gGameSession->GetResources();
    // Only a rise after the first Update floats: 500 to 700 starts a floating text, 700 to 500
    // just changes the sum.
    if (int(money) != moneyShown_)
        ShowMoney(money, primed_ && int(money) > moneyShown_);
    primed_ = true;
    if (timeLimited_)
        ShowTime(gGameSession->GetLevelTimeLeft());
}

void ScoreBar::ShowMoney(uint32_t amount, bool gained)
{
    moneyShown_ = int(amount);
    char text[24];
    std::snprintf(text, sizeof(text), "%u$", amount);
    money_->SetText(text);
    if (!gained)
        return;
    // The slots are used as a ring. With eight of them, a ninth gain in quick succession takes
    // over the oldest text, even if it is still rising.
    UIText* floating = floating_[nextFloat_];
    // A finished run leaves the text enlarged to 3 and fully transparent, and an unfinished one
    // still has actions. Both must be undone before the slot can start again at scale 1 in white.
    floating->RemoveAllActions();
    floating->SetText(text);
    floating->SetScale(1.0f);
    floating->SetLinearColor(kWhite);
    floating->Show();
    floating->Scale(1.0f, 3.0f, UIACTIONFLAG_DONOTWAIT);
    floating->ChangeLinearColor(1.0f, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    // Hidden here at once; on screen once its rise has run.
    floating->BlendOutAndHide(0.0f);
    nextFloat_ = (nextFloat_ + 1) % kFloatingTexts;
}

void ScoreBar::ShowTime(float secondsLeft)
{
    // A negative time counts as 0, so the clock stops at "00:00" and the divisions below see no
    // negative number.
    const float t = secondsLeft > 0.0f ? secondsLeft : 0.0f;
    // A clock that stands still costs nothing: no colour, text or sound is touched.
    if (t == timeShown_)
        return;
    timeShown_ = t;
    time_->SetLinearColor(t < kClockWarning ? kRed : kWhite);
    // Part seconds are cut off: 90.4 gives whole 90 and second 30, shown as "01:30".
    const int whole = int(std::floor(t));
    const int second = whole % 60;
    if (second == secondShown_ && !timeText_.empty())
        return;
    // The limit of 31 makes the first tick fall on the "00:30" display: 30.9 is below it and is
    // cut to 30, while 31.0 is still white and silent.
    if (t < kClockWarning)
        PlayHUDSound("ClockTick");
    char text[24];
    std::snprintf(text, sizeof(text), "%02d:%02d", whole / 60, second);
    timeText_ = text;
    time_->SetText(text);
    // The pulse runs under number 1. The last one is removed first, so pulses cannot pile up when
    // the seconds change quickly.
    time_->RemoveAllActions(1);
    time_->Scale(0.1f, 1.2f, UIACTIONFLAG_INVHALFSINE, 1);
    time_->Scale(0.1f, 1.0f, UIACTIONFLAG_HALFSINE, 1);
    secondShown_ = second;
}

void ScoreBar::SetComboDisplay(bool on, float multiplier)
{
    // Without a session a request to switch on falls through to the off branch, and the score is
    // shown.
    if (on && gGameSession) {
        combo_->SetLocalizedText("System/UI/MainScreen/Combo");
        char text[24];
        std::snprintf(text, sizeof(text), " x%0.1f", double(multiplier));
        combo_->AppendText(text);
        // The multiplier may change while the combo is already pulsing. The repeating actions
        // would not end by themselves, so they go before new ones are added.
        combo_->RemoveAllActions();
        combo_->Show();
        constexpr uint32_t kPulse = UIACTIONFLAG_REPEAT | UIACTIONFLAG_SYSTEMTIME;
        combo_->ChangeLinearColor(0.25f, kWhite, kPulse | UIACTIONFLAG_HALFSINE);
        combo_->ChangeLinearColor(0.25f, kBlack, kPulse | UIACTIONFLAG_INVHALFSINE);
        scoreLabel_->Hide();
        score_->Hide();
        return;
    }
    combo_->RemoveAllActions();
    combo_->Hide();
    scoreLabel_->Show();
    score_->Show();
    // Drops a flash that is still running, so that combos ending shortly after one another do not
    // queue several.
    score_->RemoveAllActions();
    // A dark flash that ends white, readable on the strip.
    score_->ChangeLinearColor(0.3f, kBlack);
    score_->ChangeLinearColor(0.3f, kWhite);
    score_->Scale(0.3f, 1.2f, 0, 1);
    score_->Scale(0.3f, 1.0f, 0, 1);
}

void ScoreBar::ApplyVisibility(bool visible, bool immediate)
{
    // Stops a blend that is still under way, so a quick change from show to hide does not have two
    // of them working against each other.
    RemoveAllActions(0);
    const float t = immediate ? 0.0f : 0.3f;
    if (visible)
        ShowAndBlendIn(t, UIACTIONFLAG_HALFSINE);
    else
        BlendOutAndHide(t, UIACTIONFLAG_INVHALFSINE);
}
