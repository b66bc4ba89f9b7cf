#pragma once
// Helpers for the file and resource tests: a scratch folder that removes
// itself, whole-file helpers and a capture of console lines.

#include "core/base/GameConsole.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes bytes to a file below the folder (folders created).
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

// Writes bytes to a host file, creating its folders.
void WriteHostFile(const std::string& path, const std::string& bytes);
// The whole host file; empty when missing.
std::string ReadHostFile(const std::string& path);
bool HostPathExists(const std::string& path);
// Deterministic pseudo-random bytes.
std::string MakeBytes(size_t length, uint32_t seed);

// Starts the console with a capture sink; lines are available after Lines().
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    // Every line captured so far (flushes the console first).
    std::vector<std::string> Lines();
    // True when some captured line contains text.
    bool Contains(const std::string& text);
    int Count(const std::string& text);
    // Every line holding the text, joined for a failure message.
    std::string Matching(const std::string& text);
    void Clear();

private:
    static void Capture(void* self, int severity, int channel, const char* text);
    std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
