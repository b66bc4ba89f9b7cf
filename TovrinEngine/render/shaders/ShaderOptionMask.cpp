/*
 * Converts an option mask to and from its 32-digit text, the lowest nibble of each word first in
 * both directions.
 */
#include "render/shaders/ShaderOptionMask.h"

#include "core/text/TextUtils.h"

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
        const int value = HexDigitValue(text[i]);  // the terminator of a short text is no digit
        if (value < 0)
            return false;
        // Index 9 goes to word 1, shifted by 4, so an 'A' there sets bits 37 and 39.
        mask.words[i / 8] |= uint32_t(value) << (4 * (i % 8));
    }
    out = mask;
    return true;
}
