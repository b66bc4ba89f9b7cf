/*
 * Builds the card with all its texts and pages up front, then reveals them through a numbered
 * state machine that Update advances, one state at most per call. SetSummary supplies the numbers
 * and must come before the panel shows, because ApplyVisibility picks the card's size, title and
 * first state from them. States 0 to 5 count the score, 6 to 14 run the medal, mode and unit
 * pages, and kFinished waits for the closing tap. Steps are timed by one shared deadline, and a
 * tap merely sets skip_, which the next Update consumes. Pages with nothing to show are passed
 * over.
 */
#include "game/hud/WinLostPanel.h"

#include "game/gameplay/GameplayTypes.h"

#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <cstdio>

namespace {

constexpr const char* kRoundEdge = "iPhone/UI/Round_Edge_01$cxy.dds";
constexpr const char* kMedals = "iPhone/UI/Menu/Medals_01_$axy.dds";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kBright(1.2f, 1.2f, 1.2f, 1.0f);
// Indexed by medal level, so the order has to match kLevels in MedalLine::Set: 1 bronze, 2 silver,
// 3 gold. Entry 0 just fills the slot for "no medal", which Set rejects.
const Vector kMedalColours[4] = {kWhite, Vector(172.0f / 255.0f, 117.0f / 255.0f, 62.0f / 255.0f, 1.0f),
                                 Vector(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f),
                                 Vector(1.0f, 1.0f, 0.0f, 1.0f)};

// Indexes labels_, values_, kLabels and kRowY. The header declares the two member arrays with a
// literal 5, so a new row must enlarge them as well.
enum Row { ROW_MONEY, ROW_UNITS, ROW_ABILITIES, ROW_DIFFICULTY, ROW_HIGH_SCORE, ROW_COUNT };

// Shared by all panels and not owned here. It may be null, so each use checks it first.
WinLostPanelHost* gHost = nullptr;

// The returned text has no parent yet; the caller has to add it to an element. The x given is the
// left edge, centre or right edge of the text, depending on the alignment.
UIText* PanelText(const char* name, int size, float x, float y, int32_t alignment)
{
    UIText* text = new UIText("", "aerial.ttf", size);
    text->SetName(name);
    text->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text->SetAlignment(alignment, TEXTALIGNMENT_CENTER);
    text->SetLinearColor(kWhite);
    text->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    text->SetPosition(x, y);
    return text;
}

void SetNumber(UIText* text, uint32_t value)
{
    // Large enough for any value: 4294967295 takes ten digits and the terminator.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%u", value);
    text->SetText(digits);
}

void Flash(UIText* text)
{
    // Drop what is left of an earlier flash, so that two of them do not run on the same text.
    text->RemoveAllActions(0);
    text->ChangeLinearColor(0.1f, kWhite, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE);
    text->ChangeLinearColor(0.1f, kBright, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE);
}

}  // namespace

// --- a medal ---------------------------------------------------------------------------------------------------------

MedalLine::MedalLine()
{
    SetName("MedalLine");
    RaiseFlag(UIFLAG_TRANSPARENT);
    picture_ = new UIPicture();
    picture_->SetTexture(kMedals);
    picture_->SetShader("iPhoneUI", "ALPHA_ONLY_TEXTURE");
    picture_->SetSize(80.0f, 80.0f);
    // Half the width to the left, which centres the picture on the line's origin, as the two texts
    // below it are.
    picture_->SetPosition(-40.0f, 0.0f);
    AddChild(picture_);
    level_ = PanelText("MedalLevel", 19, 0.0f, 90.0f, TEXTALIGNMENT_CENTER);
    AddChild(level_);
    name_ = PanelText("MedalName", 19, 0.0f, 115.0f, TEXTALIGNMENT_CENTER);
    AddChild(name_);
}

void MedalLine::Place(float x, float y)
{
    x_ = x;
    SetPosition(x, y);
}

