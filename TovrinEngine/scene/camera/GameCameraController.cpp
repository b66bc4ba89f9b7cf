/*
 * Drives the game camera from a list of subcontrollers, one of which may be current. Each Update
 * lets the current one move, takes its pose either directly or blended from an earlier pose, turns
 * a copy of the rotation by the running shake and stores the result in the camera, where the next
 * Apply finds it. Blend and shake each keep their own start time and flags, so they can run on
 * different clocks. PostShakeValue separately hands the renderer the shake's third value.
 */
#include "scene/camera/GameCameraController.h"

#include "core/reflection/ClassDescriptor.h"
#include "render/TovrinRenderer.h"
#include "scene/camera/CameraCurves.h"
#include "scene/camera/GameTimeSource.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"

#include <cmath>
#include <numbers>

namespace {

// Blends shorter than this are jumps.
constexpr float kShortestBlend = 0.001f;

}  // namespace

GameCameraController::GameCameraController(uint32_t screenWidth, uint32_t screenHeight)
{
    SetViewport(0, 0, screenWidth, screenHeight, 0.0f, 1.0f);
    // 0.27450982 is 70 / 255, an opaque dark grey.
    SetBackgroundColor(Vector(0.27450982f, 0.27450982f, 0.27450982f, 1.0f));
    listenerAltitude_ = kSoundListenerAltitude;
}

GameCameraController::~GameCameraController()
{
    // The list holds the reference each subcontroller was created with, and it is given back here.
    for (QCBaseCameraSubcontroller* subcontroller : subcontrollers_)
        subcontroller->Release();
    subcontrollers_.Release();
    current_ = nullptr;
}

// --- subcontrollers ------------------------------------------------------------------------------

QCBaseCameraSubcontroller* GameCameraController::AddNewSubcontroller(uint32_t kind)
{
    QCBaseCameraSubcontroller* created = nullptr;
    if (kind == CAMERASUBCONTROLLER_BASE)
        created = new QCBaseCameraSubcontroller;
    else if (kind == CAMERASUBCONTROLLER_RTS)
        created = new QCRTSCameraSubcontroller;
    if (created)
        subcontrollers_.Add(created);
    return created;
}

bool GameCameraController::DeleteSubcontroller(QCBaseCameraSubcontroller* subcontroller)
{
    // The current subcontroller is refused because Update and UpdateBlend go on using current_;
    // select another one first.
    if (!subcontroller || subcontroller == current_)
        return false;
    const int index = subcontrollers_.Find(subcontroller);
    if (index < 0)
        return false;
    subcontrollers_.RemoveAt(index);
    subcontroller->Release();
    return true;
}

CameraPose GameCameraController::PoseOf(const QCBaseCameraSubcontroller& subcontroller)
{
    CameraPose pose;
    pose.position = subcontroller.GetPosePosition();
    pose.rotation = subcontroller.GetRotation();
    pose.fov = subcontroller.GetFOV();
    return pose;
}

bool GameCameraController::SetCurrentSubcontroller(QCBaseCameraSubcontroller* subcontroller, float blendTime,
                                                   uint32_t flags)
{
    // Choosing the current subcontroller again with a blend leaves a running blend undisturbed;
    // with a blend time below 0.001 it goes on and jumps to the end pose.
    if (subcontroller == current_ && blendTime >= kShortestBlend)
        return true;
    if (subcontrollers_.Find(subcontroller) < 0)
        return true;
    if (blendTime >= kShortestBlend && current_) {
        // The blend starts from the pose last shown, not from the old subcontroller, so a switch
        // in the middle of a blend continues without a jump.
        blendSource_ = pose_;
        blendDuration_ = blendTime;
        blendFlags_ = flags;
        blendStart_ = CameraClockNow(flags);
    } else {
        // A duration of zero or less means no blend is running.
        blendDuration_ = -1.0f;
        pose_ = PoseOf(*subcontroller);
    }
    current_ = subcontroller;
    return true;
}

// --- shakes ----------------------------------------------------------------------------------------

