/*
 * Fills one reusable card with wave figures, a report or the mission goal, and shows or hides it.
 * The Show methods set content, layout and the modal flag, while ApplyVisibility does the fading.
 * It reads the modal flag at the moment of showing, so the content has to be set first. Showing
 * may take the screen's modal pause and makes the rest of the HUD step back; pushed_ and
 * steppedBack_ record what was taken, so that hiding returns exactly that.
 */
#include "game/hud/InfoPanel.h"

#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kRoundEdge = "iPhone/UI/Round_Edge_01$cxy.dds";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kGrey(0.5f, 0.5f, 0.5f, 1.0f);

// The text is centred vertically, so y is the middle of the line, not its top. The caller must add
// the returned element to a parent.
UIText* CardText(const char* name, int size, float x, float y, int32_t alignment, const Vector& color)
{
    UIText* text = new UIText("", "aerial.ttf", size);
    text->SetName(name);
    text->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text->SetAlignment(alignment, TEXTALIGNMENT_CENTER);
    text->SetLinearColor(color);
    text->SetPosition(x, y);
    return text;
}

}  // namespace

InfoPanel::InfoPanel(MainScreen& screen, float layoutWidth, float layoutHeight) : screen_(screen)
{
    SetName("InfoPanel");
    InitFlags(UIFLAG_TRANSPARENT);
    SetSize(layoutWidth, layoutHeight);

    // The parent of all the card's parts. IsCloseTap compares against its id, which makes the full
    // 600 x 240 card the closing area.
    tapArea_ = new UIElement();
    tapArea_->SetName("InfoPanelCard");
    tapArea_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FOCUSABLEWITHMOUSE);
    // The card in the middle of the layout; its parts are placed from its top left.
    tapArea_->SetSize(kWaveCardWidth, kWaveCardHeight);
    // A 960 x 640 layout, for example, puts the card at (180, 200).
    tapArea_->SetPosition((layoutWidth - kWaveCardWidth) * 0.5f, (layoutHeight - kWaveCardHeight) * 0.5f);
    AddChild(tapArea_);
    frame_ = new UIRoundedRect(true, "");
    frame_->SetCornerTexture(kRoundEdge);
    frame_->SetCornerRadius(15.0f);
    frame_->SetSize(kWaveCardWidth, kWaveCardHeight);
    frame_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, 0.8f));
    tapArea_->AddChild(frame_);

    title_ = CardText("WaveTitle", 33, kWaveCardWidth * 0.5f, 34.0f, TEXTALIGNMENT_CENTER, kWhite);
    tapArea_->AddChild(title_);
    towersLabel_ = CardText("TowersSpawnedLabel", 23, 30.0f, 100.0f, TEXTALIGNMENT_LEFT, kGrey);
    towersLabel_->SetLocalizedText("System/UI/EndlessWavePanel/TowersSpawned");
    tapArea_->AddChild(towersLabel_);
    // Values are aligned right at 570 and labels left at 30, which leaves the same margin of 30 on
    // both sides of the 600 wide card.
    towers_ = CardText("TowersSpawned", 23, 570.0f, 100.0f, TEXTALIGNMENT_RIGHT, kWhite);
    tapArea_->AddChild(towers_);
    timeLabel_ = CardText("TimeRemainingLabel", 23, 30.0f, 130.0f, TEXTALIGNMENT_LEFT, kGrey);
    timeLabel_->SetLocalizedText("System/UI/EndlessWavePanel/TimeRemaining");
    tapArea_->AddChild(timeLabel_);
    time_ = CardText("TimeRemaining", 23, 570.0f, 130.0f, TEXTALIGNMENT_RIGHT, kWhite);
    tapArea_->AddChild(time_);

    icon_ = new UIPicture();
    icon_->SetName("InfoPanelIcon");
    icon_->SetShader("iPhoneUI", "");
    icon_->SetSize(kIconSize, kIconSize);
    icon_->SetPosition(kIconX, kIconY);
    // There is no texture yet; ShowReport shows the picture once it has one.
    icon_->Hide();
    tapArea_->AddChild(icon_);

    arrow_ = new UIPicture();
    arrow_->SetName("InfoPanelArrow");
    arrow_->SetTexture("iPhone/UI/Menu/Menu_Icons_02_$cxy.dds");
    arrow_->SetShader("iPhoneUI", "");
    arrow_->SetTextureTile(3.0f, 2.0f, 8.0f, 8.0f);
    arrow_->SetSize(60.0f, 60.0f);
    arrow_->SetPosition(kWaveCardWidth - 70.0f, kWaveCardHeight - 70.0f);
    tapArea_->AddChild(arrow_);
}

