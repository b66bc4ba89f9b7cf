#pragma once
// Value kinds of the scalar property types (ids 8 to 26): how one value is
// written, read, compared and printed. A kind is a small struct of static
// functions over a Storage type (what the member is) and a View type (what a
// getter answers and a setter takes); the property records of
// PropertyTemplates.h are built from them, and the list kinds use them per
// element. Multi-byte numbers are little-endian in the binary form; float,
// int, unsigned and the 16-bit kind are byte-swapped under
// SERIALIZEFLAG_SWAP_BYTES, every other kind is written as it lies in memory.
//
// | id | kind          | storage                | binary form                          | text form                   |
// |----|---------------|------------------------|--------------------------------------|-----------------------------|
// |  8 | float         | float                  | 4 bytes                              | "%.6f" / atof               |
// |  9 | int           | int32_t                | 4 bytes                              | "%d" / atoi                 |
// | 10 | unsigned      | uint32_t               | 4 bytes                              | "%u" / full unsigned range  |
// | 11 | 16-bit        | uint16_t               | 2 bytes                              | "%u" / atoi, low 16 bits    |
// | 12 | string        | OwnedText              | chars + 0 (null text: one 0)         | the text                    |
// | 13 | unicode       | OwnedWideText          | UTF-16 units + 0 unit                | "" / one unit per byte      |
// | 14 | vector        | 16-byte record         | 16 bytes                             | "%.6f" x4                   |
// | 15 | vector3       | 12-byte record         | 12 bytes                             | "%.6f" x3                   |
// | 16 | bounding box  | 32-byte record         | 32 bytes                             | "%.6f" x8                   |
// | 17 | quaternion    | 16-byte record         | 16 bytes                             | "%.6f" x4                   |
// | 18 | matrix        | 64-byte record         | 64 bytes                             | "%.6f" x16                  |
// | 19 | bool          | bool                   | 1 byte, 0 or 1                       | "%u" / atoi != 0            |
// | 20 | GUID          | GUID                   | 16 bytes                             | 8-4-4-4-12 hex, mapped      |
// | 21 | name string   | NameString             | 0, or 1 + chars + 0                  | the text                    |
// | 22 | colour        | 8-byte record          | R, G, B, A bytes, float intensity    | "%d %d %d %d %.6f"          |
// | 23 | char          | char                   | 1 byte                               | "%u" / atoi                 |
// | 24 | unsigned char | uint8_t                | 1 byte                               | "%u" / atoi                 |
// | 25 | bit vector    | StaticBitVector<N>     | N x 4 bytes                          | 8 hex digits per word       |
// | 26 | memory block  | any plain record       | its bytes                            | none                        |

#include "core/ids/BitVector.h"
#include "core/ids/GUID.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// A fixed number of 32-bit words of flags (the profiler lists use three).
template <int WordCount>
struct StaticBitVector {
    static constexpr int kWordCount = WordCount;
    uint32_t words[WordCount] = {};

