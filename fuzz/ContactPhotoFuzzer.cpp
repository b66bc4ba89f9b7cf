// A contact's photo (a PNG file of the device's contacts folder, which the
// player fills): decoded as the skinned views decode it and drawn.
//
// Oracles: a decoded photo has a positive size; drawing it into a small
// picture finishes.

#include "common/FuzzSupport.h"

#include "platform/views/Image.h"

#include <cairo.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::shared_ptr<Image> photo = Image::FromPngData(bytes);
    if (!photo)
        return 0;
    const Size photoSize = photo->GetSize();
    FUZZ_CHECK(photoSize.width > 0.0f && photoSize.height > 0.0f);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(surface);
    photo->Draw(cr, {0, 0, 40, 40});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
