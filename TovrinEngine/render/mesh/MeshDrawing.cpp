// The drawing routines of MeshRenderData (render thread only). Every GL state
// change goes through the renderer's state cache; the geometry's buffers are
// bound for one draw and unbound after it, so that the next drawing routine
// of any subsystem starts from a clean vertex state.

#include "render/mesh/MeshRenderData.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/lights/FrameLightSelection.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureResource.h"

#include "core/base/Memory.h"
#include "core/base/Time.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

const SceneParametersRenderObject& CurrentSceneParameters()
{
    return gSceneLightmaps.GetCurrentParameters();
}

// Render-thread scratch buffers shared by every mesh.
DynArray<uint8_t> gSkinScratch;
struct SortRecord {
    uint16_t indices[3];
    float distance;
};
DynArray<SortRecord> gSortScratch;
DynArray<uint16_t> gSortedIndices;

// The bone window of a material: both 0 means every bone of the mesh.
void BoneWindow(const MeshMaterial& material, uint32_t boneCount, uint32_t& first, uint32_t& count)
{
    first = 0;
    count = boneCount;
    if (material.firstBone == 0 && material.lastBone == 0)
        return;
    first = std::min<uint32_t>(material.firstBone, boneCount);
    const uint32_t last = std::min<uint32_t>(uint32_t(material.lastBone) + 1, boneCount);
    count = last > first ? last - first : 0;
}

// The "DynamicLights" rows of an instance: the frame's lights reaching its
// world box, packed; the rows of unused lights stay zero (no light), so a
// value left from an earlier draw never shines on.
constexpr uint32_t kDynamicLightRows = FrameLightSelection::kMaxLightsPerObject * FrameLightSelection::kVectorsPerLight;

void PackDynamicLights(const BoundingBox4& worldBox, Vector (&rows)[kDynamicLightRows])
{
    for (Vector& row : rows)
        row = Vector(0, 0, 0, 0);
    const RenderLight* selected[FrameLightSelection::kMaxLightsPerObject];
    const uint32_t count = FrameLightSelection::Select(worldBox, selected, FrameLightSelection::kMaxLightsPerObject);
    FrameLightSelection::Pack(selected, count, rows);
}

Vector Blend3x4(const Matrix3x4& bone, const Vector& point, float w)
{
    const Vector p(point.x, point.y, point.z, w);
    return Vector(bone.v[0].Dot4(p), bone.v[1].Dot4(p), bone.v[2].Dot4(p), 0.0f);
}

}  // namespace

uint32_t MeshRenderData::CullFor(const TovrinRenderer& renderer, const MeshMaterial& material, uint8_t mirrored)
{
    if (material.flags & MESHMATERIAL_TWO_SIDED)
        return CULLMODE_NONE;
    // The meshes' front faces wind clockwise on screen; GL's front (counter-
    // clockwise) is what gets culled, unless exactly one of the pass and the
    // object mirrors.
    const bool same = (mirrored != 0) == renderer.IsMirrored();
    bool cullFront = same;
    if (material.flags & MESHMATERIAL_REVERSED_CULLING)
        cullFront = !cullFront;
    return cullFront ? CULLMODE_FRONT : CULLMODE_BACK;
}

void MeshRenderData::BindGeometry(TovrinRenderer&) const
{
    if (layouts_[0])
        layouts_[0]->BindBuffers(vertexBuffers_[0], vertexStride_, 0, nullptr, 0);
}

void MeshRenderData::UnbindGeometry(TovrinRenderer&) const
{
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (layouts_[0])
        layouts_[0]->Unbind();
}

