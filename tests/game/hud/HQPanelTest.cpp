// The HQ panel on the main screen without a renderer, over a squad that
// records its orders: the rows of slots the squad and the blocks make, the
// buy, sell and upgrade taps with their refusals, the deferred rebuild, the
// exit, and the reordering drag.

#include "engine/scene/SceneTestSupport.h"

#include "game/hud/HQPanel.h"
#include "game/hud/HUDTextBoxes.h"
#include "game/hud/MainScreen.h"
#include "game/hud/QuietMainScreenHost.h"

#include "Engine/loop/Game.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "ui/UIPicture.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTank = 0;
constexpr int kSoldiers = 1;
constexpr int kSupport = 2;
constexpr int kDecoy = 4;
constexpr int kVip = 5;
constexpr int kSupply = 6;

std::vector<std::string> gSounds;
Time gNow;
std::map<uint32_t, Vector> gTaps;

void RecordSound(const char* entry)
{
    gSounds.push_back(entry);
}

int Played(const char* entry)
{
    return int(std::count(gSounds.begin(), gSounds.end(), entry));
}

Time Now()
{
    return gNow;
}

Vector TapAt(uint32_t tap)
{
    return gTaps[tap];
}

// A text as its render half holds it (plain ASCII here).
std::string TextOf(const UIText* text)
{
    std::string out;
    for (const char16_t* c = text->GetRenderText(); c && *c; ++c)
        out += char(*c);
    return out;
}

// A squad of unit kinds with money; every order is recorded.
class ScriptedSquad : public HQSquad {
public:
    int GetUnitCount() const override { return int(units.size()); }
    HQUnitView GetUnit(int index) const override
    {
        HQUnitView view;
        view.kind = units[size_t(index)];
        view.level = levels[size_t(index)];
        view.abilityKind = size_t(index) < abilities.size() ? abilities[size_t(index)] : 11;
        return view;
    }
    uint32_t GetResources() const override { return money; }
    bool IsOffered(int kind) const override { return kind != 6; }
    uint32_t GetUnitCost(int kind) const override { return 100u + 10u * uint32_t(kind); }
    uint32_t GetUpgradeCost(int, uint32_t level) const override { return 50u * level; }
    uint32_t GetUpgradeCount(int) const override { return 3; }
    uint32_t GetResaleValue(int) const override { return 40; }
    const char* GetUnitName(int kind) const override { return kind == kTank ? "TANK_A" : "OTHER"; }
    HQUnitStats GetUnitStats(int kind, uint32_t level) const override
    {
        HQUnitStats stats;
        stats.firePower = kind == kTank ? 10.0f + 2.0f * float(level) : 0.0f;
        stats.hp = hpBase + hpStep * float(level);
        stats.shield = kind == kSupport ? 80.0f : 0.0f;
        return stats;
    }
    uint32_t GetSupplyCharges(int position, uint32_t level) const override { return uint32_t(position) + level + 1; }
    bool BuyUnit(int kind) override
    {
        orders.push_back("buy " + std::to_string(kind));
        if (units.size() >= 6 || money < GetUnitCost(kind))
            return false;
        money -= GetUnitCost(kind);
        units.push_back(kind);
        levels.push_back(0);
        abilities.push_back(kind == kSupply ? 0 : 11);
        return true;
    }
    bool SellUnit(int index) override
    {
        orders.push_back("sell " + std::to_string(index));
        money += 40;
        units.erase(units.begin() + index);
        levels.erase(levels.begin() + index);
        abilities.erase(abilities.begin() + index);
        return true;
    }
    bool UpgradeUnit(int index) override
    {
        orders.push_back("upgrade " + std::to_string(index));
        const uint32_t cost = GetUpgradeCost(0, levels[size_t(index)] + 1);
        if (money < cost)
            return false;
        money -= cost;
        ++levels[size_t(index)];
        return true;
    }
    bool SwapUnits(int a, int b) override
    {
        orders.push_back("swap " + std::to_string(a) + " " + std::to_string(b));
        // A test may give more units than it gives levels or abilities.
        levels.resize(units.size(), 0);
        abilities.resize(units.size(), 11);
        std::swap(units[size_t(a)], units[size_t(b)]);
        std::swap(levels[size_t(a)], levels[size_t(b)]);
        std::swap(abilities[size_t(a)], abilities[size_t(b)]);
        return true;
    }
    bool SwitchSupply(int index, int position) override
    {
        orders.push_back("supply " + std::to_string(index) + " " + std::to_string(position));
        abilities[size_t(index)] = HQSupplyButton::AbilityKindAt(position);
        return true;
    }
    void BeginArrival() override { orders.push_back("begin arrival"); }
    void CommitArrival() override { orders.push_back("commit arrival"); }

