#include "core/files/PhysicalFileReader.h"

#include "core/base/Time.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

PhysicalFileReader gPhysicalFileReader;

namespace {

// Thread-call payloads (after the member call and its operation code):
//   open: i32 slot, i32 pair, u32 path length, path bytes, zero
//   read: i32 slot, i32 pair, u32 path length, u32 offset, buffer address,
//         u32 count, status address, path bytes, zero
//   free: block address
constexpr uint32_t kCallHeaderBytes = uint32_t(sizeof(CommandThread::MemberCall)) + 4;

bool ValidPlace(int slot, int pair)
{
    return slot >= 0 && slot < PhysicalFileReader::kSlotCount && pair >= 0 && pair < PhysicalFileReader::kPairCount;
}

// Reads until count bytes arrived, the file ended or an error occurred.
int32_t ReadAt(int descriptor, void* buffer, uint32_t count, uint32_t offset)
{
    uint32_t done = 0;
    while (done < count) {
        const ssize_t got = pread(descriptor, static_cast<uint8_t*>(buffer) + done, count - done, off_t(offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += uint32_t(got);
    }
    return int32_t(done);
}

}  // namespace

PhysicalFileReader::PhysicalFileReader() : CommandThread("PhysicalFileReader", 65536, true, -1)
{
    // The thread sleeps as soon as its queue is empty: looking on for the
    // next request keeps a processor from the requester that is about to
    // post it (and from the kernel's copies), which on a busy machine costs
    // far more than the wake.
    SetIdleLookMicroseconds(0);
}

PhysicalFileReader::~PhysicalFileReader()
{
    CloseAll();
}

void PhysicalFileReader::CloseAll()
{
    for (auto& slot : places_) {
        for (Place& place : slot) {
            if (place.descriptor >= 0)
                close(place.descriptor);
            place.descriptor = -1;
            MemoryFree(place.path);
            place.path = nullptr;
        }
    }
}

void PhysicalFileReader::OnStop()
{
    CloseAll();
}

void PhysicalFileReader::OpenFile(int slot, int pair, const char* path)
{
    if (!ValidPlace(slot, pair) || !path)
        return;
    const uint32_t length = uint32_t(std::strlen(path));
    const MemberCall call = static_cast<MemberCall>(&PhysicalFileReader::Operation);
    if (!BeginMessage(MESSAGE_CALL, kCallHeaderBytes + 12 + length + 1))
        return;
    CommandQueue& queue = Queue();
    queue.Write(&call, sizeof(call));
    queue.WriteValue(uint32_t(OPERATION_OPEN));
    queue.WriteValue(int32_t(slot));
    queue.WriteValue(int32_t(pair));
    queue.WriteValue(length);
    queue.Write(path, length + 1);
    EndMessage();
}

uint32_t PhysicalFileReader::RequestRead(int slot, int pair, const char* path, uint32_t offset, void* buffer,
                                         uint32_t count, int32_t* status)
{
    *status = kReadFailed;
    if (!IsRunning()) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "PhysicalFileReader: read of %u bytes requested while the thread is not running", count);
        return 0;
    }
    const uint32_t length = path ? uint32_t(std::strlen(path)) : 0;
    const uint32_t payload = kCallHeaderBytes + 20 + uint32_t(sizeof(void*)) * 2 + length + 1;
    const MemberCall call = static_cast<MemberCall>(&PhysicalFileReader::Operation);
    if (!BeginMessage(MESSAGE_CALL, payload))
        return 0;
    CommandQueue& queue = Queue();
    queue.Write(&call, sizeof(call));
    queue.WriteValue(uint32_t(OPERATION_READ));
    queue.WriteValue(int32_t(slot));
    queue.WriteValue(int32_t(pair));
    queue.WriteValue(length);
    queue.WriteValue(offset);
    queue.WriteValue(buffer);
    queue.WriteValue(count);
    queue.WriteValue(status);
    const char zero = 0;
    if (length)
        queue.Write(path, length);
    queue.Write(&zero, 1);
    // Tickets are taken while the producer mutex is held, so they follow the
    // queue order exactly.
    const uint32_t ticket = ++issued_;
    EndMessage();
    return ticket;
}

void PhysicalFileReader::WaitForRead(uint32_t ticket) const
{
    if (IsReadComplete(ticket))
        return;
    const Time start = Time::Now();
    // The caller sleeps on a condition variable and holds no processor that
    // the reader thread, the kernel's copy or another program could use. It
    // first lowers the awaited ticket to its own, so the thread wakes it
    // when its read is done rather than at every read before; a wake for an
    // earlier waiter's ticket has it look again. The ticket is stored before
    // the counter is read and the thread reads it after counting, so either
    // the caller sees its read done or the thread sees the caller waiting.
    {
        std::unique_lock lock(waitMutex_);
        for (;;) {
            const uint32_t wanted = awaited_.load(std::memory_order_seq_cst);
            if (wanted == 0 || int32_t(ticket - wanted) < 0)
                awaited_.store(ticket, std::memory_order_seq_cst);
            if (IsReadComplete(ticket))
                break;
            readDone_.wait(lock);
        }
    }
    waitTicks_.fetch_add((Time::Now() - start).ticks_, std::memory_order_relaxed);
}

