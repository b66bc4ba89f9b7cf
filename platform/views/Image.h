#pragma once
// Images of the view layer: a picture held as a cairo image surface, its
// size in points, and optional cap insets that make it stretchable the way
// the phone's resizable images are (nine-patch): the corners keep their
// size, the edges stretch along one axis and the centre along both.
//
// Images are immutable and shared; any thread may read them, the main
// thread draws them.

#include "platform/views/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class Image {
public:
    // A PNG file; null when the file is missing or no PNG (no log line: a
    // missing picture is an ordinary answer for the callers).
    static std::shared_ptr<Image> FromPngFile(const std::string& path);
    // PNG bytes held in memory (a theme file, a download); null when they are no PNG.
    static std::shared_ptr<Image> FromPngData(const std::string& bytes);
    // Takes a reference to an ARGB32 image surface.
    static std::shared_ptr<Image> FromSurface(cairo_surface_t* surface);
    // Straight RGBA pixels, rows top first (a decoded download); null when the
    // size is not positive or the pixels are fewer than it needs.
    static std::shared_ptr<Image> FromRgba(int width, int height, const uint8_t* rgba, size_t byteCount);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size GetSize() const;
    const EdgeInsets& CapInsets() const { return capInsets_; }
    // The same picture with these cap insets ("resizableImageWithCapInsets:").
    std::shared_ptr<Image> StretchableWithCapInsets(const EdgeInsets& insets) const;

    // Draws the image into rect (points of cr's space), stretched as its
    // cap insets say (the whole picture scaled when it has none).
    void Draw(cairo_t* cr, const Rect& rect, float alpha = 1.0f) const;
    cairo_surface_t* Surface() const { return surface_; }

private:
    explicit Image(cairo_surface_t* surface) : surface_(surface) {}

    cairo_surface_t* surface_;
    EdgeInsets capInsets_;
};

// "ninePatchImageFromImage:width:height:": the image made stretchable with
// cap insets top = bottom = height and left = right = width; null for null.
std::shared_ptr<Image> NinePatchImageFromImage(const std::shared_ptr<Image>& image, float width, float height);
