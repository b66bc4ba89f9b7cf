#pragma once
// Cameras. A camera turns its own state into a view matrix (world to camera)
// and a projection matrix (camera to clip), hands them with its viewport to
// the renderer, keeps the inverse matrices the renderer derives from them,
// optionally clears its viewport to its background colour and places the
// sound listener.
//
//   BaseCamera                   viewport, background, the four matrices
//   YawPitchCamera               + orientation by yaw (about y) and pitch (about x)
//   PerspectiveCamera            + a free eye with a fixed lens
//   TargetViewCamera             + orbits a target at a view distance
//   GameCameraControllerCamera   pose and lens set by the game camera controller
//
// Conventions: row vectors, translation in row 3, left-handed, degrees. The
// renderer receives the camera only while its thread runs; without it (tests,
// tools) the camera derives the inverse matrices itself, exactly as the
// renderer would, so a camera answers the same queries either way.
//
// Application thread only.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class ClassDescriptor;

// Where the sound listener goes (the sound engine's side installs it).
class CameraListenerSink {
public:
    virtual ~CameraListenerSink() = default;
    // Rows right, up, forward, position.
    virtual void SetListener(const Matrix& listener) = 0;
};

// Null: listener placements go nowhere.
void SetCameraListenerSink(CameraListenerSink* sink);
CameraListenerSink* GetCameraListenerSink();

struct CameraViewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 0.0f;
};

class BaseCamera : public RTTIPropertiesBase {
public:
    BaseCamera() = default;
    ~BaseCamera() override = default;

    TOVRIN_REFLECTED_CLASS(BaseCamera)

    // --- per frame -------------------------------------------------------------------
    // Computes the matrices, sends the viewport (when it has one) and the
    // matrices to the renderer and keeps the inverses. Without a viewport
    // the answer is false; otherwise the viewport is cleared with clearFlags
    // (when not 0), the listener placed (with updateListener) and the answer true.
    bool Apply(bool updateListener, uint32_t clearFlags);
    // Sends the viewport and matrices again; recomputes them only with recompute.
    void Reapply(bool recompute);

    // --- set-up ----------------------------------------------------------------------
    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float minZ, float maxZ);
    // (0, 0, width, height, 0, 1).
    void SetFullScreenViewport(uint32_t width, uint32_t height);
    const CameraViewport& GetViewport() const { return viewport_; }
    bool HasViewport() const { return viewport_.width != 0 && viewport_.height != 0; }
    void SetBackgroundColor(const Vector& colour) { backgroundColour_ = colour; }
    const Vector& GetBackgroundColor() const { return backgroundColour_; }

    // --- matrices --------------------------------------------------------------------
    const Matrix& GetViewMatrix() const { return view_; }
    const Matrix& GetProjectionMatrix() const { return projection_; }
    const Matrix& GetInvViewMatrix() const { return inverseView_; }
    const Matrix& GetInvViewProjectionMatrix() const { return inverseViewProjection_; }

    // --- the kind's own parts --------------------------------------------------------
    virtual void CalculateViewMatrix(Matrix& view, Matrix& projection) const = 0;
    // Places the listener at the camera (the inverse view matrix).
    virtual void UpdateSoundListener();

protected:
    // Viewport width / height; 1 without a viewport, so that the matrices of
    // a camera that has none stay finite.
    float GetAspect() const;

private:
    void SendToRenderer(bool clear, uint32_t clearFlags);

    CameraViewport viewport_;
    Vector backgroundColour_ = Vector(0, 0, 0, 0);
    Matrix view_ = Matrix::ONE;
    Matrix projection_ = Matrix::ONE;
    Matrix inverseView_ = Matrix::ONE;
    Matrix inverseViewProjection_ = Matrix::ONE;
};

class YawPitchCamera : public BaseCamera {
public:
    TOVRIN_REFLECTED_CLASS(YawPitchCamera)

    // Yaw wraps with fmod 360; pitch is wrapped, then kept within [-90, 90].
    void RotateLocal(float deltaYaw, float deltaPitch);
    // Pitch clamped to [-90, 90]; yaw as given.
    void SetYawPitch(float yaw, float pitch);
    float GetYaw() const { return yaw_; }
    float GetPitch() const { return pitch_; }

protected:
    // World to camera rotation: yaw undone about y, then pitch undone about x.
    Matrix GetViewRotation() const;
    // A vector in camera axes turned into world axes.
    Vector CameraToWorld(const Vector& local) const;

    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
};