    bool Get(int bit) const { return (words[bit >> 5] >> (bit & 31)) & 1u; }
    void Set(int bit, bool on)
    {
        if (on)
            words[bit >> 5] |= 1u << (bit & 31);
        else
            words[bit >> 5] &= ~(1u << (bit & 31));
    }
    bool operator==(const StaticBitVector& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
};

namespace PropertyKinds {

// --- shared helpers (PropertyKinds.cpp) ----------------------------------------
void ReverseBytes(uint8_t* bytes, uint32_t count);
// Prints count floats with "%.6f", blank-separated.
uint32_t FloatsToText(const float* values, int count, char* buffer, uint32_t size);
// Reads up to count blank-separated floats; the fields the text does not
// supply become 0.
void FloatsFromText(const char* text, float* values, int count);
// Copies text into buffer (cut, terminated); answers 0 as the string kinds do.
uint32_t CopyTextOut(const char* text, char* buffer, uint32_t size);
uint32_t UnsignedFromText(const char* text);
// The colour text: "%d %d %d %d %f", or four floats converted like a colour
// vector (bytes scaled by the brightest channel, which becomes the intensity).
// False when the text matches neither form.
bool ColorFromText(const char* text, uint8_t bytes[4], float& intensity);
uint32_t ColorToText(const uint8_t bytes[4], float intensity, char* buffer, uint32_t size);
uint32_t PrintToBuffer(char* buffer, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// --- numbers: float, int, unsigned, 16-bit -------------------------------------
template <PropertyType Type, class T>
struct Number {
    static constexpr PropertyType kType = Type;
    static constexpr uint32_t kMinimumSize = sizeof(T);
    // Lists of these elements are copied in one block when no swapping is asked.
    static constexpr bool kPlainData = Type == PROPERTY_UNSIGNED;
    using Storage = T;
    using View = T;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, View value, uint32_t flags)
    {
        if (buffer) {
            std::memcpy(buffer, &value, sizeof(T));
            if (flags & SERIALIZEFLAG_SWAP_BYTES)
                ReverseBytes(buffer, sizeof(T));
        }
        return sizeof(T);
    }
    static bool Read(BinaryReader& reader, Storage& value) { return reader.ReadBytes(&value, sizeof(T)); }
    static bool Equal(View a, View b) { return a == b; }
    static uint32_t ToText(View value, char* buffer, uint32_t size)
    {
        if constexpr (Type == PROPERTY_FLOAT)
            return PrintToBuffer(buffer, size, "%.6f", double(value));
        else if constexpr (Type == PROPERTY_INT)
            return PrintToBuffer(buffer, size, "%d", int(value));
        else
            return PrintToBuffer(buffer, size, "%u", unsigned(value));
    }
    static bool FromText(const char* text, Storage& value)
    {
        if constexpr (Type == PROPERTY_FLOAT)
            value = float(std::atof(text));
        else if constexpr (Type == PROPERTY_INT)
            value = std::atoi(text);
        else if constexpr (Type == PROPERTY_UNSIGNED)
            value = UnsignedFromText(text);
        else
            value = T(std::atoi(text));
        return true;
    }
};

// --- single bytes: bool, char, unsigned char -----------------------------------
template <PropertyType Type, class T>
struct Byte {
    static constexpr PropertyType kType = Type;
    static constexpr uint32_t kMinimumSize = 1;
    static constexpr bool kPlainData = Type != PROPERTY_BOOL;
    using Storage = T;
    using View = T;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, View value, uint32_t)
    {
        if (buffer)
            buffer[0] = Type == PROPERTY_BOOL ? uint8_t(value ? 1 : 0) : uint8_t(value);
        return 1;
    }
    static bool Read(BinaryReader& reader, Storage& value)
    {
        uint8_t byte = 0;
        if (!reader.ReadU8(byte))
            return false;
        if constexpr (Type == PROPERTY_BOOL)
            value = byte != 0;
        else
            value = T(byte);
        return true;
    }
    static bool Equal(View a, View b) { return a == b; }
    static uint32_t ToText(View value, char* buffer, uint32_t size)
    {
        return PrintToBuffer(buffer, size, "%u", unsigned(static_cast<uint8_t>(value)));
    }
    static bool FromText(const char* text, Storage& value)
    {
        const int number = std::atoi(text);
        if constexpr (Type == PROPERTY_BOOL)
            value = number != 0;
        else
            value = T(uint8_t(number));
        return true;
    }
};

// --- texts --------------------------------------------------------------------
struct String {
    static constexpr PropertyType kType = PROPERTY_STRING;
    static constexpr uint32_t kMinimumSize = 1;
    static constexpr bool kPlainData = false;
    using Storage = OwnedText;
    using View = const char*;

    static View Get(const Storage& value) { return value.Get(); }
    static void Set(Storage& value, View view) { value.Set(view); }
    static uint32_t Write(uint8_t* buffer, View value, uint32_t)
    {
        const uint32_t length = value ? uint32_t(std::strlen(value)) : 0;
        if (buffer) {
            if (length)
                std::memcpy(buffer, value, length);
            buffer[length] = 0;
        }
        return length + 1;
    }
    static bool Read(BinaryReader& reader, Storage& value)
    {
        const char* text = nullptr;
        uint32_t length = 0;
        if (!reader.TakeText(text, length))
            return false;
        value.Set(text, length);
        return true;
    }
    static bool Equal(View a, View b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
    static uint32_t ToText(View value, char* buffer, uint32_t size) { return CopyTextOut(value, buffer, size); }
    static bool FromText(const char* text, Storage& value)
    {
        value.Set(text);
        return true;
    }
};

struct UnicodeString {
    static constexpr PropertyType kType = PROPERTY_UNICODESTRING;
    static constexpr uint32_t kMinimumSize = 2;
    static constexpr bool kPlainData = false;
    using Storage = OwnedWideText;
    using View = const char16_t*;

