#include "core/files/ContainerFile.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/ContainerInputStream.h"
#include "core/files/PhysicalFileReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

uint32_t Load32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryAllocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// --- hashing ---------------------------------------------------------------------------------

uint32_t ContainerIndex::MurmurHash2(const void* bytes, size_t length, uint32_t seed, uint32_t multiplier)
{
    const uint32_t m = multiplier;
    const auto* data = static_cast<const uint8_t*>(bytes);
    uint32_t h = seed ^ uint32_t(length);
    while (length >= 4) {
        uint32_t k = Load32(data);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    switch (length) {
    case 3: h ^= uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= uint32_t(data[0]);
        h *= m;
        break;
    default: break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t ContainerIndex::HashName(const char* name, uint32_t seed, uint32_t multiplier)
{
    char lowered[kContainerMaxHashedCharacters + 1];
    size_t length = 0;
    for (; name[length] && length < kContainerMaxHashedCharacters; ++length)
        lowered[length] = char(std::tolower(static_cast<unsigned char>(name[length])));
    return MurmurHash2(lowered, length, seed, multiplier);
}

uint32_t ContainerIndex::HashPath(const char* path, uint32_t seed, uint32_t multiplier)
{
    return HashName(*path ? path + 1 : path, seed, multiplier);
}

// --- ContainerIndex --------------------------------------------------------------------------

bool ContainerIndex::Load(const char* path)
{
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return false;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        std::fclose(file);
        return false;
    }
    if (uint64_t(status.st_size) >
        uint64_t(kContainerIndexHeaderBytes) + uint64_t(UINT32_MAX) * kContainerIndexEntryBytes) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: index %s is too large", path);
        std::fclose(file);
        return false;
    }
    const size_t size = size_t(status.st_size);
    auto* bytes = static_cast<uint8_t*>(MemoryTryAllocate(size ? size : 1));
    if (!bytes) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: no memory for the %zu bytes of index %s", size, path);
        std::fclose(file);
        return false;
    }
    const bool complete = std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    const bool parsed = complete && Parse(bytes, size, path);
    MemoryFree(bytes);
    return parsed;
}

bool ContainerIndex::Parse(const uint8_t* bytes, size_t length, const char* name)
{
    if (length < kContainerIndexHeaderBytes) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: index %s is shorter than its header", name);
        return false;
    }
    if (bytes[0] != 0) {
        gConsole.PrintErrorf(CHANNEL_FILES, "wrong index file version");
        return false;
    }
    const uint8_t format = bytes[1];
    const uint8_t compression = bytes[2];
    const uint32_t count = Load32(bytes + 3);
    const uint32_t seed = Load32(bytes + 7);
    if (compression > CONTAINERCOMPRESSION_GZIP) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: index %s uses the unknown compression kind %u", name,
                             compression);
        return false;
    }
    // The count is checked against the bytes present before anything is
    // allocated for it.
    const uint64_t available = (uint64_t(length) - kContainerIndexHeaderBytes) / kContainerIndexEntryBytes;
    if (uint64_t(count) > available) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: index %s is truncated at entry %u", name,
                             uint32_t(available));
        return false;
    }
    DynArray<ContainerIndexEntry> entries;
    entries.Reserve(int(count));
    const uint8_t* at = bytes + kContainerIndexHeaderBytes;
    for (uint32_t i = 0; i < count; ++i, at += kContainerIndexEntryBytes) {
        ContainerIndexEntry entry;
        entry.hash = Load32(at);
        entry.storedLength = Load32(at + 4);
        entry.size = Load32(at + 8);
        entry.offset = Load32(at + 12);
        entry.compressed = at[16];
        if (i > 0 && entry.hash < entries[int(i) - 1].hash) {
            gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: index %s is not sorted by hash at entry %u", name, i);
            return false;
        }
        if (uint64_t(entry.offset) + entry.storedLength > UINT32_MAX) {
            gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: entry %u of index %s ends beyond 4 GB", i, name);
            return false;
        }
        const bool stored = !entry.compressed || compression == CONTAINERCOMPRESSION_NONE;
        if (stored && entry.size != entry.storedLength) {
            gConsole.PrintErrorf(CHANNEL_DATA, "ContainerIndex: entry %u of index %s has size %u but stores %u bytes",
                                 i, name, entry.size, entry.storedLength);
            return false;
        }
        entries.Add(entry);
    }
    entries_ = std::move(entries);
    seed_ = seed;
    format_ = format;
    compression_ = compression;
    return true;
}

bool ContainerIndex::FindHash(uint32_t hash, ContainerIndexEntry& entry) const
{
    int low = 0;
    int high = entries_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (entries_[middle].hash < hash)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= entries_.Count() || entries_[low].hash != hash)
        return false;
    entry = entries_[low];
    return true;
}

bool ContainerIndex::Find(const char* path, ContainerIndexEntry& entry) const
{
    return FindHash(HashPath(path, seed_, multiplier_), entry);
}