    std::vector<int> units = {kTank, kSoldiers};
    std::vector<uint32_t> levels = {0, 0};
    std::vector<int> abilities = {11, 11};
    uint32_t money = 500;
    float hpBase = 200.0f;
    float hpStep = 50.0f;
    std::vector<std::string> orders;
};

class HQPanelTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gSounds.clear();
        gTaps.clear();
        gNow = Time(0);
        SetHUDSoundPlayer(RecordSound);
        MainScreen::SetEngineClock(Now);
        HQPanel::SetSources(Now, TapAt);
        HQPanel::Install(&squad_);
        screen_ = new MainScreen(&host_);
        panel_ = static_cast<HQPanel*>(screen_->GetHQPanel());
        squad_.orders.clear();
    }
    void TearDown() override
    {
        screen_->Release();
        EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused()) << "every pause was given back";
        HQPanel::Install(nullptr);
        HQPanel::SetSources(nullptr, nullptr);
        MainScreen::SetEngineClock(nullptr);
        SetHUDSoundPlayer(nullptr);
        SceneTest::TearDown();
    }
    void Open()
    {
        screen_->OpenHQPanel();
        ASSERT_TRUE(screen_->IsHQPanelOpen());
    }
    // A finger down and up on an element, at a screen position.
    void Tap(uint32_t element, uint32_t tap = 1, float x = 0.5f)
    {
        gTaps[tap] = Vector(x, 0.5f, 0, 1);
        screen_->OnTouchDown(element, tap, false);
        screen_->Update();
        screen_->HandleTouch(element, tap, false, 1);
    }
    void Wait(float seconds)
    {
        gNow += Time::FromSeconds(seconds);
        screen_->Update();
    }
    HQSlot* Slot(int i) const { return panel_->GetSlot(i); }
    // The buy button of the kind in the buy slot, or null.
    HQActionButton* BuyButton(int kind) const
    {
        for (int i = 0; i < HQPanel::kSlots; ++i)
            if (Slot(i)->GetType() == HQSlot::TYPE_BUY)
                for (int b = 0; b < HQSlot::kButtons; ++b)
                    if (Slot(i)->GetButton(b)->GetKind() == HQActionButton::KIND_BUY &&
                        Slot(i)->GetButton(b)->GetUnitKind() == kind && b < Slot(i)->GetActionCount())
                        return Slot(i)->GetButton(b);
        return nullptr;
    }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (int i = 0; i < HQPanel::kSlots; ++i)
            types.push_back(Slot(i)->GetType());
        return types;
    }

    QuietMainScreenHost host_;
    ScriptedSquad squad_;
    MainScreen* screen_ = nullptr;
    HQPanel* panel_ = nullptr;
};

TEST_F(HQPanelTest, TheRowFollowsTheSquadAndTheBlocks)
{
    using T = std::vector<int>;
    struct Row {
        std::vector<int> units;
        bool buyBlocked;
        T types;
        bool exitEnabled;
        bool moneyOnExit;
    };
    const Row rows[] = {
        {{kTank, kSoldiers}, false, T{1, 1, 2, 0, 0, 0, 3}, true, false},
        {{kTank, kTank, kTank, kTank, kTank, kTank}, false, T{1, 1, 1, 1, 1, 1, 3}, true, true},
        {{kTank}, true, T{1, 0, 0, 0, 0, 0, 3}, true, true},
        {{kVip}, false, T{1, 2, 0, 0, 0, 0, 3}, false, false},
        {{}, false, T{2, 0, 0, 0, 0, 0, 3}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.units.size() << " units, buy blocked " << row.buyBlocked);
        squad_.units = row.units;
        squad_.levels.assign(row.units.size(), 0);
        panel_->SetBuyBlocked(row.buyBlocked);
        panel_->Refresh();
        EXPECT_EQ(Types(), row.types);
        EXPECT_EQ(Slot(HQPanel::kExitSlot)->IsEnabled(), row.exitEnabled);
    }
    // DECOY and VIP are never for sale, and a kind the level does not offer neither.
    panel_->SetBuyBlocked(false);
    squad_.units = {kTank};
    panel_->Refresh();
    EXPECT_NE(BuyButton(kTank), nullptr);
    EXPECT_EQ(BuyButton(kDecoy), nullptr);
    EXPECT_EQ(BuyButton(kVip), nullptr);
    EXPECT_EQ(BuyButton(6), nullptr);
    EXPECT_EQ(Slot(1)->GetActionCount(), 5);
}

