/*
 * Moves a camera position by one of four drive modes, which the setters choose and Update carries
 * out at most once per frame number. The modes share position, velocity and a speed limit that
 * Update adjusts before it moves anything. A timed run and a drive to a point return to free mode
 * by themselves, and whatever velocity is left then decays there. ApplyAcceleration only changes
 * the velocity, so the position follows at the next Update.
 */
#include "scene/camera/QCRTSCameraSubcontroller.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/camera/CameraCurves.h"
#include "scene/camera/GameTimeSource.h"

#include <algorithm>
#include <cmath>

namespace {

// Speeds below this count as standing still.
constexpr float kMinimumSpeed = 0.001f;
constexpr float kStoppingSpeed = 0.0001f;
// A drive to a point ends within this distance of it.
constexpr float kArrivalDistance = 1.0f;
// Without braking the camera never stops by itself: its stopping point lies
// this far ahead along its velocity.
constexpr float kUnbrakedStopDistance = 1.0e30f;

Vector Direction(const Vector& v)
{
    return Vector(v.x, v.y, v.z, 0.0f);
}

}  // namespace

void QCRTSCameraSubcontroller::SetPosition(const Vector& position)
{
    position_ = position;
    driveMode_ = RTSDRIVE_FREE;
    velocity_ = Vector(0, 0, 0, 0);
}

void QCRTSCameraSubcontroller::SetMaxVelocity(float velocity)
{
    maxVelocity_ = velocity;
    // Starting from the current speed lets a lowered maximum slow the camera gradually. At speed 8
    // with a new maximum of 5 and braking 10, a step of 0.1 s takes the limit from 8 to 7, and so
    // on down to 5.
    currentLimit_ = std::max(velocity_.Length(), velocity);
}

void QCRTSCameraSubcontroller::SetVelocity(const Vector& velocity)
{
    driveMode_ = RTSDRIVE_FREE;
    velocity_ = Direction(velocity);
}

float QCRTSCameraSubcontroller::ScaleStep(float seconds) const
{
    if (!unscaledTime_)
        return seconds;
    const float multiplier = GetGameTimeSource().GetTimeMultiplier();
    // A stopped game clock gives steps of 0; they stay 0 rather than 0 / 0.
    return multiplier > 0.0f ? seconds / multiplier : 0.0f;
}

Vector QCRTSCameraSubcontroller::GetStoppingPoint() const
{
    const float speed = velocity_.Length();
    // Also keeps the division by speed below away from zero.
    if (speed <= kStoppingSpeed)
        return position_;
    const Vector unit = velocity_ * (1.0f / speed);
    // Decelerating at braking from speed s covers s^2 / (2 braking).
    const float distance = braking_ > 0.0f ? speed * speed / (2.0f * braking_) : kUnbrakedStopDistance;
    return position_ + unit * distance;
}

void QCRTSCameraSubcontroller::ClampToLimit()
{
    // The floor avoids dividing by zero at rest. Below the limit the factor is 1; at speed 8 with
    // limit 5 it is 0.625, which keeps the direction.
    const float speed = std::max(velocity_.Length(), kMinimumSpeed);
    velocity_ = velocity_ * (std::min(currentLimit_, speed) / speed);
}

// --- drives ------------------------------------------------------------------------------------

void QCRTSCameraSubcontroller::GoToPosition(const Vector& target, float minimumDistance, const Vector* direction)
{
    // A drive under way ignores minimumDistance. A new target that is not further along the
    // direction than the old one is dropped, and the drive goes on to the old one.
    if (driveMode_ == RTSDRIVE_TO_POINT) {
        if (!direction || (target - driveTarget_).Dot3(*direction) > 0.0f)
            driveTarget_ = target;
        return;
    }
    const Vector toTarget = target - position_;
    const bool farEnough = toTarget.Length() >= minimumDistance;
    const bool ahead = !direction || toTarget.Dot3(*direction) > 0.0f;
    if (farEnough && ahead) {
        driveTarget_ = target;
        driveMode_ = RTSDRIVE_TO_POINT;
    } else {
        // A refused start also ends a running approach or timed run.
        driveMode_ = RTSDRIVE_FREE;
    }
}

void QCRTSCameraSubcontroller::GoToPositionLerp(const Vector& target, float rate)
{
    driveTarget_ = target;
    lerpRate_ = rate;
    driveMode_ = RTSDRIVE_LERP;
    velocity_ = Vector(0, 0, 0, 0);
}

void QCRTSCameraSubcontroller::GoToPositionTimeLerp(const Vector& target, float time, uint32_t curve)
{
    driveMode_ = RTSDRIVE_TIMED;
    driveTarget_ = target;
    lerpRate_ = 0.0f;
    velocity_ = Vector(0, 0, 0, 0);
    timedStart_ = timedEnd_ = timedCurrent_ = position_;
    if (time > 0.0f) {
        timedEnd_ = target;
        timedStartTime_ = GetGameTimeSource().GetSmoothGameTime();
        timedDuration_ = time;
        timedCurve_ = curve;
        timedRunActive_ = 1;
    } else {
        // With no active run, the next UpdateTimed copies timedCurrent_ into the position and
        // frees the camera.
        timedRunActive_ = 0;
        timedCurrent_ = target;
    }
}