void MeshRenderData::SetLightingUniforms(TovrinRenderer& renderer, const LinkedShaderProgram& program) const
{
    const SceneParametersRenderObject& parameters = CurrentSceneParameters();
    if (renderer.GetDeviceClass() == 0) {
        Vector secondary = parameters.secondaryColor;
        secondary.w = parameters.wrapAroundFactor;
        Vector cloud = parameters.cloudColor;
        cloud.x *= 0.25f;
        cloud.y *= 0.25f;
        cloud.z *= 0.25f;
        const Vector sun[7] = {-parameters.lightDirection,
                               -parameters.specularDirection,
                               parameters.lightColor,
                               parameters.sideColor,
                               secondary,
                               parameters.specularColor,
                               cloud};
        program.SetUniform(SHADERUNIFORM_SUN_PARAMS, sun, 7);
        Matrix projection;
        projection.Transpose(gSceneLightmaps.GetCloudScrollMatrix());
        program.SetUniform(SHADERUNIFORM_CLOUD_TEXTURE_PROJECTION, projection.v, 3);
    } else {
        Vector secondary = parameters.secondaryColor - parameters.sideColor;
        secondary.w = parameters.wrapAroundFactor;
        const Vector sun[3] = {parameters.lightColor - parameters.sideColor, parameters.sideColor, secondary};
        program.SetUniform(SHADERUNIFORM_SUN_PARAMS, sun, 3);
        program.SetUniform(SHADERUNIFORM_CLOUD_COLOR, parameters.cloudColor);
    }
    if (GLTexture* cloudTexture = parameters.GetCloudTexture())
        renderer.SetTexture(4, cloudTexture, 1);
}

void MeshRenderData::SetEnvironmentUniforms(const TovrinRenderer& renderer, const LinkedShaderProgram& program,
                                            const Matrix& world) const
{
    const SceneParametersRenderObject& parameters = CurrentSceneParameters();
    const Vector& fog = gSceneLightmaps.GetFogFactors();
    program.SetFogParams(renderer, world, fog.x, fog.y, parameters.fogColor);
    if (program.HasUniform(SHADERUNIFORM_SUN_DIRECTION)) {
        // The direction the sunlight travels, in the object's own space.
        Matrix inverseWorld;
        inverseWorld.Inverse(world);
        Vector direction = parameters.lightDirection;
        direction.w = 0.0f;
        direction.Transform(inverseWorld);
        direction.w = 0.0f;
        const float length = std::sqrt(direction.Dot3(direction));
        program.SetUniform(SHADERUNIFORM_SUN_DIRECTION, length > 0.0f ? direction * (1.0f / length) : direction);
    }
    program.SetUniform(SHADERUNIFORM_SCREEN_COLOR_RANGE, &gSceneLightmaps.GetScreenColorFactor(0), 2);
}

void MeshRenderData::SetMaterialState(TovrinRenderer& renderer, const MeshMaterial& material,
                                      const LinkedShaderProgram& program, bool mirrored, float seconds) const
{
    program.SetUniform(SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX, boxes_, 2);
    program.SetUniform(SHADERUNIFORM_MAPPING_TRANSFORM, material.GetMappingTransform(boxes_[2], boxes_[3], seconds));
    SetLightingUniforms(renderer, program);
    for (const MeshTextureSlot& slot : material.slots) {
        GLTexture* texture = slot.texture ? slot.texture->GetTexture() : nullptr;
        if (texture && slot.kind < GLStateCache::kTextureUnits)
            renderer.SetTexture(slot.kind, texture, slot.samplerFlags);
    }
    const uint32_t blend = material.stateWords[MESHSTATE_BLEND_MODE];
    renderer.SetBlendMode(blend < BLENDMODE_RESET_MARKER ? blend : BLENDMODE_NONE);
    const uint32_t writeMode = material.stateWords[MESHSTATE_DEPTH_WRITE];
    const bool write = writeMode == 2 || (writeMode == 0 && blend == BLENDMODE_NONE);
    renderer.SetDepthState(material.stateWords[MESHSTATE_DEPTH_READ] ? DEPTHFUNC_LESS_EQUAL : DEPTHFUNC_ALWAYS, write,
                           0.0f, 0.0f);
    renderer.SetCullMode(CullFor(renderer, material, mirrored ? 1 : 0));
}

void MeshRenderData::DrawPart(TovrinRenderer& renderer, const MeshMaterial& material,
                              const LinkedShaderProgram& program, const Matrix& placed, const Vector& color,
                              const Matrix& lightsWorld) const
{
    program.SetTransform(renderer, placed, 1);
    program.SetColor(color);
    SetEnvironmentUniforms(renderer, program, placed);
    // Only the DYNAMIC_LIGHTS variants read the frame's lights; an instance's
    // lights are chosen by the mesh's box placed in the world.
    if (program.HasUniform(SHADERUNIFORM_DYNAMIC_LIGHTS)) {
        Vector dynamicLights[kDynamicLightRows];
        BoundingBox4 worldBox;
        worldBox.Transform3D(localBox_, lightsWorld);
        PackDynamicLights(worldBox, dynamicLights);
        program.SetUniform(SHADERUNIFORM_DYNAMIC_LIGHTS, dynamicLights, kDynamicLightRows);
    }
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, vertexCount_, material.firstTriangle * 3,
                                   material.triangleCount);
}

