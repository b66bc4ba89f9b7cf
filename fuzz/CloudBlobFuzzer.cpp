// Cloud key-value blobs: the value another device left under a key (a
// compressed blob - magic, stated size, zlib stream - or raw bytes, and the
// profile-section mirror with its layout signature), read through the cloud
// storage entry points from a key-value store that answers the input.
//
// Oracles: an accepted compressed blob inflates to exactly its stated size,
// and stored again and read back gives the same bytes.

#include "common/FuzzSupport.h"

#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/cloud/MemoryKeyValueStore.h"
#include "core/config/GameConfig.h"

#include <cstring>
#include <map>
#include <string>

namespace {

MemoryKeyValueStore gStore;
GameConfig gSettings;

std::string Take(void* data, uint32_t size)
{
    std::string bytes = data ? std::string(static_cast<const char*>(data), size) : std::string();
    MemoryFree(data);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    SetCloudKeyValueStore(&gStore);
    SetCloudSettings(&gSettings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gStore.values.clear();
    gStore.values["SavedGame"].assign(reinterpret_cast<const char*>(data), size);
    void* out = nullptr;
    uint32_t outSize = 0;
    if (GetDataForKey("SavedGame", &out, &outSize, true)) {
        const std::string inflated = Take(out, outSize);
        uint32_t stated = 0;
        FUZZ_CHECK(size >= kCloudBlobHeaderBytes);
        std::memcpy(&stated, data + 4, 4);
        FUZZ_CHECK(stated == inflated.size() && stated <= kMaxCloudBlobBytes);
        FUZZ_CHECK(SetDataForKey("Copy", inflated.data(), uint32_t(inflated.size()), true));
        FUZZ_CHECK(GetDataForKey("Copy", &out, &outSize, true));
        FUZZ_CHECK(Take(out, outSize) == inflated);
    }
    if (GetDataForKey("SavedGame", &out, &outSize, false))
        FUZZ_CHECK(Take(out, outSize) == std::string(reinterpret_cast<const char*>(data), size));
    if (GetSectionForKey("SavedGame", 0x01020304u, &out, &outSize))
        MemoryFree(out);
    return 0;
}
