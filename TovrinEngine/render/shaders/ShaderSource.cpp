/*
 * Builds the text of one shader variant and hands it to a shader object to compile. The variant
 * name drives this: the extension picks the stage, the part before the slash names the file, and
 * the manager turns the digits into the defines placed ahead of the file's text. LoadData compiles
 * unconditionally, while Reload compiles only when the file's stamp differs and then queues
 * relinks of the registered programs. Both go through ReadAndCompile, which records the stamps
 * that the next Reload compares.
 */
#include "render/shaders/ShaderSource.h"

#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderDefinitions.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderObject.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"

#include <cstring>

namespace {

constexpr char kDefinePrefix[] = "#define ";

class ShaderSourceContainer final : public ResourceContainer {
public:
    explicit ShaderSourceContainer(int type) : ResourceContainer(type) {}
    Resource* Create(const char* name, uint32_t) override { return new ShaderSource(name); }
};

}  // namespace

ResourceContainer* CreateShaderSourceContainer(int type)
{
    return new ShaderSourceContainer(type);
}

ShaderSource::Kind ShaderSource::KindOfName(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot)
        return KIND_UNKNOWN;
    const char* extension = dot + 1;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    // Only two letters count, in either case. An empty extension fails on its terminator, before
    // index 1 is read.
    if (lower(extension[0]) == 'v' && lower(extension[1]) == 's')
        return KIND_VERTEX;
    if (lower(extension[0]) == 'p' && lower(extension[1]) == 's')
        return KIND_PIXEL;
    return KIND_UNKNOWN;
}

ShaderSource::ShaderSource(const char* name) : Resource(name), kind_(KindOfName(name))
{
}

ShaderSource::~ShaderSource()
{
    // Gives back the reference RegisterProgram took for each program, while the shader object
    // whose address keys them in the manager's table still exists.
    for (LinkedShaderProgram* program : programs_)
        gShaderManager.ReleaseProgram(program);
    programs_.Release();
    if (object_)
        object_->Release(false);
    object_ = nullptr;
}

void ShaderSource::RegisterProgram(LinkedShaderProgram* program)
{
    // Refusing duplicates keeps one reference per list entry, matching the single release in the
    // destructor.
    if (!program || programs_.Find(program) >= 0)
        return;
    gShaderManager.AddProgramRef(program);
    programs_.Add(program);
}

bool ShaderSource::LoadData()
{
    if (kind_ == KIND_UNKNOWN) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES,
                               "ShaderSource: %s names neither a vertex (.vsh) nor a pixel (.psh) variant", GetName());
        return false;
    }
    // A source that is loaded again keeps its object: programs in the
    // manager's table are keyed by the object's address.
    if (!object_)
        object_ =
            new ShaderObject(kind_ == KIND_VERTEX ? ShaderObject::KIND_VERTEX : ShaderObject::KIND_PIXEL, GetName());
    return ReadAndCompile(false);
}

void ShaderSource::Reload()
{
    // The digits are bit positions in the family's sorted option array, so under changed
    // definitions the same name could select other options.
    if (definitionStamp_ != gShaderManager.GetDefinitionStamp()) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_RESOURCES,
                        "Cannot reload shader %s because definition file has changed. Please restart the application.",
                        GetName());
        return;
    }
    if (!object_)
        return;
    // False also means that the file is unchanged; either way there is no new compile to link.
    if (!ReadAndCompile(true))
        return;
    // Queued after the compile job, because the programs must be linked from the recompiled GL
    // shader.
    for (LinkedShaderProgram* program : programs_)
        gShaderManager.QueueLink(program);
}

bool ShaderSource::ReadAndCompile(bool onlyWhenChanged)
{
    const char* name = GetName();
    const char* slash = std::strchr(name, '/');
    if (!slash) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "ShaderSource: %s has no family part", name);
        return false;
    }
    char family[256];
    const size_t familyLength = size_t(slash - name);
    if (familyLength == 0 || familyLength >= sizeof(family)) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "ShaderSource: %s has no usable family part", name);
        return false;
    }
    for (size_t i = 0; i < familyLength; ++i)
        family[i] = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] + 32) : name[i];
    family[familyLength] = 0;

    // A pixel variant is named ".psh" but its file ends in "fsh": "Font/<32 digits>.psh" reads
    // "locals/font.fsh".
    const char* extension = kind_ == KIND_VERTEX ? "vsh" : "fsh";
    FileReader reader(family, extension, "locals", FILEFLAG_MOUNTED_ONLY);
    if (!reader.IsOpen()) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "Unable to load shader source: %s.%s", family, extension);
        return false;
    }
    gResourceManager.FinishPendingResource();
    const uint64_t fileStamp = reader.GetModificationTime();
    if (onlyWhenChanged && fileStamp == sourceFileStamp_)
        return false;

    DynArray<ShaderDefineName> defines;
    uint64_t definitionStamp = 0;
    if (!gShaderManager.GetVariantDefines(name, defines, definitionStamp)) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "ShaderSource: %s names no known variant", name);
        return false;
    }

    uint64_t total = reader.GetSize();
    // Each define costs 8 bytes of prefix, its text and a newline: TEXTURE adds 8 + 7 + 1 = 16.
    // The copy loop below must write exactly this much.
    for (const ShaderDefineName& define : defines)
        total += sizeof(kDefinePrefix) - 1 + std::strlen(define.text) + 1;
    // CompileNow passes the length to GL as a signed GLint, so the sum is made in 64 bits and
    // bounded before it is narrowed.
    if (total >= 0x7FFFFFFFu) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "ShaderSource: %s is too large", name);
        return false;
    }
    char* text = static_cast<char*>(MemoryTryAllocate(size_t(total) + 1));
    if (!text) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "ShaderSource: no memory for the %u bytes of %s", uint32_t(total),
                               name);
        return false;
    }
    size_t at = 0;
    for (const ShaderDefineName& define : defines) {
        const size_t length = std::strlen(define.text);
        std::memcpy(text + at, kDefinePrefix, sizeof(kDefinePrefix) - 1);
        at += sizeof(kDefinePrefix) - 1;
        std::memcpy(text + at, define.text, length);
        at += length;
        text[at++] = '\n';
    }
    const uint32_t fileSize = reader.GetSize();
    // An empty file skips the read, and the text is then the define lines alone.
    if (fileSize && !reader.Read(text + at, fileSize)) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "Unable to load shader source: %s.%s", family, extension);
        MemoryFree(text);
        return false;
    }
    at += fileSize;
    text[at] = 0;

    // Stored only once the text is complete: after a failed read the old file stamp stays, so the
    // next Reload still sees a change.
    definitionStamp_ = definitionStamp;
    sourceFileStamp_ = fileStamp;
    // Compile takes over the text whatever it answers. True means only that the job was submitted;
    // a GLSL error shows later in HasCompiledSuccessfully.
    return object_->Compile(text, uint32_t(at));
}
