// The drawing of the element kinds (render thread).

#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXElementInstances.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/mesh/InstancedDrawBatch.h"
#include "render/mesh/MeshRenderData.h"
#include "render/particles/ParticleEmitter.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/textures/TextureResource.h"
#include "scene/mesh/MeshTemplate.h"

#include <cmath>

namespace {

// The shared unit quad: {x, y, z, u, v} a vertex.
constexpr uint32_t kQuadStride = 20;
constexpr uint32_t kSamplerFlags = 7;

MeshRenderData* GeometryOf(const SFXMeshElementDefinition& mesh)
{
    auto* held = dynamic_cast<MeshTemplate*>(mesh.GetTemplate());
    MeshRenderData* data = held ? held->GetRenderData() : nullptr;
    return data && data->HasGPUData() ? data : nullptr;
}

float Determinant3(const Matrix& m)
{
    return m.v[0].x * (m.v[1].y * m.v[2].z - m.v[1].z * m.v[2].y) -
           m.v[0].y * (m.v[1].x * m.v[2].z - m.v[1].z * m.v[2].x) +
           m.v[0].z * (m.v[1].x * m.v[2].y - m.v[1].y * m.v[2].x);
}

// Window pixels x0..x1, y0..y1 (inclusive).
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// The pixels of the viewport where the unit quad drawn through
// modelViewProjection samples only inside the texture's clear rectangle, one
// pixel to spare on each side: none unless the quad is affine on the screen
// (no perspective) with u along one window axis and v along the other, where
// each texture coordinate interpolates along its axis alone, and, for a
// mipmapped texture, unless each texel spans two pixels or more on both axes
// (magnified, so only level 0 is sampled).
PixelBox FindClearPixels(const Matrix& modelViewProjection, const GLTexture::ClearRectangle& clear, bool mipmapped)
{
    const Matrix& m = modelViewProjection;
    PixelBox none;
    const double w = m.v[3].w;
    if (clear.u0 >= clear.u1 || clear.v0 >= clear.v1 || m.v[0].w != 0.0f || m.v[1].w != 0.0f || !(w > 0.0))
        return none;
    const bool straight = m.v[0].y == 0.0f && m.v[1].x == 0.0f;
    const bool turned = m.v[0].x == 0.0f && m.v[1].y == 0.0f;
    if (straight == turned)
        return none;
    GLint viewport[4] = {0, 0, 0, 0};
    gGL.GetIntegerv(GL_VIEWPORT, viewport);
    // Window coordinate along an axis of the texture coordinate t, whose
    // factor is scale and whose offset (clip) is offset.
    auto window = [w](double t, double scale, double offset, int origin, int size) {
        return double(origin) + ((t * scale + offset) / w + 1.0) * 0.5 * double(size);
    };
    // Pixels whose centres lie between the windows of t0 and t1, less one each side.
    auto span = [](double a, double b, int& first, int& last) {
        first = int(std::ceil(std::min(a, b) - 0.5)) + 1;
        last = int(std::floor(std::max(a, b) - 0.5)) - 1;
    };
    const double ux = straight ? m.v[0].x : m.v[1].x;  // the factor along x
    const double uy = straight ? m.v[1].y : m.v[0].y;  // the factor along y
    const double x0 = straight ? clear.u0 : clear.v0, x1 = straight ? clear.u1 : clear.v1;
    const double y0 = straight ? clear.v0 : clear.u0, y1 = straight ? clear.v1 : clear.u1;
    const double pixelsPerTexelX =
        std::fabs(ux) / w * 0.5 * double(viewport[2]) / double(straight ? clear.width : clear.height);
    const double pixelsPerTexelY =
        std::fabs(uy) / w * 0.5 * double(viewport[3]) / double(straight ? clear.height : clear.width);
    if (mipmapped && !(pixelsPerTexelX >= 2.0 && pixelsPerTexelY >= 2.0))
        return none;
    PixelBox box;
    span(window(x0, ux, m.v[3].x, viewport[0], viewport[2]), window(x1, ux, m.v[3].x, viewport[0], viewport[2]), box.x0,
         box.x1);
    span(window(y0, uy, m.v[3].y, viewport[1], viewport[3]), window(y1, uy, m.v[3].y, viewport[1], viewport[3]), box.y0,
         box.y1);
    box.x0 = std::max(box.x0, int(viewport[0]));
    box.y0 = std::max(box.y0, int(viewport[1]));
    box.x1 = std::min(box.x1, int(viewport[0] + viewport[2]) - 1);
    box.y1 = std::min(box.y1, int(viewport[1] + viewport[3]) - 1);
    return box.x0 <= box.x1 && box.y0 <= box.y1 ? box : none;
}

}  // namespace

