#pragma once
// GameCameraController: the Game's camera. Its pose comes from the current
// one of its camera subcontrollers; switching to another subcontroller can
// blend position, rotation (spherically) and field of view over a time with
// an easing curve, and a shake can be laid over the rotation. The Game
// updates it every logic step (Update) and applies it in its render pass
// (PostShakeValue, then Apply); scripts and mission actions drive it through
// the operations below.
//
// Application thread only.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "scene/camera/GameCameraControllerCamera.h"
#include "scene/camera/QCBaseCameraSubcontroller.h"

#include <cstdint>

struct CameraPose {
    Vector position = Vector(0, 0, 0, 1);
    Quaternion rotation = Quaternion(0, 0, 0, 1);
    float fov = 30.0f;
};

class GameCameraController : public GameCameraControllerCamera {
public:
    // Called after each update with the position and the unshaken rotation.
    using PoseCallback = void (*)(void* context, const Vector& position, const Quaternion& rotation);

    static constexpr float kSoundListenerAltitude = 100.0f;

    // Full-screen viewport of the given size, grey background.
    GameCameraController(uint32_t screenWidth, uint32_t screenHeight);
    // Releases every subcontroller.
    ~GameCameraController() override;
    GameCameraController(const GameCameraController&) = delete;
    GameCameraController& operator=(const GameCameraController&) = delete;

    TOVRIN_REFLECTED_CLASS(GameCameraController)

    // --- per step and per frame ------------------------------------------------------------
    // The current subcontroller's update, the blend, the shake; the camera
    // takes the resulting pose.
    void Update();
    // Posts the shake's third value to the renderer (before Apply).
    void PostShakeValue();

    // --- subcontrollers ---------------------------------------------------------------------
    // A new subcontroller of a CameraSubcontrollerKind; null for other kinds.
    QCBaseCameraSubcontroller* AddNewSubcontroller(uint32_t kind);
    // False for null, the current one, or one not owned here.
    bool DeleteSubcontroller(QCBaseCameraSubcontroller* subcontroller);
    // Blends to it over blendTime seconds (GCCF_* flags) from the current
    // pose, or jumps when blendTime is below 0.001. Always true.
    bool SetCurrentSubcontroller(QCBaseCameraSubcontroller* subcontroller, float blendTime, uint32_t flags);
    QCBaseCameraSubcontroller* GetCurrentSubcontroller() const { return current_; }
    int GetSubcontrollerCount() const { return subcontrollers_.Count(); }
    QCBaseCameraSubcontroller* GetSubcontroller(int index) const { return subcontrollers_[index]; }
    bool IsBlending() const { return blendDuration_ > 0.0f; }

    // --- shakes -------------------------------------------------------------------------------
    // Starts only when no shake runs and duration > 0; answers whether it started.
    bool StartCameraShakeEffect(float duration, float pitchAmplitude, float yawAmplitude, float pitchFrequency,
                                float yawFrequency, float thirdAmplitude, uint32_t flags);
    void ResetCameraShakeEffect();
    bool IsShaking() const { return shakeDuration_ > 0.0f; }
    float GetShakePitch() const { return shakePitch_; }
    float GetShakeYaw() const { return shakeYaw_; }
    float GetShakeThird() const { return shakeThird_; }

    // --- queries ---------------------------------------------------------------------------------
    void SetClipPlanes(float zNear, float zFar) { SetNearFar(zNear, zFar); }
    const Vector& GetCameraPosition() const { return pose_.position; }
    const CameraPose& GetCurrentPose() const { return pose_; }
    const Matrix& GetCameraViewMatrix() const { return GetViewMatrix(); }
    const Matrix& GetCameraProjectionMatrix() const { return GetProjectionMatrix(); }
    const Matrix& GetCameraInvViewMatrix() const { return GetInvViewMatrix(); }
    const Matrix& GetCameraInvViewProjectionMatrix() const { return GetInvViewProjectionMatrix(); }
    float GetSoundListenerAltitude() const { return kSoundListenerAltitude; }
    void SetPoseCallback(PoseCallback callback, void* context)
    {
        poseCallback_ = callback;
        poseCallbackContext_ = context;
    }

private:
    static CameraPose PoseOf(const QCBaseCameraSubcontroller& subcontroller);
    void UpdateBlend();
    Quaternion UpdateShake();

    DynArray<QCBaseCameraSubcontroller*> subcontrollers_;
    QCBaseCameraSubcontroller* current_ = nullptr;
    float blendDuration_ = -1.0f;
    uint32_t blendFlags_ = 0;
    Time blendStart_;
    CameraPose blendSource_;
    CameraPose pose_;
    Time shakeStart_;
    float shakeDuration_ = -1.0f;
    uint32_t shakeFlags_ = 0;
    float pitchAmplitude_ = 0.0f;
    float yawAmplitude_ = 0.0f;
    float pitchFrequency_ = 0.0f;
    float yawFrequency_ = 0.0f;
    float thirdAmplitude_ = 0.0f;
    float shakePitch_ = 0.0f;
    float shakeYaw_ = 0.0f;
    float shakeThird_ = 0.0f;
    PoseCallback poseCallback_ = nullptr;
    void* poseCallbackContext_ = nullptr;
};