void MeshRenderData::DrawInstance(TovrinRenderer& renderer, const Matrix& world, const Vector& color, uint32_t preset,
                                  bool mirrored, const Matrix3x4* bones, uint32_t boneCount)
{
    if (preset >= uint32_t(presets_.Count()) || !layouts_[0] || !vertexBuffers_[0] || !indexBuffers_[0])
        return;
    const bool skinned = bones && boneCount > 0 && IsSkinned();
    BindGeometry(renderer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[0]->GetName());
    const float seconds = float(double(renderer.GetFrameClocks().clockB) / Time::TicksPerSecond());
    for (const MeshMaterial& material : presets_[int(preset)].materials) {
        const LinkedShaderProgram* program = material.GetProgram();
        if (!material.IsDrawn() || !program || program->GetProgramName() == 0)
            continue;
        renderer.UseProgram(program);
        Matrix placed = world;
        if (material.attachmentBone != 255 && bones && material.attachmentBone < boneCount) {
            // A part attached to a bone moves with it as a whole.
            Matrix bone;
            bone.SetFromMatrix3x4(bones[material.attachmentBone]);
            Matrix::Multiply(placed, world, bone);
        }
        if (skinned) {
            uint32_t first = 0;
            uint32_t count = 0;
            BoneWindow(material, boneCount, first, count);
            program->SetBoneMatrices(bones + first, count);
        }
        SetMaterialState(renderer, material, *program, mirrored, seconds);
        DrawPart(renderer, material, *program, placed, color, world);
    }
    UnbindGeometry(renderer);
}

void MeshRenderData::DrawInstances(TovrinRenderer& renderer, const MeshInstance* instances, uint32_t count,
                                   uint32_t preset, bool mirrored)
{
    if (count == 0 || preset >= uint32_t(presets_.Count()) || !layouts_[0] || !vertexBuffers_[0] || !indexBuffers_[0])
        return;
    BindGeometry(renderer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[0]->GetName());
    const float seconds = float(double(renderer.GetFrameClocks().clockB) / Time::TicksPerSecond());
    for (const MeshMaterial& material : presets_[int(preset)].materials) {
        const LinkedShaderProgram* program = material.GetProgram();
        if (!material.IsDrawn() || !program || program->GetProgramName() == 0)
            continue;
        // One program and state set-up per part, then only the instances' own values.
        renderer.UseProgram(program);
        SetMaterialState(renderer, material, *program, mirrored, seconds);
        for (uint32_t i = 0; i < count; ++i)
            DrawPart(renderer, material, *program, instances[i].world, instances[i].color, instances[i].world);
    }
    UnbindGeometry(renderer);
}

void MeshRenderData::DrawSingleColor(TovrinRenderer& renderer, const Matrix& world, const Vector& color,
                                     const Matrix3x4* bones, uint32_t boneCount)
{
    if (!layouts_[0] || !vertexBuffers_[0] || !indexBuffers_[0] || indices_.IsEmpty())
        return;
    const bool skinned = bones && boneCount > 0 && IsSkinned();
    const LinkedShaderProgram* program =
        gShaderManager.GetBuiltInProgram(skinned ? BUILTINPROGRAM_SKINNED_MESH : BUILTINPROGRAM_MESH);
    if (!program)
        return;
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.UseProgram(program);
    if (skinned)
        program->SetBoneMatrices(bones, boneCount);
    program->SetUniform(SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX, boxes_, 2);
    program->SetTransform(renderer, world, 1);
    program->SetColor(color);
    BindGeometry(renderer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[0]->GetName());
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, vertexCount_, 0, GetTriangleCount());
    UnbindGeometry(renderer);
}

