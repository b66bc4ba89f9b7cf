/*
 * Links a vertex and a pixel shader into one GL program and uploads its uniforms, skipping values
 * the program already holds. Link records the location and array size of the known uniforms and
 * allocates a cache with one Vector per location. The named setters go through SetUniform to
 * SetUniformVec4Array, which compares against that cache before calling GL. GL writes uniforms to
 * the program in use, so this one must be bound before a setter runs. Locations and cache fit one
 * linked program only, so DeleteGLProgram drops them with it.
 */
#include "render/shaders/LinkedShaderProgram.h"

#include "render/GLApi.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderObject.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/base/Time.h"

#include <cstdio>
#include <cstring>

// Indexed by ShaderUniform: Link stores the location of name i in uniforms_[i], and the setters
// read it back by enum value. The order here must therefore follow the enum, and a missing entry
// would leave a null that Link passes to strcmp.
const char* const kShaderUniformNames[SHADERUNIFORM_COUNT] = {
    "ConstantColor",
    "PureDiffuseColor",
    "ViewProjMatrix",
    "ModelViewProjMatrix",
    "ModelViewMatrix",
    "ModelMatrix",
    "ControlPoints",
    "VertexDenormalizationBox",
    "MappingTransform",
    "MappingScale",
    "MappingOffset",
    "AnimatedTextureFrameFactor",
    "CloudProjection",
    "CloudColor",
    "UserVSHParams",
    "UserPSHParams",
    "BoneMatrices",
    "ModelViewProjectBoneMatrices",
    "SunParams",
    "SunDirection",
    "ScreenColorRange",
    "ViewSpaceToShadowMapSpace",
    "ObjectSpaceEyePosition",
    "DepthScaling",
    "PosDecodingParams",
    "GBufferOffset",
    "GBufferScale",
    "MaskMatrix",
    "InvViewMatrix",
    "FogParams",
    "FogColor",
    "WorldSpaceEyePosition",
    "MiscMeshParams",
    "FrameTime",
    "RefractionParams",
    "RefractionBlendParams",
    "CloudTextureProjection",
    "DistortionParams",
    "GraphParams",
    "ParticleVectors",
    "DynamicLights",
};

// The position in this table is the attribute location in every program, so one vertex setup fits
// them all. Moving "Color" from index 4 also means changing the VertexAttrib4f call in Link.
const char* const kShaderAttributeNames[kShaderAttributeCount] = {
    "Position", "BlendWeight", "BlendIndices", "Normal", "Color", "UV0", "UV1", "UV2", "Tangent", "Binormal",
};

namespace {

constexpr int kInfoLogCharacters = 1024;
// The size every table entry holds until the active uniforms give the real one.
constexpr int32_t kUnknownArraySize = 65536;
constexpr int kMaxUniformName = 256;

}  // namespace

LinkedShaderProgram::LinkedShaderProgram(ShaderObject* vertexShader, ShaderObject* pixelShader)
    : vertexShader_(vertexShader), pixelShader_(pixelShader)
{
}

LinkedShaderProgram::~LinkedShaderProgram()
{
    DeleteGLProgram(TovrinRenderer::GetInstance());
}

void LinkedShaderProgram::DeleteGLProgram(TovrinRenderer* renderer)
{
    // The state cache compares program pointers: it must not keep this one.
    if (renderer && renderer->StateCache().GetProgram() == this)
        renderer->UseProgram(nullptr);
    // Needs the GL context that owns the program to be current.
    if (program_)
        gGL.DeleteProgram(program_);
    program_ = 0;
    MemoryFree(valueCache_);
    valueCache_ = nullptr;
    valueCacheLength_ = 0;
    for (UniformEntry& entry : uniforms_)
        entry = UniformEntry();
}

