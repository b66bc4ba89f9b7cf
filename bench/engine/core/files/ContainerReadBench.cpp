// Reading a ~100 MB pack: the same files through a container mount (index
// lookup, three 32 KB reads on the file-reader thread copied out of their
// buffers, the rest read by the caller) against plain open/read(2)/close of
// the cooked files.
// The data is generated in a temporary folder at start and removed at exit.
// Each read is measured twice: on the machine as it is (busy:0), and with
// every processor kept busy by a spinning thread of this program (busy:1),
// which is what a loaded machine does to the two hand-overs of a read.

#include "ContainerBuilder.h"

#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFileCount = 100;
constexpr size_t kFileBytes = 1000 * 1000 + 12345;  // not a multiple of the 32 KB blocks

struct Pack {
    std::string root;
    std::vector<std::string> names;
    std::vector<uint8_t> buffer;
    bool ready = false;

    Pack()
    {
        char pattern[] = "/tmp/tessary-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            return;
        root = made;
        std::vector<char> bytes(kFileBytes);
        uint32_t state = 7;
        for (int i = 0; i < kFileCount; ++i) {
            for (char& b : bytes) {
                state = state * 1664525u + 1013904223u;
                b = char(state >> 24);
            }
            const std::string name = "Level" + std::to_string(i / 10) + "/Chunk" + std::to_string(i) + ".bin";
            std::filesystem::create_directories(std::filesystem::path(root + "/cooked/" + name).parent_path());
            std::ofstream(root + "/cooked/" + name, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
            names.push_back(name);
        }
        ContainerBuilder builder({});
        std::string error;
        if (!builder.AddFolder(root + "/cooked") || !builder.Build(root + "/common.dat", error)) {
            std::fprintf(stderr, "bench: packing failed: %s\n", error.c_str());
            return;
        }
        buffer.resize(kFileBytes);
        gPhysicalFileReader.Start();
        ready = FileSystem::MountContainer("common", (root + "/common.dat").c_str(), 1, kContainerHashMultiplier, 1);
    }

    ~Pack()
    {
        FileSystem::UnmountAll();
        gPhysicalFileReader.Stop();
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
};

Pack& GetPack()
{
    static Pack pack;
    return pack;
}

// One spinning thread per processor while it lives (none for busy 0).
class BusyProcessors {
public:
    explicit BusyProcessors(bool busy)
    {
        const unsigned count = busy ? std::max(1u, std::thread::hardware_concurrency()) : 0u;
        for (unsigned i = 0; i < count; ++i)
            spinners_.emplace_back([this] {
                uint64_t turns = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++turns);
            });
    }
    ~BusyProcessors()
    {
        stop_.store(true);
        for (std::thread& spinner : spinners_)
            spinner.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

void BM_ContainerMountRead(benchmark::State& state)
{
    Pack& pack = GetPack();
    if (!pack.ready) {
        state.SkipWithError("no pack");
        return;
    }
    const BusyProcessors busy(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& name : pack.names) {
            FileReader reader(("common/" + name).c_str(), nullptr, nullptr);
            if (!reader.Read(pack.buffer.data(), reader.GetSize()))
                state.SkipWithError("container read failed");
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileBytes));
}
BENCHMARK(BM_ContainerMountRead)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state)
{
    Pack& pack = GetPack();
    if (!pack.ready) {
        state.SkipWithError("no pack");
        return;
    }
    const BusyProcessors busy(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& name : pack.names) {
            const int descriptor = open((pack.root + "/cooked/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            size_t done = 0;
            while (descriptor >= 0 && done < kFileBytes) {
                const ssize_t got = read(descriptor, pack.buffer.data() + done, kFileBytes - done);
                if (got <= 0)
                    break;
                done += size_t(got);
            }
            if (descriptor >= 0)
                close(descriptor);
            if (done != kFileBytes)
                state.SkipWithError("plain read failed");
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * int64_t(kFileBytes));
}
BENCHMARK(BM_PlainRead)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
