#include "core/threads/CommandThread.h"

#include "core/base/GameConsole.h"
#include "core/threads/ProgramEnding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A thread that records the payload words of message 7 and can be told to
// stop dispatching after a message 8.
class RecordingThread : public CommandThread {
public:
    RecordingThread(uint32_t queueBytes, bool multiProducer, int wait)
        : CommandThread("RecordingThread", queueBytes, multiProducer, wait)
    {
    }

    std::vector<uint32_t> received;
    std::vector<uint64_t> passesAtMessage;
    int starts = 0;
    int stops = 0;
    uint32_t callArgument = 0;
    uint32_t callExtra = 0;

    Semaphore gate{0};
    void WaitAtGate(uint32_t, CommandQueue&) { gate.Wait(); }

    // Calls counted per producer, read by the producers themselves.
    std::atomic<uint32_t> counted[4] = {};
    void Count(uint32_t producer, CommandQueue&) { counted[producer].fetch_add(1, std::memory_order_relaxed); }

    void RecordCall(uint32_t argument, CommandQueue& reader)
    {
        callArgument = argument;
        reader.ReadValue(callExtra);
    }

protected:
    void OnStart() override { ++starts; }
    void OnStop() override { ++stops; }
    bool HandleMessage(uint32_t id, CommandQueue& reader) override
    {
        uint32_t word = 0;
        reader.ReadValue(word);
        received.push_back(word);
        passesAtMessage.push_back(GetPassCount());
        return id != 8;
    }
};

}  // namespace

TEST(CommandThreadTest, StopOnANeverStartedThreadReturnsAtOnce)
{
    RecordingThread thread(4096, false, -1);
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CommandThreadTest, SyncReturnsAfterEveryEarlierMessage)
{
    RecordingThread thread(4096, false, -1);
    ASSERT_TRUE(thread.Start());
    for (uint32_t i = 0; i < 50; ++i)
        thread.PostMessageWith(7, i);
    thread.Sync();
    ASSERT_EQ(thread.received.size(), 50u);
    EXPECT_EQ(thread.received.back(), 49u);
    EXPECT_EQ(thread.starts, 1);
    thread.Stop();
    EXPECT_EQ(thread.stops, 1);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CommandThreadTest, HandlerReturningFalseLeavesTheRestForTheNextPass)
{
    RecordingThread thread(4096, false, -1);
    ASSERT_TRUE(thread.Start());
    // Hold the thread inside a call until both messages are queued, so they
    // are in the queue together when it dispatches.
    thread.PostCall(&RecordingThread::WaitAtGate, 0);
    thread.PostMessageWith(8, uint32_t(100));
    thread.PostMessageWith(7, uint32_t(200));
    thread.gate.Signal();
    thread.Sync();
    ASSERT_EQ(thread.received.size(), 2u);
    EXPECT_LT(thread.passesAtMessage[0], thread.passesAtMessage[1]);
    thread.Stop();
}

TEST(CommandThreadTest, CallMessageRunsTheMemberOperationWithItsPayload)
{
    RecordingThread thread(4096, false, -1);
    ASSERT_TRUE(thread.Start());
    const uint32_t extra = 0xBEEF;
    ASSERT_TRUE(thread.PostCall(&RecordingThread::RecordCall, 77, &extra, sizeof(extra)));
    thread.Sync();
    EXPECT_EQ(thread.callArgument, 77u);
    EXPECT_EQ(thread.callExtra, 0xBEEFu);
    thread.Stop();
}

TEST(CommandThreadTest, SetBlockingSwitchesTheWaitMode)
{
    RecordingThread thread(4096, true, 30);
    ASSERT_TRUE(thread.Start());
    thread.SetBlocking(true);
    thread.Sync();
    EXPECT_EQ(thread.GetCurrentWait(), -1);
    thread.SetBlocking(false);
    thread.Sync();
    EXPECT_EQ(thread.GetCurrentWait(), 30);
    thread.Stop();
}

TEST(CommandThreadTest, PostingToAFullQueueWithoutAConsumerGivesUp)
{
    RecordingThread thread(1024, false, -1);  // never started
    int posted = 0;
    while (thread.PostMessageWith(7, uint32_t(posted)) && posted < 1000)
        ++posted;
    EXPECT_GT(posted, 0);
    EXPECT_LT(posted, 1000);
}

// Once the program ends, a producer whose consumer never frees space (here
// it waits at a gate nobody opens) and a sync it never answers give up with
// a line instead of holding the end up. The ending is never undone, so the
// case runs in a child process of its own.
TEST(CommandThreadDeathTest, WaitsGiveUpOnceTheProgramEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        gConsole.Start();
        RecordingThread thread(1024, false, -1);
        if (!thread.Start())
            std::_Exit(3);
        thread.PostCall(&RecordingThread::WaitAtGate, 0);
        RequestProgramEnding();
        uint32_t posted = 0;
        while (thread.PostMessageWith(7, posted))
            ++posted;
        // Dropped once the queue was full; then the sync returns unanswered.
        thread.Sync();
        std::_Exit(posted > 0 && posted < 1024 ? 0 : 4);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "queue of RecordingThread still full while the program ends.*RecordingThread did not answer a sync");
}

