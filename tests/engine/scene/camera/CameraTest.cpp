// Cameras: known points through view and projection, the orientation
// operations, the controller camera's lens on narrow screens and the sound
// listener.

#include "CameraTestSupport.h"

#include "core/math/Quaternion.h"
#include "scene/camera/GameCameraControllerCamera.h"
#include "scene/camera/PerspectiveCamera.h"
#include "scene/camera/TargetViewCamera.h"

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

// The screen position (x, y) of a projected point.
::testing::AssertionResult NearXY(const Vector& projected, float x, float y, float tolerance = 1e-4f)
{
    if (std::fabs(projected.x - x) <= tolerance && std::fabs(projected.y - y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << projected.ToString() << " is not at " << x << ", " << y;
}

using CamerasTest = CameraTest;

// Perspective camera at (0, 0, -10) looking along +z on a 2:1 viewport: a
// horizontal half-angle of atan(0.5) and a vertical one of atan(0.25), so
// (5, 0, 0) lands on the right edge and (0, 2.5, 0) on the top edge.
TEST_F(CamerasTest, PerspectiveCameraProjectsKnownPoints)
{
    PerspectiveCamera camera;
    camera.SetViewport(0, 0, 200, 100, 0.0f, 1.0f);
    camera.SetPosition(Vector(0, 0, -10, 1), 0.0f, 0.0f);
    ASSERT_TRUE(camera.Apply(false, 0));
    struct Case {
        Vector world;
        Vector screen;  // x, y of the projected point
    };
    const Case cases[] = {
        {Vector(0, 0, 0, 1), Vector(0, 0, 0, 1)},
        {Vector(5, 0, 0, 1), Vector(1, 0, 0, 1)},
        {Vector(-5, 0, 0, 1), Vector(-1, 0, 0, 1)},
        {Vector(0, 2.5f, 0, 1), Vector(0, 1, 0, 1)},
        {Vector(2.5f, -1.25f, 0, 1), Vector(0.5f, -0.5f, 0, 1)},
        {Vector(10, 0, 10, 1), Vector(1, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.ToString());
        const Vector p = Project(camera, c.world);
        EXPECT_NEAR(p.x, c.screen.x, 1e-4f);
        EXPECT_NEAR(p.y, c.screen.y, 1e-4f);
    }
    // Depth runs from 0 at the near plane (0.01) to 1 at the far plane (100).
    EXPECT_NEAR(Project(camera, Vector(0, 0, -10 + 0.01f, 1)).z, 0.0f, 1e-3f);
    EXPECT_NEAR(Project(camera, Vector(0, 0, 90, 1)).z, 1.0f, 1e-4f);
    // The inverse view places the eye and the inverse view-projection
    // takes the screen centre at depth 0 back to the near plane.
    EXPECT_TRUE(Near(camera.GetInvViewMatrix().v[3], Vector(0, 0, -10, 1)));
    Vector nearCentre(0, 0, 0, 1);
    nearCentre.TransformHomogen(camera.GetInvViewProjectionMatrix());
    EXPECT_TRUE(Near(nearCentre, Vector(0, 0, -9.99f, 1), 1e-3f));
}

// Yaw turns the view about y (90: looking along +x), pitch about x (90: down).
TEST_F(CamerasTest, YawAndPitchTurnTheView)
{
    PerspectiveCamera camera;
    camera.SetViewport(0, 0, 100, 100, 0.0f, 1.0f);
    camera.SetPosition(Vector(0, 0, 0, 1), 90.0f, 0.0f);
    camera.Apply(false, 0);
    EXPECT_TRUE(NearXY(Project(camera, Vector(10, 0, 0, 1)), 0.0f, 0.0f));
    EXPECT_TRUE(Near(camera.GetInvViewMatrix().v[2], Vector(1, 0, 0, 0)));

    camera.SetPosition(Vector(0, 0, 0, 1), 0.0f, 90.0f);
    camera.Apply(false, 0);
    EXPECT_TRUE(Near(camera.GetInvViewMatrix().v[2], Vector(0, -1, 0, 0)));
    EXPECT_TRUE(NearXY(Project(camera, Vector(0, -10, 0, 1)), 0.0f, 0.0f));

    // Moving along the camera's own forward axis follows the view.
    camera.MoveLocal(Vector(0, 0, 3, 0));
    EXPECT_TRUE(Near(camera.GetEyePosition(), Vector(0, -3, 0, 1)));
}

TEST_F(CamerasTest, RotationsWrapAndClampAsScriptsExpect)
{
    struct Case {
        float startYaw, startPitch, deltaYaw, deltaPitch;
        float yaw, pitch;
    };
    const Case cases[] = {
        {0, 0, 0, 200, 0, 90},                               // fmod gives 200, then the clamp
        {0, 0, 370, 0, 10, 0},                               // 370 wraps to 10
        {0, 0, 0, -100, 0, -90}, {350, 30, 20, 30, 10, 60},  // 370 -> 10
        {0, 120, 0, 0, 0, 90},                               // a stored 120 is clamped by the next rotation
    };
    for (const Case& c : cases) {
        PerspectiveCamera camera;
        camera.SetPosition(Vector(0, 0, 0, 1), c.startYaw, c.startPitch);
        EXPECT_EQ(camera.GetPitch(), c.startPitch);  // stored unclamped
        camera.RotateLocal(c.deltaYaw, c.deltaPitch);
        EXPECT_FLOAT_EQ(camera.GetYaw(), c.yaw);
        EXPECT_FLOAT_EQ(camera.GetPitch(), c.pitch);
    }
    PerspectiveCamera camera;
    camera.SetYawPitch(400.0f, -120.0f);
    EXPECT_EQ(camera.GetYaw(), 400.0f);
    EXPECT_EQ(camera.GetPitch(), -90.0f);
}

// Target view: the eye sits the view distance behind the target; a point
// tan(30) x distance above the target is on the top edge of a 60-degree view.
TEST_F(CamerasTest, TargetViewCameraOrbitsItsTarget)
{
    TargetViewCamera camera;
    camera.SetViewport(0, 0, 100, 100, 0.0f, 1.0f);
    camera.SetTargetPosition(Vector(1, 2, 3, 1));
    camera.SetViewDistance(10.0f);
    camera.Apply(false, 0);
    EXPECT_TRUE(Near(camera.GetInvViewMatrix().v[3], Vector(1, 2, -7, 1)));
    EXPECT_TRUE(Near(camera.GetEyePosition(), Vector(1, 2, -7, 1)));
    EXPECT_TRUE(NearXY(Project(camera, Vector(1, 2, 3, 1)), 0.0f, 0.0f));
    const float edge = 10.0f * std::tan(30.0f * MATH_DEG2RAD);
    EXPECT_NEAR(Project(camera, Vector(1, 2 + edge, 3, 1)).y, 1.0f, 1e-4f);

    // Turning around the eye keeps the eye where it was.
    const Vector eye = camera.GetEyePosition();
    camera.RotateAroundEye(35.0f, 20.0f);
    EXPECT_TRUE(Near(camera.GetEyePosition(), eye, 1e-4f));
    EXPECT_NEAR(camera.GetTargetPosition().Distance(eye), 10.0f, 1e-4f);

    camera.SetViewDistance(3.0f);
    camera.AlterViewDistance(-5.0f);
    EXPECT_EQ(camera.GetViewDistance(), 0.0f);
}

// Focus: the unit cube's half-diagonal sqrt(3) over tan(30) is a distance of 3.
TEST_F(CamerasTest, FocusFitsTheBoxInTheVerticalView)
{
    TargetViewCamera camera;
    Matrix placement;
    placement.LoadTranslation(5, 0, 0);
    camera.Focus(BoundingBox4::UNITCUBE3D, placement);
    EXPECT_TRUE(Near(camera.GetTargetPosition(), Vector(5, 0, 0, 1)));
    EXPECT_NEAR(camera.GetViewDistance(), 3.0f, 1e-4f);
}

// The controller camera on a 4:3 screen with the 1280 x 720 reference widens
// "FOV" 50 to 2 atan(tan(25) x (16/9) / (4/3)), about 63.7 degrees.
TEST_F(CamerasTest, ControllerCameraWidensItsViewOnNarrowScreens)
{
    struct Case {
        uint32_t width, height;
        float fov;
    };
    const float widened =
        2.0f * std::atan(std::tan(25.0f * MATH_DEG2RAD) * (16.0f / 9.0f) / (4.0f / 3.0f)) * MATH_RAD2DEG;
    const Case cases[] = {{1024, 768, widened}, {1280, 720, 50.0f}, {2560, 1080, 50.0f}, {768, 1024, 0.0f}};
    for (const Case& c : cases) {
        GameCameraControllerCamera camera;
        camera.SetFullScreenViewport(c.width, c.height);
        if (c.fov > 0.0f)
            EXPECT_NEAR(camera.GetEffectiveFOV(), c.fov, 1e-3f);
        else
            EXPECT_GT(camera.GetEffectiveFOV(), widened);  // portrait widens further
    }
    EXPECT_NEAR(widened, 63.7f, 0.05f);
}

// A controller camera 20 above the origin looking straight down.
TEST_F(CamerasTest, ControllerCameraProjectsFromItsPose)
{
    GameCameraControllerCamera camera;
    camera.SetFullScreenViewport(1280, 720);
    Quaternion down;
    down.LoadXRotation(90.0f);
    camera.SetCameraPosition(Vector(0, 20, 0, 1));
    camera.SetCameraRotation(down);
    ASSERT_TRUE(camera.Apply(false, 0));
    EXPECT_TRUE(NearXY(Project(camera, Vector(0, 0, 0, 1)), 0.0f, 0.0f));
    EXPECT_TRUE(Near(camera.GetInvViewMatrix().v[2], Vector(0, -1, 0, 0)));
    // The vertical half-angle of 25 degrees reaches tan(25) x 20 along the up axis.
    const Vector up = camera.GetInvViewMatrix().v[1];
    const Vector edge = up * (20.0f * std::tan(25.0f * MATH_DEG2RAD));
    EXPECT_NEAR(Project(camera, Vector(edge.x, 0, edge.z, 1)).y, 1.0f, 1e-3f);

    // The same pose through CalculateViewMatrixFor gives the same view.
    Matrix view;
    Matrix projection;
    camera.CalculateViewMatrixFor(Vector(0, 20, 0, 1), down, 50.0f, view, projection);
    EXPECT_EQ(view, camera.GetViewMatrix());
    EXPECT_EQ(projection, camera.GetProjectionMatrix());
}

TEST_F(CamerasTest, WithoutAViewportTheCameraNeitherClearsNorPlacesTheListener)
{
    PerspectiveCamera camera;
    camera.SetPosition(Vector(1, 2, 3, 1), 0.0f, 0.0f);
    EXPECT_FALSE(camera.Apply(true, 0x4000));
    EXPECT_TRUE(listener_.placed.empty());
    // The matrices are computed anyway, and finite.
    EXPECT_TRUE(Near(camera.GetInvViewMatrix().v[3], Vector(1, 2, 3, 1)));
    EXPECT_TRUE(std::isfinite(camera.GetProjectionMatrix().v[1].y));

    camera.SetFullScreenViewport(640, 480);
    EXPECT_TRUE(camera.Apply(true, 0));
    ASSERT_EQ(listener_.placed.size(), 1u);
    EXPECT_EQ(listener_.placed[0], camera.GetInvViewMatrix());
}

// The listener of the game camera hears the ground point in view from 100 up.
TEST_F(CamerasTest, ControllerListenerHearsTheGroundInView)
{
    GameCameraControllerCamera camera;
    camera.SetFullScreenViewport(1280, 720);
    // Looking straight down from (3, 50, 4): the ground point is below the eye.
    Matrix downView;
    downView.v[0] = Vector(1, 0, 0, 0);
    downView.v[1] = Vector(0, 0, 1, 0);
    downView.v[2] = Vector(0, -1, 0, 0);
    downView.v[3] = Vector(3, 50, 4, 1);
    Matrix listener = camera.ComputeListenerMatrix(downView);
    EXPECT_TRUE(Near(listener.v[3], Vector(3, 0, 4, 1)));  // altitude 0 on a bare camera
    EXPECT_TRUE(Near(listener.v[2], Vector(0, -1, 0, 0)));
    EXPECT_TRUE(Near(listener.v[1], Vector(0, 0, 1, 0)));
    EXPECT_TRUE(Near(listener.v[0], Vector(1, 0, 0, 0)));

    // Looking down at 30 degrees from (0, 10, 0): the ground point lies
    // 10 / tan(30) ahead, and the camera's forward (flattened) becomes up.
    const float s = std::sin(30.0f * MATH_DEG2RAD);
    const float c = std::cos(30.0f * MATH_DEG2RAD);
    Matrix slanted;
    slanted.v[0] = Vector(1, 0, 0, 0);
    slanted.v[1] = Vector(0, c, s, 0);
    slanted.v[2] = Vector(0, -s, c, 0);
    slanted.v[3] = Vector(0, 10, 0, 1);
    listener = camera.ComputeListenerMatrix(slanted);
    EXPECT_TRUE(Near(listener.v[3], Vector(0, 0, 10.0f / std::tan(30.0f * MATH_DEG2RAD), 1), 1e-3f));
    EXPECT_TRUE(Near(listener.v[1], Vector(0, 0, 1, 0)));

    // A level view keeps the camera's own matrix.
    Matrix level = Matrix::ONE;
    level.v[3] = Vector(1, 2, 3, 1);
    EXPECT_EQ(camera.ComputeListenerMatrix(level), level);
}

}  // namespace
}  // namespace cameratest
