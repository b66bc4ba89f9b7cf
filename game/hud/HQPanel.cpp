#include "game/hud/HQPanel.h"

#include "game/hud/HealthBars.h"
#include "game/hud/MainScreen.h"

#include "Engine/Game.h"
#include "Engine/GameTimer.h"
#include "core/files/FileReader.h"
#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kBuildAtlas = "iPhone/UI/Build_Menu_01$cxy.dds";
constexpr const char* kFont = "aerial.ttf";
constexpr const char* kBuySellUpgradeSound = "HQPanelBuySellUpgrade";
constexpr const char* kButtonSound = "MainScreenButtonPressed";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const Vector kDisabled(0.1f, 0.1f, 0.1f, 0.7f);
const Vector kDim(0.2f, 0.2f, 0.2f, 0.2f);
// Pixels of a 1280-wide screen per normalised screen unit of a drag.
constexpr float kDragScale = 1280.0f;
// How far past a neighbour's home a dragged slot swaps with it.
constexpr float kSwapReach = 49.6f;
constexpr int kNoUnit = 8;
constexpr int kVip = 5;
constexpr int kDecoy = 4;
constexpr int kUnitKinds = 8;

// Tiles of the 4 x 4 build atlas.
struct Tile {
    float column, row;
};
constexpr Tile kUnitTiles[kUnitKinds] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 0}, {0, 3}, {2, 1}, {1, 1}};
constexpr Tile kEmptyTile{3, 0};
constexpr Tile kBuyTile{3, 1};
constexpr Tile kExitTile{3, 2};
constexpr Tile kUpgradeTile{0, 2};
constexpr Tile kSellTile{3, 1};

Time EngineNow()
{
    return gEngineTimer.GetTime();
}

Vector GameTapPosition(uint32_t tapId)
{
    return gGame.GetTapPosition(tapId);
}

HQSquad* gInstalledSquad = nullptr;
HQPanel::ClockSource gClock = &EngineNow;
HQPanel::TapSource gTaps = &GameTapPosition;

HQPanelBase* CreatePanel(MainScreen& screen)
{
    return new HQPanel(screen, gInstalledSquad);
}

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

UIText* MakeText(int size, float scale, const Vector& colour, int alignment)
{
    auto* text = new UIText(nullptr, kFont, size);
    text->SetScale(scale);
    text->SetLinearColor(colour);
    text->SetAlignment(alignment, TEXTALIGNMENT_CENTER);
    return text;
}

// "%u", or "%u$" for a price.
void SetNumberText(UIText* text, uint32_t value, bool price = false)
{
    char buffer[32];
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
    element->ChangeLinearColor(0.1f, kWhite * 1.5f, UIACTIONFLAG_SINE);
    element->ChangeLinearColor(0.1f, kWhite, UIACTIONFLAG_SINE);
}

} // namespace

// --- HQActionButton ------------------------------------------------------------------------------------------------

HQActionButton::HQActionButton(int slotIndex, int buttonIndex) : buttonIndex_(buttonIndex)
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
    price_ = MakeText(25, 0.9f, kWhite, TEXTALIGNMENT_CENTER);
    price_->SetPosition(0.0f, -78.0f);
    AddChild(price_);
    (void)slotIndex;
    SetShown(false, true);
}

bool HQActionButton::Matches(uint32_t elementId) const
{
    return elementId != 0 && (elementId == GetId() || elementId == icon_->GetId());
}

void HQActionButton::SetupBuy(int unitKind, uint32_t price, bool enabled)
{
    kind_ = KIND_BUY;
    unitKind_ = unitKind;
    const Tile tile = unitKind >= 0 && unitKind < kUnitKinds ? kUnitTiles[unitKind] : kEmptyTile;
    icon_->SetTextureTile(tile.column, tile.row, 4.0f, 4.0f);
    caption_->Hide();
    SetNumberText(price_, price, true);
    blink_ = false;
    SetEnabled(enabled);
}

void HQActionButton::SetupUpgrade(uint32_t price, bool enabled, bool blink)
{
    kind_ = KIND_UPGRADE;
    unitKind_ = kNoUnit;
    icon_->SetTextureTile(kUpgradeTile.column, kUpgradeTile.row, 4.0f, 4.0f);
    caption_->SetLocalizedText("System/UI/SquadConfig/Upgrade");
    caption_->Show();
    SetNumberText(price_, price, true);
    blink_ = blink;
    SetEnabled(enabled);
}

