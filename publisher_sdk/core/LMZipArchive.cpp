/*
 * Reads a zip archive through one minizip handle and unpacks single entries to disk. UnzipOpenFile
 * must succeed first; RootDirectory and UnzipSpecifiedFile then each choose the handle's current
 * entry anew, so they can be called in either order. Extraction checks the stored name and size,
 * streams into a temporary file and renames it once the whole entry has passed. Failures return
 * false or an empty string, some with a message left in LastMessage.
 */
#include "LMZipArchive.h"

#include "platform/services/ServiceFiles.h"

#include <minizip/unzip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunkBytes = 4096;

std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void SetModificationTime(const std::string& path, const tm_unz& date)
{
    std::tm broken{};
    broken.tm_sec = int(date.tm_sec);
    broken.tm_min = int(date.tm_min);
    broken.tm_hour = int(date.tm_hour);
    broken.tm_mday = int(date.tm_mday);
    broken.tm_mon = int(date.tm_mon);
    // std::tm counts years from 1900, so a full year such as 2012 becomes 112; smaller values are
    // taken as already counted that way.
    broken.tm_year = int(date.tm_year) >= 1900 ? int(date.tm_year) - 1900 : int(date.tm_year);
    // Lets mktime work out whether daylight saving time applies; the date is read as local time.
    broken.tm_isdst = -1;
    const time_t when = std::mktime(&broken);
    if (when == time_t(-1))
        return;
    const timeval times[2] = {{when, 0}, {when, 0}};
    utimes(path.c_str(), times);
}

}  // namespace

LMZipArchive::~LMZipArchive()
{
    UnzipCloseFile();
}

bool LMZipArchive::UnzipOpenFile(const std::string& path)
{
    // An archive still open is closed first, so its handle is not lost; if the new one cannot be
    // opened, none is open.
    UnzipCloseFile();
    file_ = unzOpen(path.c_str());
    return file_ != nullptr;
}

void LMZipArchive::UnzipCloseFile()
{
    if (file_)
        unzClose(static_cast<unzFile>(file_));
    file_ = nullptr;
}

bool LMZipArchive::IsSafeRelativePath(const std::string& path)
{
    // Backslashes are refused outright, so callers must convert or strip them first.
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    // After a trailing slash start equals the size: "a/" ends with an empty last part and is
    // accepted.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "." || part == "..")
            return false;
        if (part.empty() && slash != std::string::npos && slash + 1 < path.size())
            return false;  // "a//b"
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

std::string LMZipArchive::RootDirectory()
{
    unzFile file = static_cast<unzFile>(file_);
    if (!file || unzGoToFirstFile(file) != UNZ_OK) {
        Message("Failed");
        return std::string();
    }
    if (unzOpenCurrentFile(file) != UNZ_OK) {
        Message("Failed to open zip file");
        return std::string();
    }
    unz_file_info info{};
    char name[256];
    // minizip cuts a longer name to the buffer without an error, so the reported length is
    // checked; names up to 255 bytes pass.
    if (unzGetCurrentFileInfo(file, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof(name)) {
        Message("Error occurs while getting file info");
        unzCloseCurrentFile(file);
        return std::string();
    }
    const std::string stored(name, info.size_filename);
    if (stored.empty() || (stored.back() != '/' && stored.back() != '\\')) {
        Message("Root directory not found");
        return std::string();
    }
    std::string root;
    for (char c : stored)
        if (c != '/')
            root += c;
    // The root names a folder under the themes folder: one plain name only.
    while (!root.empty() && root.back() == '\\')
        root.pop_back();
    // "Dark/" gives "Dark", while "../" leaves ".." and is refused here.
    if (root.empty() || !IsSafeRelativePath(root)) {
        Message("Root directory not found");
        return std::string();
    }
    return root;
}

bool LMZipArchive::UnzipSpecifiedFile(const std::string& name, const std::string& folder, bool caseSensitive)
{
    unzFile file = static_cast<unzFile>(file_);
    if (!file || name.empty() || name.size() > 255 ||
        unzLocateFile(file, name.c_str(), caseSensitive ? 1 : 2) != UNZ_OK)
        return false;
    if (unzOpenCurrentFile(file) != UNZ_OK) {
        Message("Error occurs");
        return false;
    }
    unz_file_info info{};
    char storedName[256];
    if (unzGetCurrentFileInfo(file, &info, storedName, sizeof(storedName), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof(storedName)) {
        Message("Error occurs while getting file info");
        unzCloseCurrentFile(file);
        return false;
    }
    std::string stored(storedName, info.size_filename);
    const bool isDirectory = !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
    // With slashes only, the path check below sees the ".." in "a\..\b" as a part of its own.
    for (char& c : stored)
        if (c == '\\')
            c = '/';
    std::string relative = stored;
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    if (!IsSafeRelativePath(relative) || info.uncompressed_size > kMaxEntryBytes) {
        Message("Refused entry name or size");
        unzCloseCurrentFile(file);
        return false;
    }
    // Built from the stored name, which may differ in case from the requested one.
    const std::string output = folder + "/" + relative;
    ServiceFiles::MakeFolder(isDirectory ? output : ParentFolder(output), 0700);
    if (isDirectory) {
        unzCloseCurrentFile(file);
        return true;
    }

    // The bytes go to a temporary file of this entry's own first (two
    // processes may unpack the same theme at once): only a complete, checked
    // entry takes the output's name.
    std::string temporary = output + ".XXXXXX";
    // mkostemp replaces the X's in place, so temporary then holds the real name. It lies in the
    // output's folder, which keeps the rename within one folder.
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only when fdopen
    // fails must it be closed by hand.
    FILE* out = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (!out) {
        if (descriptor >= 0) {
            close(descriptor);
            unlink(temporary.c_str());
        }
        unzCloseCurrentFile(file);
        return false;
    }
    std::vector<char> chunk(kChunkBytes);
    size_t total = 0;
    bool failed = false;
    while (true) {
        const int read = unzReadCurrentFile(file, chunk.data(), unsigned(chunk.size()));
        if (read < 0) {
            Message("Failed to reading zip file");
            failed = true;
            break;
        }
        if (read == 0)
            break;
        total += size_t(read);
        // Counted again here because an entry may unpack to more bytes than its stated size.
        if (total > kMaxEntryBytes || std::fwrite(chunk.data(), 1, size_t(read), out) != size_t(read)) {
            failed = true;
            break;
        }
    }
    // fclose stands first so that it runs even after a failure; it also flushes, so a full disk
    // may show up only here.
    failed = std::fclose(out) != 0 || failed;
    // Closing checks the entry's CRC once it was read to its end.
    const int closed = unzCloseCurrentFile(file);
    failed = failed || closed != UNZ_OK || total != info.uncompressed_size;
    // The test short-circuits, so a failed entry is never renamed; a good one replaces an existing
    // output file.
    if (failed || std::rename(temporary.c_str(), output.c_str()) != 0) {
        if (!failed)
            Message("Failed to reading zip file");
        unlink(temporary.c_str());
        return false;
    }
    // Comes after the writing, which sets the time itself. A failure to set the date does not fail
    // the extraction.
    if (info.dosDate != 0)
        SetModificationTime(output, info.tmu_date);
    return true;
}
