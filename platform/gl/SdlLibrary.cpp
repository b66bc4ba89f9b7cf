/*
 * Turns a shared library into a table of function pointers. Open fills the table from one file,
 * all or nothing, and Get runs Open once for the process and hands every caller that same result.
 */
#include "platform/gl/SdlLibrary.h"

#include <dlfcn.h>

bool SdlLibrary::Open(const char* file, SdlLibrary& out, std::string& error)
{
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported; RTLD_LOCAL keeps
    // SDL's symbols out of later global lookups.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("SDL2 cannot be loaded: ") + (why ? why : file) +
                " (a window needs Debian's libsdl2-2.0-0 package)";
        return false;
    }
    SdlLibrary library;
    const char* missing = nullptr;
#define TESSARY_SDL_LOOK_UP(name)                                                                                      \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));                                     \
    if (!library.name && !missing)                                                                                     \
        missing = #name;
    TESSARY_SDL_FUNCTIONS(TESSARY_SDL_LOOK_UP)
#undef TESSARY_SDL_LOOK_UP
    if (missing) {
        // What was found of it is not used: nothing is left to call into it.
        dlclose(handle);
        error = std::string("SDL2 cannot be used: ") + file + " has no " + missing;
        return false;
    }
    // out is written only once the table is complete. The handle is not closed, since the pointers
    // need the library mapped.
    out = library;
    return true;
}

const SdlLibrary* SdlLibrary::Get(std::string& error)
{
    struct Loaded {
        SdlLibrary library;
        std::string error;
        bool ok = false;
    };
    // The language runs this initializer once, even with several threads arriving together. A
    // failure is kept too, so later calls repeat its reason without loading again.
    static const Loaded loaded = [] {
        Loaded result;
        result.ok = Open(kFileName, result.library, result.error);
        return result;
    }();
    if (!loaded.ok)
        error = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}
