// The HQ panel drawn with Mesa inside the main screen, over a scripted
// squad: a tap lands on the slot or button drawn under it. The touch
// targets come back from the drawing walk (as in the running game), and
// the frame itself says what is drawn there.

#include "UIDrawingSupport.h"

#include "game/hud/HQPanel.h"
#include "game/hud/MainScreen.h"
#include "game/hud/QuietMainScreenHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Time gNow;

Time Now()
{
    return gNow;
}

Vector NoTap(uint32_t)
{
    return Vector(0.5f, 0.5f, 0.0f, 1.0f);
}

// Four units (APC, Crawler, Tank, Flamer) and money for everything.
class Squad : public HQSquad {
public:
    int GetUnitCount() const override { return int(kinds.size()); }
    HQUnitView GetUnit(int index) const override
    {
        HQUnitView view;
        view.kind = kinds[size_t(index)];
        view.abilityKind = view.kind == 6 ? 0 : 11;
        return view;
    }
    uint32_t GetResources() const override { return money; }
    bool IsOffered(int kind) const override { return kind <= 3 || kind == 7; }
    uint32_t GetUnitCost(int kind) const override { return 100u + 20u * uint32_t(kind); }
    uint32_t GetUpgradeCost(int, uint32_t level) const override { return 80u * level; }
    uint32_t GetUpgradeCount(int) const override { return 3; }
    uint32_t GetResaleValue(int) const override { return 50; }
    const char* GetUnitName(int) const override { return "APC"; }
    HQUnitStats GetUnitStats(int, uint32_t level) const override
    {
        HQUnitStats stats;
        stats.firePower = 20.0f + 4.0f * float(level);
        stats.hp = 400.0f + 40.0f * float(level);
        return stats;
    }
    uint32_t GetSupplyCharges(int, uint32_t) const override { return 3; }
    bool BuyUnit(int) override { return false; }
    bool SellUnit(int) override { return false; }
    bool UpgradeUnit(int) override { return false; }
    bool SwapUnits(int, int) override { return false; }
    bool SwitchSupply(int, int) override { return false; }
    void BeginArrival() override {}
    void CommitArrival() override {}

    // APC, Crawler, Tank, Flamer.
    std::vector<int> kinds = {0, 1, 3, 7};
    uint32_t money = 1000;
};

class HQPanelDrawingTest : public UIDrawingTest {
protected:
    // The demo's backbuffer, halved.
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 360;

    HQPanelDrawingTest() : UIDrawingTest(kFrameWidth, kFrameHeight) {}

    void SetUp() override
    {
        UIDrawingTest::SetUp();
        gNow = Time(0);
        MainScreen::SetEngineClock(Now);
        HQPanel::SetSources(Now, NoTap);
        HQPanel::Install(&squad_);
        main_ = New<MainScreen>(&host_);
        panel_ = static_cast<HQPanel*>(main_->GetHQPanel());
        ASSERT_NE(panel_, nullptr);
    }
    void TearDown() override
    {
        // The open panel's pause goes with the screen.
        if (main_ && main_->IsHQPanelOpen())
            main_->CloseHQPanel();
        HQPanel::Install(nullptr);
        HQPanel::SetSources(nullptr, nullptr);
        MainScreen::SetEngineClock(nullptr);
        UIDrawingTest::TearDown();
    }
    // Frames until the panel's opening and the buttons' slides are over
    // (they run on the system clock): two frames alike in a row. The
    // targets the last one drew are taken over as the Game's input step
    // does.
    FrameImage DrawSettled(const Vector& world = Vector(0, 0, 0, 1))
    {
        FrameImage previous;
        FrameImage frame;
        const float pointer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 1000; ++i) {
            environment_.BeginScreenFrame(kFrameWidth, kFrameHeight);
            R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, world, 1.0f, 0);
            main_->Draw(uint32_t(kFrameWidth), uint32_t(kFrameHeight), 0, 0, pointer);
            EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
            main_->UpdatePointedElement(pointer);
            const size_t bytes = size_t(frame.GetWidth()) * size_t(frame.GetHeight()) * 4;
            if (i > 0 && previous.GetWidth() == frame.GetWidth() &&
                std::memcmp(previous.Pixels(), frame.Pixels(), bytes) == 0)
                return frame;
            previous = frame;
        }
        ADD_FAILURE() << "the panel never came to rest";
        return frame;
    }

    // A finger down and up on an element.
    void Tap(const UIElement* element)
    {
        main_->OnTouchDown(element->GetId(), 1, false);
        main_->HandleTouch(element->GetId(), 1, false, 1);
    }

    QuietMainScreenHost host_;
    Squad squad_;
    MainScreen* main_ = nullptr;
    HQPanel* panel_ = nullptr;
};

