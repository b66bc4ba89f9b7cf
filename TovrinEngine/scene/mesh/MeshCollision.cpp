/*
 * Answers ray and player-collision queries against mesh entities. A ray is moved into the mesh's
 * local space and tested there against either the template's box or the triangles of the current
 * shader preset, and a hit is carried back to world space. Character contacts walk the same
 * triangles but place them in the world instead. Both paths fetch positions through one function,
 * which shares a skinned copy between queries through the entity's animation controller. The
 * contact source has to be installed before the character controller can reach any of this.
 */
#include "scene/mesh/MeshCollision.h"

#include "core/animation/AnimationBuffer.h"
#include "core/profiler/Profiler.h"
#include "render/mesh/MeshGeometry.h"
#include "scene/LineOfSight.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/navigation/CharacterContactSource.h"

#include <cstring>

namespace {

constexpr int kCounterLOSTriangles = PROFILER_LOSTRIANGLES;
constexpr int kCounterCPUSkinning = PROFILER_CPUSKINNING;

// Decodes one stored position. The packed form maps each 16-bit lane to -1..1 and then applies
// scale and offset: a lane of -16384 gives -0.5, which with scale 4 and offset 10 becomes 8.
// Everything that is not purely float is read as packed, so callers check the format first. The
// vertex must have 12 readable bytes in float form and 8 in packed form.
Vector Position(uint32_t format, const uint8_t* vertex, const Vector& offset, const Vector& scale)
{
    if ((format & (COLLISIONFORMAT_FLOAT | COLLISIONFORMAT_PACKED)) == COLLISIONFORMAT_FLOAT) {
        float p[3];
        // Copied rather than read through a cast pointer, because the byte stream promises no
        // float alignment.
        std::memcpy(p, vertex, sizeof(p));
        return Vector(p[0], p[1], p[2], 1.0f);
    }
    int16_t packed[4];
    std::memcpy(packed, vertex, sizeof(packed));
    Vector out;
    for (int lane = 0; lane < 4; ++lane) {
        // The two divisors differ so that both extremes land exactly on the ends: 32767 gives 1
        // and -32768 gives -1.
        const float n = packed[lane] >= 0 ? float(packed[lane]) / 32767.0f : float(packed[lane]) / 32768.0f;
        out[lane] = offset[lane] + scale[lane] * n;
    }
    return out;
}

Vector Cross(const Vector& a, const Vector& b)
{
    Vector out;
    out.Cross(a, b);
    return out;
}

}  // namespace

// Blends on the CPU into a buffer the caller owns, which must have room for count * 3 floats. With
// a format that is neither float nor packed it returns without writing to the buffer.
void SkinCollisionVertices(uint32_t format, const uint8_t* vertices, uint32_t stride, uint32_t count,
                           const Matrix3x4* palette, uint32_t paletteCount, const Vector& decodingOffset,
                           const Vector& decodingScale, float* out)
{
    const uint32_t kind = format & (COLLISIONFORMAT_FLOAT | COLLISIONFORMAT_PACKED);
    if (kind != COLLISIONFORMAT_FLOAT && kind != COLLISIONFORMAT_PACKED)
        return;
    // Opened only after the format check, so the early return cannot leave the sample without its
    // EndSample.
    gProfiler.BeginSample(kCounterCPUSkinning, PROFILERMODE_OWNER);
    // The blend data follows the position directly: four index bytes, then four weight bytes. They
    // start at byte 12 after three floats, or at byte 8 after four 16-bit lanes.
    const uint32_t blendOffset = kind == COLLISIONFORMAT_FLOAT ? 12 : 8;
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* vertex = vertices + size_t(v) * stride;
        Vector p = Position(format, vertex, decodingOffset, decodingScale);
        if (kind == COLLISIONFORMAT_FLOAT)
            p.w = 1.0f;
        const uint8_t* indices = vertex + blendOffset;
        const uint8_t* weights = indices + 4;
        Vector sum(0, 0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            // Weights 128, 127, 0, 0 add up to 255, so the blend is complete after two bones and
            // the loop ends at the third.
            if (k > 0 && weights[k] == 0)
                break;
            // The weight of a skipped bone is dropped and not shared among the others. The check
            // also keeps a bad index from reading past the palette.
            if (indices[k] >= paletteCount)
                continue;
            const Matrix3x4& bone = palette[indices[k]];
            const float w = float(weights[k]) / 255.0f;
            sum += Vector(bone.v[0].Dot4(p), bone.v[1].Dot4(p), bone.v[2].Dot4(p), 0.0f) * w;
        }
        out[v * 3] = sum.x;
        out[v * 3 + 1] = sum.y;
        out[v * 3 + 2] = sum.z;
    }
    gProfiler.EndSample(kCounterCPUSkinning, PROFILERMODE_OWNER);
}

