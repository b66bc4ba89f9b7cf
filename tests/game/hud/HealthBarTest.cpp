// Health bars over the battlefield of the demo's cooked rules: a bar per
// unit and tower following its values and, through the real camera's
// projection, its place on screen; a bar whose object is gone goes. And the
// ability column's placement walk on the session's ability counts.

#include "../gameplay/BattleTestSupport.h"

#include "game/hud/AbilityButtons.h"
#include "game/hud/HUDElement.h"
#include "game/hud/HealthBars.h"
#include "game/hud/InWorldMarkers.h"
#include "game/hud/MainScreen.h"
#include "game/hud/TargeterOverlay.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitsConfig.h"

#include "scene/camera/PerspectiveCamera.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace battletest;

namespace {

// Sound entry names in play order. It lives outside the fixture because RecordSound gets nothing
// but the entry name, so it keeps its contents from one test to the next until something clears
// it.
std::vector<std::string> gSounds;

void RecordSound(const char* entry)
{
    // The text is copied into a std::string here, so the caller's pointer need not outlive the
    // call.
    gSounds.push_back(entry);
}

// Puts one HealthBarLayer into a bare UIScreen on top of the battle fixture. No main screen is
// involved, so a test calls Update on the layer and UpdateEntityTracking on the screen itself.
class HealthBarLayerTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        // A skipped test still runs TearDown, so leaving here must keep screen_ null for the check
        // there.
        if (IsSkipped())
            return;
        screen_ = new UIScreen();
        layer_ = new HealthBarLayer();
        // From here on the fixture releases just the screen; layer_ is a plain pointer for the
        // tests and must not be used once the screen is gone.
        screen_->AddChild(layer_);
    }
    void TearDown() override
    {
        // Null when SetUp left early on a skip.
        if (screen_)
            screen_->Release();
        // The units go after the screen, so the bars and their tracking entries are dropped while
        // the objects they refer to still exist.
        RemoveSquadUnits();
        BattleFixture::TearDown();
    }
    UIScreen* screen_ = nullptr;
    HealthBarLayer* layer_ = nullptr;
};

TEST_F(HealthBarLayerTest, BarsFollowTheirObjectsAndGoWithThem)
{
    Unit* tank = AddUnit(UNIT_TANK_A_BIG, Vector(0, 0, 20, 1), "tank");
    Tower* first = PlaceTower(TOWER_A, Vector(10, 0, 40, 1), "first");
    Tower* second = PlaceTower(TOWER_A, Vector(-10, 0, 40, 1), "second");
    ASSERT_TRUE(tank && first && second);
    // The order of these three calls fixes the indices used below: first is 0, the tank 1 and
    // second 2.
    layer_->AddHealthBar(first, 8.0f, *screen_, 1.0f);
    layer_->AddHealthBar(tank, 6.0f, *screen_, 1.0f);
    layer_->AddHealthBar(second, 8.0f, *screen_, 1.0f);
    ASSERT_EQ(layer_->GetEntryCount(), 3);
    EXPECT_EQ(layer_->GetMarker(0), nullptr) << "towers carry no level marker";
    // Fatal on failure, because the level shown by this marker is read further down.
    ASSERT_NE(layer_->GetMarker(1), nullptr);
    EXPECT_NE(layer_->GetBar(0)->GetStatusIcon(), nullptr);
    EXPECT_EQ(screen_->GetEntityTrackingCount(), 3);

    // Setting the hit points does not reach the bar by itself; the layer reads them in its next
    // Update. A quarter of the maximum must then show as 0.25.
    tank->SetHP(tank->GetMaxHP() * 0.25f);
    layer_->Update();
    EXPECT_FLOAT_EQ(layer_->GetBar(1)->GetHPShown(), 0.25f);
    // The x component is the red channel, which is full at this fill.
    EXPECT_EQ(layer_->GetBar(1)->GetHPBar()->GetRenderColor().x, 1.0f) << "a quarter is red";
    EXPECT_TRUE(layer_->GetBar(1)->GetPipBar()->IsVisible()) << "a big tank shows its power";
    EXPECT_EQ(layer_->GetMarker(1)->GetLevelShown(), int(tank->GetUpgradeLevel()));
    first->ApplyEmp(1.0f);
    layer_->Update();
    EXPECT_EQ(layer_->GetBar(0)->GetStatus(), 1);

    // The destroyed tower is gone after this call: only the layer is asked.
    first->ChangeHP(-first->GetMaxHP() * 2.0f, 1.0f, 1.0f, false, false, nullptr, true, false);
    // Cleared so that nothing below can reach the dead tower through it.
    first = nullptr;
    // This update drops the bar without an object and closes the gap: the tank moves from index 1
    // to 0, second from 2 to 1.
    layer_->Update();
    ASSERT_EQ(layer_->GetEntryCount(), 2);
    EXPECT_EQ(layer_->GetEntity(0), tank) << "the others keep their order";
    EXPECT_EQ(layer_->GetEntity(1), second);
}

