#pragma once
// Text form of fixed-size bit vectors: eight hex digits per u32 word, least
// significant nibble first ("F1000000" is 0x1F).

#include <cstddef>
#include <cstdint>

namespace BitVector {

// Writes 8 * count characters and a terminator; out must hold 8 * count + 1.
void ToString(const uint32_t* words, size_t count, char* out);
// False when a character is not a hex digit (the words read so far stay set).
bool FromString(uint32_t* words, size_t count, const char* text);

}  // namespace BitVector
