#pragma once
// Small text helpers shared across the engine.

#include "core/containers/DynArray.h"

#include <cstddef>
#include <cstdint>

// Replaces every occurrence of from with to, in place; answers the text (null for null).
char* ReplaceChar(char* text, char from, char to);
// Appends the characters (no terminator) to a byte array, growing it exactly.
void AppendStringToCharArray(DynArray<char>& array, const char* text);
// Appends a zero-terminated UTF-16 text, one byte (the low 8 bits) per unit.
void AppendWideStringToCharArray(DynArray<char>& array, const char16_t* text);
// Writes text as UTF-16, one unit per byte, at most capacity - 1 units and a
// zero unit. An empty or null text gives a single zero unit.
bool WidenText(char16_t* out, size_t capacity, const char* text, size_t length);
bool WidenText(char16_t* out, size_t capacity, const char* text);
// Case-insensitive ASCII comparison (like strcasecmp).
int CompareNoCase(const char* a, const char* b);
// Bounded copy that always terminates (when size > 0); answers the bytes copied.
size_t CopyText(char* out, size_t size, const char* text);
