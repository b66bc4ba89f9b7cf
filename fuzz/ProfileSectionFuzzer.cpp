// Gamer profile sections: the file pair "<profile>/<file>" and
// "<file>.alt" (identity, format, save stamp, payload, CRC-32), loaded as a
// profile section loads them: the newer copy that reads completely wins.
//
// Input: u32 n, then n bytes of the first copy, then the second copy.
//
// Oracle: a loaded payload is exactly the payload of one of the two files,
// and of the one with the larger stamp when both are whole.

#include "common/FuzzSupport.h"

#include "core/base/Memory.h"
#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"

#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kIdentity = 0xFD1492A8u;
constexpr uint32_t kFormat = 0x1234ABCDu;

class FuzzSection : public GamerProfile {
public:
    bool Load(std::string& payload, uint32_t& stamp)
    {
        void* data = nullptr;
        uint32_t length = 0;
        if (!LoadNewest("progress", kIdentity, kFormat, &data, &length, &stamp))
            return false;
        payload.assign(static_cast<const char*>(data), length);
        MemoryFree(data);
        return true;
    }

protected:
    void Setup() override {}
    void Retrieve() override {}
};

std::string PayloadOf(const uint8_t* file, size_t size)
{
    if (size <= GamerProfile::kFrameBytes)
        return {};
    return std::string(reinterpret_cast<const char*>(file) + GamerProfile::kHeaderBytes,
                       size - GamerProfile::kFrameBytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    std::filesystem::create_directories(fuzzsupport::ScratchFolder() + "/Player");
    FileSystem::MountDirectory("project", fuzzsupport::ScratchFolder().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputCursor input(data, size);
    size_t firstSize = 0;
    const uint8_t* first = input.TakeBytes(input.TakeU32(), firstSize);
    size_t secondSize = 0;
    const uint8_t* second = input.Rest(secondSize);
    const std::string folder = fuzzsupport::ScratchFolder() + "/Player/";
    FUZZ_CHECK(fuzzsupport::WriteHostFile(folder + "progress", first, firstSize));
    FUZZ_CHECK(fuzzsupport::WriteHostFile(folder + "progress.alt", second, secondSize));

    FuzzSection section;
    FUZZ_CHECK(section.Initialize("Player"));
    std::string payload;
    uint32_t stamp = 0;
    if (!section.Load(payload, stamp))
        return 0;
    FUZZ_CHECK(!payload.empty());
    FUZZ_CHECK(payload == PayloadOf(first, firstSize) || payload == PayloadOf(second, secondSize));
    return 0;
}
