/*
 * Turns the fixed 144-byte texture header into a checked TextureImageRecord and back, and decides
 * how many of the largest levels a device leaves out. A loader parses the header first, passes the
 * parsed flags and level count with the stored mode to ComputeSkippedLevels, and then shrinks the
 * record with DropLargestLevels before it reads level data. On the writing side
 * MakeTextureImageRecord builds a table that WriteTextureFile stores with its data. The mode is
 * the one piece of shared state; the rest works on the caller's records.
 */
#include "render/textures/TextureFile.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"

#include <atomic>
#include <cstring>

namespace {

// Relaxed order is enough for this atomic, because the number stands alone: no other data is
// published through it.
std::atomic<int> gMipSkippingMode{0};

// Halves the size once per level and stops at 1, so the short side of a 64x16 texture stays valid:
// level 5 is 2x1, since 16 >> 5 is 0. The test against 32 is needed because shifting a 32-bit
// value by 32 or more is undefined in C++.
uint32_t LevelSize(uint32_t size, uint32_t level)
{
    const uint32_t shifted = level < 32 ? size >> level : 0;
    return shifted ? shifted : 1;
}

// Copying through memcpy allows an address of any alignment. The bytes are taken in the machine's
// own order, which matches the file on little-endian machines.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

uint16_t ReadU16(const uint8_t* at)
{
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

}  // namespace

int ComputeMipSkippingMode(uint32_t screenWidth, uint32_t screenHeight)
{
    // Only the longer side counts, so turning the screen does not change the mode. Both limits are
    // exclusive: 2048x1536 gives 2, 480x320 gives 1, and a longer side of exactly 640 or 2000
    // gives 0.
    const uint32_t larger = screenWidth > screenHeight ? screenWidth : screenHeight;
    if (larger > 2000)
        return 2;
    if (larger < 640)
        return 1;
    return 0;
}

void SetMipSkippingMode(int mode)
{
    gMipSkippingMode.store(mode, std::memory_order_relaxed);
}

int GetMipSkippingMode()
{
    return gMipSkippingMode.load(std::memory_order_relaxed);
}

// The result is capped at levelCount - 1 so that one level remains. In mode 1 a droppable file of
// 9 levels loses 2, one of 2 levels loses only 1, and one of a single level loses none.
uint32_t ComputeSkippedLevels(int mode, uint8_t fileFlags, uint32_t levelCount)
{
    const uint32_t droppable = (fileFlags & TEXTUREFILE_DROPPABLE) ? 1 : 0;
    uint32_t skip = 0;
    if (mode == 1)
        skip = 1 + droppable;
    else if (mode == 0)
        skip = droppable;
    if (levelCount == 0)
        return 0;
    return skip < levelCount ? skip : levelCount - 1;
}

// The caller must supply all 144 header bytes. The outputs image and flags are written only after
// the last check, so a refused header leaves them as they were.
bool ParseTextureHeader(const uint8_t* header, uint64_t dataBytes, const char* name, TextureImageRecord& image,
                        uint8_t& flags)
{
    const uint32_t width = ReadU32(header);
    const uint32_t height = ReadU32(header + 4);
    const uint32_t format = ReadU32(header + 8);
    const uint32_t levelCount = header[12];
    const bool cubeMap = height == kTextureCubeMapHeight;
    // The cube marker is replaced by the width before the range check, which would otherwise
    // refuse 0xFFFFFFFF as a height.
    const uint32_t faceHeight = cubeMap ? width : height;

    // A 1x1 level takes at least one byte in each known format, so 0 here can only mean an unknown
    // code.
    if (GetTextureLevelBytes(format, 1, 1) == 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Unsupported texture format: %u", format);
        return false;
    }
    // The level table stores sides as 16-bit numbers, hence the upper limit.
    if (width == 0 || faceHeight == 0 || width > 0xFFFF || faceHeight > 0xFFFF) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: %s has an unusable size %ux%u", name, width,
                             faceHeight);
        return false;
    }
    // This bound keeps the loop below inside both record.levels and the header: entry 15 ends at
    // byte 16 + 8 * 16 = 144.
    if (levelCount == 0 || levelCount > uint32_t(TextureImageRecord::kMaxLevels)) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: %s claims %u levels", name, levelCount);
        return false;
    }

    TextureImageRecord record;
    record.width = width;
    record.height = faceHeight;
    record.cubeMap = cubeMap;
    record.format = format;
    record.levelCount = levelCount;
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint8_t* entry = header + 16 + 8 * i;
        TextureImageRecord::Level& level = record.levels[i];
        level.width = ReadU16(entry);
        level.height = ReadU16(entry + 2);
        level.faceBytes = ReadU32(entry + 4);
        // Entry count - 1 is the largest level; each smaller one halves it.
        const uint32_t step = levelCount - 1 - i;
        const uint32_t expectedWidth = LevelSize(width, step);
        const uint32_t expectedHeight = LevelSize(faceHeight, step);
        if (level.width != expectedWidth || level.height != expectedHeight) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: %s level %u is %ux%u instead of %ux%u", name, i,
                                 level.width, level.height, expectedWidth, expectedHeight);
            return false;
        }
        if (level.faceBytes != GetTextureLevelBytes(format, level.width, level.height)) {
            gConsole.PrintErrorf(CHANNEL_RESOURCES,
                                 "TextureResource: %s level %u claims %u bytes, not the %u of its size", name, i,
                                 level.faceBytes, GetTextureLevelBytes(format, level.width, level.height));
            return false;
        }
    }
    // The total counts six faces for a cube map, while the table holds the bytes of one face.
    if (record.GetTotalBytes() > dataBytes) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: %s needs %llu bytes of levels, the file holds %llu",
                             name, (unsigned long long)record.GetTotalBytes(), (unsigned long long)dataBytes);
        return false;
    }
    image = record;
    flags = header[13];
    return true;
}