// --- quad -----------------------------------------------------------------------------------------------------

void SFXQuadElementDefinition::DrawAroundClearCentre(TovrinRenderer& renderer, const GLTexture* texture,
                                                     const Matrix& transform, int transformMode,
                                                     uint32_t blendMode) const
{
    // Where the texture's clear centre lands, every fragment has alpha 0 (the
    // colour times a texel of alpha 0, or dropped by the alpha test) and the
    // blend leaves the target as it was: the same quad is drawn four times,
    // each under a scissor around that box, so every other pixel is shaded
    // and blended exactly as by one draw.
    PixelBox box;
    if (texture && GetFrameCount() < 2 && !renderer.StateCache().MayWriteStencil() &&
        GLStateCache::BlendLeavesTargetAsIs(blendMode, false, true) && gGL.IsEnabled(GL_SCISSOR_TEST) == GL_FALSE) {
        Matrix modelViewProjection = transform;
        if (transformMode == 1) {
            Matrix viewProjection;
            Matrix::Multiply(viewProjection, renderer.GetProjectionMatrix(), renderer.GetViewMatrix());
            Matrix::Multiply(modelViewProjection, viewProjection, transform);
        }
        box = FindClearPixels(modelViewProjection, texture->GetClearCentre(), texture->HasMipmaps());
    }
    if (box.x0 > box.x1) {
        renderer.DrawPrimitives(GL_TRIANGLE_FAN, 0, 2);
        return;
    }
    constexpr GLsizei kFar = 1 << 15;
    const GLint frame[4][4] = {
        {0, 0, kFar, box.y0},                             // below
        {0, box.y1 + 1, kFar, kFar},                      // above
        {0, box.y0, box.x0, box.y1 + 1 - box.y0},         // left
        {box.x1 + 1, box.y0, kFar, box.y1 + 1 - box.y0},  // right
    };
    gGL.Enable(GL_SCISSOR_TEST);
    for (const auto& part : frame) {
        if (part[2] <= 0 || part[3] <= 0)
            continue;
        gGL.Scissor(part[0], part[1], part[2], part[3]);
        renderer.DrawPrimitives(GL_TRIANGLE_FAN, 0, 2);
    }
    gGL.Disable(GL_SCISSOR_TEST);
}

