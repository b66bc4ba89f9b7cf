// Animation files ("Animations/<name>.bin"): magic, version, channels with
// their key counts, the quantised keys and the three ranges, read as the
// animation resource reads them; every key of an accepted file is then
// decoded against its range, as the keyframe tracks decode them.
//
// Oracle: accepted data written back and read again is the same data.

#include "common/FuzzSupport.h"

#include "core/animation/AnimationResource.h"
#include "core/files/MemoryStreams.h"

#include <string>

namespace {

std::string Written(const AnimationData& animation)
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    FUZZ_CHECK(animation.Write(writer));
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationData animation;
    fuzzsupport::MemoryFileReader reader(data, size);
    if (!animation.Read(reader, "Fuzz")) {
        FUZZ_CHECK(animation.channels.IsEmpty() && animation.keys.IsEmpty());
        return 0;
    }
    uint32_t total = 0;
    for (const AnimationChannel& channel : animation.channels)
        total += channel.GetKeyCount();
    FUZZ_CHECK(total == uint32_t(animation.keys.Count()));
    int key = 0;
    for (const AnimationChannel& channel : animation.channels)
        for (int kind = 0; kind < ANIMATIONKEY_KIND_COUNT; ++kind)
            for (uint32_t i = 0; i < channel.keyCounts[kind]; ++i)
                (void)AnimationData::DecodeKey(animation.keys[key++], animation.ranges[kind]);

    const std::string written = Written(animation);
    AnimationData again;
    fuzzsupport::MemoryFileReader second(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    FUZZ_CHECK(again.Read(second, "Fuzz again"));
    FUZZ_CHECK(Written(again) == written);
    return 0;
}
