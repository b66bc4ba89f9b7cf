// The HUD's widgets on their own: requester votes, the health bar's values,
// the level marker, the countdown text, the targeter's labels and markers,
// and the remote connector array's entries.

#include "engine/scene/SceneTestSupport.h"

#include "game/entities/RemoteConnectorArray.h"
#include "game/hud/HUDElement.h"
#include "game/hud/HealthBars.h"
#include "game/hud/InWorldMarkers.h"
#include "game/hud/LoadingPanel.h"
#include "game/hud/TargeterOverlay.h"

#include "ui/UIAction.h"
#include "ui/UIDrawing.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UITextBox.h"

#include "core/base/Time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the visibility it applies.
class CountingHUDElement : public HUDElement {
public:
    int shows = 0;
    int hides = 0;

protected:
    // The counting comes first and the base class then does its normal work, so the element still
    // becomes visible or hidden as a plain HUDElement would.
    void ApplyVisibility(bool visible, bool immediate) override
    {
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands in the chosen member.
        ++(visible ? shows : hides);
        HUDElement::ApplyVisibility(visible, immediate);
    }
};

TEST(HUDElementTest, ShownOnlyWhileEveryRequesterAllows)
{
    // Made with new and given up through Release at the end of the test, not with delete.
    auto* element = new CountingHUDElement();
    HUDRequester first = kHUDAllow;
    HUDRequester second = kHUDAllow;
    struct Vote {
        HUDRequester* requester;
        bool visible;
        bool shownAfter;
        int hideCount;
    };
    // The rows are one sequence, each starting from the state the row before left. The hide count
    // runs 1, 1, 2, 1, 0, 0, and the element is back on screen at the fifth row, when the count
    // reaches 0; one requester allowing it again at the fourth is not enough.
    const Vote votes[] = {
        {&first, false, false, 1},  {&first, false, false, 1},  // the same vote twice counts once
        {&second, false, false, 2}, {&first, true, false, 1},
        {&second, true, true, 0},   {&second, true, true, 0},  // an allowing vote never takes the count below 0
    };
    for (const Vote& vote : votes) {
        element->RequestVisible(vote.visible, *vote.requester, false);
        EXPECT_EQ(element->IsVisible(), vote.shownAfter);
        EXPECT_EQ(element->GetHideCount(), vote.hideCount);
    }
    // Six votes give one hide, at the first row, and one show, at the fifth.
    EXPECT_EQ(element->hides, 1) << "only the transitions animate";
    EXPECT_EQ(element->shows, 1);
    element->Release();
}

TEST(HealthBarTest, ValuesPickColourSecondBarAndPips)
{
    // The height 14 and the factor -1.1 come back in the pip bar's position below: one step is 14
    // * -1.1 = -15.4. The last argument false picks the variant that has a second bar and pips.
    auto* bar = new HealthBar(60.0f, 14.0f, -1.1f, false);
    const Vector blue(0.23f, 0.65f, 1.0f, 1.0f);
    const Vector red(1.0f, 0.0f, 0.0f, 1.0f);
    // A negative second value stands for having no second bar, as opposed to an empty one.
    bar->SetValues(0.3f, -1.0f, 0, 0);
    // The limit itself counts as red. Comparing x is enough to tell the colours apart, as it is
    // 1.0 for red and 0.23 for blue.
    EXPECT_EQ(bar->GetHPBar()->GetRenderColor().x, red.x) << "30 % is red";
    EXPECT_FLOAT_EQ(bar->GetHPShown(), 0.3f);
    bar->SetValues(0.31f, -1.0f, 0, 0);
    EXPECT_EQ(bar->GetHPBar()->GetRenderColor().x, blue.x) << "31 % is light blue";
    EXPECT_FALSE(bar->GetSecondBar()->IsVisible()) << "no shield: no second bar";
    EXPECT_FLOAT_EQ(bar->GetPipBar()->GetRenderPosition().y, 14.0f * -1.1f - 12.0f) << "pips move into its place";
    EXPECT_FALSE(bar->GetPipBar()->IsVisible());

    // With a second bar the pips sit one step further out: 2 * -15.4 - 12 = -42.8, against -27.4
    // without it.
    bar->SetValues(0.31f, 0.5f, 2, 3);
    EXPECT_TRUE(bar->GetSecondBar()->IsVisible());
    EXPECT_FLOAT_EQ(bar->GetPipBar()->GetRenderPosition().y, 2.0f * 14.0f * -1.1f - 12.0f);
    EXPECT_TRUE(bar->GetPipBar()->IsVisible());
    for (int i = 0; i < HealthBar::kPipCount; ++i)
        EXPECT_EQ(bar->GetPip(i)->IsVisible(), i < 2) << i;
    EXPECT_FLOAT_EQ(bar->GetPipContainer()->GetRenderScale().x, 3.0f) << "three pips fill the bar";
    // Both ends of the fill are held 0.04 inside the range, so a full bar maps to 0.96 and an
    // empty one to 0.04.
    EXPECT_FLOAT_EQ(HealthBar::FillParameter(1.0f), 0.96f);
    EXPECT_FLOAT_EQ(HealthBar::FillParameter(0.0f), 0.04f);
    bar->Release();
}

