/*
 * Keeps one process-wide path in a function-local static, filled by Set or, failing that, by the
 * first Get.
 */
#include "platform/services/DeviceFolder.h"

#include <cstdlib>

namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

}  // namespace

namespace DeviceFolder {

void Set(const char* path)
{
    std::string folder = path && *path ? path : GetDefault();
    // Trailing slashes go, but a lone "/" stays: "/tmp/dev//" becomes "/tmp/dev".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    Folder() = folder;
}

const std::string& Get()
{
    // Folder() is empty only until the first Set.
    if (Folder().empty())
        Set(nullptr);
    return Folder();
}

std::string GetDefault()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data)
        return std::string(data) + "/TessaryDevice";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/TessaryDevice";
}

std::string SubFolder(const char* name)
{
    return Get() + "/" + name;
}

}  // namespace DeviceFolder
