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
// a unit, one buy button per unit kind the level offers (never DECOY or
// VIP) for the buy slot. A button whose price exceeds the money is shown
// disabled and ignores taps. Buying and selling rebuild the panel 0.2 s
// later with the buy slot selected; upgrading rebuilds it at once. Every
// buy, sell and upgrade plays "HQPanelBuySellUpgrade" (also when the squad
// refuses it: nothing changes then). A unit slot pressed and dragged more
// than 0.02 of the screen sideways follows the finger; past its
// neighbour's home it swaps places with it in the squad.
//
// The squad comes through HQSquad (the game's binding: HQPanelSquad.h).
// Application thread only: taps arrive through MainScreen::OnTouchDown and
// MainScreen::HandleTouch inside the logic step.

#include "game/hud/HQPanelBase.h"

#include "core/base/Time.h"
#include "core/math/Vector.h"

#include <cstdint>

class HealthBar;
class MainScreen;
class UIPicture;
class UIText;

// A squad unit as the panel shows it.
struct HQUnitView {
    int kind = 8;
    uint32_t level = 0;
    float hp = 1.0f;
    // The shield's ratio; negative without a shield.
    float shield = -1.0f;
    bool canBeSold = true;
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
    // The orders: false, nothing changed, when the squad refuses.
    virtual bool BuyUnit(int kind) = 0;
    virtual bool SellUnit(int index) = 0;
    virtual bool UpgradeUnit(int index) = 0;
    virtual bool SwapUnits(int a, int b) = 0;
    // The panel opened (an arrival group for the bought units) and closed
    // (the group flies in).
    virtual void BeginArrival() = 0;
    virtual void CommitArrival() = 0;
};

// One action button over a slot: upgrade, sell or buy.
class HQActionButton : public UIElement {
public:
    enum Kind : int { KIND_NONE = 0, KIND_UPGRADE = 1, KIND_SELL = 2, KIND_BUY = 3 };

    HQActionButton(int slotIndex, int buttonIndex);
    void SetupBuy(int unitKind, uint32_t price, bool enabled);
    void SetupUpgrade(uint32_t price, bool enabled, bool blink);
    void SetupSell(uint32_t price);
    void SetEnabled(bool enabled);
    // Slides out from the slot or back (at once when immediate); a
    // force-hidden button is never shown.
    void SetShown(bool shown, bool immediate);
    void SetForcedHidden(bool hidden) { forcedHidden_ = hidden; }
    // The icon flashes white once.
    void Flash();
    void UpdateBlink(Time now);
    bool Matches(uint32_t elementId) const;

    int GetKind() const { return kind_; }
    int GetUnitKind() const { return unitKind_; }
    bool IsEnabled() const { return enabled_; }
    bool IsShownFlag() const { return shown_; }
    UIPicture* GetIcon() const { return icon_; }
    UIText* GetPrice() const { return price_; }

private:
    int kind_ = KIND_NONE;
    int unitKind_ = 8;
    int buttonIndex_;
    bool enabled_ = true;
    bool shown_ = true;
    bool forcedHidden_ = false;
    bool blink_ = false;
    Time nextPulse_;
    UIPicture* icon_ = nullptr;
    UIText* caption_ = nullptr;
    UIText* price_ = nullptr;
};

// One slot of the row.
class HQSlot : public UIElement {
public:
    enum Type : int { TYPE_EMPTY = 0, TYPE_UNIT = 1, TYPE_BUY = 2, TYPE_EXIT = 3 };
    static constexpr int kButtons = 6;

    explicit HQSlot(int index);
    // slot i's home: x = (i + 0.5) x 124 - 432, y = -60.
    static Vector HomeOf(int index);
    void Clear();
    void ShowUnit(const HQUnitView& unit, int index, const HQSquad& squad);
    void ShowBuy(const HQSquad& squad);
    void MakeExit(bool showMoney, uint32_t money);
    void SetMoney(bool shown, uint32_t money);
    void SetEnabled(bool enabled);
    void SetNumber(int index);
    void Select(bool immediate);
    void Deselect(bool immediate);
    void Flash();
    void UpdateBlinks(Time now);
    // The action button the element id hits, or null.
    HQActionButton* FindButton(uint32_t elementId) const;
    bool Matches(uint32_t elementId) const;

    int GetType() const { return type_; }
    int GetUnitKind() const { return unitKind_; }
    bool IsEnabled() const { return enabled_; }
    int GetActionCount() const { return actionCount_; }
    HQActionButton* GetButton(int index) const { return buttons_[index]; }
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
    bool enabled_ = true;
    Time nextPulse_;
    UIPicture* picture_ = nullptr;
    UIText* caption_ = nullptr;
    UIText* number_ = nullptr;
    UIText* money_ = nullptr;
    UIPicture* pips_[3] = {};
    HealthBar* health_ = nullptr;
    HQActionButton* buttons_[kButtons] = {};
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
    void SelectSlot(int index, bool immediate, bool reloadIcons);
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