void MeshRenderData::DrawWireframe(TovrinRenderer& renderer, const Matrix& world, const Vector& color,
                                   const Matrix3x4* bones, uint32_t boneCount)
{
    if (!layouts_[0] || !vertexBuffers_[0] || !indexBuffers_[1] || lineIndices_.IsEmpty())
        return;
    const bool skinned = bones && boneCount > 0 && boneCount_ > 0 && IsSkinned();
    const LinkedShaderProgram* program =
        gShaderManager.GetBuiltInProgram(skinned ? BUILTINPROGRAM_SKINNED_MESH : BUILTINPROGRAM_MESH);
    if (!program)
        return;
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
    BindGeometry(renderer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[1]->GetName());
    renderer.UseProgram(program);
    if (skinned)
        program->SetBoneMatrices(bones, boneCount);
    program->SetUniform(SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX, boxes_, 2);
    program->SetTransform(renderer, world, 1);
    program->SetColor(color);
    renderer.DrawIndexedPrimitives(GL_LINES, 0, 0, vertexCount_, 0, GetLineCount());
    UnbindGeometry(renderer);
}

void MeshRenderData::DrawAuxiliaryPass(TovrinRenderer& renderer, const Matrix&, uint8_t mirrored, uint32_t preset,
                                       const Matrix3x4*)
{
    if (preset >= uint32_t(presets_.Count()))
        return;
    for (const MeshMaterial& material : presets_[int(preset)].materials) {
        if ((material.flags & MESHMATERIAL_SKIPPED) || !material.IsDrawn())
            continue;
        if (material.GetProgram())
            for (const MeshTextureSlot& slot : material.slots)
                if (slot.kind == 0)
                    renderer.SetTexture(0, slot.texture ? slot.texture->GetTexture() : nullptr, slot.samplerFlags);
        renderer.SetCullMode(CullFor(renderer, material, mirrored));
        renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, vertexCount_, material.firstTriangle * 3,
                                       material.triangleCount);
    }
}

bool MeshRenderData::DrawSpecialPass(TovrinRenderer& renderer, const Matrix& world, uint8_t mirrored, uint32_t preset,
                                     const Matrix3x4* bones, uint32_t boneCount)
{
    const uint32_t effectFlags = renderer.GetFullScreenEffectFlags();
    if (preset >= uint32_t(presets_.Count()) || !(presets_[int(preset)].groupMask & effectFlags) || !layouts_[0] ||
        !vertexBuffers_[0] || !indexBuffers_[0])
        return false;
    BindGeometry(renderer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[0]->GetName());
    bool drawn = false;
    // One colour channel per outline group: green, red, blue, alpha.
    static const uint8_t kChannelOfGroup[5] = {0, 2, 1, 4, 8};
    for (const MeshMaterial& material : presets_[int(preset)].materials) {
        const uint8_t group = material.renderLayer;
        if (group < 1 || group > 4 || !(effectFlags & (1u << group)) || !material.IsDrawn())
            continue;
        const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_MESH);
        Matrix placed = world;
        const bool skinned = bones && boneCount > 0 && boneCount_ > 0;
        if (skinned && material.attachmentBone == 255) {
            program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_SKINNED_MESH);
        } else if (skinned && material.attachmentBone < boneCount) {
            Matrix bone;
            bone.SetFromMatrix3x4(bones[material.attachmentBone]);
            Matrix::Multiply(placed, world, bone);
        }
        if (!program)
            continue;
        renderer.UseProgram(program);
        if (skinned && material.attachmentBone == 255)
            program->SetBoneMatrices(bones, boneCount);
        program->SetTransform(renderer, placed, 1);
        program->SetColor(Vector(1, 1, 1, 1));
        program->SetUniform(SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX, boxes_, 2);
        renderer.SetColorMask(kChannelOfGroup[group]);
        renderer.SetCullMode(CullFor(renderer, material, mirrored));
        renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, vertexCount_, material.firstTriangle * 3,
                                       material.triangleCount);
        drawn = true;
    }
    renderer.SetColorMask(0xF);
    UnbindGeometry(renderer);
    return drawn;
}