    static View Get(const Storage& value) { return value.Get(); }
    static void Set(Storage& value, View view) { value.Set(view); }
    static uint32_t Write(uint8_t* buffer, View value, uint32_t)
    {
        const uint32_t length = uint32_t(OwnedWideText::Length(value));
        if (buffer) {
            for (uint32_t i = 0; i < length; ++i) {
                buffer[2 * i] = uint8_t(value[i]);
                buffer[2 * i + 1] = uint8_t(value[i] >> 8);
            }
            buffer[2 * length] = buffer[2 * length + 1] = 0;
        }
        return 2 * (length + 1);
    }
    static bool Read(BinaryReader& reader, Storage& value)
    {
        const uint8_t* units = nullptr;
        uint32_t length = 0;
        if (!reader.TakeWideText(units, length))
            return false;
        value.SetFromBytes(units, length);
        return true;
    }
    static bool Equal(View a, View b)
    {
        const size_t length = OwnedWideText::Length(a);
        return length == OwnedWideText::Length(b) && (length == 0 || std::memcmp(a, b, length * 2) == 0);
    }
    // Printed as an empty text.
    static uint32_t ToText(View, char* buffer, uint32_t size) { return CopyTextOut("", buffer, size); }
    static bool FromText(const char* text, Storage& value)
    {
        value.SetFromNarrow(text);
        return true;
    }
};

struct Name {
    static constexpr PropertyType kType = PROPERTY_NAMESTRING;
    static constexpr uint32_t kMinimumSize = 1;
    static constexpr bool kPlainData = false;
    using Storage = NameString;
    using View = const char*;

    static View Get(const Storage& value) { return value.Get(); }
    static void Set(Storage& value, View view) { value.Set(view); }
    // The empty name is the byte 0; any other name the byte 1, its characters and 0.
    static uint32_t Write(uint8_t* buffer, View value, uint32_t)
    {
        const uint32_t length = value ? uint32_t(std::strlen(value)) : 0;
        if (length == 0) {
            if (buffer)
                buffer[0] = 0;
            return 1;
        }
        if (buffer) {
            buffer[0] = 1;
            std::memcpy(buffer + 1, value, length);
            buffer[length + 1] = 0;
        }
        return length + 2;
    }
    static bool Read(BinaryReader& reader, Storage& value)
    {
        uint8_t marker = 0;
        if (!reader.ReadU8(marker))
            return false;
        if (marker == 0) {
            value.Set(nullptr);
            return true;
        }
        const char* text = nullptr;
        uint32_t length = 0;
        if (!reader.TakeText(text, length))
            return false;
        value.Set(text, length);
        return true;
    }
    static bool Equal(View a, View b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
    static uint32_t ToText(View value, char* buffer, uint32_t size) { return CopyTextOut(value, buffer, size); }
    static bool FromText(const char* text, Storage& value)
    {
        value.Set(text);
        return true;
    }
};

// --- records of floats: vector, vector3, bounding box, quaternion, matrix -----
template <PropertyType Type, class T, int FloatCount>
struct FloatRecord {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == FloatCount * sizeof(float),
                  "the member must hold exactly the kind's floats");
    static constexpr PropertyType kType = Type;
    static constexpr uint32_t kMinimumSize = sizeof(T);
    static constexpr bool kPlainData = Type == PROPERTY_VECTOR;
    using Storage = T;
    using View = T;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, const View& value, uint32_t)
    {
        if (buffer)
            std::memcpy(buffer, &value, sizeof(T));
        return sizeof(T);
    }
    static bool Read(BinaryReader& reader, Storage& value) { return reader.ReadBytes(&value, sizeof(T)); }
    // Floating-point records compare exactly, field by field.
    static bool Equal(const View& a, const View& b)
    {
        float fa[FloatCount];
        float fb[FloatCount];
        std::memcpy(fa, &a, sizeof(T));
        std::memcpy(fb, &b, sizeof(T));
        for (int i = 0; i < FloatCount; ++i)
            if (!(fa[i] == fb[i]))
                return false;
        return true;
    }
    static uint32_t ToText(const View& value, char* buffer, uint32_t size)
    {
        float floats[FloatCount];
        std::memcpy(floats, &value, sizeof(T));
        return FloatsToText(floats, FloatCount, buffer, size);
    }
    static bool FromText(const char* text, Storage& value)
    {
        float floats[FloatCount];
        FloatsFromText(text, floats, FloatCount);
        std::memcpy(&value, floats, sizeof(T));
        return true;
    }
};

// --- colour: four bytes R, G, B, A and a float intensity -----------------------
template <class T>
struct Color {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == 8, "a colour is four bytes and a float");
    static constexpr PropertyType kType = PROPERTY_COLOR;
    static constexpr uint32_t kMinimumSize = 8;
    static constexpr bool kPlainData = true;
    using Storage = T;
    using View = T;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, const View& value, uint32_t)
    {
        if (buffer)
            std::memcpy(buffer, &value, 8);
        return 8;
    }
    static bool Read(BinaryReader& reader, Storage& value) { return reader.ReadBytes(&value, 8); }
    static bool Equal(const View& a, const View& b)
    {
        float ia = 0;
        float ib = 0;
        std::memcpy(&ia, reinterpret_cast<const uint8_t*>(&a) + 4, 4);
        std::memcpy(&ib, reinterpret_cast<const uint8_t*>(&b) + 4, 4);
        return std::memcmp(&a, &b, 4) == 0 && ia == ib;
    }
    static uint32_t ToText(const View& value, char* buffer, uint32_t size)
    {
        uint8_t bytes[4];
        float intensity = 0;
        std::memcpy(bytes, &value, 4);
        std::memcpy(&intensity, reinterpret_cast<const uint8_t*>(&value) + 4, 4);
        return ColorToText(bytes, intensity, buffer, size);
    }
    static bool FromText(const char* text, Storage& value)
    {
        uint8_t raw[8];
        float intensity = 0;
        if (!ColorFromText(text, raw, intensity))
            return false;
        std::memcpy(raw + 4, &intensity, 4);
        std::memcpy(static_cast<void*>(&value), raw, 8);
        return true;
    }
};

