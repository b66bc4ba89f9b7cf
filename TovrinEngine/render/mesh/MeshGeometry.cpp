/*
 * Loads, checks, builds and writes the geometry of a mesh: vertex declarations, vertex and index
 * buffers, and presets of materials. ReadGeometry clears the object, lets ReadBlock take the
 * fields in stream order and Validate check them against each other, and then derives the
 * collision vertices and the local box. SetGeometry fills the same members from arrays in memory
 * and goes through the same check and derivations. WriteGeometry puts the fields out in the order
 * ReadBlock takes them, so the two must change together. The choice to keep collision vertices is
 * shared by all meshes and is consulted when geometry is loaded or set, so it has to be made
 * before that.
 */
#include "render/mesh/MeshGeometry.h"
#include "render/mesh/MeshFileVectors.h"

#include "core/base/GameConsole.h"
#include "core/config/ProjectConfig.h"
#include "core/files/FileReader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>
#include <utility>

namespace {

constexpr int kDataChannel = CHANNEL_DATA;

// The value counts only once gKeepCollisionVerticesSet is true. Until then
// ExtractCollisionVertices asks the project configuration instead.
bool gKeepCollisionVertices = true;
bool gKeepCollisionVerticesSet = false;

// Bytes an element of a declaration type occupies in a vertex.
uint32_t ElementBytes(uint8_t type)
{
    switch (type) {
    case VERTEXTYPE_FLOAT1: return 4;
    case VERTEXTYPE_FLOAT2: return 8;
    case VERTEXTYPE_FLOAT3: return 12;
    case VERTEXTYPE_FLOAT4: return 16;
    case VERTEXTYPE_SHORT4:
    case VERTEXTYPE_SHORT4N:
    case VERTEXTYPE_USHORT4N:
    case 16:  // two half floats x 2
        return 8;
    case VERTEXTYPE_UNUSED: return 0;
    // Types not listed are counted as four bytes. A wider type needs its own case, or Validate
    // would accept an element that runs past the vertex stride.
    default: return 4;
    }
}

// Reads a count and then that many raw elements. The count is held against both the element limit
// and the bytes left before Resize, so a corrupt count cannot cause a large allocation. A count of
// zero is valid and leaves an empty declaration.
bool ReadDeclaration(FileReader& reader, DynArray<VertexElement>& out)
{
    uint32_t count = 0;
    if (!reader.ReadValue(count) || count > MeshGeometry::kMaxDeclarationElements ||
        uint64_t(count) * sizeof(VertexElement) > reader.GetRemaining())
        return false;
    out.Resize(int(count));
    return count == 0 || reader.Read(out.Data(), count * uint32_t(sizeof(VertexElement)));
}

bool WriteDeclaration(FileWriter& writer, const DynArray<VertexElement>& elements)
{
    return writer.WriteValue(uint32_t(elements.Count())) &&
           writer.Write(elements.Data(), uint32_t(elements.Count()) * uint32_t(sizeof(VertexElement)));
}

// The size is in bytes and must be a whole number of elements: for uint16_t, 8 bytes give 4
// elements and 7 bytes fail. It is compared with the bytes left before the array is resized.
template <class T>
bool ReadArray(FileReader& reader, uint32_t size, DynArray<T>& out)
{
    if (size > reader.GetRemaining() || size % sizeof(T) != 0)
        return false;
    out.Resize(int(size / sizeof(T)));
    return size == 0 || reader.Read(out.Data(), size);
}

// The fields are read one at a time in stream order, which WriteVertexDescription must match.
// ReadBlock uses the size read here as the byte count of the array that follows.
bool ReadVertexDescription(FileReader& reader, MeshVertexBufferDescription& d)
{
    return reader.ReadValue(d.format) && reader.ReadValue(d.type) && reader.ReadValue(d.usage) &&
           reader.ReadValue(d.pool) && reader.ReadValue(d.size) && reader.ReadValue(d.fvf);
}

bool WriteVertexDescription(FileWriter& writer, const MeshVertexBufferDescription& d)
{
    return writer.WriteValue(d.format) && writer.WriteValue(d.type) && writer.WriteValue(d.usage) &&
           writer.WriteValue(d.pool) && writer.WriteValue(d.size) && writer.WriteValue(d.fvf);
}

// Has five values where the vertex description has six, as there is no fvf for indices.
bool ReadIndexDescription(FileReader& reader, MeshIndexBufferDescription& d)
{
    return reader.ReadValue(d.format) && reader.ReadValue(d.type) && reader.ReadValue(d.usage) &&
           reader.ReadValue(d.pool) && reader.ReadValue(d.size);
}

bool WriteIndexDescription(FileWriter& writer, const MeshIndexBufferDescription& d)
{
    return writer.WriteValue(d.format) && writer.WriteValue(d.type) && writer.WriteValue(d.usage) &&
           writer.WriteValue(d.pool) && writer.WriteValue(d.size);
}

// D3DFMT_INDEX16, D3DRTYPE_VERTEXBUFFER / INDEXBUFFER, D3DPOOL_MANAGED.
constexpr uint32_t kIndexFormat16 = 101;
constexpr uint32_t kVertexBufferType = 4;
constexpr uint32_t kIndexBufferType = 5;
constexpr uint32_t kManagedPool = 1;

}  // namespace

