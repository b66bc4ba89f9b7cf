// Resource preload lists (".ResList"): a ResourceList in the plain solid
// form, read without a load scope as the resource thread reads it before a
// scene loads.
//
// Oracles: an accepted list survives its own round trip; a rejected one
// stays empty.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "core/resources/ResourceList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResourceList list;
    const std::string empty = fuzzsupport::Payload(list, 0);
    fuzzsupport::MemoryFileReader reader(data, size);
    if (!SolidDeserializeFromFileReader(list, reader, SERIALIZEFLAG_NO_LOAD_SCOPE)) {
        FUZZ_CHECK(fuzzsupport::Payload(list, 0) == empty);
        return 0;
    }
    fuzzsupport::CheckRoundTrip(list, SERIALIZEFLAG_NO_LOAD_SCOPE);
    return 0;
}
