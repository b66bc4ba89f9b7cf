/*
 * Turns a name, an extension and a directory into one host path and opens it as a stream. Both
 * open functions build the path in a stack buffer, create the stream on the heap and hand it over
 * only if its constructor obtained a file, so the caller gets either a usable stream or null. The
 * input stream measures the file once, at opening, and afterwards checks reads against that size
 * and its own position. Deleting a stream closes its file.
 */
#include "core/reflection/ObjectFileStreams.h"

#include <cstring>

namespace {

bool IsTrimmed(char c)
{
    return c == '.' || c == '/' || c == '\\';
}

// Writes a zero over each dropped character, so out stays terminated at length. A directory such
// as "./" shrinks to nothing, and the name is then joined without a slash.
void TrimEnd(char* out, size_t& length)
{
    while (length > 0 && IsTrimmed(out[length - 1]))
        out[--length] = 0;
}

bool Append(char* out, size_t size, size_t& length, const char* text)
{
    const size_t add = std::strlen(text);
    // The extra 1 is the terminator: with size 8, seven characters fit and eight do not. A refused
    // text leaves out and length as they were.
    if (length + add + 1 > size)
        return false;
    std::memcpy(out + length, text, add + 1);
    length += add;
    return true;
}

constexpr size_t kMaxPath = 4096;

} // namespace

bool BuildObjectFilePath(char* out, size_t size, const char* name, const char* extension, const char* directory)
{
    if (!out || size == 0)
        return false;
    size_t length = 0;
    out[0] = 0;
    if (directory) {
        if (!Append(out, size, length, directory))
            return false;
        TrimEnd(out, length);
    }
    if (name) {
        const char* rest = name;
        // Without a directory a leading slash is kept, so "/data/x" stays absolute; after
        // "project" it is skipped and the result is "project/data/x".
        while (*rest && (length == 0 ? *rest == '.' : IsTrimmed(*rest)))
            ++rest;
        if (*rest) {
            if (length > 0 && !Append(out, size, length, "/"))
                return false;
            if (!Append(out, size, length, rest))
                return false;
            // Keeps the join with the extension to one dot: "a." with "txt" gives "a.txt".
            TrimEnd(out, length);
        }
    }
    if (extension) {
        const char* rest = extension;
        while (*rest && IsTrimmed(*rest))
            ++rest;
        if (*rest && (!Append(out, size, length, ".") || !Append(out, size, length, rest)))
            return false;
    }
    // Done last, because the trimming above accepts both slashes. Directory "project\", name
    // "ui\main" and extension ".xml" end as "project/ui/main.xml".
    for (size_t i = 0; i < length; ++i)
        if (out[i] == '\\')
            out[i] = '/';
    return true;
}

InputStream* OpenObjectInputStream(const char* name, const char* extension, const char* directory)
{
    char path[kMaxPath];
    if (!BuildObjectFilePath(path, sizeof(path), name, extension, directory))
        return nullptr;
    auto* stream = new HostFileInputStream(path);
    if (!stream->IsValid()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

OutputStream* OpenObjectOutputStream(const char* name, const char* extension, const char* directory)
{
    char path[kMaxPath];
    if (!BuildObjectFilePath(path, sizeof(path), name, extension, directory))
        return nullptr;
    auto* stream = new HostFileOutputStream(path);
    if (!stream->IsValid()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

// --- host file streams ---------------------------------------------------------

HostFileInputStream::HostFileInputStream(const char* path)
{
    file_ = std::fopen(path, "rb");
    if (!file_)
        return;
    // Stays -1 when the seek fails, so the check below also rejects a file that could not be
    // measured.
    long end = -1;
    if (std::fseek(file_, 0, SEEK_END) == 0)
        end = std::ftell(file_);
    // Files the engine reads are far below 4 GB; a larger or unmeasurable one
    // is not opened rather than misread.
    if (end < 0 || uint64_t(end) > 0xFFFFFFFFull || std::fseek(file_, 0, SEEK_SET) != 0) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    size_ = uint32_t(end);
}

HostFileInputStream::~HostFileInputStream()
{
    if (file_)
        std::fclose(file_);
}

bool HostFileInputStream::Read(void* buffer, uint32_t n)
{
    // position_ never passes size_, so the subtraction cannot wrap, while position_ + n could. A
    // request for zero bytes or for more than remains fails before the file is touched.
    if (!file_ || n == 0 || n > size_ - position_)
        return false;
    // A null buffer skips n bytes: the file position and position_ move on together without a
    // copy.
    if (!buffer) {
        if (std::fseek(file_, long(n), SEEK_CUR) != 0)
            return false;
        position_ += n;
        return true;
    }
    if (std::fread(buffer, 1, n, file_) != n)
        return false;
    position_ += n;
    return true;
}

bool HostFileInputStream::ReadByte(uint8_t& byte)
{
    return Read(&byte, 1);
}

HostFileOutputStream::HostFileOutputStream(const char* path)
{
    file_ = std::fopen(path, "wb");
}

HostFileOutputStream::~HostFileOutputStream()
{
    if (file_)
        std::fclose(file_);
}

bool HostFileOutputStream::Write(const void* data, uint32_t n)
{
    if (!file_)
        return false;
    // Unlike a read, an empty write succeeds; data is not looked at, so it may be null here.
    if (n == 0)
        return true;
    return std::fwrite(data, 1, n, file_) == n;
}
