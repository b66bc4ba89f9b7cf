#include "core/files/ContainerInputStream.h"

#include "core/base/Time.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"

#include <cstring>
#include <zlib.h>

// --- ContainerFileReader ----------------------------------------------------------------------

// Queued on the reader thread and not filled yet.
bool ContainerFileReader::IsInFlight(const Buffer& buffer)
{
    return buffer.pending && buffer.ticket != 0 && !gPhysicalFileReader.IsReadComplete(buffer.ticket);
}

ContainerFileReader::ContainerFileReader(int slot, int pair, const char* entryPath, const char* dataFile,
                                         int dataDescriptor, uint32_t offset, uint32_t length)
    : dataFile_(dataFile), offset_(offset), total_(length), dataDescriptor_(dataDescriptor), slot_(slot), pair_(pair)
{
    const char* path = entryPath ? entryPath : "";
    const size_t pathLength = std::strlen(path);
    path_ = static_cast<char*>(MemoryAllocate(pathLength + 1));
    std::memcpy(path_, path, pathLength + 1);
    // Small entries get small buffers: each read is at most min(total, 32 KB)
    // and an entry of one or two blocks never uses the third buffer.
    if (total_ > 0) {
        const uint32_t bufferBytes = total_ < kBlockBytes ? total_ : kBlockBytes;
        // Counted without rounding up past 4 GB: an index may give any length.
        const uint32_t blocks = total_ / kBlockBytes + (total_ % kBlockBytes != 0 ? 1 : 0);
        const uint32_t used = blocks < kBufferCount ? blocks : kBufferCount;
        // The reads' status words lead the block, so that buffers left to
        // the reader thread take them along.
        storage_ = static_cast<uint8_t*>(MemoryAllocate(kStatusBytes + size_t(bufferBytes) * used));
        auto* statuses = reinterpret_cast<int32_t*>(storage_);
        for (uint32_t i = 0; i < used; ++i) {
            buffers_[i].status = statuses + i;
            buffers_[i].data = storage_ + kStatusBytes + size_t(bufferBytes) * i;
        }
    }
    IssueReads();
}

ContainerFileReader::~ContainerFileReader()
{
    for (Buffer& buffer : buffers_) {
        if (IsInFlight(buffer)) {
            gConsole.PrintWarningf(CHANNEL_DATA, "Incorrect usage of container file reader is causing delay. File: %s",
                                   path_);
            gPhysicalFileReader.WaitForRead(buffer.ticket);
        }
    }
    MemoryFree(storage_);
    MemoryFree(path_);
}

void ContainerFileReader::IssueReads()
{
    while (issued_ - current_ < kBufferCount && requested_ < total_) {
        const uint32_t remaining = total_ - requested_;
        const uint32_t length = remaining < kBlockBytes ? remaining : kBlockBytes;
        Buffer& buffer = buffers_[issued_ % kBufferCount];
        buffer.requested = length;
        buffer.available = 0;
        buffer.position = 0;
        buffer.pending = true;
        buffer.ticket =
            gPhysicalFileReader.RequestRead(slot_, pair_, slot_ == PhysicalFileReader::kNoSlot ? dataFile_ : nullptr,
                                            offset_ + requested_, buffer.data, length, buffer.status);
        requested_ += length;
        ++issued_;
    }
}

bool ContainerFileReader::GetNextBlock(const uint8_t*& data, uint32_t& length)
{
    data = nullptr;
    length = 0;
    if (failed_)
        return false;
    for (;;) {
        Buffer& buffer = buffers_[current_ % kBufferCount];
        if (buffer.available > 0)
            break;
        if (buffer.pending) {
            if (buffer.ticket != 0)
                gPhysicalFileReader.WaitForRead(buffer.ticket);
            buffer.pending = false;
            buffer.ticket = 0;
            if (*buffer.status != int32_t(buffer.requested)) {
                ReportShortRead(buffer.requested, offset_ + consumed_);
                return false;
            }
            buffer.available = buffer.requested;
            buffer.position = 0;
            buffer.requested = 0;
            break;
        }
        if (current_ == issued_) {
            // Nothing held and nothing in flight: either more is to be
            // requested or the entry is exhausted.
            IssueReads();
            if (current_ == issued_)
                break;
            continue;
        }
        // Used up: the buffer is free for the next read at once.
        ++current_;
        IssueReads();
    }
    Buffer& buffer = buffers_[current_ % kBufferCount];
    if (buffer.data)
        data = buffer.data + buffer.position;
    length = buffer.available;
    return true;
}

