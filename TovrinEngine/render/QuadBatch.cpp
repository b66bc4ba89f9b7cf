/*
 * Gathers UI quads as vertices in CPU memory and draws them with one indexed call per flush.
 * SetState must come before the quads it applies to: it flushes what was gathered under the old
 * state, then stores the new one. The Add calls append behind quadCount_, and Flush applies the
 * render state, binds layout, program and texture, draws and empties the batch. The batches share
 * one vertex layout, so CreateDeviceData has to run before a flush can draw anything.
 */
#include "render/QuadBatch.h"

#include "render/GLApi.h"
#include "render/RenderProgramInterface.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"

#include "core/base/GameConsole.h"

#include <cstring>

namespace {

QuadBatch gBatches[QuadBatch::kBatchCount];
// Shared by all batches; while it is null, Flush drops the quads it is given.
GLVertexLayout* gLayout = nullptr;

// Position, colour, extra parameters (second texture coordinate set) and UV0.
const VertexElement kQuadVertexElements[5] = {
    {0, 16, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},   {0, 0, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_COLOR, 0},
    {0, 28, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_TEXCOORD, 1},   {0, 44, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_TEXCOORD, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

}  // namespace

QuadBatch& QuadBatch::GetBatch(uint32_t index)
{
    // An index out of range falls back to batch 0, for example 7.
    return gBatches[index < kBatchCount ? index : 0];
}

void QuadBatch::CreateDeviceData(TovrinRenderer& renderer)
{
    // Goes through the release first, so quads still pending in any batch are discarded, not
    // drawn.
    ReleaseDeviceData(renderer);
    gLayout = renderer.GetVertexLayout(kQuadVertexElements, 5);
}

void QuadBatch::ReleaseDeviceData(TovrinRenderer&)
{
    TovrinRenderer::ReleaseBuffer(gLayout);
    for (QuadBatch& batch : gBatches) {
        batch.quadCount_ = 0;
        // This value alone makes the next SetState see a difference, so samplerFlags_ can keep its
        // old value here.
        batch.blendMode_ = kNoBlendMode;
        batch.texture_ = nullptr;
        batch.program_ = nullptr;
    }
}

const GLVertexLayout* QuadBatch::GetVertexLayout()
{
    return gLayout;
}

void QuadBatch::SetState(TovrinRenderer& renderer, uint32_t blendMode, const GLTexture* texture, uint32_t samplerFlags,
                         const RenderProgramInterface* program)
{
    if (blendMode == blendMode_ && texture == texture_ && samplerFlags == samplerFlags_ && program == program_)
        return;
    // Must precede the assignments, since Flush draws with the stored members and the pending
    // quads belong to the old state.
    Flush(renderer);
    blendMode_ = blendMode;
    texture_ = texture;
    samplerFlags_ = samplerFlags;
    program_ = program;
}

void QuadBatch::WriteQuad(const Matrix& matrix, const Vector colors[4], bool flipV, const Vector& extra,
                          const Vector& uvOffset, const Vector& uvSize)
{
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A quad takes 4 * 13 floats, so with 3 quads held the next one starts at float 156.
    float* out = vertices_ + quadCount_ * 4 * kVertexFloats;
    for (int corner = 0; corner < 4; ++corner) {
        const float cx = kCorners[corner][0];
        const float cy = kCorners[corner][1];
        const Vector& c = colors[corner];
        out[0] = c.x;
        out[1] = c.y;
        out[2] = c.z;
        out[3] = c.w;
        // With row 3 at (100, 50), row 0 (20, 0) and row 1 (0, 10), corner (1, 1) lands at (120,
        // 60).
        out[4] = matrix.v[3].x + cx * matrix.v[0].x + cy * matrix.v[1].x;
        out[5] = matrix.v[3].y + cx * matrix.v[0].y + cy * matrix.v[1].y;
        out[6] = matrix.v[3].z + cx * matrix.v[0].z + cy * matrix.v[1].z;
        out[7] = extra.x;
        out[8] = extra.y;
        out[9] = extra.z;
        out[10] = extra.w;
        out[11] = uvOffset.x + cx * uvSize.x;
        // The flip stays inside the quad's own range: with offset 0.25 and size 0.5, the corner at
        // cy 0 gets v 0.75 instead of 0.25.
        out[12] = uvOffset.y + (flipV ? 1.0f - cy : cy) * uvSize.y;
        out += kVertexFloats;
    }
    ++quadCount_;
}

void QuadBatch::AddQuad(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, bool flipV,
                        const Vector& extra, const Vector& uvOffset, const Vector& uvSize)
{
    const Vector colors[4] = {color, color, color, color};
    AddQuadColours(renderer, matrix, colors, flipV, extra, uvOffset, uvSize);
}

void QuadBatch::AddQuadColours(TovrinRenderer& renderer, const Matrix& matrix, const Vector colors[4], bool flipV,
                               const Vector& extra, const Vector& uvOffset, const Vector& uvSize)
{
    WriteQuad(matrix, colors, flipV, extra, uvOffset, uvSize);
    if (quadCount_ == kMaxQuads)
        Flush(renderer);
}

void QuadBatch::AddVertices(TovrinRenderer& renderer, const float* vertices, uint32_t count)
{
    // Vertices beyond a multiple of four are ignored: 10 vertices make 2 quads.
    const uint32_t quads = count / 4;
    if (!vertices || quads == 0)
        return;
    // Tested before the flush below, so a refused call leaves the collected quads untouched.
    if (quads > kMaxQuads) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "QuadBatch: %u quads at once do not fit a batch of %u; dropped", quads,
                             kMaxQuads);
        return;
    }
    if (quadCount_ + quads > kMaxQuads)
        Flush(renderer);
    std::memcpy(vertices_ + quadCount_ * 4 * kVertexFloats, vertices, size_t(quads) * 4 * kVertexStride);
    quadCount_ += quads;
}

void QuadBatch::Flush(TovrinRenderer& renderer)
{
    if (quadCount_ == 0)
        return;
    const GLIndexBuffer* indices = renderer.GetSharedQuadIndexBuffer();
    // The quads are discarded rather than kept for later, because a batch that stayed full would
    // have no room for new ones.
    if (!gLayout || !indices) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "QuadBatch: %u quads dropped: the device data does not exist", quadCount_);
        quadCount_ = 0;
        return;
    }
    renderer.SetBlendMode(blendMode_);
    // The engine treats clockwise faces as front faces (GL's default is the
    // opposite), so GL's front faces are the ones culled unless mirrored.
    renderer.SetCullMode(renderer.IsMirrored() ? CULLMODE_BACK : CULLMODE_FRONT);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    gLayout->BindClientArray(vertices_, kVertexStride);
    renderer.UseProgram(program_);
    // The program may be null; the UI matrices are then skipped, but the draw still goes ahead.
    if (program_)
        program_->SetUIMatrices(renderer);
    renderer.SetTexture(0, texture_, samplerFlags_);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    // Each quad has 4 vertices and 2 triangles, so a full batch passes 256 vertices and 128
    // triangles.
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, quadCount_ * 4, 0, quadCount_ * 2);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gLayout->Unbind();
    quadCount_ = 0;
}
