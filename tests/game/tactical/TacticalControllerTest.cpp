// The tactical controller on a scripted world: fingers that go down, move
// and lift between logic steps, a ground that lies under the camera's view
// point (screen (0.5, 0.5)) 100 units across the screen, the Game's camera
// controller stepped with a hand-driven clock, and a HUD that records what
// it is asked and takes the touches it is told to take.

#include "engine/scene/camera/CameraTestSupport.h"

#include "game/tactical/TacticalController.h"

#include "Engine/loop/GameInputState.h"

#include "scene/Entity.h"
#include "scene/camera/CameraCurves.h"
#include "scene/camera/GameCameraController.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"
#include "scene/services/EntityBlender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 15.0f;
// World units across the whole screen in the scripted ground.
constexpr float kGroundAcross = 100.0f;

struct ScriptedTap {
    uint32_t id;
    Vector start;
    Vector position;
    float distance = 0.0f;
    bool down = true;
    bool retrieved = false;
    bool reported = false;
};

class ScriptedWorld : public TacticalWorld {
public:
    explicit ScriptedWorld(GameCameraController& camera) : camera_(camera) {}

    // --- the script -------------------------------------------------------------------------
    uint32_t Down(float x, float y)
    {
        taps.push_back(ScriptedTap{nextTap_, Vector(x, y, 0, 1), Vector(x, y, 0, 1)});
        return nextTap_++;
    }
    void Move(uint32_t id, float x, float y)
    {
        ScriptedTap& tap = Find(id);
        tap.position = Vector(x, y, 0, 1);
        const float dx = x - tap.start.x;
        const float dy = y - tap.start.y;
        if (tap.distance != 1e30f)
            tap.distance = std::max(tap.distance, std::sqrt(dx * dx + dy * dy));
    }
    void Up(uint32_t id) { Find(id).down = false; }
    ScriptedTap& Find(uint32_t id)
    {
        for (ScriptedTap& tap : taps)
            if (tap.id == id)
                return tap;
        static ScriptedTap none{0, Vector(), Vector()};
        return none;
    }

