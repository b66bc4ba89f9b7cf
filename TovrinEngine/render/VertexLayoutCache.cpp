/*
 * Turns vertex element arrays into shared, reference-counted GL layouts. GetVertexLayout searches
 * the sorted entries with Find; on a hit it returns the stored layout, and on a miss it copies the
 * elements as the key, builds a layout from those that ConvertVertexElement accepts, and inserts
 * it where Find stopped. The key covers each element's raw bytes, including those that conversion
 * ignores.
 */
#include "render/VertexLayoutCache.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <cstring>

bool ConvertVertexElement(const VertexElement& element, VertexAttributeFormat& out)
{
    if (element.stream == kVertexElementEndStream)
        return false;
    switch (element.usage) {
    case VERTEXUSAGE_POSITION: out.index = VERTEXATTRIBUTE_POSITION; break;
    case VERTEXUSAGE_BLENDWEIGHT: out.index = VERTEXATTRIBUTE_BLENDWEIGHT; break;
    case VERTEXUSAGE_BLENDINDICES: out.index = VERTEXATTRIBUTE_BLENDINDICES; break;
    case VERTEXUSAGE_NORMAL: out.index = VERTEXATTRIBUTE_NORMAL; break;
    case VERTEXUSAGE_COLOR: out.index = VERTEXATTRIBUTE_COLOR; break;
    case VERTEXUSAGE_TEXCOORD:
        // Only three UV slots exist: index 2 gives 5 + 2 = 7, while 3 would give 8, the tangent's
        // slot.
        if (element.usageIndex > 2)
            return false;
        out.index = VERTEXATTRIBUTE_UV0 + element.usageIndex;
        break;
    case VERTEXUSAGE_TANGENT: out.index = VERTEXATTRIBUTE_TANGENT; break;
    case VERTEXUSAGE_BINORMAL: out.index = VERTEXATTRIBUTE_BINORMAL; break;
    default: return false;  // PSIZE, TESSFACTOR, POSITIONT and anything above COLOR
    }
    // The index is already written here, so a false return from the type switch leaves out partly
    // filled; use it only after true.
    out.normalised = GL_FALSE;
    switch (element.type) {
    case VERTEXTYPE_FLOAT1:
    case VERTEXTYPE_FLOAT2:
    case VERTEXTYPE_FLOAT3:
    case VERTEXTYPE_FLOAT4:
        out.type = GL_FLOAT;
        // The float types are numbered in sequence: FLOAT3 is 2, so 2 - 0 + 1 gives 3 components.
        out.components = element.type - VERTEXTYPE_FLOAT1 + 1;
        break;
    case VERTEXTYPE_D3DCOLOR:
        out.type = GL_UNSIGNED_BYTE;
        out.components = 4;
        // Normalised bytes reach the shader scaled, 255 as 1.0; UBYTE4 below keeps 255 as 255.0.
        out.normalised = GL_TRUE;
        break;
    case VERTEXTYPE_UBYTE4:
        out.type = GL_UNSIGNED_BYTE;
        out.components = 4;
        break;
    case VERTEXTYPE_SHORT2:
        out.type = GL_SHORT;
        out.components = 2;
        break;
    case VERTEXTYPE_SHORT4:
        out.type = GL_SHORT;
        out.components = 4;
        break;
    case VERTEXTYPE_UBYTE4N:
        out.type = GL_UNSIGNED_BYTE;
        out.components = 4;
        out.normalised = GL_TRUE;
        break;
    case VERTEXTYPE_SHORT2N:
        out.type = GL_SHORT;
        out.components = 2;
        out.normalised = GL_TRUE;
        break;
    case VERTEXTYPE_SHORT4N:
        out.type = GL_SHORT;
        out.components = 4;
        out.normalised = GL_TRUE;
        break;
    case VERTEXTYPE_USHORT2N:
        out.type = GL_UNSIGNED_SHORT;
        out.components = 2;
        out.normalised = GL_TRUE;
        break;
    case VERTEXTYPE_USHORT4N:
        out.type = GL_UNSIGNED_SHORT;
        out.components = 4;
        out.normalised = GL_TRUE;
        break;
    default: return false;  // types 13 to 17 have no GL form
    }
    // Normals and tangents are stored signed even when declared unsigned.
    if ((element.usage == VERTEXUSAGE_NORMAL || element.usage == VERTEXUSAGE_TANGENT) && out.type == GL_UNSIGNED_BYTE)
        out.type = GL_BYTE;
    return true;
}

VertexLayoutCache::~VertexLayoutCache()
{
    Clear();
}

void VertexLayoutCache::Clear()
{
    for (Entry& entry : entries_) {
        MemoryFree(entry.elements);
        entry.layout->Release();
    }
    // Emptying the array lets the destructor call Clear again without freeing the same entries
    // twice.
    entries_.Clear();
}

int VertexLayoutCache::Find(const VertexElement* elements, uint32_t count, bool& found) const
{
    int low = 0;
    int high = entries_.Count();
    found = false;
    while (low < high) {
        const int middle = (low + high) / 2;
        const Entry& entry = entries_[middle];
        int order = 0;
        // Comparing counts first means memcmp only sees arrays of equal length and reads past
        // neither. Its byte order need not be numeric, only consistent.
        if (entry.count != count)
            order = entry.count < count ? -1 : 1;
        else
            order = std::memcmp(entry.elements, elements, size_t(count) * sizeof(VertexElement));
        if (order == 0) {
            found = true;
            return middle;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // The first entry not below the key. With counts 2, 4, 7 and a key of count 5, middle 1 moves
    // low to 2, middle 2 moves high to 2, and 2 is returned, between 4 and 7.
    return low;
}

GLVertexLayout* VertexLayoutCache::GetVertexLayout(const VertexElement* elements, uint32_t count)
{
    if (!elements || count == 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: GetVertexLayout without elements");
        return nullptr;
    }
    bool found = false;
    const int position = Find(elements, count, found);
    if (found) {
        entries_[position].layout->AddRef();
        return entries_[position].layout;
    }
    Entry entry;
    entry.count = count;
    // The entry owns this copy until Clear, so the caller may change or free its own array.
    entry.elements = static_cast<VertexElement*>(MemoryAllocateArray(count, sizeof(VertexElement)));
    std::memcpy(entry.elements, elements, size_t(count) * sizeof(VertexElement));
    entry.layout = new GLVertexLayout();
    for (uint32_t i = 0; i < count; ++i) {
        VertexAttributeFormat format;
        // Rejected elements are skipped without ending the loop, an end marker included, yet they
        // stay part of the key.
        if (ConvertVertexElement(elements[i], format))
            entry.layout->AddElement(format.index, format.components, format.type, format.normalised,
                                     elements[i].offset, elements[i].stream);
    }
    // Inserting at Find's position keeps the order that the next binary search relies on.
    entries_.Insert(position, entry);
    // This reference is the caller's; the cache holds its own until Clear.
    entry.layout->AddRef();
    return entry.layout;
}
