#pragma once
// MeshRenderData: the render-side geometry of a mesh template - vertex and
// index buffers, vertex layouts, the wireframe line indices, a CPU copy of
// the vertices (skinning, sorting, collision) and of the triangle indices,
// and the presets: alternative lists of materials (MeshMaterial) a mesh
// instance selects by index.
//
// The mesh template's class data carries one geometry block (version 42,
// little-endian), read by ReadGeometry and written back by WriteGeometry:
// | #  | field                              | size                                        |
// |----|------------------------------------|---------------------------------------------|
// | 1  | geometry flags                     | u32: 1 collision vertices instead of the    |
// |    |                                    | vertex buffer, 2 kept                       |
// | 2  | decoding box                       | 2 x vec4: offset, scale (packed positions)  |
// | 3  | second box, third box              | 2 x 2 x vec4, kept                           |
// | 5  | first declaration                  | u32 n, n x 8-byte vertex elements            |
// | 7  | second declaration                 | u32 n, n x 8 (the vertex data's elements)    |
// | 9  | vertex count, vertex stride        | u32, u32                                    |
// | 11 | with flag 1: collision format,     | u32, u32, count x stride bytes              |
// |    | stride, collision vertices         |                                             |
// | 11'| without: vertex buffer description | 6 x u32 (Format, Type, Usage, Pool, Size,   |
// |    | and Size bytes of vertex data      | FVF), Size bytes                            |
// | 13 | kept word                          | u32                                         |
// | 14 | index buffer description, data     | 5 x u32 (Format, Type, Usage, Pool, Size),  |
// |    |                                    | Size bytes of 16-bit triangle indices       |
// | 16 | kept word                          | u32                                         |
// | 17 | line index buffer description, data| as 14 (the wireframe's line pairs)           |
// | 19 | kept word                          | u32                                         |
// | 20 | second vertex buffer description,  | as 11'                                      |
// |    | data                               |                                             |
// | 22 | kept word                          | u32                                         |
// | 23 | presets                            | u32 count; per preset its name (u32 length,  |
// |    |                                    | characters), u32 material count, the        |
// |    |                                    | materials (MeshMaterial.h), u32 group mask   |
// | 25 | six flag bytes                     | render passes 0x40, 0x80, 0x20, 0x200 of    |
// |    |                                    | the entities, auxiliary pass, render object |
// Every size is checked against the bytes present and against the vertex
// count (indices beyond the vertices, a stride shorter than the declared
// elements, a vertex buffer shorter than count x stride are refused).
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
#include "render/VertexLayoutCache.h"
#include "render/mesh/MeshMaterial.h"

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/text/NameString.h"

#include <cstdint>

class FileReader;
class FileWriter;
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

struct MeshPreset {
    NameString name;
    DynArray<MeshMaterial> materials;
    uint32_t groupMask = 0;  // bit g: some material has outline group g (1..4)
};

// Direct3D 9 buffer descriptions as the mesh data stores them.
struct MeshVertexBufferDescription {
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t usage = 0;
    uint32_t pool = 0;
    uint32_t size = 0;
    uint32_t fvf = 0;
};
struct MeshIndexBufferDescription {
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t usage = 0;
    uint32_t pool = 0;
    uint32_t size = 0;
};

// Format bits of the collision vertices.
enum CollisionVertexFormat : uint32_t {
    COLLISIONFORMAT_FLOAT = 1,    // x, y, z as f32 (12 bytes)
    COLLISIONFORMAT_SKINNED = 2,  // four bone index bytes, four weight bytes after the position
    COLLISIONFORMAT_PACKED = 4,   // x, y, z, w as normalised s16 through the decoding box (8 bytes)
};

// The six flag bytes of the geometry block: four render-pass bytes that a
// mesh entity turns into its submission flags, the auxiliary-pass byte and
// the render object's byte. A new geometry has the defaults 1, 0, 0, 0, 1, 0
// (a fake-shadow caster that no scene pass draws).
enum MeshGeometryFlagByte : int {
    MESHFLAGBYTE_SHADOW_CASTER = 0,  // submission flag 0x40: enters the deferred list, casts a fake shadow
    MESHFLAGBYTE_DEFERRED = 1,       // 0x80: drawn by the opaque deferred pass
    MESHFLAGBYTE_FORWARD = 2,        // 0x20: drawn by the forward pass in its render queue
    MESHFLAGBYTE_OUTLINE = 3,        // 0x200: outlined where the frame's effect flags ask for it
    MESHFLAGBYTE_AUXILIARY = 4,      // drawn by the auxiliary pass as well
    MESHFLAGBYTE_RENDER_OBJECT = 5,  // bit value 2 of the mesh render object
    MESHFLAGBYTE_COUNT = 6,
};

class MeshRenderData final : public TovrinRendererObject {
public:
    static constexpr uint32_t kGeometryVersion = 42;
    static constexpr uint32_t kGeometryFlagCollisionCopy = 1;
    static constexpr uint32_t kMaxDeclarationElements = 64;
    static constexpr uint8_t kDefaultFlagBytes[MESHFLAGBYTE_COUNT] = {1, 0, 0, 0, 1, 0};

    // Links the object into the registry.
    MeshRenderData();
    // Unlinks it; releases GPU objects, materials and copies (render thread
    // once the renderer ran; any thread for objects that never had GPU data).
    ~MeshRenderData() override;