void QCRTSCameraSubcontroller::ApplyAcceleration(const Vector& acceleration, const BoundingBox4* bounds)
{
    driveMode_ = RTSDRIVE_FREE;
    Vector a = Direction(acceleration);
    if (bounds) {
        // Tests where the camera would come to rest, not where it is, so that it can still brake
        // inside the bounds. At 96 with speed 10, braking 10 and a maximum of 100, the stop is 101
        // and a positive push on that axis becomes 0.
        const Vector stop = GetStoppingPoint();
        for (int axis = 0; axis < 3; ++axis) {
            if (stop[axis] < bounds->Min[axis])
                a[axis] = std::max(a[axis], 0.0f);
            else if (stop[axis] > bounds->Max[axis])
                a[axis] = std::min(a[axis], 0.0f);
        }
    }
    const float dt = ScaleStep(GetGameTimeSource().GetSmoothGameElapsed());
    velocity_ += a * dt;
    ClampToLimit();
}

// --- the per-frame motion ----------------------------------------------------------------------

void QCRTSCameraSubcontroller::Update()
{
    GameTimeSource& time = GetGameTimeSource();
    const uint32_t frame = time.GetFrameNumber();
    if (updatedOnce_ && frame == lastFrame_)
        return;
    updatedOnce_ = true;
    lastFrame_ = frame;
    const float dt = ScaleStep(time.GetFrameTimeStep());

    if (currentLimit_ < maxVelocity_)
        currentLimit_ = std::min(maxVelocity_, currentLimit_ + dt * acceleration_);
    else if (currentLimit_ > maxVelocity_)
        currentLimit_ = std::max(maxVelocity_, currentLimit_ - dt * braking_);

    switch (driveMode_) {
    case RTSDRIVE_TIMED: UpdateTimed(); break;
    case RTSDRIVE_LERP: {
        // The share of the remaining way covered in this step. The power makes two half steps
        // equal one whole step; rate 1000 and 0.016 s give 1 - 0.98^16, about 0.28.
        const float k = 1.0f - std::pow(0.98f, dt * lerpRate_);
        position_ = driveTarget_ * k + position_ * (1.0f - k);
        break;
    }
    case RTSDRIVE_TO_POINT: UpdateDriveToPoint(dt); break;
    default: {
        const float speed = std::max(velocity_.Length(), kMinimumSpeed);
        // Braking stops at zero instead of reversing the motion. Speed 5, drag 1, braking 10 and
        // 0.1 s give a factor of 0.8, so speed 4.
        const float factor = std::pow(drag_, dt) * std::max(0.0f, speed - dt * braking_) / speed;
        velocity_ = velocity_ * factor;
        position_ += velocity_ * dt;
        break;
    }
    }
}

void QCRTSCameraSubcontroller::UpdateTimed()
{
    if (!timedRunActive_) {
        position_ = timedCurrent_;
        driveMode_ = RTSDRIVE_FREE;
        return;
    }
    const float elapsed = SecondsBetween(timedStartTime_, GetGameTimeSource().GetSmoothGameTime());
    const float f = elapsed / timedDuration_;
    // Past the end the curve is skipped, so the camera lands exactly on the target.
    if (f > 1.0f) {
        timedRunActive_ = 0;
        timedCurrent_ = position_ = timedEnd_;
        driveMode_ = RTSDRIVE_FREE;
        return;
    }
    const float w = CameraCurveWeight(timedCurve_ <= GCCF_SINE ? timedCurve_ : GCCF_LINEAR, f);
    timedCurrent_ = timedEnd_ * w + timedStart_ * (1.0f - w);
    position_ = timedCurrent_;
}

void QCRTSCameraSubcontroller::UpdateDriveToPoint(float dt)
{
    bool accelerating = true;
    const float speed = velocity_.Length();
    if (speed > kMinimumSpeed) {
        // Stop driving once coasting would carry the camera past the target.
        const Vector stop = GetStoppingPoint();
        // Positive when the stopping point lies beyond the target. On a line from 0 to target 10,
        // a stop at 12 gives 10 x 2 = 20 and ends the drive, while a stop at 8 gives -20 and it
        // continues.
        if ((driveTarget_ - position_).Dot3(stop - driveTarget_) >= 0.0f) {
            driveMode_ = RTSDRIVE_FREE;
            accelerating = false;
        }
    }
    const float scaled = std::max(speed, kMinimumSpeed);
    // Braking also acts while accelerating, so acceleration has to exceed it for the camera to
    // keep gaining speed.
    velocity_ = velocity_ * (std::max(0.0f, scaled - dt * braking_) / scaled);
    if (accelerating) {
        const Vector toTarget = Direction(driveTarget_ - position_);
        const float distance = toTarget.Length();
        if (distance > kArrivalDistance) {
            // Dividing by distance makes toTarget a unit vector; the arrival test above keeps the
            // divisor over 1.
            velocity_ += toTarget * (acceleration_ * dt / distance);
            ClampToLimit();
        } else {
            driveMode_ = RTSDRIVE_FREE;
        }
    }
    position_ += velocity_ * dt;
}