bool GameCameraController::StartCameraShakeEffect(float duration, float pitchAmplitude, float yawAmplitude,
                                                  float pitchFrequency, float yawFrequency, float thirdAmplitude,
                                                  uint32_t flags)
{
    // A running shake is not replaced: a new one is refused until the old one runs out in
    // UpdateShake or is reset.
    if (shakeDuration_ > 0.0f || duration <= 0.0f)
        return false;
    shakeStart_ = CameraClockNow(flags);
    shakeDuration_ = duration;
    shakeFlags_ = flags;
    pitchAmplitude_ = pitchAmplitude;
    yawAmplitude_ = yawAmplitude;
    pitchFrequency_ = pitchFrequency;
    yawFrequency_ = yawFrequency;
    thirdAmplitude_ = thirdAmplitude;
    return true;
}

void GameCameraController::ResetCameraShakeEffect()
{
    shakeDuration_ = 0.0f;
    shakePitch_ = shakeYaw_ = shakeThird_ = 0.0f;
}

// --- the update -------------------------------------------------------------------------------------

void GameCameraController::Update()
{
    if (current_) {
        // The subcontroller moves first, since UpdateBlend reads its pose as the target, which may
        // itself move during a blend.
        current_->Update();
        UpdateBlend();
    }
    // The shake goes into this copy only. pose_ stays unshaken, so neither a later blend source
    // nor the pose callback picks it up.
    const Quaternion rotation = UpdateShake();
    SetCameraPosition(pose_.position);
    SetCameraRotation(rotation);
    SetFOV(pose_.fov);
    if (poseCallback_)
        poseCallback_(poseCallbackContext_, pose_.position, pose_.rotation);
}

void GameCameraController::UpdateBlend()
{
    const CameraPose target = PoseOf(*current_);
    if (blendDuration_ <= 0.0f) {
        pose_ = target;
        return;
    }
    const float elapsed = SecondsBetween(blendStart_, CameraClockNow(blendFlags_));
    if (elapsed >= blendDuration_) {
        blendDuration_ = -1.0f;
        pose_ = target;
        return;
    }
    // The whole flag word can be passed, as the curve bits are masked inside. With GCCF_SINE, 0.5
    // s into a 2 s blend gives f = 0.25 and w of about 0.146, so a field of view going from 60 to
    // 40 stands at about 57.1.
    const float w = CameraCurveWeight(blendFlags_, elapsed / blendDuration_);
    pose_.position = blendSource_.position * (1.0f - w) + target.position * w;
    pose_.position.w = 1.0f;
    pose_.rotation.Slerp(blendSource_.rotation, target.rotation, w);
    pose_.fov = blendSource_.fov * (1.0f - w) + target.fov * w;
}

Quaternion GameCameraController::UpdateShake()
{
    Quaternion rotation = pose_.rotation;
    if (shakeDuration_ <= 0.0f)
        return rotation;
    const float t = SecondsBetween(shakeStart_, CameraClockNow(shakeFlags_));
    if (t > shakeDuration_) {
        ResetCameraShakeEffect();
        return rotation;
    }
    constexpr float pi = std::numbers::pi_v<float>;
    // Without GCCF_FLATSHAKE the strength swells and fades as half a sine: 0 at the start, 1
    // halfway, 0 at the end. The frequencies below are in cycles per second.
    const float envelope = (shakeFlags_ & GCCF_FLATSHAKE) ? 1.0f : std::sin(t / shakeDuration_ * pi);
    const float pitchWave = envelope * std::sin(t * 2.0f * pi * pitchFrequency_);
    const float yawWave = envelope * std::sin(t * 2.0f * pi * yawFrequency_);
    shakePitch_ = pitchWave * pitchAmplitude_;
    shakeYaw_ = yawWave * yawAmplitude_;
    shakeThird_ = (pitchWave + yawWave) * thirdAmplitude_;
    Quaternion turn;
    turn.LoadYRotation(shakeYaw_);
    rotation.Mul(turn);
    turn.LoadXRotation(shakePitch_);
    rotation.Mul(turn);
    return rotation;
}

void GameCameraController::PostShakeValue()
{
    // Sends the value of the latest Update, which is 0 once a shake has ended; without a started
    // renderer nothing is sent.
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer && renderer->IsStarted())
        renderer->PostShakeValue(shakeThird_);
}
