// Drawing of particle emitters: four vertices per live particle, written on
// the CPU into the pool's scratch area, and one indexed draw with the
// definition's "Particle" program.
//
// Vertex layouts (BlendIndices: the random bits; BlendWeight: the corner,
// (0,0) (255,0) (255,255) (0,255) for the four vertices of a particle):
//   plain     Position float4 (position, age fraction), BlendIndices ubyte4n,
//             BlendWeight ubyte4n: 24 bytes ("Face camera mode" 0-3)
//   velocity  Position float4, Normal float3 (velocity), BlendIndices,
//             BlendWeight: 36 bytes (modes 4 and 5)

#include "render/particles/ParticleEmitter.h"

#include "core/base/Time.h"
#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/particles/ParticleSystem.h"
#include "render/particles/ParticleVisibility.h"
#include "render/scene/SceneLightmaps.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/textures/TextureResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPlainStride = 24;
constexpr uint32_t kVelocityStride = 36;
constexpr uint32_t kProfilerDraw = 12;
constexpr uint32_t kProfilerParticles = 14;
constexpr uint32_t kProfilerKilobytes = 17;
constexpr uint32_t kProfilerDrawCall = 18;

const VertexElement kPlainElements[4] = {
    {0, 0, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_POSITION, 0},
    {0, 16, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_BLENDINDICES, 0},
    {0, 20, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_BLENDWEIGHT, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};
const VertexElement kVelocityElements[5] = {
    {0, 0, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_POSITION, 0},
    {0, 16, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_NORMAL, 0},
    {0, 28, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_BLENDINDICES, 0},
    {0, 32, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_BLENDWEIGHT, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};
const uint8_t kCorners[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {255, 255, 0, 0}, {0, 255, 0, 0}};

Vector Normalised(Vector v)
{
    v.w = 0.0f;
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

Vector Desaturated(const Vector& colour, float amount)
{
    const float luma = 0.2126f * colour.x + 0.7152f * colour.y + 0.0722f * colour.z;
    const Vector grey(luma, luma, luma, colour.w);
    return colour * (1.0f - amount) + grey * amount;
}

}  // namespace

// --- device data -------------------------------------------------------------------------------------------

void ParticlePool::CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData();
    std::vector<uint16_t> indices(size_t(perSystem_) * 6);
    for (uint32_t quad = 0; quad < perSystem_; ++quad) {
        const uint16_t base = uint16_t(4 * quad);
        const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[size_t(quad) * 6 + size_t(i)] = uint16_t(base + corners[i]);
    }
    indices_ = renderer.CreateIndexBuffer(uint32_t(indices.size() * sizeof(uint16_t)), 0, indices.data());
    plainLayout_ = renderer.GetVertexLayout(kPlainElements, 4);
    velocityLayout_ = renderer.GetVertexLayout(kVelocityElements, 5);
}

void ParticlePool::ReleaseDeviceData()
{
    TovrinRenderer::ReleaseBuffer(indices_);
    TovrinRenderer::ReleaseBuffer(plainLayout_);
    TovrinRenderer::ReleaseBuffer(velocityLayout_);
}

// --- vertices ----------------------------------------------------------------------------------------------

uint32_t ParticleEmitter::FillVertices(uint8_t* out, uint32_t capacity, const ParticleVisibility* visibility) const
{
    const ParticleRecord* records = gParticlePool.GetRecords();
    const uint32_t size = gParticlePool.GetMaxParticles();
    const uint32_t stride = velocityLayout_ ? kVelocityStride : kPlainStride;
    const uint32_t count = size ? std::min(live_, capacity) : 0;
    if (visibility && !visibility->MayLeaveOut())
        visibility = nullptr;
    const float now = GetTime();
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleRecord& record = records[(ringStart_ + i) % size];
        const float fraction = (now - record.birthTime) * record.inverseLife;
        if (visibility && visibility->LeavesNoMark(fraction))
            continue;
        const float head[4] = {record.position[0], record.position[1], record.position[2], fraction};
        for (uint32_t corner = 0; corner < 4; ++corner) {
            uint8_t* vertex = out + (size_t(written) * 4 + corner) * stride;
            std::memcpy(vertex, head, sizeof(head));
            uint8_t* tail = vertex + sizeof(head);
            if (velocityLayout_) {
                std::memcpy(tail, record.velocity, sizeof(record.velocity));
                tail += sizeof(record.velocity);
            }
            std::memcpy(tail, &record.randomBits, sizeof(record.randomBits));
            std::memcpy(tail + 4, kCorners[corner], 4);
        }
        ++written;
    }
    return written;
}

void ParticleEmitter::BuildVertexConstants(float desaturation, const Vector& axisA, const Vector& axisB,
                                           Vector out[12]) const
{
    out[0] = nodeTimes_;
    for (int i = 0; i < 4; ++i)
        out[1 + i] = Desaturated(nodeColors_[i], desaturation);
    out[5] = nodeSizes_;
    // Anchor x, y; z, w: the rotation speed range in radians over a mean
    // life (the shader knows the age fraction, not the life).
    const float meanLife = spawn_.lifeMinimum * spawn_.lifetimeMultiplier + 0.5f * spawn_.lifeRange;
    out[6] = Vector(anchor_.x, anchor_.y, rotationRanges_.x * meanLife, rotationRanges_.y * meanLife);
    const float scaleX = spawn_.axisScale.x;
    const float scaleY = faceMode_ == PARTICLEFACE_VELOCITY_ALIGN ? spawn_.axisScale.z : spawn_.axisScale.y;
    out[7] = Vector(shapeRange_.x * scaleX, shapeRange_.y * scaleY, shapeRange_.z * scaleX, shapeRange_.w * scaleY);
    out[8] = textureFrames_;
    out[9] = segmentReciprocals_;
    out[10] = axisA;
    out[11] = axisB;
}