bool MedalLine::Set(uint32_t distinction, uint32_t level)
{
    static const char* const kLevels[] = {nullptr, "iPhone/Menu/WinLost/MedalBronze", "iPhone/Menu/WinLost/MedalSilver",
                                          "iPhone/Menu/WinLost/MedalGold"};
    // Checked before anything is touched, so a refused call leaves the line as it was. ShowMedals
    // relies on the result to skip a medal that was not earned.
    if (distinction > 1 || level < 1 || level > 3)
        return false;
    picture_->SetLinearColor(kMedalColours[level]);
    // The distinction picks the column in the top row of a 2 by 2 sheet; the level shows through
    // the colour alone.
    picture_->SetTextureTile(float(distinction), 0.0f, 2.0f, 2.0f);
    levelKey_ = kLevels[level];
    level_->SetLocalizedText(kLevels[level]);
    level_->SetLinearColor(kMedalColours[level]);
    name_->SetLocalizedText(distinction == 0 ? "iPhone/Menu/WinLost/MedalRuthlessness"
                                             : "iPhone/Menu/WinLost/MedalEfficiency");
    return true;
}

// --- the panel -------------------------------------------------------------------------------------------------------

WinLostPanelHost* WinLostPanel::SetHost(WinLostPanelHost* host)
{
    // Handing back the previous host lets a caller put it back later.
    WinLostPanelHost* previous = gHost;
    gHost = host;
    return previous;
}

