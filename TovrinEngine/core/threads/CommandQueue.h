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
// The producer publishes the write offset after a full barrier; the consumer
// reads a record after a barrier and publishes the read offset after one. The
// two sides' fields sit on separate cache lines.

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
    uint32_t ReservedBytesLeft() const { return reservedLeft_; }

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
    uint32_t UnreadBytes() const { return unread_; }
    // Releases the current record.
    void EndRead();

    // --- inspection (tests, statistics) ---------------------------------------
    uint32_t Size() const { return size_; }
    uint32_t WriteOffset() const { return producer_.writeOffset.load(std::memory_order_acquire); }
    uint32_t ReadOffset() const { return consumer_.readOffset.load(std::memory_order_acquire); }
    const uint8_t* Buffer() const { return buffer_; }

private:
    uint32_t Advance(uint32_t offset, uint32_t payloadLength) const;

    uint8_t* buffer_ = nullptr;
    uint32_t size_ = 0;
    uint32_t wrapId_ = 0;

    struct alignas(128) ProducerSide {
        std::atomic<uint32_t> writeOffset{0};
        uint8_t* record = nullptr;
        uint8_t* cursor = nullptr;
        uint32_t written = 0;
    } producer_;
    uint32_t reservedLeft_ = 0;

    struct alignas(128) ConsumerSide {
        std::atomic<uint32_t> readOffset{0};
        const uint8_t* record = nullptr;
        const uint8_t* cursor = nullptr;
    } consumer_;
    uint32_t unread_ = 0;
};
