#pragma once
// CameraService: the Game's camera controller as the Game drives it (made
// with the Game at the screen's size, updated every logic step, applied to
// the renderer in the render pass, asked for its matrices by the screen-point
// queries). The engine's implementation runs a GameCameraController
// (Engine/composition/CameraServices.h); without it an inert stand-in answers
// (Engine/composition/EngineSubsystems.h). Application thread only.

#include <cstdint>

struct Matrix;

class CameraService {
public:
    virtual ~CameraService() = default;

    // --- lifetime ----------------------------------------------------------------------------
    virtual void Create(uint32_t screenWidth, uint32_t screenHeight) = 0;
    virtual void Delete() = 0;

    // --- logic step and render pass ------------------------------------------------------------
    virtual void Update() = 0;
    virtual void PostShakeValue() = 0;
    virtual void SetFullScreenViewport(uint32_t width, uint32_t height) = 0;
    // Sets the renderer's camera (and the sound listener); false without a camera.
    virtual bool Apply(bool updateListener, uint32_t clearFlags) = 0;
    virtual void Reapply() = 0;

    // --- queries ------------------------------------------------------------------------------
    // The current camera's view and projection matrices and their inverses
    // as of its last Apply (the inverse view is the camera's world matrix);
    // a null pointer skips that matrix. False, nothing written, without a
    // camera controller.
    virtual bool GetCameraMatrices(Matrix* /*view*/, Matrix* /*projection*/, Matrix* /*inverseView*/,
                                   Matrix* /*inverseViewProjection*/) const
    {
        return false;
    }
};