// Prefers the copy already skinned in this buffer generation, then skins a new one, and otherwise
// falls back to the geometry's own positions. The result still counts as success in the fallback,
// so a true return does not prove that the pose was applied. The pointer is borrowed from the
// geometry or the animation buffer, and the caller must not free it.
bool GetCollisionVertices(MeshEntity& entity, uint32_t& format, const uint8_t*& vertices, uint32_t& stride)
{
    // The outputs are reset first so that an entity without geometry leaves a null pointer behind,
    // not the caller's old values.
    format = COLLISIONFORMAT_FLOAT;
    vertices = nullptr;
    stride = 0;
    const MeshTemplate* meshTemplate = entity.GetMeshTemplate();
    const MeshGeometry* geometry = meshTemplate ? meshTemplate->GetGeometry() : nullptr;
    if (!geometry)
        return false;
    vertices = geometry->GetCollisionVertices();
    format = geometry->GetCollisionFormat();
    stride = geometry->GetCollisionStride();
    MeshAnimationController* controller = entity.GetAnimationController();
    if (vertices && controller && (format & COLLISIONFORMAT_SKINNED)) {
        const uint32_t generation = gAnimationBuffer.GetGeneration();
        // The cached copy lives in the animation buffer, so it is asked for by generation; a copy
        // from another generation may point at space since reused.
        if (const float* cached = controller->GetSkinnedVertices(generation)) {
            vertices = reinterpret_cast<const uint8_t*>(cached);
            format = COLLISIONFORMAT_FLOAT;
            stride = 12;
        } else if (controller->GetPaletteCount() > 0) {
            void* space = nullptr;
            uint32_t spaceGeneration = 0;
            // Multiplied in 64 bits because the allocator takes a 32-bit size: 400,000,000
            // vertices need 4,800,000,000 bytes, which would wrap to a far too small request.
            const uint64_t bytes = uint64_t(geometry->GetVertexCount()) * 12;
            if (bytes <= 0xFFFFFFFFu && gAnimationBuffer.Allocate(uint32_t(bytes), space, spaceGeneration)) {
                float* skinned = static_cast<float*>(space);
                SkinCollisionVertices(format, vertices, stride, geometry->GetVertexCount(), controller->GetPalette(),
                                      controller->GetPaletteCount(), geometry->GetDecodingOffset(),
                                      geometry->GetDecodingScale(), skinned);
                // Stored with the generation the allocation returned, not the one read earlier, so
                // the cache entry matches the space it points into.
                controller->SetSkinnedVertices(skinned, spaceGeneration);
                vertices = static_cast<const uint8_t*>(space);
                format = COLLISIONFORMAT_FLOAT;
                stride = 12;
            }
        }
    }
    return vertices != nullptr;
}