TEST_F(HealthBarLayerTest, BarSitsOverItsObjectThroughTheCamera)
{
    // The unit starts at the origin, straight ahead of the camera's x position, and is then moved
    // from side to side.
    Unit* tank = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "tank");
    ASSERT_NE(tank, nullptr);
    HealthBar* bar = layer_->AddHealthBar(tank, 6.0f, *screen_, 1.0f);
    PerspectiveCamera camera;
    // The camera stands at x = 0, so world points at -x and +x must land mirrored on the screen.
    camera.SetPosition(Vector(0, 20, -40, 1), 0.0f, 25.0f);
    Matrix view;
    Matrix projection;
    camera.CalculateViewMatrix(view, projection);

    // Above the object's box, so a little further from the middle than the
    // ground point under it, symmetric about the camera's axis.
    float barX[3] = {};
    int i = 0;
    // Two mirrored offsets around the middle one: the outer two serve the symmetry check, and the
    // rising order serves the left-to-right check.
    for (float x : {-6.0f, 0.0f, 6.0f}) {
        // The entity is moved directly, without a simulation step or a layer Update, so a change
        // of the bar's place can come from the tracking alone.
        tank->GetEntity()->SetGlobalPosition(Vector(x, 0, 0, 1));
        screen_->UpdateEntityTracking(view, projection);
        Vector point;
        // The ground point under the unit, projected with the same matrices, is the reference for
        // the bar. If the projection fails there is nothing to compare with, hence the fatal
        // check.
        ASSERT_TRUE(screen_->WorldPositionToScreenPoint(Vector(x, 0, 0, 1), 1280, 720, view, projection, point));
        EXPECT_NEAR(bar->GetRenderPosition().x, point.x, 5.0f) << x;
        // Screen y grows downwards, so a smaller value is higher up.
        EXPECT_LT(bar->GetRenderPosition().y, point.y) << "above the object";
        barX[i++] = bar->GetRenderPosition().x;
    }
    EXPECT_LT(barX[0], barX[1]);
    EXPECT_LT(barX[1], barX[2]);
    // With mirrored places the outer two average to the middle one: 500 and 780 around 640, for
    // example, give 1280 on both sides.
    EXPECT_NEAR(barX[0] + barX[2], 2.0f * barX[1], 0.01f);
}

// Records what the screen counts for the achievements.
class AchievementHost : public MainScreenHost {
public:
    void SetFastForward(int, uint32_t) override {}
    int ToggleTacticalView() override { return 1; }
    bool CanSquadMove() const override { return true; }
    void AddUsageCount(const char* name, uint32_t count, uint32_t index, uint32_t amount, uint32_t threshold) override
    {
        // Joins the arguments in call order with single spaces, so one string comparison checks
        // the five values together.
        usage.push_back(std::string(name) + " " + std::to_string(count) + " " + std::to_string(index) + " " +
                        std::to_string(amount) + " " + std::to_string(threshold));
    }
    void UnlockAchievement(const char* name) override { unlocked.push_back(name); }

    std::vector<std::string> usage;
    std::vector<std::string> unlocked;
};

