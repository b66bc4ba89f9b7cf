/*
 * Draws text, images and badges described by JSON skin items into a cairo context, and builds a
 * label for text of variable height. Small readers at the top turn missing or mistyped fields into
 * defaults, so an incomplete item still gives a usable font, colour and alignment. The draw
 * methods take the item's rectangle from LMThemeLookups, give up when its origin is not finite,
 * then measure, place and draw. Clipping is set between a cairo save and restore so that it does
 * not reach later drawing. Nothing is kept between calls.
 */
#include "publisher_sdk/screens/LMSkinnedItemRenderer.h"

#include "publisher_sdk/screens/LMThemeLookups.h"

#include "platform/views/Label.h"

#include <cairo.h>

#include <cmath>

using nlohmann::json;

namespace {

constexpr const char* kBadgeImage = "images/global_components/badge.png";

// An empty result covers a non-object item, a missing key and a non-string value alike; the caller
// picks the fallback, such as black for text or no outline.
std::optional<Color> ColourOf(const json& item, const char* key)
{
    if (!item.is_object())
        return std::nullopt;
    auto it = item.find(key);
    if (it == item.end() || !it->is_string())
        return std::nullopt;
    return LMThemeLookups::ColorFromString(it->get<std::string>());
}

// Themes may write a number plainly or as text, so 12.5 and "12.5" read the same. The missing
// value applies to an absent key or another type; text without a leading number reads as 0.
float NumberOf(const json& item, const char* key, float missing)
{
    if (!item.is_object())
        return missing;
    auto it = item.find(key);
    if (it == item.end())
        return missing;
    if (it->is_number())
        return it->get<float>();
    if (it->is_string())
        return float(std::atof(it->get<std::string>().c_str()));
    return missing;
}

std::string TextOf(const json& item, const char* key)
{
    if (!item.is_object())
        return std::string();
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// For a rectangle at x 10 and 100 wide with text 40 wide, left gives 10, centre 40 and right 70.
float AlignedX(const Rect& rect, float width, TextAlignment alignment)
{
    switch (alignment) {
    case TEXT_ALIGN_CENTER: return rect.x + (rect.width - width) * 0.5f;
    case TEXT_ALIGN_RIGHT: return rect.MaxX() - width;
    default: return rect.x;
    }
}

}  // namespace

TextAlignment LMSkinnedItemRenderer::TextAlignmentFromItem(const json& item)
{
    const std::string align = TextOf(item, "halign");
    if (align == "center")
        return TEXT_ALIGN_CENTER;
    if (align == "right")
        return TEXT_ALIGN_RIGHT;
    return TEXT_ALIGN_LEFT;
}

std::optional<Color> LMSkinnedItemRenderer::ColourFromColourItem(const json& item)
{
    return ColourOf(item, "color");
}

Font LMSkinnedItemRenderer::FontFromItem(const json& item)
{
    return Font::BoldSystemFont(NumberOf(item, "size", 17.0f));
}

// Passes are listed from back to front, so the main colour comes last and covers the others. An
// outline is four diagonal copies one unit away, five passes in total, and takes precedence over
// the highlight and shadow pair. That pair needs both keys present.
std::vector<LMSkinnedItemRenderer::TextPass> LMSkinnedItemRenderer::OneLineTextPasses(const json& item)
{
    std::vector<TextPass> passes;
    if (std::optional<Color> outline = ColourOf(item, "bgcolor")) {
        for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}})
            passes.push_back({*outline, dx, dy});
    } else if (item.is_object() && item.contains("mbhighcolor") && item.contains("mbshadowcolor")) {
        if (std::optional<Color> high = ColourOf(item, "mbhighcolor"))
            passes.push_back({*high, 0.7f, 0.7f});
        if (std::optional<Color> shadow = ColourOf(item, "mbshadowcolor"))
            passes.push_back({*shadow, -0.7f, -0.7f});
    }
    passes.push_back({ColourFromColourItem(item).value_or(Color::Rgba(0, 0, 0, 1)), 0.0f, 0.0f});
    return passes;
}

