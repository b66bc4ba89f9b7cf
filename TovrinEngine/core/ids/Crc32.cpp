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

void Crc32::Update(const Crc32& crc, uint32_t& running, const void* bytes, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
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
