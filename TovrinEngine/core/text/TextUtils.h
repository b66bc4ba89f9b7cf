#pragma once
// Small text helpers shared across the engine.

#include "core/containers/DynArray.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
// Case-insensitive ASCII comparison (like strcasecmp).
int CompareNoCase(const char* a, const char* b);
// Bounded copy that always terminates (when size > 0); answers the bytes copied.
size_t CopyText(char* out, size_t size, const char* text);
// Whether a space-separated list (a GL or EGL extension string) holds
// exactly the token: a longer name that merely begins with it does not count.
bool HasListToken(const char* list, const char* token);

// UTF-8. A well-formed sequence has a valid lead byte, its continuation
// bytes, the shortest form, and a code point up to U+10FFFF that is no
// surrogate.
// The sequence at text[at] (at < size): its code point and its length in
// bytes; false for a malformed one.
bool DecodeUtf8(const char* text, size_t size, size_t at, uint32_t& codePoint, size_t& length);
bool IsValidUtf8(const char* text, size_t size);
// The text as UTF-16 (code points above U+FFFF as surrogate pairs), appended
// to out; false at the first malformed sequence (out then holds the units
// before it).
bool Utf8ToUtf16(const char* text, size_t size, std::u16string& out);
// A zero-terminated UTF-16 text (null: none) as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const uint16_t* text);