Font LMSkinnedItemRenderer::OneLineTextFont(const json& item, const std::string& text)
{
    Font font = FontFromItem(item);
    const float minSize = NumberOf(item, "minsize", 1000.0f);
    // A "minsize" that is absent or at least 1000 turns shrinking off, as does centred or right
    // alignment.
    if (minSize >= 1000.0f || TextAlignmentFromItem(item) != TEXT_ALIGN_LEFT)
        return font;
    const float width = LMThemeLookups::DimensionsFromItem(item).width;
    TextStyle style;
    style.font = font;
    // Steps down one point at a time, and max stops the last step at the minimum: from 17 with a
    // minimum of 15.5 the sizes are 17, 16, 15.5. Text still too wide there is returned as is and
    // cut by the caller's clip.
    while (style.font.pointSize > minSize && MeasureText(text, style).width > width)
        style.font = style.font.WithSize(std::max(minSize, style.font.pointSize - 1.0f));
    return style.font;
}

void LMSkinnedItemRenderer::RenderOneLineTextItem(cairo_t* cr, const json& item, const std::string& text)
{
    if (text.empty())
        return;
    const Rect rect = LMThemeLookups::DimensionsFromItem(item);
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y))
        return;
    TextStyle style;
    style.font = OneLineTextFont(item, text);
    style.alignment = TEXT_ALIGN_LEFT;
    const Size size = MeasureText(text, style);
    // Capping the width at the rectangle's makes overlong text start at the left edge under any
    // alignment. Text 140 wide in a rectangle 100 wide counts as 100, so centring adds no offset
    // and the beginning stays visible.
    const float x = AlignedX(rect, std::min(size.width, rect.width), TextAlignmentFromItem(item));
    const float y = rect.y + (rect.height - size.height) * 0.5f;
    cairo_save(cr);
    // The line is cut at the item's rectangle (one pixel more for the outline).
    cairo_rectangle(cr, rect.x - 1.0, rect.y - 1.0, rect.width + 2.0, rect.height + 2.0);
    cairo_clip(cr);
    for (const TextPass& pass : OneLineTextPasses(item))
        DrawText(cr, text, style, {x + pass.dx, y + pass.dy}, pass.color);
    cairo_restore(cr);
}

void LMSkinnedItemRenderer::RenderMultiLineTextItem(cairo_t* cr, const json& item, const std::string& text,
                                                    const Rect& drawRect)
{
    if (text.empty())
        return;
    const Rect rect = LMThemeLookups::DimensionsFromItem(item);
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y))
        return;
    TextStyle style;
    style.font = FontFromItem(item);
    style.alignment = TextAlignmentFromItem(item);
    // Horizontal alignment is left to the text layout within this width, so drawing starts at
    // rect.x for each alignment. The width is kept at 1 or more.
    style.wrapWidth = std::max(1.0f, rect.width);
    float y = rect.y;
    if (TextOf(item, "valign") == "center") {
        // Shrinks to fit the room (not below "minsize"), then centres.
        const float minSize = NumberOf(item, "minsize", 1.0f);
        // The text must fit the smaller of the item's and the drawn area's heights.
        const float room = std::min(rect.height, drawRect.height);
        while (style.font.pointSize > minSize && MeasureText(text, style).height > room)
            style.font = style.font.WithSize(std::max(minSize, style.font.pointSize - 1.0f));
        // Text taller than the item even at the minimum size starts at the top, so the clip cuts
        // its end and not its first lines.
        y = rect.y + std::max(0.0f, (rect.height - MeasureText(text, style).height) * 0.5f);
    }
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    DrawText(cr, text, style, {rect.x, y}, ColourFromColourItem(item).value_or(Color::Rgba(0, 0, 0, 1)));
    cairo_restore(cr);
}

std::shared_ptr<Label> LMSkinnedItemRenderer::CreateLabelForStretchyItem(const json& item, const std::string& text,
                                                                         const Rect& frame)
{
    auto label = std::make_shared<Label>(frame);
    label->SetFont(FontFromItem(item));
    label->SetNumberOfLines(0);
    label->SetTextAlignment(TextAlignmentFromItem(item));
    if (std::optional<Color> colour = ColourFromColourItem(item))
        label->SetTextColor(*colour);
    label->SetBackgroundColor(Color::Clear());
    label->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_HEIGHT);
    label->SetText(text);
    // The given height is only provisional: the final one is what the text needs at this width.
    // Font, line count and text must therefore be set before this measurement.
    label->SetFrame({frame.x, frame.y, frame.width, label->TextHeightForWidth(frame.width)});
    return label;
}

