#pragma once
// SDL2, loaded at run time: only a window (--window) needs it, and linking it
// would have every headless run map it and the thirty libraries it brings
// (X11, Wayland, the sound servers, D-Bus) before main. The functions the
// window view calls are looked up once, when the first window is made.

#include <SDL2/SDL.h>

#include <string>

struct SdlLibrary {
    // The library's file as Debian's libsdl2-2.0-0 installs it.
    static constexpr const char* kFileName = "libSDL2-2.0.so.0";

    // The process's SDL2, loaded at the first call and kept until the
    // process ends; null, with the reason in error, when the library cannot
    // be loaded or lacks a function. Any thread (the first call loads).
    static const SdlLibrary* Get(std::string& error);
    // Loads the file given and looks every function up: false, with the file
    // and what failed in error, when it cannot be opened or lacks one. A
    // library that loads stays loaded.
    static bool Open(const char* file, SdlLibrary& out, std::string& error);

#define TESSARY_SDL_FUNCTIONS(X)                                                                                       \
    X(SDL_InitSubSystem)                                                                                               \
    X(SDL_QuitSubSystem)                                                                                               \
    X(SDL_GetError)                                                                                                    \
    X(SDL_GetCurrentVideoDriver)                                                                                       \
    X(SDL_getenv)                                                                                                      \
    X(SDL_GL_SetAttribute)                                                                                             \
    X(SDL_CreateWindow)                                                                                                \
    X(SDL_DestroyWindow)                                                                                               \
    X(SDL_GetWindowID)                                                                                                 \
    X(SDL_GL_CreateContext)                                                                                            \
    X(SDL_GL_DeleteContext)                                                                                            \
    X(SDL_GL_MakeCurrent)                                                                                              \
    X(SDL_GL_SetSwapInterval)                                                                                          \
    X(SDL_GL_SwapWindow)                                                                                               \
    X(SDL_GL_GetProcAddress)                                                                                           \
    X(SDL_PollEvent)                                                                                                   \
    X(SDL_PushEvent)
#define TESSARY_SDL_DECLARE(name) decltype(&::name) name = nullptr;
    TESSARY_SDL_FUNCTIONS(TESSARY_SDL_DECLARE)
#undef TESSARY_SDL_DECLARE
};