WinLostPanel::WinLostPanel(MainScreen& screen, float layoutWidth, float layoutHeight)
    : screen_(screen), layoutWidth_(layoutWidth), layoutHeight_(layoutHeight)
{
    SetName("WinLostPanel");
    InitFlags(UIFLAG_TRANSPARENT);
    SetSize(layoutWidth, layoutHeight);

    card_ = new UIElement();
    card_->SetName("WinLostCard");
    // The card takes the touches: OnTap compares the tapped element's id with the card's.
    card_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FOCUSABLEWITHMOUSE);
    AddChild(card_);
    frame_ = new UIRoundedRect(true, "");
    frame_->SetCornerTexture(kRoundEdge);
    frame_->SetCornerRadius(15.0f);
    frame_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, 0.8f));
    card_->AddChild(frame_);

    title_ = PanelText("WinLostTitle", 33, kCardWidth * 0.5f, 30.0f, TEXTALIGNMENT_CENTER);
    card_->AddChild(title_);
    subtitle_ = PanelText("WinLostSubtitle", 23, kCardWidth * 0.5f, 74.0f, TEXTALIGNMENT_CENTER);
    card_->AddChild(subtitle_);

    scoreBlock_ = new UIElement();
    scoreBlock_->SetName("WinLostScore");
    scoreBlock_->RaiseFlag(UIFLAG_TRANSPARENT);
    scoreBlock_->SetPosition(0.0f, 130.0f);
    card_->AddChild(scoreBlock_);
    static const char* const kLabels[ROW_COUNT] = {"iPhone/Menu/WinLost/MoneyBonus", "iPhone/Menu/WinLost/UnitBonus",
                                                   "iPhone/Menu/WinLost/AbilitiesBonus", "", ""};
    // Relative to the score block. The gap before the last row leaves room for the high score to
    // stand apart from the bonuses; the total comes below it at 150.
    static const float kRowY[ROW_COUNT] = {0.0f, 22.0f, 44.0f, 66.0f, 120.0f};
    for (int row = 0; row < ROW_COUNT; ++row) {
        // Labels start 20 from the card's left edge and values end at 640, which is 20 from the
        // right edge of the 660 wide card. The difficulty and high score labels get their text in
        // Update, since it depends on the summary.
        labels_[row] = PanelText("WinLostRowLabel", 19, 20.0f, kRowY[row], TEXTALIGNMENT_LEFT);
        if (kLabels[row][0])
            labels_[row]->SetLocalizedText(kLabels[row]);
        scoreBlock_->AddChild(labels_[row]);
        values_[row] = PanelText("WinLostRowValue", 19, 640.0f, kRowY[row], TEXTALIGNMENT_RIGHT);
        scoreBlock_->AddChild(values_[row]);
    }
    totalLabel_ = PanelText("WinLostScoreLabel", 33, 20.0f, 150.0f, TEXTALIGNMENT_LEFT);
    totalLabel_->SetLocalizedText("iPhone/Menu/WinLost/Score");
    scoreBlock_->AddChild(totalLabel_);
    total_ = PanelText("WinLostTotal", 33, 640.0f, 150.0f, TEXTALIGNMENT_RIGHT);
    scoreBlock_->AddChild(total_);

    medalBlock_ = new UIElement();
    medalBlock_->SetName("WinLostMedals");
    medalBlock_->RaiseFlag(UIFLAG_TRANSPARENT);
    // Placed at the card's middle, so children use x relative to the centre. The four blocks share
    // the same top, 130, and would overlap if two were shown together.
    medalBlock_->SetPosition(kCardWidth * 0.5f, 130.0f);
    card_->AddChild(medalBlock_);
    medal0_ = new MedalLine();
    medalBlock_->AddChild(medal0_);
    medal1_ = new MedalLine();
    medalBlock_->AddChild(medal1_);
    newMedal_ = PanelText("WinLostNewMedal", 23, 0.0f, 0.0f, TEXTALIGNMENT_CENTER);
    medalBlock_->AddChild(newMedal_);

    unitBlock_ = new UIElement();
    unitBlock_->SetName("WinLostUnit");
    unitBlock_->RaiseFlag(UIFLAG_TRANSPARENT);
    unitBlock_->SetPosition(kCardWidth * 0.5f, 130.0f);
    card_->AddChild(unitBlock_);
    unitTitle_ = PanelText("WinLostUnitTitle", 23, 0.0f, 0.0f, TEXTALIGNMENT_CENTER);
    unitTitle_->SetLocalizedText("iPhone/Menu/WinLost/UnitUnlocked");
    unitBlock_->AddChild(unitTitle_);
    unitPicture_ = new UIPicture();
    unitPicture_->SetTexture("iPhone/UI/Build_Menu_01$cxy.dds");
    unitPicture_->SetSize(64.0f, 64.0f);
    unitPicture_->SetPosition(-32.0f, 40.0f);
    unitBlock_->AddChild(unitPicture_);
    unitName_ = PanelText("WinLostUnitName", 23, 0.0f, 130.0f, TEXTALIGNMENT_CENTER);
    unitBlock_->AddChild(unitName_);

    modeBlock_ = new UIElement();
    modeBlock_->SetName("WinLostMode");
    modeBlock_->RaiseFlag(UIFLAG_TRANSPARENT);
    modeBlock_->SetPosition(kCardWidth * 0.5f, 130.0f);
    card_->AddChild(modeBlock_);
    // Title and help text stay the same for the panel's life, so no member keeps them; only the
    // name between them is set per unlock.
    UIText* modeTitle = PanelText("WinLostModeTitle", 23, 0.0f, 0.0f, TEXTALIGNMENT_CENTER);
    modeTitle->SetLocalizedText("iPhone/Menu/WinLost/ModeUnlocked");
    modeBlock_->AddChild(modeTitle);
    modeName_ = PanelText("WinLostModeName", 33, 0.0f, 60.0f, TEXTALIGNMENT_CENTER);
    modeBlock_->AddChild(modeName_);
    UIText* modeHelp = PanelText("WinLostModeHelp", 19, 0.0f, 120.0f, TEXTALIGNMENT_CENTER);
    modeHelp->SetLocalizedText("iPhone/Menu/WinLost/UnlockCommanderTrials");
    modeBlock_->AddChild(modeHelp);

    // No position here: it depends on the card's height, which ApplyVisibility chooses.
    arrow_ = new UIPicture();
    arrow_->SetName("WinLostArrow");
    arrow_->SetTexture("iPhone/UI/Menu/Menu_Icons_02_$cxy.dds");
    arrow_->SetShader("iPhoneUI", "");
    arrow_->SetTextureTile(3.0f, 2.0f, 8.0f, 8.0f);
    arrow_->SetSize(60.0f, 60.0f);
    card_->AddChild(arrow_);

    scoreBlock_->Hide();
    medalBlock_->Hide();
    unitBlock_->Hide();
    modeBlock_->Hide();
}

