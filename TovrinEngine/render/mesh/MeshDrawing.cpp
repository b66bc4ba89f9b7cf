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

bool MeshRenderData::PassDrawsPart(uint32_t pass, uint32_t materialFlags)
{
    if (materialFlags & MESHMATERIAL_NEVER_DRAWN)
        return false;
    switch (pass) {
    case 1: return (materialFlags & (MESHMATERIAL_DEFERRED | MESHMATERIAL_OPAQUE_PASS | MESHMATERIAL_NOT_FORWARD)) == 0;
    case 8:
        return (materialFlags & (MESHMATERIAL_DEFERRED | MESHMATERIAL_OPAQUE_PASS | MESHMATERIAL_NOT_FORWARD)) ==
               MESHMATERIAL_OPAQUE_PASS;
    case 16: return true;
    default: return false;
    }
}

float MeshRenderData::DesaturationOf(const MeshMaterial& material, float desaturationScale, float battle)
{
    return desaturationScale *
           ((1.0f - battle) * material.desaturationPower + battle * material.battleDesaturationPower);
}

Vector MeshRenderData::Desaturate(const Vector& color, float m)
{
    const float luminance = 0.2126f * color.x + 0.7152f * color.y + 0.0722f * color.z;
    return Vector(color.x * (1.0f - m) + luminance * m, color.y * (1.0f - m) + luminance * m,
                  color.z * (1.0f - m) + luminance * m, color.w);
}

namespace {

// What a part's parameter ranges give: registers 0 to 12, the two
// refraction registers and the local colour.
struct PartRegisters {
    static constexpr uint32_t kUserRegisters = 13;
    static constexpr uint32_t kRefraction = 192;
    static constexpr uint32_t kRefractionBlend = 193;
    static constexpr uint32_t kLocalColor = 250;

    Vector user[kUserRegisters];
    Vector refraction = Vector(0, 0, 0, 0);
    Vector refractionBlend = Vector(0, 0, 0, 0);
    Vector localColor = Vector(1, 1, 1, 1);
    bool hasRefraction = false;
    bool hasRefractionBlend = false;
    bool hasLocalColor = false;

    explicit PartRegisters(const MeshMaterial& material)
    {
        for (Vector& value : user)
            value = Vector(0, 0, 0, 0);
        int next = 0;
        for (const MeshParameterRange& range : material.ranges) {
            for (uint32_t k = 0; k < range.count && next < material.parameters.Count(); ++k) {
                const uint32_t reg = range.firstRegister + k;
                const Vector& value = material.parameters[next++];
                if (reg < kUserRegisters) {
                    user[reg] = value;
                } else if (reg == kRefraction) {
                    refraction = Vector(value.x, value.y, -value.y, value.w);
                    hasRefraction = true;
                } else if (reg == kRefractionBlend) {
                    refractionBlend = value;
                    hasRefractionBlend = true;
                } else if (reg == kLocalColor) {
                    localColor = value;
                    hasLocalColor = true;
                }
            }
        }
    }
};

// The material's depth bias word holds a float.
float DepthBiasOf(const MeshMaterial& material)
{
    float bias = 0.0f;
    std::memcpy(&bias, &material.stateWords[MESHSTATE_DEPTH_BIAS], sizeof(bias));
    return std::isfinite(bias) ? bias : 0.0f;
}

uint32_t BlendModeOf(const MeshMaterial& material)
{
    const uint32_t blend = material.stateWords[MESHSTATE_BLEND_MODE];
    return blend < BLENDMODE_RESET_MARKER ? blend : BLENDMODE_NONE;
}

}  // namespace