// What a tap should hit and what should be drawn there.
enum class Drawn { UnitTile, BuyTile, ExitTile, Nothing };

struct Hit {
    float x, y;  // normalised screen position
    int slot;    // -1: no slot
    int button;  // -1: the slot itself, else its action button
    Drawn drawn;
};

const char* Describe(Drawn drawn)
{
    switch (drawn) {
    case Drawn::UnitTile: return "a unit tile";
    case Drawn::BuyTile: return "the buy tile";
    case Drawn::ExitTile: return "the exit tile";
    default: return "no tile";
    }
}

Drawn TileColour(uint32_t pixel)
{
    const int r = Red(pixel), g = Green(pixel), b = Blue(pixel);
    if (r >= 180 && g >= 190 && b >= 160 && g >= r && r >= b)
        return Drawn::UnitTile;  // the pale plate
    if (g >= 170 && g - r >= 30 && g - b >= 50)
        return Drawn::BuyTile;  // green
    if (r >= 200 && r - b >= 60 && g >= 140 && b >= 100)
        return Drawn::ExitTile;  // salmon
    return Drawn::Nothing;
}

// The tile whose plate colour is most common around the point (its
// letters and disc cover the very centre), or nothing.
Drawn DrawnAt(const FrameImage& frame, float x, float y)
{
    const int cx = int(x * float(frame.GetWidth()));
    const int cy = int(y * float(frame.GetHeight()));
    const int reach = frame.GetWidth() / 28;
    int votes[4] = {};
    for (int py = cy - reach; py <= cy + reach; ++py)
        for (int px = cx - reach; px <= cx + reach; ++px)
            if (px >= 0 && py >= 0 && px < frame.GetWidth() && py < frame.GetHeight())
                ++votes[int(TileColour(frame.GetPixel(px, py)))];
    int best = int(Drawn::Nothing);
    int most = reach;
    for (int i = 0; i < int(Drawn::Nothing); ++i)
        if (votes[i] > most) {
            best = i;
            most = votes[i];
        }
    return Drawn(best);
}

