/*
 * Stores an offer's zip in the caches folder and unpacks it into a folder of the same name. The
 * path functions turn an identifier into both paths, or into an empty string that WriteZipFile and
 * Unzip answer with false. Unzip walks the archive and hands each entry to ExtractCurrent, which
 * writes into a scratch folder and adds to a byte count shared by the whole archive. The final
 * folder appears by a single rename, so other code can take its existence as proof of a complete
 * unpack.
 */
#include "publisher_sdk/offers/OfferPackage.h"

#include "publisher_sdk/offers/OfferRecords.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMZipArchive.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/ServiceFiles.h"

#include <minizip/unzip.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace OfferPackage {

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// remove deletes a file or an empty folder; a failure returns nonzero, which stops the walk and
// makes RemoveTree report false.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

bool RemoveTree(const std::string& path)
{
    // FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed.
    // FTW_PHYS keeps the walk from following links out of the tree.
    return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Makes every folder of the relative path's parent below root.
bool MakeParents(const std::string& root, const std::string& relative)
{
    // For "a/b/c.txt" this makes "a" and then "a/b"; the part after the last slash is left to the
    // caller.
    size_t at = relative.find('/');
    while (at != std::string::npos) {
        if (!ServiceFiles::MakeFolder(root + "/" + relative.substr(0, at), 0700))
            return false;
        at = relative.find('/', at + 1);
    }
    return true;
}

// Extracts the current entry to root/name; total counts the bytes read so far.
bool ExtractCurrent(unzFile zip, const std::string& root, const std::string& name, size_t& total)
{
    // The name must not be empty, which Unzip checks before the call. A trailing slash marks a
    // folder entry and is cut off before the path is checked.
    const bool isFolder = name.back() == '/';
    const std::string relative = isFolder ? name.substr(0, name.size() - 1) : name;
    if (!LMZipArchive::IsSafeRelativePath(relative) || relative.find('\\') != std::string::npos)
        return false;
    if (!MakeParents(root, relative))
        return false;
    const std::string path = root + "/" + relative;
    if (isFolder)
        return ServiceFiles::MakeFolder(path, 0700);
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    // O_EXCL makes a second entry of the same name fail the whole unpack instead of overwriting
    // the first, and O_NOFOLLOW refuses a link at that place.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    std::vector<char> buffer(64 * 1024);
    size_t entryBytes = 0;
    while (ok) {
        const int read = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        // Both counts are raised and checked before the block is written, so no data past a limit
        // reaches the disk.
        entryBytes += size_t(read);
        total += size_t(read);
        if (entryBytes > kMaxEntryBytes || total > kMaxTotalBytes) {
            ok = false;
            break;
        }
        ok = write(fd, buffer.data(), size_t(read)) == read;
    }
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    // A CRC mismatch is reported when the entry is closed after a full read.
    const int closed = unzCloseCurrentFile(zip);
    return ok && closed == UNZ_OK;
}

}  // namespace

std::string ZipPathForIdentifier(const std::string& identifier)
{
    return OffersFeed::IsSafeIdentifier(identifier) ? ApplicationFolders::Caches() + "/" + identifier + ".zip"
                                                    : std::string();
}

std::string DirectoryForIdentifier(const std::string& identifier)
{
    return OffersFeed::IsSafeIdentifier(identifier) ? ApplicationFolders::Caches() + "/" + identifier : std::string();
}

bool WriteZipFile(const std::string& bytes, const std::string& zipPath)
{
    if (zipPath.empty())
        return false;
    // An existing zip is kept whatever it holds and is not compared with the new bytes; to replace
    // a package, the old file has to be removed first.
    if (Exists(zipPath))
        return true;
    const size_t slash = zipPath.rfind('/');
    if (slash != std::string::npos && !ServiceFiles::MakeFolder(zipPath.substr(0, slash), 0700))
        return false;
    return ServiceFiles::WriteFileAtomically(zipPath, bytes, 0600);
}

bool Unzip(const std::string& zipPath, const std::string& directory)
{
    if (zipPath.empty() || directory.empty())
        return false;
    if (IsDirectory(directory))
        return true;
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip)
        return false;
    // The scratch folder lies beside the target so that the rename stays within one file system.
    // mkdtemp replaces the X characters in the string itself, so scratch then holds the real path.
    std::string scratch = directory + ".unpacking.XXXXXX";
    bool ok = mkdtemp(scratch.data()) != nullptr;
    const bool made = ok;
    size_t entries = 0;
    size_t total = 0;
    int step = ok ? unzGoToFirstFile(zip) : UNZ_OK;
    ok = ok && step == UNZ_OK;
    while (ok && step == UNZ_OK) {
        if (++entries > kMaxEntries) {
            ok = false;
            break;
        }
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof(name) || name[0] == '\0') {
            ok = false;
            break;
        }
        ok = ExtractCurrent(zip, scratch, std::string(name, info.size_filename), total);
        if (ok)
            step = unzGoToNextFile(zip);
    }
    // Only the end-of-list code means that every entry was visited; another code from stepping
    // forward fails the unpack.
    ok = ok && step == UNZ_END_OF_LIST_OF_FILE;
    unzClose(zip);
    if (ok)
        ok = rename(scratch.c_str(), directory.c_str()) == 0;
    // Also covers a failed rename. After a successful one the scratch path no longer exists and
    // nothing is left to remove.
    if (!ok && made && Exists(scratch) && !RemoveTree(scratch))
        LMLog("[DodeviDOR] Failed to remove ads directory '%s' created during unzip attempt that failed",
              scratch.c_str());
    return ok;
}

}  // namespace OfferPackage
