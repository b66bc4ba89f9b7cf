/*
 * Converts scalar values to and from text and reverses the bytes of swapped numbers. PrintToBuffer
 * counts just the characters it stored, which lets FloatsToText append piece by piece, while
 * CopyTextOut answers 0 whatever it copied. Failed parsing differs by kind: missing floats become
 * 0, but colours and GUIDs report false and leave the caller's value alone.
 */
#include "core/reflection/PropertyKinds.h"

#include "core/reflection/LoadScope.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace PropertyKinds {

void ReverseBytes(uint8_t* bytes, uint32_t count)
{
    // Swaps pairs from the outside in, so it stops halfway: 11 22 33 44 becomes 44 33 22 11. Going
    // through the full count would swap everything back.
    for (uint32_t i = 0; i < count / 2; ++i) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[count - 1 - i];
        bytes[count - 1 - i] = t;
    }
}

uint32_t PrintToBuffer(char* buffer, uint32_t size, const char* format, ...)
{
    if (!buffer || size == 0)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (written < 0) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf answers the length the whole text needed, even when cut. For 11 characters and
    // size 8 this returns the 7 that were stored.
    return uint32_t(written) < size ? uint32_t(written) : size - 1;
}

uint32_t FloatsToText(const float* values, int count, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    uint32_t length = 0;
    buffer[0] = 0;
    // Stops once only the terminator has room. With size 12, "1.000000" takes 8 characters, the
    // next piece is cut to 3, and length 11 ends the loop.
    for (int i = 0; i < count && length + 1 < size; ++i)
        length += PrintToBuffer(buffer + length, size - length, i ? " %.6f" : "%.6f", double(values[i]));
    return length;
}

void FloatsFromText(const char* text, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = 0.0f;
    const char* at = text ? text : "";
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const float value = std::strtof(at, &end);
        // strtof leaves end at the start when it finds no number, so "1 2 x 4" gives 1, 2, 0, 0.
        if (end == at)
            break;
        values[i] = value;
        at = end;
    }
}

uint32_t CopyTextOut(const char* text, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    size_t length = text ? std::strlen(text) : 0;
    if (length >= size)
        length = size - 1;
    if (length)
        std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return 0;
}

// The whole unsigned range reads back: "4294967295" is 0xFFFFFFFF (a plain
// atoi would stop at 0x7FFFFFFF). Negative texts wrap like the signed
// conversion always did ("-1" is 0xFFFFFFFF); bad text gives 0.
uint32_t UnsignedFromText(const char* text)
{
    if (!text)
        return 0;
    return uint32_t(std::strtoull(text, nullptr, 10));
}

bool ColorFromText(const char* text, uint8_t bytes[4], float& intensity)
{
    if (!text)
        return false;
    int r = 0, g = 0, b = 0, a = 0;
    float i = 0;
    // All five fields must match. "1 0.5 0 1" stops at ".5" and falls through to the float form.
    if (std::sscanf(text, "%d %d %d %d %f", &r, &g, &b, &a, &i) == 5) {
        bytes[0] = uint8_t(r);
        bytes[1] = uint8_t(g);
        bytes[2] = uint8_t(b);
        bytes[3] = uint8_t(a);
        intensity = i;
        return true;
    }
    float x = 0, y = 0, z = 0, w = 0;
    if (std::sscanf(text, "%f %f %f %f", &x, &y, &z, &w) != 4)
        return false;
    // Colours brighter than 1 keep their hue in the bytes and their
    // brightness in the intensity.
    float brightest = x > y ? x : y;
    brightest = brightest > z ? brightest : z;
    // For "2 1 0 1" the scale is 2, giving bytes 255 127 0 255 and intensity 2. Alpha is not
    // divided, and colours no brighter than 1 keep scale 1.
    const float scale = brightest > 1.0f ? brightest : 1.0f;
    const float channels[4] = {x / scale, y / scale, z / scale, w};
    for (int c = 0; c < 4; ++c) {
        float v = channels[c] * 255.0f;
        // Clamped before the cast, since converting a float outside the byte's range is undefined.
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        bytes[c] = uint8_t(v);
    }
    intensity = scale;
    return true;
}

uint32_t ColorToText(const uint8_t bytes[4], float intensity, char* buffer, uint32_t size)
{
    return PrintToBuffer(buffer, size, "%d %d %d %d %.6f", bytes[0], bytes[1], bytes[2], bytes[3], double(intensity));
}

uint32_t GUIDValue::ToText(const View& value, char* buffer, uint32_t size)
{
    char text[GUID::kTextLength + 1];
    GUID::ToString(value, text, sizeof(text));
    CopyTextOut(text, buffer, size);
    // Measured in the buffer because CopyTextOut answers 0; a cut text therefore gives its cut
    // length.
    return buffer && size ? uint32_t(std::strlen(buffer)) : 0;
}

bool GUIDValue::FromText(const char* text, Storage& value)
{
    GUID parsed;
    if (!text || !GUID::FromString(parsed, text))
        return false;
    // Reached only after a successful parse, so bad text leaves value unchanged.
    value = MapGUIDThroughLoadScope(parsed);
    return true;
}

}  // namespace PropertyKinds
