#pragma once
// A quad and a two-bone strip made in memory for the mesh render tests.

#include "render/mesh/MeshRenderData.h"

#include <cstring>
#include <vector>

namespace meshrendertest {

// Position (float3), normal (float3): 24 bytes.
struct PlainVertex {
    float position[3];
    float normal[3];
};

// Position (float3), blend indices (ubyte4), blend weights (ubyte4n), normal: 32 bytes.
struct SkinnedVertex {
    float position[3];
    uint8_t bones[4];
    uint8_t weights[4];
    float normal[3];
};

inline std::vector<VertexElement> PlainDeclaration()
{
    return {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
            {0, 12, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_NORMAL, 0},
            {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0}};
}

inline std::vector<VertexElement> SkinnedDeclaration()
{
    return {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
            {0, 12, VERTEXTYPE_UBYTE4, 0, VERTEXUSAGE_BLENDINDICES, 0},
            {0, 16, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_BLENDWEIGHT, 0},
            {0, 20, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_NORMAL, 0},
            {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0}};
}

inline MeshMaterial SolidMaterial(uint32_t firstTriangle, uint32_t triangleCount, const char* options = "")
{
    MeshMaterial material;
    material.family = "MeshSolid";
    material.options = options;
    material.firstTriangle = firstTriangle;
    material.triangleCount = triangleCount;
    return material;
}

// The square (-1, -1, 0) to (1, 1, 0), its front (clockwise) towards -z.
inline void BuildQuad(MeshRenderData& data)
{
    const PlainVertex vertices[4] = {
        {{-1, 1, 0}, {0, 0, -1}}, {{1, 1, 0}, {0, 0, -1}}, {{1, -1, 0}, {0, 0, -1}}, {{-1, -1, 0}, {0, 0, -1}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const std::vector<VertexElement> declaration = PlainDeclaration();
    data.SetGeometry(declaration.data(), uint32_t(declaration.size()), 4, sizeof(PlainVertex), vertices, indices, 6);
    data.BuildLineIndices();
    MeshPreset& preset = data.Presets().AddDefault();
    preset.name = "Default";
    preset.materials.Add(SolidMaterial(0, 2));
}

}  // namespace meshrendertest
