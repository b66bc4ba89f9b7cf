#pragma once
// Camera subcontrollers: the sources of the game camera's pose. The
// controller (GameCameraController.h) takes from its current subcontroller
// the pose (position + global offset, rotation, field of view) every step.
//
//   QCBaseCameraSubcontroller   a pose that scripts set directly
//   QCRTSCameraSubcontroller    the battlefield's strategy view: moved by a
//                               velocity, or driven to a point
//
// Subcontrollers belong to their controller, which releases them.
// Application thread only.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class ClassDescriptor;

enum CameraSubcontrollerKind : uint32_t {
    CAMERASUBCONTROLLER_BASE = 0,
    CAMERASUBCONTROLLER_RTS = 1,
};

class QCBaseCameraSubcontroller : public RTTIPropertiesBase {
public:
    QCBaseCameraSubcontroller() = default;
    ~QCBaseCameraSubcontroller() override = default;

    TOVRIN_REFLECTED_CLASS(QCBaseCameraSubcontroller)

    // Drops the script side's handle and deletes the object.
    virtual void Release();
    virtual const char* GetLuaClassName() const { return "QCBaseCameraSubcontroller"; }
    virtual uint32_t GetType() const { return CAMERASUBCONTROLLER_BASE; }
    virtual void SetPosition(const Vector& position) { position_ = position; }
    // Per step, while current; the base holds still.
    virtual void Update() {}

    const Vector& GetPosition() const { return position_; }
    const Quaternion& GetRotation() const { return rotation_; }
    void SetRotation(const Quaternion& rotation) { rotation_ = rotation; }
    // x rotation by a, then in place by the y rotation by c, then by the z rotation by b.
    void SetRotation(float a, float b, float c);
    float GetFOV() const { return fov_; }
    void SetFOV(float fov) { fov_ = fov; }
    const Vector& GetGlobalOffset() const { return globalOffset_; }
    void SetGlobalOffset(const Vector& offset) { globalOffset_ = offset; }

    // The pose the controller takes: position + global offset.
    Vector GetPosePosition() const { return position_ + globalOffset_; }

protected:
    Vector position_ = Vector(0, 0, 0, 0);
    Quaternion rotation_ = Quaternion(0, 0, 0, 1);
    Vector globalOffset_ = Vector(0, 0, 0, 0);
    float fov_ = 50.0f;
};