TEST(HealthBarTest, TowerBarsShowOnlyTheirStatusIcon)
{
    // This variant returns null for the second bar and the pip bar, so callers have to check
    // before using them.
    auto* bar = new HealthBar(60.0f, 14.0f, -1.1f, true);
    EXPECT_EQ(bar->GetSecondBar(), nullptr);
    EXPECT_EQ(bar->GetPipBar(), nullptr);
    EXPECT_FALSE(bar->GetStatusIcon()->IsVisible());
    // Passes a second value and pips although the bars for them do not exist; the call has to cope
    // with that.
    bar->SetValues(0.5f, 0.5f, 3, 3);
    bar->SetStatus(1);
    EXPECT_TRUE(bar->GetStatusIcon()->IsVisible());
    bar->SetStatus(0);
    EXPECT_FALSE(bar->GetStatusIcon()->IsVisible());
    bar->Release();
}

TEST(HealthBarTest, LevelMarkerShowsAtMostThreePips)
{
    auto* marker = new UnitLevelMarker();
    // Pairs of the level set and the pips expected. Level 4 shows three pips yet is still reported
    // as 4, and going on to 0 and 2 checks that pips lit earlier are hidden again.
    const int levels[][2] = {{1, 1}, {4, 3}, {0, 0}, {2, 2}};
    for (const auto& level : levels) {
        marker->SetLevel(level[0]);
        int shown = 0;
        for (int i = 0; i < 3; ++i)
            shown += marker->GetPip(i)->IsVisible() ? 1 : 0;
        EXPECT_EQ(shown, level[1]) << "level " << level[0];
        EXPECT_EQ(marker->GetLevelShown(), level[0]);
    }
    marker->Release();
}

// Fractions are cut, not rounded, so 59.99 stays at 00:59. Negative times read as 00:00, and
// minutes run on past two digits instead of turning into hours: 6000 s is 100:00.
TEST(EtaMarkerTest, CountdownDropsFractions)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{75.0f, "01:15"}, {5.0f, "00:05"},   {59.99f, "00:59"},  {0.0f, "00:00"},
                 {-3.0f, "00:00"}, {605.0f, "10:05"}, {6000.0f, "100:00"}};
    for (const auto& c : cases) {
        char text[32];
        EtaMarker::Format(c.seconds, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

class TargeterTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        screen_ = new UIScreen();
        overlay_ = new TargeterOverlay(*screen_);
        screen_->AddChild(overlay_);
    }
    // The screen is released before the scene is taken down, the reverse of SetUp, so markers go
    // while the entities they follow still exist. The overlay gets no Release of its own, being
    // the screen's child.
    void TearDown() override
    {
        screen_->Release();
        SceneTest::TearDown();
    }
    UIScreen* screen_ = nullptr;
    TargeterOverlay* overlay_ = nullptr;
};