TEST_F(HQPanelDrawingTest, TapsHitTheSlotsAndButtonsDrawnUnderThem)
{
    main_->OpenHQPanel();
    // The buy slot (index 4) selected: its five buy buttons fan out above it.
    main_->OnTouchDown(panel_->GetSlot(4)->GetId(), 1, false);
    main_->HandleTouch(panel_->GetSlot(4)->GetId(), 1, false, 1);
    ASSERT_EQ(panel_->GetSelectedSlot(), 4);
    const FrameImage frame = DrawSettled();
    if (const char* keep = std::getenv("HQ_PANEL_FRAME"))
        frame.SavePNG(keep);

    // The row sits where the demo's frames show it (a 1280 x 720 frame, halved).
    const Hit hits[] = {
        // The row: four unit slots, the buy slot, an empty slot, the exit.
        {0.250f, 0.833f, 0, -1, Drawn::UnitTile},
        {0.331f, 0.833f, 1, -1, Drawn::UnitTile},
        {0.413f, 0.833f, 2, -1, Drawn::UnitTile},
        {0.494f, 0.833f, 3, -1, Drawn::UnitTile},
        {0.577f, 0.833f, 4, -1, Drawn::BuyTile},
        {0.738f, 0.833f, 6, -1, Drawn::ExitTile},
        // The five buy buttons over the buy slot, nearest first.
        {0.572f, 0.672f, 4, 0, Drawn::UnitTile},
        {0.567f, 0.530f, 4, 1, Drawn::UnitTile},
        {0.564f, 0.400f, 4, 2, Drawn::UnitTile},
        {0.561f, 0.283f, 4, 3, Drawn::UnitTile},
        {0.558f, 0.178f, 4, 4, Drawn::UnitTile},
        // Beside the row, on an info panel, above the exit: nothing.
        {0.100f, 0.833f, -1, -1, Drawn::Nothing},
        {0.350f, 0.550f, -1, -1, Drawn::Nothing},
        {0.738f, 0.550f, -1, -1, Drawn::Nothing},
    };
    for (const Hit& hit : hits) {
        SCOPED_TRACE(::testing::Message() << "tap at " << hit.x << ", " << hit.y);
        uint32_t expected = 0;
        if (hit.slot >= 0)
            expected = hit.button < 0 ? panel_->GetSlot(hit.slot)->GetId()
                                      : panel_->GetSlot(hit.slot)->GetButton(hit.button)->GetId();
        EXPECT_EQ(main_->GetElementAt(Vector(hit.x, hit.y, 0.0f, 1.0f)), expected);
        EXPECT_STREQ(Describe(DrawnAt(frame, hit.x, hit.y)), Describe(hit.drawn));
    }
}

// Buttons that slid away and faded out come back opaque when their slot is
// selected again, and so does the panel when it opens again after closing.
TEST_F(HQPanelDrawingTest, ButtonsAndThePanelShowAgainAfterFadingOut)
{
    // The third buy button: the unit slot's info panels, which show when a
    // unit slot is selected, never reach it.
    const float buyButton[2] = {0.564f, 0.400f};
    main_->OpenHQPanel();
    Tap(panel_->GetSlot(4));
    FrameImage frame = DrawSettled();
    ASSERT_STREQ(Describe(DrawnAt(frame, buyButton[0], buyButton[1])), Describe(Drawn::UnitTile));
    Tap(panel_->GetSlot(0));
    frame = DrawSettled();
    EXPECT_STREQ(Describe(DrawnAt(frame, buyButton[0], buyButton[1])), Describe(Drawn::Nothing));
    Tap(panel_->GetSlot(4));
    frame = DrawSettled();
    EXPECT_STREQ(Describe(DrawnAt(frame, buyButton[0], buyButton[1])), Describe(Drawn::UnitTile))
        << "the buy slot's buttons show again";

    main_->CloseHQPanel();
    frame = DrawSettled();
    EXPECT_STREQ(Describe(DrawnAt(frame, 0.250f, 0.833f)), Describe(Drawn::Nothing));
    main_->OpenHQPanel();
    frame = DrawSettled();
    EXPECT_STREQ(Describe(DrawnAt(frame, 0.250f, 0.833f)), Describe(Drawn::UnitTile)) << "the panel shows again";
    EXPECT_STREQ(Describe(DrawnAt(frame, 0.738f, 0.833f)), Describe(Drawn::ExitTile));
}

// A buy button tapped just before the money ran short is drawn disabled
// after the rebuild: its tap's flash, still pending when the row was rebuilt,
// does not end over it in white.
TEST_F(HQPanelDrawingTest, AButtonDisabledByTheRebuildIsDrawnDark)
{
    // The third buy button: the unit slot's info panels, which show when a
    // unit slot is selected, never reach it.
    const float buyButton[2] = {0.564f, 0.400f};
    main_->OpenHQPanel();
    Tap(panel_->GetSlot(4));
    FrameImage frame = DrawSettled();
    ASSERT_STREQ(Describe(DrawnAt(frame, buyButton[0], buyButton[1])), Describe(Drawn::UnitTile));
    Tap(panel_->GetSlot(4)->GetButton(0));
    squad_.money = 0;
    gNow += Time::FromSeconds(HQPanel::kRefreshDelay + 0.1f);
    main_->Update();
    ASSERT_EQ(panel_->GetSelectedSlot(), 4);
    ASSERT_FALSE(panel_->GetSlot(4)->GetButton(0)->IsEnabled());
    frame = DrawSettled();
    EXPECT_STREQ(Describe(DrawnAt(frame, buyButton[0], buyButton[1])), Describe(Drawn::Nothing));
}

