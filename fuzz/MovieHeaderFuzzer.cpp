// The intro video: the MP4 bytes the shell's movie player reads its length
// from (the bundle's "Start.mp4").
//
// Oracles: an accepted length is finite, from 0 to the longest movie taken,
// and a header written with it reads back as the same length (to the
// millisecond the writer keeps).

#include "common/FuzzSupport.h"

#include "core/files/MovieFile.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double seconds = -1.0;
    std::string error;
    if (!ReadMovieDuration(data, size, seconds, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0 && seconds <= kMaxMovieSeconds);
    const std::string again = WriteMovieHeaderFile(seconds);
    double reread = -1.0;
    FUZZ_CHECK(ReadMovieDuration(reinterpret_cast<const uint8_t*>(again.data()), again.size(), reread, error));
    FUZZ_CHECK(std::fabs(reread - seconds) <= 0.0005 + 1e-9);
    return 0;
}
