// Texture files (".texture"): the 144-byte header with its level table,
// checked against the data that follows, then sized for every mip-skipping
// mode the way the texture resource sizes its read before uploading.
//
// Oracles: an accepted header describes levels whose data lies inside the
// file, each level half the size of the next larger one, and dropping levels
// never drops all of them nor grows the data.

#include "common/FuzzSupport.h"

#include "render/textures/TextureFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kTextureHeaderBytes)
        return 0;
    const uint64_t dataBytes = size - kTextureHeaderBytes;
    TextureImageRecord image;
    uint8_t flags = 0;
    if (!ParseTextureHeader(data, dataBytes, "fuzz.texture", image, flags))
        return 0;
    FUZZ_CHECK(image.levelCount >= 1 && image.levelCount <= uint32_t(TextureImageRecord::kMaxLevels));
    FUZZ_CHECK(image.GetTotalBytes() <= dataBytes);
    for (uint32_t level = 1; level < image.levelCount; ++level) {
        const auto& smaller = image.levels[level - 1];
        const auto& larger = image.levels[level];
        FUZZ_CHECK(smaller.width == (larger.width > 1 ? larger.width / 2 : 1));
        FUZZ_CHECK(smaller.height == (larger.height > 1 ? larger.height / 2 : 1));
    }
    for (int mode = 0; mode <= 2; ++mode) {
        TextureImageRecord kept = image;
        const uint32_t skip = ComputeSkippedLevels(mode, flags, image.levelCount);
        FUZZ_CHECK(skip < image.levelCount);
        DropLargestLevels(kept, skip);
        FUZZ_CHECK(kept.levelCount == image.levelCount - skip);
        FUZZ_CHECK(kept.GetTotalBytes() <= image.GetTotalBytes());
        // The read of the kept levels stays inside the file.
        uint64_t offset = 0;
        const uint32_t faces = kept.cubeMap ? 6 : 1;
        volatile uint8_t sink = 0;
        for (uint32_t level = 0; level < kept.levelCount; ++level) {
            const uint64_t bytes = uint64_t(kept.levels[level].faceBytes) * faces;
            if (bytes)
                sink = sink ^ data[kTextureHeaderBytes + offset + bytes - 1];
            offset += bytes;
        }
        FUZZ_CHECK(offset == kept.GetTotalBytes());
    }
    return 0;
}
