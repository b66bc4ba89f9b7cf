// frame_colours FILE...: prints, for each PNG frame, its size, how many
// distinct colours it holds and its brightest colour channel (0-255), as
// "<file> <width>x<height> <colours> <brightest>". Exits 1 when a file cannot
// be read. The end-to-end runs use it to tell a drawn frame from a plain
// clear, and a frame under a fade from a lit one.

#include "platform/gl/FrameImage.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_colours FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        FrameImage image;
        if (!image.LoadPNG(argv[i])) {
            std::fprintf(stderr, "frame_colours: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        std::unordered_set<uint32_t> colours;
        uint32_t brightest = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const uint32_t pixel = image.GetPixel(x, y);
                colours.insert(pixel);
                for (int shift : {0, 8, 16})
                    brightest = std::max(brightest, (pixel >> shift) & 0xFFu);
            }
        std::printf("%s %dx%d %zu %u\n", argv[i], image.GetWidth(), image.GetHeight(), colours.size(), brightest);
    }
    return status;
}