// Every way out raises linkCount_, so it counts finished attempts, failed ones included, and not
// successful links.
void LinkedShaderProgram::Link(TovrinRenderer& renderer)
{
    // Tested before anything is deleted: when a shader has no GL object, the previously linked
    // program stays usable.
    if (!vertexShader_ || !pixelShader_ || !vertexShader_->GetGLShader() || !pixelShader_->GetGLShader()) {
        linkCount_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    DeleteGLProgram(&renderer);

    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                    "Creating shader program (%d). Total compilation time so far: %f sec",
                    int(gShaderManager.CountProgramCreated()), double(gShaderManager.GetCompilationTime()));
    const Time start = Time::Now();
    const GLuint program = gGL.CreateProgram();
    gGL.AttachShader(program, vertexShader_->GetGLShader());
    gGL.AttachShader(program, pixelShader_->GetGLShader());
    // GL applies attribute bindings at the next link, so they have to be set before LinkProgram.
    for (int i = 0; i < kShaderAttributeCount; ++i)
        gGL.BindAttribLocation(program, GLuint(i), kShaderAttributeNames[i]);
    gGL.LinkProgram(program);
    // Asking for the status makes the driver complete the link, so the time added below covers the
    // whole of it.
    GLint status = GL_FALSE;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &status);
    gShaderManager.AddCompilationTime((Time::Now() - start).ToSeconds());
    if (status != GL_TRUE) {
        char log[kInfoLogCharacters + 1] = {};
        gGL.GetProgramInfoLog(program, kInfoLogCharacters, nullptr, log);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Shader program link error (%s,%s)", vertexShader_->GetSourceName(),
                             pixelShader_->GetSourceName());
        gConsole.PrintErrorf(CHANNEL_ENGINE, "%s", log);
        gShaderManager.AddShaderFailure();
        // program_ is still 0 here, which turns later uniform uploads into no-ops.
        gGL.DeleteProgram(program);
        linkCount_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    program_ = program;

    for (int i = 0; i < SHADERUNIFORM_COUNT; ++i) {
        uniforms_[i].location = gGL.GetUniformLocation(program, kShaderUniformNames[i]);
        uniforms_[i].size = kUnknownArraySize;
    }
    GLint activeCount = 0;
    gGL.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &activeCount);
    uint32_t cacheLength = 0;
    for (GLint u = 0; u < activeCount; ++u) {
        char name[kMaxUniformName] = {};
        GLint size = 0;
        GLenum type = 0;
        gGL.GetActiveUniform(program, GLuint(u), kMaxUniformName - 1, nullptr, &size, &type, name);
        if (char* bracket = std::strchr(name, '['))
            *bracket = 0;  // "BoneMatrices[0]" is the array "BoneMatrices"
        int found = -1;
        for (int i = 0; i < SHADERUNIFORM_COUNT; ++i)
            if (std::strcmp(name, kShaderUniformNames[i]) == 0)
                found = i;
        if (found >= 0) {
            // The cache must reach the end of the furthest uniform: one at location 3 with size 4
            // covers slots 3 to 6 and needs a length of 7.
            uniforms_[found].size = size;
            if (uniforms_[found].location >= 0 && uint32_t(uniforms_[found].location + size) > cacheLength)
                cacheLength = uint32_t(uniforms_[found].location + size);
        } else if (type != GL_SAMPLER_2D && type != GL_SAMPLER_CUBE) {
            gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE, "Unsupported uniform: %s", name);
        }
    }
    if (cacheLength) {
        valueCache_ = static_cast<Vector*>(MemoryAllocateArray(cacheLength, sizeof(Vector)));
        // Never equal to a real value, so the first upload of each always happens.
        std::memset(static_cast<void*>(valueCache_), 0xFF, cacheLength * sizeof(Vector));
        valueCacheLength_ = cacheLength;
    }

    // Unbinding first forces a real bind, as the state cache would otherwise take the same pointer
    // for a program already in use. The uniform calls below need this program bound.
    renderer.UseProgram(nullptr);
    renderer.UseProgram(this);
    for (int n = 0; n < kShaderSamplerCount; ++n) {
        char samplerName[16];
        std::snprintf(samplerName, sizeof(samplerName), "Texture%d", n);
        // Sampler "TextureN" reads texture unit N. The value is stored in the program, so setting
        // it once per link is enough.
        const GLint location = gGL.GetUniformLocation(program, samplerName);
        if (location >= 0)
            gGL.Uniform1i(location, n);
    }
    // Programs start with a white constant colour, and attribute arrays left
    // disabled read a white "Color": drawing that sets neither stays visible.
    SetColor(Vector(1.0f, 1.0f, 1.0f, 1.0f));
    gGL.VertexAttrib4f(4, 1.0f, 1.0f, 1.0f, 1.0f);
    // A draw of nothing makes the driver finish the program now, not at its
    // first real draw.
    const Time warmStart = Time::Now();
    gGL.DrawArrays(GL_TRIANGLES, 0, 0);
    gShaderManager.AddCompilationTime((Time::Now() - warmStart).ToSeconds());
    linkCount_.fetch_add(1, std::memory_order_acq_rel);
}

