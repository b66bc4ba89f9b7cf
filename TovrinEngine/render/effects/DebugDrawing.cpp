#include "render/effects/DebugDrawing.h"

#include "render/effects/DebugShapes.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kPositionStride = 12;
constexpr uint32_t kAxesStride = 16;
constexpr uint32_t kLinesPerArrow = 3;
constexpr float kMaxSpotWidth = 179.0f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

GLVertexLayout* gLayout = nullptr;

// The gizmo shapes' buffers (device data).
struct GizmoShapes {
    SharedShape cone, circles, spot, cylinder, flag, axes, ramp, gradient;
};
GizmoShapes gGizmos;

SharedShape MakeShape(TovrinRenderer& renderer, const SharedShapeData& data)
{
    SharedShape shape;
    shape.vertices =
        renderer.CreateVertexBuffer(uint32_t(data.vertices.size() * sizeof(float)), 0, data.vertices.data());
    if (!data.lines.empty())
        shape.lines = renderer.CreateIndexBuffer(uint32_t(data.lines.size() * sizeof(uint16_t)), 0, data.lines.data());
    if (!data.triangles.empty())
        shape.triangles =
            renderer.CreateIndexBuffer(uint32_t(data.triangles.size() * sizeof(uint16_t)), 0, data.triangles.data());
    shape.lineCount = uint32_t(data.lines.size() / 2);
    shape.triangleCount = uint32_t(data.triangles.size() / 3);
    return shape;
}

void ReleaseShape(SharedShape& shape)
{
    TovrinRenderer::ReleaseBuffer(shape.vertices);
    TovrinRenderer::ReleaseBuffer(shape.lines);
    TovrinRenderer::ReleaseBuffer(shape.triangles);
    shape = SharedShape();
}

const VertexElement kPositionElements[2] = {
    {0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

// The colour program with the transform (world x view-projection) and the
// colour; null when it or the shape is missing.
const LinkedShaderProgram* Prepare(TovrinRenderer& renderer, const SharedShape& shape, const Matrix& world,
                                   const Vector& color, uint32_t stride = kPositionStride)
{
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_COLOR);
    if (!program || program->GetProgramName() == 0 || !gLayout || !shape.vertices)
        return nullptr;
    renderer.UseProgram(program);
    program->SetTransform(renderer, world, 1);
    program->SetColor(color);
    gLayout->BindBuffers(shape.vertices, stride, 0, nullptr, 0);
    return program;
}

void Draw(TovrinRenderer& renderer, const GLIndexBuffer* indices, GLenum type, uint32_t startIndex, uint32_t count)
{
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    renderer.DrawIndexedPrimitives(type, 0, 0, 0, startIndex, count);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gLayout->Unbind();
}

Matrix BoxWorld(const BoundingBox4& box, const Matrix& matrix)
{
    Matrix unitToBox;
    unitToBox.LoadZeroOneToBox(box.Min, box.Max);
    return Matrix::Product(unitToBox, matrix);
}

// The shape scaled along its axes, then placed by the matrix.
Matrix Scaled(float x, float y, float z, const Matrix& matrix)
{
    Matrix scale;
    scale.LoadScale3(Vector(x, y, z, 1.0f));
    return Matrix::Product(scale, matrix);
}

// A gizmo's lines as the wire box draws its edges.
void DrawWire(TovrinRenderer& renderer, const SharedShape& shape, const Matrix& world, const Vector& color)
{
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    if (Prepare(renderer, shape, world, color))
        Draw(renderer, shape.lines, GL_LINES, 0, shape.lineCount);
}

}  // namespace

namespace DebugDrawing {

void CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData();
    gLayout = renderer.GetVertexLayout(kPositionElements, 2);
    gGizmos.cone = MakeShape(renderer, BuildCone());
    gGizmos.circles = MakeShape(renderer, BuildThreeCircles());
    gGizmos.spot = MakeShape(renderer, BuildSpotGizmo());
    gGizmos.cylinder = MakeShape(renderer, BuildCylinder());
    gGizmos.flag = MakeShape(renderer, BuildFlagMarker());
    gGizmos.axes = MakeShape(renderer, BuildAxesGizmo());
    gGizmos.ramp = MakeShape(renderer, BuildRamp());
    gGizmos.gradient = MakeShape(renderer, BuildGradient());
}

