// The packet bit streams, quantisers, template table and time sync of the
// replication layer.

#include "engine/core/files/TestSupport.h"
#include "net/PacketReader.h"
#include "net/PacketWriter.h"
#include "net/Quantization.h"
#include "net/TemplateGuidTable.h"
#include "net/TimeSync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using testsupport::ConsoleCapture;

struct Field {
    uint32_t bits;
    uint64_t value;  // low `bits` bits used
};

// Writes the fields into one section, finishes the packet and reads them back.
std::vector<uint64_t> RoundTrip(const std::vector<Field>& fields, std::vector<uint8_t>* packetOut = nullptr)
{
    PacketWriter writer;
    writer.BeginSection(netbits::SECTION_CALLS);
    for (const Field& field : fields)
        writer.WriteBits(&field.value, field.bits);
    writer.EndSection();
    // Checked before the read-back, so a field list too long for the packet shows up here and not
    // as a wrong value later.
    EXPECT_FALSE(writer.Overflowed());
    std::vector<uint8_t> packet(netbits::kPacketBytes);
    packet.resize(writer.Finish(packet.data()));
    PacketReader reader;
    EXPECT_TRUE(reader.Init(packet.data(), uint32_t(packet.size())));
    std::vector<uint64_t> values;
    for (const Field& field : fields) {
        // Starting from all ones shows that ReadValue sets the whole destination: after a 3-bit
        // read of 5, the upper 61 bits must be zero for the comparison to hold.
        uint64_t value = ~0ull;
        EXPECT_TRUE(reader.ReadValue(value, field.bits));
        values.push_back(value);
    }
    if (packetOut)
        *packetOut = packet;
    return values;
}

uint64_t Low(uint64_t value, uint32_t bits)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width is handled apart. For
    // example, Low(0xFF, 3) gives 7.
    return bits >= 64 ? value : value & ((1ull << bits) - 1);
}

TEST(PacketStreamTest, EveryWidthAtEveryAlignmentRoundTrips)
{
    // A lead field of 0..7 bits puts the field under test at every bit position
    // of a byte; a trailing all-ones field shows no bits leak into neighbours.
    std::mt19937_64 random(7);
    for (uint32_t lead = 0; lead < 8; ++lead)
        for (uint32_t width = 1; width <= 64; ++width) {
            const uint64_t value = random();
            // The random value is not cut to its width, so for widths below 64 it usually has bits
            // set above the field, which the writer must drop. The trailing 0x15 is 10101 in
            // binary, where a stray one or a lost one changes the result.
            const std::vector<Field> fields = {{lead, ~0ull}, {width, value}, {5, 0x15}};
            const std::vector<uint64_t> back =
                RoundTrip(lead ? fields : std::vector<Field>(fields.begin() + 1, fields.end()));
            // With no lead bits the first field is left out rather than written with zero width,
            // which moves the field under test to index 0.
            const size_t at = lead ? 1 : 0;
            ASSERT_EQ(back[at], Low(value, width)) << "width " << width << " at bit " << lead;
            ASSERT_EQ(back[at + 1], 0x15u) << "width " << width << " at bit " << lead;
        }
}

TEST(PacketStreamTest, BitOrderAndStaleBits)
{
    // A 3-bit value at bit 6 spans bytes 0 and 1, lowest bit first.
    std::vector<uint8_t> packet;
    // The value 5 is 101 in binary. Its lowest bits, 1 and 0, land in bits 6 and 7 of the first
    // byte, and its top 1 in bit 0 of the next.
    RoundTrip({{6, 0}, {3, 0x5}}, &packet);
    EXPECT_EQ(packet[netbits::kHeaderBytes] >> 6, 0x1);
    EXPECT_EQ(packet[netbits::kHeaderBytes + 1] & 1, 0x1);

    // A rolled-back field of ones leaves nothing behind the shorter field that replaces it.
    PacketWriter writer;
    writer.BeginSection(netbits::SECTION_ACKS);
    const uint8_t two = 2;
    writer.WriteBits(&two, 3);
    // The state is saved in the middle of a byte, three bits into the section, so the rollback has
    // to return to a bit position and not just to a byte.
    writer.SaveState();
    const uint64_t ones = ~0ull;
    writer.WriteBits(&ones, 40);
    writer.RestoreState();
    // Beginning the same section again continues behind its first three bits instead of starting
    // it over, as the expected byte shows.
    writer.BeginSection(netbits::SECTION_ACKS);
    // The first 2 fills bits 0 to 2 and this one bits 3 and 4, so the byte is 2 + (2 << 3) = 0x12.
    // A one left over from the rolled-back field would show in bits 5 to 7.
    writer.WriteBits(&two, 2);
    std::vector<uint8_t> out(netbits::kPacketBytes);
    const uint32_t size = writer.Finish(out.data());
    EXPECT_EQ(size, netbits::kHeaderBytes + 1);
    EXPECT_EQ(out[netbits::kHeaderBytes], 0x12);  // 010 then 10
}

