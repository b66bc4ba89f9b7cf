#include "core/threads/CommandQueue.h"

#include "core/base/Memory.h"

namespace {

uint32_t RoundUp4(uint32_t value)
{
    return (value + 3u) & ~3u;
}

void StoreU32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, 4);
}

uint32_t LoadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

}  // namespace

CommandQueue::CommandQueue(uint32_t size, uint32_t wrapId) : size_(size & ~3u), wrapId_(wrapId)
{
    buffer_ = static_cast<uint8_t*>(MemoryAllocate(size_));
    std::memset(buffer_, 0, size_);
}

CommandQueue::~CommandQueue()
{
    MemoryFree(buffer_);
}

// Where the record after one at offset with the given payload starts: the
// buffer start when fewer than 8 bytes would be left at the end.
uint32_t CommandQueue::Advance(uint32_t offset, uint32_t payloadLength) const
{
    const uint64_t next = uint64_t(offset) + kHeaderBytes + RoundUp4(payloadLength);
    if (uint64_t(size_) < next + kHeaderBytes)
        return 0;
    return uint32_t(next);
}

bool CommandQueue::BeginWrite(uint32_t id, uint32_t payloadSize)
{
    uint32_t w = writeOffset_.load(std::memory_order_relaxed);
    uint32_t r = producer_.knownReadOffset;
    const int64_t n = payloadSize;
    const int64_t limit = int64_t(size_) - int64_t(kSpareBytes) - n;

    auto used = [&] {
        const int64_t value = int64_t(w) - int64_t(r);
        return value < 0 ? value + size_ : value;
    };
    // The consumer only ever frees space: the read offset seen last is a
    // safe estimate, and only when it shows too little room is it read anew.
    if (used() >= limit) {
        r = producer_.knownReadOffset = readOffset_.load(std::memory_order_seq_cst);
        if (used() >= limit)
            return false;
    }

    const int64_t tail = int64_t(size_) - int64_t(w);
    if (tail < n + int64_t(kHeaderBytes)) {
        if (tail >= int64_t(kHeaderBytes)) {
            StoreU32(buffer_ + w, wrapId_);
            StoreU32(buffer_ + w + 4, uint32_t(tail) - kHeaderBytes);
        }
        writeOffset_.store(0, std::memory_order_seq_cst);
        w = 0;
        if (n + int64_t(kSpareBytes) + int64_t(kHeaderBytes) >= int64_t(r)) {
            r = producer_.knownReadOffset = readOffset_.load(std::memory_order_seq_cst);
            if (n + int64_t(kSpareBytes) + int64_t(kHeaderBytes) >= int64_t(r))
                return false;
        }
    }

    producer_.record = buffer_ + w;
    StoreU32(producer_.record, id);
    producer_.cursor = producer_.record + kHeaderBytes;
    producer_.written = 0;
    producer_.reservedLeft = payloadSize;
    return true;
}

int CommandQueue::AlignWrite16()
{
    const uint32_t padding = uint32_t(-reinterpret_cast<uintptr_t>(producer_.cursor) & 15u);
    if (padding > producer_.reservedLeft)
        return -1;
    SkipWrite(padding);
    return int(padding);
}

void CommandQueue::EndWrite()
{
    const uint32_t w = uint32_t(producer_.record - buffer_);
    StoreU32(producer_.record + 4, producer_.written);
    const uint32_t next = Advance(w, producer_.written);
    writeOffset_.store(next, std::memory_order_seq_cst);
    producer_.record = nullptr;
    producer_.cursor = nullptr;
    producer_.reservedLeft = 0;
}

bool CommandQueue::BeginRead()
{
    const uint32_t r = readOffset_.load(std::memory_order_relaxed);
    // Records below the write offset seen last are published already; the
    // producer's line is read only when those have all been read.
    if (r == consumer_.knownWriteOffset) {
        consumer_.knownWriteOffset = writeOffset_.load(std::memory_order_acquire);
        if (r == consumer_.knownWriteOffset)
            return false;
    }
    consumer_.record = buffer_ + r;
    consumer_.cursor = consumer_.record + kHeaderBytes;
    consumer_.unread = LoadU32(consumer_.record + 4);
    return true;
}

uint32_t CommandQueue::CurrentId() const
{
    return LoadU32(consumer_.record);
}
uint32_t CommandQueue::CurrentLength() const
{
    return LoadU32(consumer_.record + 4);
}

int CommandQueue::AlignRead16()
{
    const uint32_t padding = uint32_t(-reinterpret_cast<uintptr_t>(consumer_.cursor) & 15u);
    if (padding > consumer_.unread)
        return -1;
    SkipRead(padding);
    return int(padding);
}

void CommandQueue::EndRead()
{
    const uint32_t r = uint32_t(consumer_.record - buffer_);
    const uint32_t length = LoadU32(consumer_.record + 4);
    // A wrap record's payload runs to the buffer end, so Advance lands on 0.
    uint64_t next = (uint64_t(r) + kHeaderBytes + RoundUp4(length)) % size_;
    if (uint64_t(size_) < next + kHeaderBytes)
        next = 0;
    readOffset_.store(uint32_t(next), std::memory_order_seq_cst);
    consumer_.record = nullptr;
    consumer_.cursor = nullptr;
    consumer_.unread = 0;
}
