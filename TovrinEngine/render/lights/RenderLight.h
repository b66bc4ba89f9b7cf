#pragma once
// RenderLight: the render thread's copy of one dynamic light (a light
// entity's, or a light element's of an effect). Its owner creates it on the
// application thread and from then on changes it only through the object
// commands below (RENDERTASK_OBJECT_COMMAND), applied in posting order between the frame's
// tasks; the render thread turns the ranges and the cone into falloff
// coefficients there:
//   distance factor for a squared distance d2:  d2 x k1 + k2  (1 at the start
//   falloff, 0 at the end falloff, both scaled by the matrix's z row, x row
//   for tubes)
//   spot cone factor for the cosine c to the axis:  c x k3 + k4
// Directional ambient lights are also kept in one process-wide list of
// active lights whose change counter moves with every insertion, removal or
// move of a listed light.
//
// Adding the light to a frame is RENDERTASK_SUBMIT_LIGHT (Submit). The owner disposes of it
// with Release (TovrinRendererObject): it is deleted on the render thread
// after every command posted before. While no renderer runs (tests, tools)
// commands are applied at once on the calling thread and Dispose deletes it.
//
// Commands and their arguments (host layout of the argument records below):
// | code | command              | arguments                                      |
// |------|----------------------|------------------------------------------------|
// | 0    | transform            | 64-byte world matrix                           |
// | 1    | point                | RenderLightPointValues                         |
// | 2    | spot                 | RenderLightPointValues, width, softness        |
// | 3    | tube                 | RenderLightPointValues, tube length            |
// | 4    | directional ambient  | RenderLightAmbientValues                       |

#include "render/TovrinRendererObject.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class CommandQueue;
class GLTexture;
class TovrinRenderer;

enum RenderLightType : uint32_t {
    RENDERLIGHT_POINT = 0,
    RENDERLIGHT_SPOT = 1,
    RENDERLIGHT_TUBE = 2,
    RENDERLIGHT_DIRECTIONAL_AMBIENT = 3,
};

enum RenderLightCommand : uint32_t {
    RENDERLIGHTCOMMAND_TRANSFORM = 0,
    RENDERLIGHTCOMMAND_POINT = 1,
    RENDERLIGHTCOMMAND_SPOT = 2,
    RENDERLIGHTCOMMAND_TUBE = 3,
    RENDERLIGHTCOMMAND_DIRECTIONAL_AMBIENT = 4,
};

// The values point, spot and tube lights share.
struct RenderLightPointValues {
    Vector color = Vector(1, 1, 1, 1);
    float specular = 1.0f;
    float startFalloff = 0.0f;  // the smaller of the two falloffs
    float endFalloff = 0.0f;
    GLTexture* maskTexture = nullptr;
    Vector maskParameters = Vector(0, 0, 0, 0);
    Vector maskScale = Vector(1, 1, 1, 1);
};

struct RenderLightAmbientValues {
    Vector color = Vector(1, 1, 1, 1);
    Vector secondaryColor = Vector(0, 0, 0, 0);
    Vector sideColor = Vector(0, 0, 0, 0);
    float specular = 1.0f;
    uint8_t twoSidedMode = 0;
    float wrapAround = 0.0f;
    GLTexture* maskTexture = nullptr;
    Vector maskParameters = Vector(0, 0, 0, 0);
    Vector maskScale = Vector(1, 1, 1, 1);
    uint32_t blockRenderingMask = 0;
};

class RenderLight final : public TovrinRendererObject {
public:
    // Application thread; marked created at once.
    explicit RenderLight(uint32_t type);
    // Render thread: releases the mask texture and leaves the active list.
    ~RenderLight() override;

