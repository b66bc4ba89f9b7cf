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
// requested) has that rest read straight into the caller's buffer with one
// request, queued before the blocks already requested are copied: one
// hand-over to the reader thread and no copy, instead of one of each per
// 32 KB. The blocks after it are requested behind it as usual. Blocks
// already filled are copied while the thread reads the rest; when one is
// not filled yet the caller waits for the large read instead (the thread
// serves in order, so every block before it is filled by then): one sleep
// for the whole read, not one per block.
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

    // Queues the first reads of length bytes at offset of the data file of (slot, pair).
    ContainerFileReader(int slot, int pair, const char* entryPath, const char* dataFile, uint32_t offset,
                        uint32_t length);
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
    // Queues a read of the n bytes after everything requested so far into
    // out and answers its ticket; blocks after them are requested behind it.
    // The caller consumes the bytes ahead from the blocks, then calls
    // FinishDirectRead, which waits for the read and counts it consumed;
    // false (logged) when it came back short.
    uint32_t RequestDirectRead(uint8_t* out, uint32_t n);
    // Whether every block read queued before the ticket has been filled.
    bool AreBlocksBeforeFilled(uint32_t ticket) const;
    bool FinishDirectRead(uint32_t ticket, uint32_t n);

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
        int32_t status = 0;
        bool pending = false;
    };

    void IssueReads();
    void ReportShortRead(uint32_t requested);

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
    int32_t directStatus_ = 0;
    int slot_ = 11;
    int pair_ = 0;
    bool failed_ = false;
};

class ContainerInputStream : public InputStream {
public:
    ContainerInputStream(const char* path, const ContainerIndexEntry& entry, uint8_t compression, const char* dataFile,
                         int slot, int pair);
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
