// Throughput of 16-byte messages between two threads: the engine's command
// queue (with its consumer thread dispatching) against a lock-free
// single-producer single-consumer ring from Boost, moving the same payloads.

#include "core/threads/CommandThread.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

struct Payload {
    uint32_t words[4];
};

constexpr int kMessages = 1 << 20;

class CountingThread : public CommandThread {
public:
    CountingThread() : CommandThread("BenchConsumer", 262144, false, -1) {}
    std::atomic<uint64_t> sum{0};

protected:
    bool HandleMessage(uint32_t, CommandQueue& reader) override
    {
        Payload payload;
        reader.ReadValue(payload);
        sum.fetch_add(payload.words[0], std::memory_order_relaxed);
        return true;
    }
};

void BM_CommandQueue16Bytes(benchmark::State& state)
{
    CountingThread consumer;
    consumer.Start();
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            Payload payload{{uint32_t(i), 1, 2, 3}};
            consumer.PostMessageWith(6, payload);
        }
        consumer.Sync();
    }
    consumer.Stop();
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessages * int64_t(sizeof(Payload)));
}
BENCHMARK(BM_CommandQueue16Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoostSpscQueue16Bytes(benchmark::State& state)
{
    // Same ring size in bytes as the command queue above.
    boost::lockfree::spsc_queue<Payload, boost::lockfree::capacity<262144 / sizeof(Payload)>> queue;
    for (auto _ : state) {
        std::atomic<uint64_t> sum{0};
        std::thread consumer([&] {
            Payload payload;
            int received = 0;
            while (received < kMessages) {
                if (queue.pop(payload)) {
                    sum.fetch_add(payload.words[0], std::memory_order_relaxed);
                    ++received;
                }
            }
        });
        for (int i = 0; i < kMessages; ++i) {
            Payload payload{{uint32_t(i), 1, 2, 3}};
            while (!queue.push(payload)) {
            }
        }
        consumer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessages * int64_t(sizeof(Payload)));
}
BENCHMARK(BM_BoostSpscQueue16Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