// A producer that finds the queue full sleeps until the consumer releases a
// record, not for its whole retry step: with a step of half a minute here,
// the producer must go on as soon as the held-up consumer is let through,
// and the consumer's next message is posted only after it did.
TEST(CommandThreadTest, AProducerWaitingForSpaceGoesOnWhenTheConsumerFreesIt)
{
    class SlowRetryThread : public RecordingThread {
    public:
        SlowRetryThread() : RecordingThread(1024, true, -1) { SetSpaceRetrySeconds(30.0f); }
        // After a failure: lets the rest of the run finish quickly.
        void UseTheUsualRetryStep() { SetSpaceRetrySeconds(0.020f); }
    };
    struct Message {
        uint32_t word;
        uint8_t padding[60];
    };
    constexpr uint32_t kMessages = 64;  // 64 records of 72 bytes: several times the 1024-byte queue
    constexpr uint32_t kMarker = 0xFFFF;

    SlowRetryThread thread;
    ASSERT_TRUE(thread.Start());
    thread.PostCall(&RecordingThread::WaitAtGate, 0);  // the consumer holds this record until the gate opens
    std::atomic<uint32_t> posted{0};
    Semaphore progress(0);
    std::thread producer([&] {
        for (uint32_t i = 0; i < kMessages; ++i) {
            ASSERT_TRUE(thread.PostMessageWith(7, Message{i, {}}));
            posted.store(i + 1);
            progress.Signal();
        }
    });
    while (thread.GetSpaceWaits() == 0)
        std::this_thread::yield();
    const uint32_t waitingAt = posted.load();  // the message the producer is waiting to post
    ASSERT_LT(waitingAt, kMessages);

    thread.gate.Signal();
    bool wentOn = true;
    while (wentOn && posted.load() <= waitingAt)
        wentOn = progress.TimedWait(10.0f);
    EXPECT_TRUE(wentOn) << "the producer was not woken when the consumer freed space";
    if (!wentOn)
        thread.UseTheUsualRetryStep();
    thread.PostMessageWith(7, kMarker);
    producer.join();
    thread.Sync();

    ASSERT_EQ(thread.received.size(), size_t(kMessages) + 1);
    const auto at = [&](uint32_t word) {
        return std::find(thread.received.begin(), thread.received.end(), word) - thread.received.begin();
    };
    EXPECT_LT(at(waitingAt), at(kMarker));
    for (uint32_t i = 1; i < kMessages; ++i)
        EXPECT_LT(at(i - 1), at(i));
    thread.Stop();
}

// Two producers (with the producer mutex) and one consumer through a small
// queue, so the queue wraps hundreds of times and the producers wait for
// space: nothing is lost and each producer's messages arrive in order.
TEST(CommandThreadTest, StressKeepsEveryMessageInOrder)
{
    RecordingThread thread(16384, true, -1);
    ASSERT_TRUE(thread.Start());
    constexpr uint32_t kPerProducer = 20000;
    auto produce = [&](uint32_t tag) {
        for (uint32_t i = 0; i < kPerProducer; ++i)
            ASSERT_TRUE(thread.PostMessageWith(7, uint32_t(tag << 24 | i)));
    };
    std::thread first(produce, 1u);
    std::thread second(produce, 2u);
    first.join();
    second.join();
    thread.Sync();
    ASSERT_EQ(thread.received.size(), size_t(2 * kPerProducer));
    uint32_t next[3] = {0, 0, 0};
    for (uint32_t word : thread.received) {
        const uint32_t tag = word >> 24;
        ASSERT_TRUE(tag == 1 || tag == 2);
        ASSERT_EQ(word & 0xFFFFFF, next[tag]) << "producer " << tag;
        ++next[tag];
    }
    thread.Stop();
}

// Producers that sync at once each wait for their own message: a sync that
// returned on another producer's answer would find its own call not yet run.
TEST(CommandThreadTest, ProducersSyncingAtOnceEachWaitForTheirOwnMessages)
{
    RecordingThread thread(16384, true, -1);
    ASSERT_TRUE(thread.Start());
    constexpr uint32_t kRounds = 3000;
    std::atomic<uint32_t> early{0};
    auto produce = [&](uint32_t producer) {
        for (uint32_t round = 1; round <= kRounds; ++round) {
            ASSERT_TRUE(thread.PostCall(&RecordingThread::Count, producer));
            thread.Sync();
            if (thread.counted[producer].load(std::memory_order_relaxed) != round)
                early.fetch_add(1);
        }
    };
    std::vector<std::thread> producers;
    for (uint32_t producer = 0; producer < 4; ++producer)
        producers.emplace_back(produce, producer);
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(early.load(), 0u);
    for (uint32_t producer = 0; producer < 4; ++producer)
        EXPECT_EQ(thread.counted[producer].load(), kRounds);
    thread.Stop();
}
