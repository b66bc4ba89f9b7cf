#pragma once
// Vertex layouts described the engine's way: an array of 8-byte vertex
// elements in the Direct3D 9 vertex-element layout, ended by an element with
// stream 255. The cache turns each distinct description into one shared
// GLVertexLayout, so meshes with the same vertex format share one layout.
//
//   offset  width  field
//   0       u16    stream (255 ends the array)
//   2       u16    byte offset in the vertex
//   4       u8     type (Direct3D 9 declaration type numbering)
//   5       u8     method (not used)
//   6       u8     usage (Direct3D 9 usage numbering)
//   7       u8     usage index
//
// Render thread only. Entries are kept sorted by (element count, element
// bytes) and found by binary search; two descriptions with the same elements
// in a different order are different entries.

#include "render/GLResource.h"

#include "core/containers/DynArray.h"

#include <cstdint>

struct VertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(VertexElement) == 8, "vertex elements are 8 bytes");

enum VertexElementType : uint8_t {
    VERTEXTYPE_FLOAT1 = 0,
    VERTEXTYPE_FLOAT2 = 1,
    VERTEXTYPE_FLOAT3 = 2,
    VERTEXTYPE_FLOAT4 = 3,
    VERTEXTYPE_D3DCOLOR = 4,
    VERTEXTYPE_UBYTE4 = 5,
    VERTEXTYPE_SHORT2 = 6,
    VERTEXTYPE_SHORT4 = 7,
    VERTEXTYPE_UBYTE4N = 8,
    VERTEXTYPE_SHORT2N = 9,
    VERTEXTYPE_SHORT4N = 10,
    VERTEXTYPE_USHORT2N = 11,
    VERTEXTYPE_USHORT4N = 12,
    VERTEXTYPE_UNUSED = 17,
};

enum VertexElementUsage : uint8_t {
    VERTEXUSAGE_POSITION = 0,
    VERTEXUSAGE_BLENDWEIGHT = 1,
    VERTEXUSAGE_BLENDINDICES = 2,
    VERTEXUSAGE_NORMAL = 3,
    VERTEXUSAGE_PSIZE = 4,
    VERTEXUSAGE_TEXCOORD = 5,
    VERTEXUSAGE_TANGENT = 6,
    VERTEXUSAGE_BINORMAL = 7,
    VERTEXUSAGE_TESSFACTOR = 8,
    VERTEXUSAGE_POSITIONT = 9,
    VERTEXUSAGE_COLOR = 10,
};

constexpr uint16_t kVertexElementEndStream = 255;

// The GL attribute indices the shaders bind their inputs to (Position,
// BlendWeight, BlendIndices, Normal, Color, UV0, UV1, UV2, Tangent, Binormal).
enum VertexAttributeIndex : uint32_t {
    VERTEXATTRIBUTE_POSITION = 0,
    VERTEXATTRIBUTE_BLENDWEIGHT = 1,
    VERTEXATTRIBUTE_BLENDINDICES = 2,
    VERTEXATTRIBUTE_NORMAL = 3,
    VERTEXATTRIBUTE_COLOR = 4,
    VERTEXATTRIBUTE_UV0 = 5,
    VERTEXATTRIBUTE_UV1 = 6,
    VERTEXATTRIBUTE_UV2 = 7,
    VERTEXATTRIBUTE_TANGENT = 8,
    VERTEXATTRIBUTE_BINORMAL = 9,
};

// A vertex element as a GL attribute. False for elements that have no GL
// attribute (the end marker, unsupported types, dropped usages).
struct VertexAttributeFormat {
    GLuint index;
    GLint components;
    GLenum type;
    GLboolean normalised;
};
bool ConvertVertexElement(const VertexElement& element, VertexAttributeFormat& out);

class VertexLayoutCache {
public:
    VertexLayoutCache() = default;
    ~VertexLayoutCache();
    VertexLayoutCache(const VertexLayoutCache&) = delete;
    VertexLayoutCache& operator=(const VertexLayoutCache&) = delete;

    // The layout of count elements, with one reference added for the caller.
    // Null (logged) for a null array or a count of 0.
    GLVertexLayout* GetVertexLayout(const VertexElement* elements, uint32_t count);
    // Drops every entry and the cache's references (device data release).
    void Clear();
    int GetEntryCount() const { return entries_.Count(); }

private:
    struct Entry {
        uint32_t count;
        VertexElement* elements;
        GLVertexLayout* layout;
    };

    // Index of the entry, or where it would be inserted (found false).
    int Find(const VertexElement* elements, uint32_t count, bool& found) const;

    DynArray<Entry> entries_;
};