// Overrides the project configuration from this call on. Meshes that already have their geometry
// keep what they have, because the setting is looked at only during extraction.
void MeshGeometry::SetKeepCollisionVertices(bool keep)
{
    gKeepCollisionVertices = keep;
    gKeepCollisionVerticesSet = true;
}

void MeshGeometry::ClearGeometry()
{
    // Even entries become zero and odd ones become one, so boxes_[0] and boxes_[1] decode a
    // position to itself: 0 + x * 1.
    for (int i = 0; i < 6; ++i)
        boxes_[i] = (i % 2 == 0) ? Vector(0, 0, 0, 1) : Vector(1, 1, 1, 1);
    geometryFlags_ = 0;
    declarations_[0].Release();
    declarations_[1].Release();
    vertexCount_ = vertexStride_ = 0;
    vertexDescriptions_[0] = vertexDescriptions_[1] = MeshVertexBufferDescription();
    indexDescriptions_[0] = indexDescriptions_[1] = MeshIndexBufferDescription();
    vertexData_.Release();
    secondVertexData_.Release();
    indices_.Release();
    lineIndices_.Release();
    std::memset(keptWords_, 0, sizeof(keptWords_));
    presets_.Release();
    std::memcpy(flagBytes_, kDefaultFlagBytes, sizeof(flagBytes_));
    collisionFormat_ = collisionStride_ = 0;
    collisionVertices_.Release();
    localBox_ = BoundingBox4::ZERO4;
}

// --- reading and writing -----------------------------------------------------------------------------

bool MeshGeometry::ReadGeometry(FileReader& reader, uint32_t version, bool)
{
    // Needed before reading as well as after a failure: ReadBlock appends presets, so old ones
    // would otherwise stay in front of the new ones.
    ClearGeometry();
    // The default reason, used when a plain read fails. ReadBlock and Validate replace it when
    // they know a more exact cause.
    const char* why = "is cut";
    if (!ReadBlock(reader, version, why) || !Validate(why)) {
        gConsole.PrintErrorf(kDataChannel, "MeshGeometry: the geometry data %s", why);
        // Drops whatever was read before the failure, so the caller is left with empty geometry
        // and not with a partial mesh.
        ClearGeometry();
        return false;
    }
    // With the collision copy flag the collision vertices came from the data and there are no full
    // vertices to extract from. Extraction begins by releasing the array, so running it here would
    // lose them.
    if (!(geometryFlags_ & kGeometryFlagCollisionCopy))
        ExtractCollisionVertices();
    ComputeLocalBox();
    return true;
}

