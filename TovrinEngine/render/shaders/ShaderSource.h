#pragma once
// A shader source resource (resource type 1): one variant of a family's
// vertex or fragment source, named by the variant ("Font/<32 digits>.vsh" or
// ".psh", ShaderDefinitions.h).
//
// Loading reads the family's source from the bundle: the mount "locals", the
// family name in lower case with the extension "vsh" or "fsh"
// ("locals/font.vsh"), puts one "#define <OPTION>" line per option of the
// variant in front of it and hands the text to the source's shader object,
// which compiles it on the render thread. The source owns the programs that
// were linked from it through ShaderManager::LoadShader (one reference each).
//
// Nothing is written back: a cache of compiled sources under
// "Common/Shaders/Compiled" that nothing ever reads would only put files
// (world-writable folders, on the device) into a data mount, so there is none.
//
// Threads: loaded and deleted on the resource thread (or a loading caller);
// the shader object and the programs go to the render thread to be deleted.

#include "core/containers/DynArray.h"
#include "core/resources/Resource.h"
#include "core/resources/ResourceContainer.h"

#include <cstdint>

class LinkedShaderProgram;
class ShaderObject;

class ShaderSource final : public Resource {
public:
    enum Kind : uint32_t {
        KIND_UNKNOWN = 0,
        KIND_VERTEX = 1,  // the name's extension begins with "vs"
        KIND_PIXEL = 2,   // the name's extension begins with "ps"
    };

    explicit ShaderSource(const char* name);
    // Releases every program of its list, then its shader object.
    ~ShaderSource() override;

    int GetType() const override { return RESOURCE_SHADER; }
    bool LoadData() override;
    // Reads the source again when its file changed and recompiles it, then
    // relinks its programs. Refused ("Cannot reload shader %s because
    // definition file has changed. Please restart the application.") when the
    // definitions are no longer those the source was made from.
    void Reload() override;

    Kind GetKind() const { return kind_; }
    // The shader object when the source is of that kind, else null.
    ShaderObject* GetVertexShader() const { return kind_ == KIND_VERTEX ? object_ : nullptr; }
    ShaderObject* GetFragmentShader() const { return kind_ == KIND_PIXEL ? object_ : nullptr; }
    ShaderObject* GetShaderObject() const { return object_; }
    // Adds the program unless it is in the list already, taking a reference.
    // Under the shader manager's lock.
    void RegisterProgram(LinkedShaderProgram* program);
    int GetProgramCount() const { return programs_.Count(); }
    uint64_t GetDefinitionStamp() const { return definitionStamp_; }

    // The kind of a variant name by its extension.
    static Kind KindOfName(const char* name);

private:
    // Builds the "#define" lines and the file text and compiles them. False
    // (logged) when the name, the family or the file is missing.
    bool ReadAndCompile(bool onlyWhenChanged);

    Kind kind_;
    uint64_t definitionStamp_ = 0;
    uint64_t sourceFileStamp_ = 0;
    ShaderObject* object_ = nullptr;
    DynArray<LinkedShaderProgram*> programs_;
};

// The container of resource type 1.
ResourceContainer* CreateShaderSourceContainer(int type);
