/*
 * Streams a file through a ring buffer: the resource thread opens the file and writes the ring,
 * and the consumer copies bytes out with Read. The consumer side never touches the file; it posts
 * open, refill and close operations, which come back through HandleOperation on the resource
 * thread. Each side advances its own position, the write position there and the read position in
 * Read, using atomics instead of a lock. Construction starts the open, Read and Rewind wait for it
 * to end, and Close must be the last call because it leads to deletion.
 */
#include "core/resources/StreamingFileReader.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/resources/ResourceManager.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// The list of open readers; resource thread only.
StreamingFileReader* gHead = nullptr;
StreamingFileReader* gTail = nullptr;
int gOpenCount = 0;

// Extra ring bytes that Refill keeps free. Equal positions mean an empty ring, so the write
// position must never catch up with the read position from behind.
constexpr uint32_t kGuardBytes = 256;

void SleepMilliseconds(long milliseconds)
{
    // tv_nsec must stay below one second, so the argument must be under 1000. An interrupted
    // nanosleep stores the remaining time in ts, and the loop sleeps only that.
    timespec ts{0, milliseconds * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

void CopyField(char* out, size_t size, const char* text)
{
    std::strncpy(out, text ? text : "", size - 1);
    out[size - 1] = 0;
}

}  // namespace

StreamingFileReader::StreamingFileReader(uint32_t ringSize, const char* name, const char* extension,
                                         const char* directory, bool loop)
    : ringSize_(ringSize + kGuardBytes), threshold_(ringSize / 4), loop_(loop)
{
    CopyField(name_, sizeof(name_), name);
    CopyField(extension_, sizeof(extension_), extension);
    CopyField(directory_, sizeof(directory_), directory);
    // Posted last, since the resource thread may open the reader as soon as the message is queued
    // and needs the names by then.
    if (!PostOperation(OPERATION_OPEN))
        state_.store(STATE_FAILED, std::memory_order_release);
}

StreamingFileReader::~StreamingFileReader()
{
    // Changes the unlocked reader list, so deletion belongs on the resource thread, where
    // OPERATION_CLOSE does it.
    Unlink();
    MemoryFree(ring_);
}

bool StreamingFileReader::PostOperation(uint32_t code)
{
    // The payload is the pointer, not the object, so the reader must outlive every operation
    // queued for it.
    StreamingFileReader* self = this;
    return gResourceManager.PostCall(&ResourceManager::StreamingReaderOperation, code, &self, sizeof(self));
}

bool StreamingFileReader::PostRefill()
{
    // Counted before posting, so the count never runs behind the served one.
    refillsPosted_.fetch_add(1, std::memory_order_seq_cst);
    if (PostOperation(OPERATION_REFILL))
        return true;
    refillsPosted_.fetch_sub(1, std::memory_order_seq_cst);
    return false;
}

void StreamingFileReader::HandleOperation(uint32_t code, StreamingFileReader* reader)
{
    switch (code) {
    case OPERATION_OPEN: reader->Open(); break;
    case OPERATION_REFILL:
        reader->Refill(0);
        // Counted even when Refill returned early, otherwise a Read waiting on an empty ring would
        // never wake.
        reader->refillsServed_.fetch_add(1, std::memory_order_seq_cst);
        break;
    case OPERATION_CLOSE: delete reader; break;
    default: break;
    }
}

void StreamingFileReader::Unlink()
{
    // A reader deleted before its open ran is in no list, and unlinking it would overwrite the
    // head and tail.
    if (!linked_)
        return;
    (previous_ ? previous_->next_ : gHead) = next_;
    (next_ ? next_->previous_ : gTail) = previous_;
    previous_ = next_ = nullptr;
    linked_ = false;
    --gOpenCount;
}

void StreamingFileReader::Open()
{
    // Linked before the file is tried, so a failed reader also stays in the list until it is
    // closed; Refill skips it by its state.
    previous_ = gTail;
    next_ = nullptr;
    (gTail ? gTail->next_ : gHead) = this;
    gTail = this;
    linked_ = true;
    ++gOpenCount;

    if (!file_.Open(name_, extension_[0] ? extension_ : nullptr, directory_[0] ? directory_ : nullptr) ||
        file_.GetSize() == 0) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        state_.store(STATE_FAILED, std::memory_order_release);
        return;
    }
    fileSize_ = file_.GetSize();
    fileLeft_ = fileSize_;
    passLeft_ = fileSize_;
    ring_ = static_cast<uint8_t*>(MemoryTryAllocate(ringSize_));
    if (!ring_) {
        gConsole.PrintErrorf(CHANNEL_DATA, "StreamingFileReader: no memory for a %u-byte ring for %s", ringSize_,
                             name_);
        state_.store(STATE_FAILED, std::memory_order_release);
        return;
    }
    // Fills the ring up to the guard before the reader counts as open. With a requested size of
    // 1024 the ring has 1280 bytes, and first is 1024 or the whole file if that is smaller.
    const uint32_t first = ringSize_ - kGuardBytes < fileSize_ ? ringSize_ - kGuardBytes : fileSize_;
    if (!file_.Read(ring_, first)) {
        state_.store(STATE_FAILED, std::memory_order_release);
        return;
    }
    fileLeft_ -= first;
    if (fileLeft_ == 0 && !loop_)
        endOfData_.store(true, std::memory_order_release);
    writePosition_.store(first % ringSize_, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Stored last: a consumer that sees STATE_OPEN also sees the sizes, the ring and the write
    // position set above.
    state_.store(STATE_OPEN, std::memory_order_release);
}

uint32_t StreamingFileReader::FreeSpace() const
{
    // Signed, because the write position is often ahead. In a 1280-byte ring with read 400 and
    // write 1200, -800 + 1280 gives 480 free bytes; equal positions give the full 1280.
    const int64_t free = int64_t(readPosition_.load(std::memory_order_acquire)) -
                         int64_t(writePosition_.load(std::memory_order_acquire));
    return uint32_t(free <= 0 ? free + ringSize_ : free);
}

void StreamingFileReader::Refill(uint32_t threshold)
{
    if (state_.load(std::memory_order_acquire) != STATE_OPEN)
        return;
    // Taken once: Read can only add free space meanwhile, so this count is never too high.
    const uint32_t free = FreeSpace();
    uint32_t usable = free > kGuardBytes ? free - kGuardBytes : 0;
    while (usable > threshold) {
        // Also set after a failed read or reopen, so such a reader gets no more data; Read still
        // hands out what the ring holds.
        if (endOfData_.load(std::memory_order_acquire))
            return;
        if (fileLeft_ == 0) {
            // A looping reader starts the file again.
            if (!file_.Open(name_, extension_[0] ? extension_ : nullptr, directory_[0] ? directory_ : nullptr)) {
                endOfData_.store(true, std::memory_order_release);
                return;
            }
            fileLeft_ = file_.GetSize();
            continue;
        }
        const uint32_t n = usable < fileLeft_ ? usable : fileLeft_;
        const uint32_t write = writePosition_.load(std::memory_order_relaxed);
        // Splits a write that crosses the ring's end. With write 1200, read 400 and n 224 in 1280
        // bytes, 80 go to the end and 144 to the start; the new position 144 stays 256 behind the
        // read position.
        const uint32_t first = ringSize_ - write < n ? ringSize_ - write : n;
        bool ok = file_.Read(ring_ + write, first);
        if (ok && n > first)
            ok = file_.Read(ring_, n - first);
        if (!ok) {
            gConsole.PrintErrorf(CHANNEL_DATA, "StreamingFileReader: reading %s failed", name_);
            endOfData_.store(true, std::memory_order_release);
            return;
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Moved only after the bytes are in the ring, since Read copies everything up to this
        // position.
        writePosition_.store((write + n) % ringSize_, std::memory_order_release);
        fileLeft_ -= n;
        if (fileLeft_ == 0 && !loop_) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            endOfData_.store(true, std::memory_order_release);
        }
        // A short looping file can be written several times in one call: 224 usable bytes take a
        // 100-byte file as 100, 100 and 24.
        usable -= n;
    }
}

void StreamingFileReader::ServiceAll()
{
    // Passing the threshold, a quarter of the requested size, leaves nearly full rings alone
    // instead of topping them up with tiny file reads.
    for (StreamingFileReader* reader = gHead; reader; reader = reader->next_)
        reader->Refill(reader->threshold_);
}

int StreamingFileReader::GetOpenReaderCount()
{
    return gOpenCount;
}

template <class Condition>
void StreamingFileReader::WaitWhile(Condition stillWaiting, const char* warning)
{
    for (uint32_t step = 0; stillWaiting(); ++step) {
        // Warns on steps 0 to 127, stays silent for the next 128, then repeats; at 5 ms a step
        // each half lasts at least 640 ms.
        if (!(step & 0x80))
            gConsole.PrintWarningf(CHANNEL_DATA, "%s", warning);
        SleepMilliseconds(5);
    }
}

// Copies up to count bytes, blocking while the ring is empty and a refill is due. Returns fewer at
// the end of the pass, at the end of data or when a refill cannot be posted. A null buffer skips
// the bytes.
uint32_t StreamingFileReader::Read(void* buffer, uint32_t count)
{
    WaitWhile([this] { return state_.load(std::memory_order_acquire) == STATE_OPENING; },
              "Incorrect use of StreamingFileReader is causing a delay!!!");
    if (state_.load(std::memory_order_acquire) != STATE_OPEN) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Incorrect use of StreamingFileReader - trying to read from a closed file");
        return 0;
    }
    // Keeps a looping reader from running into the next pass, whose bytes may already follow in
    // the ring.
    if (count > passLeft_)
        count = passLeft_;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const int64_t difference = int64_t(writePosition_.load(std::memory_order_acquire)) -
                                   int64_t(readPosition_.load(std::memory_order_relaxed));
        const uint32_t available = uint32_t(difference < 0 ? difference + ringSize_ : difference);
        const bool refillPending =
            refillsPosted_.load(std::memory_order_acquire) != refillsServed_.load(std::memory_order_acquire);
        if (available == 0) {
            if (!refillPending) {
                if (endOfData_.load(std::memory_order_acquire))
                    break;
                if (!PostRefill())
                    break;
            }
            // Ends when bytes arrive or the refill has been served without any; the loop then
            // evaluates the state afresh.
            WaitWhile(
                [this] {
                    return writePosition_.load(std::memory_order_acquire) ==
                               readPosition_.load(std::memory_order_relaxed) &&
                           refillsPosted_.load(std::memory_order_acquire) !=
                               refillsServed_.load(std::memory_order_acquire);
                },
                "Incorrect use of StreamingFileReader is causing delay while waiting for the next data package");
            continue;
        }
        const uint32_t read = readPosition_.load(std::memory_order_relaxed);
        uint32_t take = available < count - done ? available : count - done;
        // Copies only to the ring's end; the next round takes the rest from the start.
        if (take > ringSize_ - read)
            take = ringSize_ - read;
        if (out)
            std::memcpy(out + done, ring_ + read, take);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Releases the space only after the copy, because Refill may overwrite it at once.
        readPosition_.store((read + take) % ringSize_, std::memory_order_release);
        done += take;
        // Asks for more before the ring runs dry, with no second request while one is outstanding.
        if (FreeSpace() >= threshold_ && !endOfData_.load(std::memory_order_acquire) &&
            refillsPosted_.load(std::memory_order_acquire) == refillsServed_.load(std::memory_order_acquire)) {
            PostRefill();
        }
    }
    passLeft_ -= done;
    return done;
}

void StreamingFileReader::Rewind()
{
    WaitWhile([this] { return state_.load(std::memory_order_acquire) == STATE_OPENING; },
              "Incorrect use of StreamingFileReader is causing a delay!!!");
    if (state_.load(std::memory_order_acquire) != STATE_OPEN) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Incorrect use of StreamingFileReader - trying to read from a closed file");
        return;
    }
    // Moves no position: the next pass simply continues with the bytes that follow in the ring. In
    // the middle of a pass, or after a short read, the call changes nothing.
    if (passLeft_ == 0)
        passLeft_ = fileSize_;
}

void StreamingFileReader::Close()
{
    // Deletion happens later on the resource thread, after the operations already queued, so the
    // caller must drop its pointer now.
    if (!PostOperation(OPERATION_CLOSE))
        gConsole.PrintErrorf(CHANNEL_DATA, "StreamingFileReader: cannot post the close of %s", name_);
}
