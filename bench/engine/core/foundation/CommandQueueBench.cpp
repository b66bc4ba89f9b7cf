// Throughput of messages between two threads: the engine's command queue
// (with its consumer thread dispatching) against a lock-free single-producer
// single-consumer ring from Boost, moving the same payloads through the same
// number of ring bytes. Message sizes: 16 bytes (a typical call), 256 bytes,
// 1 KB and 4 KB (the renderer's task batches), so the full-ring waits count
// too. Run them interleaved with the peer
// (--benchmark_enable_random_interleaving=true with repetitions): on a shared
// machine a run of one side only meets other loads than the other's.

#include "core/threads/CommandThread.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

constexpr uint32_t kRingBytes = 262144;

template <size_t Bytes>
struct Payload {
    uint32_t words[Bytes / 4];
};

// About 16 MB per iteration for small messages, 64 MB for the larger ones.
template <size_t Bytes>
constexpr int MessageCount()
{
    return Bytes <= 16 ? 1 << 20 : int((64u << 20) / Bytes);
}

template <size_t Bytes>
class CountingThread : public CommandThread {
public:
    CountingThread() : CommandThread("BenchConsumer", kRingBytes, false, -1) {}
    std::atomic<uint64_t> sum{0};

protected:
    bool HandleMessage(uint32_t, CommandQueue& reader) override
    {
        Payload<Bytes> payload;
        reader.ReadValue(payload);
        sum.fetch_add(payload.words[0], std::memory_order_relaxed);
        return true;
    }
};

template <size_t Bytes>
void BM_CommandQueue(benchmark::State& state)
{
    constexpr int kMessages = MessageCount<Bytes>();
    CountingThread<Bytes> consumer;
    consumer.Start();
    Payload<Bytes> payload{};
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            payload.words[0] = uint32_t(i);
            consumer.PostMessageWith(6, payload);
        }
        consumer.Sync();
    }
    consumer.Stop();
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessages * int64_t(Bytes));
    state.counters["space_waits"] = double(consumer.GetSpaceWaits());
}

template <size_t Bytes>
void BM_BoostSpscQueue(benchmark::State& state)
{
    constexpr int kMessages = MessageCount<Bytes>();
    // The same ring bytes as the command queue above.
    using Queue = boost::lockfree::spsc_queue<Payload<Bytes>, boost::lockfree::capacity<kRingBytes / Bytes>>;
    auto queue = std::make_unique<Queue>();
    Payload<Bytes> payload{};
    for (auto _ : state) {
        std::atomic<uint64_t> sum{0};
        std::thread consumer([&] {
            Payload<Bytes> received;
            int count = 0;
            while (count < kMessages) {
                if (queue->pop(received)) {
                    sum.fetch_add(received.words[0], std::memory_order_relaxed);
                    ++count;
                }
            }
        });
        for (int i = 0; i < kMessages; ++i) {
            payload.words[0] = uint32_t(i);
            while (!queue->push(payload)) {}
        }
        consumer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessages * int64_t(Bytes));
}

BENCHMARK(BM_CommandQueue<16>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoostSpscQueue<16>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandQueue<256>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoostSpscQueue<256>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandQueue<1024>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoostSpscQueue<1024>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandQueue<4096>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoostSpscQueue<4096>)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
