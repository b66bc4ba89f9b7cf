#pragma once
// GameCameraControllerCamera: the camera of the game camera controller, whose
// pose (position, rotation, field of view) the controller sets every step.
// On screens narrower than the project's UI reference screen the vertical
// field of view widens so that the reference screen's horizontal extent
// stays in view. The listener hears the point on the ground the camera looks
// at, from a fixed altitude above it.

#include "core/math/Quaternion.h"
#include "scene/camera/BaseCamera.h"

class GameCameraControllerCamera : public BaseCamera {
public:
    TOVRIN_REFLECTED_CLASS(GameCameraControllerCamera)

    void CalculateViewMatrix(Matrix& view, Matrix& projection) const override;
    void UpdateSoundListener() override;

    // The view and projection of another pose with this camera's lens (no
    // scale, no reference-screen widening).
    void CalculateViewMatrixFor(const Vector& position, const Quaternion& rotation, float fov, Matrix& view,
                                Matrix& projection) const;
    // The listener matrix UpdateSoundListener would place, from an inverse view matrix.
    Matrix ComputeListenerMatrix(const Matrix& inverseView) const;

    void SetCameraPosition(const Vector& position) { position_ = position; }
    const Vector& GetPositionProperty() const { return position_; }
    void SetCameraRotation(const Quaternion& rotation) { rotation_ = rotation; }
    const Quaternion& GetCameraRotation() const { return rotation_; }
    void SetScale(const Vector& scale) { scale_ = scale; }
    void SetFOV(float fov) { fov_ = fov; }
    float GetFOV() const { return fov_; }
    void SetNearFar(float zNear, float zFar)
    {
        zNear_ = zNear;
        zFar_ = zFar;
    }
    float GetNear() const { return zNear_; }
    float GetFar() const { return zFar_; }
    // The vertical field of view used on this viewport (see the top).
    float GetEffectiveFOV() const;

protected:
    float listenerAltitude_ = 0.0f;

private:
    Vector position_ = Vector(0, 0, 0, 1);
    Quaternion rotation_ = Quaternion(0, 0, 0, 1);
    Vector scale_ = Vector(1, 1, 1, 1);
    float fov_ = 50.0f;
    float zNear_ = 1.0f;
    float zFar_ = 1200.0f;
};