// --- GUID -----------------------------------------------------------------------
struct GUIDValue {
    static constexpr PropertyType kType = PROPERTY_GUID;
    static constexpr uint32_t kMinimumSize = 16;
    static constexpr bool kPlainData = false;
    using Storage = GUID;
    using View = GUID;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, const View& value, uint32_t)
    {
        if (buffer)
            std::memcpy(buffer, value.bytes, 16);
        return 16;
    }
    static bool Read(BinaryReader& reader, Storage& value) { return reader.ReadBytes(value.bytes, 16); }
    static bool Equal(const View& a, const View& b) { return a == b; }
    static uint32_t ToText(const View& value, char* buffer, uint32_t size);
    // Parsed, then mapped through the open load scope; bad text changes nothing.
    static bool FromText(const char* text, Storage& value);
};

// --- fixed-size bit vector ---------------------------------------------------------
template <class T>
struct BitVectorValue {
    static constexpr PropertyType kType = PROPERTY_STATICBITVECTOR;
    static constexpr uint32_t kMinimumSize = sizeof(T);
    static constexpr bool kPlainData = false;
    using Storage = T;
    using View = T;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, const View& value, uint32_t)
    {
        if (buffer)
            std::memcpy(buffer, value.words, sizeof(value.words));
        return sizeof(value.words);
    }
    static bool Read(BinaryReader& reader, Storage& value)
    {
        return reader.ReadBytes(value.words, sizeof(value.words));
    }
    static bool Equal(const View& a, const View& b) { return a == b; }
    static uint32_t ToText(const View& value, char* buffer, uint32_t size)
    {
        char text[8 * T::kWordCount + 1];
        BitVector::ToString(value.words, T::kWordCount, text);
        CopyTextOut(text, buffer, size);
        return 8 * T::kWordCount < size ? 8 * T::kWordCount : (size ? size - 1 : 0);
    }
    // Words read before a bad character keep their new value.
    static bool FromText(const char* text, Storage& value)
    {
        BitVector::FromString(value.words, T::kWordCount, text);
        return true;
    }
};

// --- memory block of a fixed size ---------------------------------------------------
template <class T>
struct MemoryBlock {
    static_assert(std::is_trivially_copyable_v<T>, "a memory block is plain bytes");
    static constexpr PropertyType kType = PROPERTY_PUREMEMORYBLOCK;
    static constexpr uint32_t kMinimumSize = sizeof(T);
    static constexpr bool kPlainData = false;
    using Storage = T;
    using View = T;

