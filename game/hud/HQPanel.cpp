/*
 * Lets the player buy, upgrade, sell and reorder squad units in a row of slots that ends with an
 * exit slot. A touch down selects a slot and arms a drag; the tap that follows either ends the
 * drag or runs the button it hit against the HQSquad. Refresh then rebuilds the slots from the
 * squad, at once after an upgrade and through Update a moment later after a purchase or sale. Slot
 * i stands for squad unit i throughout, so a drag swaps both together. Showing and hiding the
 * panel must stay paired, since they push and pop the owner's modal pause.
 */
#include "game/hud/HQPanel.h"

#include "game/hud/HealthBars.h"
#include "game/hud/MainScreen.h"

#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "Engine/loop/GameTimer.h"
#include "core/files/FileReader.h"
#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kBuildAtlas = "iPhone/UI/Build_Menu_01$cxy.dds";
constexpr const char* kFont = "aerial.ttf";
constexpr const char* kRoundEdge = "iPhone/UI/Round_Edge_01$cxy.dds";
constexpr const char* kBuySellUpgradeSound = "HQPanelBuySellUpgrade";
constexpr const char* kButtonSound = "MainScreenButtonPressed";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const Vector kDisabled(0.1f, 0.1f, 0.1f, 0.7f);
const Vector kDim(0.2f, 0.2f, 0.2f, 0.2f);
const Vector kFrame(0.4f, 0.4f, 0.4f, 0.6f);
const Vector kValueBar(1.0f, 1.0f, 0.0f, 1.0f);
const Vector kIncrement(1.0f, 0.0f, 0.0f, 1.0f);
const Vector kCurrentSupply(1.0f, 0.0f, 0.0f, 1.0f);
// The info panel's stats block: value texts end at x 200, bars start at 210.
constexpr float kStatsValueX = 200.0f;
constexpr float kStatsBarX = 210.0f;
constexpr float kBarHeight = 14.0f;
// Indexed by stats row, as is kBarY: a label and its bar belong together.
constexpr float kLabelY[2] = {41.0f, 62.0f};
constexpr float kBarY[2] = {48.0f, 69.0f};
const Vector kInfoDisabled(0.0f, 0.0f, 0.0f, 0.7f);
// Pixels of a 1280-wide screen per normalised screen unit of a drag.
constexpr float kDragScale = 1280.0f;
// How far past a neighbour's home a dragged slot swaps with it.
constexpr float kSwapReach = 49.6f;
// One past the last kind. Buttons and slots that stand for no unit kind carry it.
constexpr int kNoUnit = 8;
constexpr int kVip = 5;
constexpr int kDecoy = 4;
constexpr int kSupport = 2;
constexpr int kSupply = 6;
constexpr int kUnitKinds = 8;

// Tiles of the 4 x 4 build atlas.
struct Tile {
    float column, row;
};
// Indexed by unit kind, so the order must follow the kind numbers. Kind 4 shares the tile of kind
// 0.
constexpr Tile kUnitTiles[kUnitKinds] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 0}, {0, 3}, {2, 1}, {1, 1}};
constexpr Tile kEmptyTile{3, 0};
constexpr Tile kBuyTile{3, 1};
constexpr Tile kExitTile{3, 2};
constexpr Tile kUpgradeTile{0, 2};
// The same tile as kBuyTile; the sell button is told apart by its caption and the price in its
// band.
constexpr Tile kSellTile{3, 1};
constexpr Tile kSupplyTile{1, 3};

Time EngineNow()
{
    return gEngineTimer.GetTime();
}

Vector GameTapPosition(uint32_t tapId)
{
    return gGame.GetTapPosition(tapId);
}

// Read when CreatePanel runs and handed to the new panel, which keeps the plain pointer. The squad
// therefore has to outlive the panel.
HQSquad* gInstalledSquad = nullptr;
// The clock and the tap source are shared by all panels and can be replaced through
// HQPanel::SetSources.
HQPanel::ClockSource gClock = &EngineNow;
HQPanel::TapSource gTaps = &GameTapPosition;

HQPanelBase* CreatePanel(MainScreen& screen)
{
    return new HQPanel(screen, gInstalledSquad);
}

// The anchor is the picture's middle, so the positions set on these pictures are centres.
UIPicture* MakeTilePicture(float size, const Tile& tile)
{
    auto* picture = new UIPicture();
    picture->SetTexture(kBuildAtlas);
    picture->SetShader("iPhoneUI", "");
    picture->SetSize(size, size);
    picture->SetAnchor(size * 0.5f, size * 0.5f);
    picture->SetTextureTile(tile.column, tile.row, 4.0f, 4.0f);
    return picture;
}

// The alignment also decides what a later SetPosition means: the left end, the centre or the right
// end of the text.
UIText* MakeText(int size, float scale, const Vector& colour, int alignment, int vertical = TEXTALIGNMENT_CENTER)
{
    auto* text = new UIText(nullptr, kFont, size);
    text->SetScale(scale);
    text->SetLinearColor(colour);
    text->SetAlignment(alignment, vertical);
    return text;
}

// The width of a gain's text in the stats block: as the font measures it,
// and never less than a digit's advance of the block's text per character
// (nothing is measured without a font).
float IncrementTextWidth(const UIText& label, const char* text)
{
    // Example: "+180" has four characters and so counts as at least 40 units wide, even if the
    // font measures less or nothing.
    constexpr float kCharacterAdvance = 10.0f;
    return std::max(label.GetTextWidth(text) * label.GetRenderScale().x, kCharacterAdvance * float(std::strlen(text)));
}

// A solid bar of the stats block, drawn as soon as it is walked.
UIElement* MakeBar(const Vector& colour, float y)
{
    auto* bar = new UIElement();
    bar->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    bar->SetPosition(kStatsBarX, y);
    // A bar starts with no width; ShowStats gives it its length.
    bar->SetSize(0.0f, kBarHeight);
    bar->SetLinearColor(colour);
    return bar;
}

// "%u", or "%u$" for a price.
void SetNumberText(UIText* text, uint32_t value, bool price = false)
{
    char buffer[32];
    // Ten digits, the currency sign and the terminator need 12 characters, so any 32-bit value
    // fits.
    std::snprintf(buffer, sizeof(buffer), price ? "%u$" : "%u", value);
    text->SetText(buffer);
}

// A plain transparent element of the panel's tree.
UIElement* MakeGroup()
{
    auto* group = new UIElement();
    group->RaiseFlag(UIFLAG_TRANSPARENT);
    return group;
}

// A flash of the element to white and back to (1, 1, 1, 1), 0.1 s each.
void FlashWhite(UIElement* element)
{
    // The flash ends at plain white and not at the element's earlier colour, so an element tinted
    // otherwise has to be tinted again afterwards.
    element->ChangeLinearColor(0.1f, kWhite * 1.5f, UIACTIONFLAG_SINE);
    element->ChangeLinearColor(0.1f, kWhite, UIACTIONFLAG_SINE);
}

}  // namespace

// --- HQActionButton ------------------------------------------------------------------------------------------------

float HQActionButton::InfoWidth(int deviceClass)
{
    return deviceClass >= 2 && deviceClass <= 4 ? 420.0f : 430.0f;
}