void HQActionButton::SetupSell(uint32_t price)
{
    kind_ = KIND_SELL;
    unitKind_ = kNoUnit;
    icon_->SetTextureTile(kSellTile.column, kSellTile.row, 4.0f, 4.0f);
    caption_->SetLocalizedText("System/UI/SquadConfig/Sell");
    caption_->Show();
    SetNumberText(price_, price, true);
    blink_ = false;
    SetEnabled(true);
}

void HQActionButton::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    icon_->SetLinearColor(enabled ? kWhite : kDisabled);
    caption_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, enabled ? 1.0f : 0.3f));
    price_->SetLinearColor(Vector(1.0f, 1.0f, 1.0f, enabled ? 1.0f : 0.5f));
}

void HQActionButton::SetShown(bool shown, bool immediate)
{
    if (shown && forcedHidden_)
        return;
    if (shown == shown_ && !immediate)
        return;
    shown_ = shown;
    const float homeY = -124.0f * float(buttonIndex_ + 1);
    RemoveAllActions();
    if (immediate) {
        SetPosition(0.0f, shown ? homeY : 0.0f);
        if (shown)
            Show();
        else
            Hide();
        return;
    }
    if (shown) {
        Show();
        Move2(0.2f, 0.0f, homeY, UIACTIONFLAG_HALFSINESLOW);
    } else {
        Move2(0.2f, 0.0f, 0.0f, UIACTIONFLAG_HALFSINESLOW);
        BlendOutAndHide(0.0f);
    }
}

void HQActionButton::Flash()
{
    icon_->RemoveAllActions();
    FlashWhite(icon_);
}

void HQActionButton::UpdateBlink(Time now)
{
    if (!blink_ || !shown_ || now < nextPulse_)
        return;
    nextPulse_ = now + Time::FromSeconds(0.8f);
    icon_->ChangeLinearColor(0.4f, kDim, UIACTIONFLAG_HALFSINE);
    icon_->ChangeLinearColor(0.4f, kWhite, UIACTIONFLAG_HALFSINE);
}

// --- HQSlot --------------------------------------------------------------------------------------------------------------

Vector HQSlot::HomeOf(int index)
{
    return Vector((float(index) + 0.5f) * 124.0f - 432.0f, -60.0f, 0.0f, 1.0f);
}

HQSlot::HQSlot(int index) : home_(HomeOf(index))
{
    SetName("HQSlot");
    InitFlags(UIFLAG_TRANSPARENT);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE | UIFLAG_PERSISTENTTAP);
    SetSize(140.0f, 170.0f);
    SetAnchor(70.0f, 70.0f);
    SetPosition(home_);
    for (int i = 0; i < kButtons; ++i) {
        buttons_[i] = new HQActionButton(index, i);
        AddChild(buttons_[i]);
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
    Clear();
}

void HQSlot::Clear()
{
    pulse = false;
    type_ = TYPE_EMPTY;
    unitKind_ = kNoUnit;
    picture_->SetTextureTile(kEmptyTile.column, kEmptyTile.row, 4.0f, 4.0f);
    picture_->ClearFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    health_->Hide();
    money_->Hide();
    caption_->Hide();
    number_->Hide();
    for (UIPicture* pip : pips_)
        pip->Hide();
    actionCount_ = 0;
    for (HQActionButton* button : buttons_) {
        button->SetForcedHidden(true);
        button->SetShown(false, true);
    }
}

void HQSlot::FinishButtons()
{
    for (int i = 0; i < kButtons; ++i) {
        buttons_[i]->SetForcedHidden(i >= actionCount_);
        if (i >= actionCount_)
            buttons_[i]->SetShown(false, true);
    }
}

