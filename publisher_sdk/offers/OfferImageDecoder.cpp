/*
 * Turns the bytes of a WebP or PNG file into an image of four bytes per pixel, in RGBA order.
 * Decode picks the decoder by the leading bytes, and that decoder checks the size in the header
 * before it allocates the pixels. A null result stands for an unknown format, a refused size or a
 * failed decode.
 */
#include "publisher_sdk/offers/OfferImageDecoder.h"

#include <png.h>
#include <webp/decode.h>

#include <cstring>

namespace OfferImageDecoder {

bool LooksLikeWebP(const std::string& bytes)
{
    // Bytes 4 to 7 hold the RIFF size, which varies from file to file, so they are not compared.
    return bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0;
}

bool LooksLikePng(const std::string& bytes)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

OfferImageRef ImageWithWebPData(const std::string& bytes)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return nullptr;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int width = 0;
    int height = 0;
    // Reads just the header, so an oversized picture is refused before memory is taken for it.
    if (!WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide)
        return nullptr;
    auto image = std::make_shared<OfferImage>();
    image->width = width;
    image->height = height;
    // Widened before multiplying, so the product is not computed in int. A 100 by 50 picture takes
    // 20000 bytes.
    image->rgba.resize(size_t(width) * size_t(height) * 4);
    const int stride = width * 4;
    if (!WebPDecodeRGBAInto(data, bytes.size(), image->rgba.data(), image->rgba.size(), stride))
        return nullptr;
    return image;
}

OfferImageRef ImageWithPngData(const std::string& bytes)
{
    png_image png;
    // libpng expects the structure zeroed and its version set before reading begins.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return nullptr;
    if (png.width == 0 || png.height == 0 || png.width > png_uint_32(kMaxSide) || png.height > png_uint_32(kMaxSide)) {
        // Reading has begun but png_image_finish_read won't be called, so the reader's memory must
        // be released here.
        png_image_free(&png);
        return nullptr;
    }
    // Set before PNG_IMAGE_SIZE, which derives the buffer size from the format. The row stride of
    // 0 passed below means rows without gaps.
    png.format = PNG_FORMAT_RGBA;
    auto image = std::make_shared<OfferImage>();
    image->width = int(png.width);
    image->height = int(png.height);
    image->rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return nullptr;
    }
    return image;
}

OfferImageRef Decode(const std::string& bytes)
{
    if (LooksLikeWebP(bytes))
        return ImageWithWebPData(bytes);
    if (LooksLikePng(bytes))
        return ImageWithPngData(bytes);
    return nullptr;
}

}  // namespace OfferImageDecoder
