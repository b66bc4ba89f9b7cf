#include "core/ids/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc32Test, KnownVectorsAndTableEntries)
{
    const Crc32& table = Crc32::GetEngineTable();
    EXPECT_EQ(table.table[1], 0x04C11DB7u);
    EXPECT_EQ(table.table[255], 0xB1F740B4u);
    EXPECT_EQ(EngineCrc32("123456789", 9), 0x89A1897Fu);
    EXPECT_EQ(EngineCrc32("", 0), 0u);
    EXPECT_TRUE(Crc32::Check(table, "123456789", 9, 0x89A1897Fu));
}

TEST(Crc32Test, UpdateInPiecesEqualsComputeOverTheWhole)
{
    const char* text = "The quick brown fox jumps over the lazy dog";
    const size_t length = std::strlen(text);
    uint32_t running = 0;
    for (size_t at = 0; at < length; at += 7)
        Crc32::Update(Crc32::GetEngineTable(), running, text + at, length - at < 7 ? length - at : 7);
    EXPECT_EQ(running, EngineCrc32(text, length));
}

TEST(Crc32Test, InitTwiceLeavesTheTableUnchanged)
{
    Crc32 own;
    Crc32::Init(own, Crc32::kEnginePolynomial);
    Crc32 copy = own;
    Crc32::Init(own, Crc32::kEnginePolynomial);
    EXPECT_EQ(std::memcmp(&own, &copy, sizeof(Crc32)), 0);
    EXPECT_EQ(std::memcmp(own.table, Crc32::GetEngineTable().table, sizeof(own.table)), 0);
}

TEST(Crc32Test, EngineTableAndOwnTableAgreeOnEveryLength)
{
    // The engine table takes a faster path over eight bytes at a time; a
    // table of one's own takes the byte-wise path. Both must agree.
    Crc32 own;
    Crc32::Init(own, Crc32::kEnginePolynomial);
    uint8_t data[67];
    for (size_t i = 0; i < sizeof(data); ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (size_t length = 0; length <= sizeof(data); ++length)
        EXPECT_EQ(EngineCrc32(data, length), Crc32::Compute(own, data, length)) << length;
}