    // --- TacticalWorld ----------------------------------------------------------------------------
    // With an input state set, the taps are the engine's own (touches sent
    // to it; ended taps dropped at each frame's end).
    uint32_t GetNewTap() override
    {
        if (input)
            return input->GetNewTap(nullptr);
        for (ScriptedTap& tap : taps)
            if (!tap.retrieved) {
                tap.retrieved = true;
                return tap.id;
            }
        return 0;
    }
    uint32_t GetNextReleasedTap() override
    {
        if (input)
            return input->GetNextReleasedTap();
        for (ScriptedTap& tap : taps)
            if (!tap.down && tap.retrieved && !tap.reported) {
                tap.reported = true;
                return tap.id;
            }
        return 0;
    }
    bool IsTapStillActive(uint32_t id) const override
    {
        if (input)
            return input->IsTapStillActive(id);
        for (const ScriptedTap& tap : taps)
            if (tap.id == id)
                return tap.down;
        return false;
    }
    Vector GetTapPosition(uint32_t id, float* distance) const override
    {
        if (input) {
            float position[4];
            input->GetTapPosition(id, position, nullptr, distance, nullptr);
            return Vector(position[0], position[1], position[2], position[3]);
        }
        for (const ScriptedTap& tap : taps)
            if (tap.id == id) {
                if (distance)
                    *distance = tap.distance;
                return tap.position;
            }
        if (distance)
            *distance = 0.0f;
        return Vector(0, 0, 0, 0);
    }
    void CancelTapAsClick(uint32_t id) override
    {
        if (input)
            input->CancelTapAsClick(id);
        Find(id).distance = 1e30f;
        cancelled.push_back(id);
    }
    bool ScreenPointToGround(const Vector& screen, Vector& ground) const override
    {
        const QCBaseCameraSubcontroller* view = camera_.GetCurrentSubcontroller();
        const Vector centre = view ? view->GetPosition() : Vector(0, 0, 0, 1);
        ground = Vector(centre.x + (screen.x - 0.5f) * kGroundAcross, 0.0f,
                        centre.z - (screen.y - 0.5f) * kGroundAcross, 1.0f);
        return true;
    }
    double GetGameSeconds() const override { return seconds; }
    float GetFrameTime() const override { return kStep; }
    float GetTimeMultiplier() const override { return 1.0f; }
    void PauseGameplayClocks(bool pause) override { pauses += pause ? 1 : -1; }
    GameCameraController* GetCameraController() override { return &camera_; }
    bool GetSquadView(Vector& position, Vector& forward) const override
    {
        position = squad;
        forward = Vector(0, 0, 1, 0);
        return true;
    }
    bool GetPathBounds(BoundingBox4& box) const override
    {
        box = road;
        return true;
    }
    void ShowRoute(bool battle, bool visible) override
    {
        calls.push_back(std::string("route ") + (battle ? "battle" : "map") + (visible ? " shown" : " hidden"));
    }
    int GetDeviceKind() const override { return deviceKind; }
    TacticalHint GetTacticalHint() const override { return hint; }
    void SetTacticalHintHideTime(double at) override { hint.hideTime = at; }
    // The session's SetStaticTacticalHint.
    void SetHint(bool on, const char* key)
    {
        hint.on = on;
        if (key && key[0] != '\0')
            hint.key = key;
        hint.hideTime = 0.0;
        ++hint.changes;
    }
    bool CollectDropNear(const Vector& point, float radius) override
    {
        worldTaps.push_back(point);
        calls.push_back("drop " + std::to_string(int(radius)));
        return false;
    }
    bool SwitchJunctionNear(const Vector& point, float radius) override
    {
        worldTaps.push_back(point);
        calls.push_back("junction " + std::to_string(int(radius)));
        return true;
    }
    void PlaySound(const char* entry) override { calls.push_back(std::string("sound ") + entry); }
    void RequestFrameRate(float framesPerSecond, float seconds_) override
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.0f/%.0f", double(framesPerSecond), double(seconds_));
        rates.push_back(text);
    }
    void EnterTacticalLook() override { calls.push_back("enter look"); }
    void LeaveTacticalLook(uint32_t) override { calls.push_back("leave look"); }
    void BlendClouds(float alpha, float seconds_, uint32_t) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "clouds %.0f in %.2f", double(alpha), double(seconds_));
        calls.push_back(text);
    }

    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
    // The frame rates asked for ("rate/seconds"), then forgotten.
    std::vector<std::string> TakeRates() { return std::exchange(rates, {}); }

    std::vector<std::string> rates;
    std::vector<ScriptedTap> taps;
    std::vector<std::string> calls;
    std::vector<Vector> worldTaps;
    std::vector<uint32_t> cancelled;
    double seconds = 10.0;
    int pauses = 0;
    int deviceKind = 1;
    TacticalHint hint;
    GameInputState* input = nullptr;
    // Followed, the view looks at the origin.
    Vector squad = Vector(0, 0, -TacticalController::kBattleLeadAhead, 1);
    BoundingBox4 road = BoundingBox4(Vector(-200, 0, -200, 1), Vector(200, 0, 200, 1));

private:
    GameCameraController& camera_;
    uint32_t nextTap_ = 1;
};

class RecordingHud : public TacticalHud {
public:
    void SetMode(uint32_t mode, bool) override { calls.push_back("mode " + std::to_string(mode)); }
    void PrepareModeSwitch(uint32_t mode) override { calls.push_back("prepare " + std::to_string(mode)); }
    void ShowHint(bool shown) override { calls.push_back(shown ? "hint shown" : "hint hidden"); }
    void SetHintText(const char* key) override { calls.push_back(std::string("hint ") + key); }
    uint32_t GetElementAt(const Vector& position, bool& hit) override
    {
        hit = false;
        // One button at the screen's left edge.
        return position.x < 0.1f ? kButton : 0;
    }
    bool OnTouchDown(uint32_t element, uint32_t, bool blocked) override
    {
        calls.push_back("down " + std::to_string(element) + (blocked ? " blocked" : ""));
        return takeTouches;
    }
    bool HandleTouch(uint32_t element, uint32_t, bool blocked, bool click) override
    {
        calls.push_back("touch " + std::to_string(element) + (blocked ? " blocked" : "") + (click ? " click" : ""));
        return takeTouches;
    }
    bool HandleWorldTap(const Vector&, uint32_t) override { return false; }
    bool IsSpeedUpHeld() const override { return speedUpHeld; }

