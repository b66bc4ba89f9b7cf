/*
 * Holds three folder overrides; a getter returns its override when one is set and otherwise works
 * out the default at each call, storing nothing.
 */
#include "platform/services/ApplicationFolders.h"

#include "platform/services/DeviceFolder.h"

#include "core/base/Platform.h"

namespace {

std::string gBundle;
std::string gDocuments;
std::string gCaches;

std::string WithoutTrailingSlash(std::string path)
{
    // The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

namespace ApplicationFolders {

void SetBundle(const std::string& path)
{
    gBundle = WithoutTrailingSlash(path);
}

void SetDocuments(const std::string& path)
{
    gDocuments = WithoutTrailingSlash(path);
}

void SetCaches(const std::string& path)
{
    gCaches = WithoutTrailingSlash(path);
}

std::string Bundle()
{
    if (!gBundle.empty())
        return gBundle;
    const char* bundle = GetBundlePath();
    // A null or empty bundle path falls back to the working directory.
    return WithoutTrailingSlash(bundle && *bundle ? bundle : ".");
}

std::string Documents()
{
    return gDocuments.empty() ? DeviceFolder::SubFolder("Documents") : gDocuments;
}

std::string Caches()
{
    return gCaches.empty() ? DeviceFolder::SubFolder("Caches") : gCaches;
}

}  // namespace ApplicationFolders
