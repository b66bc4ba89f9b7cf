/*
 * Saves and loads byte values through the installed key-value store in three layers: raw values,
 * compressed blobs with a small header, and sections, which are blobs whose content starts with a
 * layout signature. Saving adds the signature, then compresses, then ends in Store; loading runs
 * the other way from GetRawDataForKey, and each layer checks its own part before handing data on.
 * A loaded buffer belongs to the caller, while intermediate buffers are freed here.
 */
#include "core/cloud/CloudStorage.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/cloud/CloudKeyValueStore.h"
#include "core/config/EngineConfig.h"

#include <atomic>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {

// Not owned. Functions that call the store load this pointer once into a local, so a change in
// between cannot turn a pointer already tested into null.
std::atomic<CloudKeyValueStore*> gStore{nullptr};
std::atomic<const EngineConfig*> gSettings{nullptr};
// Has no lock, and GetUbiquityContainerPath returns a pointer into it that a later set can
// invalidate, so it must be set before other threads read it.
std::string gContainerPath;

// zlib cannot expand data by more than about 1032:1 (a deflate block codes
// at most 258 bytes per bit pair), so a blob stating more than this for its
// stream is damaged whatever the stream holds.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t ReadU32(const uint8_t* bytes)
{
    // Puts the value together byte by byte, lowest first, so it does not depend on the host's byte
    // order or on alignment: bytes 1, 2, 0, 0 give 513.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteU32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

bool Store(const char* key, const void* bytes, uint32_t size)
{
    CloudKeyValueStore* store = gStore.load();
    if (!store)
        return false;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "iCloud: Saving %d to key [%s]", int(size), key);
    // The new value replaces the old one only once the store took it: a
    // refused value (too large, a write error) leaves the previous one in place.
    if (!store->SetData(key, bytes, size)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "iCloud: the store refused %u bytes for key [%s]; the previous value stays",
                             size, key);
        return false;
    }
    return true;
}

}  // namespace

void SetCloudKeyValueStore(CloudKeyValueStore* store)
{
    gStore.store(store);
}

CloudKeyValueStore* GetCloudKeyValueStore()
{
    return gStore.load();
}

void SetUbiquityContainerPath(const char* path)
{
    gContainerPath = path ? path : "";
    // A lone "/" is kept, since cutting it would leave an empty path, which means no container;
    // "/a//" becomes "/a".
    while (gContainerPath.size() > 1 && gContainerPath.back() == '/')
        gContainerPath.pop_back();
}

const char* GetUbiquityContainerPath()
{
    return gContainerPath.empty() ? nullptr : gContainerPath.c_str();
}

void SetCloudSettings(const EngineConfig* settings)
{
    gSettings.store(settings);
}

bool IsCloudEnabled()
{
    const EngineConfig* settings = gSettings.load();
    // Needs both an installed store and settings that allow it. The load and save functions below
    // test for the store alone.
    return gStore.load() != nullptr && settings && settings->IsCloudEnabled();
}

bool SetDataForKey(const char* key, const void* data, uint32_t size, bool compress)
{
    // Null data is accepted only together with a size of 0.
    if (!key || (size && !data))
        return false;
    if (!compress)
        return Store(key, data, size);

    // The limit applies to the size before compression, the same number GetDataForKey checks, so
    // no blob is written that loading would refuse for its stated size.
    if (size > kMaxCloudBlobBytes) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SetDataForKey [%s] - %u bytes exceed the blob limit of %u", key, size,
                             kMaxCloudBlobBytes);
        return false;
    }
    // compressBound gives the worst case, so even data that grows under compression fits the
    // buffer.
    const uLong bound = compressBound(uLong(size));
    uint8_t* buffer = static_cast<uint8_t*>(MemoryTryAllocate(kCloudBlobHeaderBytes + bound));
    if (!buffer) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SetDataForKey [%s] - no memory to compress %u bytes", key, size);
        return false;
    }
    // The header holds the magic in bytes 0 to 3 and the uncompressed size in bytes 4 to 7; the
    // zlib stream follows.
    WriteU32(buffer, kCloudBlobMagic);
    WriteU32(buffer + 4, size);
    uLongf compressedLength = bound;
    // Gives zlib a valid address when the payload is empty and data may be null; with a length of
    // 0 the byte is not read.
    static const Bytef kNothing = 0;
    const int result = compress2(buffer + kCloudBlobHeaderBytes, &compressedLength,
                                 size ? static_cast<const Bytef*>(data) : &kNothing, uLong(size), 9);
    if (result != Z_OK) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SetDataForKey [%s] - compressing %u bytes failed (zlib %d)", key, size,
                             result);
        MemoryFree(buffer);
        return false;
    }
    const uint32_t blobLength = uint32_t(compressedLength) + kCloudBlobHeaderBytes;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "SetDataForKey [%s] - compressed %d into %d bytes", key, int(size),
                    int(blobLength));
    const bool stored = Store(key, buffer, blobLength);
    MemoryFree(buffer);
    return stored;
}

