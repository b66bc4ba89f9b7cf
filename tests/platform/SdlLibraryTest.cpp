// SDL2 loaded at run time for the window: the library the distribution
// installs loads with every function the window calls, and a library that is
// missing or is not SDL2 is refused with a reason that names what is wrong.
#include "platform/gl/SdlLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(SdlLibraryTest, LoadsTheInstalledLibraryWithEveryFunction)
{
    std::string error;
    const SdlLibrary* library = SdlLibrary::Get(error);
    ASSERT_NE(library, nullptr) << error;
#define TESSARY_SDL_EXPECT_FOUND(name) EXPECT_NE(library->name, nullptr) << #name;
    TESSARY_SDL_FUNCTIONS(TESSARY_SDL_EXPECT_FOUND)
#undef TESSARY_SDL_EXPECT_FOUND
    // Looked up once: a second window finds the same functions.
    EXPECT_EQ(SdlLibrary::Get(error), library);
    // The functions found are SDL's own, and they answer.
    ASSERT_EQ(setenv("TESSARY_SDL_LIBRARY_TEST", "loaded", 1), 0);
    EXPECT_STREQ(library->SDL_getenv("TESSARY_SDL_LIBRARY_TEST"), "loaded");
}

TEST(SdlLibraryTest, RefusesAMissingLibraryOrOneWithoutSdl)
{
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"libtessary-no-such-sdl.so.0", "libtessary-no-such-sdl.so.0"},
        {"libtessary-no-such-sdl.so.0", "libsdl2-2.0-0"},
        {"libz.so.1", "libz.so.1 has no SDL_InitSubSystem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SdlLibrary library;
        std::string error;
        EXPECT_FALSE(SdlLibrary::Open(c.file, library, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(library.SDL_InitSubSystem, nullptr);
    }
}