TEST_F(HQPanelTest, ABuyTapBuysAndTheRowIsRebuiltWithTheBuySlotSelected)
{
    Open();
    EXPECT_TRUE(screen_->IsModalPaused());
    EXPECT_EQ(squad_.orders, std::vector<std::string>{"begin arrival"});
    EXPECT_EQ(panel_->GetSelectedSlot(), 0);
    // Select the buy slot, then tap its first button.
    Tap(Slot(2)->GetId());
    EXPECT_EQ(panel_->GetSelectedSlot(), 2);
    HQActionButton* tank = BuyButton(kTank);
    ASSERT_NE(tank, nullptr);
    EXPECT_TRUE(tank->IsShownFlag());
    Tap(tank->GetId());
    EXPECT_EQ(squad_.orders.back(), "buy 0");
    EXPECT_EQ(squad_.money, 400u);
    EXPECT_EQ(Played("HQPanelBuySellUpgrade"), 1);
    EXPECT_EQ(panel_->GetRefreshState(), 2);
    EXPECT_EQ(panel_->GetSelectedSlot(), -1);
    Wait(0.1f);
    EXPECT_EQ(panel_->GetRefreshState(), 2);
    Wait(0.15f);
    EXPECT_EQ(panel_->GetRefreshState(), 1);
    EXPECT_EQ(Types(), (std::vector<int>{1, 1, 1, 2, 0, 0, 3}));
    EXPECT_EQ(panel_->GetSelectedSlot(), 3);

    // The exit closes the panel: the pause goes and the bought units fly in.
    Tap(Slot(HQPanel::kExitSlot)->GetId());
    EXPECT_FALSE(screen_->IsHQPanelOpen());
    EXPECT_FALSE(screen_->IsModalPaused());
    EXPECT_EQ(squad_.orders.back(), "commit arrival");
}

TEST_F(HQPanelTest, RefusalsChangeNothing)
{
    // Too little money: the button is disabled and ignores the tap.
    squad_.money = 50;
    Open();
    Tap(Slot(2)->GetId());
    HQActionButton* tank = BuyButton(kTank);
    ASSERT_NE(tank, nullptr);
    EXPECT_FALSE(tank->IsEnabled());
    Tap(tank->GetId());
    EXPECT_EQ(squad_.orders, std::vector<std::string>{"begin arrival"});
    EXPECT_EQ(Played("HQPanelBuySellUpgrade"), 0);
    EXPECT_EQ(squad_.units.size(), 2u);

    // The squad refuses an upgrade (too little money): the sound plays, nothing changes.
    squad_.money = 60;
    panel_->Refresh();
    Tap(Slot(0)->GetId());
    HQActionButton* upgrade = Slot(0)->GetButton(0);
    ASSERT_EQ(upgrade->GetKind(), HQActionButton::KIND_UPGRADE);
    squad_.money = 10;
    Tap(upgrade->GetId());
    EXPECT_EQ(squad_.orders.back(), "upgrade 0");
    EXPECT_EQ(Played("HQPanelBuySellUpgrade"), 1);
    EXPECT_EQ(squad_.levels[0], 0u);
    EXPECT_EQ(squad_.money, 10u);
    EXPECT_FALSE(Slot(0)->GetButton(0)->IsEnabled()) << "rebuilt at once";
}