TEST_F(TargeterTest, LabelsTakeThePlainTextFirstAndCompactOnesHaveNoRings)
{
    const Vector white(1, 1, 1, 1);
    // An empty plain text makes the label fall back to the localization id.
    TargeterLabel* full = overlay_->AddLabel(nullptr, "Mission/Objective", "", false, white);
    EXPECT_NE(full->GetOuterRing(), nullptr);
    EXPECT_STREQ(full->GetText()->GetLocalizationId().c_str(), "Mission/Objective");
    EXPECT_FLOAT_EQ(full->GetLine()->GetRenderPosition().x, -103.5f);
    TargeterLabel* compact = overlay_->AddLabel(nullptr, "Mission/Objective", "Bunker", true, white);
    EXPECT_EQ(compact->GetOuterRing(), nullptr);
    EXPECT_EQ(compact->GetInnerRing(), nullptr);
    EXPECT_TRUE(compact->GetText()->GetLocalizationId().IsEmpty()) << "the plain text wins";
    EXPECT_FLOAT_EQ(compact->GetLine()->GetRenderPosition().x, -59.75f);
    // The text starts 400 units left of the line, at -459.75.
    EXPECT_FLOAT_EQ(compact->GetText()->GetRenderPosition().x, -59.75f - 400.0f);
}

TEST_F(TargeterTest, MarkersFollowTheirEntityUntilRemoved)
{
    Entity* tower = Make(nullptr, "Tower");
    TargeterMarker* marker = overlay_->AddMarker(tower, "1");
    overlay_->AddLabel(nullptr, "", "Elsewhere", true, Vector(1, 1, 1, 1));
    // The label was added without an entity, so the marker alone is tracked.
    EXPECT_EQ(screen_->GetEntityTrackingCount(), 1);
    EXPECT_EQ(overlay_->FindByEntity(tower), marker);
    overlay_->Remove(overlay_->FindByEntity(tower));
    // Removing null is accepted, so the result of a failed FindByEntity can be passed straight on.
    overlay_->Remove(nullptr);
    EXPECT_EQ(overlay_->FindByEntity(tower), nullptr);
    int children = 0;
    for (UIElement* child = overlay_->GetFirstChild(); child; child = child->GetNextSibling())
        ++children;
    // What remains is the label; removing the marker left its sibling in place.
    EXPECT_EQ(children, 1);
    overlay_->Clear();
    EXPECT_EQ(overlay_->GetFirstChild(), nullptr);
}

TEST(RemoteConnectorArrayTest, EntriesKeepTheirValuesAndRefuseOutsideIndices)
{
    testsupport::ConsoleCapture console;
    VKTRemoteConnectorArrayEntity array;
    // A fresh entry starts at 1, which keeps it distinct from the 0 returned for an index outside
    // the array.
    EXPECT_EQ(array.GetActiveOutFlagIndex(0), 1u);
    array.SetActiveOutFlagIndex(199, 7);
    EXPECT_EQ(array.GetActiveOutFlagIndex(199), 7u);
    array.SetOutIndexDisabled(3, 5);
    array.SetOutIndexDisabled(3, 31);
    array.SetOutIndexDisabled(3, 40);
    EXPECT_TRUE(array.IsOutIndexDisabled(3, 5));
    EXPECT_TRUE(array.IsOutIndexDisabled(3, 31));
    EXPECT_FALSE(array.IsOutIndexDisabled(3, 40)) << "outgoing indices end at 31";
    EXPECT_FALSE(array.IsOutIndexDisabled(4, 5));
    array.SetMarked(10, 1);
    array.SetDisabled(11, 2);
    EXPECT_EQ(array.IsMarked(10), 1);
    EXPECT_EQ(array.IsDisabled(11), 2);
    // Entries run from 0 to 199. Writes beyond that are dropped, reads give 0, and both leave a
    // message on the console.
    array.SetMarked(200, 1);
    array.SetActiveOutFlagIndex(1000, 3);
    EXPECT_EQ(array.IsMarked(200), 0);
    EXPECT_EQ(array.GetActiveOutFlagIndex(1000), 0u);
    EXPECT_TRUE(console.Contains("SetMarked: no entry 200 (0-199)"));
    EXPECT_TRUE(console.Contains("GetActiveOutFlagIndex: no entry 1000"));
}

