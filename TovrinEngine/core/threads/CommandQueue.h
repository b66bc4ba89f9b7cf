#pragma once
// The ring buffer of one CommandThread: one producer at a time, exactly one
// consumer, no lock. Records:
//
//   offset  width        field
//   0       u32          id (0 = wrap record: skip to the buffer start)
//   4       u32          length: payload bytes actually written
//   8       length       payload
//   ...     0-3          padding to the next multiple of 4
//
// Records start at multiples of 4 and never straddle the buffer end: when the
// tail is too short for the next record, a wrap record fills it (length =
// tail - 8) and writing goes on at offset 0. When fewer than 8 bytes are left
// at the end, no wrap record is written and both sides skip to 0 by the same
// rule. A record is reserved only while the free space exceeds its payload
// plus 512 bytes.
//
// The producer publishes the write offset with a full barrier (a sequentially
// consistent store); the consumer reads a record after an acquiring load of
// it and publishes the read offset the same way. Because both publications
// are full barriers, a flag that one side checks right after publishing
// (CommandThread's "consumer asleep" and "producer waiting for space") is
// never missed by the other side. The two sides' fields sit on separate
// cache lines.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CommandQueue {
public:
    static constexpr uint32_t kHeaderBytes = 8;
    static constexpr uint32_t kSpareBytes = 512;

    // size is rounded down to a multiple of 4.
    explicit CommandQueue(uint32_t size, uint32_t wrapId = 0);
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // --- producer side -------------------------------------------------------
    // Reserves a record for up to payloadSize bytes; false when there is no
    // room now (the caller retries later).
    bool BeginWrite(uint32_t id, uint32_t payloadSize);
    // Copy n bytes at the cursor; false (nothing written) when n exceeds the
    // bytes still reserved.
    bool Write(const void* bytes, uint32_t n);
    template <class T>
    bool WriteValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return Write(&value, sizeof(T));
    }
    // Advances over n bytes that the caller fills in place; answers where they
    // start, or null when n exceeds the reservation.
    void* SkipWrite(uint32_t n);
    // Advances the cursor to the next 16-byte address; answers the padding, or
    // -1 when the padding does not fit in the reservation.
    int AlignWrite16();
    // Stores the record's length and publishes it.
    void EndWrite();
    uint32_t ReservedBytesLeft() const { return producer_.reservedLeft; }

    // --- consumer side -------------------------------------------------------
    // True when a record is available; the read cursor is then at its payload.
    bool BeginRead();
    uint32_t CurrentId() const;
    uint32_t CurrentLength() const;
    // Copy n payload bytes; false (nothing copied) when fewer are left.
    bool Read(void* destination, uint32_t n);
    template <class T>
    bool ReadValue(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return Read(&value, sizeof(T));
    }
    // Skips n payload bytes; answers where they start, or null when fewer are left.
    const void* SkipRead(uint32_t n);
    int AlignRead16();
    uint32_t UnreadBytes() const { return consumer_.unread; }
    // Releases the current record.
    void EndRead();

    // --- inspection (tests, statistics) ---------------------------------------
    uint32_t Size() const { return size_; }
    uint32_t WriteOffset() const { return writeOffset_.load(std::memory_order_seq_cst); }
    uint32_t ReadOffset() const { return readOffset_.load(std::memory_order_seq_cst); }
    // True when a record is waiting to be read (either side).
    bool HasRecords() const { return WriteOffset() != ReadOffset(); }
    const uint8_t* Buffer() const { return buffer_; }

private:
    uint32_t Advance(uint32_t offset, uint32_t payloadLength) const;

    uint8_t* buffer_ = nullptr;
    uint32_t size_ = 0;
    uint32_t wrapId_ = 0;

    // The published offsets, each on a line of its own: the other side polls
    // them, and must not pull in the lines this side writes per record.
    alignas(128) std::atomic<uint32_t> writeOffset_{0};
    alignas(128) std::atomic<uint32_t> readOffset_{0};

    // Each side's own state. The last offset seen of the other side lets a
    // side skip reading the other's line while it already knows of room or
    // of records; it looks again only when that is not enough.
    struct alignas(128) ProducerSide {
        uint8_t* record = nullptr;
        uint8_t* cursor = nullptr;
        uint32_t written = 0;
        uint32_t reservedLeft = 0;
        uint32_t knownReadOffset = 0;
    } producer_;

    struct alignas(128) ConsumerSide {
        const uint8_t* record = nullptr;
        const uint8_t* cursor = nullptr;
        uint32_t unread = 0;
        uint32_t knownWriteOffset = 0;
    } consumer_;
};

// The per-byte operations sit here so that a fixed-size value compiles to a
// few moves.

inline bool CommandQueue::Write(const void* bytes, uint32_t n)
{
    if (n > producer_.reservedLeft)
        return false;
    if (n)
        std::memcpy(producer_.cursor, bytes, n);
    producer_.cursor += n;
    producer_.written += n;
    producer_.reservedLeft -= n;
    return true;
}

inline void* CommandQueue::SkipWrite(uint32_t n)
{
    if (n > producer_.reservedLeft)
        return nullptr;
    void* start = producer_.cursor;
    producer_.cursor += n;
    producer_.written += n;
    producer_.reservedLeft -= n;
    return start;
}

inline bool CommandQueue::Read(void* destination, uint32_t n)
{
    if (n > consumer_.unread)
        return false;
    if (n)
        std::memcpy(destination, consumer_.cursor, n);
    consumer_.cursor += n;
    consumer_.unread -= n;
    return true;
}

inline const void* CommandQueue::SkipRead(uint32_t n)
{
    if (n > consumer_.unread)
        return nullptr;
    const void* start = consumer_.cursor;
    consumer_.cursor += n;
    consumer_.unread -= n;
    return start;
}
