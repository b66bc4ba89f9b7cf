#pragma once
// MeshMaterial: one part of a mesh as drawn - the shader family and option
// string that select its programs, its textures, the triangle range it
// covers, its state words and flags and its mapping parameters. Materials
// live in the presets of a MeshRenderData and come from the mesh data of a
// mesh template, one material record after another.
//
// Material record, by mesh data version v (little-endian; "string" is a u32
// length L and L characters without terminator):
// | step | versions  | fields                                                          |
// |------|-----------|-----------------------------------------------------------------|
// | 1    | v <= 13   | u32 (ignored), then step 5                                       |
// | 2    | v >= 14   | u32 R, R x {u32 first register, u32 count}; u32 P, P x vec4;     |
// |      |           | u32 S, S x {string texture, u32 slot kind, u32 sampler flags}    |
// | 3    | v >= 16   | u32 carried word, then step 6 (v = 15: step 6; v = 14: step 5)   |
// | 5    | v <= 14   | u32 (ignored), string (ignored); v < 5: family "MeshSolid", no   |
// |      |           | options, step 6 skipped                                          |
// | 6    |           | string family, string options                                   |
// | 7    | v >= 17   | v >= 18: three u32 state words, v >= 19 a fourth, v >= 37 a      |
// |      |           | fifth, v >= 38 a sixth; then u32 flags (v = 17: flags only)      |
// | 8    |           | u32 first triangle, u32 triangle count                           |
// | 9    | v >= 37   | u16 first bone, u16 last bone; v >= 39 u16 line quads; v >= 40    |
// |      |           | u16 first line quad; v >= 41 f32 line width, f32 line softness   |
// | 10   | v 13, 14  | 16 bytes (ignored)                                               |
// | 11   | v >= 22   | u8 render layer; v >= 30 u8 attachment bone; v >= 29 two f32     |
// |      |           | desaturation powers                                              |
// | 12   | v >= 21   | vec4 mapping scale, mapping offset, mapping drift                |
// The writer always writes version 42.
//
// The record and the fields are this file's and MeshMaterial.cpp's; the
// programs and textures are the render side's (MeshMaterialShaders.cpp).
//
// Threads: read on the loading thread; programs and textures are used on the
// render thread only; released from the thread that releases the mesh.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"

#include <cstdint>

class FileReader;
class FileWriter;
class LinkedShaderProgram;
class MeshMaterial;
class ShaderSource;
class TextureResource;

// How a material's drawing resources (program, shader sources, textures)
// are counted when it is copied or released. The render side installs its
// counting with the first resource it gives a material
// (MeshMaterialShaders.cpp), so a program whose materials never get one (the
// content tools) links no shader manager or texture through a copy.
class MeshMaterialResourceCounting {
public:
    // A copy took the source's resource pointers: one more reference each.
    virtual void AddReferences(MeshMaterial& material) const = 0;
    // Every resource released, the pointers cleared.
    virtual void Release(MeshMaterial& material) const = 0;

protected:
    ~MeshMaterialResourceCounting() = default;
};

enum MeshMaterialFlag : uint32_t {
    MESHMATERIAL_DEFERRED = 0x1,     // drawn by neither scene pass (only where every part is drawn)
    MESHMATERIAL_OPAQUE_PASS = 0x2,  // drawn by the opaque (deferred) pass, not the forward one
    MESHMATERIAL_TWO_SIDED = 0x4,
    MESHMATERIAL_REVERSED_CULLING = 0x8,
    MESHMATERIAL_ANIMATED_MAPPING = 0x10,
    MESHMATERIAL_REFRACTION = 0x20,
    MESHMATERIAL_SKIPPED = 0x40,  // not drawn in the depth and colour-only passes
    // Collision tests with the player-collision or disable-allowed query
    // flags skip a part whose lowest flag byte is negative.
    MESHMATERIAL_NO_COLLISION = 0x80,
    MESHMATERIAL_NEVER_DRAWN = 0x100,  // skipped by every pass
    MESHMATERIAL_NOT_FORWARD = 0x200,  // kept out of the forward pass
    MESHMATERIAL_OWN_MAPPING = 0x400,
    MESHMATERIAL_WHITE_INSTANCE = 0x800,  // the instance's colour is taken as white
};

enum MeshMaterialSource : int {
    MESHSOURCE_SOLID_VERTEX = 0,
    MESHSOURCE_SOLID_PIXEL,
    MESHSOURCE_DEFERRED_VERTEX,
    MESHSOURCE_DEFERRED_PIXEL,
    MESHSOURCE_REFRACTION_PIXEL,
    MESHSOURCE_INSTANCED_VERTEX,
    MESHSOURCE_DEFERRED_INSTANCED_VERTEX,
    MESHSOURCE_COUNT,
};

