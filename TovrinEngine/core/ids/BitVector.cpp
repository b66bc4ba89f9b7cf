/*
 * Converts 32-bit words to hex text and back, walking the nibbles in the same order both ways so
 * the values round-trip.
 */
#include "core/ids/BitVector.h"

#include <cctype>

namespace BitVector {

void ToString(const uint32_t* words, size_t count, char* out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t w = 0; w < count; ++w)
        for (int k = 0; k < 8; ++k)
            *out++ = kDigits[(words[w] >> (4 * k)) & 0xF];
    *out = 0;
}

bool FromString(uint32_t* words, size_t count, const char* text)
{
    if (!text)
        return false;
    for (size_t w = 0; w < count; ++w) {
        // Cleared first because the digits are ORed in.
        words[w] = 0;
        for (int k = 0; k < 8; ++k) {
            // The terminator is no hex digit, so short text fails before the read passes its end.
            const char c = char(std::toupper(static_cast<unsigned char>(*text++)));
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                return false;
            words[w] |= digit << (4 * k);
        }
    }
    // Text after the last needed digit is not looked at.
    return true;
}

}  // namespace BitVector
