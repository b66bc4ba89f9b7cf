// The cloud map block of a binary scene (SceneLightmaps::LoadCloudMap): size,
// byte count, world rectangle, the luminance texels of every mip level. The
// environment runs without a render thread, so its commands run here.
//
// Oracles: an accepted block has a power-of-two size whose mip chain is
// exactly the byte count and lies inside the input, and becomes the map in
// force; a refused one leaves the map as it was.

#include "common/FuzzSupport.h"

#include "render/scene/SceneLightmaps.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    gSceneLightmaps.Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    const uint32_t before = gSceneLightmaps.GetCloudMapSize();
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    const bool accepted = gSceneLightmaps.LoadCloudMap(reader);
    if (!accepted) {
        FUZZ_CHECK(gSceneLightmaps.GetCloudMapSize() == before);
        return 0;
    }
    uint32_t mapSize = 0;
    uint32_t byteCount = 0;
    FUZZ_CHECK(size >= 24);
    std::memcpy(&mapSize, data, 4);
    std::memcpy(&byteCount, data + 4, 4);
    FUZZ_CHECK(mapSize != 0 && (mapSize & (mapSize - 1)) == 0 && mapSize <= SceneLightmaps::kMaxCloudMapSize);
    FUZZ_CHECK(SceneLightmaps::CloudMapBytes(mapSize) == byteCount);
    FUZZ_CHECK(24 + uint64_t(byteCount) <= size);
    FUZZ_CHECK(gSceneLightmaps.GetCloudMapSize() == mapSize);
    return 0;
}
