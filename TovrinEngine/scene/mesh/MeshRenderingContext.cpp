#include "scene/mesh/MeshRenderingContext.h"

#include "render/effects/FakeShadows.h"

#include "core/base/GameConsole.h"
#include "core/threads/CommandQueue.h"
#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"
#include "render/mesh/InstancedDrawBatch.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/mesh/MeshEntity.h"

#include <cstring>

namespace {

constexpr uint32_t kPaletteEntryBytes = sizeof(Matrix3x4);
constexpr uint32_t kPaletteHeaderBytes = 4;
constexpr uint32_t kPalettePartHeaderBytes = 12;

MeshRenderingContext::EffectDrawer gEffectDrawer = nullptr;

}  // namespace

// Room in one task for the part form's header and its matrices.
const uint32_t MeshRenderingContext::kMaxPaletteBonesPerCommand =
    (kRenderTaskMaxPayload - kRenderCommandHeaderBytes - kPalettePartHeaderBytes) / kPaletteEntryBytes;

struct MeshRenderingContext::Arguments {
    MeshRenderData* geometry = nullptr;
    uint32_t value = 0;
    uint32_t total = 0;
    uint32_t first = 0;
    Vector vector;
    Vector second;
    Vector third;
    float scalar = 0.0f;
    void* record = nullptr;
};

MeshRenderingContext::MeshRenderingContext(uint32_t id, MeshEntity* entity, uint32_t constructionFlags,
                                           MeshRenderData* geometry, uint32_t shaderPreset, const Vector& color)
    : EntityRenderingContext(id, entity, constructionFlags), shaderPreset_(shaderPreset)
{
    // The object is not shared yet: its own fields are set here directly.
    if (entity) {
        lightmapCoordinates_ = entity->GetLightmapUVMulAdd();
        lightmapId_ = entity->GetLightmapID();
    }
    if (geometry) {
        Arguments arguments;
        arguments.geometry = geometry;
        Send(MESHCOMMAND_GEOMETRY, arguments, nullptr, 0);
    }
    PostLocalColor(color);
}

MeshRenderingContext::~MeshRenderingContext() = default;

void MeshRenderingContext::SetEffectDrawer(EffectDrawer drawer)
{
    gEffectDrawer = drawer;
}

// --- commands -----------------------------------------------------------------------------------------

void MeshRenderingContext::PostShaderPreset(uint32_t index)
{
    Arguments arguments;
    arguments.value = index;
    Send(MESHCOMMAND_SHADER_PRESET, arguments, nullptr, 0);
}

void MeshRenderingContext::PostPalette(const Matrix3x4* palette, uint32_t count)
{
    if (count > 0 && !palette)
        return;
    Arguments arguments;
    if (count <= kMaxPaletteBonesPerCommand) {
        arguments.value = count;
        Send(MESHCOMMAND_PALETTE, arguments, palette, count);
        return;
    }
    if (!splitLogged_) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "MeshRenderingContext: a palette of %u bones is sent in parts of %u",
                               count, kMaxPaletteBonesPerCommand);
        splitLogged_ = true;
    }
    arguments.total = count;
    for (uint32_t first = 0; first < count; first += kMaxPaletteBonesPerCommand) {
        const uint32_t part = count - first < kMaxPaletteBonesPerCommand ? count - first : kMaxPaletteBonesPerCommand;
        arguments.first = first;
        arguments.value = part;
        Send(MESHCOMMAND_PALETTE_PART, arguments, palette + first, part);
    }
}

void MeshRenderingContext::PostLightmap(const Vector& coordinates, uint32_t id)
{
    Arguments arguments;
    arguments.vector = coordinates;
    arguments.value = id;
    Send(MESHCOMMAND_LIGHTMAP, arguments, nullptr, 0);
}

void MeshRenderingContext::PostEffectRecord(void* record)
{
    Arguments arguments;
    arguments.record = record;
    Send(MESHCOMMAND_EFFECT_RECORD, arguments, nullptr, 0);
}

void MeshRenderingContext::PostShadow(const Vector& rectangle, const Vector& scaleAndOffset)
{
    Arguments arguments;
    arguments.vector = rectangle;
    arguments.second = scaleAndOffset;
    Send(MESHCOMMAND_SHADOW, arguments, nullptr, 0);
}

