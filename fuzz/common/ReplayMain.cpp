// Runs a fuzz target over files instead of fuzzing: the driver of every
// target in builds without libFuzzer (gcc, the normal build). Each argument
// is a file or a folder whose regular files are run in name order; missing
// paths are skipped. The empty input runs first. CTest replays every target's
// seed corpus and its regression inputs this way, so an input that once
// broke a loader keeps being run by the ordinary test suite.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool RunFile(const std::filesystem::path& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<char> bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    static const char kNothing[1] = {0};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.empty() ? kNothing : bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    static const uint8_t kNothing[1] = {0};
    LLVMFuzzerTestOneInput(kNothing, 0);
    size_t count = 1;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                count += RunFile(file) ? 1 : 0;
        } else if (std::filesystem::is_regular_file(path, error)) {
            count += RunFile(path) ? 1 : 0;
        }
    }
    std::printf("%s: replayed %zu inputs\n", argc > 0 ? argv[0] : "fuzz", count);
    return 0;
}