bool GetRawDataForKey(const char* key, void** data, uint32_t* size)
{
    // Past this test the outputs are cleared first, so a later failure leaves null and 0 behind.
    if (!data || !size)
        return false;
    *data = nullptr;
    *size = 0;
    CloudKeyValueStore* store = gStore.load();
    if (!store || !key)
        return false;
    uint32_t length = 0;
    void* bytes = store->CopyData(key, &length);
    if (!bytes)
        return false;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "iCloud: Loaded %d bytes from key [%s]", int(length), key);
    *data = bytes;
    *size = length;
    return true;
}

bool GetDataForKey(const char* key, void** data, uint32_t* size, bool compressed)
{
    if (!data || !size)
        return false;
    *data = nullptr;
    *size = 0;
    if (!compressed)
        return GetRawDataForKey(key, data, size);

    // This function owns the raw value and frees it at the end, whether or not a result was
    // delivered.
    void* raw = nullptr;
    uint32_t rawLength = 0;
    if (!GetRawDataForKey(key, &raw, &rawLength))
        return false;
    bool delivered = false;
    const uint8_t* bytes = static_cast<const uint8_t*>(raw);
    // Values of 1 to 7 bytes cannot be blobs; they are ignored silently.
    if (rawLength >= kCloudBlobHeaderBytes) {
        // The stated size comes from the stored value, so it is checked before memory is sized
        // from it: a stream of 10 bytes may state at most 10320. The product is taken in 64 bits
        // because it passes 32 bits for streams above about 4 MB.
        const uint32_t statedSize = ReadU32(bytes + 4);
        const uint32_t streamLength = rawLength - kCloudBlobHeaderBytes;
        if (ReadU32(bytes) != kCloudBlobMagic) {
            gConsole.PrintErrorf(CHANNEL_DATA, "GetDataKey [%s] - invalid magic. Ignoring", key);
        } else if (statedSize > kMaxCloudBlobBytes ||
                   uint64_t(statedSize) > uint64_t(streamLength) * kMaxInflateRatio) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "GetDataForKey [%s] - a stream of %u bytes cannot hold the stated %u bytes. Ignoring",
                                 key, streamLength, statedSize);
        } else {
            // One spare byte: a stream that inflates to more than it states
            // fills it and is refused instead of being cut silently.
            uint8_t* output = static_cast<uint8_t*>(MemoryTryAllocate(size_t(statedSize) + 1));
            // Goes in as the room available and comes out as the length produced. For a stated 100
            // the room is 101: a stream of 101 bytes inflates but fails the comparison below, and
            // a longer one makes uncompress fail.
            uLongf outputLength = uLongf(statedSize) + 1;
            // A failed allocation is turned into a zlib error so that it shares the refusal
            // branch, where MemoryFree accepts the null.
            const int result =
                output ? uncompress(output, &outputLength, bytes + kCloudBlobHeaderBytes, uLong(streamLength))
                       : Z_MEM_ERROR;
            if (result == Z_OK && outputLength == statedSize) {
                gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "GetDataForKey [%s] - uncompressed %d into %d bytes",
                                key, int(rawLength), int(statedSize));
                *data = output;
                *size = statedSize;
                delivered = true;
            } else {
                gConsole.PrintErrorf(
                    CHANNEL_DATA, "GetDataForKey [%s] - the stream does not inflate to the stated %u bytes. Ignoring",
                    key, statedSize);
                MemoryFree(output);
            }
        }
    }
    MemoryFree(raw);
    return delivered;
}

bool SetSectionForKey(const char* key, uint32_t layoutSignature, const void* payload, uint32_t size)
{
    // Keeps 4 bytes free for the signature, so size + 4 stays within the blob limit that
    // SetDataForKey enforces.
    if (size > kMaxCloudBlobBytes - 4 || (size && !payload))
        return false;
    uint8_t* record = static_cast<uint8_t*>(MemoryTryAllocate(size_t(size) + 4));
    if (!record)
        return false;
    WriteU32(record, layoutSignature);
    if (size)
        std::memcpy(record + 4, payload, size);
    const bool stored = SetDataForKey(key, record, size + 4, true);
    MemoryFree(record);
    return stored;
}

bool GetSectionForKey(const char* key, uint32_t layoutSignature, void** payload, uint32_t* size)
{
    if (!payload || !size)
        return false;
    *payload = nullptr;
    *size = 0;
    void* record = nullptr;
    uint32_t length = 0;
    if (!GetDataForKey(key, &record, &length, true))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    // The length is tested first, so a record under 4 bytes is not read for a signature. The match
    // is exact: once a section's signature changes, records saved under the old one are ignored.
    if (length < 4 || ReadU32(bytes) != layoutSignature) {
        gConsole.PrintWarningf(CHANNEL_DATA,
                               "GetSectionForKey [%s] - the record is not of this section's layout. Ignoring", key);
        MemoryFree(record);
        return false;
    }
    const uint32_t payloadLength = length - 4;
    // The payload gets a block of its own because the caller must be able to free it, which a
    // pointer 4 bytes into the record would not allow. An empty payload still succeeds, with a
    // non-null block and a size of 0.
    void* copy = MemoryTryAllocate(payloadLength ? payloadLength : 1);
    if (!copy) {
        MemoryFree(record);
        return false;
    }
    if (payloadLength)
        std::memcpy(copy, bytes + 4, payloadLength);
    MemoryFree(record);
    *payload = copy;
    *size = payloadLength;
    return true;
}
