#pragma once
// MeshRenderData: a mesh template's geometry (MeshGeometry, the geometry
// block of its class data and the presets of materials) as drawn - its
// vertex and index buffers and vertex layouts on the GPU, the materials'
// programs and textures, the registry of every mesh render data, and the
// drawing routines.
//
// Model. The loading thread reads the block and, while the renderer runs,
// hands the declarations and buffers to the render thread as creation jobs
// and waits for them; without a renderer (tools, tests) only the CPU copies
// are kept. The object is then marked created. It is released like every
// render object (TovrinRendererObject::Release) and its GPU objects go with
// it on the render thread. Every MeshRenderData is in one registry guarded by
// a mutex (ReselectAllShaders walks it).
//
// Threads: read on the loading thread; drawing (MeshDrawing.cpp) on the render
// thread; the CPU copies are read-only once created, so collision reads them
// on the application thread.

#include "render/TovrinRendererObject.h"
#include "render/mesh/MeshGeometry.h"

#include "core/math/Matrix.h"

#include <cstdint>

class GLIndexBuffer;
class GLVertexBuffer;
class GLVertexLayout;
class LinkedShaderProgram;
class SceneParametersRenderObject;
class TovrinRenderer;

// One instance of a batched draw.
struct MeshInstance {
    Matrix world;
    Vector color;
};

class MeshRenderData final : public TovrinRendererObject, public MeshGeometry {
public:
    // Links the object into the registry.
    MeshRenderData();
    // Unlinks it; releases GPU objects, materials and copies (render thread
    // once the renderer ran; any thread for objects that never had GPU data).
    ~MeshRenderData() override;

    // Released to the render thread while a renderer runs, else deleted.
    void Discard() override;
    // The geometry; with a running renderer the GPU objects are created and
    // waited for; with loadResources the materials load their textures and
    // shaders. Marks the object created on success.
    bool ReadGeometry(FileReader& reader, uint32_t version, bool loadResources) override;
    bool HasGPUData() const { return vertexBuffers_[0] != nullptr; }

    // --- resources ---------------------------------------------------------------------------------------
    void SetResourceFlags(uint32_t flags);
    void ReleaseMaterials();
    // Every material of every mesh render data selects its shaders again
    // (quality changes). Any thread; under the registry's lock.
    static void ReselectAllShaders();
    static int GetRegistryCount();

