#include "core/base/Platform.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/files/FileSystem.h"
#include "core/threads/CommandThread.h"

#include <climits>
#include <cstring>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

char gBundlePath[4096] = "";
bool gPlatformStarted = false;
pthread_t gMainThread{};
unsigned gSystemMemoryMB = 0;

void CopyCut(char* out, size_t outSize, const char* begin, size_t length)
{
    if (!out || outSize == 0)
        return;
    if (length >= outSize)
        length = outSize - 1;
    std::memcpy(out, begin, length);
    out[length] = 0;
}

unsigned MeasureSystemMemoryMB()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return unsigned((unsigned long long)info.totalram * info.mem_unit >> 20);
}

void FindExecutableFolder(char* out, size_t outSize)
{
    char path[PATH_MAX] = "";
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        CopyCut(out, outSize, ".", 1);
        return;
    }
    path[length] = 0;
    const char* slash = std::strrchr(path, '/');
    CopyCut(out, outSize, path, slash ? size_t(slash - path) : std::strlen(path));
}

}  // namespace

void InitializePlatform(const char* bundlePath)
{
    // A shell that started the platform before the engine keeps its main
    // thread and its timebase: times taken before stay comparable.
    if (!gPlatformStarted) {
        gPlatformStarted = true;
        gMainThread = CommandThread::GetCurrentThreadId();
        gSystemMemoryMB = MeasureSystemMemoryMB();
        Time::InitializeTimebase();
    }
    char folder[sizeof(gBundlePath)];
    if (bundlePath && *bundlePath)
        CopyCut(folder, sizeof(folder), bundlePath, std::strlen(bundlePath));
    else
        FindExecutableFolder(folder, sizeof(folder));
    // The engine starts the platform again on its application thread while
    // the main thread reads the folder: the same folder is not written again.
    if (std::strcmp(folder, gBundlePath) != 0)
        std::memcpy(gBundlePath, folder, sizeof(gBundlePath));
    // The program's own read-only files; kept when the platform is started again.
    if (!FileSystem::FindMount("locals"))
        FileSystem::MountDirectory("locals", gBundlePath);
}

void ShutdownPlatform()
{
    gPlatformStarted = false;
    gConsole.Close();
    FileSystem::UnmountAll();
}

const char* GetBundlePath()
{
    return gBundlePath;
}
pthread_t GetMainThreadId()
{
    return gMainThread;
}
unsigned GetSystemMemoryMB()
{
    return gSystemMemoryMB;
}

void SplitPath(const char* path, char* drive, size_t driveSize, char* directory, size_t directorySize, char* name,
               size_t nameSize, char* extension, size_t extensionSize)
{
    if (!path)
        path = "";
    const char* start = path;
    // A drive is the part before a ':' that comes before any separator.
    const char* colon = std::strchr(path, ':');
    const char* firstSeparator = std::strpbrk(path, "/\\");
    if (colon && (!firstSeparator || colon < firstSeparator)) {
        CopyCut(drive, driveSize, path, size_t(colon - path + 1));
        start = colon + 1;
    } else {
        CopyCut(drive, driveSize, "", 0);
    }
    const char* lastSeparator = nullptr;
    for (const char* c = start; *c; ++c)
        if (*c == '/' || *c == '\\')
            lastSeparator = c;
    const char* element = lastSeparator ? lastSeparator + 1 : start;
    CopyCut(directory, directorySize, start, size_t(element - start));
    const char* dot = std::strrchr(element, '.');
    if (!dot)
        dot = element + std::strlen(element);
    CopyCut(name, nameSize, element, size_t(dot - element));
    CopyCut(extension, extensionSize, dot, std::strlen(dot));
}
