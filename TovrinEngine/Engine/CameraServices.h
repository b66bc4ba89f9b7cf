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
// The composition root (Engine/Modules.h) calls InstallCameraServices once at
// start-up, before Game::Init (which creates the controller through the
// service).
//
// Application thread only.

class GameCameraController;

void InstallCameraServices();
// Puts the inert camera service back and removes the time source and listener.
void UninstallCameraServices();
// The Game's controller while the Game has one (between Game::Init and Close).
GameCameraController* GetGameCameraController();
