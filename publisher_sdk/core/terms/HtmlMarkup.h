#pragma once
// The mark-up helpers the terms screen builds its declaration with (and the
// offers module its pages): a colour's CSS text, links, paragraph styles and
// a block wrapper. They work on HTML text: plain texts and attribute values
// are escaped before they enter it, an anchor is made only for an https
// address, and a link text is looked for only in text, never inside a tag.
//
// Any thread.

#include "platform/views/Geometry.h"

#include <optional>
#include <string>

namespace HtmlMarkup {

// "&", "<", ">", '"' and "'" as entities.
std::string Escape(const std::string& text);

// UIColor(CSS) cssRGBString: "rgb(%d,%d,%d)" of red, green and blue times
// 255 cut to whole numbers (a grey colour uses its grey for all three);
// nothing without a colour. Alpha is not part of it.
std::optional<std::string> CssRGBString(const std::optional<Color>& colour);

// stringByMarkingUpAnchorText:withInlineURL:linkColour:: every occurrence of
// the (plain) anchor text in html's text becomes
// <a href="URL" style="color:rgb(...)">text</a> (an empty style without a
// colour). Unchanged without a text, or when the address is not https.
std::string MarkUpAnchorText(const std::string& html, const std::string& anchorText, const std::string& url,
                             const std::optional<Color>& linkColour);

struct ParagraphStyle {
    std::string displayType;
    std::optional<std::string> fontFamily;
    std::optional<Color> colour;
    unsigned size = 0;
    std::optional<std::string> horizontalAlignment;
    std::optional<std::string> verticalAlignment;
    unsigned outline = 0;
    std::optional<Color> outlineColour;
};
// stringByApplyingStyleToText:...: every occurrence of the fragment in html
// becomes <p style="display: D; font-size: Npx[; color: C][; font-family:
// F][; text-align: H][; vertical-align: V][; text-shadow: ...]">fragment</p>.
// Unchanged for an empty fragment.
std::string ApplyStyleToText(const std::string& html, const std::string& fragment, const ParagraphStyle& style);

// stringByWrappingTextInDivElement:withDisplayType:width:height::
// <div style="display: D[; width: Wpx][; height: Hpx]; position: absolute;
// top: 0; bottom: 0; left: 0; right: 0">html</div>; unchanged for an empty html.
std::string WrapTextInDivElement(const std::string& html, const std::string& displayType, unsigned width,
                                 unsigned height);

}  // namespace HtmlMarkup