    static constexpr uint32_t kButton = 7;
    bool takeTouches = true;
    bool speedUpHeld = false;
    std::vector<std::string> calls;
};

class TacticalControllerTest : public cameratest::CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        camera_ = new GameCameraController(1280, 720);
        world_ = std::make_unique<ScriptedWorld>(*camera_);
        controller_ = std::make_unique<TacticalController>(*world_, &hud_);
        ASSERT_TRUE(controller_->Initialize());
        controller_->Reset();
        world_->calls.clear();
        hud_.calls.clear();
    }
    void TearDown() override
    {
        controller_.reset();
        delete camera_;
        CameraTest::TearDown();
    }
    // One frame: the controller's step, then the camera moves.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            controller_->Update();
            if (world_->input)
                world_->input->EndFrame();
            time_.Step(kStep);
            world_->seconds += kStep;
            camera_->Update();
        }
    }
    QCRTSCameraSubcontroller& View() { return *controller_->GetCurrentView(); }
    // A finger goes down for a step and lifts.
    void Tap(float x, float y)
    {
        const uint32_t tap = world_->Down(x, y);
        Step();
        world_->Up(tap);
        Step();
    }
    // A finger goes down, moves to (x, y) over a few steps, and lifts.
    void Drag(float fromX, float fromY, float toX, float toY, int steps = 4)
    {
        const uint32_t tap = world_->Down(fromX, fromY);
        Step();
        for (int i = 1; i <= steps; ++i) {
            world_->Move(tap, fromX + (toX - fromX) * float(i) / float(steps),
                         fromY + (toY - fromY) * float(i) / float(steps));
            Step();
        }
        world_->Up(tap);
        Step();
    }

    GameCameraController* camera_ = nullptr;
    std::unique_ptr<ScriptedWorld> world_;
    RecordingHud hud_;
    std::unique_ptr<TacticalController> controller_;
};

// --- modes ---------------------------------------------------------------------------------------------

TEST_F(TacticalControllerTest, EachModeTakesItsPreset)
{
    struct Case {
        uint32_t mode;
        int deviceKind;
        float fov;
        float distance;
        float back;
        float flick;
        float bounce;
        int pauses;
    };
    const float battle = TacticalController::kBattleDistance;
    const float back77 = battle * std::tan(13.0f * MATH_DEG2RAD);
    const Case cases[] = {
        {2, 1, 22.0f, 800.0f, 0.0f, 600.0f, 400.0f, 1},
        {3, 1, 22.0f, 800.0f, 0.0f, 600.0f, 400.0f, 1},
        {1, 1, 30.0f, battle, back77, 200.0f, 120.0f, 0},
        {4, 1, 22.0f, 300.0f, 0.0f, 100.0f, 80.0f, 0},
        {6, 1, 22.0f, 315.0f, 0.0f, 100.0f, 80.0f, 0},
        {7, 3, 22.0f / 0.9f, 300.0f, 0.0f, 100.0f, 80.0f, 0},
        // Mode 8 is 22 degrees whatever the device.
        {8, 3, 22.0f, 60.0f, 0.0f, 100.0f, 80.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " kind " << c.deviceKind);
        world_->deviceKind = c.deviceKind;
        controller_->SetCameraMode(c.mode, true);
        EXPECT_EQ(controller_->GetCameraMode(), c.mode);
        EXPECT_FLOAT_EQ(View().GetFOV(), c.fov);
        EXPECT_NEAR(View().GetGlobalOffset().y, c.distance, 1e-3f);
        EXPECT_NEAR(View().GetGlobalOffset().z, -c.back, 1e-3f);
        EXPECT_FLOAT_EQ(controller_->GetMaxFlickSpeed(), c.flick);
        EXPECT_FLOAT_EQ(controller_->GetBounceBackSpeed(), c.bounce);
        EXPECT_EQ(world_->pauses, c.pauses);
    }
}

