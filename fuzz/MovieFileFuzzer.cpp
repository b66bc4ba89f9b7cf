// A movie file (".tmovie" of a theme package, which the theme's maker
// fills): read as the skinned views' movie player reads it, and its pictures drawn.
//
// Oracles: a movie that is read has 1 to 1200 pictures, all of the size its
// first one has, at 1 to 60 a second; a refusal says why; drawing each
// picture into a small surface finishes.

#include "common/FuzzSupport.h"

#include "platform/views/Image.h"
#include "platform/views/Movie.h"

#include <cairo.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::shared_ptr<Movie> movie = Movie::FromData(bytes, &error);
    if (!movie) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(movie->FrameCount() >= 1 && movie->FrameCount() <= Movie::kMaxFrames);
    FUZZ_CHECK(movie->FramesPerSecond() >= 1 && movie->FramesPerSecond() <= Movie::kMaxFramesPerSecond);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    for (size_t i = 0; i < movie->FrameCount(); ++i) {
        const Size frameSize = movie->Frame(i)->GetSize();
        FUZZ_CHECK(frameSize.width == movie->FrameSize().width && frameSize.height == movie->FrameSize().height);
        movie->Frame(i)->Draw(cr, {0, 0, 16, 16});
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