void ContainerFileReader::ReportShortRead(uint32_t requested, uint32_t fileOffset)
{
    gConsole.PrintErrorf(CHANNEL_DATA,
                         "ContainerFileReader: %s needs %u bytes at offset %u of %s, which is missing or shorter",
                         path_, requested, fileOffset, dataFile_ ? dataFile_ : "");
    failed_ = true;
}

uint32_t ContainerFileReader::ReserveDirectRead(uint32_t n)
{
    const uint32_t fileOffset = offset_ + requested_;
    requested_ += n;
    ++directReads_;
    IssueReads();
    return fileOffset;
}

bool ContainerFileReader::ReadDirect(uint32_t fileOffset, uint8_t* out, uint32_t n)
{
    if (gPhysicalFileReader.ReadOnCallingThread(dataDescriptor_, fileOffset, out, n) != int32_t(n)) {
        ReportShortRead(n, fileOffset);
        return false;
    }
    return true;
}

void ContainerFileReader::ConsumeDirect(uint32_t n)
{
    consumed_ += n;
}

bool ContainerFileReader::AreBlocksFilled() const
{
    for (const Buffer& buffer : buffers_) {
        if (IsInFlight(buffer))
            return false;
    }
    return true;
}

bool ContainerFileReader::ReadAheadAndLeaveBlocks(uint8_t* out, uint32_t n)
{
    const uint32_t fileOffset = offset_ + consumed_;
    for (Buffer& buffer : buffers_)
        if (IsInFlight(buffer))
            gPhysicalFileReader.WithdrawRead(buffer.status);
    gPhysicalFileReader.FreeAfterQueuedReads(storage_);
    storage_ = nullptr;
    for (Buffer& buffer : buffers_)
        buffer = Buffer{};
    current_ = issued_;
    if (!ReadDirect(fileOffset, out, n))
        return false;
    consumed_ += n;
    return true;
}

void ContainerFileReader::Consume(uint32_t bytes)
{
    Buffer& buffer = buffers_[current_ % kBufferCount];
    if (bytes > buffer.available)
        bytes = buffer.available;
    consumed_ += bytes;
    buffer.position += bytes;
    buffer.available -= bytes;
}

// --- ContainerInputStream ---------------------------------------------------------------------

ContainerInputStream::ContainerInputStream(const char* path, const ContainerIndexEntry& entry, uint8_t compression,
                                           const char* dataFile, int dataDescriptor, int slot, int pair)
    : entry_(entry), compression_(compression)
{
    if (compression_ == CONTAINERCOMPRESSION_GZIP) {
        inflater_ = new z_stream_s();
        // 15-bit window in gzip mode: each entry is one gzip member.
        if (inflateInit2(inflater_, 15 + 16) != Z_OK) {
            delete inflater_;
            inflater_ = nullptr;
            return;
        }
    }
    reader_ = new ContainerFileReader(slot, pair, path, dataFile, dataDescriptor, entry.offset, entry.storedLength);
    valid_ = true;
}

ContainerInputStream::~ContainerInputStream()
{
    delete reader_;
    if (inflater_) {
        inflateEnd(inflater_);
        delete inflater_;
    }
}

bool ContainerInputStream::Inflate(const uint8_t* block, uint32_t blockLength, uint8_t* out, uint32_t outSpace,
                                   uint32_t& usedInput, uint32_t& produced)
{
    inflater_->next_in = const_cast<Bytef*>(block);
    inflater_->avail_in = blockLength;
    inflater_->next_out = out;
    inflater_->avail_out = outSpace;
    const Time start = Time::Now();
    const int result = inflate(inflater_, Z_SYNC_FLUSH);
    gPhysicalFileReader.AddDecompressionTime((Time::Now() - start).ticks_);
    usedInput = blockLength - inflater_->avail_in;
    produced = outSpace - inflater_->avail_out;
    return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
}

