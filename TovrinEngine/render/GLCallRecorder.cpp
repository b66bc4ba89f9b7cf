/*
 * Swaps the function pointers in gGL for generated entry points, each of which hands its arguments
 * to the active recorder and then calls the saved table. The constructor copies gGL before
 * overwriting it, and the destructor copies it back. The entry points are free functions with no
 * object of their own, so they reach the recorder through a file-wide pointer, which must be set
 * while they are installed.
 */
#include "render/GLCallRecorder.h"

#include "core/base/Check.h"
#include "core/base/GameConsole.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

GLCallRecorder* gActiveRecorder = nullptr;

template <class T>
double ToNumber(T value)
{
    // A pointer does not convert to double directly, so it goes through an integer; a double holds
    // integers exactly up to 2^53.
    if constexpr (std::is_pointer_v<T>)
        return double(reinterpret_cast<uintptr_t>(value));
    else
        return double(value);
}

template <class... A>
GLCallRecorder::Call MakeCall(GLFunctionId function, A... arguments)
{
    GLCallRecorder::Call call{};
    call.function = function;
    call.argumentCount = int(sizeof...(A));
    int i = 0;
    ((call.arguments[i++] = ToNumber(arguments)), ...);
    return call;
}

#define TOVRIN_GL_RECORD(ret, name, params, args)                                                                      \
    ret GL_APIENTRY Record##name params                                                                                \
    {                                                                                                                  \
        gActiveRecorder->Note(MakeCall(GLFUNCTION_##name MAKE_CALL_ARGS args));                                        \
        return gActiveRecorder->Forward().name args;                                                                   \
    }
// Turns the parenthesised argument list into ", a, b" (or nothing for "()").
#define MAKE_CALL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
TOVRIN_GL_ALL_FUNCTIONS(TOVRIN_GL_RECORD)
#undef TOVRIN_GL_RECORD
#undef MAKE_CALL_ARGS

}  // namespace

GLCallRecorder::GLCallRecorder() : forward_(gGL)
{
    // A second recorder would take the first one's calls: stop in every build.
    if (!TOVRIN_CHECK(!gActiveRecorder, CHANNEL_ENGINE, "GLCallRecorder: a recorder is already installed"))
        std::abort();
    gActiveRecorder = this;
    calls_.reserve(1024);
// An entry that was null stays null, so a test for a missing function gives the same answer as
// before.
#define TOVRIN_GL_INSTALL(ret, name, params, args) gGL.name = forward_.name ? &Record##name : nullptr;
    TOVRIN_GL_ALL_FUNCTIONS(TOVRIN_GL_INSTALL)
#undef TOVRIN_GL_INSTALL
}

GLCallRecorder::~GLCallRecorder()
{
    // This also undoes single entries of gGL that were overwritten while the recorder was
    // installed.
    gGL = forward_;
    gActiveRecorder = nullptr;
}

void GLCallRecorder::Reset()
{
    std::memset(counts_, 0, sizeof(counts_));
    calls_.clear();
}

uint32_t GLCallRecorder::TotalCount() const
{
    uint32_t total = 0;
    for (uint32_t count : counts_)
        total += count;
    return total;
}

// The pointer leads into calls_, so the next recorded call or a Reset may leave it dangling.
const GLCallRecorder::Call* GLCallRecorder::FindLast(GLFunctionId function) const
{
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->function == function)
            return &*it;
    return nullptr;
}

void GLCallRecorder::Note(const Call& call)
{
    ++counts_[call.function];
    calls_.push_back(call);
}
