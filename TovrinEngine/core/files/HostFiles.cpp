/*
 * Opens and probes host files and matches path spellings against what is on disk. The open helpers
 * pick a plain or CRC stream and return it only when valid, so callers need just a null check. The
 * case-blind resolver walks a path one component at a time, searching a folder only where the
 * given spelling does not exist.
 */
#include "core/files/HostFiles.h"

#include "core/files/CrcFileStreams.h"
#include "core/files/FileStreams.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

InputStream* OpenHostInputStream(const char* path, uint32_t flags)
{
    // The casts give both branches one common pointer type, which the conditional operator needs.
    InputStream* stream = (flags & 1) ? static_cast<InputStream*>(new CrcFileInputStream(path))
                                      : static_cast<InputStream*>(new FileInputStream(path));
    if (!stream->IsValid()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

OutputStream* OpenHostOutputStream(const char* path, uint32_t flags, mode_t mode)
{
    OutputStream* stream = (flags & 1) ? static_cast<OutputStream*>(new CrcFileOutputStream(path, mode))
                                       : static_cast<OutputStream*>(new FileOutputStream(path, mode));
    if (!stream->IsValid()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

bool HostFileExists(const char* path)
{
    // Opening instead of querying the status makes an unreadable file count as absent. The "e"
    // keeps the descriptor from being inherited across exec.
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool PathHasParentReference(const char* path)
{
    if (!path)
        return false;
    const char* component = path;
    // The terminator closes a component just as a separator does, so a trailing ".." is found. In
    // "a/../b" the component starts at 2 and ends at 4 and matches; "a..b" and "..." do not.
    for (const char* c = path;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - component == 2 && component[0] == '.' && component[1] == '.')
                return true;
            if (*c == 0)
                return false;
            component = c + 1;
        }
    }
}

namespace {

bool Exists(const char* path)
{
    struct stat status {};
    // lstat looks at a link itself, so a link with a missing target still exists here.
    return lstat(path, &status) == 0;
}

// Finds an entry of folder whose name equals name without regard to case.
bool FindEntryNoCase(const char* folder, const char* name, size_t nameLength, char* found, size_t foundSize)
{
    DIR* directory = opendir(*folder ? folder : ".");
    if (!directory)
        return false;
    bool matched = false;
    while (const dirent* entry = readdir(directory)) {
        // Requiring equal lengths lets the caller overwrite the component in place. If several
        // entries differ only in case, the first one readdir returns wins.
        if (std::strlen(entry->d_name) == nameLength && strncasecmp(entry->d_name, name, nameLength) == 0 &&
            nameLength < foundSize) {
            std::memcpy(found, entry->d_name, nameLength);
            found[nameLength] = 0;
            matched = true;
            break;
        }
    }
    closedir(directory);
    return matched;
}

}  // namespace

bool ResolveHostPathNoCase(const char* path, char* out, size_t outSize)
{
    const size_t length = std::strlen(path);
    if (length >= outSize)
        return false;
    std::memcpy(out, path, length + 1);
    if (Exists(out))
        return true;
    // Walk the components: out holds the resolved prefix, with the rest of
    // the path still as given behind it, so every step can test the whole
    // prefix with one call.
    size_t start = out[0] == '/' ? 1 : 0;
    bool resolving = true;
    while (start < length && resolving) {
        size_t end = start;
        while (end < length && out[end] != '/')
            ++end;
        const size_t componentLength = end - start;
        if (componentLength == 0) {
            start = end + 1;
            continue;
        }
        const char saved = out[end];
        out[end] = 0;
        if (!Exists(out)) {
            char folder[4096];
            // The folder is the prefix without its trailing slash, except for the root. For
            // "/Data/maps", start 1 gives "/", where "data" may be found; start 6 then gives
            // length 5, "/data".
            const size_t folderLength = start == 0 ? 0 : (start == 1 ? 1 : start - 1);
            if (folderLength >= sizeof(folder)) {
                out[end] = saved;
                return true;
            }
            std::memcpy(folder, out, folderLength);
            folder[folderLength] = 0;
            char found[256];
            if (FindEntryNoCase(folder, out + start, componentLength, found, sizeof(found)))
                std::memcpy(out + start, found, componentLength);
            else
                resolving = false;  // nothing further can exist below a missing folder
        }
        out[end] = saved;
        start = end + 1;
    }
    return true;
}
