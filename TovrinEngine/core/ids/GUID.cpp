#include "core/ids/GUID.h"

const GUID GUID::ZERO = {};

#include "core/text/TextUtils.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

int GUID::Compare(const GUID& a, const GUID& b)
{
    for (int i = 15; i >= 0; --i) {
        if (a.bytes[i] != b.bytes[i])
            return int(a.bytes[i]) - int(b.bytes[i]);
    }
    return 0;
}

bool GUID::IsZero() const
{
    for (uint8_t b : bytes)
        if (b)
            return false;
    return true;
}

void GUID::ToString(const GUID& g, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    const uint8_t* b = g.bytes;
    std::snprintf(buffer, size, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[15], b[14],
                  b[13], b[12], b[11], b[10], b[9], b[8], b[7], b[6], b[5], b[4], b[3], b[2], b[1], b[0]);
}

namespace {

// Fills the buffer from the system's entropy source.
void ReadEntropy(uint8_t* out, size_t length)
{
    size_t filled = 0;
    while (filled < length) {
        const ssize_t got = getrandom(out + filled, length - filled, 0);
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    if (filled == length)
        return;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (filled < length) {
            const ssize_t got = read(fd, out + filled, length - filled);
            if (got <= 0)
                break;
            filled += size_t(got);
        }
        close(fd);
    }
}

// A battle makes an entity, each with its own identifier, for every shot: one
// system call fills the random bytes of 256 identifiers. Each thread keeps its
// own bytes, and a forked child drops the ones it inherited so that it never
// hands out its parent's.
constexpr size_t kEntropyPoolSize = 4096;
thread_local uint8_t tEntropyPool[kEntropyPoolSize];
thread_local size_t tEntropyLeft = 0;

void DropInheritedEntropy()
{
    std::memset(tEntropyPool, 0, sizeof(tEntropyPool));
    tEntropyLeft = 0;
}

void TakeEntropy(uint8_t* out, size_t length)
{
    static const int registered = pthread_atfork(nullptr, nullptr, DropInheritedEntropy);
    (void)registered;
    if (length > kEntropyPoolSize) {
        ReadEntropy(out, length);
        return;
    }
    if (tEntropyLeft < length) {
        ReadEntropy(tEntropyPool, kEntropyPoolSize);
        tEntropyLeft = kEntropyPoolSize;
    }
    uint8_t* taken = tEntropyPool + (kEntropyPoolSize - tEntropyLeft);
    std::memcpy(out, taken, length);
    // Bytes handed out are not kept where a later reader could find them.
    std::memset(taken, 0, length);
    tEntropyLeft -= length;
}

}  // namespace

bool GUID::FromString(GUID& out, const char* text)
{
    if (!text)
        return false;
    // Groups of 4, 2, 2, 2 and 6 bytes separated by hyphens.
    static const int kGroupBytes[5] = {4, 2, 2, 2, 6};
    GUID parsed;
    int byteIndex = 15;
    const char* p = text;
    for (int group = 0; group < 5; ++group) {
        if (group > 0) {
            if (*p != '-')
                return false;
            ++p;
        }
        for (int i = 0; i < kGroupBytes[group]; ++i) {
            const int high = HexDigitValue(p[0]);
            const int low = high < 0 ? -1 : HexDigitValue(p[1]);
            if (high < 0 || low < 0)
                return false;
            parsed.bytes[byteIndex--] = uint8_t(high << 4 | low);
            p += 2;
        }
    }
    out = parsed;
    return true;
}

void GUID::Generate(GUID& out)
{
    // Random bytes from the system's entropy source, mixed with the time as
    // the engine always did; then the version and variant bits.
    uint8_t random[16];
    TakeEntropy(random, sizeof(random));
    const uint8_t t = uint8_t(std::time(nullptr));
    for (int i = 0; i < 16; ++i)
        out.bytes[i] = uint8_t(random[i] ^ t);
    out.bytes[7] = uint8_t((out.bytes[7] & 0x3F) | 0x80);
    out.bytes[9] = uint8_t((out.bytes[9] & 0x0F) | 0x40);
}