void MeshRenderingContext::PostProjectedShadow(const Vector& rectangle, const Vector& scaleAndOffset,
                                               const Vector& source, float maxDistance, int32_t bone, uint8_t list)
{
    Arguments arguments;
    arguments.vector = rectangle;
    arguments.second = scaleAndOffset;
    arguments.third = source;
    arguments.scalar = maxDistance;
    arguments.value = uint32_t(bone);
    arguments.first = list;
    Send(MESHCOMMAND_PROJECTED_SHADOW, arguments, nullptr, 0);
}

void MeshRenderingContext::Send(uint32_t command, const Arguments& arguments, const Matrix3x4* matrices,
                                uint32_t matrixCount)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        Apply(command, arguments, matrices);
        return;
    }
    uint32_t bytes = 0;
    switch (command) {
    case MESHCOMMAND_GEOMETRY:
    case MESHCOMMAND_EFFECT_RECORD: bytes = kPointerBytes; break;
    case MESHCOMMAND_SHADER_PRESET: bytes = 4; break;
    case MESHCOMMAND_PALETTE: bytes = kPaletteHeaderBytes + matrixCount * kPaletteEntryBytes; break;
    case MESHCOMMAND_PALETTE_PART: bytes = kPalettePartHeaderBytes + matrixCount * kPaletteEntryBytes; break;
    case MESHCOMMAND_LIGHTMAP: bytes = sizeof(Vector) + 4; break;
    case MESHCOMMAND_SHADOW: bytes = 2 * sizeof(Vector); break;
    case MESHCOMMAND_PROJECTED_SHADOW: bytes = 3 * sizeof(Vector) + 4 + 4 + 4; break;
    default: return;
    }
    if (!renderer->BeginObjectCommand(&MeshRenderingContext::HandleCommand, command, this, bytes))
        return;
    switch (command) {
    case MESHCOMMAND_GEOMETRY: renderer->WriteTaskValue(arguments.geometry); break;
    case MESHCOMMAND_EFFECT_RECORD: renderer->WriteTaskValue(arguments.record); break;
    case MESHCOMMAND_SHADER_PRESET: renderer->WriteTaskValue(arguments.value); break;
    case MESHCOMMAND_PALETTE_PART:
        renderer->WriteTaskValue(arguments.total);
        renderer->WriteTaskValue(arguments.first);
        [[fallthrough]];
    case MESHCOMMAND_PALETTE:
        renderer->WriteTaskValue(arguments.value);
        renderer->WriteTaskBytes(matrices, matrixCount * kPaletteEntryBytes);
        break;
    case MESHCOMMAND_LIGHTMAP:
        renderer->WriteTaskValue(arguments.vector);
        renderer->WriteTaskValue(arguments.value);
        break;
    case MESHCOMMAND_SHADOW:
        renderer->WriteTaskValue(arguments.vector);
        renderer->WriteTaskValue(arguments.second);
        break;
    case MESHCOMMAND_PROJECTED_SHADOW:
        renderer->WriteTaskValue(arguments.vector);
        renderer->WriteTaskValue(arguments.second);
        renderer->WriteTaskValue(arguments.third);
        renderer->WriteTaskValue(arguments.scalar);
        renderer->WriteTaskValue(arguments.value);
        renderer->WriteTaskValue(arguments.first);
        break;
    default: break;
    }
}

