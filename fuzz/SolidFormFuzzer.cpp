// The solid form and the binary form of every property kind: one reflected
// class holds a property of each scalar kind, each list kind, embedded
// records and objects, a polymorphic list that creates any creatable class
// of the engine by the name it reads, and the two envelope curves (whose
// loaded keys are then played back).
//
// Input: byte 0 picks the serialisation flags (low five bits) and whether
// the rest is a whole solid form (bit 7 clear) or a payload that gets a
// correct header - signature and CRC included - so the payload parser is
// reached past the checksum.
//
// Oracles: an accepted object survives its own round trip; a rejected read
// leaves the object exactly as it was.

#include "common/AllKindsRecord.h"
#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/reflection/SolidSerialization.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    fuzzsupport::StartQuietEngine();
    RegisterFuzzRecords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputCursor input(data, size);
    const uint8_t mode = input.TakeByte();
    const uint32_t flags = mode & 0x1F;
    size_t length = 0;
    const uint8_t* rest = input.Rest(length);

    FuzzAllKinds object;
    const std::string before = fuzzsupport::Payload(object, 0);
    std::string form;
    if (mode & 0x80)
        form = fuzzsupport::MakeSolidForm(object, rest, length, (flags & SERIALIZEFLAG_CHECKED) != 0);
    else
        form.assign(reinterpret_cast<const char*>(rest), length);

    fuzzsupport::MemoryFileReader reader(reinterpret_cast<const uint8_t*>(form.data()), form.size());
    if (SolidDeserializeFromFileReader(object, reader, flags)) {
        object.PlayCurves();
        fuzzsupport::CheckRoundTrip(object, flags);
    } else {
        FUZZ_CHECK(fuzzsupport::Payload(object, 0) == before);
    }
    return 0;
}
