/*
 * Builds GL programs and filters the uniform values sent to them. The steps have a fixed order:
 * compile and attach, bind attributes, Link, look up uniforms, CleanUp. A failed step leaves
 * program_ at 0, which the later ones check, so a caller can run the whole sequence without
 * testing each result. Programs are shared by key through the manager, so the remembered uniform
 * values belong to the GL program and not to one sprite.
 */
#include "publisher_sdk/offers/bubble/ShaderProgram.h"

#include "publisher_sdk/offers/bubble/BubbleLog.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/ServiceFiles.h"

#include <GLES2/gl2.h>

#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

constexpr size_t kMaxShaderFileBytes = 256 * 1024;

std::mutex gSharedLock;
std::unique_ptr<ShaderProgramManager> gShared;

// Keeps shader files directly inside the resource folder: "glow.vsh" passes, "../glow.vsh" is
// refused for its slash.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// The names are a contract with Sprite, which binds the attributes and sets the uniforms by these
// strings. The multiplier scales all four channels: white at 0.5 becomes (0.5, 0.5, 0.5, 0.5).
const char* const ShaderProgram::kVertexSource = R"(
attribute vec4 Position;
attribute vec4 SourceColor;
attribute vec2 TexCoordIn;
uniform mat4 Projection;
uniform mat4 Modelview;
uniform float alphaMultiplier;
varying vec4 DestinationColor;
varying vec2 TexCoordOut;
void main(void)
{
    DestinationColor = SourceColor * alphaMultiplier;
    TexCoordOut = TexCoordIn;
    gl_Position = Projection * Modelview * Position;
}
)";

// Varyings need an explicit precision because GLSL ES has no default one for floats in fragment
// shaders. A sampler starts at 0 after linking, so Texture reads texture unit 0 without being set.
const char* const ShaderProgram::kFragmentSource = R"(
varying lowp vec4 DestinationColor;
varying lowp vec2 TexCoordOut;
uniform sampler2D Texture;
void main(void)
{
    gl_FragColor = DestinationColor * texture2D(Texture, TexCoordOut);
}
)";

bool ShaderProgram::CompileShader(uint32_t& shader, uint32_t type, const char* source)
{
    shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // Starting at 0 makes a status query that writes nothing count as a failed compile.
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        glDeleteShader(shader);
        // Zeroed so that DeleteShaders does not delete the same name again.
        shader = 0;
        return false;
    }
    return true;
}

// Null comes back only for null sources; after a compile error the caller gets an object whose
// program_ is 0. If the vertex stage fails, the fragment stage is not compiled. If the fragment
// stage fails, the vertex shader stays in vertShader_ until CleanUp or Shutdown deletes it.
std::shared_ptr<ShaderProgram> ShaderProgram::FromSources(const char* vertexSource, const char* fragmentSource)
{
    if (!vertexSource || !fragmentSource)
        return nullptr;
    auto program = std::make_shared<ShaderProgram>();
    program->program_ = glCreateProgram();
    if (CompileShader(program->vertShader_, GL_VERTEX_SHADER, vertexSource)) {
        glAttachShader(program->program_, program->vertShader_);
    } else {
        glDeleteProgram(program->program_);
        program->program_ = 0;
    }
    if (program->program_ && CompileShader(program->fragShader_, GL_FRAGMENT_SHADER, fragmentSource)) {
        glAttachShader(program->program_, program->fragShader_);
    } else if (program->program_) {
        glDeleteProgram(program->program_);
        program->program_ = 0;
    }
    return program;
}

std::shared_ptr<ShaderProgram> ShaderProgram::FromFiles(const std::string& vertexName, const std::string& fragmentName,
                                                        const std::string& type)
{
    if (vertexName.empty() || fragmentName.empty() || type.empty())
        return nullptr;
    const std::string vertexFile = vertexName + "." + type;
    const std::string fragmentFile = fragmentName + "." + type;
    if (!IsPlainName(vertexFile) || !IsPlainName(fragmentFile))
        return nullptr;
    std::string vertex, fragment;
    const std::string root = ApplicationFolders::Bundle() + "/";
    if (!ServiceFiles::ReadWholeFile(root + vertexFile, vertex, kMaxShaderFileBytes) || vertex.empty())
        return nullptr;
    if (!ServiceFiles::ReadWholeFile(root + fragmentFile, fragment, kMaxShaderFileBytes) || fragment.empty())
        return nullptr;
    return FromSources(vertex.c_str(), fragment.c_str());
}

void ShaderProgram::AddAttributeAtIndex(uint32_t index, const std::string& name)
{
    if (!program_)
        return;
    // GL applies a binding at the next link, so a call after Link would not move the attribute.
    glBindAttribLocation(program_, index, name.c_str());
}

bool ShaderProgram::Link()
{
    if (!program_)
        return false;
    glLinkProgram(program_);
    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (!status) {
        DeleteShaders();
        DeleteProgram();
        return false;
    }
    return true;
}