// Fills the members in stream order and stops at the first failure, leaving the cleanup to
// ReadGeometry. Checks here concern sizes against the bytes left; whether the parts fit each other
// is left to Validate.
bool MeshGeometry::ReadBlock(FileReader& reader, uint32_t version, const char*& why)
{
    if (!reader.ReadValue(geometryFlags_))
        return false;
    for (Vector& box : boxes_)
        if (!ReadMeshFileVector(reader, box))
            return false;
    if (!ReadDeclaration(reader, declarations_[0]) || !ReadDeclaration(reader, declarations_[1])) {
        why = "has a vertex declaration that is cut or too long";
        return false;
    }
    if (!reader.ReadValue(vertexCount_) || !reader.ReadValue(vertexStride_))
        return false;
    // The flag selects between two layouts. The collision copy has a format and a stride, and its
    // size follows from the vertex count; full vertices have a description that carries its own
    // size.
    if (geometryFlags_ & kGeometryFlagCollisionCopy) {
        if (!reader.ReadValue(collisionFormat_) || !reader.ReadValue(collisionStride_))
            return false;
        // The product is taken in 64 bits and compared with the bytes left before it is narrowed.
        // In 32 bits, 65536 vertices with a stride of 65536 would wrap to 0 and pass.
        const uint64_t bytes = uint64_t(vertexCount_) * collisionStride_;
        if (bytes > reader.GetRemaining() || !ReadArray(reader, uint32_t(bytes), collisionVertices_)) {
            why = "claims more collision vertices than it holds";
            return false;
        }
    } else {
        if (!ReadVertexDescription(reader, vertexDescriptions_[0]))
            return false;
        if (!ReadArray(reader, vertexDescriptions_[0].size, vertexData_)) {
            why = "claims more vertex data than it holds";
            return false;
        }
    }
    // A kept word stands before each of the next three descriptions and one before the preset
    // count. They are not interpreted here, only stored so that WriteGeometry can put them back in
    // the same places.
    if (!reader.ReadValue(keptWords_[0]) || !ReadIndexDescription(reader, indexDescriptions_[0]))
        return false;
    if (!ReadArray(reader, indexDescriptions_[0].size, indices_)) {
        why = "claims more triangle indices than it holds";
        return false;
    }
    if (!reader.ReadValue(keptWords_[1]) || !ReadIndexDescription(reader, indexDescriptions_[1]))
        return false;
    if (!ReadArray(reader, indexDescriptions_[1].size, lineIndices_)) {
        why = "claims more line indices than it holds";
        return false;
    }
    if (!reader.ReadValue(keptWords_[2]) || !ReadVertexDescription(reader, vertexDescriptions_[1]))
        return false;
    if (!ReadArray(reader, vertexDescriptions_[1].size, secondVertexData_)) {
        why = "claims more second vertex data than it holds";
        return false;
    }
    uint32_t presetCount = 0;
    if (!reader.ReadValue(keptWords_[3]) || !reader.ReadValue(presetCount))
        return false;
    // A preset takes at least its name length, count and mask. Presets and
    // materials are added as they are read, so what is allocated never
    // exceeds what the data holds.
    if (uint64_t(presetCount) * 12 > reader.GetRemaining()) {
        why = "claims more presets than it holds";
        return false;
    }
    presets_.Reserve(int(presetCount));
    for (uint32_t p = 0; p < presetCount; ++p) {
        MeshPreset& preset = presets_.AddDefault();
        uint32_t materialCount = 0;
        // Names are present from version 12 on. For older data the preset keeps its default name.
        if (version > 11 && !preset.name.Read(reader))
            return false;
        // Counts a material as at least 20 bytes. With 100 bytes left, 5 materials are tried and 6
        // are refused, since 6 * 20 = 120.
        if (!reader.ReadValue(materialCount) || uint64_t(materialCount) * 20 > reader.GetRemaining()) {
            why = "claims more materials than it holds";
            return false;
        }
        for (uint32_t m = 0; m < materialCount; ++m)
            if (!preset.materials.AddDefault().Read(reader, version))
                return false;
        if (version >= 34) {
            if (!reader.ReadValue(preset.groupMask))
                return false;
        } else {
            // Before version 34 no mask is stored, so it is derived from the materials by the same
            // rule as ComputeGroupMasks. Layers 1 and 3 give bits 2 and 8, a mask of 10; layers
            // outside 1 to 4 add nothing.
            preset.groupMask = 0;
            for (const MeshMaterial& material : preset.materials)
                if (material.renderLayer >= 1 && material.renderLayer <= 4)
                    preset.groupMask |= 1u << material.renderLayer;
        }
    }
    return reader.Read(flagBytes_, sizeof(flagBytes_));
}

