#pragma once
// FeatureTask: one task of the stream as the renderer hands it to the
// features that serve its code (RendererFeature.h). The task stream parses
// every payload itself, so no task's bytes are ever misread whatever is
// registered; a feature sees the code and the parsed payload, through Get:
//
//     if (const TextTaskPayload* text = task.Get<TextTaskPayload>())
//         BinFont::DrawTextTask(renderer, *text);
//
// Get answers null when the task carries another payload (or none, as
// RENDERTASK_BEGIN_SCENE). Pointers in the payloads are the application-side
// objects the tasks carry; their owners' release rules keep them alive until
// the task has run. A FeatureTask and its payload live during the call only.

#include "core/math/BoundingBox4.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <variant>

class BinFont;
class EntityRenderingContext;
class MeshRenderData;
class ParticleEmitter;
class RenderLight;

// RENDERTASK_SET_CAMERA: the camera as the application thread set it.
struct CameraTaskPayload {
    Matrix view;
    Matrix projection;
    Matrix world;
    Vector planes[FRUSTUMPLANE_COUNT];
};

// RENDERTASK_DRAW_TEXT: one line of text in a font.
struct TextTaskPayload {
    BinFont* font = nullptr;
    Matrix matrix;
    Vector color;
    uint32_t blendMode = 0;      // a BlendMode
    uint32_t depthFunction = 0;  // a DepthFunction, 0: always
    uint8_t flip = 0;            // culls the other face
    const char* text = nullptr;  // not terminated; valid during the call only
    uint32_t length = 0;
};

// RENDERTASK_DRAW_INSTANCED_MESH and RENDERTASK_DRAW_INSTANCED_MESH_BONES: one instance of a mesh.
struct InstancedMeshTaskPayload {
    MeshRenderData* mesh = nullptr;
    Matrix instance;
    Matrix second;
    Vector color;
    uint32_t presetIndex = 0;
    uint8_t mirrored = 0;
    const Matrix3x4* bones = nullptr;  // valid during the call only
    uint32_t boneCount = 0;
};

// RENDERTASK_DRAW_MESH_WIREFRAME and RENDERTASK_DRAW_MESH_WIREFRAME_BONES.
struct MeshWireframeTaskPayload {
    MeshRenderData* mesh = nullptr;
    Matrix matrix;
    Vector color;
    const Matrix3x4* bones = nullptr;  // valid during the call only
    uint32_t boneCount = 0;
};

// RENDERTASK_DRAW_PARTICLE_EMITTER.
struct ParticleEmitterTaskPayload {
    ParticleEmitter* emitter = nullptr;
    Matrix matrix;
    Vector color;
};

// The debug drawing tasks (RENDERTASK_DRAW_DEBUG_BOX ... RENDERTASK_DRAW_DEBUG_FLAG); each
// fills the fields its payload has.
struct DebugDrawTaskPayload {
    BoundingBox4 box;  // boxes
    Matrix matrix;
    Vector color;             // all but the marker
    float minFalloff = 0.0f;  // point, spot and tube lights
    float maxFalloff = 0.0f;
    float extent = 0.0f;    // the spot light's width (degrees), the tube light's half length
    uint8_t mirrored = 0;   // solid box: culls the other face when it equals the frame's
    uint8_t depthTest = 0;  // solid box
    uint8_t style = 0;      // the marker's over-the-scene byte, the flag's mirror byte
};

// RENDERTASK_SUBMIT_RENDER_OBJECT.
struct SceneObjectTaskPayload {
    EntityRenderingContext* object = nullptr;
    uint32_t flags = 0;
};

// RENDERTASK_SUBMIT_LIGHT.
struct LightTaskPayload {
    RenderLight* light = nullptr;
};

// RENDERTASK_RENDER_SCENE: the clear colour of the scene target, the render
// flags and the target.
struct RenderSceneTaskPayload {
    Vector clearColor;
    uint32_t flags = 0;
    uint8_t target = 0;
};

// RENDERTASK_APPLY_FULL_SCREEN_EFFECTS: the frame's effect flags.
struct FullScreenEffectsTaskPayload {
    uint32_t flags = 0;
};

class FeatureTask {
public:
    // A task without a payload.
    explicit FeatureTask(uint32_t code) : code_(code) {}
    template <class Payload>
    FeatureTask(uint32_t code, const Payload& payload) : code_(code), payload_(&payload)
    {
    }

    // A RENDERTASK_* code.
    uint32_t GetCode() const { return code_; }
    template <class Payload>
    const Payload* Get() const
    {
        const Payload* const* payload = std::get_if<const Payload*>(&payload_);
        return payload ? *payload : nullptr;
    }

private:
    uint32_t code_;
    std::variant<std::monostate, const CameraTaskPayload*, const TextTaskPayload*, const InstancedMeshTaskPayload*,
                 const MeshWireframeTaskPayload*, const ParticleEmitterTaskPayload*, const DebugDrawTaskPayload*,
                 const SceneObjectTaskPayload*, const LightTaskPayload*, const RenderSceneTaskPayload*,
                 const FullScreenEffectsTaskPayload*>
        payload_;
};