void InfoPanel::LayOutCard(bool report, bool withIcon)
{
    // The wave card centres its title; a report card puts it at the left,
    // beside its icon when it has one.
    if (!report) {
        // The same elements serve both layouts, so the wave card has to put back the positions and
        // the title alignment that a report changed.
        icon_->Hide();
        title_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
        title_->SetPosition(kWaveCardWidth * 0.5f, 34.0f);
        towersLabel_->SetPosition(30.0f, 100.0f);
        timeLabel_->SetPosition(30.0f, 130.0f);
        return;
    }
    // With an icon the texts start at 140: the icon covers 20 to 120, plus a gap of 20.
    const float x = withIcon ? kIconTextX : 20.0f;
    title_->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_CENTER);
    title_->SetPosition(x, (withIcon ? 14.0f : 6.0f) + kLineHalf);
    towersLabel_->SetPosition(x, (withIcon ? 42.0f : 34.0f) + kLineHalf);
    // The body's middle is at 140, below the icon's lower edge at 114, so it can start near the
    // left edge in both cases.
    timeLabel_->SetPosition(21.0f, 126.0f + kLineHalf);
}

void InfoPanel::ShowWaveInfo(uint32_t wave, int towersSpawned, float timeLimit, bool modal)
{
    modal_ = modal;
    LayOutCard(false, false);
    waveShown_ = wave;
    // Setting the localized word replaces the old title, and the number is then appended. In the
    // other order the number would be lost.
    title_->SetLocalizedText("System/UI/EndlessWavePanel/Wave");
    char text[32];
    std::snprintf(text, sizeof(text), " %u", wave);
    title_->AppendText(text);
    std::snprintf(text, sizeof(text), "%d", towersSpawned);
    towersText_ = text;
    towers_->SetText(text);
    // Whole seconds, rounded down: 125.9 gives 125 and "2:05". Zero or a negative limit gives
    // "0:00".
    const int seconds = timeLimit > 0.0f ? int(std::floor(timeLimit)) : 0;
    std::snprintf(text, sizeof(text), "%d:%02d", seconds / 60, seconds % 60);
    timeText_ = text;
    time_->SetText(text);
}

void InfoPanel::ShowReport(const char* unitName, const char* towerName, const char* abilityName, const char* elseName,
                           const char* bodyKey, const char* plainText, const char* icon, const Vector& iconMapping)
{
    // Clears a flag left by an earlier modal wave card, so showing a report does not pause the
    // game.
    modal_ = false;
    reportIcon_ = icon ? icon : "";
    reportIconMapping_ = iconMapping;
    // The icon shows the mapping's rectangle (u0, v0, u1, v1) of its
    // texture; without one the picture is hidden.
    const bool withIcon = !reportIcon_.empty();
    if (withIcon) {
        icon_->SetTexture(reportIcon_.c_str());
        // The mapping is passed as size, then offset: (0.25, 0.5, 0.5, 1.0) becomes size 0.25 x
        // 0.5 at offset (0.25, 0.5).
        icon_->SetTextureMapping(iconMapping.z - iconMapping.x, iconMapping.w - iconMapping.y, iconMapping.x,
                                 iconMapping.y);
        icon_->Show();
    } else {
        icon_->Hide();
    }
    LayOutCard(true, withIcon);
    const bool hasPlainText = plainText && plainText[0];
    // By this point the icon, the layout and the modal flag have already changed; leaving here
    // keeps just the old texts.
    if (hasPlainText || !bodyKey || !bodyKey[0])
        return;
    static const char* const kTitles[4] = {
        "iPhone/MissionCommon/title_unit_report",
        "iPhone/MissionCommon/title_enemy_report",
        "iPhone/MissionCommon/title_ability_unlocked",
        "iPhone/MissionCommon/title_resource_report",
    };
    // Must stay in the order of kTitles, as one index picks both. With no unit name but both a
    // tower and an ability name, i = 1 wins: the enemy report title is used and the ability name
    // is ignored.
    const char* names[4] = {unitName, towerName, abilityName, elseName};
    for (int i = 0; i < 4; ++i) {
        if (!names[i] || !names[i][0])
            continue;
        reportTitle_ = kTitles[i];
        reportName_ = names[i];
        reportBody_ = bodyKey;
        title_->SetLocalizedText(kTitles[i]);
        towersLabel_->SetLocalizedText(names[i]);
        // The right-hand values belong to the wave card and would otherwise remain beside the
        // report's texts.
        towers_->SetText("");
        timeLabel_->SetLocalizedText(bodyKey);
        time_->SetText("");
        return;
    }
}