// Skips the GL call when the bytes equal the last upload. If another program were bound, the cache
// would record a value this program never received, and later uploads of that value would be
// skipped.
void LinkedShaderProgram::SetUniformVec4Array(int32_t location, uint32_t count, const float* data) const
{
    if (location < 0 || count == 0 || !data || !program_)
        return;
    // Keeps the compare and copy inside the cache: at location 7 with a length of 9, a count of 6
    // becomes 2. A location past the cache is uploaded without caching.
    if (uint32_t(location) < valueCacheLength_) {
        const uint32_t room = valueCacheLength_ - uint32_t(location);
        if (count > room)
            count = room;
        Vector* cached = valueCache_ + location;
        if (std::memcmp(cached, data, count * sizeof(Vector)) == 0)
            return;
        std::memcpy(static_cast<void*>(cached), data, count * sizeof(Vector));
    }
    gGL.Uniform4fv(location, GLsizei(count), data);
}

void LinkedShaderProgram::SetUniform(ShaderUniform uniform, const Vector* values, uint32_t count) const
{
    const UniformEntry& entry = uniforms_[uniform];
    if (entry.location < 0)
        return;
    // Limits the count to the uniform's own array. The check in SetUniformVec4Array stops only at
    // the end of the cache, so extra values would overwrite the slots of neighbouring uniforms and
    // could make their next upload look redundant.
    if (entry.size > 0 && count > uint32_t(entry.size))
        count = uint32_t(entry.size);
    SetUniformVec4Array(entry.location, count, &values[0].x);
}

// Goes out as four vec4 values through Uniform4fv, so the shader has to declare its matrices as
// vec4 arrays, not mat4.
void LinkedShaderProgram::UploadMatrix(ShaderUniform uniform, const Matrix& matrix) const
{
    SetUniform(uniform, &matrix.v[0], 4);
}

// The matrix is always uploaded as the model matrix; mode decides only how the combined matrix is
// made. The HasUniform tests save multiplications and inversions whose result the shader would not
// use.
void LinkedShaderProgram::SetTransform(const TovrinRenderer& renderer, const Matrix& matrix, int mode) const
{
    const Matrix& view = renderer.GetViewMatrix();
    if (HasUniform(SHADERUNIFORM_MODEL_VIEW_PROJ_MATRIX)) {
        // In mode 1 a point passes through model, view, then projection. In other modes the
        // caller's matrix already is the full transform and is uploaded unchanged.
        if (mode == 1) {
            Matrix viewProjection;
            // Multiply(out, a, b) = b x a: the point goes through b first.
            Matrix::Multiply(viewProjection, renderer.GetProjectionMatrix(), view);
            Matrix modelViewProjection;
            Matrix::Multiply(modelViewProjection, viewProjection, matrix);
            UploadMatrix(SHADERUNIFORM_MODEL_VIEW_PROJ_MATRIX, modelViewProjection);
        } else {
            UploadMatrix(SHADERUNIFORM_MODEL_VIEW_PROJ_MATRIX, matrix);
        }
    }
    if (HasUniform(SHADERUNIFORM_MODEL_VIEW_MATRIX)) {
        Matrix modelView;
        Matrix::Multiply(modelView, view, matrix);
        UploadMatrix(SHADERUNIFORM_MODEL_VIEW_MATRIX, modelView);
    }
    UploadMatrix(SHADERUNIFORM_MODEL_MATRIX, matrix);
    if (HasUniform(SHADERUNIFORM_OBJECT_SPACE_EYE_POSITION)) {
        Matrix inverseView;
        inverseView.Inverse(view);
        Matrix inverseModel;
        inverseModel.Inverse(matrix);
        // The translation of the inverse view is the camera's world position; w = 1 lets the
        // inverse model's translation apply. With a model moved to x = 10 and the camera at x =
        // 12, the eye ends up at x = 2.
        Vector eye = inverseView.v[3];
        eye.w = 1.0f;
        eye.TransformPoint(inverseModel);
        SetUniform(SHADERUNIFORM_OBJECT_SPACE_EYE_POSITION, eye);
    }
}

