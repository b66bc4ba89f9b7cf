/*
 * Reads input files and writes output files for tools, with a size limit on the one side and
 * all-or-nothing replacement on the other. CheckInput and ReadInput both go through OpenInput,
 * which examines the descriptor it opened rather than the path. WriteOutput runs CheckOutput
 * first, fills a temporary file beside the target and renames it into place. The public functions
 * report failure by returning false with a message in error, and leave error alone on success. No
 * state is kept between calls.
 */
#include "ToolFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ToolFiles {

namespace {

std::string SystemError(int number)
{
    return std::strerror(number);
}

// A larger unit is used only when it divides the count exactly, so a limit is never rounded in a
// message: 2097152 gives "2 MiB", but 1536 gives "1536 bytes".
std::string FormatBytes(size_t bytes)
{
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Expects a status that has already failed S_ISREG; the last return covers whatever kind is left.
const char* KindOf(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "not a regular file";
}

std::string NotRegular(const std::string& path, const struct stat& status)
{
    return path + " is " + KindOf(status) + ", not a regular file";
}

// Opens a regular file for reading: the open never waits (a FIFO without a
// writer), and what it opened is checked before a byte is read.
int OpenInput(const std::string& path, size_t maxBytes, size_t& size, std::string& error)
{
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal before
    // the type check refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + SystemError(errno);
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        // The message is built before close, which may change errno.
        error = "cannot read " + path + ": " + SystemError(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = NotRegular(path, status);
        ::close(fd);
        return -1;
    }
    // The limit is inclusive: a file of exactly maxBytes passes.
    if (uint64_t(status.st_size) > maxBytes) {
        error = path + " holds " + std::to_string(uint64_t(status.st_size)) + " bytes, more than the " +
                FormatBytes(maxBytes) + " it may";
        ::close(fd);
        return -1;
    }
    // A regular file never blocks: back to ordinary reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = size_t(status.st_size);
    return fd;
}

// Buffer needs one-byte elements, since done counts both bytes read and elements. The size from
// fstat is only a starting guess; the end of the file is where read returns 0.
template <class Buffer>
bool ReadWhole(const std::string& path, size_t maxBytes, Buffer& bytes, std::string& error)
{
    size_t size = 0;
    const int fd = OpenInput(path, maxBytes, size, error);
    if (fd < 0)
        return false;
    bytes.clear();
    bytes.resize(size);
    size_t done = 0;
    // The file may grow or shrink while it is read: what is read stays within the limit.
    for (;;) {
        // A full buffer does not prove the end of the file, and a read of length 0 would look like
        // it, so the buffer grows first. It stops one byte over the limit: with maxBytes 100 and
        // 100 bytes read it grows to 101, and a 101st byte shows the file is too long.
        if (done == bytes.size()) {
            if (bytes.size() >= maxBytes + 1)
                break;
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t got = ::read(fd, reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + SystemError(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    ::close(fd);
    if (done > maxBytes) {
        error = path + " holds more than the " + FormatBytes(maxBytes) + " it may";
        return false;
    }
    // Cuts off the unused room left by the last growth.
    bytes.resize(done);
    return true;
}

// Device and inode together identify a file, so hard links and different spellings of one path
// compare equal.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A single write may take fewer bytes than asked, so the loop moves on by what was accepted.
bool WriteAll(int fd, const void* data, size_t size, const std::string& path, std::string& error)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO stands in for the reason.
        if (put <= 0) {
            error = "cannot write " + path + ": " + SystemError(put < 0 ? errno : EIO);
            return false;
        }
        at += put;
        size -= size_t(put);
    }
    return true;
}

}  // namespace

// Applies the checks ReadInput makes, without reading. The answer holds only for that moment, and
// ReadInput checks again.
bool CheckInput(const std::string& path, size_t maxBytes, std::string& error)
{
    size_t size = 0;
    const int fd = OpenInput(path, maxBytes, size, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ReadInput(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error)
{
    return ReadWhole(path, maxBytes, bytes, error);
}

bool ReadInput(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error)
{
    return ReadWhole(path, maxBytes, bytes, error);
}

bool CheckInputFolder(const std::string& path, std::string& error)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = "cannot read the folder " + path + ": " + SystemError(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

bool CheckOutput(const std::string& path, const std::vector<std::string>& inputs, std::string& error)
{
    if (path.empty()) {
        error = "an empty output path";
        return false;
    }
    // A bare name such as "out.png" has an empty parent and lands in the current folder, so there
    // is nothing to check.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    struct stat status {};
    if (!parent.empty() && (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        error = "the folder of the output " + path + " does not exist; it is not created";
        return false;
    }
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return true;
        error = "cannot write " + path + ": " + SystemError(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = NotRegular(path, status) + "; it is not written";
        return false;
    }
    // Only an output that already exists gets here, as a missing one cannot be an input. Inputs
    // that cannot be examined are passed over.
    for (const std::string& input : inputs) {
        struct stat inputStatus {};
        if (::stat(input.c_str(), &inputStatus) == 0 && SameFile(status, inputStatus)) {
            error = path + ": the output is the input file; it is not overwritten";
            return false;
        }
    }
    return true;
}

bool WriteOutput(const std::string& path, const void* data, size_t size, const std::vector<std::string>& inputs,
                 std::string& error)
{
    // Standard output takes neither CheckOutput nor a temporary; the flush brings a buffered write
    // error to light here.
    if (path == "-") {
        if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            error = "cannot write the standard output: " + SystemError(errno);
            return false;
        }
        return true;
    }
    if (!CheckOutput(path, inputs, error))
        return false;
    // A temporary next to the output replaces it only when complete: a
    // failed run leaves the old output (or none), never a part of one.
    std::string temporary = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X's in place. Staying in the target's folder keeps
    // the later rename within one filesystem.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + SystemError(errno);
        return false;
    }
    // The mask can only be read by setting it, so it is put back at once. mkstemp creates a
    // private file; fchmod gives it an ordinary new file's mode, 0644 under a mask of 022.
    const mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    if (!written)
        error = "cannot write " + path + ": " + SystemError(errno);
    written = written && WriteAll(fd, data, size, path, error);
    // close can report a delayed write error, which must stop the rename. An earlier error keeps
    // its message.
    if (::close(fd) != 0 && written) {
        error = "cannot write " + path + ": " + SystemError(errno);
        written = false;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + SystemError(errno);
        written = false;
    }
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

bool WriteOutput(const std::string& path, const std::string& text, const std::vector<std::string>& inputs,
                 std::string& error)
{
    return WriteOutput(path, text.data(), text.size(), inputs, error);
}

bool MakeOutputFolder(const std::string& folder, std::string& error)
{
    // The stat decides, not code: a folder that already exists succeeds, and code only adds the
    // reason to the message.
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        error = "cannot make the folder " + folder + (code ? ": " + code.message() : std::string());
        return false;
    }
    return true;
}

}  // namespace ToolFiles