void PhysicalFileReader::WithdrawRead(int32_t* status)
{
    if (status)
        std::atomic_ref<int32_t>(*status).store(kReadWithdrawn, std::memory_order_relaxed);
}

void PhysicalFileReader::FreeAfterQueuedReads(void* block)
{
    if (!block)
        return;
    const MemberCall call = static_cast<MemberCall>(&PhysicalFileReader::Operation);
    if (!IsRunning() || !BeginMessage(MESSAGE_CALL, kCallHeaderBytes + uint32_t(sizeof(void*)))) {
        // No thread: the reads queued before its stop were all served.
        MemoryFree(block);
        return;
    }
    CommandQueue& queue = Queue();
    queue.Write(&call, sizeof(call));
    queue.WriteValue(uint32_t(OPERATION_FREE));
    queue.WriteValue(block);
    EndMessage();
}

int32_t PhysicalFileReader::ReadOnCallingThread(int descriptor, uint32_t offset, void* buffer, uint32_t count)
{
    const Time start = Time::Now();
    const int32_t result = descriptor >= 0 ? ReadAt(descriptor, buffer, count, offset) : kReadFailed;
    readTicks_.fetch_add((Time::Now() - start).ticks_, std::memory_order_relaxed);
    return result;
}

void PhysicalFileReader::GetTimeTotals(double& decompressionSeconds, double& waitForReadSeconds,
                                       double& readSeconds) const
{
    const double ticksPerSecond = Time::TicksPerSecond();
    decompressionSeconds = double(decompressionTicks_.load(std::memory_order_relaxed)) / ticksPerSecond;
    waitForReadSeconds = double(waitTicks_.load(std::memory_order_relaxed)) / ticksPerSecond;
    readSeconds = double(readTicks_.load(std::memory_order_relaxed)) / ticksPerSecond;
}

void PhysicalFileReader::Operation(uint32_t code, CommandQueue& reader)
{
    if (code == OPERATION_OPEN)
        HandleOpen(reader);
    else if (code == OPERATION_READ)
        HandleRead(reader);
    else if (code == OPERATION_FREE)
        HandleFree(reader);
}

void PhysicalFileReader::HandleFree(CommandQueue& reader)
{
    void* block = nullptr;
    if (reader.ReadValue(block))
        MemoryFree(block);
}

void PhysicalFileReader::HandleOpen(CommandQueue& reader)
{
    int32_t slot = 0;
    int32_t pair = 0;
    uint32_t length = 0;
    if (!reader.ReadValue(slot) || !reader.ReadValue(pair) || !reader.ReadValue(length))
        return;
    const auto* path = static_cast<const char*>(reader.SkipRead(length + 1));
    if (!path || !ValidPlace(slot, pair))
        return;
    Place& place = places_[slot][pair];
    if (place.descriptor >= 0) {
        if (place.path && std::strcmp(place.path, path) == 0)
            return;
        close(place.descriptor);
        place.descriptor = -1;
    }
    MemoryFree(place.path);
    place.path = static_cast<char*>(MemoryAllocate(length + 1));
    std::memcpy(place.path, path, length + 1);
    place.descriptor = open(path, O_RDONLY | O_CLOEXEC);
}

void PhysicalFileReader::HandleRead(CommandQueue& reader)
{
    int32_t slot = 0;
    int32_t pair = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
    void* buffer = nullptr;
    uint32_t count = 0;
    int32_t* status = nullptr;
    reader.ReadValue(slot);
    reader.ReadValue(pair);
    reader.ReadValue(length);
    reader.ReadValue(offset);
    reader.ReadValue(buffer);
    reader.ReadValue(count);
    reader.ReadValue(status);
    const auto* path = static_cast<const char*>(reader.SkipRead(length + 1));

    int32_t result = kReadFailed;
    const Time readStart = Time::Now();
    // A withdrawn read's requester has gone on without it; the status word
    // may be written by both threads, so it is read and written atomically.
    if (status && std::atomic_ref<int32_t>(*status).load(std::memory_order_relaxed) == kReadWithdrawn) {
        result = kReadWithdrawn;
    } else if (slot == kNoSlot) {
        const int descriptor = path && length ? open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (descriptor >= 0) {
            result = ReadAt(descriptor, buffer, count, offset);
            close(descriptor);
        }
    } else if (ValidPlace(slot, pair) && places_[slot][pair].descriptor >= 0) {
        result = ReadAt(places_[slot][pair].descriptor, buffer, count, offset);
    }
    readTicks_.fetch_add((Time::Now() - readStart).ticks_, std::memory_order_relaxed);
    if (status)
        std::atomic_ref<int32_t>(*status).store(result, std::memory_order_relaxed);
    // Whatever happened, the request completes, so a waiting consumer is
    // always released. The increment publishes the buffer and the status;
    // the waiters sleep until the earliest ticket one of them awaits is done.
    const uint32_t done = completed_.fetch_add(1, std::memory_order_seq_cst) + 1;
    const uint32_t wanted = awaited_.load(std::memory_order_seq_cst);
    if (wanted != 0 && int32_t(done - wanted) >= 0) {
        {
            std::lock_guard lock(waitMutex_);
            awaited_.store(0, std::memory_order_seq_cst);
        }
        readDone_.notify_all();
    }
}
