#include "core/resources/ResourceList.h"

#include "core/base/GameConsole.h"
#include "core/resources/ResourceManager.h"

void PreloadResourceListFile(const char* path)
{
    // The list is a reflected object; until it can be read, every list is
    // missing and the scene's resources load on demand.
    gConsole.PrintErrorf(2, "Cannot preload resource list from %s", path);
    gResourceManager.SetPendingResource(nullptr);
}
