#include "platform/services/ServiceFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ServiceFiles {

bool MakeFolder(const std::string& path, mode_t mode)
{
    if (path.empty())
        return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    const bool created = mkdir(path.c_str(), mode) == 0;
    if (!created && errno != EEXIST)
        return false;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Only a folder made here gets the mode (whatever the umask made of it):
    // the user's own folder keeps the mode the user gave it.
    return !created || (info.st_mode & 07777) == mode || chmod(path.c_str(), mode) == 0;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode)
{
    // A name of this write's own: two writers of the same file (two
    // processes on one folder) never write into each other's temporary.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // The mode asked for, whatever the process's umask made of it.
    const bool complete = written == bytes.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0 || !complete || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes)
{
    bytes.clear();
    // Not waiting for a FIFO's writer: only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > maxBytes) {
        close(fd);
        return false;
    }
    bytes.resize(size_t(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    if (got != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool SetAsideDamagedFile(const std::string& path)
{
    return rename(path.c_str(), (path + ".damaged").c_str()) == 0;
}

std::string ToHex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

bool FromHex(const std::string& hex, std::string& bytes)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high << 4 | low);
    }
    return true;
}

int GetMode(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

}  // namespace ServiceFiles
