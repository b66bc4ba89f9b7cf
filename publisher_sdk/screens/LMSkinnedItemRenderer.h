#pragma once
// LMSkinnedItemRenderer: how one skin item of a skinned view is painted
// into the view's cairo context: one-line text (with an outline from
// "bgcolor" or an embossing from "mbhighcolor" and "mbshadowcolor"),
// multi-line text, images and tab badges. The item's keys: "x", "y", "w",
// "h" (its rectangle), "size" (bold font size), "minsize" (smallest size a
// left-aligned line shrinks to), "color" (text colour), "halign"
// ("center", "right", else left), "valign" ("center": multi-line text
// centred vertically). Colours are theme colour texts (LMThemeLookups.h).
//
// Stateless. Main thread, during a view's drawing.

#include "platform/views/Font.h"
#include "platform/views/Geometry.h"
#include "platform/views/Image.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

class Label;
typedef struct _cairo cairo_t;

class LMSkinnedItemRenderer {
public:
    // What one text pass does: drawn in that colour, offset by (dx, dy).
    struct TextPass {
        Color color;
        float dx = 0.0f;
        float dy = 0.0f;
    };

    static TextAlignment TextAlignmentFromItem(const nlohmann::json& item);
    static std::optional<Color> ColourFromColourItem(const nlohmann::json& item);
    // The item's bold font ("size", 17 when absent).
    static Font FontFromItem(const nlohmann::json& item);

    // The passes of a one-line text: four outline passes in "bgcolor", or an
    // embossing highlight and shadow, then the main pass in "color" (black
    // when the item has none).
    static std::vector<TextPass> OneLineTextPasses(const nlohmann::json& item);
    // The font a one-line text is drawn with: a left-aligned item with
    // "minsize" shrinks to fit its width, not below "minsize".
    static Font OneLineTextFont(const nlohmann::json& item, const std::string& text);
    static void RenderOneLineTextItem(cairo_t* cr, const nlohmann::json& item, const std::string& text);
    static void RenderMultiLineTextItem(cairo_t* cr, const nlohmann::json& item, const std::string& text,
                                        const Rect& drawRect);
    // A label for a stretchy text item: wrapped at words, as tall as its text.
    static std::shared_ptr<Label> CreateLabelForStretchyItem(const nlohmann::json& item, const std::string& text,
                                                             const Rect& frame);
    // Into drawRect when fill is set, else into the item's rectangle.
    static void RenderImageItem(cairo_t* cr, const nlohmann::json& item, const Image& image, const Rect& drawRect,
                                bool fill);

    // Where the badge of a tab item goes for a badge image of that size:
    // at most 26 wide and 22 high (scaled keeping proportions), at the item's top right.
    static Rect BadgeRect(const Rect& item, const Size& imageSize);
    static void RenderBadgeForButton(cairo_t* cr, const nlohmann::json& item, const std::string& text);

    // The bold font, from the current one's size, whose height for the text
    // reaches the target (at most 15 sizes tried; bold 14 when none does).
    static Font FontForTargetFontHeight(float targetHeight, const std::string& text, const Font& current);
};