TEST(PacketStreamTest, HeaderAndSectionsLayout)
{
    PacketWriter writer;
    writer.SetHeader(1234567890, 17, 4);
    writer.SetPacketId(0xBEEF);
    writer.SetPartCount(3);
    const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    writer.WriteTemplateEntry(9, guid);
    writer.WriteAck(0x1234);
    writer.WriteAck(0x0FF1);
    std::vector<uint8_t> packet(netbits::kPacketBytes);
    const uint32_t size = writer.Finish(packet.data());
    // The header takes 200 bits, the template entry 8 + 128 and the two acks 16 each. That is 368
    // bits, exactly 46 bytes; the 7 rounds a partial byte up.
    EXPECT_EQ(size, (200u + 136 + 32 + 7) / 8);

    PacketReader reader;
    ASSERT_TRUE(reader.Init(packet.data(), size));
    // The update time travels in steps of 10000 microseconds and is rounded down, so 1234567890
    // comes back as 123456 * 10000.
    EXPECT_EQ(reader.GetUpdateTimeUs(), 1234560000u);
    EXPECT_EQ(reader.GetLastCallReceived(), 17u);
    EXPECT_EQ(reader.GetLastTextReceived(), 4u);
    EXPECT_EQ(reader.GetPacketId(), 0xBEEF);
    EXPECT_EQ(reader.GetPartCount(), 3);
    EXPECT_EQ(reader.GetSectionCount(netbits::SECTION_TEMPLATES), 1u);
    EXPECT_EQ(reader.GetSectionCount(netbits::SECTION_ACKS), 2u);
    uint8_t index = 0;
    uint8_t back[16] = {};
    // Reads run straight through the packet, so template entries have to be taken before the acks
    // that lie behind them.
    ASSERT_TRUE(reader.ReadTemplateEntry(index, back));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(0, std::memcmp(back, guid, 16));
    uint16_t ack = 0;
    ASSERT_TRUE(reader.ReadAck(ack));
    EXPECT_EQ(ack, 0x1234);
    ASSERT_TRUE(reader.ReadAck(ack));
    EXPECT_EQ(ack, 0x0FF1);
}

TEST(PacketStreamTest, ShortAndHostilePacketsAreNeverReadPastTheirEnd)
{
    PacketReader reader;
    // One byte short of a header is refused, and so, below, is one byte more than the largest
    // packet.
    const std::vector<uint8_t> tiny(netbits::kHeaderBytes - 1, 0xFF);
    EXPECT_FALSE(reader.Init(tiny.data(), uint32_t(tiny.size())));
    EXPECT_TRUE(reader.Failed());
    const std::vector<uint8_t> huge(netbits::kPacketBytes + 1, 0);
    EXPECT_FALSE(reader.Init(huge.data(), uint32_t(huge.size())));

    // A header claiming many items over three bytes of section data: the
    // fourth byte's read fails, zeroes its destination and stays failed.
    std::vector<uint8_t> packet(netbits::kHeaderBytes + 3, 0xAB);
    packet[21] = 0xFF;
    packet[22] = 0xFF;
    // Init accepts the packet although its count cannot be true: the count is not held against the
    // size, and it is the reads that stop at the end. This Init also has to clear the failure left
    // by the two refused packets.
    ASSERT_TRUE(reader.Init(packet.data(), uint32_t(packet.size())));
    EXPECT_EQ(reader.GetSectionCount(netbits::SECTION_CALLS), 0xFFFFu);
    uint16_t value = 0;
    EXPECT_TRUE(reader.ReadValue(value, 16));
    // 16 + 8 bits use up the three data bytes exactly, so the next single bit is already past the
    // end.
    EXPECT_TRUE(reader.ReadValue(value, 8));
    EXPECT_EQ(reader.BitsLeft(), 0u);
    // Preset to all ones so that the zeroing by the failed read can be seen.
    uint32_t past = 0xFFFFFFFF;
    EXPECT_FALSE(reader.ReadValue(past, 1));
    EXPECT_EQ(past, 0u);
    EXPECT_TRUE(reader.Failed());
}

