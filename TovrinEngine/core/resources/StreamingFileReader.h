#pragma once
// Streams one file (a streamed sound) through a ring buffer that the
// resource thread keeps filled while the consumer drains it.
//
// The reader is opened, refilled and deleted on the resource thread; the
// consumer (the sound thread) only calls Read, Rewind and the queries, and
// Close hands the reader back. The producer owns the write position, the
// bytes not yet read from the file and the end flag; the consumer owns the
// read position and the bytes left in its pass; each publishes its position
// after a full barrier. 256 bytes of the ring always stay free so the writer
// never catches up with the reader. At most one refill request is queued.

#include "core/files/FileReader.h"

#include <atomic>
#include <cstdint>

class StreamingFileReader {
public:
    enum State : uint32_t {
        STATE_OPENING = 0,
        STATE_FAILED = 1,  // failed or closed
        STATE_OPEN = 2,
    };

    // Posts the open to the resource thread. ringSize: bytes buffered ahead;
    // loop: the file starts again at its end.
    StreamingFileReader(uint32_t ringSize, const char* name, const char* extension, const char* directory, bool loop);

    // --- consumer thread ------------------------------------------------------------------
    // Copies up to count bytes (a null buffer drops them) and answers how many
    // were delivered; waits while the open or a posted refill is outstanding.
    uint32_t Read(void* buffer, uint32_t count);
    // Starts a new pass once the current one is exhausted.
    void Rewind();
    bool IsReady() const { return state_.load(std::memory_order_acquire) != STATE_OPENING; }
    bool IsOpen() const { return state_.load(std::memory_order_acquire) == STATE_OPEN; }
    uint32_t GetFileSize() const { return fileSize_; }
    // Posts the close; the reader is deleted on the resource thread and must
    // not be touched afterwards.
    void Close();

    // --- resource thread --------------------------------------------------------------------
    // Tops up every open reader.
    static void ServiceAll();
    static int GetOpenReaderCount();

private:
    friend class ResourceManager;
    enum : uint32_t { OPERATION_CLOSE = 0, OPERATION_OPEN = 1, OPERATION_REFILL = 2 };

    ~StreamingFileReader();
    static void HandleOperation(uint32_t code, StreamingFileReader* reader);
    void Open();
    void Refill(uint32_t threshold);
    void Unlink();
    bool PostOperation(uint32_t code);
    bool PostRefill();
    uint32_t FreeSpace() const;
    // Waits in 5 ms steps while stillWaiting answers true, with the warning
    // on the steps whose count has bit 7 clear.
    template <class Condition>
    void WaitWhile(Condition stillWaiting, const char* warning);

    char name_[4096] = "";
    char extension_[4096] = "";
    char directory_[4096] = "";
    FileReader file_;
    std::atomic<uint32_t> state_{STATE_OPENING};
    uint32_t fileSize_ = 0;
    uint32_t fileLeft_ = 0;  // producer: bytes of the file not yet in the ring
    uint8_t* ring_ = nullptr;
    uint32_t ringSize_ = 0;
    uint32_t threshold_ = 0;
    std::atomic<uint32_t> writePosition_{0};
    std::atomic<uint32_t> readPosition_{0};
    uint32_t passLeft_ = 0;  // consumer: bytes left in the current pass
    std::atomic<uint32_t> refillsPosted_{0};
    std::atomic<uint32_t> refillsServed_{0};
    bool loop_ = false;
    std::atomic<bool> endOfData_{false};
    StreamingFileReader* previous_ = nullptr;
    StreamingFileReader* next_ = nullptr;
    bool linked_ = false;
};