// The index fixes the place in the stack above the slot and does not change; what the button does
// is decided later by one of the Setup calls, which may turn the same button from a purchase into
// an upgrade.
HQActionButton::HQActionButton(int buttonIndex, float infoWidth) : buttonIndex_(buttonIndex), infoWidth_(infoWidth)
{
    SetName("HQActionButton");
    InitFlags(UIFLAG_TRANSPARENT);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    SetSize(140.0f, 140.0f);
    SetAnchor(70.0f, 70.0f);
    icon_ = MakeTilePicture(120.0f, kEmptyTile);
    AddChild(icon_);
    caption_ = MakeText(25, 0.54f, kBlack, TEXTALIGNMENT_CENTER);
    caption_->SetPosition(0.0f, 24.0f);
    AddChild(caption_);
    // The sell tile's dark band carries the resale value, as the buy slot's
    // carries the money.
    band_ = MakeText(48, 0.6f, kWhite, TEXTALIGNMENT_CENTER);
    band_->Hide();
    AddChild(band_);

    // The info panel beside the button, centred on it.
    info_ = MakeGroup();
    info_->SetScale(kInfoScale);
    // Minus half of the scaled height centres the panel vertically on the button, whose origin is
    // its middle.
    info_->SetPosition(InfoX(side_), -kInfoHeight * kInfoScale * 0.5f);
    AddChild(info_);
    // Added first of the info panel's children, so the texts and bars that follow are drawn over
    // it.
    frame_ = new UIRoundedRect(true);
    frame_->SetCornerTexture(kRoundEdge);
    frame_->SetCornerRadius(7.0f);
    frame_->SetSize(infoWidth_, kInfoHeight);
    frame_->SetLinearColor(kFrame);
    info_->AddChild(frame_);
    name_ = MakeText(25, 1.2f, kWhite, TEXTALIGNMENT_LEFT, TEXTALIGNMENT_LEFT);
    name_->SetPosition(10.0f, 2.0f);
    info_->AddChild(name_);
    price_ = MakeText(25, 1.2f, kWhite, TEXTALIGNMENT_RIGHT, TEXTALIGNMENT_LEFT);
    price_->SetPosition(infoWidth_ - 10.0f, 2.0f);
    info_->AddChild(price_);
    // The stats rows have a group of their own so that a sell button can hide them all with one
    // call.
    stats_ = MakeGroup();
    info_->AddChild(stats_);
    for (int row = 0; row < 2; ++row) {
        StatsRow& r = rows_[row];
        const float labelY = kLabelY[row];
        const float barY = kBarY[row];
        r.label = MakeText(25, 0.7f, kWhite, TEXTALIGNMENT_LEFT, TEXTALIGNMENT_LEFT);
        r.label->SetPosition(10.0f, labelY - 3.0f);
        stats_->AddChild(r.label);
        r.value = MakeText(25, 0.7f, kWhite, TEXTALIGNMENT_RIGHT, TEXTALIGNMENT_LEFT);
        r.value->SetPosition(kStatsValueX, labelY - 3.0f);
        stats_->AddChild(r.value);
        // The bars draw as they are walked: the texts beside them stay on top.
        r.increment = MakeBar(kIncrement, barY);
        stats_->AddChild(r.increment);
        r.bar = MakeBar(kValueBar, barY);
        stats_->AddChild(r.bar);
        r.incrementText = MakeText(25, 0.7f, kIncrement, TEXTALIGNMENT_LEFT, TEXTALIGNMENT_LEFT);
        r.incrementText->SetPosition(kStatsBarX, labelY - 3.0f);
        stats_->AddChild(r.incrementText);
    }
    // The immediate flag matters here: without it a button whose flag is already false would
    // return early and stay visible.
    SetShown(false, true);
}

// An id of 0 stands for no element and must not match. Being hidden or disabled is not checked
// here, so callers test that themselves.
bool HQActionButton::Matches(uint32_t elementId) const
{
    return elementId != 0 && (elementId == GetId() || elementId == icon_->GetId());
}

// The x is in the button's space, while the width is in the info panel's own and has to be scaled.
// On the left side the panel's right edge ends at -56 times kInfoScale: with a width of 430 it
// starts at -486 times the scale.
float HQActionButton::InfoX(int side) const
{
    return side == SIDE_RIGHT ? 64.0f : (-60.0f - infoWidth_ + 4.0f) * kInfoScale;
}

void HQActionButton::SetInfoHeight(float height)
{
    if (height == infoHeight_)
        return;
    infoHeight_ = height;
    frame_->SetSize(infoWidth_, height);
    // Centring depends on the height, so the position has to follow each change of it.
    info_->SetPosition(InfoX(side_), -height * kInfoScale * 0.5f);
}

void HQActionButton::ShowUnitName(int unitKind, const HQSquad& squad)
{
    const char* name = squad.GetUnitName(unitKind);
    char key[96];
    // A unit without a name yields the bare prefix as key instead of passing null to the
    // formatter.
    std::snprintf(key, sizeof(key), "System/UnitNames/%s", name ? name : "");
    name_->SetLocalizedText(key);
}

// Setting up a button changes its contents but does not show it; that is left to SetShown when the
// slot is selected. The level is 0 and no preview is asked for, as a new unit has no upgrade to
// compare with.
void HQActionButton::SetupBuy(int unitKind, uint32_t price, bool enabled, const HQSquad& squad)
{
    kind_ = KIND_BUY;
    // Kept because HQPanel::OnTap buys the unit kind the button carries. The other button types
    // store kNoUnit here.
    unitKind_ = unitKind;
    band_->Hide();
    const Tile tile = unitKind >= 0 && unitKind < kUnitKinds ? kUnitTiles[unitKind] : kEmptyTile;
    icon_->SetTextureTile(tile.column, tile.row, 4.0f, 4.0f);
    caption_->Hide();
    ShowUnitName(unitKind, squad);
    SetNumberText(price_, price, true);
    SetInfoHeight(kInfoHeight);
    info_->Show();
    ShowStats(unitKind, 0, false, squad);
    blink_ = false;
    // Comes last in each Setup call, as it tints the icon, caption, panel and bars for the final
    // enabled state.
    SetEnabled(enabled);
}

// level is what the unit has now and next is the level on offer, which the caller limits to the
// highest one. At the top both are equal, and ShowStats then finds no gain to show.
void HQActionButton::SetupUpgrade(int unitKind, uint32_t level, uint32_t next, uint32_t price, bool enabled, bool blink,
                                  const HQSquad& squad)
{
    kind_ = KIND_UPGRADE;
    unitKind_ = kNoUnit;
    band_->Hide();
    icon_->SetTextureTile(kUpgradeTile.column, kUpgradeTile.row, 4.0f, 4.0f);
    caption_->SetLocalizedText("System/UI/SquadConfig/Upgrade");
    caption_->Show();
    name_->SetLocalizedText("System/UI/SquadConfig/UpgradeLevel");
    char level_text[16];
    std::snprintf(level_text, sizeof(level_text), " %u", next);
    // Appended to the localized words, so the level number follows them in each language.
    name_->AppendText(level_text);
    SetNumberText(price_, price, true);
    SetInfoHeight(kInfoHeight);
    info_->Show();
    ShowStats(unitKind, level, true, squad);
    blink_ = blink;
    SetEnabled(enabled);
}

// The price is written twice: in the band on the icon, readable at a glance, and in the info panel
// beside the unit's name.
void HQActionButton::SetupSell(int unitKind, uint32_t price, const HQSquad& squad)
{
    kind_ = KIND_SELL;
    unitKind_ = kNoUnit;
    icon_->SetTextureTile(kSellTile.column, kSellTile.row, 4.0f, 4.0f);
    caption_->SetLocalizedText("System/UI/SquadConfig/Sell");
    caption_->Show();
    SetNumberText(band_, price, true);
    band_->Show();
    ShowUnitName(unitKind, squad);
    SetNumberText(price_, price, true);
    // No stats below the name: the frame ends under the price.
    SetInfoHeight(kSellInfoHeight);
    info_->Show();
    // A button reused later for a purchase or an upgrade gets the block back from ShowStats, which
    // shows it again.
    stats_->Hide();
    blink_ = false;
    SetEnabled(true);
}

