/*
 * Defines the global table of GL pointers and fills it by name. The function lists in the header
 * expand here into the name strings and the loading code, so an entry added there needs no change
 * here.
 */
#include "render/GLApi.h"

namespace {

// Expanded from the same list as GLFunctionId, so each id indexes its own name.
const char* const kFunctionNames[GLFUNCTION_COUNT] = {
#define TOVRIN_GL_NAME(ret, name, params, args) "gl" #name,
    TOVRIN_GL_ALL_FUNCTIONS(TOVRIN_GL_NAME)
#undef TOVRIN_GL_NAME
};

}  // namespace

GLApi gGL;

bool GLApi::Load(void* (*lookup)(void* context, const char* name), void* context, const char** missing)
{
    const char* firstMissing = nullptr;
// Loading goes on past a missing function, so the rest are still filled and only the first is
// reported.
#define TOVRIN_GL_LOAD(ret, name, params, args)                                                                        \
    if (!name && lookup)                                                                                               \
        name = reinterpret_cast<ret(GL_APIENTRY*) params>(lookup(context, "gl" #name));                                \
    if (!name && !firstMissing)                                                                                        \
        firstMissing = "gl" #name;
    TOVRIN_GL_FUNCTIONS(TOVRIN_GL_LOAD)
#undef TOVRIN_GL_LOAD
#define TOVRIN_GL_EXTENSION(ret, name, params, args)                                                                   \
    if (!name && lookup)                                                                                               \
        name = reinterpret_cast<ret(GL_APIENTRY*) params>(lookup(context, "gl" #name));
    TOVRIN_GL_EXTENSION_FUNCTIONS(TOVRIN_GL_EXTENSION)
#undef TOVRIN_GL_EXTENSION
    if (missing)
        *missing = firstMissing;
    return firstMissing == nullptr;
}

const char* GLApi::GetFunctionName(GLFunctionId id)
{
    // The enum is based on int, so a cast value can lie outside the table.
    if (id < 0 || id >= GLFUNCTION_COUNT)
        return "?";
    return kFunctionNames[id];
}