void MeshRenderingContext::HandleCommand(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    MeshRenderingContext* self = nullptr;
    Arguments arguments;
    bool ok = reader.ReadValue(self);
    const Matrix3x4* matrices = nullptr;
    switch (command) {
    case MESHCOMMAND_GEOMETRY: ok = ok && reader.ReadValue(arguments.geometry); break;
    case MESHCOMMAND_EFFECT_RECORD: ok = ok && reader.ReadValue(arguments.record); break;
    case MESHCOMMAND_SHADER_PRESET: ok = ok && reader.ReadValue(arguments.value); break;
    case MESHCOMMAND_PALETTE_PART:
        ok = ok && reader.ReadValue(arguments.total) && reader.ReadValue(arguments.first);
        [[fallthrough]];
    case MESHCOMMAND_PALETTE: {
        ok = ok && reader.ReadValue(arguments.value);
        // The matrices are copied out of the batch: the ring gives no alignment.
        const void* bytes = ok ? reader.SkipRead(arguments.value * kPaletteEntryBytes) : nullptr;
        ok = ok && (arguments.value == 0 || bytes);
        static DynArray<Matrix3x4> copy;
        if (ok && arguments.value > 0) {
            copy.Resize(int(arguments.value));
            std::memcpy(static_cast<void*>(copy.Data()), bytes, arguments.value * kPaletteEntryBytes);
            matrices = copy.Data();
        }
        break;
    }
    case MESHCOMMAND_LIGHTMAP:
        ok = ok && reader.ReadValue(arguments.vector) && reader.ReadValue(arguments.value);
        break;
    case MESHCOMMAND_SHADOW: ok = ok && reader.ReadValue(arguments.vector) && reader.ReadValue(arguments.second); break;
    case MESHCOMMAND_PROJECTED_SHADOW:
        ok = ok && reader.ReadValue(arguments.vector) && reader.ReadValue(arguments.second) &&
             reader.ReadValue(arguments.third) && reader.ReadValue(arguments.scalar) &&
             reader.ReadValue(arguments.value) && reader.ReadValue(arguments.first);
        break;
    default: ok = false; break;
    }
    if (!ok || !self) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "MeshRenderingContext: command %u arrived without its object or arguments",
                             command);
        return;
    }
    self->Apply(command, arguments, matrices);
}

void MeshRenderingContext::Apply(uint32_t command, const Arguments& arguments, const Matrix3x4* matrices)
{
    switch (command) {
    case MESHCOMMAND_GEOMETRY:
        if (geometry_.Get() != arguments.geometry)
            geometry_.Set(arguments.geometry);
        meshFlags_ = geometry_.Get() && geometry_->GetFlagByte(MESHFLAGBYTE_RENDER_OBJECT) ? kMeshRenderObjectFlag : 0;
        break;
    case MESHCOMMAND_SHADER_PRESET: shaderPreset_ = arguments.value; break;
    case MESHCOMMAND_PALETTE:
        if (uint32_t(palette_.Count()) != arguments.value) {
            palette_.Release();
            palette_.Resize(int(arguments.value));
            ++paletteAllocations_;
        }
        if (arguments.value > 0)
            std::memcpy(static_cast<void*>(palette_.Data()), matrices, arguments.value * kPaletteEntryBytes);
        break;
    case MESHCOMMAND_PALETTE_PART:
        if (uint32_t(palette_.Count()) != arguments.total) {
            palette_.Release();
            palette_.Resize(int(arguments.total));
            ++paletteAllocations_;
        }
        if (uint64_t(arguments.first) + arguments.value <= arguments.total && arguments.value > 0)
            std::memcpy(static_cast<void*>(palette_.Data() + arguments.first), matrices,
                        arguments.value * kPaletteEntryBytes);
        break;
    case MESHCOMMAND_LIGHTMAP:
        lightmapCoordinates_ = arguments.vector;
        lightmapId_ = arguments.value;
        break;
    case MESHCOMMAND_EFFECT_RECORD: effectRecord_ = arguments.record; break;
    case MESHCOMMAND_SHADOW:
        shadowRectangle_ = arguments.vector;
        shadowScaleAndOffset_ = arguments.second;
        shadowConfigured_ = true;
        break;
    case MESHCOMMAND_PROJECTED_SHADOW:
        projectedRectangle_ = arguments.vector;
        projectedScaleAndOffset_ = arguments.second;
        projectedSource_ = arguments.third;
        projectedMaxDistance_ = arguments.scalar;
        projectedBone_ = int32_t(arguments.value);
        shadowList_ = uint8_t(arguments.first);
        break;
    default: break;
    }
}

// --- drawing -------------------------------------------------------------------------------------------

void MeshRenderingContext::DrawSecondPass(const Matrix& matrix, uint32_t flags)
{
    MeshRenderData* geometry = geometry_.Get();
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!geometry || !renderer)
        return;
    const bool mirrored = (flags != 0) != IsMirrored();
    geometry->DrawInstance(*renderer, matrix, GetLocalColor(), shaderPreset_, mirrored, palette_.Data(),
                           uint32_t(palette_.Count()));
}