// Tests the segment against the preset's material batches and keeps the smallest fraction along
// it. The hit's point and normal are written here; its kind and entity are left to the caller. On
// a miss the hit is not touched.
int IntersectMeshTriangles(const MeshTemplate& meshTemplate, const Vector& start, const Vector& end, uint32_t flags,
                           EntityRayHit& hit, uint32_t format, const uint8_t* vertices, uint32_t stride,
                           uint32_t shaderPreset)
{
    const MeshGeometry* geometry = meshTemplate.GetGeometry();
    if (!geometry)
        return 1;
    // Format and stride are replaced together with the pointer, since the caller's values describe
    // nothing without vertices.
    if (!vertices) {
        vertices = geometry->GetCollisionVertices();
        format = geometry->GetCollisionFormat();
        stride = geometry->GetCollisionStride();
    }
    const uint16_t* indices = geometry->GetIndices();
    if (!vertices || !indices || geometry->GetIndexCount() == 0)
        return 1;
    if (shaderPreset >= uint32_t(geometry->GetPresetCount()))
        return 1;
    const MeshPreset& preset = geometry->GetPreset(int(shaderPreset));
    if (preset.materials.IsEmpty())
        return 1;
    const uint32_t kind = format & (COLLISIONFORMAT_FLOAT | COLLISIONFORMAT_PACKED);
    const bool testable = kind == COLLISIONFORMAT_FLOAT || kind == COLLISIONFORMAT_PACKED;
    // Only walk-map queries and rays that ask for it respect a material's disabled collision;
    // other rays still hit such materials.
    const bool skipDisabled = (flags & (LOSFLAG_QUERYWALKMAP | LOSFLAG_ALLOWCOLLISIONDISABLE)) != 0;
    const bool binary = (flags & LOSFLAG_BINARY) != 0;
    const bool twoSided = (flags & LOSFLAG_FORCETWOSIDED) != 0;
    const uint32_t vertexCount = geometry->GetVertexCount();
    const uint32_t triangleTotal = geometry->GetTriangleCount();
    const Vector& offset = geometry->GetDecodingOffset();
    const Vector& scale = geometry->GetDecodingScale();
    Vector pq = end - start;
    pq.w = 0.0f;

    // Fraction of the segment at the nearest hit so far. Starting at 1 rejects planes beyond the
    // end point, and each hit then tightens the limit.
    float best = 1.0f;
    bool found = false;
    uint32_t counted = 0;
    for (const MeshMaterial& material : preset.materials) {
        if (skipDisabled && material.IsCollisionDisabled())
            continue;
        if (!testable)
            continue;
        const uint32_t first = material.firstTriangle;
        const uint32_t count = material.triangleCount;
        // Summed in 64 bits so that a first of 0xFFFFFFFF with a count of 2 cannot wrap to 1 and
        // pass. The 32-bit sum in the loop below relies on this check.
        if (uint64_t(first) + count > triangleTotal)
            continue;
        bool batchHit = false;
        for (uint32_t t = first; t < first + count; ++t) {
            const uint16_t* triangle = indices + size_t(t) * 3;
            if (triangle[0] >= vertexCount || triangle[1] >= vertexCount || triangle[2] >= vertexCount)
                continue;
            const Vector a = Position(format, vertices + size_t(triangle[0]) * stride, offset, scale);
            const Vector b = Position(format, vertices + size_t(triangle[1]) * stride, offset, scale);
            const Vector c = Position(format, vertices + size_t(triangle[2]) * stride, offset, scale);
            const Vector pa = a - start;
            const Vector pb = b - start;
            const Vector pc = c - start;
            // These three products tell on which side of each edge the segment's line passes;
            // equal signs mean it goes through the triangle. From (0,0,-1) to (0,0,1) with corners
            // (0,1,0), (1,-1,0), (-1,-1,0) they are -2, -4 and -2, a front hit. Zero counts as
            // inside, so a line through a shared edge does not slip between neighbours.
            const float u = pq.Dot3(Cross(pa, pb));
            const float v = pq.Dot3(Cross(pb, pc));
            const float w = pq.Dot3(Cross(pc, pa));
            const bool front = u <= 0.0f && v <= 0.0f && w <= 0.0f;
            const bool back = u >= 0.0f && v >= 0.0f && w >= 0.0f;
            if (!front && !(twoSided && back))
                continue;
            const Vector n = Cross(b - a, c - a);
            const float denominator = n.Dot3(pq);
            // Zero for a degenerate triangle, a zero-length segment or one parallel to the plane.
            // All three edge products can be zero in these cases too, so the edge test alone would
            // let them reach the division.
            if (denominator == 0.0f)
                continue;
            // In the example above the normal is (0,0,-4), giving -4 / -8 = 0.5, the middle of the
            // segment.
            const float along = n.Dot3(pa) / denominator;
            if (along < 0.0f || along > best)
                continue;
            best = along;
            hit.normal = Vector(n.x, n.y, n.z, 0.0f);
            found = true;
            batchHit = true;
            if (binary)
                break;
        }
        // Adds the whole batch, even when a binary test left it early.
        counted += count;
        if (binary && batchHit)
            break;
    }
    gProfiler.SetCounterValue(kCounterLOSTriangles, float(counted), PROFILERMODE_OWNER);
    if (!found)
        return 1;
    hit.point = start * (1.0f - best) + end * best;
    hit.point.w = 1.0f;
    return 0;
}

