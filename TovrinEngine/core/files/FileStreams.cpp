/*
 * Reads host files directly and writes them through a temporary sibling that is renamed over the
 * target. ReplacingFile does the writing work: Open creates the temporary, Write fills it and
 * remembers a failure, and Commit or Discard ends the cycle and frees both paths. FileOutputStream
 * wraps one ReplacingFile and commits it on destruction unless it was already ended.
 * FileInputStream keeps its own position next to the size taken at opening, so bounds are checked
 * without asking the host file.
 */
#include "core/files/FileStreams.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char* CopyString(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryAllocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Makes a finished rename durable. Best effort: a folder that cannot be
// opened or synced still holds the renamed file.
void SyncParentFolder(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    char folder[PATH_MAX];
    if (!slash) {
        std::strcpy(folder, ".");
    } else {
        // The folder of /a/b is /a, but for /b the slash itself is the folder, so one character is
        // kept instead of none.
        const size_t length = slash == path ? 1 : size_t(slash - path);
        if (length >= sizeof(folder))
            return;
        std::memcpy(folder, path, length);
        folder[length] = 0;
    }
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

// Where a link to a file not made yet points, as a path from here.
bool LinkTarget(const char* link, char* target, size_t size)
{
    char text[PATH_MAX];
    // readlink does not terminate its result, so one byte is held back for the zero added below.
    const ssize_t length = readlink(link, text, sizeof(text) - 1);
    if (length <= 0)
        return false;
    text[length] = 0;
    const char* slash = std::strrchr(link, '/');
    // A relative link text counts from the folder of the link, so that folder is put in front:
    // /a/b/save pointing to ../c/f gives /a/b/../c/f. An absolute text is taken as it is.
    const int folderLength = text[0] == '/' || !slash ? 0 : int(slash - link + 1);
    const int written = std::snprintf(target, size, "%.*s%s", folderLength, link, text);
    return written > 0 && size_t(written) < size;
}

}  // namespace

// --- ReplacingFile ----------------------------------------------------------------

bool ReplacingFile::Open(const char* path, mode_t mode)
{
    Discard();
    if (!path || !*path)
        return false;
    char linkTarget[PATH_MAX];
    struct stat info {};
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        // realpath fails when the link's target does not exist yet; LinkTarget then works out the
        // name from the link text, so that the file can be created there.
        if (!realpath(path, linkTarget) && !LinkTarget(path, linkTarget, sizeof(linkTarget))) {
            gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: %s is a link to nothing that can be written (%s)", path,
                                 std::strerror(errno));
            return false;
        }
        path = linkTarget;
    }
    // A failing stat is let through, because the target may simply not exist yet.
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "ReplacingFile: %s is not a regular file (a folder, device or FIFO); "
                             "it is not replaced",
                             path);
        return false;
    }
    const size_t length = std::strlen(path);
    path_ = CopyString(path);
    // The suffix takes seven characters and its terminator, hence the eight extra bytes.
    temporaryPath_ = static_cast<char*>(MemoryAllocate(length + 8));
    std::memcpy(temporaryPath_, path, length);
    std::memcpy(temporaryPath_ + length, ".XXXXXX", 8);
    // Replaces the X characters with a unique ending and creates the file in the target's folder,
    // which keeps the later rename within one file system.
    const int descriptor = mkostemp(temporaryPath_, O_CLOEXEC);
    if (descriptor < 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: cannot create a temporary file for %s (%s)", path,
                             std::strerror(errno));
        MemoryFree(temporaryPath_);
        MemoryFree(path_);
        temporaryPath_ = path_ = nullptr;
        return false;
    }
    file_ = fdopen(descriptor, "wb");
    if (!file_) {
        // No FILE owns the descriptor yet, so it is closed by hand and the temporary is removed
        // here.
        close(descriptor);
        unlink(temporaryPath_);
        MemoryFree(temporaryPath_);
        MemoryFree(path_);
        temporaryPath_ = path_ = nullptr;
        return false;
    }
    mode_ = mode;
    failed_ = false;
    return true;
}