void HQSlot::ShowUnit(const HQUnitView& unit, int index, const HQSquad& squad)
{
    Clear();
    type_ = TYPE_UNIT;
    unitKind_ = unit.kind;
    const Tile tile = unit.kind >= 0 && unit.kind < kUnitKinds ? kUnitTiles[unit.kind] : kEmptyTile;
    picture_->SetTextureTile(tile.column, tile.row, 4.0f, 4.0f);
    if (!upgradeBlocked) {
        const uint32_t count = squad.GetUpgradeCount(unit.kind);
        const uint32_t next = std::min(unit.level + 1, count);
        const uint32_t price = squad.GetUpgradeCost(unit.kind, next);
        buttons_[actionCount_++]->SetupUpgrade(price, unit.level < count && squad.GetResources() >= price,
                                               upgradeBlink);
    }
    if (unit.canBeSold && !sellBlocked)
        buttons_[actionCount_++]->SetupSell(squad.GetResaleValue(index));
    FinishButtons();
    health_->SetValues(unit.hp, unit.shield, 0, 0);
    health_->Show();
    for (uint32_t i = 0; i < 3; ++i) {
        if (i < unit.level)
            pips_[i]->Show();
        else
            pips_[i]->Hide();
    }
    number_->Show();
}

void HQSlot::ShowBuy(const HQSquad& squad)
{
    Clear();
    type_ = TYPE_BUY;
    picture_->SetTextureTile(kBuyTile.column, kBuyTile.row, 4.0f, 4.0f);
    for (int kind = 0; kind < kUnitKinds && actionCount_ < kButtons; ++kind) {
        if (kind == kDecoy || kind == kVip || !squad.IsOffered(kind))
            continue;
        const uint32_t price = squad.GetUnitCost(kind);
        buttons_[actionCount_++]->SetupBuy(kind, price, squad.GetResources() >= price);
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

void HQSlot::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    picture_->SetLinearColor(enabled ? kWhite : kDisabled);
    caption_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, enabled ? 1.0f : 0.3f));
}

void HQSlot::SetNumber(int index)
{
    SetNumberText(number_, uint32_t(index + 1));
}

void HQSlot::Select(bool immediate)
{
    RemoveAllActions(1);
    if (immediate)
        SetScale(1.2f);
    else
        Scale(0.2f, 1.2f, UIACTIONFLAG_HALFSINESLOW, 1);
    for (HQActionButton* button : buttons_)
        button->SetShown(true, immediate);
}

void HQSlot::Deselect(bool immediate)
{
    RemoveAllActions(1);
    if (immediate)
        SetScale(1.0f);
    else
        Scale(0.2f, 1.0f, UIACTIONFLAG_INVHALFSINE, 1);
    for (HQActionButton* button : buttons_)
        button->SetShown(false, immediate);
}

void HQSlot::Flash()
{
    picture_->RemoveAllActions();
    FlashWhite(picture_);
}

void HQSlot::UpdateBlinks(Time now)
{
    for (HQActionButton* button : buttons_)
        button->UpdateBlink(now);
    if (!pulse || now < nextPulse_)
        return;
    nextPulse_ = now + Time::FromSeconds(0.8f);
    picture_->ChangeLinearColor(0.4f, kDim, UIACTIONFLAG_SINE);
    picture_->ChangeLinearColor(0.4f, kWhite, UIACTIONFLAG_SINE);
}

HQActionButton* HQSlot::FindButton(uint32_t elementId) const
{
    for (HQActionButton* button : buttons_)
        if (button->Matches(elementId))
            return button;
    return nullptr;
}

bool HQSlot::Matches(uint32_t elementId) const
{
    return elementId != 0 && (elementId == GetId() || elementId == picture_->GetId());
}

// --- HQPanel ---------------------------------------------------------------------------------------------------------------

void HQPanel::Install(HQSquad* squad)
{
    gInstalledSquad = squad;
    MainScreen::SetHQPanelCreator(squad ? &CreatePanel : nullptr);
}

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
    container_->SetRotation(-90.0f, 0.0f, 0.0f);
    root->AddChild(container_);
    slotContainer_ = MakeGroup();
    slotContainer_->SetPosition(0.0f, -602.0f);
    container_->AddChild(slotContainer_);
    for (int i = 0; i < kSlots; ++i) {
        slots_[i] = new HQSlot(i);
        slots_[i]->SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
        slotContainer_->AddChild(slots_[i]);
    }
    // The owner's first hide balances this pause.
    owner_.PushModalPause(false, false);
    shownFlag_ = true;
}