// Checks that the parts agree with each other and sets the reason only on failure. The vertex
// loops after it rely on the data size checked here, and drawing or collision code can index the
// vertices without going past their count.
bool MeshGeometry::Validate(const char*& why) const
{
    uint32_t stream0Bytes = 0;
    for (const VertexElement& element : declarations_[0]) {
        if (element.stream == kVertexElementEndStream)
            break;
        // Only stream 0 is measured, as its elements lie within vertexStride_. A SHORT4N at offset
        // 0 and a FLOAT2 at offset 8 need 16 bytes.
        if (element.stream == 0)
            stream0Bytes = std::max(stream0Bytes, uint32_t(element.offset) + ElementBytes(element.type));
    }
    // A collision copy has no full vertices to measure, and ReadBlock has already sized its array
    // from the vertex count and the collision stride.
    if (!(geometryFlags_ & kGeometryFlagCollisionCopy)) {
        if (stream0Bytes > vertexStride_) {
            why = "declares vertex elements beyond its vertex stride";
            return false;
        }
        // More data than needed is accepted; only a shortage fails.
        if (uint64_t(vertexCount_) * vertexStride_ > uint64_t(vertexData_.Count())) {
            why = "holds less vertex data than its vertex count needs";
            return false;
        }
    }
    if (indices_.Count() % 3 != 0 || lineIndices_.Count() % 2 != 0) {
        why = "has an index buffer that does not hold whole triangles or lines";
        return false;
    }
    // The highest valid index is vertexCount_ - 1, so a mesh without vertices passes only if it
    // has no indices.
    for (uint16_t index : indices_)
        if (index >= vertexCount_) {
            why = "has a triangle index beyond its vertices";
            return false;
        }
    for (uint16_t index : lineIndices_)
        if (index >= vertexCount_) {
            why = "has a line index beyond its vertices";
            return false;
        }
    // The range end is summed in 64 bits, so a first triangle near the 32-bit limit cannot wrap to
    // a small number. A material starting at 10 with 5 triangles passes with 15 triangles and
    // fails with 14.
    const uint32_t triangles = GetTriangleCount();
    for (const MeshPreset& preset : presets_)
        for (const MeshMaterial& material : preset.materials)
            if (uint64_t(material.firstTriangle) + material.triangleCount > triangles) {
                why = "has a material whose triangles are beyond the index buffer";
                return false;
            }
    return true;
}