bool ReplacingFile::Write(const void* data, size_t n)
{
    if (!file_ || failed_)
        return false;
    if (n == 0)
        return true;
    if (std::fwrite(data, 1, n, file_) != n) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: writing %s failed (%s); the previous file is kept", path_,
                             std::strerror(errno));
        // One failed write spoils the whole file: later writes are refused and Commit removes the
        // temporary instead of renaming it.
        failed_ = true;
        return false;
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (!file_)
        return false;
    // The order matters. Buffered bytes must reach the kernel before fsync can store them, and the
    // contents must be on disk before the rename makes them visible under the final name. Each
    // step runs only while ok holds, except the close, which is needed in either case.
    bool ok = !failed_;
    if (ok && std::fflush(file_) != 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: flushing %s failed (%s); the previous file is kept", path_,
                             std::strerror(errno));
        ok = false;
    }
    // mkostemp creates the file for its owner alone, so the requested permissions are set before
    // it takes the target's place.
    if (ok && fchmod(fileno(file_), mode_) != 0)
        ok = false;
    if (ok && fsync(fileno(file_)) != 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: syncing %s failed (%s); the previous file is kept", path_,
                             std::strerror(errno));
        ok = false;
    }
    // Testing ok after the close keeps an earlier failure from being reported a second time.
    if (std::fclose(file_) != 0 && ok) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: closing %s failed (%s); the previous file is kept", path_,
                             std::strerror(errno));
        ok = false;
    }
    file_ = nullptr;
    if (ok && std::rename(temporaryPath_, path_) != 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReplacingFile: cannot replace %s (%s); the previous file is kept", path_,
                             std::strerror(errno));
        ok = false;
    }
    if (ok)
        SyncParentFolder(path_);
    else
        unlink(temporaryPath_);
    MemoryFree(temporaryPath_);
    MemoryFree(path_);
    temporaryPath_ = path_ = nullptr;
    return ok;
}

void ReplacingFile::Discard()
{
    // After a Commit file_ is null, so a later Discard does not try to remove the temporary again.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        unlink(temporaryPath_);
    }
    MemoryFree(temporaryPath_);
    MemoryFree(path_);
    temporaryPath_ = path_ = nullptr;
}

// --- FileInputStream --------------------------------------------------------------

FileInputStream::FileInputStream(const char* path)
{
    if (!path || !*path)
        return;
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return;
    struct stat status {};
    // Opening a folder for reading can succeed on Linux, so the type is checked on the opened file
    // itself.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return;
    }
    // Sizes are 32-bit everywhere in the engine's file interfaces.
    if (uint64_t(status.st_size) > UINT32_MAX) {
        gConsole.PrintErrorf(CHANNEL_DATA, "FileInputStream: %s is larger than 4 GB", path);
        std::fclose(file);
        return;
    }
    file_ = file;
    size_ = uint32_t(status.st_size);
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    modificationTime_ = uint64_t(status.st_mtim.tv_sec) * 1000000000ull + uint64_t(status.st_mtim.tv_nsec);
}

FileInputStream::~FileInputStream()
{
    if (file_)
        std::fclose(file_);
}

bool FileInputStream::Read(void* buffer, uint32_t n)
{
    // position_ does not pass size_, so the subtraction cannot wrap. With size 10 and position 8,
    // a request for 3 bytes exceeds the 2 left and fails without moving.
    if (!file_ || n == 0 || n > size_ - position_)
        return false;
    if (!buffer) {
        if (std::fseek(file_, long(n), SEEK_CUR) != 0)
            return false;
        position_ += n;
        return true;
    }
    const size_t got = std::fread(buffer, 1, n, file_);
    // A short read still advances the position by the bytes obtained, in step with the host file,
    // although the call returns false.
    position_ += uint32_t(got);
    return got == n;
}

bool FileInputStream::ReadByte(uint8_t& byte)
{
    if (!file_ || position_ >= size_)
        return false;
    const int value = std::fgetc(file_);
    if (value == EOF)
        return false;
    byte = uint8_t(value);
    ++position_;
    return true;
}

// --- FileOutputStream -------------------------------------------------------------

FileOutputStream::FileOutputStream(const char* path, mode_t mode)
{
    // The result is not kept; a failed open shows through IsValid.
    file_.Open(path, mode);
}

FileOutputStream::~FileOutputStream()
{
    if (file_.IsOpen())
        Commit();
}

bool FileOutputStream::Write(const void* data, uint32_t n)
{
    return file_.Write(data, n);
}

bool FileOutputStream::Commit()
{
    // ReplacingFile::Commit returns false once its file is closed, so a repeated call after a
    // success is answered here. After a failed commit or a Discard, it stays false.
    if (committed_)
        return true;
    committed_ = file_.Commit();
    return committed_;
}
