// The Game's camera service: the controller it creates and the strategy view
// it starts with, aimed at the scene's "CameraTarget" and following it.

#include "engine/Engine/composition/CameraServicesTestSupport.h"

#include "Engine/composition/EngineSubsystems.h"
#include "scene/camera/CameraService.h"
#include "scene/camera/GameCameraController.h"

#include <cmath>

namespace {

using scenetest::VectorNear;

using CameraServicesTest = CameraServicesTestBase;

TEST_F(CameraServicesTest, StartViewLooksDownAtTheCameraTarget)
{
    CameraService& service = *gSubsystems.camera;
    service.Create(1280, 720);
    GameCameraController* controller = GetGameCameraController();
    ASSERT_NE(controller, nullptr);
    service.Update();
    ASSERT_NE(controller->GetCurrentSubcontroller(), nullptr);
    // Without a target: 40 back from the origin at 55 degrees down.
    const float pitch = 55.0f * MATH_DEG2RAD;
    EXPECT_TRUE(VectorNear(controller->GetCameraPosition(),
                           Vector(0, 40.0f * std::sin(pitch), -40.0f * std::cos(pitch), 1), 1e-3f));

    Entity* target = Make(nullptr, "CameraTarget");
    target->SetGlobalPosition(Vector(5, 1, 3, 1));
    service.Update();
    EXPECT_TRUE(VectorNear(controller->GetCameraPosition(),
                           Vector(5, 1 + 40.0f * std::sin(pitch), 3 - 40.0f * std::cos(pitch), 1), 1e-3f));
    // The target sits in the middle of the screen.
    service.SetFullScreenViewport(1280, 720);
    EXPECT_TRUE(service.Apply(false, 0));
    Vector p(5, 1, 3, 1);
    p.Transform(controller->GetViewMatrix());
    p.Transform(controller->GetProjectionMatrix());
    EXPECT_NEAR(p.x / p.w, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y / p.w, 0.0f, 1e-4f);

    // The view follows the target as it moves.
    target->SetGlobalPosition(Vector(-7, 0, 12, 1));
    service.Update();
    EXPECT_TRUE(VectorNear(controller->GetCameraPosition(),
                           Vector(-7, 40.0f * std::sin(pitch), 12 - 40.0f * std::cos(pitch), 1), 1e-3f));

    service.Delete();
    EXPECT_EQ(GetGameCameraController(), nullptr);
    EXPECT_FALSE(service.Apply(false, 0));
}

}  // namespace
