#pragma once
// 16-byte identifier of entities and templates across files. GUIDs order from
// byte 15 down to byte 0; the text form is upper-case hex of bytes 15..0 in
// groups 8-4-4-4-12.

#include <cstddef>
#include <cstdint>

struct GUID {
    uint8_t bytes[16] = {};

    static constexpr size_t kTextLength = 36;
    // The all-zero GUID (no identifier).
    static const GUID ZERO;

    // Difference of the first differing byte (a minus b), scanning 15 to 0.
    static int Compare(const GUID& a, const GUID& b);
    // Writes the 36-character text and a terminator (needs size >= 37; a
    // smaller buffer receives the cut text).
    static void ToString(const GUID& guid, char* buffer, size_t size);
    // Reads the text form; false (out unchanged) unless all 16 fields match.
    static bool FromString(GUID& out, const char* text);
    // A new random GUID (version 4 layout bits).
    static void Generate(GUID& out);

    bool IsZero() const;
    bool operator==(const GUID& other) const { return Compare(*this, other) == 0; }
    bool operator<(const GUID& other) const { return Compare(*this, other) < 0; }
};

static_assert(sizeof(GUID) == 16);

// The GUID's text in a small value, for log lines.
struct GUIDText {
    explicit GUIDText(const GUID& guid) { GUID::ToString(guid, text, sizeof(text)); }
    const char* c_str() const { return text; }
    char text[GUID::kTextLength + 1];
};