void HQPanel::ApplyVisibility(bool visible, bool immediate)
{
    const float t = immediate ? 0.0f : 0.3f;
    RemoveAllActions();
    container_->RemoveAllActions();
    if (visible) {
        shownFlag_ = true;
        refreshState_ = 1;
        Refresh();
        if (selectedSlot_ != 0)
            SelectSlot(0, false, false);
        Show();
        container_->Rotate3(t, -30.0f, 0.0f, 0.0f, UIACTIONFLAG_HALFSINESLOW);
        owner_.PushModalPause(false, false);
        if (squad_)
            squad_->BeginArrival();
        return;
    }
    if (!shownFlag_)
        return;
    shownFlag_ = false;
    reordering_ = false;
    EndDrag();
    refreshState_ = 0;
    if (selectedSlot_ >= 0)
        slots_[selectedSlot_]->Deselect(immediate);
    selectedSlot_ = -1;
    owner_.PopModalPause(false);
    container_->Rotate3(t, -90.0f, 0.0f, 0.0f, UIACTIONFLAG_INVHALFSINE);
    if (immediate) {
        Hide();
    } else {
        Wait(t);
        BlendOutAndHide(0.0f);
    }
    if (squad_)
        squad_->CommitArrival();
    if (!exitAllowed_) {
        exitAllowed_ = true;
        slots_[kExitSlot]->Show();
    }
}

void HQPanel::Refresh()
{
    const int count = squad_ ? std::min(squad_->GetUnitCount(), 6) : 0;
    const uint32_t money = squad_ ? squad_->GetResources() : 0;
    for (int i = 0; i < count; ++i) {
        slots_[i]->sellBlocked = sellBlocked_;
        slots_[i]->upgradeBlocked = upgradeBlocked_;
        slots_[i]->ShowUnit(squad_->GetUnit(i), i, *squad_);
        slots_[i]->SetEnabled(true);
    }
    int next = count;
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
    const bool loneVip = count == 1 && squad_->GetUnit(0).kind == kVip;
    exit->SetEnabled(count > 0 && !loneVip);
    for (int i = 0; i < kSlots; ++i)
        slots_[i]->SetNumber(i);
}

void HQPanel::SelectSlot(int index, bool immediate, bool reloadIcons)
{
    (void)reloadIcons;
    if (selectedSlot_ >= 0 && selectedSlot_ != index)
        slots_[selectedSlot_]->Deselect(immediate);
    selectedSlot_ = index;
    if (index < 0)
        return;
    // The selected slot draws on top.
    slotContainer_->AddChild(slots_[index]);
    slots_[index]->Select(immediate);
}