TEST_F(HQPanelTest, SellAndUpgrade)
{
    Open();
    Tap(Slot(0)->GetId());
    HQActionButton* upgrade = Slot(0)->GetButton(0);
    HQActionButton* sell = Slot(0)->GetButton(1);
    ASSERT_EQ(upgrade->GetKind(), HQActionButton::KIND_UPGRADE);
    ASSERT_EQ(sell->GetKind(), HQActionButton::KIND_SELL);
    Tap(upgrade->GetId());
    EXPECT_EQ(squad_.levels[0], 1u);
    EXPECT_EQ(panel_->GetSelectedSlot(), 0) << "the slot stays selected";
    EXPECT_EQ(TextOf(upgrade->GetValueText(0)), "120") << "the fire power at level 1";
    Tap(sell->GetId());
    EXPECT_EQ(squad_.orders.back(), "sell 0");
    EXPECT_EQ(squad_.units, std::vector<int>{kSoldiers});
    Wait(0.3f);
    EXPECT_EQ(Types(), (std::vector<int>{1, 2, 0, 0, 0, 0, 3}));
    EXPECT_EQ(panel_->GetSelectedSlot(), 1);
    // The slot's upgrade button now shows a kind without fire power: no number, not the tank's.
    ASSERT_EQ(Slot(0)->GetButton(0), upgrade);
    EXPECT_EQ(TextOf(upgrade->GetValueText(0)), "");
    EXPECT_EQ(TextOf(upgrade->GetValueText(1)), "200");
    EXPECT_EQ(Played("HQPanelBuySellUpgrade"), 2);

    // Selling blocked: no sell button at the next rebuild.
    panel_->SetSellBlocked(true);
    panel_->Refresh();
    EXPECT_EQ(Slot(0)->GetActionCount(), 1);
}

TEST_F(HQPanelTest, TheExitAndTheBackRequest)
{
    // A lone VIP: the exit slot is disabled, but the back request closes the panel.
    squad_.units = {kVip};
    squad_.levels = {0};
    Open();
    Tap(Slot(HQPanel::kExitSlot)->GetId());
    EXPECT_TRUE(screen_->IsHQPanelOpen());
    screen_->OnBackRequest();
    EXPECT_FALSE(screen_->IsHQPanelOpen());
    // An empty squad: nothing closes it.
    squad_.units.clear();
    squad_.levels.clear();
    Open();
    screen_->OnBackRequest();
    Tap(Slot(HQPanel::kExitSlot)->GetId());
    EXPECT_TRUE(screen_->IsHQPanelOpen());
    squad_.units = {kTank};
    squad_.levels = {0};
    screen_->CloseHQPanel();
}

TEST_F(HQPanelTest, DraggingAUnitSlotPastItsNeighbourSwapsThem)
{
    squad_.units = {kTank, kSoldiers, 2};
    squad_.levels = {0, 0, 0};
    Open();
    HQSlot* dragged = Slot(1);
    gTaps[5] = Vector(0.5f, 0.5f, 0, 1);
    screen_->OnTouchDown(dragged->GetId(), 5, false);
    EXPECT_EQ(panel_->GetDragState(), 1);
    // A press that barely moves stays a press.
    gTaps[5] = Vector(0.51f, 0.5f, 0, 1);
    screen_->Update();
    EXPECT_EQ(panel_->GetDragState(), 1);
    // 75 units left: past the left neighbour's home + 49.6.
    gTaps[5] = Vector(0.5f - 75.0f / 1280.0f, 0.5f, 0, 1);
    screen_->Update();
    EXPECT_EQ(panel_->GetDragState(), 2);
    EXPECT_EQ(squad_.orders.back(), "swap 0 1");
    EXPECT_EQ(panel_->GetSwapCount(), 1);
    EXPECT_TRUE(panel_->IsReordering());
    EXPECT_EQ(panel_->GetSlot(0), dragged);
    EXPECT_EQ(squad_.units, (std::vector<int>{kSoldiers, kTank, 2}));
    // Released after a real drag: no tap.
    screen_->HandleTouch(dragged->GetId(), 5, false, 0);
    EXPECT_EQ(panel_->GetDragState(), 0);
    EXPECT_FALSE(panel_->IsReordering());

    // Dragged right onto the buy slot: never swapped with it.
    HQSlot* last = Slot(2);
    gTaps[6] = Vector(0.5f, 0.5f, 0, 1);
    screen_->OnTouchDown(last->GetId(), 6, false);
    gTaps[6] = Vector(0.5f + 200.0f / 1280.0f, 0.5f, 0, 1);
    screen_->Update();
    EXPECT_EQ(panel_->GetSwapCount(), 1);
    EXPECT_EQ(Slot(3)->GetType(), HQSlot::TYPE_BUY);
    screen_->HandleTouch(last->GetId(), 6, false, 0);
}

