/*
 * Orbits a camera around a stored target point at a stored distance. The eye is never stored but
 * derived from target, rotation and distance, so moving or turning the camera means changing
 * those.
 */
#include "scene/camera/TargetViewCamera.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <algorithm>
#include <cmath>

Vector TargetViewCamera::GetForward() const
{
    return CameraToWorld(Vector(0, 0, 1, 0));
}

Vector TargetViewCamera::GetEyePosition() const
{
    return target_ - GetForward() * distance_;
}

void TargetViewCamera::MoveLocal(const Vector& offset)
{
    target_ += CameraToWorld(offset);
}

void TargetViewCamera::RotateAroundEye(float deltaYaw, float deltaPitch)
{
    const Vector before = GetForward();
    RotateLocal(deltaYaw, deltaPitch);
    const Vector after = GetForward();
    // Adding the old offset and removing the new one keeps the eye still: the target swings around
    // it. The first forward vector must be read before RotateLocal.
    target_ = target_ - before * distance_ + after * distance_;
}

void TargetViewCamera::AlterViewDistance(float delta)
{
    distance_ = std::max(0.0f, distance_ + delta);
}

void TargetViewCamera::Focus(const BoundingBox4& box, const Matrix& matrix)
{
    Vector centre = box.GetCenter();
    centre.TransformPoint(matrix);
    Vector corner = box.Max;
    corner.TransformPoint(matrix);
    target_ = centre;
    // Takes the centre-to-corner distance as a radius that fills half the vertical field of view.
    // Radius 10 at 90 degrees gives 10 / tan(45) = 10.
    distance_ = centre.Distance(corner) / std::tan(fov_ * 0.5f * MATH_DEG2RAD);
}

void TargetViewCamera::CalculateViewMatrix(Matrix& view, Matrix& projection) const
{
    // T(-target) x R x T(0, 0, distance): the eye sits distance behind the target.
    Matrix toTarget;
    toTarget.LoadTranslation(-target_.x, -target_.y, -target_.z);
    Matrix back;
    back.LoadTranslation(0.0f, 0.0f, distance_);
    Matrix rotated;
    Matrix::Multiply(rotated, GetViewRotation(), toTarget);
    Matrix::Multiply(view, back, rotated);
    projection.LoadPerspectiveFovLH(fov_, GetAspect(), zNear_, zFar_);
}
