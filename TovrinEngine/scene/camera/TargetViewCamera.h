#pragma once
// TargetViewCamera: orbits a target point, the eye "View distance" behind it
// along the camera's forward axis. Scripts create it (editor-style views).

#include "core/math/BoundingBox4.h"
#include "scene/camera/BaseCamera.h"

class TargetViewCamera : public YawPitchCamera {
public:
    TOVRIN_REFLECTED_CLASS(TargetViewCamera)

    // Moves the target by a vector given in camera axes.
    void MoveLocal(const Vector& offset);
    // Turns the camera while the eye stays where it is (the target moves).
    void RotateAroundEye(float deltaYaw, float deltaPitch);
    void SetFov(float degrees) { fov_ = degrees; }
    float GetFov() const { return fov_; }
    void SetTargetPosition(const Vector& target) { target_ = target; }
    const Vector& GetTargetPosition() const { return target_; }
    void SetViewDistance(float distance) { distance_ = distance; }
    float GetViewDistance() const { return distance_; }
    // Never below 0.
    void AlterViewDistance(float delta);
    // Looks at the box placed by matrix so that it fills the vertical view.
    void Focus(const BoundingBox4& box, const Matrix& matrix);
    // The eye: target - forward x distance.
    Vector GetEyePosition() const;

    void CalculateViewMatrix(Matrix& view, Matrix& projection) const override;

private:
    Vector GetForward() const;

    Vector target_ = Vector(0, 0, 0, 1);
    float distance_ = 1.0f;
    float fov_ = 60.0f;
    float zNear_ = 0.01f;
    float zFar_ = 1000.0f;
};
