#include "core/ids/Crc32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void Crc32::Init(Crc32& crc, uint32_t polynomial)
{
    if (crc.polynomial == polynomial && crc.table[1] == polynomial)
        return;
    crc.polynomial = polynomial;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ polynomial : (c << 1);
        crc.table[i] = c;
    }
}

namespace {

// Eight tables for the engine polynomial: table k gives the effect of a byte
// followed by k zero bytes, so eight bytes fold into the CRC with eight
// lookups and no dependency between them.
struct SlicedTables {
    uint32_t t[8][256];
};

const SlicedTables& EngineSlicedTables()
{
    static const SlicedTables tables = [] {
        SlicedTables sliced{};
        const Crc32& base = Crc32::GetEngineTable();
        for (int i = 0; i < 256; ++i)
            sliced.t[0][i] = base.table[i];
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i) {
                const uint32_t previous = sliced.t[k - 1][i];
                sliced.t[k][i] = (previous << 8) ^ base.table[previous >> 24];
            }
        return sliced;
    }();
    return tables;
}

uint32_t UpdateSliced(uint32_t value, const uint8_t* p, size_t length)
{
    const SlicedTables& s = EngineSlicedTables();
    while (length >= 8) {
        const uint32_t a = value ^ (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        value = s.t[7][a >> 24] ^ s.t[6][(a >> 16) & 0xFF] ^ s.t[5][(a >> 8) & 0xFF] ^ s.t[4][a & 0xFF] ^ s.t[3][p[4]] ^
                s.t[2][p[5]] ^ s.t[1][p[6]] ^ s.t[0][p[7]];
        p += 8;
        length -= 8;
    }
    for (size_t i = 0; i < length; ++i)
        value = s.t[0][(p[i] ^ (value >> 24)) & 0xFF] ^ (value << 8);
    return value;
}

#if defined(__x86_64__)

// Folding. A CRC that runs most significant bit first is the remainder of
// (message x x^32) divided by the polynomial P, and appending 16 bytes B to a
// message A gives A x x^128 + B. So a 128-bit block A (first byte in the top
// bits) can be replaced by anything congruent to A x x^128 mod P: split into
// halves, A x x^128 = Ahigh x x^192 + Alow x x^128, and x^192, x^128 reduced
// mod P are 32-bit constants, so two carry-less multiplies give a 96-bit
// value that stands for A in front of the next block. Four blocks are
// carried side by side (jumps of 512 bits), then folded into one; its CRC
// and that of the bytes left over come from the table. The running value
// enters as the top 32 bits of the first block: c x x^(8n) is what the table
// form adds for a running value c in front of n bytes.

// x^n mod P, for the folding constants.
uint32_t PowerOfXMod(uint32_t n)
{
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ Crc32::kEnginePolynomial : (r << 1);
    return r;
}

struct FoldingConstants {
    uint64_t by4[2];  // x^512, x^576 mod P
    uint64_t by1[2];  // x^128, x^192 mod P
};

const FoldingConstants& Constants()
{
    static const FoldingConstants constants = {
        {PowerOfXMod(512), PowerOfXMod(576)},
        {PowerOfXMod(128), PowerOfXMod(192)},
    };
    return constants;
}

__attribute__((target("pclmul,ssse3"))) inline __m128i LoadBlock(const uint8_t* p, __m128i byteReverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteReverse);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i block, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x11), _mm_clmulepi64_si128(block, constants, 0x00));
}

__attribute__((target("pclmul,ssse3"))) uint32_t UpdateFolded(uint32_t value, const uint8_t* p, size_t length)
{
    if (length < 64)
        return UpdateSliced(value, p, length);
    const FoldingConstants& constants = Constants();
    const __m128i byteReverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i by4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(constants.by4));
    const __m128i by1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(constants.by1));

    __m128i x0 = _mm_xor_si128(LoadBlock(p, byteReverse), _mm_slli_si128(_mm_cvtsi32_si128(int(value)), 12));
    __m128i x1 = LoadBlock(p + 16, byteReverse);
    __m128i x2 = LoadBlock(p + 32, byteReverse);
    __m128i x3 = LoadBlock(p + 48, byteReverse);
    p += 64;
    length -= 64;
    while (length >= 64) {
        x0 = _mm_xor_si128(Fold(x0, by4), LoadBlock(p, byteReverse));
        x1 = _mm_xor_si128(Fold(x1, by4), LoadBlock(p + 16, byteReverse));
        x2 = _mm_xor_si128(Fold(x2, by4), LoadBlock(p + 32, byteReverse));
        x3 = _mm_xor_si128(Fold(x3, by4), LoadBlock(p + 48, byteReverse));
        p += 64;
        length -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, by1), x1);
    x = _mm_xor_si128(Fold(x, by1), x2);
    x = _mm_xor_si128(Fold(x, by1), x3);
    while (length >= 16) {
        x = _mm_xor_si128(Fold(x, by1), LoadBlock(p, byteReverse));
        p += 16;
        length -= 16;
    }
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), _mm_shuffle_epi8(x, byteReverse));
    return UpdateSliced(UpdateSliced(0, last, sizeof(last)), p, length);
}

bool DetectCarrylessMultiply()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

#endif

}  // namespace

bool Crc32::HasCarrylessMultiply()
{
#if defined(__x86_64__)
    static const bool available = DetectCarrylessMultiply();
    return available;
#else
    return false;
#endif
}

uint32_t Crc32::UpdateByFolding(uint32_t running, const void* bytes, size_t length)
{
#if defined(__x86_64__)
    if (HasCarrylessMultiply())
        return UpdateFolded(running, static_cast<const uint8_t*>(bytes), length);
#endif
    return UpdateBySlices(running, bytes, length);
}

uint32_t Crc32::UpdateBySlices(uint32_t running, const void* bytes, size_t length)
{
    return UpdateSliced(running, static_cast<const uint8_t*>(bytes), length);
}

void Crc32::Update(const Crc32& crc, uint32_t& running, const void* bytes, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (&crc == &GetEngineTable()) {
        running = UpdateByFolding(running, p, length);
        return;
    }
    uint32_t value = running;
    for (size_t i = 0; i < length; ++i)
        value = crc.table[(p[i] ^ (value >> 24)) & 0xFF] ^ (value << 8);
    running = value;
}

uint32_t Crc32::Compute(const Crc32& crc, const void* bytes, size_t length)
{
    uint32_t value = 0;
    Update(crc, value, bytes, length);
    return value;
}

bool Crc32::Check(const Crc32& crc, const void* bytes, size_t length, uint32_t expected)
{
    return Compute(crc, bytes, length) == expected;
}

const Crc32& Crc32::GetEngineTable()
{
    // Function-local static: built once, thread-safely, on first use.
    static const Crc32 engineTable = [] {
        Crc32 table;
        Init(table, kEnginePolynomial);
        return table;
    }();
    return engineTable;
}
