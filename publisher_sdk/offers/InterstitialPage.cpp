/*
 * Rewrites a page's HTML in one forward pass over its text. Sanitize copies the text between tags,
 * has ReadTag parse what starts at each "<", and then drops the tag, replaces it with a sheet's
 * text, or has WriteTag build it anew from the parsed fields. Searches for names run on a
 * lower-case copy with the same positions as the original, from which the output is taken. Nothing
 * is kept between calls.
 */
#include "publisher_sdk/offers/InterstitialPage.h"

#include "platform/services/ServiceFiles.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

struct Attribute {
    std::string name;  // lower case
    std::string value;
    // Tells "disabled" from alt="": WriteTag writes the first as a bare name and the second with
    // its empty value.
    bool hasValue = false;
};

struct Tag {
    std::string name;  // lower case
    bool closing = false;
    bool selfClosing = false;
    std::vector<Attribute> attributes;
    size_t end = 0;  // just past '>'
};

std::string Lower(std::string text)
{
    // Each byte becomes exactly one byte, so a position found in the lowered text is valid in the
    // original. The unsigned parameter matters because tolower is undefined for negative char
    // values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The tag starting at html[at] == '<'; none when no tag name follows.
std::optional<Tag> ReadTag(const std::string& html, size_t at)
{
    // For <A HREF='x' b> the result is name "a", href with the value "x", b without a value, and
    // end just past the ">". Each pass of the attribute loop moves i forward or leaves the loop.
    Tag tag;
    size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-'))
        ++i;
    // In "1 < 2" a space follows, so there is no name; "<1>" fails because a name must begin with
    // a letter. The first test also keeps nameStart from being read past the end.
    if (i == nameStart || !std::isalpha(static_cast<unsigned char>(html[nameStart])))
        return std::nullopt;
    tag.name = Lower(html.substr(nameStart, i - nameStart));
    while (i < html.size()) {
        while (i < html.size() && IsSpace(html[i]))
            ++i;
        if (i >= html.size())
            break;
        if (html[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        if (html[i] == '/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        Attribute attribute;
        const size_t attrStart = i;
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
            ++i;
        // Only "=" can get here with an empty name. It must be stepped over, or the loop would
        // stay on it forever.
        if (i == attrStart) {
            ++i;  // a stray character
            continue;
        }
        attribute.name = Lower(html.substr(attrStart, i - attrStart));
        while (i < html.size() && IsSpace(html[i]))
            ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && IsSpace(html[i]))
                ++i;
            attribute.hasValue = true;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                const size_t close = html.find(quote, i);
                // With no closing quote the tag has no certain end, so the caller writes its "<"
                // as text and goes on behind it.
                if (close == std::string::npos)
                    return std::nullopt;
                attribute.value = html.substr(i, close - i);
                i = close + 1;
            } else {
                const size_t valueStart = i;
                // A slash belongs to an unquoted value, so href=a/b.html stays whole.
                while (i < html.size() && !IsSpace(html[i]) && html[i] != '>')
                    ++i;
                attribute.value = html.substr(valueStart, i - valueStart);
            }
        }
        tag.attributes.push_back(std::move(attribute));
    }
    return std::nullopt;
}

// The first of several equal names wins. The name must be given in lower case, and the pointer is
// valid only as long as the tag.
const Attribute* Find(const Tag& tag, const std::string& name)
{
    for (const Attribute& attribute : tag.attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

// ReadTag doesn't decode entities, so "&" is left alone here; escaping it would turn "&amp;" into
// "&amp;amp;". The double quote must be escaped because WriteTag puts values in double quotes:
// 'a"b' becomes "a&quot;b".
std::string EscapeAttribute(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// An attribute name of letters, digits and "-_:." only: anything else
// ("<script" after a stray "<s") could read as markup once written back.
bool IsPlainAttributeName(const std::string& name)
{
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != ':' && c != '.')
            return false;
    return !name.empty();
}

// The tag again, without handler attributes and attributes of odd names.
std::string WriteTag(const Tag& tag)
{
    std::string out = tag.closing ? "</" : "<";
    out += tag.name;
    for (const Attribute& attribute : tag.attributes) {
        // Names are already lower case, so ONCLICK is caught too. The test drops every name that
        // begins with "on".
        if (attribute.name.rfind("on", 0) == 0 || !IsPlainAttributeName(attribute.name))
            continue;
        out += " " + attribute.name;
        if (attribute.hasValue)
            out += "=\"" + EscapeAttribute(attribute.value) + "\"";
    }
    if (tag.selfClosing)
        out += " /";
    return out + ">";
}

// Past the element's closing tag (the whole rest when it has none).
size_t SkipElement(const std::string& html, const std::string& lowerHtml, const std::string& name, size_t from)
{
    // "from" must lie past the opening tag. The closing tag is sought in the lowered text, so
    // "</SCRIPT>" ends a script as well.
    const size_t close = lowerHtml.find("</" + name, from);
    if (close == std::string::npos)
        return html.size();
    const size_t end = html.find('>', close);
    return end == std::string::npos ? html.size() : end + 1;
}

bool RemovedWithContent(const std::string& name)
{
    return name == "script" || name == "noscript" || name == "iframe" || name == "object" || name == "template" ||
           name == "frameset" || name == "applet";
}

bool RemovedAlone(const std::string& name)
{
    // These tags carry no content of their own, so only the tag goes and the text behind it stays.
    return name == "embed" || name == "base" || name == "frame" || name == "param";
}

}  // namespace

namespace InterstitialPage {

bool IsPackagePath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos || path.find(':') != std::string::npos ||
        path.find('?') != std::string::npos || path.find('#') != std::string::npos)
        return false;
    size_t start = 0;
    // The "<=" lets a trailing slash yield one last empty part, so "css/" is refused like "a//b".
    // "css/main.css" passes as two parts, while "css/../x" stops at "..".
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

std::string SanitizeSheet(const std::string& rawCss)
{
    // No "<": a sheet cannot close its style element and open another.
    std::string css;
    for (char c : rawCss)
        if (c != '<')
            css += c;
    std::string out;
    // Lowered after the "<" characters are gone: "@im<port" has become "@import" by now and is
    // found.
    const std::string lower = Lower(css);
    size_t at = 0;
    while (at < css.size()) {
        const size_t import = lower.find("@import", at);
        if (import == std::string::npos) {
            out += css.substr(at);
            break;
        }
        out += css.substr(at, import - at);
        const size_t end = css.find(';', import);
        // A rule without ";" takes the rest of the sheet with it. With one, '@import "a.css";p{}'
        // leaves "p{}".
        at = end == std::string::npos ? css.size() : end + 1;
    }
    return out;
}

std::string Sanitize(const std::string& html, const std::string& packageFolder)
{
    const std::string lower = Lower(html);
    std::string out;
    out.reserve(html.size());
    // Counts the sheets put into the page; a link whose file can't be read uses up none of the
    // limit.
    size_t sheets = 0;
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = html.find('<', at);
        if (open == std::string::npos) {
            out += html.substr(at);
            break;
        }
        out += html.substr(at, open - at);
        // Must be tested before "<!", which ends at the first ">": "<!-- <b> -->" would otherwise
        // leave " -->" in the page.
        if (lower.compare(open, 4, "<!--") == 0) {
            const size_t end = html.find("-->", open + 4);
            at = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        if (lower.compare(open, 2, "<!") == 0 || lower.compare(open, 2, "<?") == 0) {
            // A declaration (<!DOCTYPE html>) or processing instruction: not shown.
            const size_t end = html.find('>', open);
            at = end == std::string::npos ? html.size() : end + 1;
            continue;
        }
        const std::optional<Tag> tag = ReadTag(html, open);
        if (!tag) {
            out += "&lt;";
            // Only the "<" is consumed, so tags in the text behind it are still found.
            at = open + 1;
            continue;
        }
        at = tag->end;
        if (RemovedWithContent(tag->name)) {
            // A closing tag met here has no opening one before it, so nothing but the tag is
            // skipped.
            if (!tag->closing && !tag->selfClosing)
                at = SkipElement(html, lower, tag->name, at);
            continue;
        }
        if (RemovedAlone(tag->name) || (tag->name == "meta" && Find(*tag, "http-equiv")))
            continue;
        if (tag->name == "link") {
            const Attribute* rel = Find(*tag, "rel");
            const Attribute* href = Find(*tag, "href");
            // The rel value may hold several words in any case, so "Alternate StyleSheet" counts
            // too. The path is checked before it is joined to the folder.
            if (rel && Lower(rel->value).find("stylesheet") != std::string::npos && href &&
                IsPackagePath(href->value) && sheets < kMaxSheets && !packageFolder.empty()) {
                std::string sheet;
                if (ServiceFiles::ReadWholeFile(packageFolder + "/" + href->value, sheet, kMaxSheetBytes)) {
                    ++sheets;
                    out += "<style>" + SanitizeSheet(sheet) + "</style>";
                }
            }
            continue;
        }
        if (tag->name == "style" && !tag->closing && !tag->selfClosing) {
            const size_t close = lower.find("</style", at);
            const size_t contentEnd = close == std::string::npos ? html.size() : close;
            // The element is opened afresh, so the original tag's attributes, such as media, are
            // lost.
            out += "<style>" + SanitizeSheet(html.substr(at, contentEnd - at)) + "</style>";
            at = SkipElement(html, lower, "style", at);
            continue;
        }
        out += WriteTag(*tag);
    }
    return out;
}

std::optional<std::string> Load(const std::string& packageFolder)
{
    std::string html;
    // An empty folder would make the path "/index.html", at the root of the file system.
    if (packageFolder.empty() || !ServiceFiles::ReadWholeFile(packageFolder + "/index.html", html, kMaxPageBytes))
        return std::nullopt;
    return Sanitize(html, packageFolder);
}

}  // namespace InterstitialPage
