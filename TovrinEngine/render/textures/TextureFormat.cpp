/*
 * Computes how many bytes texture levels occupy, for one level from its format and size and for a
 * whole record by summing its table.
 */
#include "render/textures/TextureFormat.h"

uint32_t GetTextureLevelBytes(uint32_t format, uint32_t width, uint32_t height)
{
    // The product is formed in 64 bits, so that a size too large for the 32-bit result is noticed
    // and returned as 0 instead of wrapping.
    const uint64_t texels = uint64_t(width) * height;
    uint64_t bytes = 0;
    switch (format) {
    case TEXTUREFORMAT_R8G8B8: bytes = texels * 3; break;
    case TEXTUREFORMAT_A8R8G8B8:
    case TEXTUREFORMAT_A8B8G8R8: bytes = texels * 4; break;
    case TEXTUREFORMAT_R5G6B5:
    case TEXTUREFORMAT_A4R4G4B4:
    case TEXTUREFORMAT_A8L8: bytes = texels * 2; break;
    case TEXTUREFORMAT_A8:
    case TEXTUREFORMAT_L8: bytes = texels; break;
    // Small levels still take 32 bytes: 8x8 would need 16, 32x32 needs 256.
    case TEXTUREFORMAT_PVRTC2: bytes = texels * 2 / 8 > 32 ? texels * 2 / 8 : 32; break;
    case TEXTUREFORMAT_PVRTC4: bytes = texels * 4 / 8 > 32 ? texels * 4 / 8 : 32; break;
    default: return 0;
    }
    return bytes > 0xFFFFFFFFu ? 0 : uint32_t(bytes);
}

uint64_t TextureImageRecord::GetTotalBytes() const
{
    uint64_t total = 0;
    // The second bound keeps a bad level count inside the array.
    for (uint32_t i = 0; i < levelCount && i < uint32_t(kMaxLevels); ++i)
        total += uint64_t(levels[i].faceBytes) * (cubeMap ? 6 : 1);
    return total;
}