// Changes no element, only the record and the state. The mode is cleared in the panel's copy, so
// the caller's summary stays intact.
void WinLostPanel::SetSummary(const MissionSummary& summary)
{
    summary_ = summary;
    // With a player logged in the start menu offers the trials: no page for them.
    if (gHost && gHost->HasProfile() && summary_.modeUnlocked == 3)
        summary_.modeUnlocked = 0;
    // Uses the same 1 to 3 range as MedalLine::Set. The two must agree, because ShowMedals centres
    // the page by this count but places the lines that Set accepts.
    medalCount_ = (summary.ruthlessness >= 1 && summary.ruthlessness <= 3 ? 1 : 0) +
                  (summary.efficiency >= 1 && summary.efficiency <= 3 ? 1 : 0);
    state_ = 0;
}

// A tap makes the deadline count as passed. The flag is not cleared here; the step that acts on it
// does that, so one tap skips one step and not the whole sequence.
bool WinLostPanel::Due() const
{
    return skip_ || MainScreen::EngineNow() > deadline_;
}

void WinLostPanel::Next(float seconds)
{
    deadline_ = MainScreen::EngineNow() + Time::FromSeconds(seconds);
}

void WinLostPanel::ShowRow(int row)
{
    labels_[row]->Show();
    values_[row]->Show();
    // Overwrites the number of an earlier showing, which would otherwise be visible until the
    // first CountRow.
    values_[row]->SetText("0");
}

bool WinLostPanel::CountRow(UIText* value, uint32_t amount, uint32_t totalAfter)
{
    // Progress from 0 to 1 over the 0.3 seconds before the deadline. It fits only a deadline set
    // by Next() with its default of 0.3. Halfway, now minus deadline is -0.15, so p is 0.5 and an
    // amount of 200 reads 100.
    const float p = ((MainScreen::EngineNow() - deadline_).ToSeconds() + 0.3f) / 0.3f;
    if (p <= 1.0f && !skip_) {
        SetNumber(value, uint32_t(float(amount) * (p > 0.0f ? p : 0.0f)));
        return false;
    }
    // The exact amount is written at the end, since the scaled float may have been rounded and a
    // skipped count stops early.
    SetNumber(value, amount);
    Flash(value);
    totalShown_ = totalAfter;
    SetNumber(total_, totalShown_);
    skip_ = false;
    // Starts the 0.3 seconds of the following step, be it another count or a plain wait. The
    // caller only has to change the state.
    Next();
    return true;
}

