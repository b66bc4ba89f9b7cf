#pragma once
// Shared pieces of the fuzz targets: a quiet engine start, a cursor that
// splits one input into the parts a target needs, host files in a scratch
// folder for loaders that only read from paths, and the oracles every target
// applies to what a loader accepted.
//
// A target finds faults in two ways: the sanitizers stop the process on a
// memory error, undefined behaviour or a leak, and FUZZ_CHECK stops it when
// an oracle fails (an accepted object that does not survive its own round
// trip, a rejected load that changed its object).

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Stops the process with the condition's text: libFuzzer then saves the
// input that broke the oracle.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fuzzsupport::CheckFailed(#condition, __FILE__, __LINE__);                                                  \
    } while (0)

namespace fuzzsupport {

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

// Once per process, from LLVMFuzzerInitialize: the platform and a console
// that formats every line but writes none (TESSARY_FUZZ_VERBOSE=1 writes them
// to stderr, for reading what a reproduced input does).
void StartQuietEngine();

// Takes the parts of one fuzz input in order. Past the end every take gives
// zeros or empty ranges, so a target never needs to check sizes itself.
class InputCursor {
public:
    InputCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t TakeByte();
    uint32_t TakeU32();
    // At most count bytes (fewer at the end).
    const uint8_t* TakeBytes(size_t count, size_t& taken);
    // Everything not yet taken.
    const uint8_t* Rest(size_t& length);
    size_t Remaining() const { return size_ - position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// A reader over bytes the caller keeps alive (nothing is copied).
class MemoryFileReader : public FileReader {
public:
    MemoryFileReader(const uint8_t* data, size_t size)
        : FileReader(new MemoryInputStream(data ? data : reinterpret_cast<const uint8_t*>(""), uint32_t(size)))
    {
    }
};

// A folder of this process below /dev/shm (or TMPDIR), removed at exit.
const std::string& ScratchFolder();
// Replaces the host file with the bytes; false when it could not be written.
bool WriteHostFile(const std::string& path, const uint8_t* data, size_t size);

// The bytes a checkpoint writer puts out: save(writer) writes them and
// answers whether it could (an oracle: a section that loaded must save).
template <class Save>
std::string SavedBytes(Save&& save)
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    FUZZ_CHECK(save(writer));
    std::string bytes(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
    writer.Discard();
    return bytes;
}

// The object's payload under flags (the swap flag is dropped: readers ignore it).
std::string Payload(const RTTIPropertiesBase& object, uint32_t flags);

// The round-trip oracle: an object a loader accepted writes a payload that a
// fresh object of the same class reads completely and writes back unchanged.
template <class T>
void CheckRoundTrip(const T& accepted, uint32_t flags)
{
    const std::string first = Payload(accepted, flags);
    T copy;
    BinaryReader reader(first.data(), uint32_t(first.size()));
    FUZZ_CHECK(copy.DeserializeFromBuffer(reader, flags & ~2u));
    FUZZ_CHECK(reader.GetRemaining() == 0);
    FUZZ_CHECK(Payload(copy, flags) == first);
}

// The solid header (size, and with checked flag the layout signature and the
// CRC-32 of the payload) in front of payload bytes, as a writer of object's
// class would make it. Lets a target reach the payload parser past the
// checksum that guards it.
std::string MakeSolidForm(const RTTIPropertiesBase& object, const uint8_t* payload, size_t size, bool checked);

// One read of a decoder into buffer (request bytes, then guard bytes): the
// read delivers at most request bytes and writes nothing past them.
// Answers the bytes delivered.
template <class Decoder>
uint32_t GuardedRead(Decoder& decoder, std::string& buffer, uint32_t request)
{
    constexpr char kGuard = char(0xC3);
    buffer.assign(size_t(request) + 16, kGuard);
    const uint32_t n = decoder.Read(buffer.data(), request);
    FUZZ_CHECK(n <= request);
    for (size_t i = request; i < buffer.size(); ++i)
        FUZZ_CHECK(buffer[i] == kGuard);
    return n;
}

}  // namespace fuzzsupport
