#pragma once
// The zip-archive reader of the theme packages, over minizip's unzip
// interface: it opens an archive, names its root directory (the first entry,
// a name ending in "/" or "\") and extracts one entry by name into a folder.
//
// Extraction is careful with what the archive says: an entry whose stored
// name is absolute or climbs out with ".." is refused, an entry larger than
// kMaxEntryBytes is refused, and the bytes go to a temporary file beside the
// output that is renamed into place only after the whole entry was read and
// its CRC checked, so a failed read leaves nothing behind. Messages the
// platform's reader would hand its delegate are kept (LastMessage); the
// theming object sets no delegate, so they are not logged.
//
// One thread at a time (the theming object uses it on the main thread).

#include <string>

class LMZipArchive {
public:
    static constexpr size_t kMaxEntryBytes = 32 * 1024 * 1024;

    LMZipArchive() = default;
    ~LMZipArchive();
    LMZipArchive(const LMZipArchive&) = delete;
    LMZipArchive& operator=(const LMZipArchive&) = delete;

    // Opens the archive for reading and keeps it open; false when it cannot.
    bool UnzipOpenFile(const std::string& path);
    void UnzipCloseFile();
    bool IsOpen() const { return file_ != nullptr; }

    // The first entry's name without its slashes when it is a directory;
    // "" otherwise (and for a name that is no single safe folder name).
    std::string RootDirectory();
    // Extracts the entry named name (compared exactly, or without regard to
    // the case of a-z) to folder/<its stored name>. False when it is not
    // found, is refused, or cannot be read in full.
    bool UnzipSpecifiedFile(const std::string& name, const std::string& folder, bool caseSensitive);

    // The last message for the reader's delegate ("Error occurs", ...).
    const std::string& LastMessage() const { return lastMessage_; }

    // A relative path that stays inside its folder: not empty, not absolute,
    // no "." or ".." component, no NUL.
    static bool IsSafeRelativePath(const std::string& path);

private:
    void Message(const char* text) { lastMessage_ = text; }

    void* file_ = nullptr;  // unzFile
    std::string lastMessage_;
};