// Once the whole entry is queued, the next announced file starts loading
// right behind it.
void ContainerInputStream::PreheatOnceAllIsRequested()
{
    if (!preheatDone_ && reader_->HasRequestedAll()) {
        preheatDone_ = true;
        FileSystem::Preheat();
    }
}

// The current block (waiting for its read); a failed read ends the stream.
bool ContainerInputStream::NextBlock(const uint8_t*& block, uint32_t& length)
{
    if (!reader_->GetNextBlock(block, length)) {
        valid_ = false;
        return false;
    }
    PreheatOnceAllIsRequested();
    return true;
}

// Stored bytes from the blocks, copied into out (dropped when out is null).
bool ContainerInputStream::TakeBlocks(uint8_t* out, uint32_t n)
{
    uint32_t done = 0;
    while (done < n) {
        const uint8_t* block = nullptr;
        uint32_t blockLength = 0;
        if (!NextBlock(block, blockLength))
            return false;
        const uint32_t take = blockLength < n - done ? blockLength : n - done;
        if (take == 0)
            return false;
        if (out)
            std::memcpy(out + done, block, take);
        reader_->Consume(take);
        done += take;
        delivered_ += take;
    }
    return true;
}

// A large read into a buffer has the bytes beyond the blocks already
// requested read straight into that buffer by this thread, while the reader
// thread fills the blocks ahead (and starts on the next announced file);
// the blocks are copied after it, by when they are normally filled. When
// the read reaches the end of the entry and the thread has not filled them
// yet (it has not had a turn on a busy machine), this thread reads their
// bytes too and leaves the buffers to the thread: it never waits for it.
bool ContainerInputStream::ReadStored(uint8_t* out, uint32_t n)
{
    const uint32_t ahead = reader_->GetBytesAhead();
    if (!out || n < ahead + ContainerFileReader::kBlockBytes)
        return TakeBlocks(out, n);
    const uint32_t rest = n - ahead;
    const uint32_t fileOffset = reader_->ReserveDirectRead(rest);
    PreheatOnceAllIsRequested();
    bool read = reader_->ReadDirect(fileOffset, out + ahead, rest);
    if (read && reader_->HasRequestedAll() && !reader_->AreBlocksFilled()) {
        read = reader_->ReadAheadAndLeaveBlocks(out, ahead);
        delivered_ += ahead;
    } else {
        read = read && TakeBlocks(out, ahead);
    }
    if (!read) {
        valid_ = false;
        return false;
    }
    reader_->ConsumeDirect(rest);
    delivered_ += rest;
    return true;
}

bool ContainerInputStream::Read(void* buffer, uint32_t n)
{
    if (!valid_ || n == 0 || n > entry_.size - delivered_)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    if (compression_ == CONTAINERCOMPRESSION_NONE)
        return ReadStored(out, n);
    uint32_t done = 0;
    while (done < n) {
        const uint8_t* block = nullptr;
        uint32_t blockLength = 0;
        if (!NextBlock(block, blockLength))
            return false;
        const uint32_t wanted = n - done;
        uint32_t usedInput = 0;
        uint32_t produced = 0;
        bool ok = true;
        if (out) {
            ok = Inflate(block, blockLength, out + done, wanted, usedInput, produced);
        } else {
            // Skipping inflates into scratch space, piece by piece, with the
            // block input not consumed yet.
            uint8_t scratch[1024];
            while (ok && produced < wanted) {
                const uint32_t piece = wanted - produced < sizeof(scratch) ? wanted - produced : sizeof(scratch);
                uint32_t pieceInput = 0;
                uint32_t pieceOutput = 0;
                ok = Inflate(block + usedInput, blockLength - usedInput, scratch, piece, pieceInput, pieceOutput);
                usedInput += pieceInput;
                produced += pieceOutput;
                if (pieceOutput == 0)
                    break;
            }
        }
        reader_->Consume(usedInput);
        done += produced;
        delivered_ += produced;
        if (!ok) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "ContainerInputStream: compressed data of an entry at offset %u is corrupt",
                                 entry_.offset);
            valid_ = false;
            return false;
        }
        if (usedInput == 0 && produced == 0)
            return false;
    }
    return true;
}
