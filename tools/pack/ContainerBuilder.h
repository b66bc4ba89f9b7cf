#pragma once
// Builds container files (the .dat/.idx pairs that ContainerMount reads) from
// host files. The layout is the engine's (core/files/ContainerFile.h); this
// side only decides what goes where:
//
// - entries are written in name order, back to back, into the first part
//   until the next one would pass the part limit, then into "_001", and so
//   on (at most four parts);
// - with compression each entry is stored as one gzip member when that is
//   smaller than the file, otherwise as it is;
// - names are hashed lower-cased, like the engine looks them up. Two names
//   with the same hash cannot be told apart by the engine, so the build is
//   refused, naming both; so are names that differ only in letter case.
//
// The files are replaced only when they were written completely, and
// numbered parts left over from an earlier, larger build are removed.

#include "core/files/ContainerFile.h"

#include <cstdint>
#include <string>
#include <vector>

class ContainerBuilder {
public:
    struct Options {
        uint32_t seed = 0;
        uint32_t multiplier = kContainerHashMultiplier;
        bool compress = false;
        uint64_t maxPartBytes = 0;  // 0: everything in one part
        uint8_t format = 0;
    };

    explicit ContainerBuilder(const Options& options) : options_(options) {}

    // name: the path within the mount, "/"-separated ("Shaders/Shaders.DefBin").
    void AddFile(const std::string& name, const std::string& hostPath);
    // Adds every regular file below folder under its relative name. False
    // when the folder cannot be read.
    bool AddFolder(const std::string& folder);
    size_t GetFileCount() const { return files_.size(); }

    // Writes containerPath (".../common.dat"), its index and any further
    // parts. False with a message in error when a hash collision, an
    // unreadable file or a write failure stopped the build; nothing is
    // replaced then.
    bool Build(const std::string& containerPath, std::string& error);
    // The number of parts the last successful Build wrote.
    int GetPartCount() const { return partCount_; }

private:
    struct File {
        std::string name;
        std::string hostPath;
        uint32_t hash = 0;
    };

    bool CheckNames(std::string& error);

    Options options_;
    std::vector<File> files_;
    int partCount_ = 0;
};
