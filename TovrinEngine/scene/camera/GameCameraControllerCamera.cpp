#include "scene/camera/GameCameraControllerCamera.h"

#include "core/config/ProjectConfig.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cmath>

namespace {

// Below this the camera counts as looking level or up: the listener stays at the eye.
constexpr float kLevelForwardY = -0.05f;
// Steeper than this the camera looks down: the listener keeps the camera's up.
constexpr float kSteepForwardY = -0.707f;

Vector Flattened(const Vector& v)
{
    Vector flat(v.x, 0.0f, v.z, 0.0f);
    const float length = flat.Length();
    return length > 0.0f ? flat * (1.0f / length) : Vector(0, 0, 1, 0);
}

}  // namespace

float GameCameraControllerCamera::GetEffectiveFOV() const
{
    const float aspect = GetAspect();
    const float referenceHeight = gProjectConfig.GetUIScreenHeight();
    const float reference = referenceHeight > 0.0f ? gProjectConfig.GetUIScreenWidth() / referenceHeight : aspect;
    if (aspect >= reference)
        return fov_;
    // Narrower than the reference: widen vertically so the reference
    // screen's horizontal extent stays in view.
    const float halfTangent = std::tan(fov_ * 0.5f * MATH_DEG2RAD) * reference / aspect;
    return 2.0f * std::atan(halfTangent) * MATH_RAD2DEG;
}

void GameCameraControllerCamera::CalculateViewMatrix(Matrix& view, Matrix& projection) const
{
    Matrix translation;
    translation.LoadTranslation(-position_.x, -position_.y, -position_.z);
    Quaternion inverse = rotation_;
    inverse.Conjugate();
    Matrix rotation;
    rotation.LoadQuaternion(inverse);
    Matrix scale;
    scale.LoadScale3(scale_);
    // T(-position) x M(conjugate) x S.
    Matrix rotated;
    Matrix::Multiply(rotated, rotation, translation);
    Matrix::Multiply(view, scale, rotated);
    projection.LoadPerspectiveFovLH(GetEffectiveFOV(), GetAspect(), zNear_, zFar_);
}

void GameCameraControllerCamera::CalculateViewMatrixFor(const Vector& position, const Quaternion& rotation, float fov,
                                                        Matrix& view, Matrix& projection) const
{
    Matrix translation;
    translation.LoadTranslation(-position.x, -position.y, -position.z);
    Quaternion inverse = rotation;
    inverse.Conjugate();
    Matrix turn;
    turn.LoadQuaternion(inverse);
    Matrix::Multiply(view, turn, translation);
    projection.LoadPerspectiveFovLH(fov, GetAspect(), zNear_, zFar_);
}

Matrix GameCameraControllerCamera::ComputeListenerMatrix(const Matrix& inverseView) const
{
    Matrix listener = inverseView;
    const Vector forward = inverseView.v[2];
    if (forward.y > kLevelForwardY)
        return listener;
    // Looking down: the listener hears the ground point in view, from the
    // listener altitude above it.
    const Vector eye = inverseView.v[3];
    Vector ground = eye + Vector(forward.x, forward.y, forward.z, 0.0f) * (eye.y / std::fabs(forward.y));
    ground.y = listenerAltitude_;
    ground.w = 1.0f;
    const Vector up = forward.y < kSteepForwardY ? Flattened(inverseView.v[1]) : Flattened(forward);
    listener.v[0] = Vector(up.z, 0.0f, -up.x, 0.0f);
    listener.v[1] = up;
    listener.v[2] = Vector(0.0f, -1.0f, 0.0f, 0.0f);
    listener.v[3] = ground;
    return listener;
}

void GameCameraControllerCamera::UpdateSoundListener()
{
    if (CameraListenerSink* sink = GetCameraListenerSink())
        sink->SetListener(ComputeListenerMatrix(GetInvViewMatrix()));
}