void WinLostPanel::Update()
{
    // A hidden card stands still. Its deadline keeps its value, so a step that fell due meanwhile
    // runs at the first update after it shows again.
    if (!IsVisible() || GetHideCount() != 0)
        return;
    const MissionSummary& s = summary_;
    switch (state_) {
    case 0:
        if (Due()) {
            skip_ = false;
            // Zero means no loop is running, so a loop that already plays is not started twice.
            if (!loopSound_ && gHost)
                loopSound_ = gHost->StartLoop("ScoreLoop");
            ShowRow(ROW_MONEY);
            Next();
            state_ = 1;
        }
        break;
    case 1:
        // The total moves only when a row has finished counting. With a base of 1000, money 200
        // and units 300 it reads 1000, then 1200, then 1500.
        if (CountRow(values_[ROW_MONEY], s.resourceBonus, s.baseScore + s.resourceBonus)) {
            ShowRow(ROW_UNITS);
            state_ = 2;
        }
        break;
    case 2:
        if (CountRow(values_[ROW_UNITS], s.squadBonus, s.baseScore + s.resourceBonus + s.squadBonus)) {
            ShowRow(ROW_ABILITIES);
            state_ = 3;
        }
        break;
    case 3:
        if (CountRow(values_[ROW_ABILITIES], s.abilityBonus,
                     s.baseScore + s.resourceBonus + s.squadBonus + s.abilityBonus)) {
            // Only difficulties 1 and 2 have a multiplier row; for others the row stays hidden and
            // the high score comes next.
            state_ = s.difficulty == 1 || s.difficulty == 2 ? 4 : 5;
            StopScoreLoop();
            PlayHUDSound("ScoreStop");
        }
        break;
    case 4:
        if (Due()) {
            skip_ = false;
            labels_[ROW_DIFFICULTY]->SetLocalizedText(s.difficulty == 1 ? "System/UI/Menu/Normal"
                                                                        : "System/UI/Menu/Hardcore");
            labels_[ROW_DIFFICULTY]->Show();
            char text[16];
            // No decimals: a multiplier of 2.0 reads "x2".
            std::snprintf(text, sizeof(text), "x%.0f", double(s.scoreMultiplier));
            values_[ROW_DIFFICULTY]->SetText(text);
            values_[ROW_DIFFICULTY]->Show();
            Flash(values_[ROW_DIFFICULTY]);
            totalShown_ = s.totalScore;
            SetNumber(total_, totalShown_);
            Next();
            state_ = 5;
        }
        break;
    case 5:
        if (Due()) {
            skip_ = false;
            // The best read before this end: a total above it is a new high score.
            totalShown_ = s.totalScore;
            SetNumber(total_, totalShown_);
            // Equalling the best is no new high score: the comparison is strict.
            const bool beaten = s.best < s.totalScore;
            highScoreKey_ = beaten ? "iPhone/Menu/WinLost/NewHighScore" : "iPhone/Menu/WinLost/HighScore";
            highScoreShown_ = beaten ? s.totalScore : s.best;
            labels_[ROW_HIGH_SCORE]->SetLocalizedText(highScoreKey_.c_str());
            labels_[ROW_HIGH_SCORE]->Show();
            SetNumber(values_[ROW_HIGH_SCORE], highScoreShown_);
            values_[ROW_HIGH_SCORE]->Show();
            Flash(values_[ROW_HIGH_SCORE]);
            Flash(total_);
            PlayHUDSound("ScoreStop");
            state_ = 6;
        }
        break;
    case 6:
        // With no page to follow, the card finishes by itself. Otherwise it stays until a tap,
        // since this state looks at skip_ directly and has no deadline.
        if (medalCount_ == 0 && !UnlocksMode() && !UnlocksTrial() && !UnlocksUnit()) {
            state_ = kFinished;
        } else if (skip_) {
            skip_ = false;
            scoreBlock_->BlendOutAndHide(0.3f, UIACTIONFLAG_INVHALFSINE);
            Next();
            state_ = 7;
        }
        break;
    case 7:
        if (Due()) {
            skip_ = false;
            // The deadline and the fade run on different clocks, and a tap can cut the wait short.
            // Ending the fade and hiding at once makes sure the score is gone before a page
            // appears.
            scoreBlock_->RemoveAllActions();
            scoreBlock_->Hide();
            // Order of the pages: medals, then mode or trial, then unit. The last branch needs no
            // test, because state 6 moves on only when at least one of them is due.
            if (medalCount_ > 0)
                ShowMedals();
            else if (UnlocksMode() || UnlocksTrial())
                ShowUnlockMode();
            else
                ShowUnlockUnit();
        }
        break;
    case 8:
        if (Due()) {
            // The page stands whole once due (its fade runs on the wall clock).
            skip_ = false;
            medalBlock_->RemoveAllActions();
            medalBlock_->ShowAndBlendIn(0.0f);
            state_ = 9;
        }
        break;
    case 9:
        // Same pattern as state 6, without the medals: finish if nothing follows, else wait for a
        // tap.
        if (!UnlocksMode() && !UnlocksTrial() && !UnlocksUnit()) {
            state_ = kFinished;
        } else if (skip_) {
            skip_ = false;
            medalBlock_->BlendOutAndHide(0.3f, UIACTIONFLAG_INVHALFSINE);
            Next();
            state_ = 10;
        }
        break;
    case 10:
        if (Due()) {
            skip_ = false;
            medalBlock_->RemoveAllActions();
            medalBlock_->Hide();
            if (UnlocksMode() || UnlocksTrial())
                ShowUnlockMode();
            else
                ShowUnlockUnit();
        }
        break;
    case 11:
        if (Due()) {
            skip_ = false;
            modeBlock_->RemoveAllActions();
            modeBlock_->ShowAndBlendIn(0.0f);
            state_ = 12;
        }
        break;
    case 12:
        // A mode and a trial share one page, so only the unit can still follow.
        if (!UnlocksUnit()) {
            state_ = kFinished;
        } else if (skip_) {
            skip_ = false;
            modeBlock_->BlendOutAndHide(0.3f, UIACTIONFLAG_INVHALFSINE);
            Next();
            state_ = 13;
        }
        break;
    case 13:
        if (Due()) {
            skip_ = false;
            modeBlock_->RemoveAllActions();
            modeBlock_->Hide();
            ShowUnlockUnit();
        }
        break;
    case 14:
        if (Due()) {
            skip_ = false;
            unitBlock_->RemoveAllActions();
            unitBlock_->ShowAndBlendIn(0.0f);
            state_ = kFinished;
        }
        break;
    default: break;
    }
}

