#pragma once
// HQPanel: where the player buys, sells, upgrades and reorders the squad's
// units during a mission - the main screen's HQ member (HQPanelBase.h),
// opened by the HQ side button and closed by its exit slot or the back
// request. While it is open the game is modally paused and the squad keeps
// an arrival group for the units bought meanwhile, which fly in when it
// closes.
//
// Seven slots in a row: one per squad unit (at most six), then the buy slot
// while the squad has room and buying is not blocked, then empty slots, and
// always the exit slot last (it carries the money when there is no buy
// slot). Selecting a slot fans out its action buttons: upgrade and sell for
// a unit (and the supply ability mark of a SUPPLY unit, whose five supply
// abilities then show in a row: HQSupplyButton.h), one buy button per unit
// kind the level offers (never DECOY or VIP) for the buy slot. Each button
// has an info panel beside it: the name, the price, and for buying and
// upgrading the kind's fire power (or shield) and armour as bars, an
// upgrade's gain in red. A button whose price exceeds the money is shown
// disabled and ignores taps. Buying and selling rebuild the panel 0.2 s
// later with the buy slot selected; upgrading rebuilds it at once. Every
// buy, sell and upgrade plays "HQPanelBuySellUpgrade" (also when the squad
// refuses it: nothing changes then). A unit slot pressed and dragged more
// than 0.02 of the screen sideways follows the finger; past its
// neighbour's home it swaps places with it in the squad.
//
// Every child of a slot or a button is laid out around the element's
// position, which is also the centre of its touch target (slots 140 x 170,
// buttons 140 x 140, both from (-70, -70)): what is drawn is where it is
// tapped.
//
// The squad comes through HQSquad (the game's binding: HQPanelSquad.h).
// Application thread only: taps arrive through MainScreen::OnTouchDown and
// MainScreen::HandleTouch inside the logic step.

#include "game/hud/HQPanelBase.h"
#include "game/hud/HQSupplyButton.h"

#include "core/base/Time.h"
#include "core/math/Vector.h"

#include <cstdint>

class HealthBar;
class MainScreen;
class UIPicture;
class UIRoundedRect;
class UIText;

// A squad unit as the panel shows it.
struct HQUnitView {
    int kind = 8;
    uint32_t level = 0;
    float hp = 1.0f;
    // The shield's ratio; negative without a shield.
    float shield = -1.0f;
    bool canBeSold = true;
    // The ability a SUPPLY unit carries (11: none).
    int abilityKind = 11;
};

// What the info panels show of a unit kind at a level.
struct HQUnitStats {
    float firePower = 0.0f;
    float hp = 0.0f;
    float shield = 0.0f;
};

// What the HQ panel asks of the squad, the level and the unit rules.
class HQSquad {
public:
    virtual ~HQSquad() = default;
    virtual int GetUnitCount() const = 0;
    virtual HQUnitView GetUnit(int index) const = 0;
    virtual uint32_t GetResources() const = 0;
    // The level offers the kind for sale.
    virtual bool IsOffered(int kind) const = 0;
    virtual uint32_t GetUnitCost(int kind) const = 0;
    // The cost of buying upgrade level of the kind.
    virtual uint32_t GetUpgradeCost(int kind, uint32_t level) const = 0;
    virtual uint32_t GetUpgradeCount(int kind) const = 0;
    virtual uint32_t GetResaleValue(int index) const = 0;
    // The kind's name as the unit names' strings know it ("TANK_A").
    virtual const char* GetUnitName(int kind) const = 0;
    virtual HQUnitStats GetUnitStats(int kind, uint32_t level) const = 0;
    // Charges a SUPPLY unit of the level collects for supply ability
    // position 0-4 (HQSupplyButton.h).
    virtual uint32_t GetSupplyCharges(int position, uint32_t level) const = 0;
    // The orders: false, nothing changed, when the squad refuses.
    virtual bool BuyUnit(int kind) = 0;
    virtual bool SellUnit(int index) = 0;
    virtual bool UpgradeUnit(int index) = 0;
    virtual bool SwapUnits(int a, int b) = 0;
    // The SUPPLY unit switches to supply ability position 0-4 at no cost
    // (counted as one switch of the session).
    virtual bool SwitchSupply(int index, int position) = 0;
    // The panel opened (an arrival group for the bought units) and closed
    // (the group flies in).
    virtual void BeginArrival() = 0;
    virtual void CommitArrival() = 0;
};

// One action button over a slot: upgrade, sell, buy, or the mark of a
// SUPPLY unit's abilities; with its info panel beside it.
class HQActionButton : public UIElement {
public:
    enum Kind : int { KIND_NONE = 0, KIND_UPGRADE = 1, KIND_SELL = 2, KIND_BUY = 3, KIND_SUPPLY = 4 };
    enum Side : int { SIDE_LEFT = 0, SIDE_RIGHT = 1 };
    // The info panel's size before its 1.2 scale.
    static float InfoWidth(int deviceClass);
    static constexpr float kInfoHeight = 90.0f;
    // A sell button's panel holds its name and price row alone.
    static constexpr float kSellInfoHeight = 38.0f;
    static constexpr float kInfoScale = 1.2f;