// Each step is chained through ok, so nothing more is written after the first failure. Sizes are
// taken from the arrays as they are now, not from the stored descriptions.
bool MeshGeometry::WriteGeometry(FileWriter& writer) const
{
    bool ok = writer.WriteValue(geometryFlags_);
    for (const Vector& box : boxes_)
        ok = ok && WriteMeshFileVector(writer, box);
    ok = ok && WriteDeclaration(writer, declarations_[0]) && WriteDeclaration(writer, declarations_[1]);
    ok = ok && writer.WriteValue(vertexCount_) && writer.WriteValue(vertexStride_);
    if (geometryFlags_ & kGeometryFlagCollisionCopy) {
        ok = ok && writer.WriteValue(collisionFormat_) && writer.WriteValue(collisionStride_) &&
             writer.Write(collisionVertices_.Data(), uint32_t(collisionVertices_.Count()));
    } else {
        // A copy is changed because the method is const. ReadBlock trusts this size to find the
        // end of the vertex data, so it must equal the bytes written next.
        MeshVertexBufferDescription description = vertexDescriptions_[0];
        description.size = uint32_t(vertexData_.Count());
        ok = ok && WriteVertexDescription(writer, description) &&
             writer.Write(vertexData_.Data(), uint32_t(vertexData_.Count()));
    }
    MeshIndexBufferDescription indexDescription = indexDescriptions_[0];
    // The description counts bytes, and an index takes two.
    indexDescription.size = uint32_t(indices_.Count()) * 2;
    ok = ok && writer.WriteValue(keptWords_[0]) && WriteIndexDescription(writer, indexDescription) &&
         writer.Write(indices_.Data(), indexDescription.size);
    MeshIndexBufferDescription lineDescription = indexDescriptions_[1];
    lineDescription.size = uint32_t(lineIndices_.Count()) * 2;
    ok = ok && writer.WriteValue(keptWords_[1]) && WriteIndexDescription(writer, lineDescription) &&
         writer.Write(lineIndices_.Data(), lineDescription.size);
    MeshVertexBufferDescription secondDescription = vertexDescriptions_[1];
    secondDescription.size = uint32_t(secondVertexData_.Count());
    ok = ok && writer.WriteValue(keptWords_[2]) && WriteVertexDescription(writer, secondDescription) &&
         writer.Write(secondVertexData_.Data(), secondDescription.size);
    ok = ok && writer.WriteValue(keptWords_[3]) && writer.WriteValue(uint32_t(presets_.Count()));
    // The name and the mask are written without regard to a version, so these fields read back
    // correctly only with version 34 or later.
    for (const MeshPreset& preset : presets_) {
        ok = ok && preset.name.Write(writer) && writer.WriteValue(uint32_t(preset.materials.Count()));
        for (const MeshMaterial& material : preset.materials)
            ok = ok && material.Write(writer);
        ok = ok && writer.WriteValue(preset.groupMask);
    }
    return ok && writer.Write(flagBytes_, sizeof(flagBytes_));
}

// --- building in memory ---------------------------------------------------------------------------------

bool MeshGeometry::SetGeometry(const VertexElement* elements, uint32_t elementCount, uint32_t vertexCount,
                               uint32_t stride, const void* vertices, const uint16_t* indices, uint32_t indexCount)
{
    // Refused before any member is changed.
    if (elementCount > kMaxDeclarationElements)
        return false;
    // Both declarations receive the same elements because they have different users: Validate and
    // ComputeLocalBox look at the first, ExtractCollisionVertices at the second.
    for (int which = 0; which < 2; ++which) {
        declarations_[which].Resize(int(elementCount));
        std::memcpy(declarations_[which].Data(), elements, elementCount * sizeof(VertexElement));
    }
    vertexCount_ = vertexCount;
    vertexStride_ = stride;
    // The object now holds full vertices. With the flag left set, Validate would skip the stride
    // and data size checks, and WriteGeometry would choose the collision layout.
    geometryFlags_ &= ~kGeometryFlagCollisionCopy;
    vertexData_.Resize(int(vertexCount * stride));
    std::memcpy(vertexData_.Data(), vertices, size_t(vertexCount) * stride);
    vertexDescriptions_[0] =
        MeshVertexBufferDescription{0, kVertexBufferType, 0, kManagedPool, vertexCount * stride, 0};
    indices_.Resize(int(indexCount));
    std::memcpy(indices_.Data(), indices, indexCount * sizeof(uint16_t));
    indexDescriptions_[0] =
        MeshIndexBufferDescription{kIndexFormat16, kIndexBufferType, 0, kManagedPool, indexCount * 2};
    const char* why = nullptr;
    // Line indices and presets already in the object are kept and checked against the new buffers,
    // so ones left from a larger mesh can make this fail. On failure the new arrays stay in place,
    // whereas ReadGeometry clears everything.
    if (!Validate(why)) {
        gConsole.PrintErrorf(kDataChannel, "MeshGeometry: the geometry %s", why);
        return false;
    }
    ExtractCollisionVertices();
    ComputeLocalBox();
    return true;
}

