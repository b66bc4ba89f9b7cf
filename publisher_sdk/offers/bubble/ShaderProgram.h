#pragma once
// A GLSL ES program of the bubble scene with named attributes and uniforms,
// built from source text (the built-in "simple" program, or two files of
// the application's resource folder), and the shared cache of programs by
// shader identifier. Uniform records keep the last value sent: float
// uniforms are sent only when they move by more than 0.001, integer ones
// only when they change; the matrices every time. A uniform not named when
// the program was set up logs "Failed to get shader uniform" and is skipped.
//
// The loop's thread with the view's context current; the cache's creation
// holds a lock.

#include "publisher_sdk/offers/bubble/SceneTypes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class ShaderProgram {
public:
    struct Uniform {
        int index = -1;
        std::optional<double> value;
    };

    // The built-in sources: colour = vertex colour x alphaMultiplier, times the
    // texture sample; position = Projection x Modelview x Position.
    static const char* const kVertexSource;
    static const char* const kFragmentSource;

    // Both sources compiled and attached; a source that does not compile
    // leaves the program without a GL program (name 0). None without sources.
    static std::shared_ptr<ShaderProgram> FromSources(const char* vertexSource, const char* fragmentSource);
    // "<resources>/<name>.<type>" for both stages; none when a name is empty or
    // a file is missing or empty.
    static std::shared_ptr<ShaderProgram> FromFiles(const std::string& vertexName, const std::string& fragmentName,
                                                    const std::string& type);

    ShaderProgram() = default;
    ~ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Before Link; ignored without a program.
    void AddAttributeAtIndex(uint32_t index, const std::string& name);
    // False (everything deleted) when linking fails or there is no program.
    bool Link();
    // After Link.
    void AddUniformForKey(const std::string& name);
    // Detaches and deletes the shader objects (after Link).
    void CleanUp();
    void Use() const;
    void SetUniformMatrix(const float* matrix, const std::string& name);
    void SetUniformFloat(float value, const std::string& name);
    void SetUniformInt(int value, const std::string& name);
    void DeleteShaders();
    void DeleteProgram();
    void Shutdown();

    uint32_t Program() const { return program_; }
    const std::map<std::string, Uniform>& Uniforms() const { return uniforms_; }
    // How many uniform values were sent to GL so far (the cache's effect shows in tests).
    uint32_t UniformSendCount() const { return uniformSends_; }

private:
    static bool CompileShader(uint32_t& shader, uint32_t type, const char* source);

    uint32_t vertShader_ = 0;
    uint32_t fragShader_ = 0;
    uint32_t program_ = 0;
    std::map<std::string, Uniform> uniforms_;
    uint32_t uniformSends_ = 0;
};
using ShaderProgramRef = std::shared_ptr<ShaderProgram>;

class ShaderProgramManager {
public:
    static ShaderProgramManager& SharedInstance();
    static void ReleaseInstance();
    static bool HasSharedInstance();

    static ShaderProgramRef ProgramForKey(const std::string& key);
    static void AddProgram(const ShaderProgramRef& program, const std::string& key);
    static void RemoveAllPrograms();

    void DoRemoveAllPrograms();
    void Shutdown();

private:
    std::map<std::string, ShaderProgramRef> programs_;
};