// The indices of the state words.
enum MeshMaterialStateWord : int {
    MESHSTATE_FIRST_CARRIED = 0,
    MESHSTATE_SECOND_CARRIED = 1,
    MESHSTATE_BLEND_MODE = 2,
    MESHSTATE_DEPTH_BIAS = 3,
    MESHSTATE_DEPTH_WRITE = 4,  // 0 automatic, 1 never, 2 always
    MESHSTATE_DEPTH_READ = 5,   // 1 less-or-equal, 0 no test
    MESHSTATE_COUNT = 6,
};

struct MeshTextureSlot {
    uint32_t kind = 0;  // 0: the diffuse slot used by simple passes
    uint32_t samplerFlags = 0;
    NameString name;  // the texture resource's name, as the file gives it
    TextureResource* texture = nullptr;
};

struct MeshParameterRange {
    uint32_t firstRegister = 0;
    uint32_t count = 0;
};

class MeshMaterial {
public:
    static constexpr uint32_t kWriteVersion = 42;

    MeshMaterial() = default;
    // Releases programs, sources and textures.
    ~MeshMaterial();
    // Deep copy; the copy takes its own references on sources, textures and
    // the program.
    MeshMaterial(const MeshMaterial& other);
    MeshMaterial& operator=(const MeshMaterial& other);

    // --- file form --------------------------------------------------------------------
    // Reads one record of the given version (layout above): the names of
    // the textures and shaders, no resource (LoadResources fetches them).
    // False when the record is cut or a string is longer than the data.
    bool Read(FileReader& reader, uint32_t version);
    // The version-42 record.
    bool Write(FileWriter& writer) const;
    // Every resource released (through the installed counting), the
    // pointers cleared; nothing to do for a material that never had one.
    void Release();
    bool HasResources() const;

    // --- shaders and resources (the render side, MeshMaterialShaders.cpp) ----------------------------
    // The textures fetched and loaded and the shader variants selected
    // (load mode 0).
    void LoadResources();
    // Releases the previous program and sources, then requests the variants
    // of the family and option string (quality-stripped, with the flags'
    // suffixes) and links the solid program. A missing family leaves the
    // part without a program (it is not drawn by the passes that need one).
    void SelectShaders(int loadMode);
    void ReleaseShaders();
    // ReleaseShaders and every texture.
    void ReleaseResources();
    // One more reference on every resource the material holds.
    void AddResourceReferences();
    void SetResourceFlags(uint32_t flags);
    // The option string SelectShaders passes for the solid variant: the
    // stored options with the quality strips of the level and " TWO_SIDED".
    static void StripOptionsForQuality(char* options, uint32_t qualityLevel);

    // --- drawing (render thread) ---------------------------------------------------------------
    // (scale.x, scale.y, offset.x, offset.y) of the texture mapping at a time
    // in seconds, with the mesh part's own mapping offset and scale.
    Vector GetMappingTransform(const Vector& meshOffset, const Vector& meshScale, float seconds) const;
    LinkedShaderProgram* GetProgram() const { return program_; }
    ShaderSource* GetSource(int which) const { return sources_[which]; }

    // --- fields ------------------------------------------------------------------------------------
    DynArray<MeshTextureSlot> slots;
    DynArray<Vector> parameters;
    DynArray<MeshParameterRange> ranges;
    Vector mappingScale = Vector(1, 1, 1, 1);
    Vector mappingOffset = Vector(0, 0, 0, 0);
    Vector mappingDrift = Vector(0, 0, 0, 0);
    NameString family;
    NameString options;
    uint32_t carriedWord = 0;
    uint32_t stateWords[MESHSTATE_COUNT] = {0, 0, 0, 0, 0, 1};
    uint32_t flags = 0;
    uint32_t unstoredTwo = 2;
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;
    uint16_t firstBone = 0;
    uint16_t lastBone = 0;
    uint16_t lineQuadCount = 0;
    uint16_t firstLineQuad = 0;
    float lineWidth = 2.0f;
    float lineSoftness = 1.0f;
    uint8_t renderLayer = 0;  // outline group 1..4, 0 none
    uint8_t attachmentBone = 255;
    float desaturationPower = 0.0f;
    float battleDesaturationPower = 0.0f;

    // The signed lowest flag byte of collision (negative: no collision).
    bool IsCollisionDisabled() const { return int8_t(flags & 0xFF) < 0; }
    bool IsDrawn() const { return triangleCount > 0; }

private:
    void CopyFrom(const MeshMaterial& other);
    void LoadTextures();
    static void SetResourceCounting(const MeshMaterialResourceCounting* counting);

    LinkedShaderProgram* program_ = nullptr;
    ShaderSource* sources_[MESHSOURCE_COUNT] = {};
};
