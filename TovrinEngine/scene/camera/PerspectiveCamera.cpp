#include "scene/camera/PerspectiveCamera.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

namespace {

// The fixed lens: a view plane 0.01 wide at the near plane.
constexpr float kLensWidth = 0.01f;
constexpr float kLensNear = 0.01f;
constexpr float kLensFar = 100.0f;

}  // namespace

void PerspectiveCamera::MoveLocal(const Vector& offset)
{
    eye_ += CameraToWorld(offset);
}

void PerspectiveCamera::SetPosition(const Vector& eye, float yaw, float pitch)
{
    eye_ = eye;
    yaw_ = yaw;
    pitch_ = pitch;
}

void PerspectiveCamera::CalculateViewMatrix(Matrix& view, Matrix& projection) const
{
    Matrix translation;
    translation.LoadTranslation(-eye_.x, -eye_.y, -eye_.z);
    // T(-eye) x R: the eye moves to the origin first.
    Matrix::Multiply(view, GetViewRotation(), translation);
    projection.LoadPerspectiveLH(kLensWidth, kLensWidth / GetAspect(), kLensNear, kLensFar);
}
