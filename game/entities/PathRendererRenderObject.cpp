#include "game/entities/PathRendererRenderObject.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/threads/CommandQueue.h"
#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/GLStateCache.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureResource.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float kQuantum = 32767.0f;
constexpr float kDistanceScale = 2.5f / kQuantum;
// The depth offset as the depth test's bias.
constexpr float kDepthOffsetScale = -0.0001f;
constexpr float kMinimumVelocity = 0.0001f;
// Repeated along the ribbon, clamped across it.
constexpr uint32_t kSamplerFlags = 4;
// Attribute slots of the ribbon's vertex.
constexpr GLuint kPosition = 0;
constexpr GLuint kBlendWeight = 1;
constexpr GLuint kNormal = 3;
constexpr GLuint kColor = 4;
constexpr GLuint kTangent = 8;

// The constants' 16-bit values reach the program normalised by 65535: the
// box's size is stretched by the same factor.
constexpr float kNormalisedToQuantum = 65535.0f / kQuantum;

}  // namespace

float PathSignalClock::Advance(double nowSeconds)
{
    const float span = std::max(totalLength - shownDistance, 0.01f);
    const float travel = span / velocity;
    const double t = nowSeconds - startSeconds;
    if (t > double(timeout + travel)) {
        startSeconds = nowSeconds;
        return kNone;
    }
    if (t < 0.0 || t > double(travel))
        return kNone;
    const float along = std::fmod(velocity * std::min(float(t), travel) + (squadDistance - shownDistance), span);
    return (shownDistance + along) * kDistanceScale;
}

VKTPathRendererRenderObject::VKTPathRendererRenderObject(uint32_t id, VKTPathRendererEntity* entity)
    : EntityRenderingContext(id, entity, 0)
{
    const auto* owner = entity ? dynamic_cast<const VKTPathRendererTemplate*>(entity->GetTemplate()) : nullptr;
    const bool battlefield = entity && entity->IsBattlefieldMode();
    look_ = owner ? owner->GetLook(battlefield) : VKTPathRendererTemplate::Look();
    color_ = look_.color.ToVector();
    signalColor_ = look_.signalColor.ToVector();
    mappingScale_ = (owner ? owner->GetMappingScale() : 1.0f) * kQuantum / 2.5f;
    depthBias_ = look_.depthOffset * kDepthOffsetScale;
    signal_.velocity = std::max(look_.signalVelocity, kMinimumVelocity);
    signal_.timeout = look_.signalTimeout;
    signal_.startSeconds = Time::Now().ToSecondsPrecise();
    if (!owner)
        return;
    texture_ = owner->GetTexture(battlefield);
    if (texture_)
        texture_->AddRef();
    program_ = owner->GetProgram();
    if (program_)
        gShaderManager.AddProgramRef(program_);
}

VKTPathRendererRenderObject::~VKTPathRendererRenderObject()
{
    TovrinRenderer::ReleaseBuffer(vertexBuffer_);
    TovrinRenderer::ReleaseBuffer(indexBuffer_);
    gShaderManager.ReleaseProgram(program_);
    if (texture_)
        texture_->Release();
}

// --- commands -------------------------------------------------------------------------------------------

void VKTPathRendererRenderObject::PostRoute(const DynArray<Vector>& points, bool closed, float shownDistance,
                                            float squadDistance)
{
    const uint32_t count = uint32_t(points.Count());
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        ApplyRoute(count ? &points[0] : nullptr, count, closed);
        ApplyDistances(shownDistance, squadDistance);
        return;
    }
    const uint32_t bytes = uint32_t(sizeof(uint32_t) + sizeof(Vector*) + 1 + 2 * sizeof(float));
    if (!renderer->BeginObjectCommand(&VKTPathRendererRenderObject::HandleCommand, COMMAND_ROUTE, this, bytes))
        return;
    Vector* copy = nullptr;
    if (count) {
        copy = new Vector[count];
        std::copy(&points[0], &points[0] + count, copy);
    }
    renderer->WriteTaskValue(count);
    renderer->WriteTaskValue(copy);
    renderer->WriteTaskValue(uint8_t(closed ? 1 : 0));
    renderer->WriteTaskValue(shownDistance);
    renderer->WriteTaskValue(squadDistance);
}

void VKTPathRendererRenderObject::PostDistances(float shownDistance, float squadDistance)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        ApplyDistances(shownDistance, squadDistance);
        return;
    }
    if (!renderer->BeginObjectCommand(&VKTPathRendererRenderObject::HandleCommand, COMMAND_DISTANCES, this,
                                      2 * sizeof(float)))
        return;
    renderer->WriteTaskValue(shownDistance);
    renderer->WriteTaskValue(squadDistance);
}