void HQActionButton::SetupSupply()
{
    kind_ = KIND_SUPPLY;
    unitKind_ = kNoUnit;
    band_->Hide();
    icon_->SetTextureTile(kSupplyTile.column, kSupplyTile.row, 4.0f, 4.0f);
    icon_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    caption_->SetLocalizedText("System/UI/SquadConfig/Ability");
    caption_->Show();
    // The abilities have buttons of their own, so this one has no info panel. The next buy,
    // upgrade or sell setup shows it again.
    info_->Hide();
    blink_ = false;
    SetEnabled(true);
}

// Fills both rows for the level and, with preview, adds the gain of the next level as a red bar
// and a "+n" text. Each element of a row is either set and shown or hidden, since the buttons are
// reused and would keep their former values.
void HQActionButton::ShowStats(int unitKind, uint32_t level, bool preview, const HQSquad& squad)
{
    const HQUnitStats now = squad.GetUnitStats(unitKind, level);
    // At the highest level there is no level + 1 to ask for, so next falls back to now and no row
    // gains.
    const bool more = preview && level < squad.GetUpgradeCount(unitKind);
    const HQUnitStats next = more ? squad.GetUnitStats(unitKind, level + 1) : now;
    // The first row: the shield of a SUPPORT unit, the armour of a SUPPLY
    // unit, the fire power of the others; the second row the armour.
    const char* firstLabel = "System/UI/SquadConfig/FirePower";
    // Fire power is shown tenfold: 12 appears as "120" with a bar of 60 units at the scale of 0.5.
    float first = now.firePower * 10.0f;
    float firstNext = next.firePower * 10.0f;
    float firstScale = 0.5f;
    if (unitKind == kSupport) {
        firstLabel = "System/UI/SquadConfig/Shield";
        first = now.shield;
        firstNext = next.shield;
        firstScale = 0.7f;
    } else if (unitKind == kSupply) {
        firstLabel = "System/UI/SquadConfig/Armour";
        first = now.hp;
        firstNext = next.hp;
    }
    // The first row also needs a value above 0 to show a gain, so a unit that has none of that
    // ability now shows no increment there. The armour row has no such condition.
    const struct {
        const char* label;
        float value, nextValue, scale;
        bool gains;
    } values[2] = {{firstLabel, first, firstNext, firstScale, first > 0.0f && first < firstNext},
                   {"System/UI/SquadConfig/Armour", now.hp, next.hp, 0.5f, now.hp < next.hp}};
    stats_->Show();
    for (int row = 0; row < 2; ++row) {
        StatsRow& r = rows_[row];
        // The first row already shows the armour of this kind, so the second would repeat it.
        if (row == 1 && unitKind == kSupply) {
            r.label->Hide();
            r.value->Hide();
            r.bar->Hide();
            r.increment->Hide();
            r.incrementText->Hide();
            continue;
        }
        const auto& v = values[row];
        r.label->SetLocalizedText(v.label);
        r.label->Show();
        // No number for a value of 0 (and none left from the button's last use).
        char text[32] = "";
        if (v.value != 0.0f)
            std::snprintf(text, sizeof(text), "%.0f", double(v.value));
        r.value->SetText(text);
        r.value->Show();
        // Bars end inside the panel.
        const float room = infoWidth_ - kStatsBarX - 10.0f;
        // With an info width of 430 the room is 210 units: a value of 300 at scale 0.5 draws 150,
        // one of 500 is cut from 250 to 210.
        r.bar->SetSize(std::min(v.value * v.scale, room), kBarHeight);
        r.bar->Show();
        if (!(more && v.gains)) {
            r.increment->Hide();
            r.incrementText->Hide();
            continue;
        }
        const float gain = v.nextValue - v.value;
        // The increment starts where the value bar ends. Going from 100 to 140 at scale 0.5, the
        // bar is 50 long and the increment sits at x 260, 20 wide.
        r.increment->SetPosition(v.value * v.scale + kStatsBarX, kBarY[row]);
        // Where the value alone overfills the room the remainder is negative; the outer max turns
        // it into a width of 0.
        r.increment->SetSize(std::max(0.0f, std::min(v.scale * gain, room - v.value * v.scale)), kBarHeight);
        r.increment->Show();
        std::snprintf(text, sizeof(text), "+%.0f", double(gain));
        r.incrementText->SetText(text);
        // Right of the bar's end, or (where the bar fills its room) ending
        // inside the room: a long gain ("+180") never leaves the panel.
        const float width = IncrementTextWidth(*r.incrementText, text);
        // For the same gain of 40 the text wants x = 140 * 0.5 + 6 = 76, well inside the room, and
        // lands at 286 once the bar start is added.
        const float x = std::min((v.value + gain) * v.scale + 6.0f, room - width);
        r.incrementText->SetPosition(std::max(0.0f, x) + kStatsBarX, kLabelY[row] - 3.0f);
        r.incrementText->Show();
    }
}

void HQActionButton::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    // A flash still pending (its button hidden before it ran) would end white over a disabled icon.
    icon_->RemoveAllActions();
    // A disabled button keeps its place and its texts but turns dark. HQPanel::OnTap checks the
    // flag, so the tint and the behaviour go together.
    icon_->SetLinearColor(enabled ? kWhite : kDisabled);
    caption_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, enabled ? 1.0f : 0.3f));
    info_->SetLinearColor(enabled ? kWhite : kInfoDisabled);
    // The frame's own grey, half as opaque on a disabled button.
    frame_->SetLinearColor(Vector(kFrame.x, kFrame.y, kFrame.z, kFrame.w * (enabled ? 1.0f : 0.5f)));
    for (StatsRow& r : rows_)
        r.bar->SetLinearColor(Vector(kValueBar.x, kValueBar.y, kValueBar.z, enabled ? 1.0f : 0.5f));
}

// Moves the info panel to the other side of the button. Unless immediate, it fades out in place,
// jumps while transparent and fades in again; the three steps are queued in action group 2, so
// they run in order and leave the other groups alone.
void HQActionButton::SetSide(int side, bool immediate, bool force)
{
    if (side == side_ && !force)
        return;
    side_ = side;
    const float x = InfoX(side);
    const float y = -infoHeight_ * kInfoScale * 0.5f;
    // An earlier change of side may still be running; its last steps would otherwise carry the
    // panel to the wrong place.
    info_->RemoveAllActions(2);
    if (immediate) {
        info_->SetPosition(x, y);
        return;
    }
    const Vector shown = enabled_ ? kWhite : kInfoDisabled;
    info_->ChangeLinearColor(0.2f, Vector(shown.x, shown.y, shown.z, 0.0f),
                             UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE, 2);
    // A duration of 0 makes this a jump, unseen because the fade before it has ended at an alpha
    // of 0.
    info_->Move2(0.0f, x, y, 0, 2);
    info_->ChangeLinearColor(0.2f, shown, UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_HALFSINE, 2);
}

