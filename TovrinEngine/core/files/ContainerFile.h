#pragma once
// Container files: the packed form of the data folders. A data file ("dat")
// holds the file contents back to back; an index file ("idx") maps each
// file's path hash to its place in the data file. File names are not stored:
// a path is found by the hash of its lower-cased text, so lookups ignore
// letter case by construction. The data tools (tools/pack) write these files.
//
// A ContainerMount serves one mount point from up to four pairs, searched
// newest first so later parts override earlier ones. The first pair is given
// as "<root>/<name>.dat"; further pairs replace its ".dat" with "_%03d.dat"
// numbered by their position in the mount (textures-pvr.dat, then
// textures-pvr_001.dat); each index name is its data name with "idx" for the
// last three characters.
//
// Index file, little-endian, no padding:
//
//   offset  size         field
//   0       1            version: 0 (anything else is rejected)
//   1       1            format byte: kept, no effect
//   2       1            compression of flagged entries: 0 none, 1 gzip
//                        (other kinds are rejected)
//   3       4            entry count
//   7       4            hash seed
//   11      17 x count   entries, sorted by hash (unsigned, ascending)
//
// Index entry (17 bytes):
//
//   0       4            hash of the path within the mount
//   4       4            stored length in the data file (compressed size)
//   8       4            size after decompression (= stored length when stored)
//   12      4            offset of the first byte in the data file
//   16      1            compressed flag (nonzero: the index's compression)
//
// An index shorter than its count promises, unsorted, with entries whose
// range overflows 32 bits or whose sizes disagree for a stored entry is
// rejected whole. A compressed entry's range is one gzip member.
//
// Path hash: the path within the mount without its leading "/", each
// character lower-cased (C locale), at most 2047 characters, hashed with
// MurmurHash2 (32-bit) under the index's seed and the multiplier given by the
// mounting code (0x5BD1E995 from the engine).

#include "core/containers/DynArray.h"
#include "core/files/Mount.h"

#include <cstddef>
#include <cstdint>

constexpr int MAX_CONTAINER_FILE_NUM = 4;
constexpr uint32_t kContainerHashMultiplier = 0x5BD1E995u;
constexpr uint32_t kContainerIndexHeaderBytes = 11;
constexpr uint32_t kContainerIndexEntryBytes = 17;
constexpr uint32_t kContainerMaxHashedCharacters = 2047;

enum ContainerCompression : uint8_t {
    CONTAINERCOMPRESSION_NONE = 0,
    CONTAINERCOMPRESSION_GZIP = 1,
};

struct ContainerIndexEntry {
    uint32_t hash = 0;
    uint32_t storedLength = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint8_t compressed = 0;
};

class ContainerIndex {
public:
    // Reads and checks the index file; false (logged) when it is missing,
    // of another version or inconsistent. A failed load keeps nothing.
    bool Load(const char* path);
    // Parses an index held in memory; name is for messages only.
    bool Parse(const uint8_t* bytes, size_t length, const char* name);
    // The entry of a path within the mount ("/Shaders/Shaders.DefBin").
    bool Find(const char* path, ContainerIndexEntry& entry) const;
    bool FindHash(uint32_t hash, ContainerIndexEntry& entry) const;

    void SetMultiplier(uint32_t multiplier) { multiplier_ = multiplier; }
    uint32_t GetMultiplier() const { return multiplier_; }
    uint32_t GetSeed() const { return seed_; }
    uint8_t GetFormat() const { return format_; }
    uint8_t GetCompression() const { return compression_; }
    int GetEntryCount() const { return entries_.Count(); }
    const ContainerIndexEntry& GetEntry(int i) const { return entries_[i]; }

    // The hash of a name relative to the mount ("Shaders/Shaders.DefBin").
    static uint32_t HashName(const char* name, uint32_t seed, uint32_t multiplier);
    // The hash of a path within the mount: its first character (the "/") is skipped.
    static uint32_t HashPath(const char* path, uint32_t seed, uint32_t multiplier);
    static uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed, uint32_t multiplier);

private:
    DynArray<ContainerIndexEntry> entries_;
    uint32_t seed_ = 0;
    uint32_t multiplier_ = kContainerHashMultiplier;
    uint8_t format_ = 0;
    uint8_t compression_ = 0;
};

class ContainerMount : public Mount {
public:
    // Loads the first pair and up to extraCount numbered ones; the mount is
    // valid when at least one pair was loaded. Asks the file-reader thread to
    // open each loaded data file into (slot, pair), and opens it once more for
    // the streams' large reads, which their own threads make. The streams
    // must be closed before the mount goes.
    ContainerMount(const char* mountPoint, const char* containerPath, int slot, uint32_t hashMultiplier,
                   int extraCount);
    ~ContainerMount() override;

    bool FileExists(const char* path) override;
    // A ContainerInputStream from the newest pair that holds the path; flags
    // are ignored.
    InputStream* OpenInputStream(const char* path, uint32_t flags) override;
    // Containers are read-only and have no listings or host paths.
    OutputStream* OpenOutputStream(const char* path, uint32_t flags) override;
    DirectoryListing* OpenListing(const char* path, const char* pattern) override;
    // False (logged) when all four pairs are in use.
    bool AddExtraFiles(const char* containerPath, int slot, uint32_t hashMultiplier, int extraCount) override;

    int GetPairCount() const { return pairCount_; }
    const ContainerIndex& GetIndex(int pair) const { return pairs_[pair].index; }
    const char* GetDataFileName(int pair) const { return pairs_[pair].dataFile; }
    const char* GetIndexFileName(int pair) const { return pairs_[pair].indexFile; }
    int GetSlot(int pair) const { return pairs_[pair].slot; }

private:
    bool AddContainerFiles(const char* containerPath, int slot, uint32_t hashMultiplier, int extraCount);

    struct Pair {
        int slot = 11;
        ContainerIndex index;
        char* dataFile = nullptr;
        char* indexFile = nullptr;
        int descriptor = -1;  // the streams' own handle of the data file
    };
    Pair pairs_[MAX_CONTAINER_FILE_NUM];
    int pairCount_ = 0;
};

// The data and index file names of a container's numbered part:
// part 0 is the path itself, part n > 0 replaces the path's last four
// characters with "_%03d.dat". Either output may be null.
void MakeContainerPartNames(const char* containerPath, int part, char* dataFile, size_t dataFileSize, char* indexFile,
                            size_t indexFileSize);
