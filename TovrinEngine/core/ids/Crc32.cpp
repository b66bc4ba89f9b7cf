#include "core/ids/Crc32.h"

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
        value = s.t[7][a >> 24] ^ s.t[6][(a >> 16) & 0xFF] ^ s.t[5][(a >> 8) & 0xFF] ^ s.t[4][a & 0xFF] ^
                s.t[3][p[4]] ^ s.t[2][p[5]] ^ s.t[1][p[6]] ^ s.t[0][p[7]];
        p += 8;
        length -= 8;
    }
    for (size_t i = 0; i < length; ++i)
        value = s.t[0][(p[i] ^ (value >> 24)) & 0xFF] ^ (value << 8);
    return value;
}

} // namespace

void Crc32::Update(const Crc32& crc, uint32_t& running, const void* bytes, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (&crc == &GetEngineTable()) {
        running = UpdateSliced(running, p, length);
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
