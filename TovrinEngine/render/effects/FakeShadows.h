#pragma once
// Fake shadows: instead of shadow maps, every frame the renderer paints a
// quarter-resolution shadow texture (the fake-shadow target) that the ground's
// mesh shaders sample at their own screen position (the MeshSolid option
// FAKE_SHADOW_RECEIVER). The texture starts white, receives the scene's cloud
// map, then one dark blob quad under each shadow-casting mesh and, for meshes
// with a shadow bone, a second quad where the sun ray through a point of the
// mesh meets the ground.
//
// The quads gather in gFakeShadowBatch: two lists of at most 128 quads (the
// first drawn into every colour channel, the second into red only; the
// description chooses). The scene pass lets each object of its deferred list
// add its shadows, then runs FakeShadowPass::Render, which draws them all
// with two draw calls and empties the lists.
//
// Render thread only.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class GLVertexLayout;
class TovrinRenderer;

// How a mesh casts its shadow, in the mesh's own space. Rectangles are
// (first u, first v, second u, second v) of the shadow texture, an atlas of
// 4 x 4 blobs (by default its first cell); sizes and pivots are (x, z) on
// the ground plane of the model.
struct FakeShadowDescription {
    float blobRectangle[4] = {0.0f, 0.0f, 0.25f, 0.25f};
    float projectedRectangle[4] = {0.0f, 0.0f, 0.25f, 0.25f};
    float projectedSize[2] = {1.0f, 1.0f};
    float projectedPivot[2] = {0.5f, 0.5f};
    float blobSize[2] = {1.0f, 1.0f};
    float blobPivot[2] = {0.5f, 0.5f};
    Vector sourcePoint = Vector(0, 0, 0, 1);  // y: its height above the model's ground plane
    float maxDistance = 0.0f;
    int32_t shadowBone = -1;  // -1: no projected quad
    uint8_t list = 0;         // 0: the first list, otherwise the second

    // A blob of the box's footprint, grown by the margin, centred under it.
    static FakeShadowDescription ForFootprint(float sizeX, float sizeZ, float centreX, float centreZ,
                                              float margin = 1.3f);
    // The blob of a configured kind: the footprint's blob sampling the
    // rectangle (u0, v0, u1, v1) of the shadow texture, its size scaled by
    // (x, y) of scaleAndOffset and moved by its (z, w) along the model's x
    // and z.
    static FakeShadowDescription ForConfiguredFootprint(const FakeShadowDescription& footprint, const Vector& rectangle,
                                                        const Vector& scaleAndOffset);
};

class FakeShadowBatch {
public:
    static constexpr uint32_t kCapacity = 128;    // quads per list
    static constexpr uint32_t kVertexFloats = 5;  // x, y, z, u, v
    static constexpr uint32_t kVertexStride = 4 * kVertexFloats;

    // The vertex layout (position, UV0) from the renderer's layout cache.
    void CreateDeviceData(TovrinRenderer& renderer);
    void ReleaseDeviceData();
    const GLVertexLayout* GetLayout() const { return layout_; }

    // One shadow-casting mesh: modelMatrix places the model in the world,
    // directionMatrix takes world directions into the model's space. The
    // blob needs one free place in its list, the projected quad (shadow bone
    // in range, bones given) a second; quads beyond the capacity are dropped.
    void AddShadow(const Matrix& modelMatrix, const Matrix& directionMatrix, const Matrix3x4* bones, uint32_t boneCount,
                   const FakeShadowDescription& description);
    // As AddShadow with the sun direction given instead of the scene's.
    void AddShadowWithSun(const Matrix& modelMatrix, const Matrix& directionMatrix, const Matrix3x4* bones,
                          uint32_t boneCount, const FakeShadowDescription& description, const Vector& sunDirection);

    uint32_t GetCount(int list) const { return counts_[list & 1]; }
    const float* GetVertices(int list) const { return vertices_[list & 1]; }
    void Clear() { counts_[0] = counts_[1] = 0; }

    // Where the sun ray through the source point S meets the ground, at most
    // maxDistance from the point under S, in model space (x, z). False when
    // the ray never meets it (sun parallel to the ground) or S is on it.
    static bool ProjectSource(const Vector& source, const Vector& sunInModel, float maxDistance, float& x, float& z);

private:
    void AppendQuad(int list, const Matrix& placement, const float size[2], const float pivot[2],
                    const float rectangle[4]);

    uint32_t counts_[2] = {};
    float vertices_[2][kCapacity * 4 * kVertexFloats] = {};
    GLVertexLayout* layout_ = nullptr;
};

extern FakeShadowBatch gFakeShadowBatch;

class FakeShadowPass {
public:
    // Steps after the collection: the fake-shadow target cleared white, the
    // cloud map's nine tiles (when the scene has a cloud map and its set a
    // cloud texture), both lists of quads (multiply blending, or minimum
    // with minimumBlend), the lists emptied and the viewport restored.
    static void Render(TovrinRenderer& renderer, bool minimumBlend = false);
};
