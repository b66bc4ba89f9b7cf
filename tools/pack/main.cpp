// pack: builds the engine's container files from cooked data folders.
//
//   pack [options] <folder> <container.dat>   one container from one folder
//   pack [options] --data <cooked root> <out>  every data container
//
// With --data, each container of the engine's container mode is built from
// the cooked folder of the same name (letter case ignored): animations,
// common, scenes, sounds, templates, voices, videos, and textures-pvr (from
// "textures-pvr", else "textures"). A missing folder gives an empty
// container, so that every data mount of the game succeeds.

#include "ContainerBuilder.h"
#include "ToolFiles.h"

#include "core/files/DataMounts.h"
#include "core/text/NumberText.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

namespace {

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: pack [options] <folder> <container.dat>\n"
                      "       pack [options] --data <cooked root> <output folder>\n"
                      "\n"
                      "Builds container files (.dat data, .idx index) that the engine mounts. The folder the\n"
                      "output goes into must exist (with --data, the output folder itself is made).\n"
                      "\n"
                      "options:\n"
                      "  --compress            store entries as gzip members when that is smaller\n"
                      "  --seed <n>            hash seed stored in the index, 0 to 4294967295 (default 0)\n"
                      "  --max-part-bytes <n>  split the data into parts of at most n bytes, 1 to 4294967295\n"
                      "                        (\"_001.dat\" ..., at most four parts; the game mounts two)\n"
                      "  --quiet               print nothing but errors\n"
                      "  --help                this text\n");
}

// A whole number in decimal from 0 to max: no sign, no blanks, nothing after it.
bool ParseNumber(const char* text, uint64_t max, uint64_t& value)
{
    return ParseWholeNumberText(text, 0, max, value);
}

// The folder a path goes into must be there: the packer makes no folders
// but the output folder of --data itself.
bool ParentExists(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    return parent.empty() || std::filesystem::is_directory(parent, error);
}

// The entry of root whose name equals name without regard to case.
std::string FindFolderNoCase(const std::string& root, const char* name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (entry.is_directory(error) && strcasecmp(entry.path().filename().c_str(), name) == 0)
            return entry.path().string();
    }
    return std::string();
}

bool BuildOne(const ContainerBuilder::Options& options, const std::string& folder, const std::string& output,
              bool quiet)
{
    ContainerBuilder builder(options);
    if (!folder.empty() && !builder.AddFolder(folder)) {
        std::fprintf(stderr, "pack: cannot read the folder %s\n", folder.c_str());
        return false;
    }
    std::string error;
    if (!builder.Build(output, error)) {
        std::fprintf(stderr, "pack: %s: %s\n", output.c_str(), error.c_str());
        return false;
    }
    if (builder.GetPartCount() > 2)
        std::fprintf(stderr, "pack: warning: %s has %d parts; the game mounts only the first two\n", output.c_str(),
                     builder.GetPartCount());
    if (!quiet)
        std::printf("pack: %s: %zu files in %d part%s%s\n", output.c_str(), builder.GetFileCount(),
                    builder.GetPartCount(), builder.GetPartCount() == 1 ? "" : "s",
                    folder.empty() ? " (no cooked folder)" : "");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ContainerBuilder::Options options;
    bool dataMode = false;
    bool quiet = false;
    std::string positional[2];
    int positionalCount = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        uint64_t number = 0;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        if (std::strcmp(argument, "--compress") == 0) {
            options.compress = true;
        } else if (std::strcmp(argument, "--data") == 0) {
            dataMode = true;
        } else if (std::strcmp(argument, "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argument, "--seed") == 0 || std::strcmp(argument, "--max-part-bytes") == 0) {
            const bool seed = argument[2] == 's';
            const uint64_t lowest = seed ? 0 : 1;
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], UINT32_MAX, number) || number < lowest) {
                std::fprintf(stderr, "pack: %s takes a whole number %sfrom %llu to %u%s%s%s\n", argument,
                             seed ? "" : "of bytes ", static_cast<unsigned long long>(lowest), UINT32_MAX,
                             i + 1 < argc ? " (not \"" : " (none given)", i + 1 < argc ? argv[i + 1] : "",
                             i + 1 < argc ? "\")" : "");
                return 2;
            }
            if (seed)
                options.seed = uint32_t(number);
            else
                options.maxPartBytes = number;
            ++i;
        } else if (argument[0] != '-' && positionalCount < 2) {
            positional[positionalCount++] = argument;
        } else {
            std::fprintf(stderr, "pack: unexpected argument %s\n", argument);
            PrintUsage(stderr);
            return 2;
        }
    }
    if (positionalCount != 2) {
        PrintUsage(stderr);
        return 2;
    }
    // Refused before any work: a container in a folder that is not there
    // (no folder is made for it), a FIFO or a device.
    std::string refusal;
    if (!dataMode && !ToolFiles::CheckOutput(positional[1], {}, refusal)) {
        std::fprintf(stderr, "pack: %s\n", refusal.c_str());
        return 2;
    }
    if (dataMode && !ParentExists(positional[1])) {
        std::fprintf(stderr, "pack: the folder of the output %s does not exist; it is not created\n",
                     positional[1].c_str());
        return 2;
    }
    if (!dataMode)
        return BuildOne(options, positional[0], positional[1], quiet) ? 0 : 1;

    const std::string& root = positional[0];
    const std::string& output = positional[1];
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        std::fprintf(stderr, "pack: the cooked root %s is not a folder\n", root.c_str());
        return 1;
    }
    std::filesystem::create_directory(output, error);
    if (error || !std::filesystem::is_directory(output, error)) {
        std::fprintf(stderr, "pack: cannot create %s\n", output.c_str());
        return 1;
    }
    bool ok = true;
    for (int mount = 0; mount <= DATAMOUNT_TEXTURES; ++mount) {
        const char* container = GetDataContainerName(mount);
        std::string folder = FindFolderNoCase(root, container);
        if (folder.empty() && mount == DATAMOUNT_TEXTURES)
            folder = FindFolderNoCase(root, kDataMountNames[DATAMOUNT_TEXTURES]);
        ok = BuildOne(options, folder, output + "/" + container + ".dat", quiet) && ok;
    }
    return ok ? 0 : 1;
}