const uint8_t* MeshRenderData::SkinVertices(uint32_t first, uint32_t count, const Matrix3x4* bones, uint32_t boneCount)
{
    if (vertexData_.IsEmpty() || first >= vertexCount_ || !bones)
        return vertexData_.IsEmpty() ? nullptr : vertexData_.Data() + size_t(first) * vertexStride_;
    count = std::min(count, vertexCount_ - first);
    const DynArray<VertexElement>& declaration = declarations_[0];
    int position = -1, weights = -1, blendIndices = -1, normal = -1, tangent = -1;
    for (int i = 0; i < declaration.Count() && declaration[i].stream < kVertexElementEndStream; ++i) {
        switch (declaration[i].usage) {
        case VERTEXUSAGE_POSITION: position = i; break;
        case VERTEXUSAGE_BLENDWEIGHT: weights = i; break;
        case VERTEXUSAGE_BLENDINDICES: blendIndices = i; break;
        case VERTEXUSAGE_NORMAL: normal = i; break;
        case VERTEXUSAGE_TANGENT: tangent = i; break;
        default: break;
        }
    }
    if (gSkinScratch.Count() < int(vertexCount_ * vertexStride_))
        gSkinScratch.Resize(int(vertexCount_ * vertexStride_));
    uint8_t* out = gSkinScratch.Data() + size_t(first) * vertexStride_;
    std::memcpy(out, vertexData_.Data() + size_t(first) * vertexStride_, size_t(count) * vertexStride_);
    if (position < 0 || weights < 0 || blendIndices < 0 || declaration[position].type != VERTEXTYPE_FLOAT3)
        return out;
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t* vertex = out + size_t(v) * vertexStride_;
        const uint8_t* indices = vertex + declaration[blendIndices].offset;
        const uint8_t* weightBytes = vertex + declaration[weights].offset;
        const int channels[3] = {position, normal, tangent};
        for (int c = 0; c < 3; ++c) {
            const int element = channels[c];
            if (element < 0 || declaration[element].type != VERTEXTYPE_FLOAT3)
                continue;
            float* value = reinterpret_cast<float*>(vertex + declaration[element].offset);
            const Vector source(value[0], value[1], value[2], 0.0f);
            Vector sum(0, 0, 0, 0);
            for (int k = 0; k < 4; ++k) {
                if (k > 0 && weightBytes[k] == 0)
                    break;
                if (indices[k] >= boneCount)
                    continue;
                sum += Blend3x4(bones[indices[k]], source, c == 0 ? 1.0f : 0.0f) * (float(weightBytes[k]) / 255.0f);
            }
            std::memcpy(value, &sum, 12);
        }
    }
    return out;
}

const uint16_t* MeshRenderData::SortTriangles(TovrinRenderer& renderer, uint32_t firstTriangle, uint32_t count,
                                              const Matrix& world)
{
    const uint32_t triangles = GetTriangleCount();
    if (firstTriangle >= triangles || vertexData_.IsEmpty())
        return nullptr;
    count = std::min(count, triangles - firstTriangle);
    Matrix inverseWorld;
    inverseWorld.Inverse(world);
    Matrix inverseView;
    inverseView.Inverse(renderer.GetViewMatrix());
    Vector eye = inverseView.v[3];
    eye.TransformPoint(inverseWorld);
    int position = -1;
    for (int i = 0; i < declarations_[0].Count() && declarations_[0][i].stream < kVertexElementEndStream; ++i)
        if (declarations_[0][i].usage == VERTEXUSAGE_POSITION)
            position = i;
    if (position < 0 || declarations_[0][position].type != VERTEXTYPE_FLOAT3)
        return indices_.Data() + size_t(firstTriangle) * 3;
    gSortScratch.Resize(int(count));
    for (uint32_t t = 0; t < count; ++t) {
        SortRecord& record = gSortScratch[int(t)];
        record.distance = FLT_MAX;
        for (int k = 0; k < 3; ++k) {
            const uint16_t index = indices_[int((firstTriangle + t) * 3 + uint32_t(k))];
            record.indices[k] = index;
            float p[3];
            std::memcpy(p, vertexData_.Data() + size_t(index) * vertexStride_ + declarations_[0][position].offset,
                        sizeof(p));
            const Vector point(p[0], p[1], p[2], 1.0f);
            record.distance = std::min(record.distance, point.Distance2(eye));
        }
    }
    std::sort(gSortScratch.begin(), gSortScratch.end(),
              [](const SortRecord& a, const SortRecord& b) { return a.distance < b.distance; });
    gSortedIndices.Resize(int(count * 3));
    for (uint32_t t = 0; t < count; ++t)
        std::memcpy(gSortedIndices.Data() + t * 3, gSortScratch[int(t)].indices, 6);
    return gSortedIndices.Data();
}
