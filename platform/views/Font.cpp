/*
 * Measures and draws text through pango, with one shared routine that turns a TextStyle into a
 * layout. Because MeasureText and DrawText both build their layout there, font, wrapping and
 * alignment are set the same way for both. Each call makes its own layout and releases it before
 * returning; only the measuring context is kept.
 */
#include "platform/views/Font.h"

#include "platform/views/View.h"

#include <pango/pangocairo.h>

namespace {

// One context for measuring, made on first use.
PangoContext* MeasuringContext()
{
    static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    return context;
}

// The caller owns the returned layout and must unref it.
PangoLayout* MakeLayout(PangoContext* context, const std::string& text, const TextStyle& style)
{
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, style.font.family.c_str());
    // An absolute size is not scaled by the screen resolution: 17 points become 17 * 1024 = 17408
    // pango units.
    pango_font_description_set_absolute_size(description, double(style.font.pointSize) * PANGO_SCALE);
    pango_font_description_set_weight(description, style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    if (style.wrapWidth > 0.0f) {
        // Without this call the width stays unset and only line breaks in the text start new
        // lines. The wrap mode below breaks inside a word only when it does not fit on a line.
        pango_layout_set_width(layout, int(style.wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout, style.alignment == TEXT_ALIGN_CENTER  ? PANGO_ALIGN_CENTER
                                       : style.alignment == TEXT_ALIGN_RIGHT ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    return layout;
}

}  // namespace

Size MeasureText(const std::string& text, const TextStyle& style)
{
    PangoLayout* layout = MakeLayout(MeasuringContext(), text, style);
    PangoRectangle logical{};
    // Takes the logical extents, not the ink, so the height covers whole lines whatever letters
    // they hold.
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {text.empty() ? 0.0f : float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
}

void DrawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Point& origin, const Color& color,
              float strokeWidth, const Color& strokeColor)
{
    if (text.empty())
        return;
    PangoContext* context = pango_cairo_create_context(cr);
    PangoLayout* layout = MakeLayout(context, text, style);
    // The layout holds its own reference to the context.
    g_object_unref(context);
    cairo_save(cr);
    // With a wrap width, pango aligns within it; without one the layout is
    // as wide as its text and the caller places it.
    cairo_move_to(cr, origin.x, origin.y);
    if (strokeWidth > 0.0f && !strokeColor.IsClear()) {
        pango_cairo_layout_path(cr, layout);
        SetSourceColor(cr, strokeColor);
        // The line is centred on the glyph outline and the fill drawn later covers its inner half.
        // Doubling leaves the asked width visible outside: a stroke of 1 sets a line of 2, with 1
        // outside.
        cairo_set_line_width(cr, strokeWidth * 2.0f);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        // cairo_stroke clears the path and the current point, so the text needs its origin again.
        cairo_move_to(cr, origin.x, origin.y);
    }
    SetSourceColor(cr, color);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}