// Slides the button out of its slot or back into it. A button under forced hiding refuses to be
// shown but can still be hidden, so HQSlot::Select may call this for all its buttons and only
// those in use appear.
void HQActionButton::SetShown(bool shown, bool immediate)
{
    if (shown && forcedHidden_)
        return;
    // An immediate call goes on even when the flag already matches, to cut short a slide and set
    // the final position.
    if (shown == shown_ && !immediate)
        return;
    shown_ = shown;
    // Buttons stack upwards in steps of 124: index 0 rests at -124, index 1 at -248, index 2 at
    // -372.
    const float homeY = -124.0f * float(buttonIndex_ + 1);
    RemoveAllActions();
    // A fade-out leaves the button transparent: every show brings it back opaque.
    if (immediate) {
        // A hidden button waits at the slot's centre, from where the next show slides it out.
        SetPosition(0.0f, shown ? homeY : 0.0f);
        if (shown) {
            SetLinearColor(kWhite);
            Show();
        } else {
            Hide();
        }
        return;
    }
    if (shown) {
        // Without DONOTWAIT the move would start only after the fade; this way both take the same
        // 0.2 s.
        ShowAndBlendIn(0.2f, UIACTIONFLAG_DONOTWAIT);
        Move2(0.2f, 0.0f, homeY, UIACTIONFLAG_HALFSINESLOW);
    } else {
        Move2(0.2f, 0.0f, 0.0f, UIACTIONFLAG_HALFSINESLOW | UIACTIONFLAG_DONOTWAIT);
        BlendOutAndHide(0.2f);
    }
}

void HQActionButton::Flash()
{
    // Repeated taps restart the flash instead of queuing one behind the other.
    icon_->RemoveAllActions();
    FlashWhite(icon_);
}

void HQActionButton::SetBlink(bool blink)
{
    blink_ = blink;
    // Turning it on only sets the flag, and UpdateBlink starts the pulses. Turning it off has to
    // stop a pulse under way and restore the colours, or the icon could stay half dimmed.
    if (blink)
        return;
    icon_->RemoveAllActions();
    caption_->RemoveAllActions();
    icon_->SetLinearColor(enabled_ ? kWhite : kDisabled);
    caption_->SetLinearColor(kBlack);
}

void HQActionButton::UpdateBlink(Time now)
{
    if (!blink_ || !shown_ || now < nextPulse_)
        return;
    // One pulse takes 0.4 s down and 0.4 s up, exactly this interval, so the pulses follow each
    // other without a gap or a growing queue.
    nextPulse_ = now + Time::FromSeconds(0.8f);
    icon_->ChangeLinearColor(0.4f, kDim, UIACTIONFLAG_HALFSINE);
    icon_->ChangeLinearColor(0.4f, kWhite, UIACTIONFLAG_HALFSINE);
    caption_->ChangeLinearColor(0.4f, kDim, UIACTIONFLAG_HALFSINE);
    caption_->ChangeLinearColor(0.4f, kBlack, UIACTIONFLAG_HALFSINE);
}

// --- HQSlot
// --------------------------------------------------------------------------------------------------------------

float HQSlot::SupplyX(int side, int position)
{
    // On the right the row starts at 112 and goes on at 214 and 316; on the left it starts at -522
    // and also runs rightwards, towards the slot.
    return (side == HQActionButton::SIDE_RIGHT ? 112.0f : -522.0f) + 102.0f * float(position);
}

Vector HQSlot::HomeOf(int index)
{
    // Slots are 124 apart: index 0 has its home at x -370, index 3 at 2, index 4 at 126.
    return Vector((float(index) + 0.5f) * 124.0f - 432.0f, -60.0f, 0.0f, 1.0f);
}

// Builds all the parts a slot can ever need; the Show calls later only fill, show and hide them.
// The buttons are added before the picture, so they slide out from behind it.
HQSlot::HQSlot(int index, float infoWidth) : home_(HomeOf(index))
{
    SetName("HQSlot");
    InitFlags(UIFLAG_TRANSPARENT);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE | UIFLAG_PERSISTENTTAP);
    SetSize(140.0f, 170.0f);
    SetAnchor(70.0f, 70.0f);
    SetPosition(home_);
    for (int i = 0; i < kButtons; ++i) {
        buttons_[i] = new HQActionButton(i, infoWidth);
        AddChild(buttons_[i]);
    }
    for (int i = 0; i < HQSupplyButton::kPositions; ++i) {
        supply_[i] = new HQSupplyButton(i);
        AddChild(supply_[i]);
    }
    picture_ = MakeTilePicture(120.0f, kEmptyTile);
    AddChild(picture_);
    caption_ = MakeText(25, 0.588f, kBlack, TEXTALIGNMENT_CENTER);
    caption_->SetPosition(0.0f, 42.0f);
    AddChild(caption_);
    number_ = MakeText(25, 0.8f, kBlack, TEXTALIGNMENT_RIGHT);
    number_->SetPosition(42.0f, -45.0f);
    AddChild(number_);
    for (int i = 0; i < 3; ++i) {
        pips_[i] = MakeTilePicture(16.0f, Tile{0, 1});
        // Replaces the 4 by 4 tile set by the helper: the pip is cut from a finer 8 by 8 grid of
        // the same atlas.
        pips_[i]->SetTextureTile(4.0f, 4.0f, 8.0f, 8.0f);
        pips_[i]->SetLinearColor(Vector(1.0f, 1.0f, 0.0f, 1.0f));
        pips_[i]->SetPosition(-44.0f + 33.0f * float(i), 60.0f);
        AddChild(pips_[i]);
    }
    health_ = new HealthBar(96.0f, 24.0f, -1.1f, false);
    health_->SetPosition(0.0f, 86.0f);
    AddChild(health_);
    money_ = MakeText(48, 0.7f, kWhite, TEXTALIGNMENT_CENTER);
    AddChild(money_);
    SetNumber(index);
    // Comes last because Clear touches the children created above.
    Clear();
}

// The common starting point of ShowUnit, ShowBuy and MakeExit: whatever one look switched on is
// switched off here, so that a slot can change its type freely. Upgrade blinking and the blocked
// flags survive, as they belong to the panel's settings and not to the contents.
void HQSlot::Clear()
{
    pulse = false;
    type_ = TYPE_EMPTY;
    unitKind_ = kNoUnit;
    canBeSold_ = false;
    picture_->SetTextureTile(kEmptyTile.column, kEmptyTile.row, 4.0f, 4.0f);
    // Takes back the flag that MakeExit raises.
    picture_->ClearFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    health_->Hide();
    money_->Hide();
    caption_->Hide();
    number_->Hide();
    for (UIPicture* pip : pips_)
        pip->Hide();
    actionCount_ = 0;
    for (HQActionButton* button : buttons_) {
        // Buttons stay barred from showing until FinishButtons releases those that were set up.
        button->SetForcedHidden(true);
        button->SetShown(false, true);
    }
    for (HQSupplyButton* button : supply_)
        button->SetShown(false, 0.0f, 0.0f, true, nullptr);
}

// Releases the first actionCount_ buttons and keeps the rest hidden. Has to run after the last
// Setup call; it shows nothing itself, which is left to Select.
void HQSlot::FinishButtons()
{
    for (int i = 0; i < kButtons; ++i) {
        buttons_[i]->SetForcedHidden(i >= actionCount_);
        if (i >= actionCount_)
            buttons_[i]->SetShown(false, true);
    }
}