void SFXQuadElementDefinition::Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
                                    const SFXDrawContext& context) const
{
    TovrinRenderer* renderer = context.renderer;
    const GLVertexBuffer* quad = renderer ? renderer->GetSharedUnitQuad() : nullptr;
    if (!renderer || !quad || !program_ || program_->GetProgramName() == 0)
        return;
    const auto& state = static_cast<const SFXQuadElementInstance&>(instance);
    Matrix transform;
    Vector drawColor = tint;
    int transformMode = 1;
    if (!renderAsLensFlare) {
        Matrix centre;
        centre.LoadTranslation(-uvCenter.x, -uvCenter.y, -uvCenter.z);
        transform = Matrix::Product(centre, world);
    } else {
        Vector translation, angles, scaleOut;
        world.Decompose(translation, angles, scaleOut);
        Matrix viewProjection = Matrix::Product(renderer->GetViewMatrix(), renderer->GetProjectionMatrix());
        Vector p(translation.x, translation.y, translation.z, 1.0f);
        p.Transform(viewProjection);
        if (p.w != 0.0f)
            p = Vector(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f);
        Vector flare;
        float fade = 1.0f;
        ComputeFlare(p, flareDistance, flare, fade);
        drawColor.w *= fade;
        const int width = std::max(renderer->GetScreenWidth(), 1);
        const auto k = float(uint32_t(float(renderer->GetScreenHeight()) * 1024.0f / float(width)));
        Matrix centre, size, place;
        centre.LoadTranslation(-0.5f, -0.5f, -0.5f);
        size = Matrix::ONE;
        size.v[0].x = scaleOut.x / 1024.0f;
        size.v[1].y = k > 0.0f ? scaleOut.y / k : 0.0f;
        size.v[2].z = 0.0f;
        place.LoadTranslation(flare.x, flare.y, 0.0f);
        transform = Matrix::Product(Matrix::Product(centre, size), place);
        transformMode = 0;
    }
    renderer->UseProgram(program_);
    gGL.BindBuffer(GL_ARRAY_BUFFER, quad->GetName());
    gGL.EnableVertexAttribArray(VERTEXATTRIBUTE_POSITION);
    gGL.VertexAttribPointer(VERTEXATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, kQuadStride, nullptr);
    gGL.EnableVertexAttribArray(VERTEXATTRIBUTE_UV0);
    gGL.VertexAttribPointer(VERTEXATTRIBUTE_UV0, 2, GL_FLOAT, GL_FALSE, kQuadStride,
                            reinterpret_cast<const void*>(uintptr_t(12)));
    gGL.VertexAttrib4f(VERTEXATTRIBUTE_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
    program_->SetTransform(*renderer, transform, transformMode);
    program_->SetColor(drawColor);
    renderer->SetCullMode(twoSided ? CULLMODE_NONE : CULLMODE_BACK);
    renderer->SetDepthState(depthRead ? DEPTHFUNC_LESS_EQUAL : DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    if (GetFrameCount() >= 2) {
        const uint32_t x = GetFramesX() ? GetFramesX() : 1;
        const uint32_t current = state.GetCurrentFrame();
        const uint32_t next = state.GetNextFrame();
        const Vector& size = GetFrameSize();
        const Vector frame[3] = {
            size,
            Vector(float(current % x) * size.x, float(current / x) * size.y, float(next % x) * size.x,
                   float(next / x) * size.y),
            Vector(state.GetFrameBlend(), 0, 0, 0),
        };
        program_->SetUniform(SHADERUNIFORM_ANIMATED_TEXTURE_FRAME_FACTOR, frame, 3);
    }
    const GLTexture* texture = texture_ && texture_->IsLoaded() ? texture_->GetTexture() : nullptr;
    renderer->SetTexture(0, texture, kSamplerFlags);
    const uint32_t blendMode = blendingMode < BLENDMODE_RESET_MARKER ? blendingMode : BLENDMODE_ADD_ALPHA;
    renderer->SetBlendMode(blendMode);
    program_->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, Vector(GetAlphaTestValue(), 0, 0, 0));
    // Every fragment is the colour times the texel: a quad faded to nothing
    // for its blend mode (no depth writes here) leaves the target as it was.
    const bool alphaZero = drawColor.w == 0.0f;
    const bool allZero = alphaZero && drawColor.x == 0.0f && drawColor.y == 0.0f && drawColor.z == 0.0f;
    if (renderer->StateCache().MayWriteStencil() || !GLStateCache::BlendLeavesTargetAsIs(blendMode, allZero, alphaZero))
        DrawAroundClearCentre(*renderer, texture, transform, transformMode, blendMode);
    gGL.DisableVertexAttribArray(VERTEXATTRIBUTE_POSITION);
    gGL.DisableVertexAttribArray(VERTEXATTRIBUTE_UV0);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// --- particle -----------------------------------------------------------------------------------------------

void SFXParticleElementDefinition::Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
                                        const SFXDrawContext& context) const
{
    auto& particle = static_cast<SFXParticleElementInstance&>(instance);
    if (context.renderer && particle.GetEmitter())
        particle.GetEmitter()->Draw(*context.renderer, world, tint);
}

// --- mesh ------------------------------------------------------------------------------------------------------

void SFXMeshElementDefinition::Draw(const Matrix& world, const Vector& tint, SFXElementInstance& instance,
                                    const SFXDrawContext& context) const
{
    MeshRenderData* data = GeometryOf(*this);
    if (!context.renderer || !data)
        return;
    const auto& mesh = static_cast<const SFXMeshElementInstance&>(instance);
    const bool mirrored = Determinant3(world) < 0.0f;
    const Matrix3x4* bones = mesh.GetBones();
    gInstancedDrawBatch.Add(*context.renderer, data, world, Matrix::ZERO, tint, 1.0f, mirrored, presetIndex_, bones,
                            bones ? mesh.GetBoneCount() : 0, 0, int(context.pass), context.renderFlags);
}

void SFXMeshElementDefinition::DrawAuxiliaryPass(const Matrix& world, SFXElementInstance& instance,
                                                 const SFXDrawContext& context) const
{
    if (MeshRenderData* data = GeometryOf(*this); data && context.renderer)
        data->DrawAuxiliaryPass(*context.renderer, world, Determinant3(world) < 0.0f, presetIndex_,
                                static_cast<const SFXMeshElementInstance&>(instance).GetBones());
}

uint32_t SFXMeshElementDefinition::GetSpecialPassMask(const SFXElementInstance&) const
{
    MeshRenderData* data = GeometryOf(*this);
    return data ? data->GetPresetMask(presetIndex_) : 0;
}

bool SFXMeshElementDefinition::DrawSpecialPass(const Matrix& world, SFXElementInstance& instance,
                                               const SFXDrawContext& context) const
{
    MeshRenderData* data = GeometryOf(*this);
    const auto& mesh = static_cast<const SFXMeshElementInstance&>(instance);
    return data && context.renderer &&
           data->DrawSpecialPass(*context.renderer, world, Determinant3(world) < 0.0f, presetIndex_, mesh.GetBones(),
                                 mesh.GetBoneCount());
}