void WinLostPanel::ShowMedals()
{
    medal0_->Hide();
    medal1_->Hide();
    // Centres the medals around x 0 with 250 between them: one stands at 0, two at -125 and 125.
    const float x0 = float(medalCount_ - 1) * 250.0f * -0.5f;
    int used = 0;
    MedalLine* lines[2] = {medal0_, medal1_};
    const uint32_t levels[2] = {summary_.ruthlessness, summary_.efficiency};
    for (uint32_t distinction = 0; distinction < 2; ++distinction) {
        // used moves on only for an earned medal, so the lines fill without a gap. With efficiency
        // alone, the first line refuses ruthlessness and is then given efficiency, at the centre.
        if (!lines[used]->Set(distinction, levels[distinction]))
            continue;
        lines[used]->Place(x0 + 250.0f * float(used), 50.0f);
        lines[used]->Show();
        ++used;
    }
    newMedal_->SetLocalizedText(medalCount_ == 1 ? "iPhone/Menu/WinLost/NewMedalSingle"
                                                 : "iPhone/Menu/WinLost/NewMedalMore");
    medalBlock_->ShowAndBlendIn(0.3f, UIACTIONFLAG_INVHALFSINE);
    state_ = 8;
    Next();
    PlayHUDSound("UIMedals");
}

void WinLostPanel::ShowUnlockMode()
{
    static const char* const kModes[] = {"", "iPhone/Menu/Start/Button_Endless1", "iPhone/Menu/Start/Button_Endless2",
                                         "iPhone/Menu/Start/Button_Trials"};
    // A trial goes before a mode when the summary has both, as the page has a single name line. An
    // unlockIndex of 3 gives the key ending in "UnlockTrial03".
    if (UnlocksTrial()) {
        char key[64];
        std::snprintf(key, sizeof(key), "iPhone/Menu/WinLost/UnlockTrial0%u", uint32_t(summary_.unlockIndex));
        modeNameKey_ = key;
    } else {
        modeNameKey_ = kModes[UnlocksMode() ? summary_.modeUnlocked : 0];
    }
    modeName_->SetLocalizedText(modeNameKey_.c_str());
    modeBlock_->ShowAndBlendIn(0.3f, UIACTIONFLAG_INVHALFSINE);
    state_ = 11;
    Next();
    PlayHUDSound("UIUnlockMode");
}