TEST(PacketStreamTest, OverflowSetsTheFlagAndRollbackRestores)
{
    PacketWriter writer;
    std::vector<PacketAck> acks;
    // The writer records acks in a list owned by the caller, so a rollback has to shorten this
    // list as well as the packet.
    writer.SetAckList(&acks);
    const uint8_t block[64] = {};
    writer.BeginSection(netbits::SECTION_ENTITIES);
    // Whole 512-bit blocks are written until fewer than 512 bits are free. That keeps the
    // overflowing write below, of one bit more than the space left, within the 64 bytes of the
    // block.
    while (writer.SpaceBits() >= 512)
        writer.WriteBits(block, 512);
    writer.AddAck(3, 4);
    writer.SaveState();
    const uint32_t before = writer.TotalBits();
    writer.BeginSection(netbits::SECTION_ENTITIES);
    writer.AddAck(5, 6);
    // One bit too many is enough to set the flag.
    writer.WriteBits(block, writer.SpaceBits() + 1);
    EXPECT_TRUE(writer.Overflowed());
    writer.WriteBits(block, 1);  // nothing more is written once overflowed
    writer.RestoreState();
    EXPECT_FALSE(writer.Overflowed());
    EXPECT_EQ(writer.TotalBits(), before);
    // The ack added before SaveState stays and the one added after it is gone; otherwise an ack
    // would be kept for data that never left in this packet.
    ASSERT_EQ(acks.size(), 1u);
    std::vector<uint8_t> out(netbits::kPacketBytes);
    EXPECT_LE(writer.Finish(out.data()), netbits::kPacketBytes);
}

TEST(QuantizationTest, ErrorBoundsAndBoxEdges)
{
    quantization::SetWorldBox(Vector(-512.0f, -10.0f, -300.0f, 1.0f), Vector(512.0f, 400.0f, 700.0f, 1.0f));
    // The box was given a top of 400 but stores 200, so the y range is 210 units. The y error
    // bound below uses that range and not the 410 passed in.
    EXPECT_EQ(quantization::GetWorldMax().y, 200.0f);
    const Vector minimum = quantization::GetWorldMin();
    const Vector maximum = quantization::GetWorldMax();
    PositionRecord record;
    // The box minimum maps to 0 and its maximum to 65535, so one step is the box's extent on that
    // axis divided by 65535.
    QuantizePosXYZ(minimum, record);
    EXPECT_EQ(record.x, 0);
    EXPECT_EQ(record.y, 0);
    EXPECT_EQ(record.z, 0);
    QuantizePosXYZ(maximum, record);
    EXPECT_EQ(record.x, 65535);
    EXPECT_EQ(record.z, 65535);
    EXPECT_EQ(DequantizePosXYZ(record).x, maximum.x);

    // Inside the box the error is at most half a step (plus float rounding).
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const Vector p(minimum.x + unit(random) * (maximum.x - minimum.x),
                       minimum.y + unit(random) * (maximum.y - minimum.y),
                       minimum.z + unit(random) * (maximum.z - minimum.z), 1.0f);
        QuantizePosXYZ(p, record);
        const Vector back = DequantizePosXYZ(record);
        // For x a step is 1024 / 65535, about 0.0156, so rounding to the nearest step is off by at
        // most about 0.0078. Cutting the fraction off could miss by almost twice that.
        ASSERT_LE(std::abs(back.x - p.x), 0.5f * 1024.0f / 65535.0f + 1e-4f);
        ASSERT_LE(std::abs(back.y - p.y), 0.5f * 210.0f / 65535.0f + 1e-4f);
        ASSERT_LE(std::abs(back.z - p.z), 0.5f * 1000.0f / 65535.0f + 1e-4f);
        QuantizePosXZ(p, record);
        QuantizePosY(p.y, record);
        const Vector xz = DequantizePosXZ(record);
        // The XZ form carries no height and returns y as zero. Its x and the separate y must match
        // the combined form exactly, so a position sent in parts decodes to the same point.
        ASSERT_EQ(xz.y, 0.0f);
        ASSERT_EQ(xz.x, back.x);
        ASSERT_EQ(DequantizePosY(record), back.y);
    }
}

