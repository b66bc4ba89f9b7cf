// The game camera controller: switching and blending between subcontrollers,
// shakes, and the strategy view's drives, with the game clocks stepped by hand.

#include "CameraTestSupport.h"

#include "scene/camera/CameraCurves.h"
#include "scene/camera/GameCameraController.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"

#include <cmath>

namespace cameratest {
namespace {

::testing::AssertionResult Near(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
    for (int lane = 0; lane < 3; ++lane)
        if (!(std::fabs(a[lane] - b[lane]) <= tolerance))
            return ::testing::AssertionFailure() << a.ToString() << " is not near " << Vector(b).ToString();
    return ::testing::AssertionSuccess();
}

float AngleBetween(const Quaternion& a, const Quaternion& b)
{
    const float dot = std::min(1.0f, std::fabs(a.Dot(b)));
    return 2.0f * std::acos(dot) * MATH_RAD2DEG;
}

class GameCameraControllerTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        controller_ = new GameCameraController(1280, 720);
        a_ = controller_->AddNewSubcontroller(CAMERASUBCONTROLLER_BASE);
        b_ = controller_->AddNewSubcontroller(CAMERASUBCONTROLLER_BASE);
        a_->SetPosition(Vector(0, 0, 0, 0));
        a_->SetFOV(40.0f);
        b_->SetPosition(Vector(10, 0, 0, 0));
        Quaternion turned;
        turned.LoadYRotation(90.0f);
        b_->SetRotation(turned);
        b_->SetFOV(60.0f);
        controller_->SetCurrentSubcontroller(a_, 0.0f, 0);
        controller_->Update();
    }
    void TearDown() override
    {
        delete controller_;
        CameraTest::TearDown();
    }

    GameCameraController* controller_ = nullptr;
    QCBaseCameraSubcontroller* a_ = nullptr;
    QCBaseCameraSubcontroller* b_ = nullptr;
};

