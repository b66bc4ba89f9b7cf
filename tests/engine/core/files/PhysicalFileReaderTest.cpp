#include "core/files/PhysicalFileReader.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// A reader whose thread can be held at a gate, so requests pile up behind it.
class GatedReader : public PhysicalFileReader {
public:
    Semaphore gate{0};
    void WaitAtGate(uint32_t, CommandQueue&) { gate.Wait(); }
    void Hold() { PostCall(&GatedReader::WaitAtGate, 0); }
};

}  // namespace

TEST(PhysicalFileReaderTest, RequestsCompleteInTicketOrderIntoTheirOwnBuffers)
{
    ScratchFolder scratch;
    const std::string bytes = MakeBytes(101 * 64, 3);
    WriteHostFile(scratch / "data.dat", bytes);
    GatedReader reader;
    ASSERT_TRUE(reader.Start());
    reader.Hold();
    const uint32_t before = reader.GetCompletedReads();
    std::vector<std::string> buffers(101, std::string(64, '\0'));
    std::vector<int32_t> status(101, 0);
    std::vector<uint32_t> tickets;
    // Requests in reverse file order: each still lands in its own buffer.
    for (int i = 0; i < 101; ++i) {
        const uint32_t offset = uint32_t((100 - i) * 64);
        tickets.push_back(reader.RequestRead(PhysicalFileReader::kNoSlot, 0, (scratch / "data.dat").c_str(), offset,
                                             buffers[size_t(i)].data(), 64, &status[size_t(i)]));
    }
    // The last of 101 queued requests gets the ticket 101 above the counter.
    EXPECT_EQ(tickets.back(), before + 101);
    EXPECT_FALSE(reader.IsReadComplete(tickets.front()));
    reader.gate.Signal();
    reader.WaitForRead(tickets.back());
    for (int i = 0; i < 101; ++i) {
        EXPECT_TRUE(reader.IsReadComplete(tickets[size_t(i)]));
        EXPECT_EQ(status[size_t(i)], 64);
        EXPECT_EQ(buffers[size_t(i)], bytes.substr(size_t(100 - i) * 64, 64)) << i;
    }
    reader.Stop();
}

// Several threads wait at once, each for its own ticket, registering in
// any order (later tickets mostly first). The reads are queued in two groups
// behind two gates: when the first gate opens, the waiters of the first
// group return with their buffers filled while the second group's reads are
// still held, and those waiters return once the second gate opens. A waiter
// whose wake-up were lost would hang the test.
TEST(PhysicalFileReaderTest, WaitersForDifferentTicketsEachReturnWhenTheirReadIsDone)
{
    ScratchFolder scratch;
    constexpr int kReads = 8;
    const std::string bytes = MakeBytes(kReads * 64, 5);
    WriteHostFile(scratch / "data.dat", bytes);
    GatedReader reader;
    ASSERT_TRUE(reader.Start());
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> buffers(kReads, std::string(64, '\0'));
        std::vector<int32_t> status(kReads, 0);
        std::vector<uint32_t> tickets(kReads, 0);
        for (int i = 0; i < kReads; ++i) {
            if (i == 0 || i == kReads / 2)
                reader.Hold();
            tickets[size_t(i)] =
                reader.RequestRead(PhysicalFileReader::kNoSlot, 0, (scratch / "data.dat").c_str(), uint32_t(i * 64),
                                   buffers[size_t(i)].data(), 64, &status[size_t(i)]);
        }
        std::vector<std::string> seen(kReads);
        std::vector<std::thread> waiters(kReads);
        for (int k = 0; k < kReads; ++k) {
            const int i = kReads - 1 - k;
            waiters[size_t(i)] = std::thread([&, i] {
                reader.WaitForRead(tickets[size_t(i)]);
                seen[size_t(i)] = buffers[size_t(i)];
            });
        }
        reader.gate.Signal();
        for (int i = 0; i < kReads / 2; ++i)
            waiters[size_t(i)].join();
        for (int i = 0; i < kReads / 2; ++i) {
            EXPECT_EQ(status[size_t(i)], 64);
            EXPECT_EQ(seen[size_t(i)], bytes.substr(size_t(i) * 64, 64)) << "round " << round << ", read " << i;
        }
        EXPECT_FALSE(reader.IsReadComplete(tickets[kReads / 2])) << "held behind the second gate";
        reader.gate.Signal();
        for (int i = kReads / 2; i < kReads; ++i) {
            waiters[size_t(i)].join();
            EXPECT_EQ(seen[size_t(i)], bytes.substr(size_t(i) * 64, 64)) << "round " << round << ", read " << i;
        }
    }
    reader.Stop();
}

TEST(PhysicalFileReaderTest, ReadsWithoutAFileStillCompleteAndReportFailure)
{
    ScratchFolder scratch;
    WriteHostFile(scratch / "short.dat", "0123456789");
    PhysicalFileReader reader;
    ASSERT_TRUE(reader.Start());
    reader.OpenFile(2, 1, (scratch / "short.dat").c_str());
    reader.OpenFile(3, 0, (scratch / "missing.dat").c_str());
    char buffer[16] = "untouched";
    int32_t emptyPlace = 0;
    int32_t missingFile = 0;
    int32_t shortRead = 0;
    int32_t fullRead = 0;
    reader.RequestRead(4, 0, nullptr, 0, buffer, 4, &emptyPlace);
    reader.RequestRead(3, 0, nullptr, 0, buffer, 4, &missingFile);
    reader.RequestRead(2, 1, nullptr, 8, buffer, 4, &shortRead);
    const uint32_t last = reader.RequestRead(2, 1, nullptr, 0, buffer, 4, &fullRead);
    reader.WaitForRead(last);
    EXPECT_EQ(emptyPlace, PhysicalFileReader::kReadFailed);
    EXPECT_EQ(missingFile, PhysicalFileReader::kReadFailed);
    EXPECT_EQ(shortRead, 2);
    EXPECT_EQ(fullRead, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    reader.Stop();

    int32_t notRunning = 0;
    EXPECT_EQ(reader.RequestRead(2, 1, nullptr, 0, buffer, 4, &notRunning), 0u);
    EXPECT_EQ(notRunning, PhysicalFileReader::kReadFailed);
}

TEST(PhysicalFileReaderTest, ReopeningAPlaceWithAnotherFileReadsTheNewFile)
{
    ScratchFolder scratch;
    WriteHostFile(scratch / "old.dat", "old!");
    WriteHostFile(scratch / "new.dat", "new!");
    PhysicalFileReader reader;
    ASSERT_TRUE(reader.Start());
    reader.OpenFile(5, 0, (scratch / "old.dat").c_str());
    reader.OpenFile(5, 0, (scratch / "new.dat").c_str());
    char buffer[4];
    int32_t status = 0;
    reader.WaitForRead(reader.RequestRead(5, 0, nullptr, 0, buffer, 4, &status));
    EXPECT_EQ(std::string(buffer, 4), "new!");
    reader.Stop();
}