// Runs a full MainScreen in mode 1 on a freshly reset session. Taps go in as element ids through
// HandleTouch or as world points through OnWorldTap, and the results are read from the screen,
// gAbilities, the session, gSounds and host_.
class AbilityColumnTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        if (IsSkipped())
            return;
        // Cloak starts with no use and the other kinds with two. That gives the tests an empty
        // kind to tap, and a count of 1 after a single placement.
        for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
            gGameSession->SetStartAbilityCount(kind, kind == ABILITY_CLOAK ? 0 : 2);
        // Must follow the loop above: the reset makes the level's counts out of the start counts.
        gGameSession->ResetForLevel();
        gGameSession->SetGameActive(true);
        AdvanceClocks(600.0f);
        // Drops what an earlier test has left in the shared list.
        gSounds.clear();
        SetHUDSoundPlayer(RecordSound);
        // The screen keeps using host_, which is a member and so outlives the release in TearDown.
        screen_ = new MainScreen(&host_);
        // Mode 1 is the layout that shows the ability column.
        screen_->SetMode(1, true);
    }
    void TearDown() override
    {
        if (screen_)
            screen_->Release();
        // Uninstalled after the screen's release, so later tests do not record into gSounds
        // unasked.
        SetHUDSoundPlayer(nullptr);
        BattleFixture::TearDown();
    }
    // The element id that HandleTouch expects for the button of this kind.
    uint32_t Button(int kind) const { return screen_->GetAbilityColumn()->GetButton(kind)->GetId(); }
    int Played(const char* entry) const { return int(std::count(gSounds.begin(), gSounds.end(), entry)); }
    AchievementHost host_;
    MainScreen* screen_ = nullptr;
};

TEST_F(AbilityColumnTest, TappingASelectedButtonAgainDeselectsItQuietly)
{
    // The second argument identifies the tap, so each touch in a test gets a new number; the third
    // marks a drag.
    EXPECT_TRUE(screen_->HandleTouch(Button(ABILITY_REPAIR), 1, false, 0));
    EXPECT_EQ(screen_->GetPlacementState(), 1);
    EXPECT_EQ(screen_->GetSelectedAbility(), ABILITY_REPAIR);
    EXPECT_EQ(screen_->GetAbilityButtonState(ABILITY_REPAIR), 1);
    EXPECT_EQ(Played("ActivateAbilityPlacement"), 1);
    // Emptied so that the counts below belong to the second tap alone.
    gSounds.clear();
    EXPECT_TRUE(screen_->HandleTouch(Button(ABILITY_REPAIR), 2, false, 0));
    EXPECT_EQ(screen_->GetPlacementState(), 0);
    EXPECT_EQ(screen_->GetAbilityButtonState(ABILITY_REPAIR), 0);
    EXPECT_EQ(Played("MainScreenButtonPressed"), 1);
    EXPECT_EQ(Played("ActivateAbilityPlacement"), 0);

    // Smoke is selected first, so the cloak tap has a selection to drop. Without it the state of 0
    // below would prove nothing.
    EXPECT_TRUE(screen_->HandleTouch(Button(ABILITY_SMOKE), 3, false, 0));
    EXPECT_TRUE(screen_->HandleTouch(Button(ABILITY_CLOAK), 4, false, 0)) << "a kind with no use left";
    EXPECT_EQ(screen_->GetPlacementState(), 0) << "deselects";
    // Element id 0 stands for a tap that hit no element.
    EXPECT_FALSE(screen_->HandleTouch(0, 5, false, 0)) << "a tap on nothing is not the column's";
}

TEST_F(AbilityColumnTest, AWorldTapPlacesTheSelectedAbility)
{
    ASSERT_TRUE(screen_->HandleTouch(Button(ABILITY_SMOKE), 1, false, 0));
    // The tap both places the ability and ends the placement, as the four checks below show from
    // the outside.
    EXPECT_TRUE(screen_->OnWorldTap(Vector(0, 0, 30, 1), 0));
    EXPECT_EQ(gAbilities.GetCount(), 1);
    // Two uses at the start less the one just placed.
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_SMOKE), 1u);
    EXPECT_EQ(screen_->GetPlacementState(), 0);
    EXPECT_EQ(screen_->GetAbilityButtonState(ABILITY_SMOKE), 0);
    EXPECT_FALSE(screen_->OnWorldTap(Vector(0, 0, 30, 1), 0)) << "nothing selected, no marker hit";
}

