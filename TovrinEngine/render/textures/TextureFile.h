#pragma once
// The ".texture" file: one texture (2D or cube map) with its mip levels,
// smallest level first, so that dropping the largest levels means not
// reading the tail of the file. All integers little-endian.
//
//   offset  size  field
//   0       4     width of the largest level
//   4       4     height of the largest level; 0xFFFFFFFF: a cube map of six
//                 width x width faces
//   8       4     pixel format code (TextureFormat.h)
//   12      1     level count (1-16)
//   13      1     flags: bit 0 clamp U, bit 1 clamp V, bit 2 the largest
//                 level may be dropped on ordinary devices
//   14      2     reserved
//   16      128   level table, 16 entries of {u16 width, u16 height, u32 byte
//                 size of one face}; entry 0 the smallest level, entry
//                 count - 1 the largest
//   144     ...   level data in table order; within a level its faces one
//                 after another
//
// The reader checks every entry against the header before any data is read:
// each level is the halved size of the next larger one, its byte size is
// what its format needs for that size, and all of them fit the file.

#include "render/textures/TextureFormat.h"

#include <cstdint>

class FileWriter;

constexpr uint32_t kTextureHeaderBytes = 144;
constexpr uint32_t kTextureCubeMapHeight = 0xFFFFFFFFu;

enum TextureFileFlags : uint8_t {
    TEXTUREFILE_CLAMP_U = 0x1,
    TEXTUREFILE_CLAMP_V = 0x2,
    TEXTUREFILE_DROPPABLE = 0x4,  // the largest level may go on ordinary devices
};

// --- mip skipping (program-wide, set once from the screen size) -------------------------
// 2 when the larger screen side exceeds 2000 pixels, 1 when it is below 640,
// else 0.
int ComputeMipSkippingMode(uint32_t screenWidth, uint32_t screenHeight);
void SetMipSkippingMode(int mode);
int GetMipSkippingMode();
// Levels to drop: 1 + droppable in mode 1, droppable in mode 0, none in mode
// 2; never all of them.
uint32_t ComputeSkippedLevels(int mode, uint8_t fileFlags, uint32_t levelCount);

// --- reading ----------------------------------------------------------------------------------
// Parses the 144 header bytes into the image record and the flags. False,
// with one line naming the file and the fault, when the header contradicts
// itself or its levels need more than dataBytes (the bytes after the header).
bool ParseTextureHeader(const uint8_t* header, uint64_t dataBytes, const char* name, TextureImageRecord& image,
                        uint8_t& flags);
// Drops the skip largest levels from the record (the width and height
// become those of the largest level kept).
void DropLargestLevels(TextureImageRecord& image, uint32_t skip);

// --- writing (tools) ----------------------------------------------------------------------------
// The level table of a full mip chain of the format from width x height
// (cube: height ignored) down to 1 x 1, or the first levelCount largest.
bool MakeTextureImageRecord(uint32_t width, uint32_t height, bool cubeMap, uint32_t format, uint32_t levelCount,
                            TextureImageRecord& image);
// Header and data (levels smallest first, dataBytes = the record's total).
bool WriteTextureFile(FileWriter& writer, const TextureImageRecord& image, uint8_t flags, const void* data,
                      uint64_t dataBytes);