TEST(QuantizationTest, OutsideTheBoxIsClampedAndLoggedOnce)
{
    ConsoleCapture log;
    quantization::SetWorldBox(Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(100.0f, 100.0f, 100.0f, 1.0f));
    // Each warning appears once until it is reset, and that state is not tied to a record or a
    // box. Without the reset, an earlier position outside the box could have used the warning up.
    quantization::ResetOutOfBoxWarnings();
    PositionRecord record;
    // Just past either edge: a wrap would give the opposite end.
    QuantizePosXYZ(Vector(100.5f, -0.5f, 1e9f, 1.0f), record);
    EXPECT_EQ(record.x, 65535);
    EXPECT_EQ(record.y, 0);
    EXPECT_EQ(record.z, 65535);
    QuantizePosXYZ(Vector(-5.0f, 50.0f, 50.0f, 1.0f), record);
    EXPECT_EQ(record.x, 0);
    // NaN compares false with everything, so plain range checks can let it through. It has to end
    // up at a defined value, here 0.
    QuantizePosXZ(Vector(std::nanf(""), 0.0f, 200.0f, 1.0f), record);
    EXPECT_EQ(record.x, 0);
    EXPECT_EQ(record.z, 65535);
    QuantizePosY(300.0f, record);
    EXPECT_EQ(record.y, 65535);
    // Two XYZ calls were out of bounds but one line was logged. The XZ and Y forms keep warnings
    // of their own, so each of them still reports once.
    EXPECT_EQ(log.Count("Vector posXYZ out of bounds"), 1) << log.Matching("out of bounds");
    EXPECT_EQ(log.Count("Vector posXZ out of bounds"), 1);
    EXPECT_EQ(log.Count("Vector posY out of bounds"), 1);

    ScaleRecord scale;
    QuantizeScale(Vector(250.0f, -1.0f, 100.0f, 1.0f), scale);
    QuantizeScale(Vector(300.0f, 1.0f, 1.0f, 1.0f), scale);
    EXPECT_EQ(log.Count("Scale vec out of bounds"), 1);
    // The call before this one overwrote the record, so the first vector is quantised again for
    // the checks below.
    QuantizeScale(Vector(250.0f, -1.0f, 100.0f, 1.0f), scale);
    EXPECT_EQ(scale.x, 65535);
    EXPECT_EQ(scale.y, 0);
    // Scales run from 0 to 200, so 100 becomes 32767.5 and rounds up to 32768. Decoding gives
    // slightly more than 100, within the one-step tolerance.
    EXPECT_EQ(scale.z, 32768);
    EXPECT_NEAR(DequantizeScale(scale).z, 100.0f, 200.0f / 65535.0f);
}

TEST(QuantizationTest, AnimationStates)
{
    struct Case {
        uint8_t index;
        bool flag;
        uint8_t byte0;
        uint8_t decodedIndex;
    };
    // The first byte holds the low 7 bits of the index with the flag on top: 200 is 0xC8, loses
    // its top bit and comes back as 72, while 3 with the flag gives 0x83. The full byte 0xFF is an
    // exception and decodes to index 255, not 127.
    const Case cases[] = {{200, false, 0x48, 72}, {255, true, 0xFF, 255}, {3, true, 0x83, 3}, {0, false, 0x00, 0}};
    for (const Case& c : cases) {
        AnimStateRecord record;
        PackAnimState(AnimState{c.index, c.flag, 0.5f}, 1.0f, record);
        EXPECT_EQ(record.bytes[0], c.byte0);
        // The state's fraction and the weight are each scaled by 255 and rounded: 0.5 gives 127.5,
        // stored as 128, and a weight of 1 gives 255.
        EXPECT_EQ(record.bytes[1], 128);
        EXPECT_EQ(record.bytes[2], 255);
        AnimState state;
        float weight = 0.0f;
        UnpackAnimState(record, state, weight);
        EXPECT_EQ(state.index, c.decodedIndex);
        EXPECT_EQ(state.flag, c.flag);
        EXPECT_FLOAT_EQ(weight, 1.0f);
    }
    AnimStateRecord shortForm;
    PackAnimStateShort(AnimState{5, false, 0.0f}, shortForm);
    // The short form takes no weight and sets the third byte to 0.
    EXPECT_EQ(shortForm.bytes[2], 0);
}