// Halfway through a blend, by curve: linear and sine weigh 0.5, the half
// sine sin(pi / 4), the inverse half sine 1 - cos(pi / 4).
TEST_F(GameCameraControllerTest, BlendHalfwayWeighsPoseByTheCurve)
{
    struct Case {
        uint32_t curve;
        float weight;
    };
    const float quarter = std::sin(0.25f * 3.14159265f);
    const Case cases[] = {{GCCF_LINEAR, 0.5f},
                          {GCCF_SINE, 0.5f},
                          {GCCF_HALFSINE, quarter},
                          {GCCF_INVHALFSINE, 1.0f - quarter},
                          {4, 0.5f - 0.5f * std::sin(0.25f * 3.14159265f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        controller_->SetCurrentSubcontroller(a_, 0.0f, 0);
        controller_->Update();
        ASSERT_TRUE(controller_->SetCurrentSubcontroller(b_, 2.0f, c.curve));
        EXPECT_TRUE(controller_->IsBlending());
        time_.Step(1.0f);
        controller_->Update();
        const CameraPose& pose = controller_->GetCurrentPose();
        EXPECT_TRUE(Near(pose.position, Vector(10.0f * c.weight, 0, 0, 1), 1e-3f));
        EXPECT_EQ(pose.position.w, 1.0f);
        EXPECT_NEAR(pose.fov, 40.0f + 20.0f * c.weight, 1e-3f);
        Quaternion expected;
        expected.LoadYRotation(90.0f * c.weight);
        EXPECT_LT(AngleBetween(pose.rotation, expected), 0.05f);
        // The camera takes the pose.
        EXPECT_TRUE(Near(controller_->GetPositionProperty(), pose.position, 1e-3f));
        EXPECT_NEAR(controller_->GetFOV(), pose.fov, 1e-3f);
    }
}

TEST_F(GameCameraControllerTest, BlendEndsOnTheTargetAfterItsDuration)
{
    controller_->SetCurrentSubcontroller(b_, 2.0f, GCCF_LINEAR);
    time_.Step(2.0f);
    controller_->Update();
    EXPECT_FALSE(controller_->IsBlending());
    EXPECT_TRUE(Near(controller_->GetCameraPosition(), Vector(10, 0, 0, 0)));
    EXPECT_EQ(controller_->GetCurrentPose().fov, 60.0f);
    // The pose now follows the subcontroller directly.
    b_->SetPosition(Vector(12, 0, 0, 0));
    controller_->Update();
    EXPECT_TRUE(Near(controller_->GetCameraPosition(), Vector(12, 0, 0, 0)));
}

TEST_F(GameCameraControllerTest, ShortBlendsJumpAndReselectingTheCurrentDoesNothing)
{
    controller_->SetCurrentSubcontroller(b_, 2.0f, GCCF_LINEAR);
    time_.Step(0.5f);
    controller_->Update();
    ASSERT_TRUE(controller_->IsBlending());
    // Below 0.001 s: at once, even during a blend.
    controller_->SetCurrentSubcontroller(a_, 0.0005f, GCCF_LINEAR);
    EXPECT_FALSE(controller_->IsBlending());
    EXPECT_TRUE(Near(controller_->GetCurrentPose().position, Vector(0, 0, 0, 0)));
    // The current one with a blend time: nothing.
    controller_->SetCurrentSubcontroller(a_, 1.0f, GCCF_LINEAR);
    EXPECT_FALSE(controller_->IsBlending());
    // One that is not the controller's: nothing, and still true.
    QCBaseCameraSubcontroller stranger;
    EXPECT_TRUE(controller_->SetCurrentSubcontroller(&stranger, 0.0f, 0));
    EXPECT_EQ(controller_->GetCurrentSubcontroller(), a_);
}

// A blend on the gameplay clock stands still while only the game clock runs.
TEST_F(GameCameraControllerTest, BlendRunsOnTheClockItsFlagsChoose)
{
    controller_->SetCurrentSubcontroller(b_, 2.0f, GCCF_LINEAR | GCCF_GAMEPLAYTIME);
    time_.gameplayPaused = true;
    time_.Step(1.0f);
    controller_->Update();
    EXPECT_TRUE(Near(controller_->GetCurrentPose().position, Vector(0, 0, 0, 1)));
    time_.gameplayPaused = false;
    time_.Step(1.0f);
    controller_->Update();
    EXPECT_TRUE(Near(controller_->GetCurrentPose().position, Vector(5, 0, 0, 1), 1e-3f));
}

TEST_F(GameCameraControllerTest, SubcontrollersAreOwnedAndTheCurrentCannotBeDeleted)
{
    EXPECT_EQ(controller_->AddNewSubcontroller(7), nullptr);
    EXPECT_EQ(controller_->GetSubcontrollerCount(), 2);
    EXPECT_FALSE(controller_->DeleteSubcontroller(a_));
    EXPECT_FALSE(controller_->DeleteSubcontroller(nullptr));
    QCBaseCameraSubcontroller stranger;
    EXPECT_FALSE(controller_->DeleteSubcontroller(&stranger));
    QCBaseCameraSubcontroller* rts = controller_->AddNewSubcontroller(CAMERASUBCONTROLLER_RTS);
    ASSERT_NE(rts, nullptr);
    EXPECT_EQ(rts->GetType(), uint32_t(CAMERASUBCONTROLLER_RTS));
    EXPECT_STREQ(rts->GetLuaClassName(), "QCRTSCameraSubcontroller");
    EXPECT_TRUE(controller_->DeleteSubcontroller(b_));
    ASSERT_EQ(controller_->GetSubcontrollerCount(), 2);
    EXPECT_EQ(controller_->GetSubcontroller(0), a_);
    EXPECT_EQ(controller_->GetSubcontroller(1), rts);
}

// A shake of 2 s at 0.25 Hz: at t = 0.5 the envelope sin(pi / 4) times the
// wave sin(pi / 4) gives half the amplitude; the flat envelope the wave alone.
TEST_F(GameCameraControllerTest, ShakeFollowsItsEnvelopeAndEnds)
{
    ASSERT_TRUE(controller_->StartCameraShakeEffect(2.0f, 10.0f, 4.0f, 0.25f, 0.25f, 1.0f, GCCF_LINEAR));
    EXPECT_FALSE(controller_->StartCameraShakeEffect(1.0f, 1, 1, 1, 1, 1, 0));
    time_.Step(0.5f);
    controller_->Update();
    EXPECT_NEAR(controller_->GetShakePitch(), 5.0f, 1e-3f);
    EXPECT_NEAR(controller_->GetShakeYaw(), 2.0f, 1e-3f);
    EXPECT_NEAR(controller_->GetShakeThird(), 1.0f, 1e-3f);
    // The camera turns, the pose (and its callback) does not.
    EXPECT_GT(AngleBetween(controller_->GetCameraRotation(), controller_->GetCurrentPose().rotation), 1.0f);

    time_.Step(1.6f);
    controller_->Update();
    EXPECT_FALSE(controller_->IsShaking());
    EXPECT_EQ(controller_->GetShakePitch(), 0.0f);
    EXPECT_EQ(controller_->GetCameraRotation(), controller_->GetCurrentPose().rotation);

    ASSERT_TRUE(controller_->StartCameraShakeEffect(2.0f, 10.0f, 0.0f, 0.25f, 0.0f, 0.0f, GCCF_FLATSHAKE));
    time_.Step(0.5f);
    controller_->Update();
    EXPECT_NEAR(controller_->GetShakePitch(), 10.0f * std::sin(0.25f * 3.14159265f), 1e-3f);
    controller_->ResetCameraShakeEffect();
    EXPECT_EQ(controller_->GetShakePitch(), 0.0f);
    EXPECT_TRUE(controller_->StartCameraShakeEffect(1.0f, 1, 1, 1, 1, 1, 0));
}

TEST_F(GameCameraControllerTest, PoseCallbackGetsTheUnshakenPose)
{
    struct Seen {
        Vector position;
        Quaternion rotation;
        int calls = 0;
    } seen;
    controller_->SetPoseCallback(
        [](void* context, const Vector& position, const Quaternion& rotation) {
            auto* s = static_cast<Seen*>(context);
            s->position = position;
            s->rotation = rotation;
            ++s->calls;
        },
        &seen);
    controller_->StartCameraShakeEffect(2.0f, 10.0f, 10.0f, 1.0f, 1.0f, 0.0f, GCCF_FLATSHAKE);
    time_.Step(0.3f);
    controller_->Update();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.rotation, controller_->GetCurrentPose().rotation);
    EXPECT_NE(seen.rotation, controller_->GetCameraRotation());
}

TEST_F(GameCameraControllerTest, ControllerStartsWithTheGameLook)
{
    EXPECT_EQ(controller_->GetViewport().width, 1280u);
    EXPECT_EQ(controller_->GetViewport().maxZ, 1.0f);
    EXPECT_EQ(controller_->GetBackgroundColor(), Vector(0.27450982f, 0.27450982f, 0.27450982f, 1.0f));
    EXPECT_EQ(controller_->GetSoundListenerAltitude(), 100.0f);
    controller_->SetClipPlanes(2.0f, 500.0f);
    EXPECT_EQ(controller_->GetNear(), 2.0f);
    EXPECT_EQ(controller_->GetFar(), 500.0f);
}

// --- the strategy view ------------------------------------------------------------------------

class RTSCameraTest : public CameraTest {
protected:
    // n frames of dt seconds, one update each.
    void Run(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            time_.Step(dt);
            rts_.Update();
        }
    }

    QCRTSCameraSubcontroller rts_;
};

