/*
 * Gets shader text into GL in two steps: Compile may be called from any thread and only submits a
 * job, and CompileNow does the GL work when that job executes on the render thread. The text
 * travels with the job and is freed with it. The result is published through two atomics, the
 * success flag first and the compile count after it, so a thread that sees the count rise can read
 * the outcome.
 */
#include "render/shaders/ShaderObject.h"

#include "render/GLApi.h"
#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/base/Time.h"

#include <cstring>

namespace {

constexpr int kInfoLogCharacters = 1024;

// Compiles a shader object on the render thread; owns the text.
class ShaderCompileJob final : public RenderJob {
public:
    ShaderCompileJob(ShaderObject* object, char* text, uint32_t length)
        : RenderJob(false, false, true), object_(object), text_(text), length_(length)
    {
    }
    // Frees the text even when Execute never ran; CompileNow only borrows it.
    ~ShaderCompileJob() override { MemoryFree(text_); }
    uint32_t GetCost() const override { return 1000; }
    uint32_t Execute() override
    {
        object_->CompileNow(text_, length_);
        return 1;
    }

private:
    ShaderObject* object_;
    char* text_;
    uint32_t length_;
};

}  // namespace

ShaderObject::ShaderObject(Kind kind, const char* sourceName) : kind_(kind)
{
    const size_t length = sourceName ? std::strlen(sourceName) : 0;
    // The extra byte gives a null name an allocated empty string, so the log lines can print it.
    sourceName_ = static_cast<char*>(MemoryAllocate(length + 1));
    if (length)
        std::memcpy(sourceName_, sourceName, length);
    sourceName_[length] = 0;
    MarkCreated();
}

ShaderObject::~ShaderObject()
{
    if (shader_)
        gGL.DeleteShader(shader_);
    MemoryFree(sourceName_);
}

bool ShaderObject::Compile(char* text, uint32_t length)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted()) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "ShaderObject: no renderer to compile %s", sourceName_);
        // The caller gives up the text on this path too and must not free it after a false.
        MemoryFree(text);
        return false;
    }
    (new ShaderCompileJob(this, text, length))->Submit(false);
    return true;
}

void ShaderObject::CompileNow(const char* text, uint32_t length)
{
    const bool vertex = IsVertexShader();
    const char* stage = vertex ? "Vertex" : "Pixel";
    // A recompile makes a new GL shader, so programs linked from the old one need the relink that
    // ShaderSource::Reload queues.
    if (shader_)
        gGL.DeleteShader(shader_);
    shader_ = gGL.CreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);

    // The high-quality scene colour line ("#define POSTPROCESSING_ENABLED")
    // would follow here; no render target of this renderer is one.
    static const char kPrefix[] = "#define _IPHONE\n";
    const char* sources[2] = {kPrefix, text};
    // Explicit lengths keep the prefix's terminator out: its array has 17 bytes, of which GL gets
    // 16.
    const GLint lengths[2] = {GLint(sizeof(kPrefix) - 1), GLint(length)};

    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "%s shader compiling: %s", stage, sourceName_);
    const Time start = Time::Now();
    gGL.ShaderSource(shader_, 2, sources, lengths);
    gGL.CompileShader(shader_);
    gShaderManager.AddCompilationTime((Time::Now() - start).ToSeconds());
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "%s shader after compile: %s", stage, sourceName_);

    GLint status = GL_FALSE;
    gGL.GetShaderiv(shader_, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "%s shader successfully compiled", stage);
        compiledOk_.store(true, std::memory_order_release);
    } else {
        // Zeroed, so the log prints as an empty string if GL writes nothing.
        char log[kInfoLogCharacters + 1] = {};
        gGL.GetShaderInfoLog(shader_, kInfoLogCharacters, nullptr, log);
        // An error: whatever this shader draws is missing from every frame.
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "%s shader %s compilation error", stage, sourceName_);
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "%s", log);
        if (vertex) {
            gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Code:");
            gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "%.*s", int(length), text);
        }
        gShaderManager.AddShaderFailure();
        compiledOk_.store(false, std::memory_order_release);
    }
    // Raised after success and failure alike, and last, because waiters read the flag once it
    // moves.
    compileCount_.fetch_add(1, std::memory_order_acq_rel);
}
