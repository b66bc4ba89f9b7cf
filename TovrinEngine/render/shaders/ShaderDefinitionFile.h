#pragma once
// "Common/Shaders/Shaders.DefBin": the shader families of the program.
//
// All integers little-endian.
//
//   offset  size  field
//   0       4     magic 0x23ea5bc0 (kind and version of the format)
//   4       8     definition stamp: identifies this build of the definitions
//   12      4     family count N
//   16      ...   N family records: u32 payload size S, then S bytes: the
//                 family's properties in the reflection's binary form
//                 ("Name", "Deferred", "SolidNonDeferred", "Shader options",
//                 "Parameter definitions"; see ShaderDefinitions.h)
//
// Families are in ascending case-insensitive order of their names, and the
// options of each family likewise: lookups are binary searches. The reader
// refuses a file that breaks the order rather than sorting it, because the
// option order is also the bit order of every variant name made from it.

#include "core/containers/DynArray.h"

#include <cstdint>

class FileReader;
class FileWriter;
class ShaderFamily;

constexpr uint32_t kShaderDefinitionMagic = 0x23ea5bc0u;

// Reads every family. False, with one console line naming the problem and
// nothing appended, for a wrong magic ("Shaders.DefBin magic mismatch"), a
// count or size that the file cannot hold, a record that does not parse to
// exactly its size, or families or options out of order.
bool ReadShaderDefinitions(FileReader& reader, uint64_t& stamp, DynArray<ShaderFamily*>& families);

// Writes the file (tools and tests). False when a write failed.
bool WriteShaderDefinitions(FileWriter& writer, uint64_t stamp, const DynArray<ShaderFamily*>& families);

// Sorts the families and each family's options by name, case-insensitively
// (tools, before writing).
void SortShaderDefinitions(DynArray<ShaderFamily*>& families);

// A stamp that changes whenever the written families change: a 64-bit
// FNV-1a digest of their records.
uint64_t ComputeShaderDefinitionStamp(const DynArray<ShaderFamily*>& families);