    // --- the geometry block ----------------------------------------------------------------
    // Reads the block. False (one console line naming the fault, object left
    // empty) when it is cut or inconsistent. With a running renderer the GPU
    // objects are created and waited for; with loadResources the materials
    // load their textures and shaders. Marks the object created on success.
    bool ReadGeometry(FileReader& reader, uint32_t version, bool loadResources);
    // Writes the block so that ReadGeometry reads back the same geometry.
    bool WriteGeometry(FileWriter& writer) const;
    // Only the "Collision vertices" option keeps the positions for collision.
    static void SetKeepCollisionVertices(bool keep);

    // --- building in memory (the content tools) ----------------------------------------------------
    // Sets the vertex data (declaration, count, stride, bytes) and the
    // triangle indices; the collision vertices are extracted from them.
    bool SetGeometry(const VertexElement* elements, uint32_t elementCount, uint32_t vertexCount, uint32_t stride,
                     const void* vertices, const uint16_t* indices, uint32_t indexCount);
    // Builds the wireframe's line pairs from the triangles (each edge once).
    void BuildLineIndices();
    DynArray<MeshPreset>& Presets() { return presets_; }
    void SetDecodingBox(const Vector& offset, const Vector& scale);
    void SetFlagByte(int which, uint8_t value) { flagBytes_[which] = value; }
    void SetBoneCount(uint32_t count) { boneCount_ = count; }
    // Recomputes every preset's group mask from its materials.
    void ComputeGroupMasks();

    // --- queries ---------------------------------------------------------------------------------------
    uint32_t GetVertexCount() const { return vertexCount_; }
    uint32_t GetVertexStride() const { return vertexStride_; }
    uint32_t GetBoneCount() const { return boneCount_; }
    const Vector& GetDecodingOffset() const { return boxes_[0]; }
    const Vector& GetDecodingScale() const { return boxes_[1]; }
    // The bounds of the vertex positions (decoded, rest pose); ZERO4 without
    // vertices or a readable position. Dynamic lights are chosen by it.
    const BoundingBox4& GetLocalBox() const { return localBox_; }
    uint8_t GetFlagByte(int which) const { return flagBytes_[which]; }
    uint32_t GetGeometryFlags() const { return geometryFlags_; }
    const DynArray<VertexElement>& GetDeclaration(int which) const { return declarations_[which]; }
    // CPU copies.
    const uint8_t* GetVertexData() const { return vertexData_.Data(); }
    const uint16_t* GetIndices() const { return indices_.Data(); }
    uint32_t GetIndexCount() const { return uint32_t(indices_.Count()); }
    uint32_t GetTriangleCount() const { return uint32_t(indices_.Count()) / 3; }
    uint32_t GetLineCount() const { return uint32_t(lineIndices_.Count()) / 2; }
    // Collision vertices: none (null) when the option is off or the layout
    // has no usable position.
    const uint8_t* GetCollisionVertices() const
    {
        return collisionVertices_.IsEmpty() ? nullptr : collisionVertices_.Data();
    }
    uint32_t GetCollisionFormat() const { return collisionFormat_; }
    uint32_t GetCollisionStride() const { return collisionStride_; }
    // Presets.
    int GetPresetCount() const { return presets_.Count(); }
    const MeshPreset& GetPreset(int index) const { return presets_[index]; }
    // -1 without presets or name; case-insensitive by text / by interned identity.
    int FindPreset(const char* name) const;
    int FindPresetById(const NameString& name) const;
    // The preset's group mask (outline flags); 0 for an index out of range.
    uint32_t GetPresetMask(uint32_t preset) const;
    bool HasGPUData() const { return vertexBuffers_[0] != nullptr; }
    bool IsSkinned() const;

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
    friend class MeshGeometryReader;

    void Clear();
    bool ReadBlock(FileReader& reader, uint32_t version, bool loadResources, const char*& why);
    bool Validate(const char*& why) const;
    void ExtractCollisionVertices();
    void ComputeLocalBox();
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
    // The vertex size of the second declaration (the line quads' vertices).
    uint32_t GetSecondStride() const;

    Vector boxes_[6] = {Vector(0, 0, 0, 1), Vector(1, 1, 1, 1), Vector(0, 0, 0, 1),
                        Vector(1, 1, 1, 1), Vector(0, 0, 0, 1), Vector(1, 1, 1, 1)};
    uint32_t geometryFlags_ = 0;
    DynArray<VertexElement> declarations_[2];
    uint32_t vertexCount_ = 0;
    uint32_t vertexStride_ = 0;
    uint32_t boneCount_ = 0;
    MeshVertexBufferDescription vertexDescriptions_[2];
    DynArray<uint8_t> vertexData_;
    DynArray<uint8_t> secondVertexData_;
    MeshIndexBufferDescription indexDescriptions_[2];
    DynArray<uint16_t> indices_;
    DynArray<uint16_t> lineIndices_;
    uint32_t keptWords_[4] = {};
    DynArray<MeshPreset> presets_;
    uint8_t flagBytes_[MESHFLAGBYTE_COUNT] = {1, 0, 0, 0, 1, 0};  // kDefaultFlagBytes
    uint32_t collisionFormat_ = 0;
    uint32_t collisionStride_ = 0;
    DynArray<uint8_t> collisionVertices_;
    BoundingBox4 localBox_ = BoundingBox4::ZERO4;

    GLVertexLayout* layouts_[2] = {};
    GLVertexBuffer* vertexBuffers_[2] = {};
    GLIndexBuffer* indexBuffers_[2] = {};

    MeshRenderData* previous_ = nullptr;
    MeshRenderData* next_ = nullptr;
};