// Locations exist only once the program is linked. Without a program, or for a name GL does not
// know, the index is -1, and GL silently ignores values sent there. Adding a name again forgets
// its last sent value.
void ShaderProgram::AddUniformForKey(const std::string& name)
{
    Uniform uniform;
    uniform.index = program_ ? glGetUniformLocation(program_, name.c_str()) : -1;
    uniforms_[name] = uniform;
}

// The linked program keeps its own executable, so the shader objects can go. They are detached
// first because GL only marks an attached shader for deletion.
void ShaderProgram::CleanUp()
{
    if (program_) {
        if (vertShader_)
            glDetachShader(program_, vertShader_);
        if (fragShader_)
            glDetachShader(program_, fragShader_);
    }
    DeleteShaders();
}

void ShaderProgram::Use() const
{
    // GL is asked rather than a remembered value, so a program switched by other code is noticed.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (GLuint(current) != program_)
        glUseProgram(program_);
}

// GL writes uniforms to the current program, so Use must come before this and the other setters.
// The matrix is 16 floats in column order; ES 2 accepts only GL_FALSE for the transpose flag.
void ShaderProgram::SetUniformMatrix(const float* matrix, const std::string& name)
{
    const auto found = uniforms_.find(name);
    if (found == uniforms_.end()) {
        BubbleWarning("Failed to get shader uniform");
        return;
    }
    glUniformMatrix4fv(found->second.index, 1, GL_FALSE, matrix);
    ++uniformSends_;
}

void ShaderProgram::SetUniformFloat(float value, const std::string& name)
{
    const auto found = uniforms_.find(name);
    if (found == uniforms_.end()) {
        BubbleWarning("Failed to get shader uniform");
        return;
    }
    // FLT_MAX stands for "nothing sent yet", so an ordinary first value goes out. The comparison
    // is with the last value sent, so small steps add up: after 0.5, 0.5006 is skipped but 0.5012
    // is sent.
    const double stored = found->second.value.value_or(double(FLT_MAX));
    if (std::fabs(double(value) - stored) <= 0.001)
        return;
    glUniform1f(found->second.index, value);
    found->second.value = double(value);
    ++uniformSends_;
}

void ShaderProgram::SetUniformInt(int value, const std::string& name)
{
    const auto found = uniforms_.find(name);
    if (found == uniforms_.end()) {
        BubbleWarning("Failed to get shader uniform");
        return;
    }
    // An unsent value counts as 0, which is what GL gives a uniform at link time, so skipping a
    // first 0 loses nothing.
    if (int(found->second.value.value_or(0.0)) == value)
        return;
    glUniform1i(found->second.index, value);
    found->second.value = double(value);
    ++uniformSends_;
}

void ShaderProgram::DeleteShaders()
{
    if (vertShader_)
        glDeleteShader(vertShader_);
    if (fragShader_)
        glDeleteShader(fragShader_);
    vertShader_ = fragShader_ = 0;
}

void ShaderProgram::DeleteProgram()
{
    if (program_)
        glDeleteProgram(program_);
    program_ = 0;
}

// The destructor frees no GL objects, so this has to run, with the context current, before the
// last reference goes. Names are zeroed, so a repeat does nothing.
void ShaderProgram::Shutdown()
{
    DeleteShaders();
    DeleteProgram();
}

// --- ShaderProgramManager ----------------------------------------------------------------------------------------

ShaderProgramManager& ShaderProgramManager::SharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared)
        gShared = std::make_unique<ShaderProgramManager>();
    return *gShared;
}

void ShaderProgramManager::ReleaseInstance()
{
    std::unique_ptr<ShaderProgramManager> released;
    {
        std::lock_guard<std::mutex> guard(gSharedLock);
        released = std::move(gShared);
    }
    // The manager's destructor would only drop the references; the GL programs are deleted by this
    // call.
    if (released)
        released->Shutdown();
}

bool ShaderProgramManager::HasSharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    return gShared != nullptr;
}

ShaderProgramRef ShaderProgramManager::ProgramForKey(const std::string& key)
{
    if (key.empty())
        return nullptr;
    const auto& programs = SharedInstance().programs_;
    const auto found = programs.find(key);
    return found == programs.end() ? nullptr : found->second;
}

void ShaderProgramManager::AddProgram(const ShaderProgramRef& program, const std::string& key)
{
    if (!program || key.empty())
        return;
    // An earlier program under the key is replaced without Shutdown and stays usable by sprites
    // that hold it.
    SharedInstance().programs_[key] = program;
}

void ShaderProgramManager::RemoveAllPrograms()
{
    SharedInstance().DoRemoveAllPrograms();
}

void ShaderProgramManager::DoRemoveAllPrograms()
{
    // Sprites may still hold these programs; theirs then have name 0, and Use binds no program.
    for (auto& [key, program] : programs_)
        program->Shutdown();
    programs_.clear();
}

void ShaderProgramManager::Shutdown()
{
    DoRemoveAllPrograms();
}
