#pragma once
// The Game's side of the scene's cameras and character controllers (it sees
// both the Game and the scene):
//   - the CameraService (scene/camera/CameraService.h) through which the Game
//     creates, updates and applies its GameCameraController
//     (gSubsystems.camera); until gameplay picks a subcontroller, the
//     controller shows the scene from a strategy view aimed at the scene's
//     "CameraTarget" entity;
//   - the Game's clocks as cameras and controllers read them (GameTimeSource);
//   - the sound listener, placed through gSubsystems.sound.
// The composition root (Engine/composition/Modules.h) calls InstallCameraServices once at
// start-up, before Game::Init (which creates the controller through the
// service).
//
// Application thread only.

#include <cstdint>

class GameCameraController;
struct Vector;

void InstallCameraServices();
// Puts the inert camera service back and removes the time source and listener.
void UninstallCameraServices();
// The Game's controller while the Game has one (between Game::Init and Close).
GameCameraController* GetGameCameraController();

// Mission camera moves, until gameplay's tactical controller drives the
// camera. MoveGameCameraTo shows a point from the start view's angle and
// distance, blending there over seconds with a GCCF_* curve (a jump below
// 0.001 s); FollowGameCameraTarget blends back to the start view, which
// follows the scene's "CameraTarget" again. False without a controller.
bool MoveGameCameraTo(const Vector& point, float seconds, uint32_t curve);
bool FollowGameCameraTarget(float seconds, uint32_t curve);

// Gameplay's camera controller, while it drives the camera, takes the
// mission camera moves in place of the start view (null: the start view
// takes them again).
class MissionCameraMoves {
public:
    virtual ~MissionCameraMoves() = default;
    virtual bool MoveCameraTo(const Vector& point, float seconds, uint32_t curve) = 0;
    virtual bool FollowCameraTarget(float seconds, uint32_t curve) = 0;
};
void SetMissionCameraMoves(MissionCameraMoves* moves);