void WinLostPanel::ShowUnlockUnit()
{
    if (summary_.unitUnlocked < UNIT_KIND_COUNT) {
        static const char* const kNames[UNIT_KIND_COUNT] = {
            "System/UnitNames/Tank",         "System/UnitNames/APC",   "System/UnitNames/Shielder",
            "System/UnitNames/Crawler",      "System/UnitNames/Decoy", "System/UnitNames/VIP Carrier",
            "System/UnitNames/Supply Truck", "System/UnitNames/Flamer"};
        unitName_->SetLocalizedText(kNames[summary_.unitUnlocked]);
        // The sheet has four units to a row: kind 6 is column 2, row 1. The names above must stay
        // in the order of the unit kinds for the same reason.
        unitPicture_->SetTextureTile(float(summary_.unitUnlocked % 4), float(summary_.unitUnlocked / 4), 4.0f, 4.0f);
    }
    unitBlock_->ShowAndBlendIn(0.3f, UIACTIONFLAG_INVHALFSINE);
    state_ = 14;
    Next();
    PlayHUDSound("UIUnlockUnit");
}

void WinLostPanel::StopScoreLoop()
{
    if (loopSound_ && gHost)
        gHost->StopLoop(loopSound_, 0.3f);
    // Cleared even without a host, so a second call does nothing and the next showing can start a
    // loop of its own.
    loopSound_ = 0;
}

bool WinLostPanel::AreMedalsShown() const
{
    return medalBlock_->IsVisible();
}

bool WinLostPanel::IsUnitPageShown() const
{
    return unitBlock_->IsVisible();
}

bool WinLostPanel::IsModePageShown() const
{
    return modeBlock_->IsVisible();
}

bool WinLostPanel::OnTap(int64_t elementId)
{
    // An id of -1 is accepted without naming an element. Other ids below 1 are refused before the
    // cast, which would turn a negative one into a large unsigned number.
    if (elementId != -1 && (elementId <= 0 || uint32_t(elementId) != card_->GetId()))
        return false;
    if (state_ != kFinished) {
        skip_ = true;
        return false;
    }
    // Runs before the caller hides the card, while summary_ still describes the level that ended.
    OnClosed();
    return true;
}

void WinLostPanel::OnClosed()
{
    if (!gHost || !summary_.won)
        return;
    const uint32_t chain = gHost->GetLevelChain();
    const bool endless = summary_.kind == MissionSummary::KIND_ENDLESS;
    // Late campaign levels and every arena win ask the player for a rating;
    // the trials' chains do not.
    const bool lateLevel = summary_.levelNumber >= 5 && summary_.levelNumber < gHost->GetLevelCount(0);
    // A won endless level logs in any chain; other levels must be late ones outside chains 1 to 3.
    // The last level does not count as late: with 10 levels in chain 0, numbers 5 to 9 do.
    if ((endless || lateLevel) && (endless || chain < 1 || chain > 3))
        gHost->LogRatingEvent();
    gHost->CheckDistinctions(summary_);
}

