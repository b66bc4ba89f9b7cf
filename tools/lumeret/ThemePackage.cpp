#include "ThemePackage.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

zip_fileinfo FixedFileInfo()
{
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
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

bool ReadFile(const fs::path& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[4096];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, read);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

} // namespace

bool WriteThemePackage(const std::string& sourceFolder, const std::string& rootName, const std::string& packagePath,
                       std::string& error)
{
    std::error_code failure;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(sourceFolder, failure), end; !failure && it != end; it.increment(failure))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), sourceFolder).generic_string());
    if (failure) {
        error = "cannot read the folder " + sourceFolder;
        return false;
    }
    std::sort(files.begin(), files.end());
    const std::string temporary = packagePath + ".writing";
    zipFile zip = zipOpen(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        error = "cannot create " + packagePath;
        return false;
    }
    bool written = AddEntry(zip, rootName + "/", std::string());
    for (const std::string& file : files) {
        std::string bytes;
        written = written && ReadFile(fs::path(sourceFolder) / file, bytes) && AddEntry(zip, rootName + "/" + file, bytes);
    }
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
