// vfs: looks into the engine's container files.
//
//   vfs list <container.dat> [--names <cooked folder>]
//   vfs cat <container.dat> <path>
//   vfs extract <container.dat> <path> <output file>
//
// Files are read the way the game reads them: the container and its
// numbered parts are mounted and the path goes through the file system and
// the file-reader thread. Names are not stored in containers; "list" shows
// them when the cooked folder the container was packed from is given.

#include "ToolFiles.h"
#include "core/files/ContainerFile.h"
#include "core/files/FileReader.h"
#include "core/files/FileStreams.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The name exists only inside this process: MountContainer mounts under it, List looks the mount
// up by it and ReadEntry puts it in front of entry paths, so the three must agree.
constexpr const char* kMountPoint = "vfs";

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: vfs list <container.dat> [--names <cooked folder>]\n"
                      "       vfs cat <container.dat> <path>\n"
                      "       vfs extract <container.dat> <path> <output file>\n"
                      "\n"
                      "Inspects container files (.dat data with its .idx index and the numbered\n"
                      "parts _001 to _003). Paths are relative to the container, for example\n"
                      "Shaders/Shaders.DefBin; letter case does not matter.\n");
}

// Mounts the container with every numbered part that exists.
bool MountContainer(const char* path)
{
    if (!gPhysicalFileReader.Start()) {
        std::fprintf(stderr, "vfs: cannot start the file reader\n");
        return false;
    }
    // The base container is mounted as well as the numbered parts, hence the last argument is one
    // less than MAX_CONTAINER_FILE_NUM.
    if (!FileSystem::MountContainer(kMountPoint, path, 0, kContainerHashMultiplier, MAX_CONTAINER_FILE_NUM - 1)) {
        std::fprintf(stderr, "vfs: %s is not a readable container (index missing, damaged or of another version)\n",
                     path);
        return false;
    }
    return true;
}

// Undoes MountContainer in reverse order: mounts go first, then the reader is stopped. Call it
// only when nothing obtained from the mount is still in use.
void Unmount()
{
    FileSystem::UnmountAll();
    gPhysicalFileReader.Stop();
}

// Prints one table per mounted data/index pair straight from the indexes; no entry data is read.
// With namesFolder, names are recovered by hashing the path of each file found there and matching
// the result against the entry hashes.
int List(const char* container, const char* namesFolder)
{
    std::map<uint32_t, std::string> names;
    if (!MountContainer(container))
        return 1;
    // The cast holds because MountContainer has just put a container, and nothing else, at this
    // mount point.
    auto* mount = static_cast<ContainerMount*>(FileSystem::FindMount(kMountPoint));
    if (namesFolder) {
        std::error_code error;
        // Passing the error code makes a folder that cannot be opened yield an empty range instead
        // of throwing, so the listing still appears, with "?" for the names.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(namesFolder, error)) {
            if (!entry.is_regular_file(error))
                continue;
            // Hashes are taken over the path below the folder, with forward slashes on every
            // platform: for the folder "cooked", cooked/Shaders/Shaders.DefBin becomes
            // Shaders/Shaders.DefBin.
            const std::string name = std::filesystem::relative(entry.path(), namesFolder, error).generic_string();
            // Seed and multiplier belong to an index, so the same name can hash differently in
            // each pair and is entered once per pair.
            for (int pair = 0; pair < mount->GetPairCount(); ++pair) {
                const ContainerIndex& index = mount->GetIndex(pair);
                // emplace keeps the first name if a hash is already in the map.
                names.emplace(ContainerIndex::HashName(name.c_str(), index.GetSeed(), index.GetMultiplier()), name);
            }
        }
    }
    for (int pair = 0; pair < mount->GetPairCount(); ++pair) {
        const ContainerIndex& index = mount->GetIndex(pair);
        std::printf("%s: version 0, format %u, compression %s, %d entries, seed 0x%08x\n", mount->GetDataFileName(pair),
                    index.GetFormat(), index.GetCompression() == CONTAINERCOMPRESSION_GZIP ? "gzip" : "none",
                    index.GetEntryCount(), index.GetSeed());
        std::printf("  %-10s %10s %10s %10s %4s  %s\n", "hash", "offset", "stored", "size", "gz", "name");
        for (int i = 0; i < index.GetEntryCount(); ++i) {
            const ContainerIndexEntry& entry = index.GetEntry(i);
            const auto name = names.find(entry.hash);
            std::printf("  0x%08x %10u %10u %10u %4s  %s\n", entry.hash, entry.offset, entry.storedLength, entry.size,
                        entry.compressed ? "yes" : "", name != names.end() ? name->second.c_str() : "?");
        }
    }
    // Has to come after the loops, which use the mount pointer and references into its indexes.
    Unmount();
    return 0;
}

// Reads the whole entry through the file system.
bool ReadEntry(const char* container, const char* path, std::vector<uint8_t>& bytes)
{
    if (!MountContainer(container))
        return false;
    // Shaders/Shaders.DefBin, for example, becomes vfs/Shaders/Shaders.DefBin.
    const std::string virtualPath = std::string(kMountPoint) + "/" + path;
    bool ok = false;
    {
        // The inner block destroys the reader before Unmount takes away the mount and the thread
        // it works with.
        FileReader reader(virtualPath.c_str(), nullptr, nullptr);
        if (!reader.IsOpen()) {
            std::fprintf(stderr, "vfs: %s is not in %s\n", path, container);
        } else {
            bytes.resize(reader.GetSize());
            // An entry of size zero counts as success without a Read call.
            ok = bytes.empty() || reader.Read(bytes.data(), uint32_t(bytes.size()));
            if (!ok)
                std::fprintf(stderr, "vfs: reading %s failed (data file missing or damaged)\n", path);
        }
    }
    Unmount();
    return ok;
}

// Only the entry's bytes go to stdout, with messages on stderr, so the output can be piped or
// redirected.
int Cat(const char* container, const char* path)
{
    std::vector<uint8_t> bytes;
    if (!ReadEntry(container, path, bytes))
        return 1;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        return 1;
    // Output may still sit in the stdio buffer after fwrite, so a full disk, for instance, may
    // show up only at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The entry is read completely before the output is touched, so a failed read leaves an existing
// output file as it was.
int Extract(const char* container, const char* path, const char* output)
{
    std::vector<uint8_t> bytes;
    if (!ReadEntry(container, path, bytes))
        return 1;
    std::string error;
    if (!ToolFiles::WriteOutput(output, bytes.data(), bytes.size(), {container}, error)) {
        std::fprintf(stderr, "vfs: %s\n", error.c_str());
        return 1;
    }
    std::printf("vfs: %s: %zu bytes\n", output, bytes.size());
    return 0;
}

}  // namespace

// Returns 0 on success, 1 when a command fails and 2 for a command line it does not recognise.
// argc includes the program name and must match exactly: "vfs list a.dat --names" has 4, fits no
// form and prints the usage to stderr.
int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return List(argv[2], nullptr);
    if (argc == 5 && std::strcmp(argv[1], "list") == 0 && std::strcmp(argv[3], "--names") == 0)
        return List(argv[2], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "cat") == 0)
        return Cat(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "extract") == 0)
        return Extract(argv[2], argv[3], argv[4]);
    PrintUsage(stderr);
    return 2;
}