void MeshRenderData::SetMaterialState(TovrinRenderer& renderer, const MeshMaterial& material,
                                      const LinkedShaderProgram& program, const GroupDraw& draw, float seconds,
                                      const Vector& localColor) const
{
    // The group's uniforms.
    // A skinned part follows the given bones, or stands in its rest pose.
    if (material.attachmentBone == 255 && program.HasUniform(SHADERUNIFORM_BONE_MATRICES)) {
        if (draw.bones && draw.boneCount > 0 && IsSkinned()) {
            uint32_t first = 0;
            uint32_t count = 0;
            BoneWindow(material, draw.boneCount, first, count);
            program.SetBoneMatrices(draw.bones + first, count);
        } else if (boneCount_ > 0) {
            program.ResetBoneMatrices(boneCount_);
        }
    }
    program.SetUniform(SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX, boxes_, 2);
    program.SetUniform(SHADERUNIFORM_DEPTH_SCALING, DepthScalingFor(renderer, draw.mirrored));
    program.SetUniform(SHADERUNIFORM_MAPPING_TRANSFORM, material.GetMappingTransform(boxes_[2], boxes_[3], seconds));
    const float s = DesaturationOf(material, draw.desaturationScale, gSceneLightmaps.GetBattleDesaturation());
    const Vector misc[2] = {Vector(1.0f - s, 1.0f - s, 1.0f - s, s),
                            Vector(0.2126f * s, 0.7152f * s, 0.0722f * s, 0.0f)};
    program.SetUniform(SHADERUNIFORM_MISC_MESH_PARAMS, misc, 2);
    if (program.HasUniform(SHADERUNIFORM_VIEW_PROJ_MATRIX)) {
        const Matrix viewProjection = Matrix::Product(renderer.GetViewMatrix(), renderer.GetProjectionMatrix());
        program.SetUniform(SHADERUNIFORM_VIEW_PROJ_MATRIX, viewProjection.v, 4);
    }
    SetLightingUniforms(renderer, program);

    // The material's parameter registers.
    const PartRegisters registers(material);
    program.SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, registers.user, PartRegisters::kUserRegisters);
    if (registers.hasRefraction)
        program.SetUniform(SHADERUNIFORM_REFRACTION_PARAMS, registers.refraction);
    if (registers.hasRefractionBlend)
        program.SetUniform(SHADERUNIFORM_REFRACTION_BLEND_PARAMS, registers.refractionBlend);
    (void)localColor;

    // State.
    for (const MeshTextureSlot& slot : material.slots) {
        GLTexture* texture = slot.texture ? slot.texture->GetTexture() : nullptr;
        if (texture && slot.kind < GLStateCache::kTextureUnits)
            renderer.SetTexture(slot.kind, texture, slot.samplerFlags);
    }
    const uint32_t blend = BlendModeOf(material);
    renderer.SetBlendMode(blend);
    const uint32_t writeMode = material.stateWords[MESHSTATE_DEPTH_WRITE];
    bool write = true;
    if (writeMode == 1)
        write = false;
    else if (writeMode != 2 && draw.pass == 1)
        write = blend == BLENDMODE_NONE;
    const float bias = DepthBiasOf(material);
    renderer.SetDepthState(material.stateWords[MESHSTATE_DEPTH_READ] ? DEPTHFUNC_LESS_EQUAL : DEPTHFUNC_ALWAYS, write,
                           bias, bias);
    if (draw.renderFlags & 3u) {
        uint8_t mask = uint8_t(draw.renderFlags & 2u);
        if ((draw.renderFlags & 1u) && material.renderLayer >= 1 && material.renderLayer <= 4)
            mask = uint8_t(mask | (1u << material.renderLayer));
        renderer.SetStencilWriteMask(mask);
    }
    renderer.SetCullMode(CullFor(renderer, material, draw.mirrored ? 1 : 0));
}

Vector MeshRenderData::DepthScalingFor(const TovrinRenderer& renderer, bool mirrored)
{
    // a: the projection's depth offset, b: its depth-to-w factor.
    const Matrix& projection = renderer.GetProjectionMatrix();
    const float a = projection.v[3].z;
    const float b = projection.v[2].w;
    const float ab = a * b;
    return Vector(a, 0.0f, ab != 0.0f ? 1.0f / ab : 0.0f, mirrored == renderer.IsMirrored() ? 1.0f : -1.0f);
}

void MeshRenderData::DrawPart(TovrinRenderer& renderer, const MeshMaterial& material,
                              const LinkedShaderProgram& program, const Matrix& placed, const Vector& color,
                              const Vector& localColor, float m, const Matrix& lightsWorld) const
{
    program.SetTransform(renderer, placed, 1);
    const Vector instanceColor =
        Desaturate((material.flags & MESHMATERIAL_WHITE_INSTANCE) ? Vector(1, 1, 1, 1) : color, m);
    if (program.HasUniform(SHADERUNIFORM_PURE_DIFFUSE_COLOR)) {
        program.SetColor(instanceColor);
        program.SetUniform(SHADERUNIFORM_PURE_DIFFUSE_COLOR, localColor);
    } else {
        program.SetColor(Vector(instanceColor.x * localColor.x, instanceColor.y * localColor.y,
                                instanceColor.z * localColor.z, instanceColor.w * localColor.w));
    }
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

void MeshRenderData::DrawLineQuads(TovrinRenderer& renderer, const MeshMaterial& material, const Matrix& world,
                                   const Vector& localColor, bool hasLocalColor) const
{
    const LinkedShaderProgram* program = material.GetProgram();
    const GLIndexBuffer* quadIndices = renderer.GetSharedQuadIndexBuffer();
    if (!program || program->GetProgramName() == 0 || !layouts_[1] || !vertexBuffers_[1] || !quadIndices)
        return;
    const uint32_t blend = BlendModeOf(material);
    renderer.SetBlendMode(blend);
    renderer.UseProgram(program);
    program->SetTransform(renderer, world, 1);
    const float bias = DepthBiasOf(material);
    renderer.SetDepthState(material.stateWords[MESHSTATE_DEPTH_READ] ? DEPTHFUNC_LESS_EQUAL : DEPTHFUNC_ALWAYS,
                           blend == BLENDMODE_NONE, bias, bias);
    if (hasLocalColor)
        program->SetColor(localColor);
    const float width = float(std::max(renderer.GetRenderWidth(), 1));
    const float height = float(std::max(renderer.GetRenderHeight(), 1));
    program->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS,
                        Vector(material.lineWidth / width, material.lineWidth / height, 0.0f, 0.0f));
    const float softness = std::clamp(material.lineSoftness, 0.0f, 1.0f);
    Vector pixelParams[PartRegisters::kUserRegisters];
    for (Vector& value : pixelParams)
        value = Vector(0, 0, 0, 0);
    pixelParams[0] = Vector(blend != BLENDMODE_NONE ? 2.0f - softness : 2.0f, 0, 0, 0);
    program->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelParams, PartRegisters::kUserRegisters);
    const uint32_t stride = std::max(GetSecondStride(), 1u);
    layouts_[1]->BindBuffers(vertexBuffers_[1], stride, 0, nullptr, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices->GetName());
    const uint32_t lineVertices = uint32_t(secondVertexData_.Count()) / stride;
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, lineVertices, uint32_t(material.firstLineQuad) * 6,
                                   uint32_t(material.lineQuadCount) * 2);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    layouts_[1]->Unbind();
}

