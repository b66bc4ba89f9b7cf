#pragma once
// A mount point mapped onto a host directory.
//
// The data folders mix letter cases ("Common", "Templates") while the engine
// names them in lower case, and Linux file names are case-sensitive: a path
// that does not exist as spelled is looked up component by component without
// regard to case. Paths with ".." components are refused, so nothing reaches
// outside the directory. A mount marked private (the player's data) creates
// its files and folders readable by the owner only.

#include "core/files/Mount.h"

class DirectoryMount : public Mount {
public:
    // The directory is not checked here: a missing folder only makes opens fail.
    DirectoryMount(const char* mountPoint, const char* directory, bool privateData);
    ~DirectoryMount() override;

    bool FileExists(const char* path) override;
    InputStream* OpenInputStream(const char* path, uint32_t flags) override;
    OutputStream* OpenOutputStream(const char* path, uint32_t flags) override;
    // Directory mounts supply no listings.
    DirectoryListing* OpenListing(const char* path, const char* pattern) override;
    // The directory, a "/" unless path begins with one, and path, with every
    // existing component in the letter case found on disk; false when path
    // escapes the mount or does not fit.
    bool GetPhysicalPath(const char* path, char* out, size_t outSize) override;
    bool ResolveHostPath(const char* path, char* out, size_t outSize) const;
    const char* GetDirectory() const { return directory_; }
    bool IsPrivate() const { return private_; }

private:
    bool JoinPath(const char* path, char* out, size_t outSize) const;

    char* directory_ = nullptr;
    bool private_ = false;
};