void InfoPanel::ShowMissionGoal(const char* goalKey)
{
    modal_ = false;
    // LayOutCard hides the icon for the wave card alone, so a picture from an earlier report has
    // to be hidden here.
    icon_->Hide();
    LayOutCard(true, false);
    reportTitle_ = "iPhone/MissionCommon/title_mission_goal";
    reportName_.clear();
    // A std::string must not be assigned a null pointer, so a missing key becomes an empty one.
    reportBody_ = goalKey ? goalKey : "";
    title_->SetLocalizedText(reportTitle_.c_str());
    towersLabel_->SetText("");
    towers_->SetText("");
    timeLabel_->SetLocalizedText(reportBody_.c_str());
    time_->SetText("");
}

bool InfoPanel::IsCloseTap(int64_t elementId) const
{
    // The sign is tested before narrowing to 32 bits, so a negative id cannot wrap round into a
    // valid one. Zero closes nothing.
    return elementId == -1 || (elementId > 0 && uint32_t(elementId) == tapArea_->GetId());
}

void InfoPanel::ApplyVisibility(bool visible, bool immediate)
{
    // Stops a fade still running, so that an earlier hide cannot finish on top of a new show, or
    // the reverse.
    RemoveAllActions(0);
    arrow_->RemoveAllActions();
    const float t = immediate ? 0.0f : 0.15f;
    if (visible) {
        // Showing a card that is already up must not push a second pause, because hiding pops one.
        if (modal_ && !pushed_) {
            screen_.PushModalPause(false, false);
            pushed_ = true;
        }
        ShowAndBlendIn(t, UIACTIONFLAG_INVHALFSINE);
        constexpr uint32_t kPulse = UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE;
        // The arrow blinks: alpha goes to 0 and back to 1 in steps of 0.3 s, repeating until the
        // actions are removed above.
        arrow_->ChangeLinearColor(0.3f, Vector(1.2f, 1.2f, 1.2f, 0.0f), kPulse);
        arrow_->ChangeLinearColor(0.3f, Vector(1.2f, 1.2f, 1.2f, 1.0f), kPulse);
        // Everything but the score bar, the speed-up group and the card steps back.
        uint8_t mask[HUDSET_COUNT] = {};
        // The array starts zeroed, so a HUD member not named here steps back by default. The same
        // block_ must be passed when hiding, so the screen can match the two requests.
        mask[HUDSET_SCORE_BAR] = 1;
        mask[HUDSET_SPEED_UP] = 1;
        mask[HUDSET_INFO_PANEL] = 1;
        screen_.ApplyHUDVisibility(mask, block_, immediate);
        steppedBack_ = true;
        return;
    }
    // Tests pushed_ rather than modal_, because a report set while a modal wave card is up clears
    // modal_ although the pause is still held.
    if (pushed_) {
        pushed_ = false;
        screen_.PopModalPause(false);
    }
    BlendOutAndHide(t, UIACTIONFLAG_HALFSINE);
    // Only a card that was shown gives the HUD back (the screen hides it
    // while it is still building the HUD).
    if (steppedBack_) {
        // Cleared before the call, so a second hide does not hand the HUD back twice.
        steppedBack_ = false;
        screen_.SetHUDVisible(true, block_, immediate);
    }
}
