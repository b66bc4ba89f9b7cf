/*
 * Checks the memory streams at their edges: reading up to the last byte, a reader left without a
 * stream, and many small writes gathered into one block.
 */
#include "core/files/MemoryStreams.h"
#include "core/files/FileReader.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryStreamsTest, ReadingExactlyTheRestSucceedsOneMoreFails)
{
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    MemoryInputStream stream(data, 6);
    uint8_t out[6] = {};
    ASSERT_TRUE(stream.Read(out, 4));
    // Two bytes remain after the first four, so a read of three is refused whole and the position
    // stays at 4.
    EXPECT_FALSE(stream.Read(out, 3));
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_TRUE(stream.Read(out, 2));
    EXPECT_EQ(out[1], 6);
    uint8_t byte = 0;
    EXPECT_FALSE(stream.ReadByte(byte));
}

TEST(MemoryStreamsTest, ReaderWithoutAStreamAnswersFalseAndKeepsTheBuffer)
{
    FileReader reader(new MemoryInputStream(nullptr, 10));  // invalid: deleted
    EXPECT_FALSE(reader.IsOpen());
    uint32_t value = 0xDEAD;
    EXPECT_FALSE(reader.ReadValue(value));
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_EQ(reader.GetSize(), 0u);
}

TEST(MemoryStreamsTest, OutputCollectsEveryWrite)
{
    MemoryOutputStream out;
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(out.Write(&i, 4));
    ASSERT_EQ(out.GetLength(), 4000u);
    uint32_t last = 0;
    // 1000 writes of 4 bytes make 4000, so the last value starts at 3996.
    std::memcpy(&last, out.GetData() + 3996, 4);
    EXPECT_EQ(last, 999u);
}
