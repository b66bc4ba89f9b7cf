#pragma once
// MeshRenderingContext: the render object of a mesh entity - the entity
// render object's snapshot plus what drawing a mesh needs: the template's
// geometry, the selected shader preset, the bone palette of the entity's
// animation controller, the lightmap coordinates and an optional effect
// record that game code supplies for the reduced-resolution pass.
//
// Mesh commands travel like the base's commands (object-command tasks, in
// posting order; applied at once when no renderer runs):
// | code | posted by          | arguments                       | effect                            |
// |------|--------------------|---------------------------------|-----------------------------------|
// | 0    | construction       | geometry pointer                | weak reference to the geometry    |
// | 1    | PostShaderPreset   | u32 index                       | shader preset                     |
// | 2    | PostPalette        | u32 count, count x 48 bytes     | the palette, reallocated only     |
// |      |                    |                                 | when the count changes            |
// | 3    | PostLightmap       | vec4, u32                       | lightmap coordinates and id       |
// | 4    | PostEffectRecord   | pointer                         | effect record                     |
// | 5    | PostPalette        | u32 total, u32 first, u32 n,    | one part of a palette too large   |
// |      |                    | n x 48 bytes                    | for one render batch              |
// A palette travels by value, so the controller may rewrite its own every
// frame without a lock. One render batch holds kMaxPaletteBonesPerCommand
// bones; larger palettes go as several parts (logged once per object).
//
// Threads: built on the application thread, then owned by the render thread;
// the application thread only posts commands.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/EntityRenderingContext.h"

#include <cstdint>

class CommandQueue;
class MeshEntity;
struct FakeShadowDescription;
class TovrinRenderer;

enum MeshRenderingCommand : uint32_t {
    MESHCOMMAND_GEOMETRY = 0,
    MESHCOMMAND_SHADER_PRESET = 1,
    MESHCOMMAND_PALETTE = 2,
    MESHCOMMAND_LIGHTMAP = 3,
    MESHCOMMAND_EFFECT_RECORD = 4,
    MESHCOMMAND_PALETTE_PART = 5,
    MESHCOMMAND_SHADOW = 6,
    MESHCOMMAND_PROJECTED_SHADOW = 7,
};

// Draw flag bits of the passes.
enum MeshDrawFlag : uint32_t {
    MESHDRAW_SINGLE_COLOR = 1,
    MESHDRAW_WHITE = 2,
};

// Construction flag bit of mesh objects: set while the geometry's sixth flag byte is set.
constexpr uint32_t kMeshRenderObjectFlag = 2;

class MeshRenderingContext : public EntityRenderingContext {
public:
    static const uint32_t kMaxPaletteBonesPerCommand;

    // Application thread: the base snapshot, then command 0 with the geometry.
    MeshRenderingContext(uint32_t id, MeshEntity* entity, uint32_t constructionFlags, MeshRenderData* geometry,
                         uint32_t shaderPreset, const Vector& color);
    ~MeshRenderingContext() override;

    // --- commands (application thread) -------------------------------------------------------
    void PostShaderPreset(uint32_t index);
    // Splits a palette that does not fit one render batch (logged once).
    void PostPalette(const Matrix3x4* palette, uint32_t count);
    void PostLightmap(const Vector& coordinates, uint32_t id);
    void PostEffectRecord(void* record);
    // The blob of the object's kind: a rectangle (u0, v0, u1, v1) of the
    // shadow texture and the footprint's scale (x, y) and offset (z, w).
    // Without one the blob is the shadow texture's first cell.
    void PostShadow(const Vector& rectangle, const Vector& scaleAndOffset);
    // The projected shadow of the object's kind: where the sun's ray through
    // source (a point of the model, y its height above the model's ground
    // plane) meets the ground, at most maxDistance from the point below it,
    // a quad of the footprint scaled by (x, y) and moved by (z, w) of
    // scaleAndOffset samples rectangle, turned with the heading of the bone
    // (a palette index). list 0: the object's quads go to the first list of
    // the fake shadows, otherwise to the second (red only).
    void PostProjectedShadow(const Vector& rectangle, const Vector& scaleAndOffset, const Vector& source,
                             float maxDistance, int32_t bone, uint8_t list);