// --- names ------------------------------------------------------------------------------------

void MakeContainerPartNames(const char* containerPath, int part, char* dataFile, size_t dataFileSize, char* indexFile,
                            size_t indexFileSize)
{
    char data[4096];
    size_t length = std::strlen(containerPath);
    if (length >= sizeof(data) - 16)
        length = sizeof(data) - 17;
    std::memcpy(data, containerPath, length);
    data[length] = 0;
    for (size_t i = 0; i < length; ++i)
        if (data[i] == '\\')
            data[i] = '/';
    if (part > 0) {
        const size_t stem = length >= 4 ? length - 4 : length;
        std::snprintf(data + stem, sizeof(data) - stem, "_%03d.dat", part);
        length = std::strlen(data);
    }
    if (dataFile && dataFileSize) {
        std::snprintf(dataFile, dataFileSize, "%s", data);
    }
    if (indexFile && indexFileSize) {
        if (length >= 3)
            std::memcpy(data + length - 3, "idx", 3);
        std::snprintf(indexFile, indexFileSize, "%s", data);
    }
}

// --- ContainerMount ----------------------------------------------------------------------------

ContainerMount::ContainerMount(const char* mountPoint, const char* containerPath, int slot, uint32_t hashMultiplier,
                               int extraCount)
    : Mount(mountPoint)
{
    valid_ = AddContainerFiles(containerPath, slot, hashMultiplier, extraCount);
}

ContainerMount::~ContainerMount()
{
    for (Pair& pair : pairs_) {
        MemoryFree(pair.dataFile);
        MemoryFree(pair.indexFile);
        if (pair.descriptor >= 0)
            close(pair.descriptor);
    }
}

bool ContainerMount::AddExtraFiles(const char* containerPath, int slot, uint32_t hashMultiplier, int extraCount)
{
    if (pairCount_ >= MAX_CONTAINER_FILE_NUM) {
        gConsole.PrintErrorf(CHANNEL_DATA, "AddExtraFiles failed - too many containers already added");
        return false;
    }
    AddContainerFiles(containerPath, slot, hashMultiplier, extraCount);
    return true;
}

bool ContainerMount::AddContainerFiles(const char* containerPath, int slot, uint32_t hashMultiplier, int extraCount)
{
    const int first = pairCount_;
    if (extraCount < 0)
        extraCount = 0;
    if (first + extraCount + 1 > MAX_CONTAINER_FILE_NUM) {
        gConsole.PrintWarningf(CHANNEL_DATA, "More than MAX_CONTAINER_FILE_NUM container files required");
        extraCount = MAX_CONTAINER_FILE_NUM - 1 - first;
    }
    int loaded = 0;
    for (int i = 0; i <= extraCount; ++i) {
        Pair& pair = pairs_[first + i];
        char dataFile[4096];
        char indexFile[4096];
        // The first pair is the path as given; the others are numbered by
        // their position in the mount.
        MakeContainerPartNames(containerPath, i == 0 ? 0 : first + i, dataFile, sizeof(dataFile), indexFile,
                               sizeof(indexFile));
        pair.index.SetMultiplier(hashMultiplier);
        if (!pair.index.Load(indexFile))
            break;
        MemoryFree(pair.dataFile);
        MemoryFree(pair.indexFile);
        pair.dataFile = CopyText(dataFile);
        pair.indexFile = CopyText(indexFile);
        pair.slot = slot;
        gPhysicalFileReader.OpenFile(slot, first + i, pair.dataFile);
        if (pair.descriptor >= 0)
            close(pair.descriptor);
        pair.descriptor = open(pair.dataFile, O_RDONLY | O_CLOEXEC);
        ++loaded;
    }
    pairCount_ += loaded;
    return loaded > 0;
}

bool ContainerMount::FileExists(const char* path)
{
    ContainerIndexEntry entry;
    for (int pair = pairCount_ - 1; pair >= 0; --pair)
        if (pairs_[pair].index.Find(path, entry))
            return true;
    return false;
}

InputStream* ContainerMount::OpenInputStream(const char* path, uint32_t)
{
    ContainerIndexEntry entry;
    for (int pair = pairCount_ - 1; pair >= 0; --pair) {
        const ContainerIndex& index = pairs_[pair].index;
        if (!index.Find(path, entry))
            continue;
        const uint8_t compression = entry.compressed ? index.GetCompression() : uint8_t(CONTAINERCOMPRESSION_NONE);
        return new ContainerInputStream(path, entry, compression, pairs_[pair].dataFile, pairs_[pair].descriptor,
                                        pairs_[pair].slot, pair);
    }
    return nullptr;
}

OutputStream* ContainerMount::OpenOutputStream(const char*, uint32_t)
{
    return nullptr;
}

DirectoryListing* ContainerMount::OpenListing(const char*, const char*)
{
    return nullptr;
}