    // --- drawing (render thread; MeshDrawing.cpp) ---------------------------------------------------------
    // A run of instances of one preset with the same mirroring (the
    // instanced batch's runs, and single instances drawn at once). Per part
    // of the preset: the parts the pass draws (pass 1: flags without 1, 2
    // and 0x200; pass 8: flags & 0x203 == 2; pass 16: every part; any other
    // pass none; flag 0x100 never) get their program, the group's uniforms
    // (bones, decoding box, "DepthScaling", mapping, "MiscMeshParams" with
    // the desaturation, "ViewProjMatrix", lighting), the material's
    // parameter registers (0-12 "UserPSHParams", 192 "RefractionParams",
    // 193 "RefractionBlendParams", 250 the part's local colour), its state
    // (blend, depth test and writes, polygon offset from the depth bias, the
    // stencil write mask the render flags ask for, culling, textures), then
    // every instance its transform, fog, colour ("ConstantColor", and
    // "PureDiffuseColor" where the program has it), sun direction, screen
    // colour range, lights and one draw. Passes 1 and 16 then draw the
    // parts' screen-space line quads. A preset out of range draws each
    // instance as a one-colour wireframe in its colour (nothing in pass 2).
    struct GroupDraw {
        uint32_t preset = 0;
        bool mirrored = false;
        float desaturationScale = 1.0f;
        uint32_t pass = 16;
        uint32_t renderFlags = 0;
        const Matrix3x4* bones = nullptr;  // with bones: a single immediate instance
        uint32_t boneCount = 0;
    };
    void DrawGroup(TovrinRenderer& renderer, const MeshInstance* instances, uint32_t count, const GroupDraw& draw);
    // One instance drawn at once (pass 16 draws every part).
    void DrawInstance(TovrinRenderer& renderer, const Matrix& world, const Vector& color, uint32_t preset,
                      bool mirrored, const Matrix3x4* bones, uint32_t boneCount, uint32_t pass = 16,
                      uint32_t renderFlags = 0);
    // The desaturation amount s of "MiscMeshParams" for a material under the
    // scene's battle desaturation q, and the mix m of the colours towards
    // their luminance (Rec. 709 weights).
    static float DesaturationOf(const MeshMaterial& material, float desaturationScale, float battle);
    static Vector Desaturate(const Vector& color, float m);
    // Does the pass draw this part?
    static bool PassDrawsPart(uint32_t pass, uint32_t materialFlags);
    // All triangles in one flat colour (selection, single-colour previews).
    void DrawSingleColor(TovrinRenderer& renderer, const Matrix& world, const Vector& color, const Matrix3x4* bones,
                         uint32_t boneCount);
    // RENDERTASK_DRAW_MESH_WIREFRAME and RENDERTASK_DRAW_MESH_WIREFRAME_BONES: the line pairs in one colour.
    void DrawWireframe(TovrinRenderer& renderer, const Matrix& world, const Vector& color, const Matrix3x4* bones,
                       uint32_t boneCount);
    // The caller's program, transform and buffers; textures of slot kind 0 and culling per material.
    void DrawAuxiliaryPass(TovrinRenderer& renderer, const Matrix& world, uint8_t mirrored, uint32_t preset,
                           const Matrix3x4* bones);
    // Outline groups into their colour channels; true when something was drawn.
    bool DrawSpecialPass(TovrinRenderer& renderer, const Matrix& world, uint8_t mirrored, uint32_t preset,
                         const Matrix3x4* bones, uint32_t boneCount);
    // The sun of the scene environment's current parameter set (SunParams in
    // the full seven-vector form for device class 0, else the reduced
    // three-vector form with "CloudColor") and its cloud texture on unit 4.
    void SetLightingUniforms(TovrinRenderer& renderer, const LinkedShaderProgram& program) const;
    // Fog ("FogParams", "FogColor"), the sun direction in object space
    // ("SunDirection") and the screen colour range of the environment.
    void SetEnvironmentUniforms(const TovrinRenderer& renderer, const LinkedShaderProgram& program,
                                const Matrix& world) const;
    // CPU skinning of a vertex range into a shared scratch buffer.
    const uint8_t* SkinVertices(uint32_t first, uint32_t count, const Matrix3x4* bones, uint32_t boneCount);
    // The triangles of a range, nearest to the camera first (shared scratch).
    const uint16_t* SortTriangles(TovrinRenderer& renderer, uint32_t firstTriangle, uint32_t count,
                                  const Matrix& world);

private:
    void CreateGPUObjects();
    void ReleaseGPUObjects();
    // Culling for a material (the renderer's mirrored byte against the draw's).
    static uint32_t CullFor(const TovrinRenderer& renderer, const MeshMaterial& material, uint8_t mirrored);
    void BindGeometry(TovrinRenderer& renderer) const;
    // A part's group uniforms (bones, decoding box, depth scaling, mapping,
    // desaturation, view-projection, lighting), its parameter registers, its
    // textures, blending, depth, polygon offset, stencil write mask and culling.
    void SetMaterialState(TovrinRenderer& renderer, const MeshMaterial& material, const LinkedShaderProgram& program,
                          const GroupDraw& draw, float seconds, const Vector& localColor) const;
    // "DepthScaling" of a group: (a, 0, 1 / (a b), +-1) with a and b two
    // depth values of the render-side projection; w is -1 when the group's
    // mirroring differs from the pass's.
    static Vector DepthScalingFor(const TovrinRenderer& renderer, bool mirrored);
    // One instance of one part: transform, colours (m: the desaturation mix),
    // environment, lights, draw.
    void DrawPart(TovrinRenderer& renderer, const MeshMaterial& material, const LinkedShaderProgram& program,
                  const Matrix& placed, const Vector& color, const Vector& localColor, float m,
                  const Matrix& lightsWorld) const;
    // A part's screen-space line quads from the mesh's second vertex buffer
    // with the renderer's shared quad indices.
    void DrawLineQuads(TovrinRenderer& renderer, const MeshMaterial& material, const Matrix& world,
                       const Vector& localColor, bool hasLocalColor) const;
    void UnbindGeometry(TovrinRenderer& renderer) const;

    GLVertexLayout* layouts_[2] = {};
    GLVertexBuffer* vertexBuffers_[2] = {};
    GLIndexBuffer* indexBuffers_[2] = {};

    MeshRenderData* previous_ = nullptr;
    MeshRenderData* next_ = nullptr;
};
