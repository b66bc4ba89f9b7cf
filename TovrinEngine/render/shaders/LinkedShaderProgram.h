#pragma once
// A linked GLSL program of one (vertex, pixel) shader pair, shared by every
// user of that pair through the shader manager's program table.
//
// Every program binds the same attribute locations before linking (0
// "Position", 1 "BlendWeight", 2 "BlendIndices", 3 "Normal", 4 "Color", 5
// "UV0", 6 "UV1", 7 "UV2", 8 "Tangent", 9 "Binormal") and looks up the same
// 41 uniforms once at link time into a fixed table (ShaderUniform), so that
// setting a uniform is an array access. The last one, "DynamicLights",
// carries the packed lights of FrameLightSelection (render/lights) to mesh
// materials with the DYNAMIC_LIGHTS option. Uniforms are vec4 or vec4 arrays;
// matrices are uploaded as four vec4 rows (row-major, for row vectors), bone
// matrices as three rows. Samplers are named "Texture0" ... "Texture15" and
// bound to the unit of their number at link time. Any other active uniform is
// reported ("Unsupported uniform: %s").
//
// Threads: created by the shader manager on any thread (GL program 0);
// linked, used and deleted on the render thread; reference counts change only
// under the manager's lock. A program whose link failed keeps GL name 0 and
// draws nothing.

#include "render/RenderProgramInterface.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>

class ShaderObject;
class TovrinRenderer;
struct Matrix3x4;

enum ShaderUniform : int {
    SHADERUNIFORM_CONSTANT_COLOR = 0,
    SHADERUNIFORM_PURE_DIFFUSE_COLOR,
    SHADERUNIFORM_VIEW_PROJ_MATRIX,
    SHADERUNIFORM_MODEL_VIEW_PROJ_MATRIX,
    SHADERUNIFORM_MODEL_VIEW_MATRIX,
    SHADERUNIFORM_MODEL_MATRIX,
    SHADERUNIFORM_CONTROL_POINTS,
    SHADERUNIFORM_VERTEX_DENORMALIZATION_BOX,
    SHADERUNIFORM_MAPPING_TRANSFORM,
    SHADERUNIFORM_MAPPING_SCALE,
    SHADERUNIFORM_MAPPING_OFFSET,
    SHADERUNIFORM_ANIMATED_TEXTURE_FRAME_FACTOR,
    SHADERUNIFORM_CLOUD_PROJECTION,
    SHADERUNIFORM_CLOUD_COLOR,
    SHADERUNIFORM_USER_VSH_PARAMS,
    SHADERUNIFORM_USER_PSH_PARAMS,
    SHADERUNIFORM_BONE_MATRICES,
    SHADERUNIFORM_MODEL_VIEW_PROJECT_BONE_MATRICES,
    SHADERUNIFORM_SUN_PARAMS,
    SHADERUNIFORM_SUN_DIRECTION,
    SHADERUNIFORM_SCREEN_COLOR_RANGE,
    SHADERUNIFORM_VIEW_SPACE_TO_SHADOW_MAP_SPACE,
    SHADERUNIFORM_OBJECT_SPACE_EYE_POSITION,
    SHADERUNIFORM_DEPTH_SCALING,
    SHADERUNIFORM_POS_DECODING_PARAMS,
    SHADERUNIFORM_GBUFFER_OFFSET,
    SHADERUNIFORM_GBUFFER_SCALE,
    SHADERUNIFORM_MASK_MATRIX,
    SHADERUNIFORM_INV_VIEW_MATRIX,
    SHADERUNIFORM_FOG_PARAMS,
    SHADERUNIFORM_FOG_COLOR,
    SHADERUNIFORM_WORLD_SPACE_EYE_POSITION,
    SHADERUNIFORM_MISC_MESH_PARAMS,
    SHADERUNIFORM_FRAME_TIME,
    SHADERUNIFORM_REFRACTION_PARAMS,
    SHADERUNIFORM_REFRACTION_BLEND_PARAMS,
    SHADERUNIFORM_CLOUD_TEXTURE_PROJECTION,
    SHADERUNIFORM_DISTORTION_PARAMS,
    SHADERUNIFORM_GRAPH_PARAMS,
    SHADERUNIFORM_PARTICLE_VECTORS,
    SHADERUNIFORM_DYNAMIC_LIGHTS,  // FrameLightSelection::Pack: 3 vectors per light, up to 4 lights
    SHADERUNIFORM_COUNT = 41,
};