void LinkedShaderProgram::SetTransform(const Matrix& matrix, int mode) const
{
    if (const TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        SetTransform(*renderer, matrix, mode);
}

void LinkedShaderProgram::SetUIMatrices(const TovrinRenderer& renderer) const
{
    UploadMatrix(SHADERUNIFORM_MODEL_VIEW_PROJ_MATRIX, renderer.GetUIMatrixA());
    UploadMatrix(SHADERUNIFORM_MODEL_VIEW_MATRIX, renderer.GetViewMatrix());
    UploadMatrix(SHADERUNIFORM_MODEL_MATRIX, Matrix::ONE);
}

// Folds the height fog into one vec4, so that its dot product with (object position, 1) gives k *
// (fogA * (worldY - eyeY) - fogB + 1).
void LinkedShaderProgram::SetFogParams(const TovrinRenderer& renderer, const Matrix& model, float fogA, float fogB,
                                       const Vector& fogColor) const
{
    Matrix inverseView;
    inverseView.Inverse(renderer.GetViewMatrix());
    const float eyeY = inverseView.v[3].y;
    const float k = fogColor.w;
    // The y parts of the model's axes and translation turn an object position into world height.
    // With k = 1, fogA = 0.5 and fogB = 1, a point 2 units above the eye gives 1 and one at eye
    // height gives 0.
    const Vector params(k * fogA * model.v[0].y, k * fogA * model.v[1].y, k * fogA * model.v[2].y,
                        k * (fogA * (model.v[3].y - eyeY) - fogB + 1.0f));
    SetUniform(SHADERUNIFORM_FOG_PARAMS, params);
    SetUniform(SHADERUNIFORM_FOG_COLOR, fogColor);
}

void LinkedShaderProgram::SetBoneMatrices(const Matrix3x4* bones, uint32_t boneCount) const
{
    if (!bones || boneCount == 0)
        return;
    // Each bone is read as three consecutive Vectors; SetUniform drops those beyond the shader's
    // array.
    SetUniform(SHADERUNIFORM_BONE_MATRICES, reinterpret_cast<const Vector*>(bones), 3 * boneCount);
}

// Sets the first boneCount bones to identity, one upload per bone, so bones that already hold it
// cost only a compare.
void LinkedShaderProgram::ResetBoneMatrices(uint32_t boneCount) const
{
    const UniformEntry& entry = uniforms_[SHADERUNIFORM_BONE_MATRICES];
    if (entry.location < 0)
        return;
    // Counts whole bones only: an array of 100 vec4 fits 33 bones, and its last element is left
    // alone.
    const uint32_t fit = uint32_t(entry.size) / 3;
    const uint32_t count = boneCount < fit ? boneCount : fit;
    for (uint32_t bone = 0; bone < count; ++bone)
        SetUniformVec4Array(entry.location + int32_t(3 * bone), 3, &Matrix3x4::ONE.v[0].x);
}