// Reads sellBlocked and upgradeBlocked, so these must be set beforehand. Buttons are handed out
// from the bottom without gaps: upgrade, then sell, then supply, each only if it applies. The
// index is the unit's place in the squad and is also what the resale value is asked for.
void HQSlot::ShowUnit(const HQUnitView& unit, int index, const HQSquad& squad)
{
    Clear();
    type_ = TYPE_UNIT;
    unitKind_ = unit.kind;
    canBeSold_ = unit.canBeSold;
    unitIndex_ = index;
    const Tile tile = unit.kind >= 0 && unit.kind < kUnitKinds ? kUnitTiles[unit.kind] : kEmptyTile;
    picture_->SetTextureTile(tile.column, tile.row, 4.0f, 4.0f);
    if (!upgradeBlocked) {
        const uint32_t count = squad.GetUpgradeCount(unit.kind);
        // With 3 upgrades, a unit of level 1 is offered 2. One of level 3 stays at 3, and its
        // button is shown disabled because the level is no longer below the count.
        const uint32_t next = std::min(unit.level + 1, count);
        const uint32_t price = squad.GetUpgradeCost(unit.kind, next);
        buttons_[actionCount_++]->SetupUpgrade(unit.kind, unit.level, next, price,
                                               unit.level < count && squad.GetResources() >= price, upgradeBlink,
                                               squad);
    }
    if (unit.canBeSold && !sellBlocked)
        buttons_[actionCount_++]->SetupSell(unit.kind, squad.GetResaleValue(index), squad);
    if (unit.kind == kSupply)
        buttons_[actionCount_++]->SetupSupply();
    FinishButtons();
    health_->SetValues(unit.hp, unit.shield, 0, 0);
    health_->Show();
    // One pip lights up per level; levels above 3 look like 3.
    for (uint32_t i = 0; i < 3; ++i) {
        if (i < unit.level)
            pips_[i]->Show();
        else
            pips_[i]->Hide();
    }
    number_->Show();
    if (unit.kind == kSupply)
        RefreshSupply(squad, index);
}

void HQSlot::ShowBuy(const HQSquad& squad)
{
    Clear();
    type_ = TYPE_BUY;
    picture_->SetTextureTile(kBuyTile.column, kBuyTile.row, 4.0f, 4.0f);
    // Offers the buyable kinds in the order of their numbers until the buttons run out; a kind
    // offered beyond that is left out. Decoys and the VIP are not for sale.
    for (int kind = 0; kind < kUnitKinds && actionCount_ < kButtons; ++kind) {
        if (kind == kDecoy || kind == kVip || !squad.IsOffered(kind))
            continue;
        const uint32_t price = squad.GetUnitCost(kind);
        // A unit that costs more than the money left is still listed, but disabled.
        buttons_[actionCount_++]->SetupBuy(kind, price, squad.GetResources() >= price, squad);
    }
    caption_->SetLocalizedText("System/UI/SquadConfig/Buy");
    caption_->Show();
    FinishButtons();
}

void HQSlot::MakeExit(bool showMoney, uint32_t money)
{
    Clear();
    type_ = TYPE_EXIT;
    picture_->SetTextureTile(kExitTile.column, kExitTile.row, 4.0f, 4.0f);
    picture_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    caption_->SetLocalizedText("System/UI/SquadConfig/Exit");
    caption_->Show();
    // The money stands either here or on the buy slot; the panel asks for it here when there is no
    // buy slot.
    SetMoney(showMoney, money);
}

void HQSlot::SetMoney(bool shown, uint32_t money)
{
    if (!shown) {
        money_->Hide();
        return;
    }
    SetNumberText(money_, money);
    money_->Show();
}

// Besides the tint, this decides whether the slot reacts: OnTouchDown ignores a disabled slot, and
// a disabled exit does not close the panel.
void HQSlot::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    picture_->SetLinearColor(enabled ? kWhite : kDisabled);
    caption_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, enabled ? 1.0f : 0.3f));
}

void HQSlot::SetNumber(int index)
{
    // Shown to the player counting from 1.
    SetNumberText(number_, uint32_t(index + 1));
}

void HQSlot::SetActionsSide(int side, bool immediate, bool force)
{
    const bool moved = side != side_;
    side_ = side;
    for (HQActionButton* button : buttons_)
        button->SetSide(side, immediate, force);
    // A row on show moves with the panels.
    if (moved || force)
        for (HQSupplyButton* button : supply_)
            if (button->IsShownFlag())
                button->SetPosition(SupplyX(side, button->GetIndex()), supplyRowY_);
}

// For each ability, counts the supply units in the squad that carry it, this one included, and
// passes the count on with the charges at this unit's level. Has to be repeated after a unit
// changes its ability, since the counts of two buttons change then.
void HQSlot::RefreshSupply(const HQSquad& squad, int index)
{
    const HQUnitView unit = squad.GetUnit(index);
    for (HQSupplyButton* button : supply_) {
        int carriers = 0;
        for (int i = 0; i < squad.GetUnitCount(); ++i) {
            const HQUnitView other = squad.GetUnit(i);
            carriers += other.kind == kSupply && other.abilityKind == button->GetAbilityKind() ? 1 : 0;
        }
        button->Refresh(unit, carriers, squad.GetSupplyCharges(button->GetIndex(), unit.level));
    }
}

// The row's height depends on the sell button. With upgrade, sell and supply buttons the supply
// one is third, at -372; without the sell button it is second, at -248. The ability the unit
// carries is tinted red.
void HQSlot::ShowSupplyAbilities(const HQSquad& squad, int index)
{
    const HQUnitView unit = squad.GetUnit(index);
    // The row sits above the last action button.
    supplyRowY_ = canBeSold_ && !sellBlocked ? -372.0f : -248.0f;
    for (HQSupplyButton* button : supply_) {
        button->SetShown(true, SupplyX(side_, button->GetIndex()), supplyRowY_, false, nullptr);
        button->TintIcon(button->GetAbilityKind() == unit.abilityKind ? kCurrentSupply : kWhite);
    }
    RefreshSupply(squad, index);
}

void HQSlot::Select(bool immediate, bool reloadIcons, const HQSquad* squad)
{
    // Only group 1, which carries the slot's scaling, is stopped; actions in the other groups go
    // on.
    RemoveAllActions(1);
    if (immediate)
        SetScale(1.2f);
    else
        Scale(0.2f, 1.2f, UIACTIONFLAG_HALFSINESLOW, 1);
    // Called for all buttons: those held back by FinishButtons refuse to show.
    for (HQActionButton* button : buttons_) {
        if (reloadIcons)
            button->GetIcon()->SetTexture(kBuildAtlas);
        button->SetShown(true, immediate);
    }
    // The index is checked because the squad may have become smaller since the slot was filled.
    if (type_ == TYPE_UNIT && unitKind_ == kSupply && squad && unitIndex_ < squad->GetUnitCount())
        ShowSupplyAbilities(*squad, unitIndex_);
}

// Undoes Select: the slot shrinks and its buttons slide back. Its contents stay, so it can be
// selected again without a refresh.
void HQSlot::Deselect(bool immediate, MainScreen* screen)
{
    RemoveAllActions(1);
    if (immediate)
        SetScale(1.0f);
    else
        Scale(0.2f, 1.0f, UIACTIONFLAG_INVHALFSINE, 1);
    for (HQActionButton* button : buttons_)
        button->SetShown(false, immediate);
    for (HQSupplyButton* button : supply_)
        if (button->IsShownFlag())
            button->SetShown(false, 0.0f, 0.0f, immediate, screen);
}

void HQSlot::Flash()
{
    picture_->RemoveAllActions();
    FlashWhite(picture_);
}

