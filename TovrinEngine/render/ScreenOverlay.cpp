/*
 * Splits overlay setup in two: one function sets the pixel viewport and camera, the other binds
 * the colour program once it and the vertex layout both exist.
 */
#include "render/ScreenOverlay.h"

#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

#include "core/math/Matrix.h"

// Colour starts at byte 12, behind three 4-byte position floats, as in ColorVertex.
const VertexElement kColorVertexElements[3] = {
    {0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
    {0, 12, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_COLOR, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

void SetScreenPixelCamera(TovrinRenderer& renderer, uint32_t width, uint32_t height)
{
    Matrix projection;
    // Bottom is the height and top is 0, so y grows downwards.
    projection.LoadOrthoOffCenterLH(0.0f, float(width), float(height), 0.0f, 1.0f, 2.0f);
    RenderViewport viewport;
    viewport.width = width;
    viewport.height = height;
    renderer.SetViewport(viewport);
    renderer.SetCamera(Matrix::ONE, projection, Matrix::ONE);
}

bool BeginColorOverlay(TovrinRenderer& renderer, GLVertexLayout*& layout)
{
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_COLOR);
    if (!program || !program->GetProgramName())
        return false;
    if (!layout)
        layout = renderer.GetVertexLayout(kColorVertexElements, 3);
    // Catches a layout that could not be made, before any program state changes.
    if (!layout)
        return false;
    renderer.UseProgram(program);
    program->SetTransform(renderer, Matrix::ONE, 1);
    program->SetColor(Vector(1.0f, 1.0f, 1.0f, 1.0f));
    return true;
}
