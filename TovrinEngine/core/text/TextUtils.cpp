#include "core/text/TextUtils.h"

#include <cstring>
#include <strings.h>

char* ReplaceChar(char* text, char from, char to)
{
    if (!text)
        return nullptr;
    for (char* c = text; *c; ++c)
        if (*c == from)
            *c = to;
    return text;
}

void AppendStringToCharArray(DynArray<char>& array, const char* text)
{
    if (!text || !*text)
        return;
    const int length = int(std::strlen(text));
    const int start = array.Count();
    array.Reserve(start + length);
    array.Resize(start + length);
    std::memcpy(array.Data() + start, text, size_t(length));
}

void AppendWideStringToCharArray(DynArray<char>& array, const char16_t* text)
{
    if (!text)
        return;
    int length = 0;
    while (text[length])
        ++length;
    const int start = array.Count();
    array.Reserve(start + length);
    array.Resize(start + length);
    for (int i = 0; i < length; ++i)
        array[start + i] = char(text[i] & 0xFF);
}

bool WidenText(char16_t* out, size_t capacity, const char* text, size_t length)
{
    if (!out || capacity == 0)
        return false;
    size_t units = 0;
    if (text)
        for (; units < length && units + 1 < capacity; ++units)
            out[units] = char16_t(static_cast<unsigned char>(text[units]));
    out[units] = 0;
    return true;
}

bool WidenText(char16_t* out, size_t capacity, const char* text)
{
    return WidenText(out, capacity, text, text ? std::strlen(text) : 0);
}

int CompareNoCase(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}

size_t CopyText(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return 0;
    size_t length = text ? std::strlen(text) : 0;
    if (length >= size)
        length = size - 1;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
    return length;
}
