#include "core/threads/CommandQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes one record with a payload of n bytes filled with the byte value.
bool WriteRecord(CommandQueue& queue, uint32_t id, uint32_t n, uint8_t value)
{
    if (!queue.BeginWrite(id, n))
        return false;
    std::vector<uint8_t> payload(n, value);
    EXPECT_TRUE(queue.Write(payload.data(), n));
    queue.EndWrite();
    return true;
}

struct ReadRecord {
    uint32_t id;
    uint32_t length;
};

ReadRecord ReadOne(CommandQueue& queue)
{
    EXPECT_TRUE(queue.BeginRead());
    ReadRecord record{queue.CurrentId(), queue.CurrentLength()};
    queue.EndRead();
    return record;
}

uint32_t U32At(const CommandQueue& queue, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, queue.Buffer() + offset, 4);
    return value;
}

}  // namespace

TEST(CommandQueueTest, RecordsArePaddedToFourBytes)
{
    CommandQueue queue(4096);
    ASSERT_TRUE(WriteRecord(queue, 7, 5, 0xAA));
    EXPECT_EQ(queue.WriteOffset(), 16u);  // 8 header + 5 payload + 3 padding
    EXPECT_EQ(U32At(queue, 0), 7u);
    EXPECT_EQ(U32At(queue, 4), 5u);
    const ReadRecord record = ReadOne(queue);
    EXPECT_EQ(record.id, 7u);
    EXPECT_EQ(record.length, 5u);
    EXPECT_EQ(queue.ReadOffset(), 16u);
    EXPECT_FALSE(queue.BeginRead());
}

TEST(CommandQueueTest, WriteBeyondTheReservationIsRefused)
{
    CommandQueue queue(4096);
    ASSERT_TRUE(queue.BeginWrite(9, 4));
    const uint64_t big = 1;
    EXPECT_FALSE(queue.Write(&big, 8));
    EXPECT_TRUE(queue.Write(&big, 4));
    EXPECT_EQ(queue.SkipWrite(1), nullptr);
    queue.EndWrite();
    ASSERT_TRUE(queue.BeginRead());
    uint64_t out = 0;
    EXPECT_FALSE(queue.Read(&out, 8));  // only 4 bytes in the record
    queue.EndRead();
}

// Wrap cases for a 1024-byte buffer. The producer is first moved to the
// given offset by records the consumer reads at once; then a record of the
// given payload is written.
struct WrapCase {
    uint32_t startOffset;  // where the tested record would begin
    uint32_t payload;
    bool expectWrapRecord;      // a wrap record is written at startOffset
    uint32_t wrapLength;        // its length field
    uint32_t expectedRecordAt;  // where the tested record lands
};

class CommandQueueWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CommandQueueWrapTest, LandsWhereTheRulesSay)
{
    const WrapCase c = GetParam();
    CommandQueue queue(1024);
    // Advance by records of 8 + 92 = 100 bytes and one smaller filler, reading each.
    uint32_t at = 0;
    while (at != c.startOffset) {
        const uint32_t step = c.startOffset - at >= 100 ? 100 : c.startOffset - at;
        ASSERT_TRUE(WriteRecord(queue, 6, step - 8, 1));
        ReadOne(queue);
        at += step;
        ASSERT_EQ(queue.WriteOffset(), at);
    }
    ASSERT_TRUE(WriteRecord(queue, 42, c.payload, 2));
    if (c.expectWrapRecord) {
        EXPECT_EQ(U32At(queue, c.startOffset), 0u);
        EXPECT_EQ(U32At(queue, c.startOffset + 4), c.wrapLength);
    }
    // The consumer skips the wrap record (id 0) and finds the record.
    ASSERT_TRUE(queue.BeginRead());
    if (queue.CurrentId() == 0) {
        EXPECT_TRUE(c.expectWrapRecord);
        queue.EndRead();
        ASSERT_TRUE(queue.BeginRead());
    }
    EXPECT_EQ(queue.ReadOffset(), c.expectedRecordAt);
    EXPECT_EQ(queue.CurrentId(), 42u);
    EXPECT_EQ(queue.CurrentLength(), c.payload);
    queue.EndRead();
    EXPECT_FALSE(queue.BeginRead());
}

INSTANTIATE_TEST_SUITE_P(Table, CommandQueueWrapTest,
                         ::testing::Values(
                             // 24 bytes left: a 16-byte payload fits exactly (8 + 16 = 24); the
                             // next offset would leave 0 bytes, so writing goes on at 0.
                             WrapCase{1000, 16, false, 0, 1000},
                             // 24 bytes left: 20 bytes do not fit, a wrap record of 16 fills the tail.
                             WrapCase{1000, 20, true, 16, 0},
                             // Exactly 8 bytes left: an empty record still fits there.
                             WrapCase{1016, 0, false, 0, 1016},
                             // Exactly 8 bytes left: a longer one writes a wrap record of length 0.
                             WrapCase{1016, 4, true, 0, 0}),
                         [](const ::testing::TestParamInfo<WrapCase>& param) {
                             return "At" + std::to_string(param.param.startOffset) + "Payload" +
                                    std::to_string(param.param.payload);
                         });

TEST(CommandQueueTest, FewerThanEightBytesAtTheEndSkipsToTheStart)
{
    CommandQueue queue(1024);
    // Records of 100, then one of 8 + 12 = 20 ending at 1020: 4 bytes remain,
    // so both sides continue at 0 with no wrap record.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(WriteRecord(queue, 6, 92, 1));
        ReadOne(queue);
    }
    ASSERT_TRUE(WriteRecord(queue, 6, 12, 1));
    EXPECT_EQ(queue.WriteOffset(), 0u);
    ReadOne(queue);
    EXPECT_EQ(queue.ReadOffset(), 0u);
    ASSERT_TRUE(WriteRecord(queue, 8, 4, 1));
    EXPECT_EQ(ReadOne(queue).id, 8u);
}

TEST(CommandQueueTest, KeepsFiveHundredTwelveBytesSpare)
{
    CommandQueue queue(2048);
    // Free space must exceed payload + 512: 2048 - 512 - 100 = 1436 bytes may be
    // in use before a 100-byte payload is refused.
    int written = 0;
    while (WriteRecord(queue, 6, 100, 1))
        ++written;
    // Each record is 108 bytes: before the 15th, 1512 bytes are in use.
    EXPECT_EQ(written, 14);
    ReadOne(queue);
    EXPECT_TRUE(WriteRecord(queue, 6, 100, 1));
}

TEST(CommandQueueTest, AlignmentPaddingCountsAsPayload)
{
    CommandQueue queue(4096);
    ASSERT_TRUE(queue.BeginWrite(6, 4 + 15 + 16));
    const uint32_t word = 0x11223344;
    queue.WriteValue(word);
    const int padding = queue.AlignWrite16();
    ASSERT_GE(padding, 0);
    const float vector[4] = {1, 2, 3, 4};
    queue.Write(vector, 16);
    queue.EndWrite();

    ASSERT_TRUE(queue.BeginRead());
    EXPECT_EQ(queue.CurrentLength(), uint32_t(4 + padding + 16));
    uint32_t readWord = 0;
    queue.ReadValue(readWord);
    EXPECT_EQ(queue.AlignRead16(), padding);
    float readVector[4];
    ASSERT_TRUE(queue.Read(readVector, 16));
    EXPECT_EQ(readVector[3], 4.0f);
    EXPECT_EQ(readWord, word);
    queue.EndRead();
}
