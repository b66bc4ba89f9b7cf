#pragma once
// Reading one entry of a container data file.
//
// A ContainerFileReader keeps up to three 32 KB reads of its entry in flight
// on the file-reader thread (PhysicalFileReader) and hands the filled buffers
// out in order; the reads start when the reader is built, not when it is
// first read, which is what makes preheating pay. A ContainerInputStream
// delivers the entry's bytes from those blocks, inflating gzip entries on
// the way, and calls FileSystem::Preheat once its last read is queued, so the
// next announced file starts loading right behind it.
//
// A large read of a stored entry (32 KB or more beyond what is already
// requested) has that rest read straight into the caller's buffer by the
// calling thread itself, which would otherwise only sleep until the reader
// thread had done it: the two hand-overs to and from the thread cost more
// than the read. Meanwhile the thread fills the blocks already requested,
// which are copied after it, and the blocks after the rest are requested
// behind it as usual. A read that reaches the end of the entry before the
// thread has filled those blocks (the thread has not had a turn on a busy
// machine) reads their bytes too and leaves the buffers to the thread, which
// skips the withdrawn reads and frees them: the caller never waits for it.
//
// One consumer thread per stream; the buffers are written by the reader
// thread and handed over through the completed-read counter.

#include "core/files/ContainerFile.h"
#include "core/files/Stream.h"

#include <cstdint>

struct z_stream_s;

class ContainerFileReader {
public:
    static constexpr uint32_t kBlockBytes = 32768;
    static constexpr uint32_t kBufferCount = 3;

    // Queues the first reads of length bytes at offset of the data file of
    // (slot, pair). dataDescriptor is the mount's own handle of that file,
    // for the reads the consumer makes itself.
    ContainerFileReader(int slot, int pair, const char* entryPath, const char* dataFile, int dataDescriptor,
                        uint32_t offset, uint32_t length);
    // Waits for reads still in flight: the thread may still be writing into the buffers.
    ~ContainerFileReader();
    ContainerFileReader(const ContainerFileReader&) = delete;
    ContainerFileReader& operator=(const ContainerFileReader&) = delete;

    // The unconsumed bytes of the current block (length 0 once everything was
    // consumed), waiting for its read when needed. False (logged once) when a
    // read came back short: the data file is missing or shorter than the index says.
    bool GetNextBlock(const uint8_t*& data, uint32_t& length);
    void Consume(uint32_t bytes);

    // Large reads of stored entries. The bytes requested and not yet consumed.
    uint32_t GetBytesAhead() const { return requested_ - consumed_; }
    // Counts the n bytes after everything requested so far as requested,
    // requests the blocks after them, and answers their offset in the data
    // file. The caller reads them with ReadDirect, consumes the bytes ahead
    // from the blocks, then counts the n bytes consumed with ConsumeDirect.
    uint32_t ReserveDirectRead(uint32_t n);
    // Reads on the calling thread; false (logged) when the read came back short.
    bool ReadDirect(uint32_t fileOffset, uint8_t* out, uint32_t n);
    void ConsumeDirect(uint32_t n);
    // Whether every block read in flight has been filled.
    bool AreBlocksFilled() const;
    // Once everything is requested: reads the n bytes ahead into out on the
    // calling thread and counts them consumed, and leaves the buffers, with
    // the reads still queued into them (withdrawn), to the reader thread,
    // which frees them once it has passed those reads. False (logged) on a
    // short read.
    bool ReadAheadAndLeaveBlocks(uint8_t* out, uint32_t n);

    bool HasRequestedAll() const { return requested_ >= total_; }
    uint32_t GetRequestedBytes() const { return requested_; }
    uint32_t GetConsumedBytes() const { return consumed_; }
    // Reads issued so far, and those issued but not yet used up (at most three).
    uint32_t GetReadsIssued() const { return issued_; }
    uint32_t GetReadsInFlight() const { return issued_ - current_; }
    uint32_t GetDirectReads() const { return directReads_; }

private:
    struct Buffer {
        uint8_t* data = nullptr;
        uint32_t available = 0;
        uint32_t position = 0;
        uint32_t requested = 0;
        uint32_t ticket = 0;
        int32_t* status = nullptr;  // in the storage, ahead of the buffers
        bool pending = false;
    };

    static constexpr size_t kStatusBytes = 16;

    static bool IsInFlight(const Buffer& buffer);
    void IssueReads();
    void ReportShortRead(uint32_t requested, uint32_t fileOffset);

    char* path_ = nullptr;
    const char* dataFile_ = nullptr;
    uint8_t* storage_ = nullptr;
    Buffer buffers_[kBufferCount];
    uint32_t offset_ = 0;
    uint32_t total_ = 0;
    uint32_t requested_ = 0;
    uint32_t consumed_ = 0;
    uint32_t issued_ = 0;
    uint32_t current_ = 0;
    uint32_t directReads_ = 0;
    int dataDescriptor_ = -1;
    int slot_ = 11;
    int pair_ = 0;
    bool failed_ = false;
};

class ContainerInputStream : public InputStream {
public:
    ContainerInputStream(const char* path, const ContainerIndexEntry& entry, uint8_t compression, const char* dataFile,
                         int dataDescriptor, int slot, int pair);
    ~ContainerInputStream() override;

    bool IsValid() const override { return valid_; }
    uint32_t GetSize() const override { return entry_.size; }
    // False for n == 0, past the end of the entry, on a failed read and on
    // corrupt compressed data. A null buffer skips.
    bool Read(void* buffer, uint32_t n) override;
    bool ReadByte(uint8_t& byte) override { return Read(&byte, 1); }
    uint32_t GetRemaining() const override { return entry_.size - delivered_; }

    const ContainerIndexEntry& GetEntry() const { return entry_; }
    const ContainerFileReader& GetReader() const { return *reader_; }

private:
    bool Inflate(const uint8_t* block, uint32_t blockLength, uint8_t* out, uint32_t outSpace, uint32_t& usedInput,
                 uint32_t& produced);
    void PreheatOnceAllIsRequested();
    bool NextBlock(const uint8_t*& block, uint32_t& length);
    bool TakeBlocks(uint8_t* out, uint32_t n);
    bool ReadStored(uint8_t* out, uint32_t n);

    ContainerIndexEntry entry_;
    uint8_t compression_ = 0;
    z_stream_s* inflater_ = nullptr;
    ContainerFileReader* reader_ = nullptr;
    uint32_t delivered_ = 0;
    bool valid_ = false;
    bool preheatDone_ = false;
};
