// The road path's section of the saved game's checkpoint
// (VKTPathV2::LoadState) and the element references stored after it
// (VKTPathV2::ReadElementRef), read into the path of a fixed road: a
// junction with three dead-end roads (1 junction, 3 connectors).
//
// Oracles: a refused section leaves the path as it was; an accepted one
// saves again to a section that loads and saves to the same bytes; a
// reference read from the rest of the input is none or an element of the
// path.

#include "common/FixedRoad.h"
#include "common/FuzzSupport.h"

#include "game/path/VKTPathV2.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <string>

namespace {

VKTPathV2* gPath = nullptr;

std::string Save(const VKTPathV2& path)
{
    return fuzzsupport::SavedBytes([&](FileWriter& writer) { return path.SaveState(writer); });
}

bool Load(VKTPathV2& path, FileReader& reader)
{
    return path.LoadState(reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    gPath = fuzzsupport::MakeFixedRoadPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gPath->BuildFromScene(false);
    const std::string before = Save(*gPath);
    FileReader reader(new MemoryInputStream(data, uint32_t(size)));
    if (!Load(*gPath, reader)) {
        FUZZ_CHECK(Save(*gPath) == before);
        return 0;
    }
    const std::string saved = Save(*gPath);
    FileReader again(new MemoryInputStream(saved.data(), uint32_t(saved.size())));
    FUZZ_CHECK(Load(*gPath, again));
    FUZZ_CHECK(Save(*gPath) == saved);
    while (reader.GetRemaining() >= 4) {
        const PathElement* element = gPath->ReadElementRef(reader);
        FUZZ_CHECK(!element || gPath->IndexOf(element) >= 0);
    }
    return 0;
}