void HQSlot::UpdateBlinks(Time now)
{
    // Runs before the early return below, so the buttons blink whether or not the slot itself
    // pulses.
    for (HQActionButton* button : buttons_)
        button->UpdateBlink(now);
    if (!pulse || now < nextPulse_)
        return;
    nextPulse_ = now + Time::FromSeconds(0.8f);
    picture_->ChangeLinearColor(0.4f, kDim, UIACTIONFLAG_SINE);
    picture_->ChangeLinearColor(0.4f, kWhite, UIACTIONFLAG_SINE);
    caption_->ChangeLinearColor(0.4f, kDim, UIACTIONFLAG_SINE);
    caption_->ChangeLinearColor(0.4f, kBlack, UIACTIONFLAG_SINE);
}

// Enough after a reorder: the slot object moved along with its unit, so picture, pips and buttons
// still fit and only the index and the health are renewed.
void HQSlot::SetUnitIndex(int index, const HQSquad& squad)
{
    unitIndex_ = index;
    const HQUnitView unit = squad.GetUnit(index);
    health_->SetValues(unit.hp, unit.shield, 0, 0);
}

void HQSlot::SetUpgradeBlink(bool blink)
{
    // Remembered in the slot as well, because the next ShowUnit passes it to the upgrade button it
    // sets up.
    upgradeBlink = blink;
    for (HQActionButton* button : buttons_)
        if (button->GetKind() == HQActionButton::KIND_UPGRADE)
            button->SetBlink(blink);
}

HQActionButton* HQSlot::FindButton(uint32_t elementId) const
{
    for (HQActionButton* button : buttons_)
        if (button->Matches(elementId))
            return button;
    return nullptr;
}

HQSupplyButton* HQSlot::FindSupplyButton(uint32_t elementId) const
{
    for (HQSupplyButton* button : supply_)
        if (button->Matches(elementId))
            return button;
    return nullptr;
}

bool HQSlot::Matches(uint32_t elementId) const
{
    return elementId != 0 && (elementId == GetId() || elementId == picture_->GetId());
}

// --- HQPanel
// ---------------------------------------------------------------------------------------------------------------

void HQPanel::Install(HQSquad* squad)
{
    // Set before the creator is registered, so a panel made from then on finds its squad. A null
    // squad also removes the creator.
    gInstalledSquad = squad;
    MainScreen::SetHQPanelCreator(squad ? &CreatePanel : nullptr);
}

// A null source brings the default back, so calling this with two nulls undoes a replacement.
void HQPanel::SetSources(ClockSource clock, TapSource taps)
{
    gClock = clock ? clock : &EngineNow;
    gTaps = taps ? taps : &GameTapPosition;
}

HQPanel::HQPanel(MainScreen& owner, HQSquad* squad) : owner_(owner), squad_(squad)
{
    SetName("HQPanel");
    // What other widgets left in the quad batches (the modal pane's dim) is drawn
    // first: the panel's pictures and texts draw at once and must come out on top.
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTSBEFORE | UIFLAG_DRAWPENDINGUIELEMENTS);
    SetPosition(470.0f, 1180.0f);
    UIElement* root = MakeGroup();
    AddChild(root);
    container_ = MakeGroup();
    // Folded away at -90 degrees, the angle a close leaves behind; opening turns it to -30.
    container_->SetRotation(-90.0f, 0.0f, 0.0f);
    root->AddChild(container_);
    slotContainer_ = MakeGroup();
    slotContainer_->SetPosition(0.0f, -602.0f);
    container_->AddChild(slotContainer_);
    const GameDelegate* delegate = gGame.GetDelegate();
    const float infoWidth = HQActionButton::InfoWidth(delegate ? delegate->GetDeviceClass() : 0);
    for (int i = 0; i < kSlots; ++i) {
        slots_[i] = new HQSlot(i, infoWidth);
        // Forced, because a slot may start with that side already recorded but its panels not yet
        // placed for it.
        slots_[i]->SetActionsSide(SideOf(i), true, true);
        slots_[i]->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
        slotContainer_->AddChild(slots_[i]);
    }
    // The owner's first hide balances this pause.
    owner_.PushModalPause(false, false);
    shownFlag_ = true;
}

// Opening refreshes the slots, selects the first and pushes the pause; closing ends a drag, drops
// the selection and pops the pause. The squad is told of both: BeginArrival on opening,
// CommitArrival on closing.
void HQPanel::ApplyVisibility(bool visible, bool immediate)
{
    const float t = immediate ? 0.0f : 0.3f;
    RemoveAllActions();
    container_->RemoveAllActions();
    if (visible) {
        shownFlag_ = true;
        // refreshState_ is 0 while closed, 1 while open and 2 while a refresh waits for its time.
        // Going to 0 on closing also cancels a waiting refresh.
        refreshState_ = 1;
        // Has to come before the selection, which shows the buttons set up here.
        Refresh();
        if (selectedSlot_ != 0)
            SelectSlot(0, false, false);
        // At once, and opaque again after the last close's fade.
        ShowAndBlendIn(0.0f);
        container_->Rotate3(t, -30.0f, 0.0f, 0.0f, UIACTIONFLAG_HALFSINESLOW);
        owner_.PushModalPause(false, false);
        if (squad_)
            squad_->BeginArrival();
        return;
    }
    // A second hide must stop here, or it would pop a pause it did not push and commit the arrival
    // twice.
    if (!shownFlag_)
        return;
    shownFlag_ = false;
    reordering_ = false;
    EndDrag();
    refreshState_ = 0;
    // The slot is deselected while the index still names it; the index is cleared afterwards.
    if (selectedSlot_ >= 0)
        slots_[selectedSlot_]->Deselect(immediate, &owner_);
    selectedSlot_ = -1;
    owner_.PopModalPause(false);
    container_->Rotate3(t, -90.0f, 0.0f, 0.0f, UIACTIONFLAG_INVHALFSINE);
    if (immediate) {
        Hide();
    } else {
        // The turn runs on the container and the hiding on the panel, each with its own queue, so
        // the panel has to wait out the turn before it vanishes.
        Wait(t);
        BlendOutAndHide(0.0f);
    }
    if (squad_)
        squad_->CommitArrival();
    // A locked exit lasts for one opening at most: closing unlocks it for the next.
    if (!exitAllowed_) {
        exitAllowed_ = true;
        slots_[kExitSlot]->Show();
    }
}

// Lays out the row from the squad: units first, then one buy slot if there is room, then empty
// slots up to the exit. Three units give slots 0 to 2, the buy slot at 3 and empty ones after it.
// It hides all action buttons and leaves selectedSlot_ alone, so the caller selects again where
// needed.
void HQPanel::Refresh()
{
    const int count = squad_ ? std::min(squad_->GetUnitCount(), 6) : 0;
    const uint32_t money = squad_ ? squad_->GetResources() : 0;
    for (int i = 0; i < count; ++i) {
        // Handed over before ShowUnit, which leaves out the blocked buttons.
        slots_[i]->sellBlocked = sellBlocked_;
        slots_[i]->upgradeBlocked = upgradeBlocked_;
        slots_[i]->ShowUnit(squad_->GetUnit(i), i, *squad_);
        slots_[i]->SetEnabled(true);
    }
    int next = count;
    // A squad of six leaves no place to buy into, so the slot is dropped.
    const bool buySlot = squad_ && !buyBlocked_ && count < 6;
    if (buySlot) {
        slots_[count]->ShowBuy(*squad_);
        slots_[count]->SetMoney(true, money);
        slots_[count]->SetEnabled(true);
        next = count + 1;
    }
    for (int i = next; i < kExitSlot; ++i) {
        slots_[i]->Clear();
        slots_[i]->SetEnabled(false);
    }
    HQSlot* exit = slots_[kExitSlot];
    exit->MakeExit(!buySlot, money);
    // A VIP alone is not enough to leave with, and neither is an empty squad. The squad pointer
    // needs no test, since count is 0 without one.
    const bool loneVip = count == 1 && squad_->GetUnit(0).kind == kVip;
    exit->SetEnabled(count > 0 && !loneVip);
    for (int i = 0; i < kSlots; ++i) {
        slots_[i]->SetNumber(i);
        slots_[i]->SetActionsSide(SideOf(i), true, true);
    }
}

