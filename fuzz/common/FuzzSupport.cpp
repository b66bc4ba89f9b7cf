/*
 * Carries out the work shared by the fuzz targets: starting the engine, cutting an input into
 * parts, putting bytes into host files, and turning objects into payloads and payloads into solid
 * forms. The engine start and the scratch folder are per-process state, set up on first use and
 * reused by later calls. A failed check anywhere ends in CheckFailed, which does not return.
 */
#include "FuzzSupport.h"

#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/ids/Crc32.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fuzzsupport {

void CheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "fuzz oracle failed: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

void StartQuietEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    InitializePlatform(nullptr);
    ConsoleOutput output;
    const char* verbose = std::getenv("TESSARY_FUZZ_VERBOSE");
    // Only the first character is compared, so "1" and "10" both turn the output on, while an
    // unset or empty variable leaves the stream null.
    output.stream = verbose && *verbose == '1' ? stderr : nullptr;
    output.minimumSeverity = SEVERITY_DEBUG;
    gConsole.Start(output);
}

// --- InputCursor ----------------------------------------------------------------

uint8_t InputCursor::TakeByte()
{
    // At the end the position stays where it is, so position_ never exceeds size_ and the
    // subtractions below cannot wrap.
    return position_ < size_ ? data_[position_++] : 0;
}

uint32_t InputCursor::TakeU32()
{
    uint32_t value = 0;
    // The lowest byte comes first: 78 56 34 12 gives 0x12345678, and an input that ends after 78
    // 56 gives 0x5678.
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(TakeByte()) << (8 * i);
    return value;
}

const uint8_t* InputCursor::TakeBytes(size_t count, size_t& taken)
{
    // Comparing with what is left, instead of adding count to the position, keeps a huge count
    // from overflowing. With 10 bytes, position 7 and count 5, taken is 3.
    taken = count < size_ - position_ ? count : size_ - position_;
    // Points into the caller's input, so it lives only as long as that does; when taken is 0 it
    // must not be read.
    const uint8_t* at = data_ + position_;
    position_ += taken;
    return at;
}

const uint8_t* InputCursor::Rest(size_t& length)
{
    return TakeBytes(size_ - position_, length);
}

// --- host files --------------------------------------------------------------------

namespace {

struct Scratch {
    std::string path;
    Scratch()
    {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
        if (!base)
            base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
        // The process id keeps fuzz processes running side by side out of each other's files.
        path = std::string(base) + "/tessary-fuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
    }
    ~Scratch()
    {
        // The overload with an error code reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& ScratchFolder()
{
    static Scratch scratch;
    return scratch.path;
}

bool WriteHostFile(const std::string& path, const uint8_t* data, size_t size)
{
    // O_TRUNC matters because targets reuse one path: without it a shorter input would keep the
    // tail of the previous one.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    size_t written = 0;
    while (written < size) {
        // write may accept only part of the bytes, so the loop goes on from where it stopped; an
        // error or a zero result ends it and the size comparison below then answers false.
        const ssize_t n = write(descriptor, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    close(descriptor);
    return written == size;
}

// --- oracles -------------------------------------------------------------------------

std::string Payload(const RTTIPropertiesBase& object, uint32_t flags)
{
    flags &= ~2u;
    // A call with a null buffer only measures; the second call writes, and both must agree on the
    // size.
    std::string bytes(object.SerializeToBuffer(nullptr, flags), '\0');
    if (!bytes.empty()) {
        const uint32_t written = object.SerializeToBuffer(reinterpret_cast<uint8_t*>(bytes.data()), flags);
        FUZZ_CHECK(written == bytes.size());
    }
    return bytes;
}

std::string MakeSolidForm(const RTTIPropertiesBase& object, const uint8_t* payload, size_t size, bool checked)
{
    std::string form;
    auto append = [&form](uint32_t value) { form.append(reinterpret_cast<const char*>(&value), 4); };
    append(uint32_t(size));
    // An empty payload is just the four zero bytes of its size, even when checked is true.
    if (size == 0)
        return form;
    if (checked) {
        // Only the class of object matters here, not its values. A checked payload of 5 bytes
        // becomes 4 + 4 + 4 + 5 = 17 bytes, an unchecked one 9.
        append(object.GetClassDescriptor()->GetLayoutSignature(ToReflectedObject(&object)));
        append(EngineCrc32(payload, size));
    }
    form.append(reinterpret_cast<const char*>(payload), size);
    return form;
}

}  // namespace fuzzsupport
