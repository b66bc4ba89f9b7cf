#pragma once
// Owned texts held by reflected objects: PROPERTY_STRING members are an
// OwnedText (8-bit), PROPERTY_UNICODESTRING members an OwnedWideText (UTF-16
// code units). Both keep a private heap copy and hold null when empty, so an
// empty text and a missing one are the same value. Copies are deep.

#include <cstddef>
#include <cstdint>

class OwnedText {
public:
    OwnedText() = default;
    explicit OwnedText(const char* text) { Set(text); }
    OwnedText(const OwnedText& other) { Set(other.text_); }
    OwnedText(OwnedText&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    ~OwnedText() { Clear(); }
    OwnedText& operator=(const OwnedText& other);
    OwnedText& operator=(OwnedText&& other) noexcept;

    // Replaces the copy; a null or empty text clears it.
    void Set(const char* text);
    // Sets from length characters (not necessarily terminated).
    void Set(const char* text, size_t length);
    void Clear();

    // The text, or null when empty.
    const char* Get() const { return text_; }
    // The text, or "" when empty.
    const char* c_str() const { return text_ ? text_ : ""; }
    bool IsEmpty() const { return text_ == nullptr; }
    size_t Length() const;

    bool operator==(const OwnedText& other) const;
    bool operator!=(const OwnedText& other) const { return !(*this == other); }

private:
    char* text_ = nullptr;
};

class OwnedWideText {
public:
    OwnedWideText() = default;
    explicit OwnedWideText(const char16_t* text) { Set(text); }
    OwnedWideText(const OwnedWideText& other) { Set(other.text_); }
    OwnedWideText(OwnedWideText&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    ~OwnedWideText() { Clear(); }
    OwnedWideText& operator=(const OwnedWideText& other);
    OwnedWideText& operator=(OwnedWideText&& other) noexcept;

    void Set(const char16_t* text);
    // Sets from length units (not necessarily terminated).
    void Set(const char16_t* text, size_t length);
    // Sets from little-endian 2-byte units at any alignment.
    void SetFromBytes(const uint8_t* units, size_t length);
    // One code unit per byte of the 8-bit text.
    void SetFromNarrow(const char* text);
    void Clear();

    const char16_t* Get() const { return text_; }
    bool IsEmpty() const { return text_ == nullptr; }
    size_t Length() const;

    bool operator==(const OwnedWideText& other) const;
    bool operator!=(const OwnedWideText& other) const { return !(*this == other); }

    static size_t Length(const char16_t* text);

private:
    char16_t* text_ = nullptr;
};