namespace {

// The collision a ray test of these flags and mask uses; MESHCOLLISION_NONE
// when the ray passes through the entity.
uint32_t RayCollisionType(const MeshTemplate* meshTemplate, bool losDisabled, uint32_t flags, uint32_t mask)
{
    // One bit shared by the ray's mask and the template's mask is enough to let the ray through:
    // mask 6 against template mask 4 gives 4, so there is no test.
    if (!meshTemplate || (mask & meshTemplate->GetLOSMask()) || losDisabled)
        return MESHCOLLISION_NONE;
    // Checked before the exact flag, so a walk-map query uses the player collision type even when
    // both flags are set.
    if (flags & LOSFLAG_QUERYWALKMAP)
        return meshTemplate->GetPlayerCollisionType();
    if (flags & LOSFLAG_EXACT)
        return meshTemplate->GetExactLOSCollisionType();
    return meshTemplate->GetRoughLOSCollisionType();
}

}  // namespace

// Makes the same choice as IntersectRay, so false means that call would return 1 for the same
// flags and mask. True only means that a test is worth running.
bool MeshEntity::MayIntersectRay(uint32_t flags, uint32_t mask) const
{
    return RayCollisionType(GetMeshTemplate(), CheckFlag(ENTITYFLAG_DISABLE_LOS), flags, mask) != MESHCOLLISION_NONE;
}

// Returns 0 on a hit and 1 on a miss, and writes to the optional hit record only on a hit.
int MeshEntity::IntersectRay(const Vector& from, const Vector& to, uint32_t flags, uint32_t mask, void*,
                             EntityRayHit* hit)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const uint32_t type = RayCollisionType(meshTemplate, CheckFlag(ENTITYFLAG_DISABLE_LOS), flags, mask);
    if (type == MESHCOLLISION_NONE)
        return 1;
    // Moving two end points into local space is cheaper than moving the vertices into the world,
    // and lets the stored box be used as it is.
    const Matrix& inverse = GetInversedGlobalLocationMatrix();
    Vector start = from;
    start.TransformPoint(inverse);
    Vector end = to;
    end.TransformPoint(inverse);
    EntityRayHit local;
    // A box is enough unless the ray is both a walk-map query and exact; that combination goes on
    // to the triangles even for a box type.
    if (type == MESHCOLLISION_BOX &&
        (flags & (LOSFLAG_QUERYWALKMAP | LOSFLAG_EXACT)) != (LOSFLAG_QUERYWALKMAP | LOSFLAG_EXACT)) {
        Vector point;
        if (!meshTemplate->GetEffectiveCollisionBox().CollidesWithSegment3D(start, end, point))
            return 1;
        if (hit) {
            point.w = 1.0f;
            point.TransformPoint(GetGlobalLocationMatrix());
            hit->point = point;
            hit->normal = to - from;
            hit->kind = LOSRESULT_ENTITY;
            hit->entity = this;
        }
        return 0;
    }
    uint32_t format = 0;
    const uint8_t* vertices = nullptr;
    uint32_t stride = 0;
    if (!GetCollisionVertices(*this, format, vertices, stride))
        return 1;
    if (IntersectMeshTriangles(*meshTemplate, start, end, flags, local, format, vertices, stride,
                               GetCurrentShaderPreset()) != 0)
        return 1;
    if (hit) {
        local.point.TransformPoint(GetGlobalLocationMatrix());
        // Transformed as a direction so that the entity's position does not leak into the normal.
        local.normal.TransformDirection(GetGlobalLocationMatrix());
        local.normal.w = 0.0f;
        hit->point = local.point;
        hit->normal = local.normal;
        hit->kind = LOSRESULT_ENTITY;
        hit->entity = this;
    }
    return 0;
}