void MeshRenderData::DrawGroup(TovrinRenderer& renderer, const MeshInstance* instances, uint32_t count,
                               const GroupDraw& draw)
{
    if (count == 0 || !layouts_[0] || !vertexBuffers_[0] || !indexBuffers_[0])
        return;
    if (draw.preset >= uint32_t(presets_.Count())) {
        // A preset the mesh does not have: its shape in the instance's colour.
        if (draw.pass == 2)
            return;
        for (uint32_t i = 0; i < count; ++i)
            DrawWireframe(renderer, instances[i].world, instances[i].color, draw.bones, draw.boneCount);
        return;
    }
    BindGeometry(renderer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[0]->GetName());
    const float seconds = float(double(renderer.GetFrameClocks().clockB) / Time::TicksPerSecond());
    const float battle = gSceneLightmaps.GetBattleDesaturation();
    const MeshPreset& preset = presets_[int(draw.preset)];
    for (const MeshMaterial& material : preset.materials) {
        const LinkedShaderProgram* program = material.GetProgram();
        if (!material.IsDrawn() || !PassDrawsPart(draw.pass, material.flags) || !program ||
            program->GetProgramName() == 0)
            continue;
        // One program and state set-up per part, then only the instances' own values.
        renderer.UseProgram(program);
        const PartRegisters registers(material);
        const float m = battle * material.battleDesaturationPower;
        const Vector localColor = Desaturate(registers.localColor, m);
        SetMaterialState(renderer, material, *program, draw, seconds, localColor);
        for (uint32_t i = 0; i < count; ++i) {
            Matrix placed = instances[i].world;
            if (material.attachmentBone != 255 && draw.bones && material.attachmentBone < draw.boneCount) {
                // A part attached to a bone moves with it as a whole.
                Matrix bone;
                bone.SetFromMatrix3x4(draw.bones[material.attachmentBone]);
                Matrix::Multiply(placed, instances[i].world, bone);
            }
            DrawPart(renderer, material, *program, placed, instances[i].color, localColor, m, instances[i].world);
        }
    }
    UnbindGeometry(renderer);
    if (draw.pass != 1 && draw.pass != 16)
        return;
    for (const MeshMaterial& material : preset.materials) {
        if (material.lineQuadCount == 0 || !PassDrawsPart(draw.pass, material.flags))
            continue;
        const PartRegisters registers(material);
        for (uint32_t i = 0; i < count; ++i)
            DrawLineQuads(renderer, material, instances[i].world, registers.localColor, registers.hasLocalColor);
    }
}

void MeshRenderData::DrawInstance(TovrinRenderer& renderer, const Matrix& world, const Vector& color, uint32_t preset,
                                  bool mirrored, const Matrix3x4* bones, uint32_t boneCount, uint32_t pass,
                                  uint32_t renderFlags)
{
    const MeshInstance instance{world, color};
    GroupDraw draw;
    draw.preset = preset;
    draw.mirrored = mirrored;
    draw.pass = pass;
    draw.renderFlags = renderFlags;
    draw.bones = bones && boneCount > 0 ? bones : nullptr;
    draw.boneCount = draw.bones ? boneCount : 0;
    DrawGroup(renderer, &instance, 1, draw);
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