    // --- commands (application thread) ---------------------------------------------------
    void PostTransform(const Matrix& world);
    void PostPoint(const RenderLightPointValues& values);
    void PostSpot(const RenderLightPointValues& values, float width, float softness);
    void PostTube(const RenderLightPointValues& values, float length);
    void PostDirectionalAmbient(const RenderLightAmbientValues& values);
    // Adds the light to the frame being drawn (RENDERTASK_SUBMIT_LIGHT).
    void Submit();
    // Release on the render thread, or delete at once without a renderer.
    void Dispose();

    // --- render thread: owners that run there (an effect's light element) ---------------------
    // The effect of the transform, point and spot commands, applied at once.
    void SetTransformNow(const Matrix& world);
    void SetPointNow(const RenderLightPointValues& values);
    void SetSpotNow(const RenderLightPointValues& values, float width, float softness);

    // --- the light (render thread once created) -------------------------------------------
    uint32_t GetLightType() const { return type_; }
    const Matrix& GetWorldMatrix() const { return world_; }
    const Vector& GetColor() const { return color_; }
    const Vector& GetSecondaryColor() const { return secondaryColor_; }
    const Vector& GetSideColor() const { return sideColor_; }
    float GetK1() const { return k1_; }
    float GetK2() const { return k2_; }
    float GetK3() const { return k3_; }
    float GetK4() const { return k4_; }
    const Vector& GetMaskParameters() const { return maskParameters_; }
    const Vector& GetMaskScaleReciprocals() const { return maskScaleReciprocals_; }
    float GetSpecular() const { return specular_; }
    float GetStartFalloff() const { return startFalloff_; }
    float GetEndFalloff() const { return endFalloff_; }
    float GetSpotWidth() const { return spotWidth_; }
    float GetSpotSoftness() const { return spotSoftness_; }
    float GetTubeLength() const { return tubeLength_; }
    GLTexture* GetMaskTexture() const { return maskTexture_; }
    float GetWrapAround() const { return wrapAround_; }
    uint32_t GetBlockRenderingMask() const { return blockRenderingMask_; }
    uint8_t GetTwoSidedMode() const { return twoSided_; }
    bool IsListed() const { return listed_; }

    // --- the active list (render thread) --------------------------------------------------------
    static RenderLight* GetFirstActiveLight();
    RenderLight* GetNextActiveLight() const { return next_; }
    static uint32_t GetActiveLightsChangeCounter();

    // The object command handler (RENDERTASK_OBJECT_COMMAND): the light's pointer, then the
    // command's arguments, which it reads whole even for no light.
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

private:
    struct SpotArguments;
    struct TubeArguments;

    // Posts, or applies here without a running renderer.
    void Post(uint32_t command, const void* arguments, uint32_t bytes);
    void Apply(uint32_t command, const void* arguments);
    void StorePointValues(const RenderLightPointValues& values);
    void SetMaskTexture(GLTexture* texture);
    void RecomputeCoefficients();
    void Enlist();
    void Unlist();

    Matrix world_ = Matrix::ONE;
    Vector color_ = Vector(1, 1, 1, 1);
    Vector secondaryColor_ = Vector(0, 0, 0, 0);
    Vector sideColor_ = Vector(0, 0, 0, 0);
    float k1_ = 0.0f;
    float k2_ = 0.0f;
    float k3_ = 0.0f;
    float k4_ = 0.0f;
    Vector maskParameters_ = Vector(0, 0, 0, 0);
    Vector maskScaleReciprocals_ = Vector(1, 1, 1, 1);
    float specular_ = 1.0f;
    float startFalloff_ = 0.0f;
    float endFalloff_ = 0.0f;
    float spotWidth_ = 0.0f;
    float spotSoftness_ = 0.0f;
    float tubeLength_ = 0.0f;
    uint32_t type_;
    GLTexture* maskTexture_ = nullptr;
    float wrapAround_ = 0.0f;
    uint32_t blockRenderingMask_ = 0;
    uint8_t twoSided_ = 0;
    RenderLight* previous_ = nullptr;
    RenderLight* next_ = nullptr;
    bool listed_ = false;
};
