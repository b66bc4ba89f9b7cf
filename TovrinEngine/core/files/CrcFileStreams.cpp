/*
 * Reads and writes files that carry a magic word, a payload length and a CRC ahead of the payload.
 * The input side does all its file work in the constructor: it loads the whole payload, checks it
 * and closes the file, so later reads only copy from memory. The output side collects its data in
 * memory and writes header and payload together in Commit.
 */
#include "core/files/CrcFileStreams.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/ids/Crc32.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

uint32_t LoadLittleEndian32(const uint8_t* bytes)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
    // overflow a signed int. Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void StoreLittleEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

}  // namespace

CrcFileInputStream::CrcFileInputStream(const char* path)
{
    if (!path || !*path)
        return;
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return;
    struct stat status {};
    uint8_t header[kFwsfHeaderBytes];
    // The size test also keeps the subtraction of the header size below from wrapping.
    if (fstat(fileno(file), &status) != 0 || uint64_t(status.st_size) < kFwsfHeaderBytes ||
        std::fread(header, 1, sizeof(header), file) != sizeof(header) || LoadLittleEndian32(header) != kFwsfMagic) {
        std::fclose(file);
        return;
    }
    const uint32_t length = LoadLittleEndian32(header + 4);
    const uint32_t storedCrc = LoadLittleEndian32(header + 8);
    // An empty payload leaves the stream invalid, without a message.
    if (length == 0) {
        std::fclose(file);
        return;
    }
    // The length is checked against the bytes present before anything is
    // allocated: a torn or foreign file must not make us reserve 4 GB.
    if (uint64_t(length) > uint64_t(status.st_size) - kFwsfHeaderBytes) {
        gConsole.PrintWarningf(CHANNEL_DATA, "CrcFileInputStream: %s promises %u payload bytes but holds %llu", path,
                               length, (unsigned long long)(uint64_t(status.st_size) - kFwsfHeaderBytes));
        std::fclose(file);
        return;
    }
    auto* payload = static_cast<uint8_t*>(MemoryTryAllocate(length));
    if (!payload) {
        gConsole.PrintErrorf(CHANNEL_DATA, "CrcFileInputStream: no memory for the %u bytes of %s", length, path);
        std::fclose(file);
        return;
    }
    const bool complete = std::fread(payload, 1, length, file) == length;
    std::fclose(file);
    // Completeness is tested first, so the CRC never runs over bytes that fread did not fill.
    if (!complete || EngineCrc32(payload, length) != storedCrc) {
        gConsole.PrintWarningf(CHANNEL_DATA, "Crc check failed for %s", path);
        MemoryFree(payload);
        return;
    }
    payload_ = payload;
    length_ = length;
    valid_ = true;
}

CrcFileInputStream::~CrcFileInputStream()
{
    MemoryFree(payload_);
}

bool CrcFileInputStream::Read(void* buffer, uint32_t n)
{
    // Comparing with the remainder avoids a wrapping position_ + n. With length 10 and position 8,
    // n = 3 is refused and the position stays 8.
    if (!valid_ || n > length_ - position_)
        return false;
    // A null buffer skips n bytes.
    if (buffer && n)
        std::memcpy(buffer, payload_ + position_, n);
    position_ += n;
    return true;
}

bool CrcFileInputStream::ReadByte(uint8_t& byte)
{
    if (!valid_ || position_ >= length_)
        return false;
    byte = payload_[position_++];
    return true;
}

CrcFileOutputStream::CrcFileOutputStream(const char* path, mode_t mode)
{
    file_.Open(path, mode);
}

CrcFileOutputStream::~CrcFileOutputStream()
{
    // A stream destroyed without an explicit Commit still writes its file here.
    if (file_.IsOpen())
        Commit();
}

bool CrcFileOutputStream::Write(const void* data, uint32_t n)
{
    if (!file_.IsOpen())
        return false;
    return data_.Write(data, n);
}

bool CrcFileOutputStream::Commit()
{
    // A repeated call must not append a second header and payload.
    if (committed_)
        return true;
    if (!file_.IsOpen())
        return false;
    uint8_t header[kFwsfHeaderBytes];
    StoreLittleEndian32(header, kFwsfMagic);
    StoreLittleEndian32(header + 4, data_.GetLength());
    StoreLittleEndian32(header + 8, data_.GetLength() ? EngineCrc32(data_.GetData(), data_.GetLength()) : 0);
    file_.Write(header, sizeof(header));
    file_.Write(data_.GetData(), data_.GetLength());
    committed_ = file_.Commit();
    return committed_;
}