int HQPanel::SideOf(int index)
{
    // The info panels open towards the middle of the row: slots 0 to 3 to the right, the rest to
    // the left.
    return index <= 3 ? HQActionButton::SIDE_RIGHT : HQActionButton::SIDE_LEFT;
}

// An index of -1 only clears the selection. Choosing the current slot again skips the deselection
// but still runs Select, which brings back buttons that a refresh has hidden.
void HQPanel::SelectSlot(int index, bool immediate, bool reloadIcons)
{
    if (selectedSlot_ >= 0 && selectedSlot_ != index)
        slots_[selectedSlot_]->Deselect(immediate, &owner_);
    selectedSlot_ = index;
    if (index < 0)
        return;
    // The selected slot draws on top.
    slotContainer_->AddChild(slots_[index]);
    slots_[index]->Select(immediate, reloadIcons, squad_);
}

// Selection happens on touch down, so that the same touch can go on as a drag. Only unit slots arm
// one; the buy slot is just selected, and the exit waits for the tap.
void HQPanel::OnTouchDown(uint32_t elementId, uint32_t tapId)
{
    // While one finger holds a slot, touches by others are ignored.
    if (dragState_ != 0)
        return;
    for (int i = 0; i < kSlots; ++i) {
        HQSlot* slot = slots_[i];
        if (!slot->Matches(elementId) || !slot->IsEnabled())
            continue;
        if (slot->GetType() != HQSlot::TYPE_UNIT && slot->GetType() != HQSlot::TYPE_BUY)
            return;
        if (slot->GetType() == HQSlot::TYPE_UNIT) {
            // State 1 means held but not yet moved far enough; UpdateDrag turns it into 2. The
            // starting points are kept because the slot follows the distance from them.
            dragState_ = 1;
            dragTap_ = tapId;
            dragStartTap_ = gTaps(tapId);
            dragStartSlot_ = slot->GetHome();
            dragIndex_ = i;
        }
        if (selectedSlot_ != i) {
            slot->Flash();
            PlayHUDSound(kButtonSound);
            SelectSlot(i, false, refreshState_ == 2);
        }
        return;
    }
}

// Sends the held slot to its home, which after swaps is its new place, and clears the drag. The
// result tells a real drag from a mere touch, so that OnTap can swallow the release of a drag.
bool HQPanel::EndDrag()
{
    if (dragState_ == 0)
        return false;
    const bool real = dragState_ == 2;
    reordering_ = false;
    if (dragIndex_ >= 0) {
        HQSlot* slot = slots_[dragIndex_];
        slot->RemoveAllActions(1);
        slot->Move(0.2f, slot->GetHome(), UIACTIONFLAG_SINE, 1);
    }
    dragState_ = 0;
    dragIndex_ = -1;
    dragTap_ = 0;
    return real;
}

// Tries the targets in order: the end of a drag, the area outside (-1), the slots themselves, then
// the supply and action buttons of each slot. The first match ends the search.
void HQPanel::OnTap(int64_t elementId)
{
    if (EndDrag())
        return;
    const int count = squad_ ? squad_->GetUnitCount() : 0;
    if (elementId == -1) {
        if (count > 0) {
            owner_.CloseHQPanel();
            PlayHUDSound(kButtonSound);
        }
        return;
    }
    // Other negative ids become 0, which matches nothing.
    const uint32_t element = elementId > 0 ? uint32_t(elementId) : 0;
    for (int i = 0; i < kSlots; ++i) {
        HQSlot* slot = slots_[i];
        if (!slot->Matches(element))
            continue;
        if (slot->GetType() == HQSlot::TYPE_EXIT && slot->IsEnabled() && count > 0) {
            slot->Flash();
            owner_.CloseHQPanel();
            PlayHUDSound(kButtonSound);
        }
        // A tap on any other slot needs no more work, since the touch down has already selected
        // it.
        return;
    }
    for (int j = 0; j < kSlots; ++j) {
        if (HQSupplyButton* supply = slots_[j]->FindSupplyButton(element)) {
            OnSupplyTap(j, *supply);
            return;
        }
        HQActionButton* button = slots_[j]->FindButton(element);
        // The id alone is not enough: hidden and disabled buttons keep theirs.
        if (!button || !button->IsEnabled() || !button->IsShownFlag())
            continue;
        button->Flash();
        switch (button->GetKind()) {
        case HQActionButton::KIND_UPGRADE:
            if (squad_)
                squad_->UpgradeUnit(j);
            PlayHUDSound(kBuySellUpgradeSound);
            // An upgrade leaves the units in their places, so the slots are rebuilt at once.
            Refresh();
            if (selectedSlot_ >= 0) {
                // The refresh has hidden the slot's buttons. Selecting the slot again without
                // animation makes them seem never to have left.
                const int selected = selectedSlot_;
                selectedSlot_ = -1;
                SelectSlot(selected, true, refreshState_ == 2);
            }
            return;
        // The slot's number is the unit's index in the squad. The units behind it move up, which
        // the waiting refresh shows.
        case HQActionButton::KIND_SELL:
            if (squad_)
                squad_->SellUnit(j);
            DeferRefresh();
            return;
        case HQActionButton::KIND_BUY:
            if (squad_)
                squad_->BuyUnit(button->GetUnitKind());
            DeferRefresh();
            return;
        default: return;
        }
    }
}

void HQPanel::OnSupplyTap(int index, HQSupplyButton& button)
{
    HQSlot* slot = slots_[index];
    if (!squad_ || !button.IsShownFlag() || slot->GetType() != HQSlot::TYPE_UNIT || index >= squad_->GetUnitCount())
        return;
    const HQUnitView unit = squad_->GetUnit(index);
    // Choosing the ability already carried does nothing, and a button whose OnTap answers false
    // leaves the red mark where it was.
    if (button.GetAbilityKind() == unit.abilityKind || !button.OnTap(owner_, squad_, index, unit))
        return;
    // The mark moves from the ability carried before to this one.
    for (int i = 0; i < HQSupplyButton::kPositions; ++i) {
        HQSupplyButton* other = slot->GetSupplyButton(i);
        other->GetIcon()->RemoveAllActions();
        other->TintIcon(other == &button ? Vector(1.0f, 0.0f, 0.0f, 1.0f) : Vector(1.0f, 1.0f, 1.0f, 1.0f));
    }
    // Reads the unit afresh, as the copy above still holds the former ability.
    slot->RefreshSupply(*squad_, index);
}

// Keeps the old contents for kRefreshDelay while the buttons slide back, then lets Update rebuild
// the row. Calling it again before that moves the time further out.
void HQPanel::DeferRefresh()
{
    PlayHUDSound(kBuySellUpgradeSound);
    refreshTime_ = gClock() + Time::FromSeconds(kRefreshDelay);
    refreshState_ = 2;
    if (selectedSlot_ >= 0)
        slots_[selectedSlot_]->Deselect(false, &owner_);
    selectedSlot_ = -1;
}