void ReleaseDeviceData()
{
    TovrinRenderer::ReleaseBuffer(gLayout);
    for (SharedShape* shape : {&gGizmos.cone, &gGizmos.circles, &gGizmos.spot, &gGizmos.cylinder, &gGizmos.flag,
                               &gGizmos.axes, &gGizmos.ramp, &gGizmos.gradient})
        ReleaseShape(*shape);
}

void DrawBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color)
{
    DrawWire(renderer, renderer.GetSharedCube(), BoxWorld(box, matrix), color);
}

void DrawSolidBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color,
                  uint8_t mirrored, uint8_t depthTest)
{
    const SharedShape& cube = renderer.GetSharedCube();
    renderer.SetBlendMode(color.w < 0.999999f ? BLENDMODE_ALPHA : BLENDMODE_NONE);
    renderer.SetDepthState(depthTest ? DEPTHFUNC_LESS_EQUAL : DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    renderer.SetCullMode((mirrored != 0) == renderer.IsMirrored() ? CULLMODE_FRONT : CULLMODE_BACK);
    if (Prepare(renderer, cube, BoxWorld(box, matrix), color))
        Draw(renderer, cube.triangles, GL_TRIANGLES, 0, cube.triangleCount);
}

void DrawSphere(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color)
{
    const SharedShape& sphere = renderer.GetSharedSphere();
    if (Prepare(renderer, sphere, matrix, color))
        Draw(renderer, sphere.lines, GL_LINES, 0, sphere.lineCount);
}

// --- the gizmos ----------------------------------------------------------------------------------------------

void DrawPointLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, float minFalloff,
                    float maxFalloff)
{
    DrawWire(renderer, gGizmos.circles, Scaled(maxFalloff, maxFalloff, maxFalloff, matrix), color);
    if (minFalloff > 0.0f) {
        const Vector half(color.x * 0.5f, color.y * 0.5f, color.z * 0.5f, color.w);
        DrawWire(renderer, gGizmos.circles, Scaled(minFalloff, minFalloff, minFalloff, matrix), half);
    }
}

void DrawSpotLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, float, float maxFalloff,
                   float spotWidth)
{
    const float width = std::clamp(spotWidth, 0.0f, kMaxSpotWidth);
    const float radius = maxFalloff * std::tan(width * 0.5f * kDegrees);
    DrawWire(renderer, gGizmos.spot, Scaled(radius, radius, maxFalloff, matrix), color);
}

void DrawTubeLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, float, float maxFalloff,
                   float halfLength)
{
    DrawWire(renderer, gGizmos.cylinder, Scaled(maxFalloff, maxFalloff, halfLength, matrix), color);
}

void DrawDirectionalLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color)
{
    renderer.SetBlendMode(color.w < 0.999999f ? BLENDMODE_ALPHA : BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    if (Prepare(renderer, gGizmos.cone, matrix, color))
        Draw(renderer, gGizmos.cone.triangles, GL_TRIANGLES, 0, gGizmos.cone.triangleCount);
}

void DrawMarker(TovrinRenderer& renderer, const Matrix& matrix, uint8_t onTop)
{
    // The arrows' order in the shape: X, Z, Y.
    static const Vector kArrowColors[3] = {Vector(1, 0, 0, 1), Vector(0, 0, 1, 1), Vector(0, 1, 0, 1)};
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(onTop ? DEPTHFUNC_ALWAYS : DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    for (uint32_t arrow = 0; arrow < 3; ++arrow)
        if (Prepare(renderer, gGizmos.axes, matrix, kArrowColors[arrow], kAxesStride))
            Draw(renderer, gGizmos.axes.lines, GL_LINES, arrow * kLinesPerArrow * 2, kLinesPerArrow);
}

void DrawFlag(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, uint8_t mirrored)
{
    renderer.SetBlendMode(color.w < 0.999999f ? BLENDMODE_ALPHA : BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    renderer.SetCullMode((mirrored != 0) == renderer.IsMirrored() ? CULLMODE_FRONT : CULLMODE_BACK);
    if (Prepare(renderer, gGizmos.flag, matrix, color))
        Draw(renderer, gGizmos.flag.triangles, GL_TRIANGLES, 0, gGizmos.flag.triangleCount);
}

}  // namespace DebugDrawing
