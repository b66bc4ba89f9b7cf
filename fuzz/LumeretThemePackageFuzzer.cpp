// Theme packages: the zip archive a theme ships as, opened with the SDK's
// reader, its root directory named and entries extracted by name (with and
// without regard to case) into a scratch folder.
//
// Oracle: nothing is ever written outside the output folder, and no
// temporary file of an extraction is left behind.

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/LMZipArchive.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = fuzzsupport::ScratchFolder() + "/theme";
    const std::string package = root + "/package.lumerettheme";
    const std::string output = root + "/out/inner";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(output, ignored);
    if (!fuzzsupport::WriteHostFile(package, data, size))
        return 0;

    LMZipArchive archive;
    if (archive.UnzipOpenFile(package)) {
        const std::string rootName = archive.RootDirectory();
        FUZZ_CHECK(rootName.empty() || LMZipArchive::IsSafeRelativePath(rootName));
        const char* names[] = {"master.ltd", "root/master.ltd", "theme/master.ltd", "../escape.ltd", "/abs.ltd"};
        for (const char* name : names)
            for (bool caseSensitive : {true, false})
                archive.UnzipSpecifiedFile(rootName.empty() ? name : rootName + "/" + name, output, caseSensitive);
        archive.UnzipCloseFile();
    }
    // Everything but the package lies inside the output folder, and no
    // extraction left its temporary file.
    for (fs::recursive_directory_iterator it(root, ignored), end; it != end; it.increment(ignored)) {
        const std::string path = it->path().string();
        FUZZ_CHECK(path == package || path == root + "/out" || path.rfind(output, 0) == 0);
        FUZZ_CHECK(path.find(".unzipping") == std::string::npos);
    }
    return 0;
}