// A placed ability counts in its kind's usage counter; the seventh kind
// running at once unlocks "Multitasker". BOOST and refused placements count nothing.
TEST_F(AbilityColumnTest, PlacedAbilitiesCountForTheAchievements)
{
    // Boost goes the same way as smoke does later, through the button and a world tap, so the
    // empty usage list shows that the kind makes the difference.
    ASSERT_TRUE(screen_->HandleTouch(Button(ABILITY_BOOST), 1, false, 0));
    EXPECT_TRUE(screen_->OnWorldTap(Vector(0, 0, 30, 1), 0));
    EXPECT_EQ(gAbilities.GetCount(), 1);
    EXPECT_TRUE(host_.usage.empty()) << "BOOST is no counted kind";

    // Read from the cooked rules instead of written out, so the expected string below follows a
    // change in the data.
    const uint32_t threshold = gUnitsConfig->GetAchievementParams().Get("TheSuitWorksFine");
    ASSERT_GT(threshold, 0u);
    // Six kinds are placed straight into gAbilities, past the screen. The host therefore hears
    // nothing of them, and cloak can run although the session has no use of it. The spread along x
    // keeps the places apart.
    for (int kind : {ABILITY_REPAIR, ABILITY_EMP, ABILITY_SLOWDOWN, ABILITY_CLOAK, ABILITY_DECOY, ABILITY_AIRSTRIKE})
        ASSERT_NE(gAbilities.Place(kind, Vector(float(kind) * 8.0f, 0, 60, 1), false, nullptr), nullptr) << kind;
    EXPECT_TRUE(host_.unlocked.empty());
    // Smoke is the seventh of the counted kinds and the first of them placed through the screen,
    // so this placement alone reports to the host.
    ASSERT_TRUE(screen_->HandleTouch(Button(ABILITY_SMOKE), 2, false, 0));
    EXPECT_TRUE(screen_->OnWorldTap(Vector(0, 0, 30, 1), 0));
    ASSERT_EQ(host_.usage.size(), 1u);
    // The order is that of AchievementHost: name, count 7, index 1, amount 1, then the threshold.
    EXPECT_EQ(host_.usage[0], "TheSuitWorksFine 7 1 1 " + std::to_string(threshold));
    EXPECT_EQ(host_.unlocked, std::vector<std::string>{"Multitasker"}) << "all seven kinds run";

    // A second smoke while the first cools down is refused: nothing counts.
    ASSERT_TRUE(screen_->HandleTouch(Button(ABILITY_SMOKE), 3, false, 0));
    // The return value is left unchecked on purpose; what matters is that the usage list does not
    // grow.
    screen_->OnWorldTap(Vector(0, 0, 30, 1), 0);
    EXPECT_EQ(host_.usage.size(), 1u);
}

// An artillery strike counting down shows its countdown over its tactical
// effect in a targeter marker, which follows the count and goes at the strike.
TEST_F(AbilityColumnTest, ArtilleryCountdownRidesOnItsTacticalEffectUntilTheStrike)
{
    // Placed directly, so no button or selection takes part.
    Ability* strike = gAbilities.Place(ABILITY_ARTILLERY, Vector(0, 0, 40, 1), false, nullptr);
    ASSERT_NE(strike, nullptr);
    // The abilities step before the screen updates, since the marker is built from the effect and
    // countdown text the strike has by then.
    StepWithAbilities();
    screen_->Update();
    Entity* effect = strike->GetSecondaryEffect();
    ASSERT_NE(effect, nullptr) << "the tactical effect of the cooked rules";
    // The cast leaves a null pointer null, so the check below still catches a marker that was not
    // found.
    auto* marker = static_cast<TargeterMarker*>(screen_->GetTargeter()->FindByEntity(effect));
    ASSERT_NE(marker, nullptr);
    // A copy, because the same marker's text is compared with it after the count has moved on.
    const std::string first = marker->GetShownText();
    EXPECT_EQ(first, strike->GetCountdownText());
    StepWithAbilitiesFor(2.0f);
    screen_->Update();
    EXPECT_NE(marker->GetShownText(), first) << "the count goes on";
    EXPECT_EQ(marker->GetShownText(), strike->GetCountdownText());
    // Being the first child and having no sibling together prove that the overlay holds exactly
    // one marker.
    EXPECT_EQ(screen_->GetTargeter()->GetFirstChild(), marker);
    EXPECT_EQ(marker->GetNextSibling(), nullptr) << "one marker, updated in place";
    // The full timeout is added to the 2.0 already stepped, so the countdown is surely over.
    StepWithAbilitiesFor(gUnitsConfig->GetAbilityEntryParams(ABILITY_ARTILLERY)->timeout);
    screen_->Update();
    // The strike may have ended and gone: it is looked at only while it is listed.
    bool counting = false;
    // The strike may already be deleted, so the loop compares pointers and calls into it only
    // after finding it in the list.
    for (int i = 0; i < gAbilities.GetCount(); ++i)
        if (gAbilities.Get(i) == strike)
            counting = strike->HasCountdown();
    EXPECT_FALSE(counting);
    EXPECT_EQ(screen_->GetTargeter()->FindByEntity(effect), nullptr) << "gone at the strike";
}

