#pragma once
// The raw records of the saved game's checkpoint: little-endian values and
// strings as a u32 length and the bytes without terminator (0 for an empty
// string). A reader takes at most kMaxCheckpointString bytes of a string
// and refuses counts that the rest of the file cannot hold, so a damaged
// checkpoint fails its restore instead of reading past its end or
// allocating without bound. Application thread.

#include "core/files/FileReader.h"
#include "core/text/NameString.h"

#include <cstdint>

constexpr uint32_t kMaxCheckpointString = 1023;

bool WriteCheckpointString(FileWriter& out, const char* text);
// False (out unchanged) when the length exceeds the limit or the bytes are missing.
bool ReadCheckpointString(FileReader& in, NameString& out);
// A count of records each taking at least minimumBytes: false when the
// rest of the file cannot hold that many.
bool ReadCheckpointCount(FileReader& in, uint32_t minimumBytes, uint32_t& count);
