#include "render/effects/FakeShadows.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

#include <algorithm>
#include <cmath>

FakeShadowBatch gFakeShadowBatch;

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

// Position (float3) and UV0 (float2): 20 bytes.
const VertexElement kShadowVertexElements[3] = {
    {0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
    {0, 12, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_TEXCOORD, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

// The unit square's corners in the order the quads use them.
constexpr float kCorners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Two triangles of client memory for the cloud tiles.
void DrawClientQuad(TovrinRenderer& renderer, const GLVertexLayout& layout, const float* vertices)
{
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    layout.BindClientArray(vertices, FakeShadowBatch::kVertexStride);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    renderer.DrawIndexedPrimitivesClient(GL_TRIANGLES, kIndices, 2);
}

}  // namespace

FakeShadowDescription FakeShadowDescription::ForFootprint(float sizeX, float sizeZ, float centreX, float centreZ,
                                                          float margin)
{
    FakeShadowDescription description;
    description.blobSize[0] = sizeX * margin;
    description.blobSize[1] = sizeZ * margin;
    // Corner (cx, cy) lands at (cx + pivot - 1) x size: a pivot of 0.5
    // centres the blob on the model's origin; the footprint's centre moves it.
    description.blobPivot[0] = description.blobSize[0] > 0.0f ? 0.5f + centreX / description.blobSize[0] : 0.5f;
    description.blobPivot[1] = description.blobSize[1] > 0.0f ? 0.5f + centreZ / description.blobSize[1] : 0.5f;
    return description;
}

FakeShadowDescription FakeShadowDescription::ForConfiguredFootprint(const FakeShadowDescription& footprint,
                                                                    const Vector& rectangle,
                                                                    const Vector& scaleAndOffset)
{
    FakeShadowDescription description = footprint;
    description.blobRectangle[0] = rectangle.x;
    description.blobRectangle[1] = rectangle.y;
    description.blobRectangle[2] = rectangle.z;
    description.blobRectangle[3] = rectangle.w;
    const float scale[2] = {scaleAndOffset.x, scaleAndOffset.y};
    const float offset[2] = {scaleAndOffset.z, scaleAndOffset.w};
    for (int i = 0; i < 2; ++i) {
        // The centre (relative to the origin) scales with the blob and moves by the offset.
        const float size = footprint.blobSize[i] * scale[i];
        const float centre = (footprint.blobPivot[i] - 0.5f) * footprint.blobSize[i] * scale[i] + offset[i];
        description.blobSize[i] = size;
        description.blobPivot[i] = size > 0.0f ? 0.5f + centre / size : 0.5f;
    }
    return description;
}

// --- the batch --------------------------------------------------------------------------------------

void FakeShadowBatch::CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData();
    layout_ = renderer.GetVertexLayout(kShadowVertexElements, 3);
    Clear();
}

void FakeShadowBatch::ReleaseDeviceData()
{
    TovrinRenderer::ReleaseBuffer(layout_);
    Clear();
}

void FakeShadowBatch::AppendQuad(int list, const Matrix& placement, const float size[2], const float pivot[2],
                                 const float rectangle[4])
{
    float* out = vertices_[list] + counts_[list] * 4 * kVertexFloats;
    const float uv[4][2] = {{rectangle[0], rectangle[1]},
                            {rectangle[2], rectangle[1]},
                            {rectangle[2], rectangle[3]},
                            {rectangle[0], rectangle[3]}};
    for (int corner = 0; corner < 4; ++corner) {
        Vector point((kCorners[corner][0] + pivot[0] - 1.0f) * size[0], 0.0f,
                     (kCorners[corner][1] + pivot[1] - 1.0f) * size[1], 1.0f);
        point.TransformPoint(placement);
        out[0] = point.x;
        out[1] = point.y;
        out[2] = point.z;
        out[3] = uv[corner][0];
        out[4] = uv[corner][1];
        out += kVertexFloats;
    }
    ++counts_[list];
}

bool FakeShadowBatch::ProjectSource(const Vector& source, const Vector& sunInModel, float maxDistance, float& x,
                                    float& z)
{
    // A sun parallel to the ground never carries the point down to it.
    if (sunInModel.y == 0.0f || !std::isfinite(sunInModel.y))
        return false;
    const float along = source.y / sunInModel.y;
    const float dx = -sunInModel.x * along;
    const float dz = -sunInModel.z * along;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A point on the ground has no direction to cast its shadow in.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    const float scale = std::min(length, maxDistance) / length;
    x = source.x + dx * scale;
    z = source.z + dz * scale;
    return true;
}

void FakeShadowBatch::AddShadow(const Matrix& modelMatrix, const Matrix& directionMatrix, const Matrix3x4* bones,
                                uint32_t boneCount, const FakeShadowDescription& description)
{
    AddShadowWithSun(modelMatrix, directionMatrix, bones, boneCount, description,
                     gSceneLightmaps.GetCurrentParameters().lightDirection);
}

void FakeShadowBatch::AddShadowWithSun(const Matrix& modelMatrix, const Matrix& directionMatrix, const Matrix3x4* bones,
                                       uint32_t boneCount, const FakeShadowDescription& description,
                                       const Vector& sunDirection)
{
    const int list = description.list ? 1 : 0;
    if (counts_[list] < kCapacity)
        AppendQuad(list, modelMatrix, description.blobSize, description.blobPivot, description.blobRectangle);
    if (counts_[list] >= kCapacity || !bones || description.shadowBone < 0 ||
        uint32_t(description.shadowBone) >= boneCount)
        return;
    const Matrix3x4& bone = bones[description.shadowBone];
    const float heading = std::atan2(bone.v[0].z, bone.v[2].z) * kDegreesPerRadian;
    Vector sun = sunDirection;
    sun.w = 0.0f;
    sun.Transform(directionMatrix);
    sun.w = 0.0f;
    const float length = std::sqrt(sun.Dot3(sun));
    if (!(length > 0.0f))
        return;
    sun = sun * (1.0f / length);
    float x = 0.0f;
    float z = 0.0f;
    if (!ProjectSource(description.sourcePoint, sun, description.maxDistance, x, z))
        return;
    Matrix turn;
    turn.LoadYRotation(heading);
    Matrix move;
    move.LoadTranslation(x, 0.0f, z);
    const Matrix placement = Matrix::Product(Matrix::Product(turn, move), modelMatrix);
    AppendQuad(list, placement, description.projectedSize, description.projectedPivot, description.projectedRectangle);
}

// --- the pass -----------------------------------------------------------------------------------------

void FakeShadowPass::Render(TovrinRenderer& renderer, bool minimumBlend)
{
    FakeShadowBatch& batch = gFakeShadowBatch;
    const RenderTarget& target = renderer.UseFakeShadowTarget();
    const GLVertexLayout* layout = batch.GetLayout();
    if (!target.IsValid() || !layout) {
        batch.Clear();
        return;
    }
    const TovrinRenderer::FramebufferBinding previous = renderer.GetFramebufferBinding();
    const RenderViewport previousViewport = renderer.GetViewport();
    RenderViewport quarter;
    quarter.width = uint32_t(renderer.GetRenderWidth() / 4);
    quarter.height = uint32_t(renderer.GetRenderHeight() / 4);
    renderer.ApplyViewport(quarter);
    renderer.BindRenderTarget(target);
    renderer.DiscardFramebuffer(DISCARD_ALL);
    renderer.SetStencilWriteMask(0xFF);
    renderer.SetColorMask(0xF);
    renderer.ClearTarget(GL_COLOR_BUFFER_BIT, Vector(1, 1, 1, 1), 1.0f, 0);

    // The cloud map's nine tiles: the unit square and its neighbours laid on
    // the ground over the map's rectangle.
    const SceneParametersRenderObject& parameters = gSceneLightmaps.GetCurrentParameters();
    GLTexture* cloudMap = gSceneLightmaps.GetCloudTexture();
    GLTexture* cloudTexture = parameters.GetCloudTexture();
    const LinkedShaderProgram* composition = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_LIGHTMAP_COMPOSITION);
    if (cloudMap && cloudTexture && composition && composition->GetProgramName() != 0) {
        renderer.SetBlendMode(BLENDMODE_NONE);
        renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
        renderer.SetCullMode(CULLMODE_NONE);
        renderer.SetTexture(0, cloudMap, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
        renderer.SetTexture(1, cloudTexture, 0);
        renderer.UseProgram(composition);
        static const float kUnitQuad[4 * FakeShadowBatch::kVertexFloats] = {0, 1, 0, 0, 1, 1, 1, 0, 1, 1,
                                                                            1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        Matrix flatten;
        flatten.LoadScale3(Vector(1, 1, 0, 1));
        for (int y = -1; y <= 1; ++y) {
            for (int x = -1; x <= 1; ++x) {
                Matrix offset;
                offset.LoadTranslation(float(x), float(y), 0.0f);
                const Matrix tile =
                    Matrix::Product(Matrix::Product(flatten, offset), gSceneLightmaps.GetCloudTextureProjection());
                composition->SetTransform(renderer, tile, 1);
                composition->SetUniform(SHADERUNIFORM_MAPPING_TRANSFORM, Vector(1, 1, float(x), float(y)));
                const Matrix cloud = Matrix::Product(tile, gSceneLightmaps.GetCloudScrollMatrix());
                // The first two columns, as two rows.
                const Vector rows[2] = {Vector(cloud.v[0].x, cloud.v[1].x, cloud.v[2].x, cloud.v[3].x),
                                        Vector(cloud.v[0].y, cloud.v[1].y, cloud.v[2].y, cloud.v[3].y)};
                composition->SetUniform(SHADERUNIFORM_CLOUD_PROJECTION, rows, 2);
                DrawClientQuad(renderer, *layout, kUnitQuad);
            }
        }
        layout->Unbind();
    }

    // The shadow quads: two draw calls.
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_FAKE_SHADOW);
    GLTexture* shadowTexture = gShaderManager.GetSystemTexture(SYSTEMTEXTURE_SHADOW);
    const GLIndexBuffer* indices = renderer.GetSharedQuadIndexBuffer();
    if ((batch.GetCount(0) || batch.GetCount(1)) && program && program->GetProgramName() != 0 && shadowTexture &&
        indices) {
        renderer.SetBlendMode(minimumBlend ? BLENDMODE_MIN : BLENDMODE_MODULATE);
        renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
        renderer.SetCullMode(CULLMODE_NONE);
        renderer.SetTexture(0, shadowTexture, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
        renderer.UseProgram(program);
        program->SetTransform(renderer, Matrix::ONE, 1);
        const float strength = parameters.shadowStrength;
        program->SetColor(Vector(strength, strength, strength, 0.0f));
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
        for (int list = 0; list < 2; ++list) {
            const uint32_t count = batch.GetCount(list);
            if (count == 0)
                continue;
            renderer.SetColorMask(list == 0 ? 0xF : 0x1);
            layout->BindClientArray(batch.GetVertices(list), FakeShadowBatch::kVertexStride);
            renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, count * 4, 0, count * 2);
        }
        renderer.SetColorMask(0xF);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        layout->Unbind();
    }

    renderer.SetTexture(0, nullptr, 0);
    renderer.SetTexture(1, nullptr, 0);
    batch.Clear();
    renderer.RestoreFramebufferBinding(previous);
    renderer.ApplyViewport(previousViewport);
}
