/*
 * Connects the Game to the scene's cameras through file-level objects that InstallCameraServices
 * hands out as plain pointers. The camera service owns one GameCameraController and forwards the
 * frame's calls to it, doing nothing or answering false while there is none. Before each update it
 * makes sure that some subcontroller is current, creating the start view if needed. Mission moves
 * go to the registered MissionCameraMoves object if there is one, otherwise to the service's own
 * views. The clock adapter reads the Game's timers, and the listener adapter passes its matrix to
 * the sound service.
 */
#include "Engine/composition/CameraServices.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/camera/BaseCamera.h"
#include "scene/camera/CameraService.h"
#include "scene/camera/GameCameraController.h"
#include "scene/camera/GameTimeSource.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"
#include "sound/SoundService.h"

#include <cmath>

namespace {

class GameCameraService final : public CameraService {
public:
    ~GameCameraService() override { Delete(); }

    void Create(uint32_t screenWidth, uint32_t screenHeight) override
    {
        // A second Create replaces the controller: the old one is freed and the views that came
        // from it are forgotten before the new one exists.
        Delete();
        controller_ = new GameCameraController(screenWidth, screenHeight);
    }
    // The view pointers came from this controller, so they are cleared along with it; the next
    // controller gets new views on demand. Calling this again is harmless, which the destructor
    // relies on after an uninstall.
    void Delete() override
    {
        delete controller_;
        controller_ = nullptr;
        startView_ = nullptr;
        pointViews_[0] = pointViews_[1] = nullptr;
    }
    void Update() override
    {
        if (!controller_)
            return;
        // This comes before the controller's update so that the update already works with a
        // current view aimed at the target's latest position.
        EnsureStartView();
        controller_->Update();
    }
    void PostShakeValue() override
    {
        if (controller_)
            controller_->PostShakeValue();
    }
    void SetFullScreenViewport(uint32_t width, uint32_t height) override
    {
        if (controller_)
            controller_->SetFullScreenViewport(width, height);
    }
    bool Apply(bool updateListener, uint32_t clearFlags) override
    {
        return controller_ && controller_->Apply(updateListener, clearFlags);
    }
    void Reapply() override
    {
        if (controller_)
            controller_->Reapply(false);
    }
    // Each output is optional and a null pointer skips it. Without a controller the result is
    // false and the outputs keep their old contents.
    bool GetCameraMatrices(Matrix* view, Matrix* projection, Matrix* inverseView,
                           Matrix* inverseViewProjection) const override
    {
        if (!controller_)
            return false;
        if (view)
            *view = controller_->GetCameraViewMatrix();
        if (projection)
            *projection = controller_->GetCameraProjectionMatrix();
        if (inverseView)
            *inverseView = controller_->GetCameraInvViewMatrix();
        if (inverseViewProjection)
            *inverseViewProjection = controller_->GetCameraInvViewProjectionMatrix();
        return true;
    }

    GameCameraController* GetController() const { return controller_; }

    bool MoveTo(const Vector& point, float seconds, uint32_t curve)
    {
        if (!controller_)
            return false;
        // A move asked for before the first Update still needs a current view to start from.
        EnsureStartView();
        // Two point views take turns, so that a move from one point to the
        // next blends from where the camera is.
        QCBaseCameraSubcontroller*& view =
            pointViews_[controller_->GetCurrentSubcontroller() == pointViews_[0] ? 1 : 0];
        // view is a reference to the array slot, so a subcontroller made here is kept and reused.
        // The first move from the start view takes slot 0, the next slot 1, the one after that
        // slot 0 again.
        if (!view)
            view = controller_->AddNewSubcontroller(CAMERASUBCONTROLLER_RTS);
        if (!view)
            return false;
        Aim(*view, point);
        return controller_->SetCurrentSubcontroller(view, seconds, curve);
    }
    // Blends back to the start view. While another view was current the start view was not aimed,
    // so it begins at its last position and tracks the target again from the next Update, once it
    // is current.
    bool FollowTarget(float seconds, uint32_t curve)
    {
        if (!controller_)
            return false;
        EnsureStartView();
        return controller_->SetCurrentSubcontroller(startView_, seconds, curve);
    }

private:
    // Until gameplay chooses a subcontroller the camera shows the scene from
    // a strategy view: kStartDistance back from the scene's "CameraTarget"
    // entity (the origin without one), looking down at kStartPitch degrees.
    // The view follows the target wherever it moves (the demo's target rides
    // on a convoy driving the road).
    static constexpr float kStartDistance = 40.0f;
    static constexpr float kStartPitch = 55.0f;

