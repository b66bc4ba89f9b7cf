#pragma once
// The engine's handle for names that are stored many times and compared often
// (entities, templates, resources, localisation ids). Every distinct text is
// interned once in a process-wide table with a reference count, so equal texts
// have equal handles and comparing two names compares two pointers. A null
// handle is the empty name. Any thread may create, copy and release handles.

#include <cstddef>
#include <cstdint>

class FileReader;
class FileWriter;

class NameString {
public:
    NameString() = default;
    NameString(const char* text);  // NOLINT: implicit from text, like the engine always allowed
    NameString(const NameString& other);
    NameString(NameString&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    ~NameString() { Release(); }

    NameString& operator=(const NameString& other);
    NameString& operator=(NameString&& other) noexcept;
    NameString& operator=(const char* text)
    {
        Set(text);
        return *this;
    }

    // Takes the interned text (the null handle for a null or empty text).
    void Set(const char* text);
    // Sets from length characters (not necessarily terminated).
    void Set(const char* text, size_t length);

    // The text, or null for the empty name.
    const char* Get() const { return text_; }
    // The text, or "" for the empty name.
    const char* c_str() const { return text_ ? text_ : ""; }
    uint32_t Length() const;
    bool IsEmpty() const { return text_ == nullptr; }

    // Stream form: u32 length (0 for the empty name), then the characters
    // without terminator.
    bool Write(FileWriter& writer) const;
    // A length of 0 sets the empty name. A length larger than what the stream
    // still holds fails and leaves the name as it was.
    bool Read(FileReader& reader);

    bool operator==(const NameString& other) const { return text_ == other.text_; }
    bool operator!=(const NameString& other) const { return text_ != other.text_; }
    // Text comparison (for sorting by name).
    static int CompareText(const NameString& a, const NameString& b);

    // --- interning table statistics -----------------------------------------
    // Reference count of the record behind a handle (0 for the empty name).
    uint32_t ReferenceCount() const;
    // Sum of length + 9 over all interned records.
    static size_t TotalBytes();
    static int RecordCount();

    // The process-wide empty name.
    static const NameString& Empty();

private:
    void Release();

    const char* text_ = nullptr;
};