    static View Get(const Storage& value) { return value; }
    static void Set(Storage& value, View view) { value = view; }
    static uint32_t Write(uint8_t* buffer, const View& value, uint32_t)
    {
        if (buffer)
            std::memcpy(buffer, &value, sizeof(T));
        return sizeof(T);
    }
    static bool Read(BinaryReader& reader, Storage& value) { return reader.ReadBytes(&value, sizeof(T)); }
    static bool Equal(const View& a, const View& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
    static uint32_t ToText(const View&, char* buffer, uint32_t size) { return CopyTextOut("", buffer, size); }
    static bool FromText(const char*, Storage&) { return false; }
};

// --- selecting the kind from the type id and the member's type ------------------------
// Unsupported combinations do not compile.
template <PropertyType Type, class Member>
struct Select;

template <>
struct Select<PROPERTY_FLOAT, float> {
    using Kind = Number<PROPERTY_FLOAT, float>;
};
template <>
struct Select<PROPERTY_INT, int32_t> {
    using Kind = Number<PROPERTY_INT, int32_t>;
};
template <>
struct Select<PROPERTY_UNSIGNED, uint32_t> {
    using Kind = Number<PROPERTY_UNSIGNED, uint32_t>;
};
template <>
struct Select<PROPERTY_UNSIGNED_SHORT, uint16_t> {
    using Kind = Number<PROPERTY_UNSIGNED_SHORT, uint16_t>;
};
template <>
struct Select<PROPERTY_STRING, OwnedText> {
    using Kind = String;
};
template <>
struct Select<PROPERTY_UNICODESTRING, OwnedWideText> {
    using Kind = UnicodeString;
};
template <class T>
struct Select<PROPERTY_VECTOR, T> {
    using Kind = FloatRecord<PROPERTY_VECTOR, T, 4>;
};
template <class T>
struct Select<PROPERTY_VECTOR3, T> {
    using Kind = FloatRecord<PROPERTY_VECTOR3, T, 3>;
};
template <class T>
struct Select<PROPERTY_BOUNDINGBOX, T> {
    using Kind = FloatRecord<PROPERTY_BOUNDINGBOX, T, 8>;
};
template <class T>
struct Select<PROPERTY_QUATERNION, T> {
    using Kind = FloatRecord<PROPERTY_QUATERNION, T, 4>;
};
template <class T>
struct Select<PROPERTY_MATRIX, T> {
    using Kind = FloatRecord<PROPERTY_MATRIX, T, 16>;
};
template <>
struct Select<PROPERTY_BOOL, bool> {
    using Kind = Byte<PROPERTY_BOOL, bool>;
};
template <>
struct Select<PROPERTY_GUID, GUID> {
    using Kind = GUIDValue;
};
template <>
struct Select<PROPERTY_NAMESTRING, NameString> {
    using Kind = Name;
};
template <class T>
struct Select<PROPERTY_COLOR, T> {
    using Kind = Color<T>;
};
template <>
struct Select<PROPERTY_CHAR, char> {
    using Kind = Byte<PROPERTY_CHAR, char>;
};
template <>
struct Select<PROPERTY_UNSIGNED_CHAR, uint8_t> {
    using Kind = Byte<PROPERTY_UNSIGNED_CHAR, uint8_t>;
};
template <int N>
struct Select<PROPERTY_STATICBITVECTOR, StaticBitVector<N>> {
    using Kind = BitVectorValue<StaticBitVector<N>>;
};
template <class T>
struct Select<PROPERTY_PUREMEMORYBLOCK, T> {
    using Kind = MemoryBlock<T>;
};

template <PropertyType Type, class Member>
using KindOf = typename Select<Type, Member>::Kind;

// The member type an accessor property converts through when none is named.
template <PropertyType Type>
struct DefaultStorage {
    using Type_ = void;
};
template <>
struct DefaultStorage<PROPERTY_FLOAT> {
    using Type_ = float;
};
template <>
struct DefaultStorage<PROPERTY_INT> {
    using Type_ = int32_t;
};
template <>
struct DefaultStorage<PROPERTY_UNSIGNED> {
    using Type_ = uint32_t;
};
template <>
struct DefaultStorage<PROPERTY_UNSIGNED_SHORT> {
    using Type_ = uint16_t;
};
template <>
struct DefaultStorage<PROPERTY_STRING> {
    using Type_ = OwnedText;
};
template <>
struct DefaultStorage<PROPERTY_UNICODESTRING> {
    using Type_ = OwnedWideText;
};
template <>
struct DefaultStorage<PROPERTY_BOOL> {
    using Type_ = bool;
};
template <>
struct DefaultStorage<PROPERTY_GUID> {
    using Type_ = GUID;
};
template <>
struct DefaultStorage<PROPERTY_NAMESTRING> {
    using Type_ = NameString;
};
template <>
struct DefaultStorage<PROPERTY_CHAR> {
    using Type_ = char;
};
template <>
struct DefaultStorage<PROPERTY_UNSIGNED_CHAR> {
    using Type_ = uint8_t;
};

}  // namespace PropertyKinds