// Braking 10 takes a speed of 5 to rest in 0.5 s.
TEST_F(RTSCameraTest, FreeCameraCoastsToAStopAtItsBrakingRate)
{
    rts_.SetBreaking(10.0f);
    rts_.SetVelocity(Vector(5, 0, 0, 0));
    Run(5, 0.1f);
    EXPECT_NEAR(rts_.GetVelocity().Length(), 0.0f, 1e-5f);
    // 0.1 x (4 + 3 + 2 + 1 + 0): the speed is lost before each move.
    EXPECT_NEAR(rts_.GetPosition().x, 1.0f, 1e-4f);
    Run(3, 0.1f);
    EXPECT_NEAR(rts_.GetPosition().x, 1.0f, 1e-4f);
}

TEST_F(RTSCameraTest, MotionAdvancesOncePerFrame)
{
    rts_.SetBreaking(0.0f);
    rts_.SetVelocity(Vector(1, 0, 0, 0));
    time_.Step(0.5f);
    rts_.Update();
    rts_.Update();  // a second logic step of the same frame
    EXPECT_NEAR(rts_.GetPosition().x, 0.5f, 1e-5f);
}

TEST_F(RTSCameraTest, DriveToPointArrivesAndReturnsToFreeMode)
{
    rts_.SetMaxVelocity(20.0f);
    rts_.SetAcceleration(20.0f);
    rts_.SetBreaking(10.0f);
    rts_.GoToPosition(Vector(50, 0, 0, 0), 5.0f);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_TO_POINT));
    float furthest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        Run(1, 1.0f / 30.0f);
        furthest = std::max(furthest, rts_.GetPosition().x);
    }
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_FREE));
    EXPECT_NEAR(rts_.GetPosition().x, 50.0f, 2.0f);
    EXPECT_LT(furthest, 52.0f);
    EXPECT_LE(rts_.GetVelocity().Length(), 1e-3f);
}