    // Needs a controller; the callers test for one first. The start view is created only when no
    // subcontroller is current, so a view chosen elsewhere is left in place.
    void EnsureStartView()
    {
        if (!controller_->GetCurrentSubcontroller()) {
            startView_ = controller_->AddNewSubcontroller(CAMERASUBCONTROLLER_RTS);
            // Aiming at the origin first gives the view a valid place when the scene has no
            // "CameraTarget".
            Aim(*startView_, Vector(0, 0, 0, 1));
            controller_->SetCurrentSubcontroller(startView_, 0.0f, 0);
        }
        if (controller_->GetCurrentSubcontroller() != startView_)
            return;
        if (const Entity* target = gEntityManager.FindEntityByName("CameraTarget"))
            Aim(*startView_, target->GetGlobalPosition());
    }
    // Places the view on a circle around the target and turns it to look down at it. At 40 units
    // and 55 degrees it stands about 32.8 above the target (40 * sin) and 22.9 behind it along z
    // (40 * cos). The rotation takes the angle in degrees, while sin and cos need radians.
    static void Aim(QCBaseCameraSubcontroller& view, const Vector& target)
    {
        Quaternion rotation;
        rotation.LoadXRotation(kStartPitch);
        const float pitch = kStartPitch * MATH_DEG2RAD;
        view.SetRotation(rotation);
        view.SetPosition(Vector(target.x, target.y + kStartDistance * std::sin(pitch),
                                target.z - kStartDistance * std::cos(pitch), 1.0f));
    }

    GameCameraController* controller_ = nullptr;
    QCBaseCameraSubcontroller* startView_ = nullptr;
    QCBaseCameraSubcontroller* pointViews_[2] = {nullptr, nullptr};
};

// The Game's clocks. The frame's time step is measured as the smooth game
// clock's advance from the previous frame's first step to this one's: the
// previous frame's whole step, which the averaged frame time keeps close to
// the current one.
class GameClockTime final : public GameTimeSource {
public:
    Time GetSmoothGameTime() override { return gGame.GetSmoothGameTimer().GetTime(); }
    Time GetSmoothGameplayTime() override { return gGame.GetSmoothGameplayTimer().GetTime(); }
    Time GetSystemTime() override { return gEngineTimer.GetTime(); }
    float GetSmoothGameElapsed() override { return gGame.GetSmoothGameTimer().GetElapsed(); }
    float GetTimeMultiplier() override { return gGame.GetTimeMultiplier(); }
    uint32_t GetFrameNumber() override { return gGame.GetFramesRun(); }
    bool IsGameplayPaused() override { return gGame.GetGameplayTimer().IsPaused(); }
    // The step is worked out on the first call of a frame and repeated for later calls in it, so
    // all readers agree. If frame 10 first asked at 5.000 s and frame 11 at 5.016 s, frame 11 gets
    // 0.016 s. When a frame went by without a call, the difference would span several frames, so
    // the timer's own elapsed time is used instead.
    float GetFrameTimeStep() override
    {
        const uint32_t frame = gGame.GetFramesRun();
        if (frame != frame_) {
            const Time now = gGame.GetSmoothGameTimer().GetTime();
            const float since = SecondsBetween(frameStart_, now);
            // A new scene restarts the clocks: the step so far is all there is.
            step_ = frame == frame_ + 1 && since >= 0.0f ? since : gGame.GetSmoothGameTimer().GetElapsed();
            frame_ = frame;
            frameStart_ = now;
        }
        return step_;
    }

private:
    uint32_t frame_ = 0;
    Time frameStart_;
    float step_ = 0.0f;
};

class EngineSoundListener final : public CameraListenerSink {
public:
    void SetListener(const Matrix& listener) override { gSubsystems.sound->SetListener(listener); }
};

GameCameraService gCameraService;
// Not owned. Whoever registers the object must set null again before destroying it, because the
// move functions call straight through this pointer.
MissionCameraMoves* gMissionCameraMoves = nullptr;
GameClockTime gClockTime;
EngineSoundListener gSoundListener;

}  // namespace

void InstallCameraServices()
{
    gSubsystems.camera = &gCameraService;
    SetGameTimeSource(&gClockTime);
    SetCameraListenerSink(&gSoundListener);
}

void UninstallCameraServices()
{
    gCameraService.Delete();
    // Another camera service may have been installed since; it is left in place.
    if (gSubsystems.camera == &gCameraService)
        gSubsystems.camera = EngineSubsystems::Inert().camera;
    SetGameTimeSource(nullptr);
    SetCameraListenerSink(nullptr);
}

GameCameraController* GetGameCameraController()
{
    return gCameraService.GetController();
}

void SetMissionCameraMoves(MissionCameraMoves* moves)
{
    gMissionCameraMoves = moves;
}

// A registered object has the final say: its result is returned even when false, with no second
// try on the start view's service.
bool MoveGameCameraTo(const Vector& point, float seconds, uint32_t curve)
{
    if (gMissionCameraMoves)
        return gMissionCameraMoves->MoveCameraTo(point, seconds, curve);
    return gCameraService.MoveTo(point, seconds, curve);
}

bool FollowGameCameraTarget(float seconds, uint32_t curve)
{
    if (gMissionCameraMoves)
        return gMissionCameraMoves->FollowCameraTarget(seconds, curve);
    return gCameraService.FollowTarget(seconds, curve);
}