    HQActionButton(int buttonIndex, float infoWidth);
    void SetupBuy(int unitKind, uint32_t price, bool enabled, const HQSquad& squad);
    // level: the unit's; next: the level an upgrade buys.
    void SetupUpgrade(int unitKind, uint32_t level, uint32_t next, uint32_t price, bool enabled, bool blink,
                      const HQSquad& squad);
    void SetupSell(int unitKind, uint32_t price, const HQSquad& squad);
    void SetupSupply();
    void SetEnabled(bool enabled);
    // The info panel to the right of the button or to its left; nothing
    // when the side is unchanged and not forced; fades out, jumps and fades
    // in again unless immediate.
    void SetSide(int side, bool immediate, bool force);
    // Slides out from the slot or back (at once when immediate); a
    // force-hidden button is never shown.
    void SetShown(bool shown, bool immediate);
    void SetForcedHidden(bool hidden) { forcedHidden_ = hidden; }
    // The icon flashes white once.
    void Flash();
    void UpdateBlink(Time now);
    void SetBlink(bool blink);
    bool Matches(uint32_t elementId) const;

    int GetKind() const { return kind_; }
    int GetUnitKind() const { return unitKind_; }
    bool IsEnabled() const { return enabled_; }
    bool IsShownFlag() const { return shown_; }
    int GetSide() const { return side_; }
    float GetInfoHeight() const { return infoHeight_; }
    // The value written on the sell tile's band (hidden for other kinds).
    UIText* GetBand() const { return band_; }
    UIPicture* GetIcon() const { return icon_; }
    UIText* GetName() const { return name_; }
    UIText* GetPrice() const { return price_; }
    UIElement* GetInfo() const { return info_; }
    UIElement* GetStats() const { return stats_; }
    // Row 0 or 1 of the stats: the value bar and the red increment bar.
    UIText* GetValueText(int row) const { return rows_[row].value; }
    UIElement* GetValueBar(int row) const { return rows_[row].bar; }
    UIElement* GetIncrementBar(int row) const { return rows_[row].increment; }
    UIText* GetIncrementText(int row) const { return rows_[row].incrementText; }

private:
    struct StatsRow {
        UIText* label = nullptr;
        UIText* value = nullptr;
        UIElement* bar = nullptr;
        UIElement* increment = nullptr;
        UIText* incrementText = nullptr;
    };
    // The rows for the kind at the level; with preview the next level's gain.
    void ShowStats(int unitKind, uint32_t level, bool preview, const HQSquad& squad);
    void ShowUnitName(int unitKind, const HQSquad& squad);
    float InfoX(int side) const;
    // The info panel's frame that high, centred on the button.
    void SetInfoHeight(float height);

    int kind_ = KIND_NONE;
    int unitKind_ = 8;
    int buttonIndex_;
    int side_ = SIDE_RIGHT;
    float infoWidth_;
    float infoHeight_ = kInfoHeight;
    bool enabled_ = true;
    bool shown_ = true;
    bool forcedHidden_ = false;
    bool blink_ = false;
    Time nextPulse_;
    UIPicture* icon_ = nullptr;
    UIText* caption_ = nullptr;
    UIText* band_ = nullptr;
    UIElement* info_ = nullptr;
    UIRoundedRect* frame_ = nullptr;
    UIText* name_ = nullptr;
    UIText* price_ = nullptr;
    UIElement* stats_ = nullptr;
    StatsRow rows_[2];
};

// One slot of the row.
class HQSlot : public UIElement {
public:
    enum Type : int { TYPE_EMPTY = 0, TYPE_UNIT = 1, TYPE_BUY = 2, TYPE_EXIT = 3 };
    static constexpr int kButtons = 6;

    HQSlot(int index, float infoWidth);
    // slot i's home: x = (i + 0.5) x 124 - 432, y = -60.
    static Vector HomeOf(int index);
    void Clear();
    void ShowUnit(const HQUnitView& unit, int index, const HQSquad& squad);
    void ShowBuy(const HQSquad& squad);
    void MakeExit(bool showMoney, uint32_t money);
    void SetMoney(bool shown, uint32_t money);
    void SetEnabled(bool enabled);
    void SetNumber(int index);
    // Info panels (and the supply row) on the right or the left side.
    void SetActionsSide(int side, bool immediate, bool force);
    // Enlarged with its buttons fanned out (reloadIcons: their pictures set
    // again), and a SUPPLY unit's supply row shown.
    void Select(bool immediate, bool reloadIcons, const HQSquad* squad);
    void Deselect(bool immediate, MainScreen* screen);
    // The supply row over a SUPPLY unit's slot, brought up to date with the
    // squad (index: the unit's place).
    void ShowSupplyAbilities(const HQSquad& squad, int index);
    void RefreshSupply(const HQSquad& squad, int index);
    void Flash();
    void UpdateBlinks(Time now);
    // After a reorder: the squad place the slot shows, its health bar again.
    void SetUnitIndex(int index, const HQSquad& squad);
    // The upgrade button pulses (or stops, its caption black again).
    void SetUpgradeBlink(bool blink);
    // The action button the element id hits, or null.
    HQActionButton* FindButton(uint32_t elementId) const;
    HQSupplyButton* FindSupplyButton(uint32_t elementId) const;
    int GetUnitIndex() const { return unitIndex_; }
    bool Matches(uint32_t elementId) const;