TEST_F(RTSCameraTest, GoToPositionStaysFreeWhenTheTargetIsTooCloseOrBehind)
{
    rts_.SetPosition(Vector(0, 0, 0, 0));
    rts_.GoToPosition(Vector(3, 0, 0, 0), 5.0f);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_FREE));
    const Vector forward(1, 0, 0, 0);
    rts_.GoToPosition(Vector(-20, 0, 0, 0), 1.0f, &forward);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_FREE));
    rts_.GoToPosition(Vector(20, 0, 0, 0), 1.0f, &forward);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_TO_POINT));
    // While driving, a direction only lets the target move forwards.
    rts_.GoToPosition(Vector(10, 0, 0, 0), 1.0f, &forward);
    EXPECT_EQ(rts_.GetDriveTarget().x, 20.0f);
    rts_.GoToPosition(Vector(30, 0, 0, 0), 1.0f, &forward);
    EXPECT_EQ(rts_.GetDriveTarget().x, 30.0f);
}

// Without braking the stopping point is unbounded ahead: no division by zero,
// and the drive hands over to coasting once heading for the target.
TEST_F(RTSCameraTest, ZeroBrakingNeverDividesByZero)
{
    rts_.SetBreaking(0.0f);
    rts_.SetMaxVelocity(5.0f);
    rts_.GoToPosition(Vector(40, 0, 0, 0), 1.0f);
    Run(30, 0.1f);
    EXPECT_TRUE(std::isfinite(rts_.GetPosition().x));
    EXPECT_TRUE(std::isfinite(rts_.GetVelocity().x));
    EXPECT_GT(rts_.GetPosition().x, 0.0f);
    EXPECT_TRUE(std::isfinite(rts_.GetStoppingPoint().x));

    // Bounds: moving right with no braking, the stopping point is beyond any
    // maximum, so a push further right is dropped while a push back is kept.
    BoundingBox4 bounds(Vector(-100, -100, -100, 1), Vector(100, 100, 100, 1));
    const Vector before = rts_.GetVelocity();
    time_.Step(0.1f);
    rts_.ApplyAcceleration(Vector(10, 0, 0, 0), &bounds);
    EXPECT_LE(rts_.GetVelocity().x, before.x + 1e-5f);
    rts_.ApplyAcceleration(Vector(-10, 0, 0, 0), &bounds);
    EXPECT_LT(rts_.GetVelocity().x, before.x);
}

