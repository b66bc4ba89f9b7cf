#pragma once
// The engine's CRC-32: polynomial 0x04C11DB7, most significant bit first,
// initial value 0, no reflection, no final XOR. The CRC of "123456789" is
// 0x89A1897F. Every checksummed file and record of the engine uses it.

#include <cstddef>
#include <cstdint>

struct Crc32 {
    static constexpr uint32_t kEnginePolynomial = 0x04C11DB7u;

    uint32_t polynomial = 0;
    uint32_t table[256] = {};

    // Builds the table for a polynomial; nothing when it already holds it.
    static void Init(Crc32& crc, uint32_t polynomial);
    static uint32_t Compute(const Crc32& crc, const void* bytes, size_t length);
    // Continues a running CRC over more bytes.
    static void Update(const Crc32& crc, uint32_t& running, const void* bytes, size_t length);
    static bool Check(const Crc32& crc, const void* bytes, size_t length, uint32_t expected);

    // The process-wide table of the engine polynomial, built on first use.
    static const Crc32& GetEngineTable();

    // The engine table's fast forms (Update picks one; tests and benchmarks
    // compare them): folding sixteen bytes at a time with the processor's
    // carry-less multiply, where it has one, and eight-byte table slices.
    static bool HasCarrylessMultiply();
    static uint32_t UpdateByFolding(uint32_t running, const void* bytes, size_t length);
    static uint32_t UpdateBySlices(uint32_t running, const void* bytes, size_t length);
};

// Shorthand for the engine table.
inline uint32_t EngineCrc32(const void* bytes, size_t length)
{
    return Crc32::Compute(Crc32::GetEngineTable(), bytes, length);
}