TEST_F(TacticalControllerTest, TheSameModeAgainOnlyRepeatsTheHudCall)
{
    controller_->SetCameraMode(1, true);
    EXPECT_EQ(hud_.calls, std::vector<std::string>{"mode 1"});
    EXPECT_TRUE(world_->calls.empty());
}

TEST_F(TacticalControllerTest, TacticalMapSwitchAndBack)
{
    // Blended into the map: the clouds cover it, the HUD switches at once,
    // the gameplay clocks stop, the look changes 0.15 s in.
    controller_->ToggleTacticalView(false);
    EXPECT_EQ(controller_->GetCameraMode(), 2u);
    EXPECT_TRUE(controller_->IsTransitionInProgress());
    EXPECT_EQ(hud_.calls.back(), "prepare 2");
    EXPECT_EQ(world_->Count("clouds 1 in 0.30"), 1);
    EXPECT_EQ(world_->pauses, 1);
    EXPECT_TRUE(camera_->IsBlending());
    Step(2);
    EXPECT_EQ(world_->Count("enter look"), 0);
    Step();
    EXPECT_EQ(world_->Count("enter look"), 1);
    EXPECT_EQ(world_->Count("route map shown"), 1);
    EXPECT_EQ(world_->Count("clouds 0 in 0.40"), 1);
    EXPECT_FALSE(controller_->IsTransitionInProgress());
    // The map's bounds are the road's, widened by 100 (hard) and 30 (soft).
    EXPECT_FLOAT_EQ(controller_->GetHardBounds().Max.x, 300.0f);
    EXPECT_FLOAT_EQ(controller_->GetSoftBounds().Min.z, -230.0f);
    Step(5);
    EXPECT_EQ(world_->Count("enter look"), 1);

    // And back: the clocks run again at once, the look and the HUD follow 0.2 s in.
    hud_.calls.clear();
    controller_->ToggleTacticalView(false);
    EXPECT_EQ(controller_->GetCameraMode(), 1u);
    EXPECT_EQ(world_->pauses, 0);
    EXPECT_TRUE(controller_->IsFollowingSquad());
    EXPECT_EQ(hud_.calls, std::vector<std::string>{"prepare 1"});
    Step(2);
    EXPECT_EQ(world_->Count("leave look"), 0);
    Step();
    EXPECT_EQ(world_->Count("leave look"), 1);
    EXPECT_EQ(hud_.calls.back(), "mode 1");

    // An instant switch into the map enters at once; 2 to 3 releases and takes the clocks again.
    controller_->SetCameraMode(2, true);
    EXPECT_EQ(world_->Count("enter look"), 2);
    EXPECT_EQ(hud_.calls.back(), "prepare 2");
    controller_->SetCameraMode(3, true);
    EXPECT_EQ(world_->pauses, 1);
    EXPECT_EQ(world_->Count("route map hidden"), 1);
    controller_->SetCameraMode(1, true);
    EXPECT_EQ(world_->pauses, 0);
    EXPECT_EQ(hud_.calls.back(), "mode 1");
}

TEST_F(TacticalControllerTest, TheMapShowsTheSessionsHintOnlyWhenThereIsOne)
{
    controller_->SetCameraMode(2, true);
    controller_->SetCameraMode(1, true);
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"prepare 2", "mode 1"}));
    hud_.calls.clear();
    world_->SetHint(true, "Hints/Tactical");
    controller_->SetCameraMode(2, true);
    EXPECT_DOUBLE_EQ(world_->hint.hideTime, world_->seconds + 6.0);
    controller_->SetCameraMode(3, true);
    controller_->SetCameraMode(1, true);
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"hint Hints/Tactical", "hint shown", "prepare 2", "prepare 3",
                                                    "hint hidden", "mode 1"}));
    EXPECT_EQ(world_->hint.hideTime, 0.0) << "the battle view clears the hide time";
}

