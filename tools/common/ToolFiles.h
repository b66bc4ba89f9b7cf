#pragma once
// How the content tools open what they read and write. The tools run in
// builds and by hand on paths a person typed, so every file is checked
// before it is touched:
//  - an input is a regular file (a FIFO, a device such as /dev/zero or a
//    folder is refused at once, never waited on) and is read up to a limit;
//  - an output is a regular file or not there yet, goes into a folder that
//    exists (no folder is made for it), and is never one of the inputs;
//  - every write and the close are checked, so a full disc is a failure;
//  - a usage error ends the tool with kUsageStatus, any other failure with
//    kFailureStatus.
// Single-threaded tool code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ToolFiles {

constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;

// The largest input a tool reads unless it says otherwise.
constexpr size_t kMaxInputBytes = size_t(256) << 20;

// False, with the reason in error, when path is no regular file or holds
// more than maxBytes (for readers that open the file themselves: libpng,
// FreeType, cairo).
bool CheckInput(const std::string& path, size_t maxBytes, std::string& error);
// Reads a regular file whole (at most maxBytes).
bool ReadInput(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error);
bool ReadInput(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);
// False when path is not a folder.
bool CheckInputFolder(const std::string& path, std::string& error);

// False when path cannot be written as an output: its folder is missing, it
// is there and is no regular file, or it is the same file as one of inputs.
bool CheckOutput(const std::string& path, const std::vector<std::string>& inputs, std::string& error);
// Writes the bytes to path after CheckOutput's checks, through a temporary
// next to it that replaces it only when complete; every write and the close
// are checked. "-" is the standard output.
bool WriteOutput(const std::string& path, const void* data, size_t size, const std::vector<std::string>& inputs,
                 std::string& error);
bool WriteOutput(const std::string& path, const std::string& text, const std::vector<std::string>& inputs,
                 std::string& error);
// Makes a folder of a tool that writes a tree of outputs below the output
// folder it was given (its own layout: Textures/UI/...). False when a part
// of it is there as something other than a folder.
bool MakeOutputFolder(const std::string& folder, std::string& error);

}  // namespace ToolFiles