TEST_F(RTSCameraTest, AccelerationInsideBoundsIsKeptAndClampedToTheLimit)
{
    rts_.SetMaxVelocity(2.0f);
    BoundingBox4 bounds(Vector(-100, -100, -100, 1), Vector(100, 100, 100, 1));
    for (int i = 0; i < 10; ++i) {
        time_.Step(0.1f);
        rts_.ApplyAcceleration(Vector(0, 0, 30, 0), &bounds);
    }
    EXPECT_NEAR(rts_.GetVelocity().z, 2.0f, 1e-4f);
    // Outside the bounds' minimum only pushes back in count.
    rts_.SetPosition(Vector(0, 0, -200, 0));
    time_.Step(0.1f);
    rts_.ApplyAcceleration(Vector(0, 0, -30, 0), &bounds);
    EXPECT_EQ(rts_.GetVelocity().z, 0.0f);
}

TEST_F(RTSCameraTest, TimedDriveEasesToItsTargetAndJumpsWithoutTime)
{
    rts_.SetPosition(Vector(0, 0, 0, 0));
    rts_.GoToPositionTimeLerp(Vector(0, 0, 8, 0), 2.0f, GCCF_LINEAR);
    Run(1, 1.0f);
    EXPECT_NEAR(rts_.GetPosition().z, 4.0f, 1e-3f);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_TIMED));
    Run(2, 1.0f);
    EXPECT_EQ(rts_.GetPosition().z, 8.0f);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_FREE));

    rts_.GoToPositionTimeLerp(Vector(5, 0, 5, 0), 0.0f);
    Run(1, 0.1f);
    EXPECT_TRUE(Near(rts_.GetPosition(), Vector(5, 0, 5, 0)));
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_FREE));
}

// The approach moves 1 - 0.98^(dt x rate) of the way each frame.
TEST_F(RTSCameraTest, LerpDriveApproachesExponentially)
{
    rts_.SetPosition(Vector(0, 0, 0, 0));
    rts_.GoToPositionLerp(Vector(10, 0, 0, 0), 20.0f);
    Run(1, 0.5f);
    const float k = 1.0f - std::pow(0.98f, 10.0f);
    EXPECT_NEAR(rts_.GetPosition().x, 10.0f * k, 1e-4f);
    Run(1, 0.5f);
    EXPECT_NEAR(rts_.GetPosition().x, 10.0f * k + (10.0f - 10.0f * k) * k, 1e-4f);
    EXPECT_EQ(rts_.GetDriveMode(), uint32_t(RTSDRIVE_LERP));
}

TEST_F(RTSCameraTest, VelocityLimitFollowsTheMaximumAtTheRates)
{
    rts_.SetAcceleration(4.0f);
    rts_.SetBreaking(2.0f);
    rts_.SetVelocity(Vector(3, 0, 0, 0));
    rts_.SetMaxVelocity(1.0f);
    // The limit starts at the current speed and falls at the braking rate.
    EXPECT_EQ(rts_.GetCurrentVelocityLimit(), 3.0f);
    Run(1, 0.5f);
    EXPECT_NEAR(rts_.GetCurrentVelocityLimit(), 2.0f, 1e-5f);
    // A higher maximum lifts the limit at once.
    rts_.SetMaxVelocity(10.0f);
    EXPECT_EQ(rts_.GetCurrentVelocityLimit(), 10.0f);
}

// Unscaled time divides by the multiplier; a stopped game gives no step, not NaN.
TEST_F(RTSCameraTest, UnscaledTimeKeepsItsPaceAndSurvivesAStoppedGame)
{
    rts_.SetBreaking(0.0f);
    rts_.SetUnscaledTime(true);
    rts_.SetVelocity(Vector(1, 0, 0, 0));
    time_.multiplier = 0.5f;
    Run(1, 0.25f);  // 0.25 s of game time are 0.5 s of real time
    EXPECT_NEAR(rts_.GetPosition().x, 0.5f, 1e-5f);
    time_.multiplier = 0.0f;
    Run(1, 0.0f);
    EXPECT_TRUE(std::isfinite(rts_.GetPosition().x));
}

}  // namespace
}  // namespace cameratest