// Adds to the list without clearing it. True means the entity has collision to offer, even if its
// materials were all skipped and no triangle was added.
bool AppendMeshCharacterTriangles(MeshEntity& entity, DynArray<CharacterTriangle>& out)
{
    const MeshTemplate* meshTemplate = entity.GetMeshTemplate();
    if (!meshTemplate)
        return false;
    const Matrix& world = entity.GetGlobalLocationMatrix();
    switch (meshTemplate->GetPlayerCollisionType()) {
    case MESHCOLLISION_BOX: AppendBoxTriangles(meshTemplate->GetEffectiveCollisionBox(), world, out); return true;
    case MESHCOLLISION_FACE: break;
    default: return false;
    }
    const MeshGeometry* geometry = meshTemplate->GetGeometry();
    uint32_t format = 0;
    const uint8_t* vertices = nullptr;
    uint32_t stride = 0;
    if (!geometry || !GetCollisionVertices(entity, format, vertices, stride))
        return false;
    const uint16_t* indices = geometry->GetIndices();
    const uint32_t kind = format & (COLLISIONFORMAT_FLOAT | COLLISIONFORMAT_PACKED);
    const uint32_t preset = entity.GetCurrentShaderPreset();
    if (!indices || (kind != COLLISIONFORMAT_FLOAT && kind != COLLISIONFORMAT_PACKED) ||
        preset >= uint32_t(geometry->GetPresetCount()))
        return false;
    const uint32_t vertexCount = geometry->GetVertexCount();
    const uint32_t triangleTotal = geometry->GetTriangleCount();
    const Vector& offset = geometry->GetDecodingOffset();
    const Vector& scale = geometry->GetDecodingScale();
    for (const MeshMaterial& material : geometry->GetPreset(int(preset)).materials) {
        // Disabled materials are skipped unconditionally here, whereas the ray test does so only
        // under certain flags. The 64-bit sum guards against wrapping as it does there.
        if (material.IsCollisionDisabled() || uint64_t(material.firstTriangle) + material.triangleCount > triangleTotal)
            continue;
        for (uint32_t t = material.firstTriangle; t < material.firstTriangle + material.triangleCount; ++t) {
            const uint16_t* triangle = indices + size_t(t) * 3;
            if (triangle[0] >= vertexCount || triangle[1] >= vertexCount || triangle[2] >= vertexCount)
                continue;
            CharacterTriangle placed;
            for (int corner = 0; corner < 3; ++corner) {
                Vector point = Position(format, vertices + size_t(triangle[corner]) * stride, offset, scale);
                // The packed form decodes its fourth lane like the others, so w is set to 1 to
                // make this a plain point before the transform.
                point.w = 1.0f;
                point.TransformPoint(world);
                placed.corners[corner] = point;
            }
            out.Add(placed);
        }
    }
    return true;
}

namespace {

// Holds no state, so one instance can serve every query.
class MeshCharacterContactSource final : public CharacterContactSource {
public:
    bool AppendTriangles(const Entity* mesh, DynArray<CharacterTriangle>& out) override
    {
        // Only mesh entities are asked; collision vertices may be skinned into
        // the animation buffer on the way, which the entity owns.
        return mesh &&
               AppendMeshCharacterTriangles(*const_cast<MeshEntity*>(static_cast<const MeshEntity*>(mesh)), out);
    }
};

}  // namespace

// The static object outlives the call, so the registered pointer stays valid, and calling again
// registers the same object.
void InstallMeshCharacterContacts()
{
    static MeshCharacterContactSource source;
    SetCharacterContactSource(&source);
}