TEST_F(TacticalControllerTest, TheSessionsHintSetOnTheMapAppliesAtOnceAndGoesAfterSixSeconds)
{
    controller_->SetCameraMode(2, true);
    Step();
    hud_.calls.clear();
    // A mission sets the hint while the map is open: it shows in the next step.
    world_->SetHint(true, "Hints/Junctions");
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"hint Hints/Junctions", "hint shown"}));
    // It goes by itself six seconds later, once.
    hud_.calls.clear();
    world_->seconds += 5.9;
    Step();
    EXPECT_TRUE(hud_.calls.empty());
    world_->seconds += 0.2;
    Step(2);
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"hint hidden"}));
    // Switched off while shown: hidden at once, the key kept for later.
    world_->SetHint(true, nullptr);
    Step();
    hud_.calls.clear();
    world_->SetHint(false, "");
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"hint Hints/Junctions", "hint hidden"}));
    // Off, the battle view leaves the hint box alone.
    hud_.calls.clear();
    controller_->SetCameraMode(1, true);
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"mode 1"}));
}

// --- the touch camera --------------------------------------------------------------------------------------

TEST_F(TacticalControllerTest, PinchZoomStaysInItsRangesAndSnapsBack)
{
    struct Case {
        uint32_t mode;
        int deviceKind;
        float spread;      // finger distance over the start distance
        float storedZoom;  // while the fingers are down
        float rubberZoom;  // the field of view's zoom while down
    };
    const Case cases[] = {
        {1, 1, 1.2f, 1.2f, 1.2f},   {1, 1, 2.0f, 1.35f, 1.45f}, {1, 1, 0.5f, 0.85f, 0.75f},
        {1, 3, 2.0f, 1.15f, 1.25f}, {1, 3, 0.5f, 0.85f, 0.7f},  {2, 1, 2.0f, 1.4f, 1.5f},
        {2, 1, 0.5f, 0.95f, 0.85f}, {2, 4, 2.0f, 1.2f, 1.3f},   {2, 4, 0.5f, 0.9f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " kind " << c.deviceKind << " spread " << c.spread);
        world_->deviceKind = c.deviceKind;
        ASSERT_TRUE(controller_->Initialize());
        controller_->Reset();
        controller_->SetCameraMode(c.mode, true);
        const float base = c.mode == 1 ? 30.0f : 22.0f;
        const uint32_t first = world_->Down(0.4f, 0.5f);
        const uint32_t second = world_->Down(0.6f, 0.5f);
        Step();
        ASSERT_TRUE(controller_->IsPinching());
        EXPECT_EQ(world_->cancelled.back(), first);
        world_->Move(first, 0.5f - 0.1f * c.spread, 0.5f);
        world_->Move(second, 0.5f + 0.1f * c.spread, 0.5f);
        Step();
        const float stored = c.mode == 1 ? controller_->GetBattleZoom() : controller_->GetTacticalZoom();
        EXPECT_NEAR(stored, c.storedZoom, 1e-4f);
        EXPECT_NEAR(controller_->GetTargetFov(), base / c.rubberZoom, 1e-3f);
        EXPECT_FLOAT_EQ(controller_->GetFovApproachSpeed(), 600.0f);
        // One finger lifts: the view snaps back into the stored range, slower.
        world_->Up(second);
        Step();
        EXPECT_FALSE(controller_->IsPinching());
        EXPECT_NEAR(controller_->GetTargetFov(), base / c.storedZoom, 1e-3f);
        EXPECT_FLOAT_EQ(controller_->GetFovApproachSpeed(), 300.0f);
        world_->Up(first);
        Step();
        EXPECT_FALSE(controller_->IsDragging());
        world_->taps.clear();
    }
}