TEST_F(HQPanelTest, TheBlocksAreSavedAndRead)
{
    panel_->SetBuyBlocked(true);
    panel_->SetUpgradeBlocked(true);
    panel_->SetExitButtonActive(false);
    auto* stream = new MemoryOutputStream();
    FileWriter out(stream);
    ASSERT_TRUE(panel_->SaveState(out));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    out.Discard();
    ASSERT_EQ(bytes.size(), 4u);
    panel_->Reset();
    squad_.units = {kTank};
    panel_->Refresh();
    EXPECT_EQ(Slot(1)->GetType(), HQSlot::TYPE_BUY);
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(panel_->LoadState(reader));
    panel_->Refresh();
    EXPECT_EQ(Slot(1)->GetType(), HQSlot::TYPE_EMPTY);
    EXPECT_EQ(Slot(0)->GetActionCount(), 1) << "upgrade blocked: only the sell button";
    EXPECT_FALSE(panel_->IsExitAllowed());
    panel_->Reset();
    FileReader cut(new MemoryInputStream(bytes.data(), 2));
    EXPECT_FALSE(panel_->LoadState(cut));
    EXPECT_TRUE(panel_->IsExitAllowed()) << "nothing applied";
}

}  // namespace

TEST_F(HQPanelTest, ActionButtonsCarryInfoPanelsOnTheirSlotsSide)
{
    squad_.units = {kTank, kSoldiers, kTank, kTank};
    squad_.levels = {0, 0, 0, 0};
    squad_.abilities.assign(4, 11);
    Open();
    // Slots 0-3 show their panels on the right, 4-6 on the left.
    for (int i = 0; i < HQPanel::kSlots; ++i)
        for (int b = 0; b < HQSlot::kButtons; ++b)
            ASSERT_EQ(Slot(i)->GetButton(b)->GetSide(),
                      i <= 3 ? HQActionButton::SIDE_RIGHT : HQActionButton::SIDE_LEFT);
    // The buy button: the kind's name and price, its fire power and armour
    // (bar width = value x scale) and no gain.
    HQActionButton* buy = BuyButton(kTank);
    ASSERT_NE(buy, nullptr);
    EXPECT_STREQ(buy->GetName()->GetLocalizationId().c_str(), "System/UnitNames/TANK_A");
    EXPECT_EQ(TextOf(buy->GetPrice()), "100$");
    EXPECT_FLOAT_EQ(buy->GetValueBar(0)->GetRenderSize().x, 10.0f * 10.0f * 0.5f);
    EXPECT_FLOAT_EQ(buy->GetValueBar(1)->GetRenderSize().x, 200.0f * 0.5f);
    EXPECT_FALSE(buy->GetIncrementBar(0)->IsVisible());
    // The upgrade button previews the next level's gain in red.
    HQActionButton* upgrade = Slot(0)->GetButton(0);
    ASSERT_EQ(upgrade->GetKind(), HQActionButton::KIND_UPGRADE);
    EXPECT_EQ(TextOf(upgrade->GetPrice()), "50$");
    EXPECT_TRUE(upgrade->GetIncrementBar(0)->IsVisible());
    EXPECT_FLOAT_EQ(upgrade->GetIncrementBar(0)->GetRenderSize().x, 2.0f * 10.0f * 0.5f);
    EXPECT_EQ(TextOf(upgrade->GetIncrementText(1)), "+50");
    // A sale shows no stats; a kind without fire power shows no gain in it.
    HQActionButton* sell = Slot(0)->GetButton(1);
    ASSERT_EQ(sell->GetKind(), HQActionButton::KIND_SELL);
    EXPECT_FALSE(sell->GetStats()->IsVisible());
    EXPECT_FALSE(Slot(1)->GetButton(0)->GetIncrementBar(0)->IsVisible());
    // A dragged reorder moves the panels of the two slots to their new side.
    squad_.units = {kTank, kSoldiers, kTank, kTank, kTank};
    squad_.levels.assign(5, 0);
    squad_.abilities.assign(5, 11);
    panel_->Refresh();
    const uint32_t tap = 7;
    gTaps[tap] = Vector(0.6f, 0.9f, 0, 1);
    screen_->OnTouchDown(Slot(4)->GetId(), tap, false);
    gTaps[tap] = Vector(0.6f - 74.4f / 1280.0f, 0.9f, 0, 1);
    screen_->Update();
    screen_->Update();
    EXPECT_EQ(squad_.orders.back(), "swap 3 4");
    EXPECT_EQ(Slot(3)->GetButton(0)->GetSide(), HQActionButton::SIDE_RIGHT);
    EXPECT_EQ(Slot(4)->GetButton(0)->GetSide(), HQActionButton::SIDE_LEFT);
    screen_->HandleTouch(Slot(3)->GetId(), tap, false, 1);
}

