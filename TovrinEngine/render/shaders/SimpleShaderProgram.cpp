/*
 * Holds a vertex and fragment source with their program: Load only requests the sources,
 * LinkOnRenderThread can be retried until both have compiled, and Release gives back all
 * references.
 */
#include "render/shaders/SimpleShaderProgram.h"

#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderSource.h"

#include "core/resources/Resource.h"

int SimpleShaderProgram::Load(const char* family, const char* options, int resourceFlags)
{
    // Link 0: the manager queues the loads and answers at once; the load
    // mode is not consulted on that path.
    return gShaderManager.LoadShader(family, options, vertexSource_, fragmentSource_, RESOURCELOAD_WAIT, 0,
                                     uint32_t(resourceFlags))
               ? 1
               : 0;
}

bool SimpleShaderProgram::LinkOnRenderThread()
{
    if (program_)
        return true;
    if (!vertexSource_ || !fragmentSource_ || !vertexSource_->IsLoaded() || !fragmentSource_->IsLoaded())
        return false;
    ShaderObject* vertex = vertexSource_->GetVertexShader();
    ShaderObject* fragment = fragmentSource_->GetFragmentShader();
    // A loaded source may still have its compile waiting in the queue; the flag stays false until
    // one has succeeded.
    if (!vertex || !fragment || !vertex->HasCompiledSuccessfully() || !fragment->HasCompiledSuccessfully())
        return false;
    vertexShader_ = vertex;
    fragmentShader_ = fragment;
    program_ = gShaderManager.GetProgram(vertex, fragment, true);
    return program_ != nullptr;
}

void SimpleShaderProgram::Release()
{
    // The program goes first, since releasing the sources may let go of the shader objects that
    // key its table entry.
    if (program_)
        gShaderManager.ReleaseProgramOnRenderThread(program_);
    if (vertexSource_)
        vertexSource_->Release();
    if (fragmentSource_)
        fragmentSource_->Release();
    // With these cleared, a second Release does nothing.
    vertexSource_ = nullptr;
    fragmentSource_ = nullptr;
    vertexShader_ = nullptr;
    fragmentShader_ = nullptr;
    program_ = nullptr;
}