// Rebuilds the line list from the triangle edges, storing an edge once however many triangles
// share it. Triangles 0,1,2 and 2,1,3 have six edges, but 1-2 is common, so five lines and ten
// indices result.
void MeshGeometry::BuildLineIndices()
{
    std::set<std::pair<uint16_t, uint16_t>> edges;
    lineIndices_.Clear();
    for (int i = 0; i + 2 < indices_.Count(); i += 3) {
        for (int e = 0; e < 3; ++e) {
            uint16_t a = indices_[i + e];
            // The remainder joins the third corner back to the first.
            uint16_t b = indices_[i + (e + 1) % 3];
            // The smaller index goes first so that 2-1 and 1-2 become the same key in the set.
            // Neighbouring triangles often run along a shared edge in opposite directions.
            if (a > b)
                std::swap(a, b);
            if (edges.insert({a, b}).second) {
                lineIndices_.Add(a);
                lineIndices_.Add(b);
            }
        }
    }
    indexDescriptions_[1] = MeshIndexBufferDescription{kIndexFormat16, kIndexBufferType, 0, kManagedPool,
                                                       uint32_t(lineIndices_.Count()) * 2};
}

// The local box depends on these two vectors, so it is computed again. Collision vertices are
// copied undecoded and need no update.
void MeshGeometry::SetDecodingBox(const Vector& offset, const Vector& scale)
{
    boxes_[0] = offset;
    boxes_[1] = scale;
    ComputeLocalBox();
}

// Rebuilds the masks from scratch, so call it after materials or their render layers change.
// GetPresetMask returns the stored value and does not notice such changes.
void MeshGeometry::ComputeGroupMasks()
{
    for (MeshPreset& preset : presets_) {
        preset.groupMask = 0;
        for (const MeshMaterial& material : preset.materials)
            if (material.renderLayer >= 1 && material.renderLayer <= 4)
                preset.groupMask |= 1u << material.renderLayer;
    }
}

// Members are copied one by one, so a new geometry member has to be added here too. The collision
// vertices and the local box are copied as they are, not derived again, so the current keep
// setting has no effect on the copy.
void MeshGeometry::CopyGeometryFrom(const MeshGeometry& other)
{
    if (&other == this)
        return;
    for (int i = 0; i < 6; ++i)
        boxes_[i] = other.boxes_[i];
    geometryFlags_ = other.geometryFlags_;
    declarations_[0] = other.declarations_[0];
    declarations_[1] = other.declarations_[1];
    vertexCount_ = other.vertexCount_;
    vertexStride_ = other.vertexStride_;
    boneCount_ = other.boneCount_;
    vertexDescriptions_[0] = other.vertexDescriptions_[0];
    vertexDescriptions_[1] = other.vertexDescriptions_[1];
    vertexData_ = other.vertexData_;
    secondVertexData_ = other.secondVertexData_;
    indexDescriptions_[0] = other.indexDescriptions_[0];
    indexDescriptions_[1] = other.indexDescriptions_[1];
    indices_ = other.indices_;
    lineIndices_ = other.lineIndices_;
    std::memcpy(keptWords_, other.keptWords_, sizeof(keptWords_));
    presets_ = other.presets_;
    std::memcpy(flagBytes_, other.flagBytes_, sizeof(flagBytes_));
    collisionFormat_ = other.collisionFormat_;
    collisionStride_ = other.collisionStride_;
    collisionVertices_ = other.collisionVertices_;
    localBox_ = other.localBox_;
}