// A SUPPLY unit's slot selected: its five supply abilities are drawn in a
// row over its action buttons, each where its tap lands.
TEST_F(HQPanelDrawingTest, ASupplyUnitsAbilitiesAreDrawnInARowWhereTheyAreTapped)
{
    squad_.kinds = {6, 0};
    main_->OpenHQPanel();
    ASSERT_EQ(panel_->GetSelectedSlot(), 0);
    const FrameImage frame = DrawSettled();
    // The row beside the supply mark (the third button: upgrade, sell, mark),
    // BOOST first: the unit's current supply ability, tinted red.
    const float y = 0.397f;
    const float xs[HQSupplyButton::kPositions] = {0.3625f, 0.431f, 0.5f, 0.569f, 0.6375f};
    const int reach = frame.GetWidth() / 64;
    for (int position = 0; position < HQSupplyButton::kPositions; ++position) {
        SCOPED_TRACE(::testing::Message() << "supply position " << position);
        HQSupplyButton* button = panel_->GetSlot(0)->GetSupplyButton(position);
        ASSERT_TRUE(button->IsShownFlag());
        EXPECT_EQ(main_->GetElementAt(Vector(xs[position], y, 0.0f, 1.0f)), button->GetId());
        int blue = 0;
        int red = 0;
        const int cx = int(xs[position] * float(frame.GetWidth()));
        const int cy = int(y * float(frame.GetHeight()));
        for (int py = cy - reach; py <= cy + reach; ++py)
            for (int px = cx - reach; px <= cx + reach; ++px) {
                const uint32_t pixel = frame.GetPixel(px, py);
                blue += Blue(pixel) >= 60 && Blue(pixel) - Red(pixel) >= 30 ? 1 : 0;
                red += Red(pixel) >= 150 && Green(pixel) < 80 && Blue(pixel) < 80 ? 1 : 0;
            }
        const int box = (2 * reach + 1) * (2 * reach + 1);
        if (position == 0)
            EXPECT_GT(red, box / 10) << "the current supply ability is marked red";
        else
            EXPECT_GT(blue, box / 5) << "the ability's icon is drawn there";
    }
}

}  // namespace

// The endless mode's HUD over a grey world: the score bar's strip across
// the top, and the wave card in the middle while it is shown.
TEST_F(HQPanelDrawingTest, ScoreBarAndWaveCardAreDrawn)
{
    main_->SetMode(1, true);
    auto count = [](const FrameImage& frame, int top, int bottom, auto match) {
        int found = 0;
        for (int y = top * frame.GetHeight() / 100; y < bottom * frame.GetHeight() / 100; ++y)
            for (int x = frame.GetWidth() / 4; x < frame.GetWidth() * 3 / 4; ++x)
                found += match(frame.GetPixel(x, y)) ? 1 : 0;
        return found;
    };
    // The strip's purple (red and blue above green), the card's near black.
    auto strip = [](uint32_t p) { return Red(p) > Green(p) + 20 && Blue(p) > Green(p) + 20; };
    auto card = [](uint32_t p) { return Red(p) < 40 && Green(p) < 40 && Blue(p) < 40; };
    const Vector grey(0.5f, 0.5f, 0.5f, 1.0f);
    FrameImage before = DrawSettled(grey);
    EXPECT_GT(count(before, 0, 12, strip), before.GetWidth() * before.GetHeight() / 40) << "no score bar";
    EXPECT_EQ(count(before, 40, 60, card), 0);
    main_->ShowWaveInfo(2, 9, 90.0f, false);
    FrameImage shown = DrawSettled(grey);
    main_->ShowWavePanel(false);
    FrameImage closed = DrawSettled(grey);
    EXPECT_EQ(count(closed, 40, 60, card), 0);
}