TEST(TemplateGuidTableTest, IndicesAndTheFullTable)
{
    ConsoleCapture log;
    TemplateGuidTable table;
    // Slot 0 counts as taken from the start, so an empty table reports 1 and the first template
    // gets index 1.
    EXPECT_EQ(table.GetCount(), 1u);
    GUID guid;
    for (uint32_t i = 1; i <= 255; ++i) {
        guid.bytes[0] = uint8_t(i);
        guid.bytes[1] = 1;
        ASSERT_EQ(table.FindOrAdd(guid), i);
    }
    guid.bytes[0] = 7;
    // Finding a known template must still work when the table is full.
    EXPECT_EQ(table.FindOrAdd(guid), 7);
    // The 256th template (the 257th slot counting the unused slot 0) is refused.
    guid.bytes[1] = 2;
    EXPECT_EQ(table.FindOrAdd(guid), TemplateGuidTable::kNone);
    // The second refusal must give the same result without logging again.
    EXPECT_EQ(table.FindOrAdd(guid), TemplateGuidTable::kNone);
    EXPECT_EQ(table.GetCount(), 256u);
    EXPECT_EQ(log.Count("TemplateGuidTable full"), 1);

    TemplateGuidTable client;
    // The receiving side stores a template under the index it was sent with, so slot 40 can be
    // filled while those before it are empty. Index 0 is refused because that slot stays unused.
    EXPECT_TRUE(client.Store(40, guid));
    EXPECT_EQ(client.Get(40), guid);
    EXPECT_FALSE(client.Store(0, guid));
}

TEST(TimeSyncTest, ConvergesUnderJitter)
{
    // The peer's clock runs 3.2 s ahead; each leg takes 20 ms plus up to 15 ms
    // of seeded jitter. The median estimates land within half the jitter.
    const int64_t peerAhead = 3200000;
    std::mt19937 random(11);
    std::uniform_int_distribution<int64_t> jitter(0, 15000);
    TimeSync local(5);
    TimeSync peer(6);
    uint64_t now = 1000000;
    local.Start(now);
    int requests = 0;
    // The time limit of 60 simulated seconds ends the loop if the sync never finishes; the check
    // after it then fails instead of the test hanging.
    while (local.IsActive() && now < 60000000) {
        TimeSyncPacket request;
        if (local.Tick(now, request)) {
            ++requests;
            const uint64_t arrive = now + 20000 + jitter(random);
            TimeSyncPacket answer;
            // OnTimePacket returns true when it has filled in an answer to send. A request yields
            // one; an answer, passed to the local side below, does not, so the exchange stops
            // there.
            ASSERT_TRUE(peer.OnTimePacket(arrive + peerAhead, request, answer));
            const uint64_t back = arrive + 20000 + jitter(random);
            TimeSyncPacket none;
            EXPECT_FALSE(local.OnTimePacket(back, answer, none));
        }
        now += 16667;
    }
    EXPECT_FALSE(local.IsActive());
    EXPECT_EQ(local.GetSampleCount(), TimeSync::kMaxSamples);
    // No packet is lost here, so each request yields one sample and none has to be repeated.
    EXPECT_EQ(requests, TimeSync::kMaxSamples);
    // The offset is added to a peer time to get local time, hence the minus sign. One sample is
    // wrong by half the difference between its two legs, at most 15000 / 2 = 7500 microseconds.
    EXPECT_NEAR(double(local.GetOffsetUs()), double(-peerAhead), 7500.0);
    // Two legs of 20 ms plus an average jitter of 7.5 ms each make 55 ms; the extremes are 40 and
    // 70 ms.
    EXPECT_NEAR(double(local.GetRoundTripUs()), 55000.0, 15000.0);

    using Verdict = TimeSync::ServerTime;
    uint64_t localTime = 0;
    EXPECT_EQ(local.AcceptServerTime(10000000, now, localTime), Verdict::ACCEPTED);
    EXPECT_EQ(int64_t(localTime), 10000000 + local.GetOffsetUs());
    EXPECT_EQ(local.AcceptServerTime(9990000, now, localTime), Verdict::LATE);
    // A stamp equal to the newest one is still accepted; just older ones are late. The late stamp
    // before it must not have moved the clock back.
    EXPECT_EQ(local.AcceptServerTime(10000000, now, localTime), Verdict::ACCEPTED);
}

