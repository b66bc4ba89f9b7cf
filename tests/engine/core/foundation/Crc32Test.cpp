#include "core/ids/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// The engine table's fast forms against the byte-wise table of one's own: on
// every length up to a few hundred bytes and past each folding step (64-byte
// rounds, 16-byte rounds, the bytes left over), at every start alignment,
// from a zero and from a running value.
TEST(Crc32Test, FoldingAndSlicesAgreeWithTheByteWiseTable)
{
    Crc32 own;
    Crc32::Init(own, Crc32::kEnginePolynomial);
    std::vector<uint8_t> data(4096 + 16);
    uint32_t state = 99;
    for (uint8_t& b : data) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 23);
    }
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    for (size_t length : {511u, 512u, 513u, 1023u, 1024u, 1025u, 1087u, 4095u, 4096u})
        lengths.push_back(length);
    SCOPED_TRACE(Crc32::HasCarrylessMultiply() ? "with carry-less multiply" : "without carry-less multiply");
    for (size_t offset = 0; offset < 16; offset += 5) {
        for (size_t length : lengths) {
            for (uint32_t start : {0u, 0xDEADBEEFu}) {
                uint32_t expected = start;
                Crc32::Update(own, expected, data.data() + offset, length);
                ASSERT_EQ(Crc32::UpdateByFolding(start, data.data() + offset, length), expected)
                    << "length " << length << " offset " << offset;
                ASSERT_EQ(Crc32::UpdateBySlices(start, data.data() + offset, length), expected)
                    << "length " << length << " offset " << offset;
            }
        }
    }
    // Pieces of uneven sizes add up to the whole.
    uint32_t running = 0;
    size_t at = 0;
    for (size_t piece = 1; at < 4096; piece = piece * 3 + 1) {
        const size_t take = piece < 4096 - at ? piece : 4096 - at;
        Crc32::Update(Crc32::GetEngineTable(), running, data.data() + at, take);
        at += take;
    }
    EXPECT_EQ(running, Crc32::Compute(own, data.data(), 4096));
}