TEST_F(AbilityColumnTest, BlockedKindShowsItsBlockedRowWhateverItsState)
{
    AbilityButton* smoke = screen_->GetAbilityColumn()->GetButton(ABILITY_SMOKE);
    // The button takes its count and its picture row from the session in the screen's Update, so
    // each change below needs one before it can be checked.
    screen_->Update();
    EXPECT_EQ(smoke->GetCountShown(), 2);
    gGameSession->SetAbilityBlocked(ABILITY_SMOKE, true);
    screen_->Update();
    // A row is half the picture high: row 1 starts at 0.5 and the normal row 0 at 0.0.
    EXPECT_FLOAT_EQ(smoke->GetPicture()->GetMappingOffset().y, 0.5f) << "row 1 of the atlas";
    gGameSession->SetAbilityBlocked(ABILITY_SMOKE, false);
    screen_->Update();
    EXPECT_FLOAT_EQ(smoke->GetPicture()->GetMappingOffset().y, 0.0f);
}

}  // namespace

namespace {

// Each test builds its own screen, so TearDown accepts a null one, as after a skip.
class EtaMarkerLayerTest : public BattleFixture {
protected:
    void TearDown() override
    {
        if (screen_)
            screen_->Release();
        BattleFixture::TearDown();
    }
    MainScreen* screen_ = nullptr;
};

TEST_F(EtaMarkerLayerTest, MarkersRideOnAnchorsThatClearTakesAlong)
{
    // A null host is enough here, as the test presses no button that would call it.
    screen_ = new MainScreen(nullptr);
    EtaMarkerLayer* layer = screen_->GetEtaLayer();
    screen_->AddEtaMarker(Vector(0, 0, 20, 1), 75.0f);
    screen_->AddEtaMarker(Vector(10, 0, 20, 1), 5.0f);
    ASSERT_EQ(layer->GetAnchorCount(), 2);
    Entity* anchor = layer->GetAnchor(0);
    ASSERT_NE(anchor, nullptr);
    const Vector at = anchor->GetGlobalPosition();
    // The anchor does not stand on the given point but 8 to the side and 6 below it: (0, 0, 20)
    // becomes (8, -6, 20). The marker is tracked through this entity.
    EXPECT_FLOAT_EQ(at.x, 8.0f);
    EXPECT_FLOAT_EQ(at.y, -6.0f);
    EXPECT_FLOAT_EQ(at.z, 20.0f);
    EXPECT_EQ(screen_->GetEntityTrackingCount(), 2);
    UIElement* marker = layer->GetContainer()->GetFirstChild();
    ASSERT_NE(marker, nullptr);
    PerspectiveCamera camera;
    camera.SetPosition(Vector(0, 20, -20, 1), 0.0f, 30.0f);
    Matrix view;
    Matrix projection;
    camera.CalculateViewMatrix(view, projection);
    screen_->UpdateEntityTracking(view, projection);
    EXPECT_TRUE(marker->IsVisible());
    // Tracking hides an element with a flag of its own, separate from the visibility checked
    // above, so both must be right for the marker to be drawn.
    EXPECT_EQ(marker->GetRenderFlags() & UIFLAG_INTERNAL_HIDDENBYTRACKING, 0u) << "in front of the camera";

    // Hiding switches the container off and keeps the markers; the clear that follows must remove
    // anchors and markers even while they are hidden.
    screen_->SetEtaMarkersVisible(false);
    EXPECT_FALSE(layer->GetContainer()->IsVisible());
    screen_->ClearEtaMarkers();
    EXPECT_EQ(layer->GetAnchorCount(), 0);
    EXPECT_EQ(layer->GetContainer()->GetFirstChild(), nullptr);
}

}  // namespace
