#pragma once
// MeshGeometry: the geometry of a mesh template as its file holds it - the
// vertex data and its declarations, the triangle and line indices, the
// collision vertices, the decoding box, the presets of materials
// (MeshMaterial) a mesh instance selects by index and the six flag bytes -
// with no GPU object, registry or drawing. The content tools build and write
// it; MeshRenderData (MeshRenderData.h) is the same geometry drawn.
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
//
// Threads: any one thread builds or reads it; the copies are read-only
// afterwards (collision reads them on the application thread).

#include "render/VertexLayoutCache.h"
#include "render/mesh/MeshMaterial.h"

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"

#include <cstdint>

class FileReader;
class FileWriter;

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

class MeshGeometry {
public:
    static constexpr uint32_t kGeometryVersion = 42;
    static constexpr uint32_t kGeometryFlagCollisionCopy = 1;
    static constexpr uint32_t kMaxDeclarationElements = 64;
    static constexpr uint8_t kDefaultFlagBytes[MESHFLAGBYTE_COUNT] = {1, 0, 0, 0, 1, 0};

    MeshGeometry() = default;
    virtual ~MeshGeometry() = default;
    MeshGeometry(const MeshGeometry&) = delete;
    MeshGeometry& operator=(const MeshGeometry&) = delete;

    // The owner lets go of the geometry: deleted at once (render data that
    // reached the GPU goes to the render thread instead). The caller forgets it.
    virtual void Discard() { delete this; }

    // --- the geometry block ----------------------------------------------------------------
    // Reads the block. False (one console line naming the fault, object left
    // empty) when it is cut or inconsistent. The geometry keeps the
    // materials' names only; render data with loadResources also loads their
    // textures and shaders and makes its GPU objects.
    virtual bool ReadGeometry(FileReader& reader, uint32_t version, bool loadResources);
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
    // Every field of other's geometry copied into this one (a geometry built
    // as data handed to a template that draws it).
    void CopyGeometryFrom(const MeshGeometry& other);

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
    bool IsSkinned() const;

protected:
    // Empties the geometry (the render data's GPU objects go first).
    void ClearGeometry();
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

private:
    bool ReadBlock(FileReader& reader, uint32_t version, const char*& why);
    bool Validate(const char*& why) const;
    void ExtractCollisionVertices();
    void ComputeLocalBox();
};
