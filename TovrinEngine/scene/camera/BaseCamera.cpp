/*
 * Turns a camera's state into the matrices the renderer draws with. Apply asks the derived class
 * for view and projection through CalculateViewMatrix, SendToRenderer passes them on and stores
 * the inverses, and the sound listener is then placed from the inverse view, so it has to come
 * last. Reapply repeats the sending without clearing or moving the listener. The yaw and pitch
 * part keeps two angles in degrees, from which derived cameras get their view rotation and its
 * opposite, camera axes to world axes.
 */
#include "scene/camera/BaseCamera.h"

#include "core/math/Quaternion.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "render/TovrinRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Held but not owned: the installer must set null here before it destroys the sink.
CameraListenerSink* gListenerSink = nullptr;

}  // namespace

void SetCameraListenerSink(CameraListenerSink* sink)
{
    gListenerSink = sink;
}

CameraListenerSink* GetCameraListenerSink()
{
    return gListenerSink;
}

// --- BaseCamera ------------------------------------------------------------------------------

void BaseCamera::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float minZ, float maxZ)
{
    viewport_ = CameraViewport{x, y, width, height, minZ, maxZ};
}

void BaseCamera::SetFullScreenViewport(uint32_t width, uint32_t height)
{
    SetViewport(0, 0, width, height, 0.0f, 1.0f);
}

float BaseCamera::GetAspect() const
{
    return HasViewport() ? float(viewport_.width) / float(viewport_.height) : 1.0f;
}

bool BaseCamera::Apply(bool updateListener, uint32_t clearFlags)
{
    CalculateViewMatrix(view_, projection_);
    SendToRenderer(true, clearFlags);
    // Tested after the sending, so the matrices and their inverses are up to date even when the
    // answer is false.
    if (!HasViewport())
        return false;
    if (updateListener)
        UpdateSoundListener();
    return true;
}

void BaseCamera::Reapply(bool recompute)
{
    if (recompute)
        CalculateViewMatrix(view_, projection_);
    SendToRenderer(false, 0);
}

void BaseCamera::SendToRenderer(bool clear, uint32_t clearFlags)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (renderer && HasViewport()) {
        RenderViewport viewport;
        viewport.x = int32_t(viewport_.x);
        viewport.y = int32_t(viewport_.y);
        viewport.width = viewport_.width;
        viewport.height = viewport_.height;
        viewport.minZ = viewport_.minZ;
        viewport.maxZ = viewport_.maxZ;
        renderer->SetViewport(viewport);
    }
    if (renderer) {
        renderer->SetCamera(view_, projection_, Matrix::ONE);
        // Read back after SetCamera, because the renderer derives both inverses from the matrices
        // it was just given.
        inverseView_ = renderer->GetAppInverseViewMatrix();
        inverseViewProjection_ = renderer->GetAppInverseViewProjectionMatrix();
    } else {
        // What the renderer derives: the view applies first, then the projection.
        Matrix viewProjection;
        Matrix::Multiply(viewProjection, projection_, view_);
        inverseView_.Inverse(view_);
        inverseViewProjection_.Inverse(viewProjection);
    }
    // The clear follows SetViewport so that it applies to the viewport set above; depth is cleared
    // to 1.
    if (renderer && clear && clearFlags && HasViewport())
        renderer->Clear(clearFlags, backgroundColour_, 1.0f, 0);
}

void BaseCamera::UpdateSoundListener()
{
    if (gListenerSink)
        gListenerSink->SetListener(inverseView_);
}

// --- YawPitchCamera -------------------------------------------------------------------------------

void YawPitchCamera::RotateLocal(float deltaYaw, float deltaPitch)
{
    yaw_ = std::fmod(yaw_ + deltaYaw, 360.0f);
    // Wrapping comes before clamping: 80 + 20 gives 100 and stops at 90, while 90 + 300 gives 390,
    // wraps to 30 and stays there.
    pitch_ = std::clamp(std::fmod(pitch_ + deltaPitch, 360.0f), -90.0f, 90.0f);
}

void YawPitchCamera::SetYawPitch(float yaw, float pitch)
{
    yaw_ = yaw;
    pitch_ = std::clamp(pitch, -90.0f, 90.0f);
}

Matrix YawPitchCamera::GetViewRotation() const
{
    Quaternion unpitch;
    unpitch.LoadXRotation(-pitch_);
    Quaternion unyaw;
    unyaw.LoadYRotation(-yaw_);
    // The yaw is undone first, then the pitch.
    Quaternion rotation;
    rotation.Mul(unpitch, unyaw);
    Matrix m;
    m.LoadQuaternion(rotation);
    return m;
}

Vector YawPitchCamera::CameraToWorld(const Vector& local) const
{
    // The camera's orientation is the inverse (transpose) of the view rotation.
    Matrix orientation;
    orientation.Transpose(GetViewRotation());
    Vector world(local.x, local.y, local.z, 0.0f);
    world.TransformDirection(orientation);
    return world;
}