void DropLargestLevels(TextureImageRecord& image, uint32_t skip)
{
    // A skip that would leave no level changes nothing; it is not clamped here, as
    // ComputeSkippedLevels does that.
    if (skip == 0 || skip >= image.levelCount)
        return;
    image.levelCount -= skip;
    // The largest levels sit at the end of the table, so lowering the count is enough to drop
    // them. With 9 levels from 256x256 and a skip of 2, the count becomes 7 and entry 6, 64x64,
    // gives the new size. The loop below clears from entry 7 on and so leaves this referenced
    // entry intact.
    const TextureImageRecord::Level& largest = image.levels[image.levelCount - 1];
    image.width = largest.width;
    image.height = largest.height;
    for (uint32_t i = image.levelCount; i < uint32_t(TextureImageRecord::kMaxLevels); ++i)
        image.levels[i] = TextureImageRecord::Level();
}

bool MakeTextureImageRecord(uint32_t width, uint32_t height, bool cubeMap, uint32_t format, uint32_t levelCount,
                            TextureImageRecord& image)
{
    const uint32_t faceHeight = cubeMap ? width : height;
    if (width == 0 || faceHeight == 0 || width > 0xFFFF || faceHeight > 0xFFFF ||
        GetTextureLevelBytes(format, 1, 1) == 0)
        return false;
    // Counts the levels until both sides have shifted to 0: 256x64 gives 9, as 256 >> 8 is 1 and
    // 256 >> 9 is 0. A requested count of 0, or one beyond the chain, becomes this full chain.
    uint32_t fullChain = 1;
    while ((width >> fullChain) || (faceHeight >> fullChain))
        ++fullChain;
    if (levelCount == 0 || levelCount > fullChain)
        levelCount = fullChain;
    if (levelCount > uint32_t(TextureImageRecord::kMaxLevels))
        return false;
    TextureImageRecord record;
    record.width = width;
    record.height = faceHeight;
    record.cubeMap = cubeMap;
    record.format = format;
    record.levelCount = levelCount;
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint32_t step = levelCount - 1 - i;
        TextureImageRecord::Level& level = record.levels[i];
        level.width = uint16_t(LevelSize(width, step));
        level.height = uint16_t(LevelSize(faceHeight, step));
        level.faceBytes = GetTextureLevelBytes(format, level.width, level.height);
    }
    image = record;
    return true;
}

bool WriteTextureFile(FileWriter& writer, const TextureImageRecord& image, uint8_t flags, const void* data,
                      uint64_t dataBytes)
{
    // The data must match the table exactly, and the length must fit the 32-bit count given to the
    // writer. Nothing is written when either fails.
    if (dataBytes != image.GetTotalBytes() || dataBytes > 0xFFFFFFFFu)
        return false;
    // Zero filling gives the reserved bytes and the unused table entries a defined value.
    uint8_t header[kTextureHeaderBytes] = {};
    const uint32_t height = image.cubeMap ? kTextureCubeMapHeight : image.height;
    std::memcpy(header, &image.width, 4);
    std::memcpy(header + 4, &height, 4);
    std::memcpy(header + 8, &image.format, 4);
    header[12] = uint8_t(image.levelCount);
    header[13] = flags;
    for (uint32_t i = 0; i < image.levelCount; ++i) {
        uint8_t* entry = header + 16 + 8 * i;
        std::memcpy(entry, &image.levels[i].width, 2);
        std::memcpy(entry + 2, &image.levels[i].height, 2);
        std::memcpy(entry + 4, &image.levels[i].faceBytes, 4);
    }
    return writer.Write(header, kTextureHeaderBytes) && writer.Write(data, uint32_t(dataBytes));
}
