// The cloud map block's layout (SceneLightmaps.h), apart from loading it to
// the renderer: the scene cooker writes the block with these alone.

#include "core/files/FileReader.h"
#include "render/scene/SceneLightmaps.h"

uint64_t SceneLightmaps::CloudMapBytes(uint32_t size)
{
    if (size == 0 || size > kMaxCloudMapSize || (size & (size - 1)) != 0)
        return 0;
    uint64_t bytes = 0;
    for (uint32_t level = size; level >= 1; level /= 2)
        bytes += uint64_t(level) * level;
    return bytes;
}

bool SceneLightmaps::WriteCloudMap(FileWriter& stream, uint32_t size, const float rectangle[4], const uint8_t* texels)
{
    const uint64_t bytes = CloudMapBytes(size);
    if (bytes == 0 || !texels)
        return false;
    return stream.WriteValue(size) && stream.WriteValue(uint32_t(bytes)) && stream.Write(rectangle, 16) &&
           stream.Write(texels, uint32_t(bytes));
}