void VKTPathRendererRenderObject::HandleCommand(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    VKTPathRendererRenderObject* object = nullptr;
    if (!reader.ReadValue(object) || !object)
        return;
    float shown = 0.0f;
    float squad = 0.0f;
    if (command == COMMAND_ROUTE) {
        uint32_t count = 0;
        Vector* points = nullptr;
        uint8_t closed = 0;
        if (!reader.ReadValue(count) || !reader.ReadValue(points))
            return;
        if (reader.ReadValue(closed) && reader.ReadValue(shown) && reader.ReadValue(squad)) {
            object->ApplyRoute(points, points ? count : 0, closed != 0);
            object->ApplyDistances(shown, squad);
        }
        delete[] points;
    } else if (command == COMMAND_DISTANCES) {
        if (reader.ReadValue(shown) && reader.ReadValue(squad))
            object->ApplyDistances(shown, squad);
    }
}

void VKTPathRendererRenderObject::ApplyRoute(const Vector* points, uint32_t count, bool closed)
{
    DynArray<Vector> route;
    route.Resize(int(count));
    for (uint32_t i = 0; i < count; ++i)
        route[int(i)] = points[i];
    BuildPathRibbon(route, closed, ribbon_);
    signal_.totalLength = ribbon_.totalLength;
    TovrinRenderer::ReleaseBuffer(vertexBuffer_);
    TovrinRenderer::ReleaseBuffer(indexBuffer_);
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer || ribbon_.vertices.empty())
        return;
    vertexBuffer_ = renderer->CreateVertexBuffer(uint32_t(ribbon_.vertices.size() * sizeof(PathRibbonVertex)), 0,
                                                 ribbon_.vertices.data());
    indexBuffer_ =
        renderer->CreateIndexBuffer(uint32_t(ribbon_.indices.size() * sizeof(uint16_t)), 0, ribbon_.indices.data());
}

void VKTPathRendererRenderObject::ApplyDistances(float shownDistance, float squadDistance)
{
    signal_.shownDistance = shownDistance;
    signal_.squadDistance = squadDistance;
    scaledShown_ = shownDistance * kDistanceScale;
    scaledSquad_ = squadDistance * kDistanceScale;
}

// --- drawing ---------------------------------------------------------------------------------------------

void VKTPathRendererRenderObject::Draw(const Matrix& matrix, const void*, uint32_t, uint32_t, uint32_t)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    const uint32_t segments = GetSegmentCount();
    if (!renderer || segments == 0 || !vertexBuffer_ || !indexBuffer_ || !program_ || program_->GetProgramName() == 0)
        return;
    const float signal = signal_.Advance(Time::Now().ToSecondsPrecise());

    renderer->SetTexture(0, texture_ && texture_->IsLoaded() ? texture_->GetTexture() : nullptr, kSamplerFlags);
    renderer->SetBlendMode(look_.blendMode);
    renderer->SetCullMode(CULLMODE_NONE);
    renderer->SetDepthState(DEPTHFUNC_LESS_EQUAL, false, depthBias_, 0.0f);

    const GLsizei stride = GLsizei(sizeof(PathRibbonVertex));
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->GetName());
    const struct {
        GLuint slot;
        GLint size;
        GLenum type;
        size_t offset;
    } attributes[] = {
        {kPosition, 4, GL_UNSIGNED_SHORT, offsetof(PathRibbonVertex, a)},
        {kNormal, 4, GL_UNSIGNED_SHORT, offsetof(PathRibbonVertex, b)},
        {kBlendWeight, 4, GL_UNSIGNED_BYTE, offsetof(PathRibbonVertex, corner)},
        {kColor, 4, GL_UNSIGNED_BYTE, offsetof(PathRibbonVertex, sides)},
        {kTangent, 4, GL_UNSIGNED_BYTE, offsetof(PathRibbonVertex, marks)},
    };
    for (const auto& attribute : attributes) {
        gGL.EnableVertexAttribArray(attribute.slot);
        gGL.VertexAttribPointer(attribute.slot, attribute.size, attribute.type, GL_TRUE, stride,
                                reinterpret_cast<const void*>(attribute.offset));
    }
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_->GetName());

    renderer->UseProgram(program_);
    program_->SetTransform(*renderer, matrix, 1);
    const Vector box[2] = {ribbon_.box.Min, (ribbon_.box.Max - ribbon_.box.Min) * kNormalisedToQuantum};
    program_->SetUniform(SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX, box, 2);
    const Vector vertexParams[2] = {Vector(look_.width, mappingScale_, scaledShown_, signal),
                                    Vector(look_.level, 0.0f, 0.0f, 0.0f)};
    program_->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, vertexParams, 2);
    const Vector pixelParams[2] = {color_, signalColor_};
    program_->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelParams, 2);
    renderer->DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, 4 * segments, 0, 2 * segments);
    if (drawCount_++ == 0)
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE,
                        "VKTPathRendererEntity: a route ribbon of %u segments, %.1f long, is drawn", segments,
                        double(ribbon_.totalLength));

    for (const auto& attribute : attributes)
        gGL.DisableVertexAttribArray(attribute.slot);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
