#pragma once
// A set of shader options as 128 bits: bit i stands for the option at index i
// of its family's sorted option array, so a family can express at most 128
// options. Masks name the variants of a family ("Font/<32 digits>.vsh").
//
// Text form: 32 hexadecimal digits, the four 32-bit words in order, each word
// written as its eight nibbles from the least significant to the most
// significant. Bit 0 alone is "1" followed by 31 zeros; bit 4 alone is "01"
// followed by 30 zeros; bit 32 alone is eight zeros, "1" and 23 zeros.
// Written in upper case, read without regard to case.

#include <cstdint>

struct ShaderOptionMask {
    static constexpr int kBits = 128;
    static constexpr int kWords = 4;
    static constexpr int kTextDigits = 32;

    uint32_t words[kWords] = {};

    bool Test(int bit) const { return bit >= 0 && bit < kBits && ((words[bit >> 5] >> (bit & 31)) & 1u); }
    // Bits outside 0-127 are ignored: such options cannot be selected.
    void Set(int bit, bool on = true)
    {
        if (bit < 0 || bit >= kBits)
            return;
        if (on)
            words[bit >> 5] |= 1u << (bit & 31);
        else
            words[bit >> 5] &= ~(1u << (bit & 31));
    }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }

    ShaderOptionMask operator|(const ShaderOptionMask& other) const
    {
        ShaderOptionMask out;
        for (int i = 0; i < kWords; ++i)
            out.words[i] = words[i] | other.words[i];
        return out;
    }
    ShaderOptionMask operator&(const ShaderOptionMask& other) const
    {
        ShaderOptionMask out;
        for (int i = 0; i < kWords; ++i)
            out.words[i] = words[i] & other.words[i];
        return out;
    }
    ShaderOptionMask operator~() const
    {
        ShaderOptionMask out;
        for (int i = 0; i < kWords; ++i)
            out.words[i] = ~words[i];
        return out;
    }
    bool operator==(const ShaderOptionMask& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
    bool operator!=(const ShaderOptionMask& other) const { return !(*this == other); }

    // Writes the 32 digits and a terminator (33 bytes).
    void ToText(char out[kTextDigits + 1]) const;
    // Reads the first 32 characters of text; false (mask untouched) when any
    // of them is not a hexadecimal digit (a shorter text fails at its end).
    static bool FromText(const char* text, ShaderOptionMask& out);
};