void WinLostPanel::ApplyVisibility(bool visible, bool immediate)
{
    // Stops a fade still running from the opposite change, which could otherwise work against the
    // new one.
    RemoveAllActions(0);
    const float t = immediate ? 0.0f : 0.15f;
    if (!visible) {
        // pushed_ pairs each pause with one release, so hiding twice, or hiding a panel that was
        // not shown, does not release a pause this panel did not take.
        if (pushed_) {
            pushed_ = false;
            screen_.PopModalPause(false);
        }
        BlendOutAndHide(immediate ? 0.0f : 0.3f, UIACTIONFLAG_HALFSINE);
        StopScoreLoop();
        if (steppedBack_) {
            steppedBack_ = false;
            screen_.SetHUDVisible(true, block_, immediate);
        }
        return;
    }
    if (!pushed_) {
        screen_.PushModalPause(false, false);
        pushed_ = true;
    }
    ShowAndBlendIn(t, UIACTIONFLAG_INVHALFSINE);
    if (gHost)
        gHost->PlayMusic(summary_.won ? "campaign_victory" : "campaign_defeat");
    // Only the card shows over the world.
    uint8_t mask[HUDSET_COUNT] = {};
    mask[HUDSET_WIN_LOST] = 1;
    // Made with the panel's own block_, and undone with the same one on hiding; steppedBack_
    // remembers that this is owed.
    screen_.ApplyHUDVisibility(mask, block_, immediate);
    steppedBack_ = true;

    const MissionSummary& s = summary_;
    const bool endless = s.kind == MissionSummary::KIND_ENDLESS;
    if (endless)
        titleKey_ = s.won ? "iPhone/Menu/WinLost/VictoryEndless" : "iPhone/Menu/WinLost/DefeatEndless";
    else
        titleKey_ = s.won ? "iPhone/Menu/WinLost/VictoryRegular" : "iPhone/Menu/WinLost/DefeatRegular";
    title_->SetLocalizedText(titleKey_.c_str());
    const char* subtitleKey = endless                                ? "iPhone/Menu/WinLost/Wave"
                              : s.kind == MissionSummary::KIND_TRIAL ? "iPhone/Menu/MissionSelector/Trial"
                                                                     : "iPhone/Menu/WinLost/Mission";
    subtitle_->SetLocalizedText(subtitleKey);
    char number[16];
    std::snprintf(number, sizeof(number), " %02u ", s.levelNumber);
    // Comes after SetLocalizedText, which sets the text it is added to. Level 7 is appended as "
    // 07 ".
    subtitle_->AppendText(number);
    subtitleText_ = std::string(subtitleKey) + number;

    // The panel is used again for later levels, so whatever pages and rows the last showing left
    // are put away first.
    medalBlock_->Hide();
    unitBlock_->Hide();
    modeBlock_->Hide();
    modeNameKey_.clear();
    for (int row = 0; row < ROW_COUNT; ++row) {
        labels_[row]->Hide();
        values_[row]->Hide();
    }
    highScoreKey_.clear();
    highScoreShown_ = 0;
    skip_ = false;
    // A lost endless run still counts its score; only other lost levels get the short card.
    const bool counting = s.won || endless;
    cardHeight_ = counting ? kTallCardHeight : kShortCardHeight;
    const Vector size(kCardWidth, cardHeight_, 0.0f, 0.0f);
    card_->SetSize(size);
    frame_->SetSize(size);
    // Centred in the layout: at a width of 1024 the card starts at (1024 - 660) / 2 = 182.
    card_->SetPosition((layoutWidth_ - kCardWidth) * 0.5f, (layoutHeight_ - cardHeight_) * 0.5f);
    // The arrow is 60 in size, which leaves 10 to the card's right and bottom edges.
    arrow_->SetPosition(kCardWidth - 70.0f, cardHeight_ - 70.0f);
    if (counting) {
        title_->SetPosition(kCardWidth * 0.5f, 30.0f);
        subtitle_->SetPosition(kCardWidth * 0.5f, 74.0f);
        totalShown_ = s.baseScore;
        SetNumber(total_, totalShown_);
        scoreBlock_->Show();
        // Half a second with the base score alone before the money row appears.
        Next(0.5f);
        state_ = 0;
    } else {
        title_->SetPosition(kCardWidth * 0.5f, 50.0f);
        subtitle_->SetPosition(kCardWidth * 0.5f, 94.0f);
        scoreBlock_->Hide();
        totalShown_ = s.totalScore;
        // Update has nothing to do in this state, so OnTap closes the card at the first tap.
        state_ = kFinished;
    }
}