TEST_F(TacticalControllerTest, DragMovesTheViewWithinTheHardBoxAndComesBackIntoTheInnerBox)
{
    struct Case {
        float toX, toY;          // the finger's end (from the screen's centre)
        float expectX, expectZ;  // where the drag drives the view
    };
    // The road box is -200 .. 200; its hard box -300 .. 300.
    const Case cases[] = {
        {0.3f, 0.5f, 20.0f, 0.0f},
        {0.5f, 0.8f, 0.0f, 30.0f},
        {0.1f, 0.5f, 40.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "to " << c.toX << ", " << c.toY);
        controller_->Reset();
        View().SetPosition(Vector(0, 0, 0, 1));
        const uint32_t tap = world_->Down(0.5f, 0.5f);
        Step();
        EXPECT_TRUE(controller_->IsDragging());
        world_->Move(tap, c.toX, c.toY);
        Step();
        EXPECT_FALSE(controller_->IsFollowingSquad());
        EXPECT_NEAR(View().GetDriveTarget().x, c.expectX, 1e-3f);
        EXPECT_NEAR(View().GetDriveTarget().z, c.expectZ, 1e-3f);
        world_->Up(tap);
        Step();
        world_->taps.clear();
    }

    // Dragged far beyond the road: the target stops at the hard box...
    controller_->Reset();
    View().SetPosition(Vector(290, 0, 0, 1));
    const uint32_t tap = world_->Down(0.5f, 0.5f);
    Step();
    world_->Move(tap, 0.0f, 0.5f);
    Step();
    EXPECT_FLOAT_EQ(View().GetDriveTarget().x, 300.0f);
    world_->Up(tap);
    Step(30);
    // ...and, let go outside the soft box, the view is driven back into the inner box.
    EXPECT_FALSE(controller_->IsDragging());
    EXPECT_FLOAT_EQ(View().GetDriveTarget().x, 200.0f);
    EXPECT_LE(View().GetPosition().x, 230.0f);
}

TEST_F(TacticalControllerTest, AFlickKeepsItsSpeedOnlyWhenFast)
{
    struct Case {
        float move;  // screen distance per step
        bool keeps;
    };
    // 0.004 of the screen per step is 6 units per second, slowed further
    // while the finger is near its start; 0.05 is 75.
    const Case cases[] = {{0.004f, false}, {0.05f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "move " << c.move);
        controller_->Reset();
        View().SetPosition(Vector(0, 0, 0, 1));
        Drag(0.5f, 0.5f, 0.5f - 4.0f * c.move, 0.5f);
        const float speed = View().GetVelocity().Length();
        if (c.keeps)
            EXPECT_GT(speed, 10.0f);
        else
            EXPECT_EQ(speed, 0.0f);
        world_->taps.clear();
    }
}

TEST_F(TacticalControllerTest, ADoubleTapResumesFollowingTheSquadOnce)
{
    Drag(0.5f, 0.5f, 0.3f, 0.5f);
    EXPECT_FALSE(controller_->IsFollowingSquad());
    world_->seconds += 1.0;
    // Two quick taps close together.
    Tap(0.5f, 0.5f);
    EXPECT_FALSE(controller_->IsFollowingSquad());
    world_->Down(0.52f, 0.5f);
    Step();
    EXPECT_TRUE(controller_->IsFollowingSquad());
    // Following again, the view chases the point ahead of the squad.
    world_->squad = Vector(40, 0, 0, 1);
    Step();
    EXPECT_FLOAT_EQ(View().GetDriveTarget().x, 40.0f);
    EXPECT_FLOAT_EQ(View().GetDriveTarget().z, TacticalController::kBattleLeadAhead);
}

