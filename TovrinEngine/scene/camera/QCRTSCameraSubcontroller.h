#pragma once
// QCRTSCameraSubcontroller: the strategy view of the battlefield. Its
// position moves by a velocity that accelerates, brakes (a linear loss of
// speed per second), drags (a speed factor per second) and never exceeds a
// limit that itself follows the maximum velocity at the acceleration and
// braking rates. Drive modes:
//   0 free            the velocity decays (drag and braking)
//   1 drive to point  accelerate towards the target, coasting to a stop on it
//   2 approach        exponential approach at a rate, never ends by itself
//   3 timed           eased interpolation over a time on the smooth game clock
// The motion advances once per frame (the first logic step of each frame),
// by the frame's time step.
//
// Application thread only.

#include "core/base/Time.h"
#include "core/math/BoundingBox4.h"
#include "scene/camera/QCBaseCameraSubcontroller.h"

enum RTSCameraDriveMode : uint32_t {
    RTSDRIVE_FREE = 0,
    RTSDRIVE_TO_POINT = 1,
    RTSDRIVE_LERP = 2,
    RTSDRIVE_TIMED = 3,
};

class QCRTSCameraSubcontroller : public QCBaseCameraSubcontroller {
public:
    TOVRIN_REFLECTED_CLASS(QCRTSCameraSubcontroller)

    const char* GetLuaClassName() const override { return "QCRTSCameraSubcontroller"; }
    uint32_t GetType() const override { return CAMERASUBCONTROLLER_RTS; }
    // Position set, free mode, velocity zero.
    void SetPosition(const Vector& position) override;
    // Once per frame (later steps of the same frame do nothing).
    void Update() override;

    // --- motion parameters ---------------------------------------------------------
    void SetAcceleration(float acceleration) { acceleration_ = acceleration; }
    // The linear loss of speed per second.
    void SetBreaking(float braking) { braking_ = braking; }
    void SetDrag(float drag) { drag_ = drag; }
    // The limit follows the new maximum from max(current speed, maximum).
    void SetMaxVelocity(float velocity);
    void SetLerpRate(float rate) { lerpRate_ = rate; }
    // Time steps divided by the Game's time multiplier (a camera that keeps
    // its pace in slow motion).
    void SetUnscaledTime(bool unscaled) { unscaledTime_ = unscaled ? 1 : 0; }

    // --- drives ----------------------------------------------------------------------
    // Drive to target when it is at least minimumDistance away and, with a
    // direction, ahead along it; while driving, only retargets (and with a
    // direction only forwards along it).
    void GoToPosition(const Vector& target, float minimumDistance, const Vector* direction = nullptr);
    void GoToPositionLerp(const Vector& target, float rate = 1000.0f);
    // Eased over time seconds with a curve number; time <= 0 jumps there on
    // the next update.
    void GoToPositionTimeLerp(const Vector& target, float time, uint32_t curve = 3);
    // Free mode; velocity += acceleration x the step, clamped to the limit.
    // With bounds, no acceleration pushes the stopping point further out of them.
    void ApplyAcceleration(const Vector& acceleration, const BoundingBox4* bounds = nullptr);
    void StopPositionDrive() { driveMode_ = RTSDRIVE_FREE; }
    void SetVelocity(const Vector& velocity);

    // --- state -----------------------------------------------------------------------
    uint32_t GetDriveMode() const { return driveMode_; }
    const Vector& GetVelocity() const { return velocity_; }
    const Vector& GetDriveTarget() const { return driveTarget_; }
    float GetCurrentVelocityLimit() const { return currentLimit_; }
    float GetMaxVelocity() const { return maxVelocity_; }
    // Where the camera comes to rest at its braking rate from its velocity.
    Vector GetStoppingPoint() const;

private:
    // Seconds of this step (frame or smooth clock), unscaled when asked for.
    float ScaleStep(float seconds) const;
    void ClampToLimit();
    void UpdateTimed();
    void UpdateDriveToPoint(float dt);

    Vector driveTarget_ = Vector(0, 0, 0, 0);
    Vector velocity_ = Vector(0, 0, 0, 0);
    float acceleration_ = 10.0f;
    float braking_ = 10.0f;
    float drag_ = 1.0f;
    float maxVelocity_ = 1.0f;
    float currentLimit_ = 1.0f;
    float lerpRate_ = 1.0f;
    uint32_t driveMode_ = RTSDRIVE_FREE;
    uint8_t unscaledTime_ = 0;
    uint8_t timedRunActive_ = 0;
    Vector timedCurrent_ = Vector(0, 0, 0, 0);
    Vector timedStart_ = Vector(0, 0, 0, 0);
    Vector timedEnd_ = Vector(0, 0, 0, 0);
    Time timedStartTime_;
    float timedDuration_ = 0.0f;
    uint32_t timedCurve_ = 0;
    // The frame whose step has moved the camera (per-frame motion).
    uint32_t lastFrame_ = 0;
    bool updatedOnce_ = false;
};