extern const char* const kShaderUniformNames[SHADERUNIFORM_COUNT];
constexpr int kShaderAttributeCount = 10;
extern const char* const kShaderAttributeNames[kShaderAttributeCount];
constexpr int kShaderSamplerCount = 16;

class LinkedShaderProgram final : public RenderProgramInterface {
public:
    struct UniformEntry {
        int32_t location = -1;
        int32_t size = -1;
    };

    LinkedShaderProgram(ShaderObject* vertexShader, ShaderObject* pixelShader);
    // Render thread: deletes the GL program (the state cache forgets it first).
    ~LinkedShaderProgram() override;
    LinkedShaderProgram(const LinkedShaderProgram&) = delete;
    LinkedShaderProgram& operator=(const LinkedShaderProgram&) = delete;

    ShaderObject* GetVertexShader() const { return vertexShader_; }
    ShaderObject* GetPixelShader() const { return pixelShader_; }
    // Any thread (the manager's lock guards changes).
    uint32_t GetReferenceCount() const { return referenceCount_.load(std::memory_order_acquire); }

    // --- render thread ------------------------------------------------------------
    // Links both shaders (nothing without two compiled GL shaders); a second
    // call relinks (after the shaders were recompiled).
    void Link(TovrinRenderer& renderer);
    // Any thread: links finished so far, successful or not (tests wait on it).
    uint32_t GetLinkCount() const { return linkCount_.load(std::memory_order_acquire); }

    GLuint GetProgramName() const override { return program_; }
    const UniformEntry& GetUniform(ShaderUniform uniform) const { return uniforms_[uniform]; }
    bool HasUniform(ShaderUniform uniform) const { return uniforms_[uniform].location >= 0; }

    // Uniform setters (program in use; each does nothing when the uniform is
    // absent). count vec4 starting at a GL location, capped by the value
    // cache; values equal to the last upload are not sent again.
    void SetUniformVec4Array(int32_t location, uint32_t count, const float* data) const;
    // count vec4 to a table uniform, capped by its array size.
    void SetUniform(ShaderUniform uniform, const Vector* values, uint32_t count) const;
    void SetUniform(ShaderUniform uniform, const Vector& value) const { SetUniform(uniform, &value, 1); }
    // mode 1: "ModelViewProjMatrix" = M x the current view-projection; other
    // modes: M as given. "ModelViewMatrix" = M x view, "ModelMatrix" = M,
    // "ObjectSpaceEyePosition" = the eye through the inverse of M. The camera
    // is the renderer's render-side camera.
    void SetTransform(const TovrinRenderer& renderer, const Matrix& matrix, int mode) const;
    void SetTransform(const Matrix& matrix, int mode) const;
    // "ModelViewProjMatrix" = the renderer's screen-space projection (UI
    // matrix A), "ModelViewMatrix" = its view matrix, "ModelMatrix" = identity.
    void SetUIMatrices(const TovrinRenderer& renderer) const override;
    void SetColor(const Vector& color) const { SetUniform(SHADERUNIFORM_CONSTANT_COLOR, color); }
    // "FogParams" = K x (A·M[0][1], A·M[1][1], A·M[2][1], A·(M[3][1] - eye y) - B + 1)
    // with K the fog colour's alpha, "FogColor" = the fog colour: fog grows
    // linearly with height relative to the eye. A and B come from the scene
    // environment, the colour from the scene parameters in force.
    void SetFogParams(const TovrinRenderer& renderer, const Matrix& model, float fogA, float fogB,
                      const Vector& fogColor) const;
    // min(3 x boneCount, array size) rows of the 3x4 bone matrices.
    void SetBoneMatrices(const Matrix3x4* bones, uint32_t boneCount) const;
    // Identity for min(boneCount, array size / 3) bones.
    void ResetBoneMatrices(uint32_t boneCount) const;

private:
    friend class ShaderManager;

    void DeleteGLProgram(TovrinRenderer* renderer);
    void UploadMatrix(ShaderUniform uniform, const Matrix& matrix) const;

    ShaderObject* vertexShader_;
    ShaderObject* pixelShader_;
    std::atomic<uint32_t> referenceCount_{1};
    std::atomic<uint32_t> linkCount_{0};
    GLuint program_ = 0;
    UniformEntry uniforms_[SHADERUNIFORM_COUNT];
    mutable Vector* valueCache_ = nullptr;
    uint32_t valueCacheLength_ = 0;
};