// The loading panel's rings turn on the system clock alone (the UI and
// gameplay clocks stand while a scene loads): the large one clockwise once
// every 2 s, the small one the other way once every 1.2 s, each starting
// over after a full turn; both are centred at the layout's bottom right.
// Its render-side view is what the Game hands the renderer: a black 960 x
// 640 screen.
TEST(LoadingPanelTest, RingsTurnOnTheSystemClockWhileTheOtherClocksStand)
{
    // Has to come before the tick rate is used below to turn seconds into clock values.
    Time::InitializeTimebase();
    auto* panel = new LoadingPanel();
    UIPicture* large = panel->GetLargeRing();
    UIPicture* small = panel->GetSmallRing();
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_FLOAT_EQ(large->GetRenderSize().x, 92.16f);
    EXPECT_FLOAT_EQ(small->GetRenderSize().x, 89.6f);
    UIElement* container = large->GetParent();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(small->GetParent(), container);
    EXPECT_FLOAT_EQ(container->GetRenderPosition().x, 960.0f - 92.16f);
    EXPECT_FLOAT_EQ(container->GetRenderPosition().y, 640.0f - 92.16f);

    UIFrameValues& frame = UIRenderState::Frame();
    // The frame values are shared state, so they are copied here and put back further down. Until
    // then the checks are EXPECTs: a failing ASSERT would return early and leave the changed
    // clocks to later tests.
    const UIFrameValues kept = frame;
    frame.uiTime = frame.gameplayTime = 0;
    const auto runAt = [&](double seconds) {
        frame.systemTime = int64_t(seconds * Time::TicksPerSecond());
        UIAction::RunActions(*large);
        UIAction::RunActions(*small);
    };
    const auto angle = [](const UIPicture* ring) { return ring->GetRenderRotation().z; };
    // Frames of 1/60 s: a turn starts over within two frames after it ended
    // (up to 6 and 10 degrees behind in the next turn).
    const struct {
        // Frame 30 is 0.5 s: a quarter of the large ring's 2 s turn is 90 degrees, and 0.5 / 1.2
        // of the small ring's is 150 the other way. At frame 90 the small ring has made 1.25
        // turns, hence -90.
        int frame;
        float large, small;
    } steps[] = {{30, 90.0f, -150.0f}, {54, 162.0f, -270.0f}, {90, 270.0f, -90.0f}};
    int at = 0;
    for (const auto& step : steps) {
        // The counter carries over from step to step, so frames 0 to 90 are each run once and in
        // order; jumping straight to a step would skip the frames in which a turn starts over.
        for (; at <= step.frame; ++at)
            runAt(at / 60.0);
        EXPECT_NEAR(angle(large), step.large, 8.0f) << "large ring at frame " << step.frame;
        EXPECT_NEAR(angle(small), step.small, 12.0f) << "small ring at frame " << step.frame;
    }
    // The other clocks run on while the system clock stands: nothing turns.
    const float largeAt = angle(large);
    const float smallAt = angle(small);
    frame.uiTime = frame.gameplayTime = int64_t(10.0 * Time::TicksPerSecond());
    UIAction::RunActions(*large);
    UIAction::RunActions(*small);
    EXPECT_EQ(angle(large), largeAt);
    EXPECT_EQ(angle(small), smallAt);
    frame = kept;

    LoadingScreenInterface* view = panel->GetRenderScreen();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetScreenWidth(), 960.0f);
    EXPECT_EQ(view->GetScreenHeight(), 640.0f);
    EXPECT_EQ(view->GetBackgroundColor(), Vector(0.0f, 0.0f, 0.0f, 1.0f));
    panel->Release();
}

}  // namespace
