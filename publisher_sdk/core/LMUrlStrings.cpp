/*
 * Builds and reads URL and form texts by splitting at separators and escaping byte by byte. A base
 * goes through EscapeUrlText, which keeps its structure, while names and values being written go
 * through EscapeQueryComponent, which escapes the reserved characters too. Entries are written in
 * key order, since LMDictionary is a sorted map. The functions share no mutable state.
 */
#include "LMUrlStrings.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace LMUrlStrings {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void AppendEscaped(std::string& out, unsigned char c)
{
    static const char kDigits[] = "0123456789ABCDEF";
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

// Gives at least one part: empty text gives one empty part, and "a&" gives "a" and "".
// UrlStringUsingBaseUrl relies on this when it takes the first part unchecked.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        parts.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos)
            return parts;
        start = found + 1;
    }
}

}  // namespace

std::string EscapeUrlText(const std::string& text)
{
    static const char* kReserved = ":/?#[]@!$&'()*+,;=";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // strchr also matches the closing NUL of its string, so a zero byte is ruled out first and
        // becomes "%00". In "%2F" the percent sign is kept and the two digits pass as unreserved
        // on the next turns, while "100%" becomes "100%25".
        if (IsUnreserved(c) || (c != 0 && std::strchr(kReserved, c)))
            out += char(c);
        else if (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]))
            out += '%';
        else
            AppendEscaped(out, c);
    }
    return out;
}

// An existing "%" is escaped too, so "%20" becomes "%2520": pass raw text only.
std::string EscapeQueryComponent(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char character : text) {
        const unsigned char c = static_cast<unsigned char>(character);
        if (IsUnreserved(c))
            out += char(c);
        else
            AppendEscaped(out, c);
    }
    return out;
}

std::optional<std::string> UrlStringUsingDomain(const std::string& domain, const std::string& path,
                                                const LMValue& params)
{
    return UrlStringUsingBaseUrl(domain + path, params);
}

std::optional<std::string> UrlStringUsingBaseUrl(const std::string& base, const LMValue& params)
{
    const std::vector<std::string> parts = Split(base, '?');
    if (parts.size() > 2)
        return std::nullopt;
    std::string result = EscapeUrlText(parts[0]);
    bool first = true;
    if (parts.size() == 2) {
        for (const std::string& existing : Split(parts[1], '&')) {
            result += first ? "?" : "&";
            result += EscapeUrlText(existing);
            first = false;
        }
    }
    // With base "a/b?x=1" and y = "2" the result is "a/b?x=1&y=2". Numbers are left out here,
    // unlike in UrlEncodedDictionary.
    if (params.IsDictionary()) {
        for (const auto& [key, value] : *params.DictionaryRef()) {
            if (!value.IsString())
                continue;
            result += first ? "?" : "&";
            result += EscapeQueryComponent(key) + "=" + EscapeQueryComponent(value.AsString());
            first = false;
        }
    }
    return result;
}

std::string FormatNumber(const LMValue& number)
{
    if (number.GetKind() != LMValue::KIND_DOUBLE)
        return std::to_string(number.AsInt());
    const double value = number.AsDouble();
    // For infinity and NaN to_chars would write words instead of digits.
    if (!std::isfinite(value))
        return "0";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    // to_chars writes no closing NUL, so the end comes from result.ptr.
    return std::string(text, result.ptr);
}

std::string UrlEncodedDictionary(const LMDictionary& dictionary)
{
    std::string encoded;
    for (const auto& [key, value] : dictionary) {
        std::string text;
        if (value.IsString())
            text = value.AsString();
        else if (value.IsNumber())
            text = FormatNumber(value);
        else
            continue;
        // Each written entry holds at least "=", so a non-empty text means an entry came before,
        // even when the first ones were skipped.
        if (!encoded.empty())
            encoded += "&";
        encoded += EscapeQueryComponent(key) + "=" + EscapeQueryComponent(text);
    }
    return encoded;
}

std::optional<std::map<std::string, std::string>> ParamDictionaryFromUrlString(const std::string& text)
{
    const size_t question = text.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::map<std::string, std::string> params;
    // "u?a=1&b&c=d=e&a=2" gives only a with the value 2: "b" has one part and "c=d=e" has three.
    for (const std::string& piece : Split(text.substr(question + 1), '&')) {
        const std::vector<std::string> pair = Split(piece, '=');
        if (pair.size() == 2)
            params[pair[0]] = pair[1];
    }
    return params;
}

}  // namespace LMUrlStrings
