/*
 * Small helpers for C strings, plus conversions between byte text, UTF-8 and UTF-16. The
 * fixed-buffer copies shorten what does not fit and still terminate the result, while the array
 * appends add no terminator. DecodeUtf8 is the one place that judges UTF-8: validation and the
 * conversion to UTF-16 both step through the text by the length it reports and stop at its first
 * refusal.
 */
#include "core/text/TextUtils.h"

#include <cstring>
#include <strings.h>

char* ReplaceChar(char* text, char from, char to)
{
    if (!text)
        return nullptr;
    for (char* c = text; *c; ++c)
        if (*c == from)
            *c = to;
    return text;
}

void AppendStringToCharArray(DynArray<char>& array, const char* text)
{
    if (!text || !*text)
        return;
    const int length = int(std::strlen(text));
    const int start = array.Count();
    array.Reserve(start + length);
    array.Resize(start + length);
    std::memcpy(array.Data() + start, text, size_t(length));
}

// Keeps the low byte of each unit, so only characters up to U+00FF survive; U+0141 becomes 0x41,
// 'A'.
void AppendWideStringToCharArray(DynArray<char>& array, const char16_t* text)
{
    if (!text)
        return;
    int length = 0;
    while (text[length])
        ++length;
    const int start = array.Count();
    array.Reserve(start + length);
    array.Resize(start + length);
    for (int i = 0; i < length; ++i)
        array[start + i] = char(text[i] & 0xFF);
}

bool WidenText(char16_t* out, size_t capacity, const char* text, size_t length)
{
    if (!out || capacity == 0)
        return false;
    size_t units = 0;
    // One unit stays free for the terminator: capacity 4 turns "abcdef" into "abc" and still
    // answers true. The cast through unsigned char keeps byte 0xE9 at 0x00E9 instead of
    // sign-extending it to 0xFFE9.
    if (text)
        for (; units < length && units + 1 < capacity; ++units)
            out[units] = char16_t(static_cast<unsigned char>(text[units]));
    out[units] = 0;
    return true;
}

bool WidenText(char16_t* out, size_t capacity, const char* text)
{
    return WidenText(out, capacity, text, text ? std::strlen(text) : 0);
}

// Null compares as the empty text, so null and "" are equal.
int CompareNoCase(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

size_t CopyText(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return 0;
    size_t length = text ? std::strlen(text) : 0;
    // The result is the length actually stored: size 4 and "abcdef" give "abc" and 3.
    if (length >= size)
        length = size - 1;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
    return length;
}

// Matches whole words separated by spaces, case-sensitively: "ab" is not found in "abc ab2". A
// token that itself contains a space never matches.
bool HasListToken(const char* list, const char* token)
{
    if (!list || !token || !*token)
        return false;
    const size_t length = std::strlen(token);
    for (const char* p = list; *p;) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        // Trailing spaces leave an empty word here; it cannot match because the token is not
        // empty, and the loop then ends at the terminator.
        if (size_t(end - p) == length && std::strncmp(p, token, length) == 0)
            return true;
        p = end;
    }
    return false;
}

// Decodes the sequence starting at byte at; codePoint and length are written only on success.
bool DecodeUtf8(const char* text, size_t size, size_t at, uint32_t& codePoint, size_t& length)
{
    if (!text || at >= size)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
        codePoint = lead;
        length = 1;
        return true;
    }
    size_t count = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        code = lead & 0x07;
    } else {
        return false;
    }
    // at is below size here, so the subtraction cannot wrap, and no byte past size is read.
    if (size - at < count)
        return false;
    for (size_t k = 1; k < count; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (bytes[at + k] & 0x3F);
    }
    // Refuses longer encodings than needed (C0 80 would give 0, below 0x80), surrogates and values
    // past U+10FFFF.
    const uint32_t smallest = count == 2 ? 0x80 : count == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    codePoint = code;
    length = count;
    return true;
}

// An empty range is valid. Each success reports a length of at least 1, so the loop advances.
bool IsValidUtf8(const char* text, size_t size)
{
    uint32_t code = 0;
    size_t length = 0;
    for (size_t at = 0; at < size; at += length)
        if (!DecodeUtf8(text, size, at, code, length))
            return false;
    return true;
}

namespace {

// A template because char16_t and uint16_t are distinct types. Null gives an empty string.
template <class Unit>
std::string Utf16UnitsToUtf8(const Unit* text)
{
    std::string out;
    for (; text && *text; ++text) {
        uint32_t code = *text;
        // Reading text[1] stays within the text: the current unit is not the terminator, and a
        // terminator there fails the range test.
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
            ++text;
        } else if (code >= 0xD800 && code < 0xE000) {
            // A surrogate without its partner becomes U+FFFD, the replacement character, so the
            // conversion never fails.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* text)
{
    return Utf16UnitsToUtf8(text);
}

std::string Utf16ToUtf8(const uint16_t* text)
{
    return Utf16UnitsToUtf8(text);
}

// Appends to out without clearing it; on a bad sequence the units decoded before it remain there.
bool Utf8ToUtf16(const char* text, size_t size, std::u16string& out)
{
    uint32_t code = 0;
    size_t length = 0;
    for (size_t at = 0; at < size; at += length) {
        if (!DecodeUtf8(text, size, at, code, length))
            return false;
        if (code >= 0x10000) {
            // The 20 bits left are split into two halves: U+1F600 leaves 0xF600, giving D83D and
            // DE00.
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
    }
    return true;
}