// --- the draw ----------------------------------------------------------------------------------------------

void ParticleEmitter::Draw(TovrinRenderer& renderer, const Matrix& ownerTransform, const Vector& color)
{
    ParticlePool& pool = gParticlePool;
    lastDrawFrame_ = pool.GetFrameCounter();
    if (!active_) {
        pool.Enlist(this);
        restoreRequested_ = true;
    }
    lastDrawTime_ = clock_;
    lastDrawnCount_ = 0;
    const GLIndexBuffer* indices = pool.GetIndexBuffer();
    const GLVertexLayout* layout = pool.GetLayout(velocityLayout_);
    if (live_ == 0 || !program_ || program_->GetProgramName() == 0 || !indices || !layout)
        return;
    renderer.BeginProfilerSample(kProfilerDraw);
    const uint32_t blendMode = blendMode_ < BLENDMODE_RESET_MARKER ? blendMode_ : BLENDMODE_ADD_ALPHA;
    renderer.SetBlendMode(blendMode);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, zWrite_, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    const GLTexture* texture = texture_ && texture_->IsLoaded() ? texture_->GetTexture() : nullptr;
    renderer.SetTexture(0, texture, 0);

    const float battle = gSceneLightmaps.GetBattleDesaturation();
    const float amount = desaturation_ * (1.0f - battle) + battleDesaturation_ * battle;

    Matrix inverseView;
    inverseView.Inverse(renderer.GetViewMatrix());
    Vector axisA, axisB;
    switch (faceMode_) {
    case PARTICLEFACE_LOCAL_X:
    case PARTICLEFACE_LOCAL_Y:
    case PARTICLEFACE_LOCAL_Z: {
        // Y and Z, X and Z, X and Y of the owner (its own axes in local space).
        const int first = faceMode_ == PARTICLEFACE_LOCAL_X ? 1 : 0;
        const int second = faceMode_ == PARTICLEFACE_LOCAL_Z ? 1 : 2;
        static const Vector kUnit[3] = {Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0)};
        axisA = localSpace_ ? kUnit[first] : Normalised(ownerTransform.v[first]);
        axisB = localSpace_ ? kUnit[second] : Normalised(ownerTransform.v[second]);
        break;
    }
    case PARTICLEFACE_VELOCITY_ALIGN:
        axisA = Normalised(inverseView.v[2]);
        if (localSpace_)
            axisA.TransformDirection(inverse_);
        axisA = Normalised(axisA);
        axisB = Vector(0, 0, 0, 0);
        break;
    case PARTICLEFACE_VELOCITY_NORMAL:
        axisA = Vector(1, 0, 0, 0);
        axisB = Vector(0, 0, 1, 0);
        break;
    default:
        axisA = Normalised(inverseView.v[0]);
        axisB = Normalised(inverseView.v[1]);
        if (localSpace_) {
            Matrix inverseNormalised;
            inverseNormalised.Inverse(normalised_);
            axisA.TransformDirection(inverseNormalised);
            axisB.TransformDirection(inverseNormalised);
        }
        axisB = -axisB;
        break;
    }

    Vector constants[12];
    BuildVertexConstants(amount, axisA, axisB, constants);
    // The fragment side: the desaturation pair, and in the second vector's w
    // the alpha test (> 0: keep alpha above it, < 0: keep alpha below its
    // magnitude, 0: no test).
    const float reference = float(alphaReference_) / 255.0f;
    float alphaTest = 0.0f;
    if (alphaTestMode_ == PARTICLEALPHATEST_GREATER)
        alphaTest = std::max(reference, 1.0f / 512.0f);
    else if (alphaTestMode_ == PARTICLEALPHATEST_LESS)
        alphaTest = -std::max(reference, 1.0f / 512.0f);
    const Vector pixelConstants[2] = {
        Vector(1.0f - amount, 1.0f - amount, 1.0f - amount, 1.0f),
        Vector(amount * 0.2126f, amount * 0.7152f, amount * 0.0722f, alphaTest),
    };

    // Particles that leave no mark (faded to nothing, or of no size) are
    // left out of the quads; the state is set as for any draw.
    const ParticleVisibility visibility(constants, color, blendMode, zWrite_ || renderer.StateCache().MayWriteStencil(),
                                        alphaTest);
    const uint32_t capacity = pool.GetScratchBytes() / ParticlePool::kVertexBytes;
    const uint32_t count = FillVertices(pool.GetScratch(), capacity, &visibility);
    lastDrawnCount_ = count;
    renderer.SetProfilerCounter(kProfilerParticles, float(count));
    const uint32_t stride = velocityLayout_ ? kVelocityStride : kPlainStride;
    renderer.SetProfilerCounter(kProfilerKilobytes, float(count) * 4.0f * float(stride) / 1024.0f);

    renderer.UseProgram(program_);
    program_->SetTransform(renderer, localSpace_ ? normalised_ : Matrix::ONE, 1);
    program_->SetColor(color);
    program_->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, constants, 12);
    program_->SetUniform(SHADERUNIFORM_PARTICLE_VECTORS, constants + 1, 4);
    program_->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelConstants, 2);

    if (count == 0) {
        renderer.EndProfilerSample(kProfilerDraw);
        return;
    }
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    layout->BindClientArray(pool.GetScratch(), stride);
    renderer.BeginProfilerSample(kProfilerDrawCall);
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, count * 4, 0, count * 2);
    renderer.EndProfilerSample(kProfilerDrawCall);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    layout->Unbind();
    renderer.EndProfilerSample(kProfilerDraw);
}