void HQPanel::Update()
{
    const Time now = gClock();
    for (HQSlot* slot : slots_)
        slot->UpdateBlinks(now);
    if (dragState_ != 0)
        UpdateDrag();
    // After the wait the buy slot is selected, ready for the next purchase. With a full squad or
    // buying blocked there is none, and nothing is selected here.
    if (refreshState_ == 2 && now > refreshTime_) {
        Refresh();
        for (int i = 0; i < kSlots; ++i)
            if (slots_[i]->GetType() == HQSlot::TYPE_BUY) {
                if (selectedSlot_ != i)
                    SelectSlot(i, false, true);
                break;
            }
        // Set after the selection, once the waiting refresh has been dealt with.
        refreshState_ = 1;
    }
}

void HQPanel::UpdateDrag()
{
    const Vector tap = gTaps(dragTap_);
    if (dragState_ == 1) {
        const float dx = tap.x - dragStartTap_.x;
        const float dy = tap.y - dragStartTap_.y;
        // Compared in normalised screen units, so a small tremble of the finger still counts as a
        // tap.
        if (std::sqrt(dx * dx + dy * dy) > kDragStart)
            dragState_ = 2;
        else
            return;
    }
    int index = dragIndex_;
    // Measured from the starting points and not step by step, so swaps on the way do not disturb
    // it. A finger moved by 0.1 shifts the slot by 128.
    const float x = dragStartSlot_.x + (tap.x - dragStartTap_.x) * kDragScale;
    HQSlot* dragged = slots_[index];
    dragged->SetPosition(x, dragged->GetHome().y);
    if (!squad_)
        return;
    // Loops because a fast finger can pass several slots in one update. Slot 1 (home -246) swaps
    // with slot 2 (home -122) once x exceeds -171.6, and swaps back only below -196.4; the gap
    // between keeps a resting finger from swapping to and fro. SwapUnits stands last, so the squad
    // changes only when the position calls for it, and its refusal ends the loop.
    while (index > 0 && slots_[index - 1]->GetType() == HQSlot::TYPE_UNIT &&
           x < slots_[index - 1]->GetHome().x + kSwapReach && squad_->SwapUnits(index - 1, index)) {
        OnSlotsSwapped(index - 1, index);
        --index;
    }
    // The first test also keeps index + 1 inside the array; the exit slot ends the loop by its
    // type.
    while (index < kExitSlot && slots_[index + 1]->GetType() == HQSlot::TYPE_UNIT &&
           x > slots_[index + 1]->GetHome().x - kSwapReach && squad_->SwapUnits(index, index + 1)) {
        OnSlotsSwapped(index, index + 1);
        ++index;
    }
    dragIndex_ = index;
    // The selection follows the dragged slot, which was already selected on touch down and needs
    // no new Select.
    selectedSlot_ = index;
}

void HQPanel::OnSlotsSwapped(int a, int b)
{
    // a and b are neighbours; the dragged one is whichever dragIndex_ names.
    HQSlot* first = slots_[a];
    HQSlot* second = slots_[b];
    // The slots trade homes as well as array places, so the position in slots_ and the home always
    // agree.
    const Vector home = first->GetHome();
    first->SetHome(second->GetHome());
    second->SetHome(home);
    // Has to be worked out before dragIndex_ changes below. Only the neighbour glides to its new
    // home; the dragged slot stays with the finger until EndDrag.
    HQSlot* neighbour = dragIndex_ == a ? second : first;
    neighbour->RemoveAllActions(1);
    neighbour->Move(0.2f, neighbour->GetHome(), UIACTIONFLAG_SINE, 1);
    slots_[a] = second;
    slots_[b] = first;
    dragIndex_ = dragIndex_ == a ? b : a;
    reordering_ = true;
    ++swapCount_;
    // Crossing the middle of the row, between 3 and 4, turns the info panels to the other side.
    // Any other swap keeps the side, and without force nothing moves then.
    first->SetActionsSide(SideOf(b), false, false);
    second->SetActionsSide(SideOf(a), false, false);
    for (int i = 0; i < kSlots; ++i) {
        slots_[i]->SetNumber(i);
        // Each unit slot is given its index again, so that a later sale or upgrade reaches the
        // right unit.
        if (slots_[i]->GetType() == HQSlot::TYPE_UNIT && squad_)
            slots_[i]->SetUnitIndex(i, *squad_);
    }
}

void HQPanel::FlashSlots()
{
    for (HQSlot* slot : slots_)
        slot->Flash();
}

// Takes effect at the next Refresh, which decides on the buy slot; the row on show does not
// change.
void HQPanel::SetBuyBlocked(bool blocked)
{
    buyBlocked_ = blocked;
}

void HQPanel::SetSellBlocked(bool blocked)
{
    sellBlocked_ = blocked;
    // Passed to the slots at once, because the height of the supply row reads it between
    // refreshes. The buttons themselves change at the next Refresh.
    for (HQSlot* slot : slots_)
        slot->sellBlocked = blocked;
}

void HQPanel::SetUpgradeBlocked(bool blocked)
{
    upgradeBlocked_ = blocked;
    for (HQSlot* slot : slots_)
        slot->upgradeBlocked = blocked;
}

// Remembered besides hiding the slot, so that closing the panel can lift the lock and SaveState
// can store it.
void HQPanel::SetExitButtonActive(bool active)
{
    exitAllowed_ = active;
    if (active)
        slots_[kExitSlot]->Show();
    else
        slots_[kExitSlot]->Hide();
}

void HQPanel::SetUpgradeBlink(bool blink)
{
    for (HQSlot* slot : slots_)
        slot->SetUpgradeBlink(blink);
}

void HQPanel::BlinkExitSlot()
{
    // Lasts until the next Refresh, whose MakeExit clears the slot first.
    slots_[kExitSlot]->pulse = true;
}

// Counts the buttons set up in each slot, whether or not they are on show, so the answer does not
// depend on the selection.
int HQPanel::GetMaxActionCount() const
{
    int most = 0;
    for (const HQSlot* slot : slots_)
        most = std::max(most, slot->GetActionCount());
    return most;
}

bool HQPanel::LeavesRoomForHint() const
{
    // Three buttons reach up to -372; a fourth would stand at -496.
    return GetMaxActionCount() < 4;
}

void HQPanel::Reset()
{
    SetBuyBlocked(false);
    SetSellBlocked(false);
    SetUpgradeBlocked(false);
    SetExitButtonActive(true);
}

bool HQPanel::SaveState(FileWriter& out) const
{
    // LoadState reads the four bytes in this order. Only the restrictions are stored, not the
    // selection, a drag or a waiting refresh.
    const uint8_t bytes[4] = {uint8_t(buyBlocked_), uint8_t(sellBlocked_), uint8_t(upgradeBlocked_),
                              uint8_t(exitAllowed_)};
    return out.Write(bytes, sizeof(bytes));
}

bool HQPanel::LoadState(FileReader& in)
{
    uint8_t bytes[4] = {};
    // A failed read returns before any setter runs, so the panel keeps its settings.
    if (!in.Read(bytes, sizeof(bytes)))
        return false;
    // The setters are used instead of plain assignments because they also pass the flags to the
    // slots and show or hide the exit.
    SetBuyBlocked(bytes[0] != 0);
    SetSellBlocked(bytes[1] != 0);
    SetUpgradeBlocked(bytes[2] != 0);
    SetExitButtonActive(bytes[3] != 0);
    return true;
}