uint32_t MeshRenderingContext::GetOutlineFlags(uint32_t) const
{
    const MeshRenderData* geometry = geometry_.Get();
    return geometry ? geometry->GetPresetMask(shaderPreset_) : 0;
}

void MeshRenderingContext::Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passKind, uint32_t)
{
    MeshRenderData* geometry = geometry_.Get();
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!geometry || !renderer)
        return;
    if (!(flags & MESHDRAW_SINGLE_COLOR)) {
        const Vector pass = passData ? *static_cast<const Vector*>(passData) : Vector(1, 1, 1, 1);
        const Vector color = pass * GetLocalColor();
        // A rigid instance joins the pass's open batch; with bones it is drawn now.
        gInstancedDrawBatch.Add(*renderer, geometry, matrix, GetInverseWorldMatrix(), color, 1.0f, IsMirrored(),
                                shaderPreset_, palette_.Data(), uint32_t(palette_.Count()), 0, int(passKind), 0);
        return;
    }
    if (passKind == 2)
        return;
    const Vector color = (flags & MESHDRAW_WHITE) ? Vector(1, 1, 1, 1) : GetBaseColor();
    geometry->DrawSingleColor(*renderer, matrix, color, palette_.Data(), uint32_t(palette_.Count()));
}

uint32_t MeshRenderingContext::DrawOutline(const Matrix& matrix, uint32_t)
{
    MeshRenderData* geometry = geometry_.Get();
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!geometry || !renderer)
        return 0;
    return geometry->DrawSpecialPass(*renderer, matrix, IsMirrored() ? 1 : 0, shaderPreset_, palette_.Data(),
                                     uint32_t(palette_.Count()))
               ? 1
               : 0;
}

bool MeshRenderingContext::GetFakeShadowDescription(FakeShadowDescription& description) const
{
    const MeshRenderData* geometry = geometry_.Get();
    if (!geometry)
        return false;
    const BoundingBox4& box = geometry->GetLocalBox();
    const float sizeX = box.Max.x - box.Min.x;
    const float sizeZ = box.Max.z - box.Min.z;
    if (!(sizeX > 0.0f) || !(sizeZ > 0.0f))
        return false;
    const FakeShadowDescription footprint = FakeShadowDescription::ForFootprint(
        sizeX, sizeZ, 0.5f * (box.Min.x + box.Max.x), 0.5f * (box.Min.z + box.Max.z));
    // Unconfigured objects take the shadow texture's first cell, unscaled.
    description = FakeShadowDescription::ForConfiguredFootprint(footprint, shadowRectangle_, shadowScaleAndOffset_);
    if (projectedBone_ < 0)
        return true;
    // The projected quad centres on where the ray meets the ground.
    const FakeShadowDescription projected = FakeShadowDescription::ForConfiguredFootprint(
        FakeShadowDescription::ForFootprint(sizeX, sizeZ, 0.0f, 0.0f), projectedRectangle_, projectedScaleAndOffset_);
    std::memcpy(description.projectedRectangle, projected.blobRectangle, sizeof(description.projectedRectangle));
    std::memcpy(description.projectedSize, projected.blobSize, sizeof(description.projectedSize));
    std::memcpy(description.projectedPivot, projected.blobPivot, sizeof(description.projectedPivot));
    description.sourcePoint = projectedSource_;
    description.maxDistance = projectedMaxDistance_;
    description.shadowBone = projectedBone_;
    description.list = shadowList_;
    return true;
}

void MeshRenderingContext::AddFakeShadows(uint32_t flags)
{
    FakeShadowDescription description;
    if (!(flags & 0x40) || IsHidden() || !GetFakeShadowDescription(description))
        return;
    gFakeShadowBatch.AddShadow(GetWorldMatrix(), GetInverseWorldMatrix(), palette_.Data(), uint32_t(palette_.Count()),
                               description);
}

void MeshRenderingContext::DrawReduced(const Matrix& matrix, uint32_t flags)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (effectRecord_ && gEffectDrawer && renderer)
        gEffectDrawer(*renderer, *this, matrix, flags, effectRecord_);
}
