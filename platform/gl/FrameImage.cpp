#include "platform/gl/FrameImage.h"

#include "core/base/GameConsole.h"
#include "core/files/FileStreams.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

FrameImage::FrameImage(int width, int height)
{
    Resize(width, height);
}

void FrameImage::Resize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        width_ = height_ = 0;
        pixels_.clear();
        return;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * size_t(height) * 4, 0);
}

uint32_t FrameImage::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t* p = pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void FrameImage::SetFromBottomUpRows(int width, int height, const uint8_t* rows)
{
    // Every pixel is overwritten below: keep the pixels of an image of the
    // same size rather than clearing them first.
    if (width != width_ || height != height_ || IsEmpty())
        Resize(width, height);
    if (IsEmpty())
        return;
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels_.data() + size_t(height - 1 - y) * stride, rows + size_t(y) * stride, stride);
}

namespace {

// libpng reports errors by longjmp; these keep the jump inside one function
// and turn it into a false result.
void PngErrorHandler(png_structp png, png_const_charp message)
{
    gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: PNG error: %s", message);
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp, png_const_charp)
{
}

// The cancel check of a write (the error pointer holds it).
struct WriteCancel {
    bool (*cancelled)() = nullptr;
};

// After each row: a cancelled write jumps back as an error does (unlogged).
void PngRowWritten(png_structp png, png_uint_32, int)
{
    const auto* cancel = static_cast<const WriteCancel*>(png_get_error_ptr(png));
    if (cancel && cancel->cancelled && cancel->cancelled())
        png_longjmp(png, 1);
}

// libpng's errors jump back here: no object of ours lives in this frame.
bool WritePngImage(png_structp png, png_infop info, FILE* file, int width, int height, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_write_status_fn(png, &PngRowWritten);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool FrameImage::SavePNG(const char* path, bool (*cancelled)()) const
{
    if (IsEmpty()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: nothing to save to %s (empty image)", path);
        return false;
    }
    // Written through a temporary: a failed write leaves no part of a PNG behind,
    // and a device or FIFO is never swapped for a file.
    ReplacingFile output;
    if (!output.Open(path)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: cannot create %s", path);
        return false;
    }
    FILE* file = output.GetHandle();
    WriteCancel cancel{cancelled};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &cancel, PngErrorHandler, PngWarningHandler);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: cannot start writing %s", path);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(pixels_.data() + size_t(y) * size_t(width_) * 4);
    const bool written = WritePngImage(png, info, file, width_, height_, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!written && cancelled && cancelled()) {
        output.Discard();
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "FrameImage: writing %s stopped", path);
        return false;
    }
    if (!written || std::ferror(file) || !output.Commit()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: writing %s failed", path);
        return false;
    }
    return true;
}

bool FrameImage::LoadPNG(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: cannot open %s", path);
        return false;
    }
    uint8_t signature[8] = {};
    if (std::fread(signature, 1, sizeof(signature), file) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0) {
        std::fclose(file);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: %s is not a PNG file", path);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FrameImage: cannot start reading %s", path);
        return false;
    }
    // Declared before setjmp so that a longjmp leaves them in a defined state.
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool read = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_sig_bytes(png, sizeof(signature));
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        // A frame image is at most a screen; anything far larger is not ours.
        constexpr png_uint_32 kMaxSide = 16384;
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
            png_error(png, "image size out of range");
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != size_t(width) * 4)
            png_error(png, "unexpected row size after conversion");
        pixels.assign(size_t(width) * size_t(height) * 4, 0);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + size_t(y) * size_t(width) * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!read)
        return false;
    width_ = int(width);
    height_ = int(height);
    pixels_.swap(pixels);
    return true;
}
