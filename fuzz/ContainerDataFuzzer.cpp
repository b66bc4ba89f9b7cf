// Container entries read through ContainerInputStream: the file-reader
// thread fills 32 KB blocks of the data file, stored entries are copied out
// and gzip entries inflated, in pieces of several sizes and with skips.
//
// Input: u32 n, then n bytes of index (".idx"), then the data file (".dat").
// The data is written to a host file because the reader thread reads data
// files by path.
//
// Oracle: a stored entry that reads through delivers exactly its bytes of
// the data file.

#include "common/FuzzSupport.h"

#include "core/files/ContainerFile.h"
#include "core/files/ContainerInputStream.h"
#include "core/files/PhysicalFileReader.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// More than three 32 KB blocks, so the buffer ring turns over.
constexpr uint32_t kMaxBytesPerEntry = 160 * 1024;
constexpr int kMaxEntries = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    gPhysicalFileReader.Start();
    // The run ends with exit(): the reader thread must be stopped before the
    // reader object is destroyed, or it would still be running inside it.
    std::atexit([] { gPhysicalFileReader.Stop(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputCursor input(data, size);
    const uint32_t indexLength = input.TakeU32();
    size_t indexTaken = 0;
    const uint8_t* indexBytes = input.TakeBytes(indexLength, indexTaken);
    size_t dataLength = 0;
    const uint8_t* dataBytes = input.Rest(dataLength);

    ContainerIndex index;
    if (!index.Parse(indexBytes, indexTaken, "fuzz.idx"))
        return 0;
    const std::string dataFile = fuzzsupport::ScratchFolder() + "/fuzz.dat";
    FUZZ_CHECK(fuzzsupport::WriteHostFile(dataFile, dataBytes, dataLength));

    // The mount's own handle of the data file, which large reads use.
    const int descriptor = open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(descriptor >= 0);

    static const uint32_t kPieces[] = {1, 7, 4096, 32768, 65537};
    std::vector<uint8_t> buffer(65537);
    for (int i = 0; i < index.GetEntryCount() && i < kMaxEntries; ++i) {
        const ContainerIndexEntry& entry = index.GetEntry(i);
        const uint8_t compression = entry.compressed ? index.GetCompression() : 0;
        ContainerInputStream stream("/fuzz/entry", entry, compression, dataFile.c_str(), descriptor,
                                    PhysicalFileReader::kNoSlot, 0);
        if (!stream.IsValid())
            continue;
        const uint32_t limit = entry.size < kMaxBytesPerEntry ? entry.size : kMaxBytesPerEntry;
        uint32_t delivered = 0;
        bool whole = true;
        std::string bytes;
        for (int step = 0; delivered < limit; ++step) {
            uint32_t piece = kPieces[(step + i) % 5];
            if (piece > limit - delivered)
                piece = limit - delivered;
            // Every fourth piece is skipped rather than copied.
            const bool skip = step % 4 == 3;
            if (!stream.Read(skip ? nullptr : buffer.data(), piece)) {
                whole = false;
                break;
            }
            if (skip)
                bytes.append(piece, '\0');
            else
                bytes.append(reinterpret_cast<const char*>(buffer.data()), piece);
            delivered += piece;
        }
        if (!whole || compression != CONTAINERCOMPRESSION_NONE || delivered == 0)
            continue;
        FUZZ_CHECK(uint64_t(entry.offset) + delivered <= dataLength);
        for (uint32_t at = 0, step = 0; at < delivered; ++step) {
            uint32_t piece = kPieces[(step + uint32_t(i)) % 5];
            if (piece > delivered - at)
                piece = delivered - at;
            if (step % 4 != 3)
                FUZZ_CHECK(std::memcmp(bytes.data() + at, dataBytes + entry.offset + at, piece) == 0);
            at += piece;
        }
    }
    close(descriptor);
    return 0;
}