// A gain whose bar reaches the end of its room keeps its text inside the
// panel, however many digits it has.
TEST_F(HQPanelTest, AGainsTextStaysInsideItsInfoPanel)
{
    squad_.units = {kTank};
    squad_.levels = {0};
    squad_.abilities.assign(1, 11);
    for (const float step : {80.0f, 180.0f, 1800.0f}) {
        SCOPED_TRACE(step);
        squad_.hpBase = 600.0f;
        squad_.hpStep = step;
        panel_->Refresh();
        Open();
        HQActionButton* upgrade = Slot(0)->GetButton(0);
        ASSERT_EQ(upgrade->GetKind(), HQActionButton::KIND_UPGRADE);
        const UIElement* bar = upgrade->GetValueBar(1);
        const UIText* gain = upgrade->GetIncrementText(1);
        ASSERT_TRUE(gain->IsVisible());
        const float roomEnd = bar->GetRenderPosition().x + bar->GetRenderSize().x;
        const float characters = float(TextOf(gain).size());
        EXPECT_LE(gain->GetRenderPosition().x + 10.0f * characters, roomEnd + 0.01f) << TextOf(gain);
        EXPECT_GE(gain->GetRenderPosition().x, bar->GetRenderPosition().x);
    }
}

TEST_F(HQPanelTest, ASupplyUnitsAbilitiesShowOverItsSlotAndSwitchForFree)
{
    // Three SUPPLY units: BOOST (position 0) on the first, SMOKE (2) on both others.
    squad_.units = {kSupply, kSupply, kSupply};
    squad_.levels = {1, 0, 0};
    squad_.abilities = {0, 2, 2};
    Open();
    HQSlot* slot = Slot(0);
    ASSERT_EQ(slot->GetActionCount(), 3);
    EXPECT_EQ(slot->GetButton(2)->GetKind(), HQActionButton::KIND_SUPPLY);
    for (int p = 0; p < HQSupplyButton::kPositions; ++p) {
        SCOPED_TRACE(p);
        const HQSupplyButton* button = slot->GetSupplyButton(p);
        EXPECT_TRUE(button->IsShownFlag());
        EXPECT_EQ(button->IsSelected(), p == 0);
        EXPECT_EQ(button->IsLocked(), p == 2) << "two others carry SMOKE";
        EXPECT_EQ(button->GetChargesShown(), std::min(p + 2, HQSupplyButton::kMaxCharges));
        EXPECT_FALSE(Slot(1)->GetSupplyButton(p)->IsShownFlag()) << "only the selected slot's row shows";
    }
    // A locked ability refuses and says why, once.
    squad_.orders.clear();
    Tap(slot->GetSupplyButton(2)->GetId());
    Tap(slot->GetSupplyButton(2)->GetIcon()->GetId());
    EXPECT_TRUE(squad_.orders.empty());
    EXPECT_TRUE(slot->GetSupplyButton(2)->IsHintShown());
    EXPECT_STREQ(screen_->GetHintBox()->GetTextBox()->GetLocalizationId().c_str(), HQSupplyButton::kLockedHint);
    // A free one switches the unit at no cost; the hint goes.
    const int pressed = Played("MainScreenButtonPressed");
    Tap(slot->GetSupplyButton(1)->GetId());
    EXPECT_EQ(squad_.orders, std::vector<std::string>{"supply 0 1"});
    EXPECT_EQ(Played("MainScreenButtonPressed"), pressed + 1);
    EXPECT_EQ(Played("HQPanelBuySellUpgrade"), 0);
    EXPECT_TRUE(slot->GetSupplyButton(1)->IsSelected());
    EXPECT_FALSE(slot->GetSupplyButton(0)->IsSelected());
    // The carried ability again: nothing.
    Tap(slot->GetSupplyButton(1)->GetId());
    EXPECT_EQ(squad_.orders.size(), 1u);
    // Another slot selected: the row goes with its hint.
    Tap(slot->GetSupplyButton(2)->GetId());
    EXPECT_TRUE(slot->GetSupplyButton(2)->IsHintShown());
    Tap(Slot(1)->GetId());
    for (int p = 0; p < HQSupplyButton::kPositions; ++p)
        EXPECT_FALSE(slot->GetSupplyButton(p)->IsShownFlag());
    EXPECT_FALSE(slot->GetSupplyButton(2)->IsHintShown());
}