void HQPanel::OnTouchDown(uint32_t elementId, uint32_t tapId)
{
    if (dragState_ != 0)
        return;
    for (int i = 0; i < kSlots; ++i) {
        HQSlot* slot = slots_[i];
        if (!slot->Matches(elementId) || !slot->IsEnabled())
            continue;
        if (slot->GetType() != HQSlot::TYPE_UNIT && slot->GetType() != HQSlot::TYPE_BUY)
            return;
        if (slot->GetType() == HQSlot::TYPE_UNIT) {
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
        return;
    }
    for (int j = 0; j < kSlots; ++j) {
        HQActionButton* button = slots_[j]->FindButton(element);
        if (!button || !button->IsEnabled() || !button->IsShownFlag())
            continue;
        button->Flash();
        switch (button->GetKind()) {
        case HQActionButton::KIND_UPGRADE:
            if (squad_)
                squad_->UpgradeUnit(j);
            PlayHUDSound(kBuySellUpgradeSound);
            Refresh();
            if (selectedSlot_ >= 0) {
                const int selected = selectedSlot_;
                selectedSlot_ = -1;
                SelectSlot(selected, true, refreshState_ == 2);
            }
            return;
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
        default:
            return;
        }
    }
}

void HQPanel::DeferRefresh()
{
    PlayHUDSound(kBuySellUpgradeSound);
    refreshTime_ = gClock() + Time::FromSeconds(kRefreshDelay);
    refreshState_ = 2;
    if (selectedSlot_ >= 0)
        slots_[selectedSlot_]->Deselect(false);
    selectedSlot_ = -1;
}

void HQPanel::Update()
{
    const Time now = gClock();
    for (HQSlot* slot : slots_)
        slot->UpdateBlinks(now);
    if (dragState_ != 0)
        UpdateDrag();
    if (refreshState_ == 2 && now > refreshTime_) {
        Refresh();
        for (int i = 0; i < kSlots; ++i)
            if (slots_[i]->GetType() == HQSlot::TYPE_BUY) {
                if (selectedSlot_ != i)
                    SelectSlot(i, false, true);
                break;
            }
        refreshState_ = 1;
    }
}

void HQPanel::UpdateDrag()
{
    const Vector tap = gTaps(dragTap_);
    if (dragState_ == 1) {
        const float dx = tap.x - dragStartTap_.x;
        const float dy = tap.y - dragStartTap_.y;
        if (std::sqrt(dx * dx + dy * dy) > kDragStart)
            dragState_ = 2;
        else
            return;
    }
    int index = dragIndex_;
    const float x = dragStartSlot_.x + (tap.x - dragStartTap_.x) * kDragScale;
    HQSlot* dragged = slots_[index];
    dragged->SetPosition(x, dragged->GetHome().y);
    if (!squad_)
        return;
    while (index > 0 && slots_[index - 1]->GetType() == HQSlot::TYPE_UNIT &&
           x < slots_[index - 1]->GetHome().x + kSwapReach && squad_->SwapUnits(index - 1, index)) {
        OnSlotsSwapped(index - 1, index);
        --index;
    }
    while (index < kExitSlot && slots_[index + 1]->GetType() == HQSlot::TYPE_UNIT &&
           x > slots_[index + 1]->GetHome().x - kSwapReach && squad_->SwapUnits(index, index + 1)) {
        OnSlotsSwapped(index, index + 1);
        ++index;
    }
    dragIndex_ = index;
    selectedSlot_ = index;
}

void HQPanel::OnSlotsSwapped(int a, int b)
{
    // a and b are neighbours; the dragged one is whichever dragIndex_ names.
    HQSlot* first = slots_[a];
    HQSlot* second = slots_[b];
    const Vector home = first->GetHome();
    first->SetHome(second->GetHome());
    second->SetHome(home);
    HQSlot* neighbour = dragIndex_ == a ? second : first;
    neighbour->RemoveAllActions(1);
    neighbour->Move(0.2f, neighbour->GetHome(), UIACTIONFLAG_SINE, 1);
    slots_[a] = second;
    slots_[b] = first;
    dragIndex_ = dragIndex_ == a ? b : a;
    reordering_ = true;
    ++swapCount_;
    for (int i = 0; i < kSlots; ++i)
        slots_[i]->SetNumber(i);
}

void HQPanel::FlashSlots()
{
    for (HQSlot* slot : slots_)
        slot->Flash();
}

void HQPanel::SetBuyBlocked(bool blocked)
{
    buyBlocked_ = blocked;
}

void HQPanel::SetSellBlocked(bool blocked)
{
    sellBlocked_ = blocked;
    for (HQSlot* slot : slots_)
        slot->sellBlocked = blocked;
}

void HQPanel::SetUpgradeBlocked(bool blocked)
{
    upgradeBlocked_ = blocked;
    for (HQSlot* slot : slots_)
        slot->upgradeBlocked = blocked;
}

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
        slot->upgradeBlink = blink;
}

void HQPanel::BlinkExitSlot()
{
    slots_[kExitSlot]->pulse = true;
}

int HQPanel::GetMaxActionCount() const
{
    int most = 0;
    for (const HQSlot* slot : slots_)
        most = std::max(most, slot->GetActionCount());
    return most;
}

bool HQPanel::LeavesRoomForHint() const
{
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
    const uint8_t bytes[4] = {uint8_t(buyBlocked_), uint8_t(sellBlocked_), uint8_t(upgradeBlocked_),
                              uint8_t(exitAllowed_)};
    return out.Write(bytes, sizeof(bytes));
}

bool HQPanel::LoadState(FileReader& in)
{
    uint8_t bytes[4] = {};
    if (!in.Read(bytes, sizeof(bytes)))
        return false;
    SetBuyBlocked(bytes[0] != 0);
    SetSellBlocked(bytes[1] != 0);
    SetUpgradeBlocked(bytes[2] != 0);
    SetExitButtonActive(bytes[3] != 0);
    return true;
}
