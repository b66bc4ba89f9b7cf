// The Game's rays through screen points with the real camera service: the
// controller's strategy start view aimed at the scene's "CameraTarget".

#include "engine/Engine/composition/CameraServicesTestSupport.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/Game.h"
#include "scene/camera/CameraService.h"
#include "scene/camera/GameCameraController.h"

#include <cmath>

namespace {

using scenetest::VectorNear;

using GameCameraQueriesTest = CameraServicesTestBase;

}  // namespace

TEST_F(GameCameraQueriesTest, CentreOfTheScreenLooksAtTheCameraTarget)
{
    Entity* target = Make(nullptr, "CameraTarget");
    target->SetGlobalPosition(Vector(5, 1, 3, 1));
    CameraService& service = *gSubsystems.camera;
    service.Create(1280, 720);
    service.Update();
    service.SetFullScreenViewport(1280, 720);
    ASSERT_TRUE(service.Apply(false, 0));
    GameCameraController* controller = GetGameCameraController();
    ASSERT_NE(controller, nullptr);

    // The start view looks 55 degrees down, straight ahead along +z.
    const float pitch = 55.0f * MATH_DEG2RAD;
    Vector start;
    Vector direction;
    gGame.ScreenPointToWorld(Vector(0.5f, 0.5f, 0, 0), start, direction);
    EXPECT_TRUE(VectorNear(start, controller->GetCameraPosition(), 1e-3f));
    EXPECT_TRUE(VectorNear(direction, Vector(0, -std::sin(pitch), std::cos(pitch), 0), 1e-4f));
    Vector hit;
    ASSERT_TRUE(gGame.LoadScreenPointProjectedOnWorldPlane(Vector(0.5f, 0.5f, 0, 0), Vector(0, 1, 0, -1), hit));
    EXPECT_TRUE(VectorNear(hit, Vector(5, 1, 3, 1), 1e-3f));

    // Without the controller the ray falls back to the origin along +z.
    service.Delete();
    gGame.ScreenPointToWorld(Vector(0.5f, 0.5f, 0, 0), start, direction);
    EXPECT_EQ(start, Vector(0, 0, 0, 1));
    EXPECT_EQ(direction, Vector(0, 0, 1, 0));
}
