#pragma once
// Fonts of the view layer and the text measuring and drawing they share
// (pango on cairo). A font is a family list ("Helvetica, sans-serif"), a
// size in points and a weight; fontconfig picks the installed face.
//
// Main thread.

#include "platform/views/Geometry.h"

#include <string>

typedef struct _cairo cairo_t;

struct Font {
    std::string family = "Helvetica";
    float pointSize = 17.0f;
    bool bold = false;

    static Font SystemFont(float size) { return Font{"Helvetica", size, false}; }
    static Font BoldSystemFont(float size) { return Font{"Helvetica", size, true}; }
    // The same face one size smaller or larger ("fontWithName:size:").
    Font WithSize(float size) const { return Font{family, size, bold}; }
};

enum TextAlignment { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER = 1, TEXT_ALIGN_RIGHT = 2 };

// How text is laid out: wrapped at a width (0: one line, unwrapped) and aligned.
struct TextStyle {
    Font font;
    TextAlignment alignment = TEXT_ALIGN_LEFT;
    float wrapWidth = 0.0f;
};

// The size the text takes (points); an empty text takes no width and one line's height.
Size MeasureText(const std::string& text, const TextStyle& style);
// Draws the text with its top-left at origin (points of cr's space); a
// stroke of strokeWidth points in strokeColor first when strokeWidth > 0.
void DrawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Point& origin, const Color& color,
              float strokeWidth = 0.0f, const Color& strokeColor = Color::Clear());
