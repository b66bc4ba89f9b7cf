/*
 * Turns a cairo surface into PNG bytes in memory: cairo hands the encoded data over in chunks, and
 * a callback appends each one to the caller's string.
 */
#include "CairoPng.h"

namespace ToolFiles {

bool EncodePng(cairo_surface_t* surface, std::string& png, std::string& error)
{
    cairo_surface_flush(surface);
    png.clear();
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    // Chunks delivered before a failure stay in png.
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace ToolFiles