// The peer's update times against its clock as seen here: a stamp far
// ahead is refused and leaves the clock as it was; a hostile first stamp
// gives way to the times that follow.
TEST(TimeSyncTest, TimesFarOutsideThePeersClockNeverLockItOut)
{
    using Verdict = TimeSync::ServerTime;
    // The largest time a 32-bit stamp in steps of 10000 microseconds can express, about 497 days.
    constexpr uint64_t kFarFuture = uint64_t(0xFFFFFFFFu) * 10000;
    struct Step {
        uint64_t serverTime;
        uint64_t now;
        Verdict verdict;
    };
    // Stamps are judged by how far the peer's time runs ahead of the time passed here. A first
    // stamp has nothing to be compared with and is accepted, but a lower one may still replace it.
    // Once a second stamp agrees with the clock, a lower time is late, as 1000 is in the last
    // case.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a leap mid-session is refused, the clock goes on",
         {{1000000, 50000000, Verdict::ACCEPTED},
          {1100000, 50100000, Verdict::ACCEPTED},
          {kFarFuture, 50200000, Verdict::FAR_OFF},
          {1300000, 50300000, Verdict::ACCEPTED},
          {1250000, 50400000, Verdict::LATE}}},
        {"a hostile first stamp gives way",
         {{kFarFuture, 50000000, Verdict::ACCEPTED},
          {1000000, 50100000, Verdict::ACCEPTED},
          {1100000, 50200000, Verdict::ACCEPTED},
          {kFarFuture, 50300000, Verdict::FAR_OFF},
          {1300000, 50400000, Verdict::ACCEPTED}}},
        {"time passing here allows as much more there",
         {{1000000, 50000000, Verdict::ACCEPTED},
          {1000000 + 60000000, 50000000 + 60000000, Verdict::ACCEPTED},
          {1000000 + 60000000 + TimeSync::kMaxLeadUs + 1000000, 50000000 + 60000000, Verdict::FAR_OFF}}},
        {"a confirmed clock is not dragged back",
         {{40000000, 50000000, Verdict::ACCEPTED},
          {40100000, 50100000, Verdict::ACCEPTED},
          {1000, 50200000, Verdict::LATE},
          {40300000, 50300000, Verdict::ACCEPTED}}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh clock, because every verdict depends on the steps before it.
        TimeSync sync;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            uint64_t localTime = 0;
            EXPECT_EQ(sync.AcceptServerTime(c.steps[i].serverTime, c.steps[i].now, localTime), c.steps[i].verdict)
                << c.what << ", step " << i;
        }
    }
}

TEST(TimeSyncTest, PendingLimitAndRepeatedAnswers)
{
    TimeSync sync(9);
    uint64_t now = 0;
    sync.Start(now);
    TimeSyncPacket request;
    // No answers: the first request goes at once, then one per interval, five at most.
    std::vector<TimeSyncPacket> sent;
    for (; now < 4500000; now += 10000)
        if (sync.Tick(now, request))
            sent.push_back(request);
    EXPECT_EQ(sent.size(), size_t(TimeSync::kMaxPending));
    EXPECT_EQ(sync.GetPendingCount(), TimeSync::kMaxPending);

    // This answers the second request while the first is still open, so answers need not begin
    // with the oldest request.
    TimeSyncPacket answer{now, sent[1].sequence, false};
    TimeSyncPacket none;
    sync.OnTimePacket(now, answer, none);
    EXPECT_EQ(sync.GetSampleCount(), 1);
    sync.OnTimePacket(now, answer, none);  // the same sequence again: ignored
    EXPECT_EQ(sync.GetSampleCount(), 1);
    // The first request was never answered, yet its answer no longer counts once a later one has
    // been taken.
    sync.OnTimePacket(now, TimeSyncPacket{now, sent[0].sequence, false}, none);  // older: ignored
    EXPECT_EQ(sync.GetSampleCount(), 1);

    TimeSyncPacket decoded;
    uint8_t wire[TimeSyncPacket::kBytes];
    sent[2].Encode(wire);
    EXPECT_TRUE(decoded.Decode(wire, TimeSyncPacket::kBytes));
    EXPECT_EQ(decoded.sequence, sent[2].sequence);
    EXPECT_TRUE(decoded.request);
    // A packet one byte short is refused.
    EXPECT_FALSE(decoded.Decode(wire, TimeSyncPacket::kBytes - 1));
}

}  // namespace