// The engine drops an ended tap at the frame's end: a tap that began and
// ended between two steps, or in the step after it began, is a click on the
// world and leaves the camera following the squad.
TEST_F(TacticalControllerTest, AQuickTapOnTheGroundKeepsFollowingTheSquad)
{
    GameInputState input;
    world_->input = &input;
    struct Case {
        const char* name;
        int stepsDown;
    };
    const Case cases[] = {{"within one frame", 0}, {"over one step", 1}};
    uint32_t touch = 1;
    int worldTaps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_->seconds += 1.0;
        ASSERT_TRUE(controller_->IsFollowingSquad());
        input.OnTouchBegan(0.7f, 0.6f, touch);
        Step(c.stepsDown);
        input.OnTouchEnded(0.7f, 0.6f, touch);
        ++touch;
        Step(3);
        EXPECT_TRUE(controller_->IsFollowingSquad());
        EXPECT_FALSE(controller_->IsDragging());
        EXPECT_EQ(world_->Count("drop 18"), ++worldTaps);
        // Still following: the view chases the squad as it drives on.
        world_->squad = Vector(float(40 * worldTaps), 0, 0, 1);
        Step();
        EXPECT_FLOAT_EQ(View().GetDriveTarget().x, float(40 * worldTaps));
    }
    // A real drag still ends the following.
    input.OnTouchBegan(0.5f, 0.5f, touch);
    Step();
    input.OnTouchMoved(0.3f, 0.5f, touch);
    Step();
    input.OnTouchEnded(0.3f, 0.5f, touch);
    Step();
    EXPECT_FALSE(controller_->IsFollowingSquad());
    world_->input = nullptr;
}

TEST_F(TacticalControllerTest, TheFrameRateAskedForFollowsWhatTheCameraDoes)
{
    using Rates = std::vector<std::string>;
    // The battle view asks for 60 a second for two seconds as it is entered;
    // following the squad, each step asks for 20 (30 while the speed-up
    // button is held).
    controller_->SetCameraMode(2, true);
    world_->TakeRates();
    controller_->SetCameraMode(1, true);
    EXPECT_EQ(world_->TakeRates(), (Rates{"60/2"}));
    Step();
    EXPECT_EQ(world_->TakeRates(), (Rates{"20/0", "20/0"}));
    hud_.speedUpHeld = true;
    Step();
    EXPECT_EQ(world_->TakeRates(), (Rates{"20/0", "30/0"}));
    hud_.speedUpHeld = false;
    // A moving drag asks for 60 in each step it moves (the first one still
    // follows the squad as it begins).
    const uint32_t tap = world_->Down(0.5f, 0.5f);
    Step();
    world_->Move(tap, 0.3f, 0.5f);
    world_->TakeRates();
    Step();
    EXPECT_EQ(world_->TakeRates(), (Rates{"20/0", "20/0", "60/0"}));
    world_->Move(tap, 0.2f, 0.5f);
    Step();
    EXPECT_EQ(world_->TakeRates(), (Rates{"20/0", "60/0"}));
    world_->Up(tap);
    Step();
    // A double tap that follows the squad again: 60 for two seconds.
    world_->seconds += 1.0;
    Tap(0.5f, 0.5f);
    world_->Down(0.52f, 0.5f);
    world_->TakeRates();
    Step();
    ASSERT_TRUE(controller_->IsFollowingSquad());
    EXPECT_EQ(world_->TakeRates(), (Rates{"20/0", "60/2"}));
    // The still map asks for 10.
    controller_->SetCameraMode(2, true);
    world_->TakeRates();
    Step();
    EXPECT_EQ(world_->TakeRates(), (Rates{"10/0"}));
}

