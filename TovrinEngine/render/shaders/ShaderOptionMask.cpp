#include "render/shaders/ShaderOptionMask.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void ShaderOptionMask::ToText(char out[kTextDigits + 1]) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    int at = 0;
    for (int word = 0; word < kWords; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            out[at++] = kDigits[(words[word] >> (4 * nibble)) & 0xF];
    out[at] = 0;
}

bool ShaderOptionMask::FromText(const char* text, ShaderOptionMask& out)
{
    if (!text)
        return false;
    ShaderOptionMask mask;
    for (int i = 0; i < kTextDigits; ++i) {
        const int value = HexValue(text[i]);  // the terminator of a short text is no digit
        if (value < 0)
            return false;
        mask.words[i / 8] |= uint32_t(value) << (4 * (i % 8));
    }
    out = mask;
    return true;
}