    // --- drawing (render thread) -----------------------------------------------------------------
    void DrawSecondPass(const Matrix& matrix, uint32_t flags) override;
    uint32_t GetOutlineFlags(uint32_t passFlags) const override;
    // passData: the pass colour (a Vector), or null for white.
    void Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passKind,
              uint32_t passArgument) override;
    uint32_t DrawOutline(const Matrix& matrix, uint32_t flags) override;
    void DrawReduced(const Matrix& matrix, uint32_t flags) override;
    // A shadow caster (submission flag 0x40) lays a blob of its geometry's
    // footprint under itself into the frame's fake shadows (as its kind's
    // shadow configures it).
    void AddFakeShadows(uint32_t flags) override;
    // The game's drawing of effect records in the reduced pass.
    using EffectDrawer = void (*)(TovrinRenderer& renderer, const MeshRenderingContext& object, const Matrix& matrix,
                                  uint32_t flags, void* record);
    static void SetEffectDrawer(EffectDrawer drawer);

    // --- state (render thread once constructed) ----------------------------------------------------
    MeshRenderData* GetGeometry() const { return geometry_.Get(); }
    uint32_t GetShaderPreset() const { return shaderPreset_; }
    uint32_t GetPaletteCount() const { return uint32_t(palette_.Count()); }
    const Matrix3x4* GetPalette() const { return palette_.Data(); }
    const Vector& GetLightmapCoordinates() const { return lightmapCoordinates_; }
    uint32_t GetLightmapId() const { return lightmapId_; }
    void* GetEffectRecord() const { return effectRecord_; }
    // The kind's shadow as posted (PostShadow); the first cell until then.
    bool HasConfiguredShadow() const { return shadowConfigured_; }
    const Vector& GetShadowRectangle() const { return shadowRectangle_; }
    const Vector& GetShadowScaleAndOffset() const { return shadowScaleAndOffset_; }
    // The fake-shadow description AddFakeShadows hands the batch (the blob
    // of the geometry's footprint and, once posted, the projected quad).
    bool GetFakeShadowDescription(FakeShadowDescription& description) const;
    // The base's construction flags with the mesh's bit.
    uint32_t GetMeshConstructionFlags() const { return GetConstructionFlags() | meshFlags_; }
    uint32_t GetPaletteAllocations() const { return paletteAllocations_; }

private:
    struct Arguments;

    void Send(uint32_t command, const Arguments& arguments, const Matrix3x4* matrices, uint32_t matrixCount);
    void Apply(uint32_t command, const Arguments& arguments, const Matrix3x4* matrices);
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

    SafePointer<MeshRenderData> geometry_;
    uint32_t shaderPreset_ = 0;
    DynArray<Matrix3x4> palette_;
    Vector lightmapCoordinates_ = Vector(1, 1, 0, 0);
    uint32_t lightmapId_ = 0;
    void* effectRecord_ = nullptr;
    Vector shadowRectangle_ = Vector(0.0f, 0.0f, 0.25f, 0.25f);
    Vector shadowScaleAndOffset_ = Vector(1.0f, 1.0f, 0.0f, 0.0f);
    bool shadowConfigured_ = false;
    Vector projectedRectangle_;
    Vector projectedScaleAndOffset_;
    Vector projectedSource_;
    float projectedMaxDistance_ = 0.0f;
    int32_t projectedBone_ = -1;  // -1: no projected quad
    uint8_t shadowList_ = 0;
    uint32_t meshFlags_ = 0;
    uint32_t paletteAllocations_ = 0;
    bool splitLogged_ = false;  // application side
};
