#pragma once
// The subsystems the engine object, the Game and the application services
// call, each through the interface its own module declares:
//
//   sound         sound/SoundService.h
//   sequences     sequences/SequenceService.h
//   scripts       script/ScriptService.h
//   profiler      core/profiler/ProfilerService.h
//   multiplayer   net/MultiplayerService.h
//   scene         scene/SceneService.h
//   camera        scene/camera/CameraService.h
//   renderAssets  render/shaders/RenderAssetService.h
//
// Every slot starts with an inert stand-in that does nothing (and says once,
// on the console, that it is inert). The composition root (Engine/composition/Modules.h)
// is the one place of the program that puts the real subsystems in and takes
// them out again; tests put in their own and call ResetToInert afterwards.
// Application thread.

class CameraService;
class MultiplayerService;
class ProfilerService;
class RenderAssetService;
class SceneService;
class ScriptService;
class SequenceService;
class SoundService;

struct EngineSubsystems {
    SoundService* sound;
    SequenceService* sequences;
    ScriptService* scripts;
    ProfilerService* profiler;
    MultiplayerService* multiplayer;
    SceneService* scene;
    CameraService* camera;
    RenderAssetService* renderAssets;

    // The inert stand-ins, slot by slot.
    static EngineSubsystems Inert();
    // Puts the inert stand-ins back in every slot.
    void ResetToInert() { *this = Inert(); }
};

// Process-wide; starts with the inert stand-ins.
extern EngineSubsystems gSubsystems;
