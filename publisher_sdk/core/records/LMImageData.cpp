/*
 * Turns fetched bytes into RGBA pixels and ties that to the image record. LMDecodeImage picks the
 * decoder from the leading bytes, not from a URL or content type, and each decoder checks the
 * claimed size before it allocates pixels. Null is the one failure answer throughout. The record
 * decodes on demand, when its image is first asked for.
 */
#include "LMImageData.h"

#include <png.h>
#include <webp/decode.h>

#include <cstring>

namespace {

// Pictures larger than this are not decoded (a small file can claim a huge size).
constexpr int kMaxImageSide = 4096;

std::shared_ptr<LMImage> DecodePng(const std::string& bytes)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return nullptr;
    // The limit is checked on the header alone, before the pixel buffer exists. It bounds that
    // buffer to 4096 x 4096 x 4 = 67108864 bytes.
    if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_RGBA;
    auto decoded = std::make_shared<LMImage>();
    decoded->width = int(image.width);
    decoded->height = int(image.height);
    // PNG_IMAGE_SIZE depends on the format set above, so the format must come first. With RGBA a
    // 100 x 50 picture takes 20000 bytes.
    decoded->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return decoded;
}

std::shared_ptr<LMImage> DecodeWebP(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0 || width > kMaxImageSide ||
        height > kMaxImageSide)
        return nullptr;
    auto decoded = std::make_shared<LMImage>();
    decoded->width = width;
    decoded->height = height;
    decoded->rgba.resize(size_t(width) * size_t(height) * 4);
    if (!WebPDecodeRGBAInto(data, bytes.size(), reinterpret_cast<uint8_t*>(decoded->rgba.data()), decoded->rgba.size(),
                            width * 4))
        return nullptr;
    return decoded;
}

}  // namespace

std::shared_ptr<LMImage> LMDecodeImage(const std::string& bytes)
{
    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() >= 8 && bytes.compare(0, 8, kPngSignature, 8) == 0)
        return DecodePng(bytes);
    // Bytes 4 to 7 hold the RIFF length, which varies, so only the two tags around it are
    // compared.
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0)
        return DecodeWebP(bytes);
    return nullptr;
}

LMImageData::LMImageData(std::string url)
{
    SetDataType(DATATYPE_IMAGE);
    SetUrl(std::move(url));
}

std::shared_ptr<LMImage> LMImageData::ImageDataAsUIImage()
{
    // A failed decode leaves no image behind, so the next call tries again.
    if (!Image())
        ConvertToImageDataIfAble();
    return Image();
}