TEST_F(TacticalControllerTest, LiftingTheFirstFingerOfAPinchDragsOnWithoutAJump)
{
    View().SetPosition(Vector(0, 0, 0, 1));
    const uint32_t first = world_->Down(0.4f, 0.5f);
    const uint32_t second = world_->Down(0.6f, 0.5f);
    Step();
    world_->Move(first, 0.35f, 0.5f);
    Step(8);
    world_->Up(first);
    Step();
    ASSERT_TRUE(controller_->IsDragging());
    const Vector before = View().GetPosition();
    world_->Move(second, 0.6001f, 0.5f);
    Step();
    EXPECT_NEAR(View().GetDriveTarget().x, before.x - 0.0001f * kGroundAcross, 0.5f);
    const Vector settled = View().GetPosition();
    world_->Move(second, 0.5f, 0.5f);
    Step();
    EXPECT_NEAR(View().GetDriveTarget().x, settled.x + 10.0f, 0.5f);
}

// --- taps: the HUD first, then the world ----------------------------------------------------------------------------

TEST_F(TacticalControllerTest, TouchesGoToTheHudFirst)
{
    // Taken by the HUD: no drag; the release goes back to it as a click.
    uint32_t tap = world_->Down(0.05f, 0.5f);
    Step();
    EXPECT_FALSE(controller_->IsDragging());
    world_->Up(tap);
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"down 7", "touch 7 click"}));
    EXPECT_TRUE(world_->worldTaps.empty());

    // Refused by the HUD, a click on it still taps the world (a drop in the battle view).
    hud_.calls.clear();
    hud_.takeTouches = false;
    tap = world_->Down(0.05f, 0.5f);
    Step();
    world_->Up(tap);
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"down 7", "touch 7 click"}));
    EXPECT_EQ(world_->Count("drop 18"), 1);

    // A touch that slides off its element is cancelled on the HUD.
    hud_.calls.clear();
    hud_.takeTouches = true;
    tap = world_->Down(0.05f, 0.5f);
    Step();
    world_->Move(tap, 0.5f, 0.5f);
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"down 7", "touch 0"}));
    EXPECT_EQ(controller_->GetHudTapCount(), 0);
}

TEST_F(TacticalControllerTest, AThirdFingerReachesTheHudDuringAPinch)
{
    const uint32_t first = world_->Down(0.4f, 0.5f);
    const uint32_t second = world_->Down(0.6f, 0.5f);
    Step();
    ASSERT_TRUE(controller_->IsPinching());
    const uint32_t button = world_->Down(0.05f, 0.5f);
    Step();
    world_->Up(button);
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"down 7", "touch 7 click"}));
    EXPECT_TRUE(controller_->IsPinching());
    // A third finger on the ground does not take over the pinch.
    const uint32_t ground = world_->Down(0.5f, 0.3f);
    Step();
    world_->Up(ground);
    Step();
    EXPECT_TRUE(controller_->IsPinching());
    world_->Up(first);
    world_->Up(second);
    Step();
    EXPECT_FALSE(controller_->IsDragging());
}

TEST_F(TacticalControllerTest, BlockedInputStartsNothingAndTellsTheHud)
{
    controller_->SetInputBlocked(true);
    const uint32_t world = world_->Down(0.5f, 0.5f);
    const uint32_t button = world_->Down(0.05f, 0.5f);
    Step();
    EXPECT_FALSE(controller_->IsDragging());
    world_->Up(world);
    world_->Up(button);
    Step();
    EXPECT_EQ(hud_.calls, (std::vector<std::string>{"down 7 blocked", "touch 7 blocked click"}));
    EXPECT_TRUE(world_->worldTaps.empty());
}

TEST_F(TacticalControllerTest, ATapOnTheMapTurnsAJunction)
{
    controller_->SetCameraMode(2, true);
    View().SetPosition(Vector(0, 0, 0, 1));
    Tap(0.6f, 0.5f);
    ASSERT_EQ(world_->worldTaps.size(), 1u);
    EXPECT_NEAR(world_->worldTaps[0].x, 10.0f, 1e-3f);
    EXPECT_EQ(world_->Count("junction 40"), 1);
    EXPECT_EQ(world_->Count("sound TacticalConnectorSwitch"), 1);
    // A drag is no tap.
    Drag(0.5f, 0.5f, 0.2f, 0.5f);
    EXPECT_EQ(world_->Count("junction 40"), 1);
}

}  // namespace
