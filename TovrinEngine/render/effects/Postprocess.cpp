#include "render/effects/Postprocess.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

#include "core/config/OutlineParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Postprocess gPostprocess;

namespace {

const VertexElement kGridElements[2] = {
    {0, 0, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_POSITION, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

// An outline colour as the composition adds it: RGB / 255 x multiplier,
// A / 255, all of it times its own alpha.
Vector PremultipliedColor(const HDRColor& color)
{
    const Vector v = color.ToVector();
    return v * v.w;
}

} // namespace

void Postprocess::CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData();
    float points[kGridVertices * 2];
    float* out = points;
    for (int row = 0; row <= kGridRows; ++row) {
        for (int column = 0; column <= kGridColumns; ++column) {
            *out++ = float(column) / float(kGridColumns) * 2.0f - 1.0f;
            *out++ = float(row) / float(kGridRows) * 2.0f - 1.0f;
        }
    }
    gridVertices_ = renderer.CreateVertexBuffer(uint32_t(sizeof(points)), 0, points);
    gridLayout_ = renderer.GetVertexLayout(kGridElements, 2);
}

void Postprocess::ReleaseDeviceData()
{
    TovrinRenderer::ReleaseBuffer(gridVertices_);
    TovrinRenderer::ReleaseBuffer(gridLayout_);
}

// --- the outline grid ------------------------------------------------------------------------------

void Postprocess::ClearOutlineCells()
{
    anyCell_ = 0;
    std::memset(cells_, 0, sizeof(cells_));
    markedCells_ = 0;
    indexCount_ = 0;
}

void Postprocess::MarkOutlineCells(const TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& world,
                                   uint32_t kinds)
{
    if (kinds == 0)
        return;
    const Matrix viewProjection = Matrix::Product(renderer.GetViewMatrix(), renderer.GetProjectionMatrix());
    const Matrix toClip = Matrix::Product(world, viewProjection);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    bool behind = false;
    for (int corner = 0; corner < 8; ++corner) {
        Vector p((corner & 1) ? box.Max.x : box.Min.x, (corner & 2) ? box.Max.y : box.Min.y,
                 (corner & 4) ? box.Max.z : box.Min.z, 1.0f);
        p.Transform(toClip);
        if (!(p.w > 1e-6f)) {
            behind = true;
            break;
        }
        const float x = p.x / p.w;
        const float y = p.y / p.w;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    int firstColumn = 0, lastColumn = kGridColumns, firstRow = 0, lastRow = kGridRows;
    if (!behind) {
        // [-1, 1] onto the grid: the minimum floored, the maximum ceiled.
        auto cell = [](float v, int count, bool up) {
            const float at = (v * 0.5f + 0.5f) * float(count);
            const float rounded = up ? std::ceil(at) : std::floor(at);
            return int(std::clamp(rounded, 0.0f, float(count)));
        };
        firstColumn = cell(minX, kGridColumns, false);
        lastColumn = cell(maxX, kGridColumns, true);
        firstRow = cell(minY, kGridRows, false);
        lastRow = cell(maxY, kGridRows, true);
    }
    const uint8_t bits = uint8_t(kinds);
    for (int row = firstRow; row < lastRow; ++row)
        for (int column = firstColumn; column < lastColumn; ++column)
            cells_[row * kGridColumns + column] |= bits;
    if (firstRow < lastRow && firstColumn < lastColumn)
        anyCell_ |= bits;
}

void Postprocess::BuildOutlineIndices()
{
    markedCells_ = 0;
    indexCount_ = 0;
    if (!anyCell_)
        return;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            if (!cells_[row * kGridColumns + column])
                continue;
            const uint16_t c = uint16_t(row * (kGridColumns + 1) + column);
            const uint16_t stride = kGridColumns + 1;
            const uint16_t cell[6] = {c, uint16_t(c + 1), uint16_t(c + stride), uint16_t(c + 1),
                                      uint16_t(c + stride + 1), uint16_t(c + stride)};
            std::memcpy(indices_ + indexCount_, cell, sizeof(cell));
            indexCount_ += 6;
            ++markedCells_;
        }
    }
}

// --- drawing ------------------------------------------------------------------------------------------

void Postprocess::Render(TovrinRenderer& renderer, uint32_t flags)
{
    // Without a scene colour texture the scene is on the screen already: the
    // outlines go over it.
    if (flags & 1)
        ComposeOutlines(renderer);
}

void Postprocess::ComposeOutlines(TovrinRenderer& renderer)
{
    const RenderTarget& outlines = renderer.GetOutlineTarget();
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_OUTLINE_COMPOSITION);
    if (!anyCell_ || indexCount_ == 0 || !outlines.IsValid() || !program || program->GetProgramName() == 0 ||
        !gridVertices_ || !gridLayout_)
        return;
    const float width = float(renderer.GetRenderWidth());
    const float height = float(renderer.GetRenderHeight());
    renderer.SetBlendMode(BLENDMODE_ADD);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.SetTexture(3, outlines.color, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
    renderer.UseProgram(program);
    const Vector vertexParams[2] = {Vector(0.5f, 0.5f, 0.5f, 0.5f),
                                    Vector(0.5f / width, 0.5f / height, -0.5f / width, -0.5f / height)};
    program->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, vertexParams, 2);
    OutlineParams params;
    std::memcpy(&params, renderer.GetOutlineParams(), sizeof(params));
    const Vector pixelParams[3] = {PremultipliedColor(params.colorHostile), PremultipliedColor(params.colorFriendly),
                                   PremultipliedColor(params.colorNeutral)};
    program->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelParams, 3);
    gridLayout_->BindBuffers(gridVertices_, 8, 0, nullptr, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    renderer.DrawIndexedPrimitivesClient(GL_TRIANGLES, indices_, indexCount_ / 3);
    gridLayout_->Unbind();
    renderer.SetTexture(3, nullptr, 0);
}
