#pragma once
// PerspectiveCamera: a free-flying eye with a fixed lens (a view plane 0.01
// wide at the near plane 0.01, far plane 100): its horizontal half-angle is
// atan(0.5) whatever the viewport. Scripts create it.

#include "scene/camera/BaseCamera.h"

class PerspectiveCamera : public YawPitchCamera {
public:
    TOVRIN_REFLECTED_CLASS(PerspectiveCamera)

    // Moves the eye by a vector given in camera axes.
    void MoveLocal(const Vector& offset);
    // Stored as given (the pitch is not clamped until the next rotation).
    void SetPosition(const Vector& eye, float yaw, float pitch);
    const Vector& GetEyePosition() const { return eye_; }

    void CalculateViewMatrix(Matrix& view, Matrix& projection) const override;

private:
    Vector eye_ = Vector(0, 0, 0, 1);
};
