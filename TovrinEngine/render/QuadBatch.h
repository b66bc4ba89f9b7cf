#pragma once
// Collects textured screen quads of the UI and draws up to 64 of them with one
// draw call. A change of blend mode, texture, sampler flags or program
// flushes what was collected; the 64th quad flushes at once.
//
// Vertex (52 bytes): colour RGBA at 0, position xyz at 16, a vector of extra
// shader parameters at 28, texture coordinates u, v at 44 and 48.
//
// Render thread state. Four batches exist (GetBatch 0-3), one per UI layer
// that draws interleaved with the others.

#include "render/GLResource.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class RenderProgramInterface;
class TovrinRenderer;

class QuadBatch {
public:
    static constexpr uint32_t kMaxQuads = 64;
    static constexpr uint32_t kVertexFloats = 13;
    static constexpr uint32_t kVertexStride = kVertexFloats * 4;
    static constexpr uint32_t kBatchCount = 4;
    // A blend mode no table entry has: the first SetState always stores.
    static constexpr uint32_t kNoBlendMode = 10;

    static QuadBatch& GetBatch(uint32_t index);

    // The five-element vertex layout shared by the batches (device data).
    static void CreateDeviceData(TovrinRenderer& renderer);
    static void ReleaseDeviceData(TovrinRenderer& renderer);
    static const GLVertexLayout* GetVertexLayout();

    // Flushes first when any of the four differs from the current state.
    void SetState(TovrinRenderer& renderer, uint32_t blendMode, const GLTexture* texture, uint32_t samplerFlags,
                  const RenderProgramInterface* program);
    // One quad: the unit square's corners (0,0), (1,0), (1,1), (0,1) through the
    // matrix (row 0 the x axis, row 1 the y axis, row 3 the corner (0, 0)),
    // texture coordinates from uvOffset to uvOffset + uvSize (x, y), v mirrored
    // with flipV.
    void AddQuad(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, bool flipV, const Vector& extra,
                 const Vector& uvOffset, const Vector& uvSize);
    // The same with one colour per corner, in corner order.
    void AddQuadColours(TovrinRenderer& renderer, const Matrix& matrix, const Vector colors[4], bool flipV,
                        const Vector& extra, const Vector& uvOffset, const Vector& uvSize);
    // count raw vertices of 13 floats (count / 4 quads); flushes first when
    // they would not fit. More than one batch holds is refused (logged).
    void AddVertices(TovrinRenderer& renderer, const float* vertices, uint32_t count);
    void Flush(TovrinRenderer& renderer);

    uint32_t GetQuadCount() const { return quadCount_; }
    const float* GetVertices() const { return vertices_; }

private:
    void WriteQuad(const Matrix& matrix, const Vector colors[4], bool flipV, const Vector& extra,
                   const Vector& uvOffset, const Vector& uvSize);

    float vertices_[kMaxQuads * 4 * kVertexFloats] = {};
    uint32_t quadCount_ = 0;
    const RenderProgramInterface* program_ = nullptr;
    const GLTexture* texture_ = nullptr;
    uint32_t samplerFlags_ = 0;
    uint32_t blendMode_ = kNoBlendMode;
};
