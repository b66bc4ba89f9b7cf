#pragma once
// Texture formats: the Direct3D 9 format numbers plus 512 and 513 for
// PVRTC, with the bytes of one w x h level:
//
//   code  meaning     bytes
//   20    R8G8B8      w*h*3
//   21    A8R8G8B8    w*h*4 (stored B, G, R, A in memory)
//   23    R5G6B5      w*h*2
//   26    A4R4G4B4    w*h*2
//   28    A8          w*h
//   32    A8B8G8R8    w*h*4
//   50    L8          w*h
//   51    A8L8        w*h*2
//   512   PVRTC 2bpp  max(32, w*h*2/8)
//   513   PVRTC 4bpp  max(32, w*h*4/8)
//
// This is part of the renderer's file formats (library
// tovrin_render_formats): no GL. How each format is uploaded is
// TextureUpload.h. Plain values, any thread.

#include <cstdint>

enum TextureFormat : uint32_t {
    TEXTUREFORMAT_R8G8B8 = 20,
    TEXTUREFORMAT_A8R8G8B8 = 21,
    TEXTUREFORMAT_R5G6B5 = 23,
    TEXTUREFORMAT_A4R4G4B4 = 26,
    TEXTUREFORMAT_A8 = 28,
    TEXTUREFORMAT_A8B8G8R8 = 32,
    TEXTUREFORMAT_L8 = 50,
    TEXTUREFORMAT_A8L8 = 51,
    TEXTUREFORMAT_PVRTC2 = 512,
    TEXTUREFORMAT_PVRTC4 = 513,
};

// Bytes of one w x h level; 0 for an unknown code.
uint32_t GetTextureLevelBytes(uint32_t format, uint32_t width, uint32_t height);

// Levels of a texture as a file describes them: smallest first.
struct TextureImageRecord {
    static constexpr int kMaxLevels = 16;
    struct Level {
        uint16_t width;
        uint16_t height;
        uint32_t faceBytes;
    };
    uint32_t width = 0;  // the largest level
    uint32_t height = 0;
    bool cubeMap = false;
    uint32_t format = 0;
    uint32_t levelCount = 0;
    Level levels[kMaxLevels] = {};
    // Bytes of all levels (all faces).
    uint64_t GetTotalBytes() const;
};
