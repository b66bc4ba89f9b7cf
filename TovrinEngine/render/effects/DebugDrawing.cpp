#include "render/effects/DebugDrawing.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

namespace {

GLVertexLayout* gLayout = nullptr;

const VertexElement kPositionElements[2] = {
    {0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

// The colour program with the transform (world x view-projection) and the
// colour; null when it or the shape is missing.
const LinkedShaderProgram* Prepare(TovrinRenderer& renderer, const SharedShape& shape, const Matrix& world,
                                   const Vector& color)
{
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_COLOR);
    if (!program || program->GetProgramName() == 0 || !gLayout || !shape.vertices)
        return nullptr;
    renderer.UseProgram(program);
    program->SetTransform(renderer, world, 1);
    program->SetColor(color);
    gLayout->BindBuffers(shape.vertices, 12, 0, nullptr, 0);
    return program;
}

void Draw(TovrinRenderer& renderer, const GLIndexBuffer* indices, GLenum type, uint32_t count)
{
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    renderer.DrawIndexedPrimitives(type, 0, 0, 0, 0, count);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gLayout->Unbind();
}

Matrix BoxWorld(const BoundingBox4& box, const Matrix& matrix)
{
    Matrix unitToBox;
    unitToBox.LoadZeroOneToBox(box.Min, box.Max);
    return Matrix::Product(unitToBox, matrix);
}

} // namespace

namespace DebugDrawing {

void CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData();
    gLayout = renderer.GetVertexLayout(kPositionElements, 2);
}

void ReleaseDeviceData()
{
    TovrinRenderer::ReleaseBuffer(gLayout);
}

void DrawBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color)
{
    const SharedShape& cube = renderer.GetSharedCube();
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    if (Prepare(renderer, cube, BoxWorld(box, matrix), color))
        Draw(renderer, cube.lines, GL_LINES, cube.lineCount);
}

void DrawSolidBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color,
                  uint8_t mirrored, uint8_t depthTest)
{
    const SharedShape& cube = renderer.GetSharedCube();
    renderer.SetBlendMode(color.w < 0.999999f ? BLENDMODE_ALPHA : BLENDMODE_NONE);
    renderer.SetDepthState(depthTest ? DEPTHFUNC_LESS_EQUAL : DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    renderer.SetCullMode((mirrored != 0) == renderer.IsMirrored() ? CULLMODE_FRONT : CULLMODE_BACK);
    if (Prepare(renderer, cube, BoxWorld(box, matrix), color))
        Draw(renderer, cube.triangles, GL_TRIANGLES, cube.triangleCount);
}

void DrawSphere(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color)
{
    const SharedShape& sphere = renderer.GetSharedSphere();
    if (Prepare(renderer, sphere, matrix, color))
        Draw(renderer, sphere.lines, GL_LINES, sphere.lineCount);
}

} // namespace DebugDrawing
