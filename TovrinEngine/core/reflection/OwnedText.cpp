/*
 * Keeps private heap copies of 8-bit and 16-bit texts, with a null pointer as the single form of
 * empty. The setters that take a text finish the new copy before they free the old one, and copy
 * assignment goes through them. Lengths are counted on demand up to the first zero, so a zero
 * inside a text set by length hides what follows from Length and from comparison.
 */
#include "core/reflection/OwnedText.h"

#include "core/base/Memory.h"

#include <cstring>
#include <utility>

// --- OwnedText ---------------------------------------------------------------

OwnedText& OwnedText::operator=(const OwnedText& other)
{
    if (this != &other)
        Set(other.text_);
    return *this;
}

OwnedText& OwnedText::operator=(OwnedText&& other) noexcept
{
    // The test is required here: on a self-move, Clear would free the very text that is to be
    // kept. Otherwise text_ is null after Clear, so the swap leaves other empty.
    if (this != &other) {
        Clear();
        std::swap(text_, other.text_);
    }
    return *this;
}

void OwnedText::Set(const char* text)
{
    Set(text, text ? std::strlen(text) : 0);
}

void OwnedText::Set(const char* text, size_t length)
{
    char* copy = nullptr;
    if (text && length > 0) {
        copy = static_cast<char*>(MemoryAllocate(length + 1));
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    // Freed only now because text may point into the current copy: Set(Get() + 2) on "abcdef"
    // gives "cdef".
    Clear();
    text_ = copy;
}

void OwnedText::Clear()
{
    MemoryFree(text_);
    // Null marks the text empty and keeps a later Clear, such as the destructor's, from freeing
    // the same block twice.
    text_ = nullptr;
}

size_t OwnedText::Length() const
{
    return text_ ? std::strlen(text_) : 0;
}

bool OwnedText::operator==(const OwnedText& other) const
{
    // Compares through c_str because strcmp does not accept null; two empty texts are equal.
    return std::strcmp(c_str(), other.c_str()) == 0;
}

// --- OwnedWideText -----------------------------------------------------------

OwnedWideText& OwnedWideText::operator=(const OwnedWideText& other)
{
    if (this != &other)
        Set(other.text_);
    return *this;
}

OwnedWideText& OwnedWideText::operator=(OwnedWideText&& other) noexcept
{
    if (this != &other) {
        Clear();
        std::swap(text_, other.text_);
    }
    return *this;
}

size_t OwnedWideText::Length(const char16_t* text)
{
    size_t length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

void OwnedWideText::Set(const char16_t* text)
{
    Set(text, Length(text));
}

void OwnedWideText::Set(const char16_t* text, size_t length)
{
    char16_t* copy = nullptr;
    if (text && length > 0) {
        copy = static_cast<char16_t*>(MemoryAllocateArray(length + 1, sizeof(char16_t)));
        // length counts units while memcpy counts bytes, hence the factor; the allocation has one
        // more unit for the terminator.
        std::memcpy(copy, text, length * sizeof(char16_t));
        copy[length] = 0;
    }
    Clear();
    text_ = copy;
}

void OwnedWideText::SetFromBytes(const uint8_t* units, size_t length)
{
    char16_t* copy = nullptr;
    if (units && length > 0) {
        copy = static_cast<char16_t*>(MemoryAllocateArray(length + 1, sizeof(char16_t)));
        // Reads 2 * length bytes, low byte first: AC 20 becomes 0x20AC whatever the byte order of
        // the host.
        for (size_t i = 0; i < length; ++i)
            copy[i] = char16_t(units[2 * i] | (units[2 * i + 1] << 8));
        copy[length] = 0;
    }
    Clear();
    text_ = copy;
}

void OwnedWideText::SetFromNarrow(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    char16_t* copy = nullptr;
    if (length > 0) {
        copy = static_cast<char16_t*>(MemoryAllocateArray(length + 1, sizeof(char16_t)));
        // Without the cast, a signed char of 0xE9 would be sign-extended to 0xFFE9 instead of
        // 0x00E9.
        for (size_t i = 0; i < length; ++i)
            copy[i] = char16_t(static_cast<unsigned char>(text[i]));
        copy[length] = 0;
    }
    Clear();
    text_ = copy;
}

void OwnedWideText::Clear()
{
    MemoryFree(text_);
    text_ = nullptr;
}

size_t OwnedWideText::Length() const
{
    return Length(text_);
}

bool OwnedWideText::operator==(const OwnedWideText& other) const
{
    const size_t length = Length();
    // Testing the length first keeps memcmp away from the null pointers of two empty texts.
    return length == other.Length() && (length == 0 || std::memcmp(text_, other.text_, length * 2) == 0);
}
