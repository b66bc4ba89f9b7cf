/*
 * Gives the tests scratch folders, whole-file reads and writes, repeatable bytes and a record of
 * console output. ConsoleCapture takes over the global console while it lives: the console passes
 * its lines to Capture, and the queries flush it before they copy those lines under a lock.
 */
#include "engine/core/files/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessary-files-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer. On failure it
    // returns null, path_ stays empty and the destructor deletes nothing.
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    WriteHostFile(*this / relative, std::string(bytes.begin(), bytes.end()));
}

void WriteHostFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool HostPathExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::string MakeBytes(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    // The same length and seed give the same bytes on each run, as unsigned arithmetic wraps in a
    // defined way.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

ConsoleCapture::ConsoleCapture()
{
    gConsole.Close();
    ConsoleOutput output;
    output.stream = nullptr;
    output.minimumSeverity = 0;
    output.capture = &ConsoleCapture::Capture;
    output.captureContext = this;
    gConsole.Start(output);
}

ConsoleCapture::~ConsoleCapture()
{
    // The console holds a pointer to this object, so it is closed before the members go away.
    gConsole.Close();
}

void ConsoleCapture::Capture(void* self, int, int, const char* text)
{
    auto* capture = static_cast<ConsoleCapture*>(self);
    std::lock_guard<std::mutex> guard(capture->lock_);
    capture->lines_.push_back(text);
}

std::vector<std::string> ConsoleCapture::Lines()
{
    // Flush comes before the lock. Capture takes the same lock, so flushing while holding it could
    // wait forever.
    gConsole.Flush();
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

bool ConsoleCapture::Contains(const std::string& text)
{
    return Count(text) > 0;
}

// Counts matching lines, not occurrences: a line that holds the text twice adds 1.
int ConsoleCapture::Count(const std::string& text)
{
    int count = 0;
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

std::string ConsoleCapture::Matching(const std::string& text)
{
    std::string joined;
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            joined += line + "\n";
    return joined;
}

void ConsoleCapture::Clear()
{
    // Without the flush, lines written earlier could still arrive after the clear.
    gConsole.Flush();
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
}

}  // namespace testsupport
