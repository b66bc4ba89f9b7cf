/*
 * Packs a folder into a deflated zip under one root directory, giving the same entries in the same
 * order for the same content. The target and the root name are checked first, then the file list
 * is taken and sorted, and then the archive is written under a temporary name. Failures up to the
 * closing of the archive remove that temporary file and leave an existing package as it was. The
 * final rename puts the finished archive in place in one step.
 */
#include "ThemePackage.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

zip_fileinfo FixedFileInfo()
{
    // Months count from zero here, so this is 1 January 2013, at midnight because the other fields
    // are zero.
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2013;
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    return info;
}

bool AddEntry(zipFile zip, const std::string& name, const std::string& bytes)
{
    const zip_fileinfo info = FixedFileInfo();
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return false;
    const bool written = bytes.empty() || zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())) == ZIP_OK;
    // The close stands first so that it runs even after a failed write; the entry counts as added
    // when both succeeded.
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

bool ReadFile(const fs::path& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[4096];
    size_t read = 0;
    // Bytes are appended, so the caller passes an empty string. A return of 0 means either the end
    // or an error, which ferror tells apart below.
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, read);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

}  // namespace

bool IsSafeRootName(const std::string& rootName)
{
    return !rootName.empty() && rootName != "." && rootName != ".." &&
           rootName.find_first_of("/\\") == std::string::npos;
}

bool WriteThemePackage(const std::string& sourceFolder, const std::string& rootName, const std::string& packagePath,
                       std::string& error)
{
    if (!IsSafeRootName(rootName)) {
        error = "the root name \"" + rootName +
                "\" is refused: it must be one folder name (no \"/\", \"\\\", \".\" or \"..\")";
        return false;
    }
    std::error_code failure;
    const fs::file_status existing = fs::status(packagePath, failure);
    if (fs::exists(existing) && !fs::is_regular_file(existing)) {
        error = packagePath + " is not a regular file (a folder, device or FIFO); it is not replaced";
        return false;
    }
    // For a package that does not exist yet, status leaves an error here, and the loop below stops
    // on one.
    failure.clear();
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(sourceFolder, failure), end; !failure && it != end; it.increment(failure))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), sourceFolder).generic_string());
    if (failure) {
        error = "cannot read the folder " + sourceFolder;
        return false;
    }
    // Directory iteration has no promised order. The list is also complete before the temporary
    // file is made, so that file cannot end up in its own package.
    std::sort(files.begin(), files.end());
    // A name of this run's own beside the package, renamed over it at the end.
    std::string temporary = packagePath + ".XXXXXX";
    // mkostemp overwrites the six X in place, so temporary then holds the real name. Being in the
    // package's folder keeps the rename within one file system.
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        error = "cannot create " + packagePath + " (" + std::strerror(errno) + ")";
        return false;
    }
    // The mode an ordinary new file gets (the temporary is made owner-only).
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
    // file mode 0644.
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    close(descriptor);
    zipFile zip = zipOpen(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        fs::remove(temporary, failure);
        error = "cannot create " + packagePath;
        return false;
    }
    bool written = AddEntry(zip, rootName + "/", std::string());
    for (const std::string& file : files) {
        std::string bytes;
        written =
            written && ReadFile(fs::path(sourceFolder) / file, bytes) && AddEntry(zip, rootName + "/" + file, bytes);
    }
    // zipClose runs after a failure too, to release the handle, and its result counts because it
    // writes the archive's directory.
    written = zipClose(zip, nullptr) == ZIP_OK && written;
    if (!written) {
        fs::remove(temporary, failure);
        error = "cannot write " + packagePath;
        return false;
    }
    fs::rename(temporary, packagePath, failure);
    if (failure) {
        error = "cannot write " + packagePath;
        return false;
    }
    return true;
}
