// The CRC-checked "FWSF" file form (the saved game's), opened through the
// file system from a host path with FILEFLAG_CRC as the game opens it.
//
// Each input is read twice: as the file itself, and as a payload behind a
// correct header (magic, length, CRC), so reads of accepted files are
// reached often.
//
// Oracle: an accepted file delivers exactly the payload its header states
// (the bytes present hold at least that much), by whole reads and by bytes,
// and nothing past it.

#include "common/FuzzSupport.h"

#include "core/files/CrcFileStreams.h"
#include "core/files/FileSystem.h"
#include "core/ids/Crc32.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

void OpenSavedGame(const std::string& file)
{
    const std::string path = fuzzsupport::ScratchFolder() + "/SavedGame.bin";
    FUZZ_CHECK(fuzzsupport::WriteHostFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size()));

    std::unique_ptr<InputStream> stream(FileSystem::OpenInputStream(path.c_str(), nullptr, nullptr, FILEFLAG_CRC));
    if (!stream)
        return;
    FUZZ_CHECK(file.size() >= kFwsfHeaderBytes);
    uint32_t stated = 0;
    std::memcpy(&stated, file.data() + 4, 4);
    FUZZ_CHECK(stated <= file.size() - kFwsfHeaderBytes);
    FUZZ_CHECK(stream->GetSize() == stated);

    const std::string payload = file.substr(kFwsfHeaderBytes, stated);
    std::string read(payload.size() / 2, '\0');
    FUZZ_CHECK(read.empty() || stream->Read(read.data(), uint32_t(read.size())));
    uint8_t byte = 0;
    while (stream->ReadByte(byte))
        read.push_back(char(byte));
    FUZZ_CHECK(read == payload);
    FUZZ_CHECK(!stream->Read(&byte, 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    OpenSavedGame(bytes);
    const uint32_t header[3] = {kFwsfMagic, uint32_t(size), EngineCrc32(data, size)};
    OpenSavedGame(std::string(reinterpret_cast<const char*>(header), sizeof(header)) + bytes);
    return 0;
}
