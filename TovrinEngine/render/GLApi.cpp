#include "render/GLApi.h"

namespace {

GLApi MakeLibraryTable()
{
    GLApi api;
#define TOVRIN_GL_LIBRARY(ret, name, params, args) api.name = &gl##name;
    TOVRIN_GL_FUNCTIONS(TOVRIN_GL_LIBRARY)
#undef TOVRIN_GL_LIBRARY
    return api;
}

const char* const kFunctionNames[GLFUNCTION_COUNT] = {
#define TOVRIN_GL_NAME(ret, name, params, args) "gl" #name,
    TOVRIN_GL_ALL_FUNCTIONS(TOVRIN_GL_NAME)
#undef TOVRIN_GL_NAME
};

} // namespace

GLApi gGL = MakeLibraryTable();

GLApi GLApi::Library()
{
    return MakeLibraryTable();
}

void GLApi::LoadExtensions(void* (*lookup)(void* context, const char* name), void* context)
{
#define TOVRIN_GL_EXTENSION(ret, name, params, args) \
    name = reinterpret_cast<ret(GL_APIENTRY*) params>(lookup ? lookup(context, "gl" #name) : nullptr);
    TOVRIN_GL_EXTENSION_FUNCTIONS(TOVRIN_GL_EXTENSION)
#undef TOVRIN_GL_EXTENSION
}

const char* GLApi::GetFunctionName(GLFunctionId id)
{
    if (id < 0 || id >= GLFUNCTION_COUNT)
        return "?";
    return kFunctionNames[id];
}