// --- collision vertices --------------------------------------------------------------------------------

void MeshGeometry::ExtractCollisionVertices()
{
    // Emptied first, so each early return below leaves no collision vertices, with format and
    // stride at zero.
    collisionVertices_.Release();
    collisionFormat_ = collisionStride_ = 0;
    const bool keep = gKeepCollisionVerticesSet ? gKeepCollisionVertices : gProjectConfig.UsesCollisionVertices();
    if (!keep || vertexCount_ == 0)
        return;
    const DynArray<VertexElement>& declaration = declarations_[1];
    int position = -1;
    int weights = -1;
    int blendIndices = -1;
    // Stops at the end marker or the end of the array. If a usage occurs twice the later element
    // wins, whereas ComputeLocalBox takes the first position.
    for (int i = 0; i < declaration.Count() && declaration[i].stream < kVertexElementEndStream; ++i) {
        if (declaration[i].usage == VERTEXUSAGE_POSITION)
            position = i;
        else if (declaration[i].usage == VERTEXUSAGE_BLENDWEIGHT)
            weights = i;
        else if (declaration[i].usage == VERTEXUSAGE_BLENDINDICES)
            blendIndices = i;
    }
    if (position < 0)
        return;
    uint32_t positionBytes = 0;
    // Only these two position types can be copied. Packed positions take all four 16-bit lanes, 8
    // bytes, and stay packed; the format tells the reader which kind it has.
    if (declaration[position].type == VERTEXTYPE_FLOAT3) {
        collisionFormat_ = COLLISIONFORMAT_FLOAT;
        positionBytes = 12;
    } else if (declaration[position].type == VERTEXTYPE_SHORT4N) {
        collisionFormat_ = COLLISIONFORMAT_PACKED;
        positionBytes = 8;
    } else {
        collisionFormat_ = 0;
        return;
    }
    collisionStride_ = positionBytes;
    // The weights must come right after the blend indices, both in the element list and four bytes
    // later in the vertex. One 8-byte copy then takes both; with another arrangement the position
    // alone is kept.
    const bool skinned = weights >= 0 && blendIndices >= 0 && weights == blendIndices + 1 &&
                         declaration[weights].offset == declaration[blendIndices].offset + 4;
    if (skinned) {
        collisionFormat_ |= COLLISIONFORMAT_SKINNED;
        collisionStride_ += 8;
    }
    // The copy reads within the vertex stride only.
    const uint32_t positionEnd = declaration[position].offset + positionBytes;
    const uint32_t blendEnd = skinned ? declaration[blendIndices].offset + 8u : 0u;
    // A FLOAT3 at 0 with blend indices at 12 and weights at 16 ends at byte 20, so it needs a
    // vertex stride of at least 20. Its collision stride is 12 + 8 = 20 as well.
    if (positionEnd > vertexStride_ || blendEnd > vertexStride_) {
        collisionFormat_ = collisionStride_ = 0;
        return;
    }
    collisionVertices_.Resize(int(vertexCount_ * collisionStride_));
    // Packs each vertex as its position followed directly by the blend bytes, leaving out whatever
    // else the full vertex holds.
    for (uint32_t v = 0; v < vertexCount_; ++v) {
        const uint8_t* source = vertexData_.Data() + size_t(v) * vertexStride_;
        uint8_t* target = collisionVertices_.Data() + size_t(v) * collisionStride_;
        std::memcpy(target, source + declaration[position].offset, positionBytes);
        if (skinned)
            std::memcpy(target + positionBytes, source + declaration[blendIndices].offset, 8);
    }
}

