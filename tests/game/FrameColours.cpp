// frame_colours FILE...: prints, for each PNG frame, its size and how many
// distinct colours it holds, as "<file> <width>x<height> <colours>". Exits 1
// when a file cannot be read. The end-to-end runs use it to tell a drawn
// frame from a plain clear.

#include "platform/gl/FrameImage.h"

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
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                colours.insert(image.GetPixel(x, y));
        std::printf("%s %dx%d %zu\n", argv[i], image.GetWidth(), image.GetHeight(), colours.size());
    }
    return status;
}
