/*
 * Wraps cairo image surfaces as shared pictures and draws them plain or as nine stretched parts.
 * The factories check their input and return null on failure, so an Image made by them holds a
 * surface in good state. Each Image owns one surface reference, dropped in the destructor;
 * stretchable copies share the same pixels and differ only in their insets. Draw works out the
 * source and destination parts and DrawPart scales each one.
 */
#include "platform/views/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

std::shared_ptr<Image> Image::FromPngFile(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through the status of a returned surface, not with a null pointer.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The image takes over the reference from the load, so nothing is destroyed here.
    return std::shared_ptr<Image>(new Image(surface));
}

namespace {

// The read position in a borrowed string, which must outlive the decoding.
struct PngReadCursor {
    const std::string* bytes;
    size_t offset;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* cursor = static_cast<PngReadCursor*>(closure);
    // offset never passes the size, so the subtraction cannot wrap. Data that ends too early
    // becomes a read error instead of a read past the end.
    if (cursor->bytes->size() - cursor->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes->data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<Image> Image::FromPngData(const std::string& bytes)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested first, so the comparison never reads beyond a short input.
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return nullptr;
    PngReadCursor cursor{&bytes, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPngBytes, &cursor);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(surface));
}

std::shared_ptr<Image> Image::FromSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Adds a reference for the image; the caller keeps its own and still has to destroy it.
    return std::shared_ptr<Image>(new Image(cairo_surface_reference(surface)));
}

std::shared_ptr<Image> Image::FromRgba(int width, int height, const uint8_t* rgba, size_t byteCount)
{
    // Dividing avoids the overflow that width * height * 4 could have. For 10 x 10 pixels, 399
    // bytes give 99 / 10 = 9 rows, which is too few; 400 bytes give 10.
    if (width <= 0 || height <= 0 || !rgba || byteCount / 4 / size_t(width) < size_t(height))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo needs a flush before its pixels are touched directly, and mark_dirty afterwards so it
    // notices the change.
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Surface rows are stride bytes apart, which may be more than width * 4, while the source
        // rows are packed.
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // Unsigned, so the shift by 24 cannot overflow a signed int. A red of 200 at alpha 128
            // is stored as 200 * 128 / 255 = 100.
            const uint32_t a = p[3];
            // Cairo keeps premultiplied ARGB.
            row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    }
    cairo_surface_mark_dirty(surface);
    std::shared_ptr<Image> image = FromSurface(surface);
    // FromSurface took its own reference, so dropping this one leaves the image as the only owner.
    cairo_surface_destroy(surface);
    return image;
}

Image::~Image()
{
    cairo_surface_destroy(surface_);
}

Size Image::GetSize() const
{
    return {float(cairo_image_surface_get_width(surface_)), float(cairo_image_surface_get_height(surface_))};
}

std::shared_ptr<Image> Image::StretchableWithCapInsets(const EdgeInsets& insets) const
{
    std::shared_ptr<Image> copy(new Image(cairo_surface_reference(surface_)));
    copy->capInsets_ = insets;
    return copy;
}

namespace {

// Draws the source rectangle (sx, sy, sw, sh) of the surface into the
// destination rectangle, scaled to fill it.
void DrawPart(cairo_t* cr, cairo_surface_t* surface, float sx, float sy, float sw, float sh, float dx, float dy,
              float dw, float dh, float alpha)
{
    // Empty parts are normal when a cap is zero or the middle vanishes. Skipping them also avoids
    // a division by zero and a zero scale, which would put the cairo context in an error state.
    if (sw <= 0.0f || sh <= 0.0f || dw <= 0.0f || dh <= 0.0f)
        return;
    // The part as a surface of its own: stretching it never pulls in the
    // neighbouring pixels.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, part, 0, 0);
    // Repeats the border pixels outward, so smoothing at the edges does not blend in transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

}  // namespace

void Image::Draw(cairo_t* cr, const Rect& rect, float alpha) const
{
    const Size size = GetSize();
    if (capInsets_.IsZero()) {
        DrawPart(cr, surface_, 0, 0, size.width, size.height, rect.x, rect.y, rect.width, rect.height, alpha);
        return;
    }
    // Caps wider than the picture or the destination shrink to fit both.
    const float left = std::min(capInsets_.left, size.width);
    // The first cap is served first: in a picture 40 wide, insets of 30 and 30 become 30 and 10.
    const float right = std::min(capInsets_.right, size.width - left);
    const float top = std::min(capInsets_.top, size.height);
    const float bottom = std::min(capInsets_.bottom, size.height - top);
    // Shrinks both caps by one factor: caps of 20 and 20 in a width of 30 get 0.75, so 15 each,
    // and the middle has no width and is skipped.
    const float fitX = left + right > rect.width && left + right > 0 ? rect.width / (left + right) : 1.0f;
    const float fitY = top + bottom > rect.height && top + bottom > 0 ? rect.height / (top + bottom) : 1.0f;
    const float dl = left * fitX, dr = right * fitX, dt = top * fitY, db = bottom * fitY;
    float sx[3] = {0, left, size.width - right};
    float sw[3] = {left, size.width - left - right, right};
    float sy[3] = {0, top, size.height - bottom};
    float sh[3] = {top, size.height - top - bottom, bottom};
    // Caps that cover the whole picture leave no middle: the middle then
    // stretches the last column (row) of the first cap.
    if (sw[1] <= 0.0f) {
        // With a width of 40 and caps of 20 and 20, the middle takes the single column at 19.
        sx[1] = std::max(0.0f, left - 1.0f);
        sw[1] = 1.0f;
    }
    if (sh[1] <= 0.0f) {
        sy[1] = std::max(0.0f, top - 1.0f);
        sh[1] = 1.0f;
    }
    const float dx[3] = {rect.x, rect.x + dl, rect.x + rect.width - dr};
    const float dw[3] = {dl, rect.width - dl - dr, dr};
    const float dy[3] = {rect.y, rect.y + dt, rect.y + rect.height - db};
    const float dh[3] = {dt, rect.height - dt - db, db};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            DrawPart(cr, surface_, sx[column], sy[row], sw[column], sh[row], dx[column], dy[row], dw[column], dh[row],
                     alpha);
    }
}

std::shared_ptr<Image> NinePatchImageFromImage(const std::shared_ptr<Image>& image, float width, float height)
{
    if (!image)
        return nullptr;
    // The insets run top, left, bottom, right, hence height before width.
    return image->StretchableWithCapInsets(EdgeInsets{height, width, height, width});
}