void LMSkinnedItemRenderer::RenderImageItem(cairo_t* cr, const json& item, const Image& image, const Rect& drawRect,
                                            bool fill)
{
    // With fill the item's own rectangle is ignored and the image is stretched over drawRect.
    const Rect rect = fill ? drawRect : LMThemeLookups::DimensionsFromItem(item);
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || rect.width <= 0.0f || rect.height <= 0.0f)
        return;
    image.Draw(cr, rect);
}

// Fits the badge into at most 26 x 22, or the item's size if smaller, keeping its proportions, and
// puts it in the top right corner. An image of 52 x 40 becomes 26 x 20; in an item at x 10 and 100
// wide it lands at x 84. Smaller images are not enlarged.
Rect LMSkinnedItemRenderer::BadgeRect(const Rect& item, const Size& imageSize)
{
    const float maxWidth = std::min(item.width, 26.0f);
    const float maxHeight = std::min(item.height, 22.0f);
    Size size = imageSize;
    if (size.width > maxWidth && size.width > 0.0f)
        size = {maxWidth, size.height * maxWidth / size.width};
    else if (size.height > maxHeight && size.height > 0.0f)
        size = {size.width * maxHeight / size.height, maxHeight};
    return {item.x + item.width - size.width, item.y, size.width, size.height};
}

void LMSkinnedItemRenderer::RenderBadgeForButton(cairo_t* cr, const json& item, const std::string& text)
{
    std::shared_ptr<Image> image = LMThemeLookups::GetImageFromPath(kBadgeImage);
    if (!image)
        return;
    const Rect rect = LMThemeLookups::DimensionsFromItem(item);
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y))
        return;
    const Rect badge = BadgeRect(rect, image->GetSize());
    cairo_save(cr);
    image->Draw(cr, badge);
    TextStyle style;
    style.font = Font::BoldSystemFont(14.0f);
    style.alignment = TEXT_ALIGN_CENTER;
    style.wrapWidth = badge.width;
    Size size = MeasureText(text, style);
    // Text is refitted when it is taller than the badge or fills less than 79 percent of it. For a
    // badge 22 high the accepted heights run from 17.38 to 22, and anything else aims for 17.
    if (size.height > badge.height || size.height < badge.height * 0.79f) {
        style.font = FontForTargetFontHeight(std::round(badge.height * 0.79f), text, style.font);
        size = MeasureText(text, style);
    }
    const float dx = LMThemeLookups::StatusBarSkinInTheme() ? 0.0f : -1.0f;
    // A quarter of the spare height goes above the text, so it sits higher than centred: text 18
    // high in a badge 22 high starts 1 below the top.
    DrawText(cr, text, style, {badge.x + dx, rect.y + (badge.height - size.height) * 0.25f}, Color::White(1.0f));
    cairo_restore(cr);
}

// Walks from the current size in whole points, down or up, and takes the first size whose measured
// height reaches or passes the target, so the match need not be exact. The first try repeats the
// current size, leaving at most 14 points of change. If no size fits, or shrinking goes below 1
// point, the result is bold 14.
Font LMSkinnedItemRenderer::FontForTargetFontHeight(float targetHeight, const std::string& text, const Font& current)
{
    TextStyle style;
    style.font = current;
    const float height = MeasureText(text, style).height;
    if (height == targetHeight)
        return current;
    const bool shrink = height > targetHeight;
    for (int tries = 0; tries < 15; ++tries) {
        style.font = Font::BoldSystemFont(current.pointSize + float(shrink ? -tries : tries));
        if (style.font.pointSize < 1.0f)
            break;
        const float h = MeasureText(text, style).height;
        if (shrink ? h <= targetHeight : h >= targetHeight)
            return style.font;
    }
    return Font::BoldSystemFont(14.0f);
}