    int GetType() const { return type_; }
    int GetUnitKind() const { return unitKind_; }
    bool IsEnabled() const { return enabled_; }
    int GetActionCount() const { return actionCount_; }
    HQActionButton* GetButton(int index) const { return buttons_[index]; }
    HQSupplyButton* GetSupplyButton(int position) const { return supply_[position]; }
    // The supply row's x of a position on a side.
    static float SupplyX(int side, int position);
    UIPicture* GetPicture() const { return picture_; }
    const Vector& GetHome() const { return home_; }
    void SetHome(const Vector& home) { home_ = home; }
    bool sellBlocked = false;
    bool upgradeBlocked = false;
    bool upgradeBlink = false;
    bool pulse = false;

private:
    void FinishButtons();

    Vector home_;
    int type_ = TYPE_EMPTY;
    int unitKind_ = 8;
    int actionCount_ = 0;
    int side_ = HQActionButton::SIDE_RIGHT;
    bool enabled_ = true;
    bool canBeSold_ = false;
    int unitIndex_ = -1;
    float supplyRowY_ = -248.0f;
    Time nextPulse_;
    UIPicture* picture_ = nullptr;
    UIText* caption_ = nullptr;
    UIText* number_ = nullptr;
    UIText* money_ = nullptr;
    UIPicture* pips_[3] = {};
    HealthBar* health_ = nullptr;
    HQActionButton* buttons_[kButtons] = {};
    HQSupplyButton* supply_[HQSupplyButton::kPositions] = {};
};

class HQPanel : public HQPanelBase {
public:
    static constexpr int kSlots = 7;
    static constexpr int kExitSlot = 6;
    // Seconds after a buy or sell until the panel is rebuilt.
    static constexpr float kRefreshDelay = 0.2f;
    // Screen distance a pressed unit slot moves before it is dragged.
    static constexpr float kDragStart = 0.02f;

    // Every later MainScreen gets an HQ panel on this squad (null: none).
    static void Install(HQSquad* squad);
    // Where the panel reads the engine clock and the tap positions (the
    // engine timer and the Game's taps by default; tests install their own).
    using ClockSource = Time (*)();
    using TapSource = Vector (*)(uint32_t tapId);
    static void SetSources(ClockSource clock, TapSource taps);

    HQPanel(MainScreen& owner, HQSquad* squad);

    // --- HQPanelBase ----------------------------------------------------------------------------
    void OnTouchDown(uint32_t elementId, uint32_t tapId) override;
    void OnTap(int64_t elementId) override;
    void Update() override;
    void FlashSlots() override;
    void SetBuyBlocked(bool blocked) override;
    void SetSellBlocked(bool blocked) override;
    void SetUpgradeBlocked(bool blocked) override;
    void SetExitButtonActive(bool active) override;
    void Reset() override;
    bool LeavesRoomForHint() const override;
    bool SaveState(FileWriter& out) const override;
    bool LoadState(FileReader& in) override;

    // --- sequence actions ------------------------------------------------------------------------
    void SetUpgradeBlink(bool blink);
    void BlinkExitSlot();
    int GetMaxActionCount() const;

    // --- state --------------------------------------------------------------------------------------
    // Rebuilds the slots from the squad.
    void Refresh();
    HQSlot* GetSlot(int index) const { return slots_[index]; }
    int GetSelectedSlot() const { return selectedSlot_; }
    int GetRefreshState() const { return refreshState_; }
    int GetDragState() const { return dragState_; }
    int GetSwapCount() const { return swapCount_; }
    bool IsReordering() const { return reordering_; }
    bool IsOpen() const { return shownFlag_; }
    bool IsExitAllowed() const { return exitAllowed_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    // Slots 0-3 show their info panels on the right, 4-6 on the left.
    static int SideOf(int index);
    void SelectSlot(int index, bool immediate, bool reloadIcons);
    void OnSupplyTap(int index, HQSupplyButton& button);
    // Ends a running drag; true when it was a real drag.
    bool EndDrag();
    void UpdateDrag();
    void OnSlotsSwapped(int a, int b);
    void DeferRefresh();

    MainScreen& owner_;
    HQSquad* squad_;
    UIElement* container_ = nullptr;
    UIElement* slotContainer_ = nullptr;
    HQSlot* slots_[kSlots] = {};
    int selectedSlot_ = -1;
    int refreshState_ = 0;
    Time refreshTime_;
    int dragState_ = 0;
    uint32_t dragTap_ = 0;
    int dragIndex_ = -1;
    Vector dragStartTap_;
    Vector dragStartSlot_;
    int swapCount_ = 0;
    bool reordering_ = false;
    bool buyBlocked_ = false;
    bool sellBlocked_ = false;
    bool upgradeBlocked_ = false;
    bool exitAllowed_ = true;
    bool shownFlag_ = false;
};