void MeshGeometry::ComputeLocalBox()
{
    // Every early return below leaves this zero box, including the case of a collision copy, which
    // has no full vertices to measure.
    localBox_ = BoundingBox4::ZERO4;
    const DynArray<VertexElement>& declaration = declarations_[0];
    int position = -1;
    for (int i = 0; i < declaration.Count() && declaration[i].stream < kVertexElementEndStream; ++i)
        if (declaration[i].usage == VERTEXUSAGE_POSITION) {
            position = i;
            break;
        }
    if (position < 0 || vertexCount_ == 0 || vertexData_.Count() < int(vertexCount_ * vertexStride_))
        return;
    const uint8_t type = declaration[position].type;
    const uint32_t offset = declaration[position].offset;
    if ((type != VERTEXTYPE_FLOAT3 && type != VERTEXTYPE_SHORT4N) || offset + ElementBytes(type) > vertexStride_)
        return;
    BoundingBox4 box = BoundingBox4::INVALID;
    for (uint32_t v = 0; v < vertexCount_; ++v) {
        const uint8_t* source = vertexData_.Data() + size_t(v) * vertexStride_ + offset;
        float lanes[3];
        if (type == VERTEXTYPE_FLOAT3) {
            // Copied through memcpy because the byte array does not promise the alignment a float
            // needs.
            std::memcpy(lanes, source, sizeof(lanes));
        } else {
            int16_t packed[3];
            std::memcpy(packed, source, sizeof(packed));
            // The signed range is uneven, so each side has its own divisor: 32767 gives exactly 1
            // and -32768 exactly -1. With an offset of 2 and a scale of 3 these decode to 5 and
            // -1.
            for (int lane = 0; lane < 3; ++lane)
                lanes[lane] = packed[lane] >= 0 ? float(packed[lane]) / 32767.0f : float(packed[lane]) / 32768.0f;
        }
        // Positions reach the shader through the decoding box (identity for floats).
        box.Expand(Vector(boxes_[0].x + lanes[0] * boxes_[1].x, boxes_[0].y + lanes[1] * boxes_[1].y,
                          boxes_[0].z + lanes[2] * boxes_[1].z, 1.0f));
    }
    localBox_ = box;
}

// Derived from the second declaration at each call, not stored. It takes the furthest element end,
// so element order does not matter, and it counts elements of every stream before the end marker.
// An empty declaration gives 0.
uint32_t MeshGeometry::GetSecondStride() const
{
    uint32_t bytes = 0;
    for (const VertexElement& element : declarations_[1]) {
        if (element.stream >= kVertexElementEndStream)
            break;
        bytes = std::max(bytes, uint32_t(element.offset) + ElementBytes(element.type));
    }
    return bytes;
}

// --- presets ------------------------------------------------------------------------------

int MeshGeometry::FindPreset(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < presets_.Count(); ++i)
        if (strcasecmp(presets_[i].name.c_str(), name) == 0)
            return i;
    return -1;
}

int MeshGeometry::FindPresetById(const NameString& name) const
{
    // Without this an empty name could match a preset that has no name, as in data older than
    // version 12.
    if (name.IsEmpty())
        return -1;
    for (int i = 0; i < presets_.Count(); ++i)
        if (presets_[i].name == name)
            return i;
    return -1;
}

uint32_t MeshGeometry::GetPresetMask(uint32_t preset) const
{
    // An index out of range gives an empty mask. The -1 of a failed search becomes a very large
    // unsigned number here and so also gives 0.
    return preset < uint32_t(presets_.Count()) ? presets_[int(preset)].groupMask : 0;
}

// Blend indices in the first declaration are enough. ExtractCollisionVertices is stricter and
// looks at the second declaration, so a mesh can be skinned here while its collision vertices hold
// positions only.
bool MeshGeometry::IsSkinned() const
{
    for (const VertexElement& element : declarations_[0]) {
        if (element.stream == kVertexElementEndStream)
            break;
        if (element.usage == VERTEXUSAGE_BLENDINDICES)
            return true;
    }
    return false;
}
