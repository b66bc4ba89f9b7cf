#include "core/threads/CommandQueue.h"

#include "core/base/Memory.h"

namespace {

uint32_t RoundUp4(uint32_t value) { return (value + 3u) & ~3u; }

void StoreU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

uint32_t LoadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

CommandQueue::CommandQueue(uint32_t size, uint32_t wrapId)
    : size_(size & ~3u), wrapId_(wrapId)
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
    uint32_t w = producer_.writeOffset.load(std::memory_order_relaxed);
    const uint32_t r = consumer_.readOffset.load(std::memory_order_acquire);
    const int64_t n = payloadSize;

    int64_t used = int64_t(w) - int64_t(r);
    if (used < 0)
        used += size_;
    if (used >= int64_t(size_) - int64_t(kSpareBytes) - n)
        return false;

    const int64_t tail = int64_t(size_) - int64_t(w);
    if (tail < n + int64_t(kHeaderBytes)) {
        if (tail >= int64_t(kHeaderBytes)) {
            StoreU32(buffer_ + w, wrapId_);
            StoreU32(buffer_ + w + 4, uint32_t(tail) - kHeaderBytes);
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        producer_.writeOffset.store(0, std::memory_order_release);
        w = 0;
        if (n + int64_t(kSpareBytes) + int64_t(kHeaderBytes) >= int64_t(r))
            return false;
    }

    producer_.record = buffer_ + w;
    StoreU32(producer_.record, id);
    producer_.cursor = producer_.record + kHeaderBytes;
    producer_.written = 0;
    reservedLeft_ = payloadSize;
    return true;
}

bool CommandQueue::Write(const void* bytes, uint32_t n)
{
    if (n > reservedLeft_)
        return false;
    if (n)
        std::memcpy(producer_.cursor, bytes, n);
    producer_.cursor += n;
    producer_.written += n;
    reservedLeft_ -= n;
    return true;
}

void* CommandQueue::SkipWrite(uint32_t n)
{
    if (n > reservedLeft_)
        return nullptr;
    void* start = producer_.cursor;
    producer_.cursor += n;
    producer_.written += n;
    reservedLeft_ -= n;
    return start;
}

int CommandQueue::AlignWrite16()
{
    const uint32_t padding = uint32_t(-reinterpret_cast<uintptr_t>(producer_.cursor) & 15u);
    if (padding > reservedLeft_)
        return -1;
    SkipWrite(padding);
    return int(padding);
}

void CommandQueue::EndWrite()
{
    const uint32_t w = uint32_t(producer_.record - buffer_);
    StoreU32(producer_.record + 4, producer_.written);
    const uint32_t next = Advance(w, producer_.written);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    producer_.writeOffset.store(next, std::memory_order_release);
    producer_.record = nullptr;
    producer_.cursor = nullptr;
    reservedLeft_ = 0;
}

bool CommandQueue::BeginRead()
{
    const uint32_t w = producer_.writeOffset.load(std::memory_order_acquire);
    const uint32_t r = consumer_.readOffset.load(std::memory_order_relaxed);
    if (w == r)
        return false;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    consumer_.record = buffer_ + r;
    consumer_.cursor = consumer_.record + kHeaderBytes;
    unread_ = LoadU32(consumer_.record + 4);
    return true;
}

uint32_t CommandQueue::CurrentId() const { return LoadU32(consumer_.record); }
uint32_t CommandQueue::CurrentLength() const { return LoadU32(consumer_.record + 4); }

bool CommandQueue::Read(void* destination, uint32_t n)
{
    if (n > unread_)
        return false;
    if (n)
        std::memcpy(destination, consumer_.cursor, n);
    consumer_.cursor += n;
    unread_ -= n;
    return true;
}

const void* CommandQueue::SkipRead(uint32_t n)
{
    if (n > unread_)
        return nullptr;
    const void* start = consumer_.cursor;
    consumer_.cursor += n;
    unread_ -= n;
    return start;
}

int CommandQueue::AlignRead16()
{
    const uint32_t padding = uint32_t(-reinterpret_cast<uintptr_t>(consumer_.cursor) & 15u);
    if (padding > unread_)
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
    std::atomic_thread_fence(std::memory_order_seq_cst);
    consumer_.readOffset.store(uint32_t(next), std::memory_order_release);
    consumer_.record = nullptr;
    consumer_.cursor = nullptr;
    unread_ = 0;
}
