/*
 * Builds small pieces of HTML by string replacement, without parsing the document into a tree.
 * Link marking looks for the escaped anchor text outside tags, while paragraph styling looks for
 * its fragment exactly as given, wherever it occurs. Style strings are put together as plain CSS
 * and escaped once, when they enter the attribute. The functions keep no state between calls.
 */
#include "publisher_sdk/core/terms/HtmlMarkup.h"

#include "publisher_sdk/core/terms/TermsSettings.h"

#include <cstdio>

namespace {

// Replaces every occurrence of what in html, where it lies in text (not
// inside a tag), by with.
std::string ReplaceInText(const std::string& html, const std::string& what, const std::string& with)
{
    if (what.empty())
        return html;
    std::string out;
    size_t i = 0;
    bool inTag = false;
    while (i < html.size()) {
        const char c = html[i];
        // With the anchor text Terms, a title attribute holding that word is passed over and only
        // the visible word is replaced. A text that contains an opening angle bracket never
        // matches, so a match cannot run into a tag.
        if (!inTag && c != '<' && html.compare(i, what.size(), what) == 0 && what.find('<') == std::string::npos) {
            out += with;
            i += what.size();
            continue;
        }
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        out += c;
        ++i;
    }
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return text;
    std::string out;
    size_t start = 0;
    for (size_t found = text.find(what); found != std::string::npos; found = text.find(what, start)) {
        // Copies up to the match and resumes behind it in the source, so inserted text is not
        // searched again. ApplyStyleToText depends on this, because its replacement contains the
        // fragment itself.
        out.append(text, start, found - start);
        out += with;
        start = found + what.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

}  // namespace

std::string HtmlMarkup::Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each character is handled once, so the ampersands added here stay as they are; a second call
    // on the result would escape them again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::optional<std::string> HtmlMarkup::CssRGBString(const std::optional<Color>& colour)
{
    if (!colour)
        return std::nullopt;
    auto channel = [](float value) {
        // Clamped before scaling, so 1.2 gives 255; 0.5 gives 127, because 127.5 is cut and not
        // rounded.
        const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        return int(clamped * 255.0f);
    };
    char text[48];
    if (colour->monochrome) {
        const int grey = channel(colour->red);
        std::snprintf(text, sizeof(text), "rgb(%d,%d,%d)", grey, grey, grey);
    } else {
        std::snprintf(text, sizeof(text), "rgb(%d,%d,%d)", channel(colour->red), channel(colour->green),
                      channel(colour->blue));
    }
    return std::string(text);
}

std::string HtmlMarkup::MarkUpAnchorText(const std::string& html, const std::string& anchorText, const std::string& url,
                                         const std::optional<Color>& linkColour)
{
    if (anchorText.empty() || url.empty() || !TermsSettings::IsSecureLink(url))
        return html;
    const std::string style = linkColour ? "color:" + *CssRGBString(linkColour) : std::string();
    // The html is expected to hold escaped text, so the search uses the same form: an ampersand in
    // the anchor text is looked for as its entity.
    const std::string text = Escape(anchorText);
    return ReplaceInText(html, text,
                         "<a href=\"" + Escape(url) + "\" style=\"" + Escape(style) + "\">" + text + "</a>");
}

std::string HtmlMarkup::ApplyStyleToText(const std::string& html, const std::string& fragment,
                                         const ParagraphStyle& style)
{
    if (fragment.empty())
        return html;
    std::string css = "display: " + style.displayType + "; font-size: " + std::to_string(style.size) + "px";
    if (const auto colour = CssRGBString(style.colour))
        css += "; color: " + *colour;
    if (style.fontFamily)
        css += "; font-family: " + *style.fontFamily;
    if (style.horizontalAlignment)
        css += "; text-align: " + *style.horizontalAlignment;
    if (style.verticalAlignment)
        css += "; vertical-align: " + *style.verticalAlignment;
    // Four shadows without blur imitate an outline: a width of 2 puts copies 2px to the left,
    // below, to the right and above. The colour test also makes the dereference below valid.
    if (style.outline > 0 && style.outlineColour) {
        const std::string c = *CssRGBString(style.outlineColour);
        const std::string w = std::to_string(style.outline);
        css += "; text-shadow: -" + w + "px 0 " + c + ", 0 " + w + "px " + c + ", " + w + "px 0 " + c + ", 0 -" + w +
               "px " + c;
    }
    return ReplaceAll(html, fragment, "<p style=\"" + Escape(css) + "\">" + fragment + "</p>");
}

std::string HtmlMarkup::WrapTextInDivElement(const std::string& html, const std::string& displayType, unsigned width,
                                             unsigned height)
{
    if (html.empty())
        return html;
    std::string css = "display: " + displayType;
    // Zero means no explicit size, and the declaration is left out.
    if (width)
        css += "; width: " + std::to_string(width) + "px";
    if (height)
        css += "; height: " + std::to_string(height) + "px";
    css += "; position: absolute; top: 0; bottom: 0; left: 0; right: 0";
    return "<div style=\"" + Escape(css) + "\">" + html + "</div>";
}
